/*
 * Computes cosine-sum windows and builds normalised low-pass kernels from one of them. make_lp()
 * samples a windowed sinc at N evenly spaced positions from 0 to 1 and divides by the sum;
 * make_subcoeffs() deals a finished kernel out to polyphase branches. The windows do not limit x,
 * so callers keep it within 0 to 1.
 */
#include "dsp/WindowFunctions.h"

#include <cmath>
#include <stdexcept>

#include "dsp/simd.h"

namespace qv {

namespace {

// 2π, 4π and 6π rounded to double.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;
constexpr double kSixPi = 18.84955592153876;
constexpr double kPi = 3.141592653589793;

} // namespace

// Each sum is formed as cos(2πx) · a1 + a0, then the cos(4πx) and cos(6πx)
// terms are added in that order.

double hamming_window(double x) noexcept
{
    return std::cos(x * kTwoPi) * -0.46 + 0.54;
}

double hann_window(double x) noexcept
{
    return std::cos(x * kTwoPi) * -0.5 + 0.5;
}

double blackman_window(double x) noexcept
{
    return std::cos(x * kTwoPi) * -0.5 + 0.42 + std::cos(x * kFourPi) * 0.08;
}

double blackman_harris_window(double x) noexcept
{
    return std::cos(x * kTwoPi) * -0.48829 + 0.35875 + std::cos(x * kFourPi) * 0.14128 +
           std::cos(x * kSixPi) * -0.01168;
}

double blackman_nuttall_window(double x) noexcept
{
    return std::cos(x * kTwoPi) * -0.4891775 + 0.3635819 + std::cos(x * kFourPi) * 0.1365995 +
           std::cos(x * kSixPi) * -0.0106411;
}

double nuttall_window(double x) noexcept
{
    // The coefficients cancel at x = 0 (0.355768 + 0.144232 − 0.487396 − 0.012604 = 0) and add up
    // to 1 at x = 0.5.
    return std::cos(x * kTwoPi) * -0.487396 + 0.355768 + std::cos(x * kFourPi) * 0.144232 +
           std::cos(x * kSixPi) * -0.012604;
}

std::function<double(double)> windowed_sinc(window_function window, double k)
{
    return [window, k](double x) {
        const double w = window(x);
        const double t = (x - 0.5) * k * kPi;
        // The centre point would divide 0 by 0; the limit of the quotient there is 1.
        const double s = t == 0.0 ? 1.0 : std::sin(t) / t;
        return w * s;
    };
}

} // namespace qv

namespace fir {

kernel make_lp(int N, double fc)
{
    if (N < 0)
        throw std::length_error("fir::make_lp: negative length");
    kernel h(static_cast<std::size_t>(N));
    if (N == 0)
        return h;
    // This k makes t equal 2π fc times the distance from the centre in taps: 21 taps at fc = 0.25
    // give k = 10 and a sinc zero every second tap.
    const double k = (fc * static_cast<double>(N - 1)) * 2.0;
    const auto f = qv::windowed_sinc(qv::nuttall_window, k);
    for (int i = 0; i < N; ++i)
        h[static_cast<std::size_t>(i)] = f(static_cast<double>(i) / static_cast<double>(N - 1));
    // With coefficients that sum to 1, a constant input passes at its own level.
    const double s = simd::sum(std::span<const double>(h));
    simd::copy_div(std::span<double>(h), std::span<const double>(h), s);
    return h;
}

std::vector<kernel> make_subcoeffs(std::span<const double> h, int n)
{
    if (n < 0)
        throw std::length_error("fir::make_subcoeffs: negative phase count");
    std::vector<kernel> phases(static_cast<std::size_t>(n));
    if (n == 0)
        return phases;
    const std::size_t count = static_cast<std::size_t>(n);
    // Rounding up gives all phases one length: 21 taps in 2 phases make 11 each, and phase 1 ends
    // in a padding zero.
    const std::size_t taps = (h.size() + count - 1) / count;
    for (kernel& p : phases)
        p.assign(taps, 0.0);
    for (std::size_t i = 0; i < h.size(); ++i)
        phases[i % count][i / count] = h[i];
    return phases;
}

} // namespace fir
