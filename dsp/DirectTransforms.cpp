/*
 * Evaluates the Fourier sums term by term, so the work grows with samples times bins. dft scales
 * its sums to amplitudes that idft can add up without any further factor. Both accumulate into
 * their output, so whatever it held before enters the result.
 */
#include "dsp/DirectTransforms.h"

#include <cmath>
#include <numbers>

namespace qv {

void dft(split_complex_ref<double> X, std::span<const double> x)
{
    // The angles use the length of x, the scale below the bin count; they fit the period idft uses
    // when x has twice as many samples as X has bins.
    const int n = static_cast<int>(x.size());
    const int bins = static_cast<int>(X.re.size());
    if (bins <= 0)
        return;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    for (int k = 0; k < bins; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        for (int i = 0; i < n; ++i) {
            const double theta = static_cast<double>(i) * (twoPi * k) / n;
            X.re[uk] += std::cos(theta) * x[static_cast<std::size_t>(i)];
            X.im[uk] -= std::sin(theta) * x[static_cast<std::size_t>(i)];
        }
    }
    for (int k = 0; k < bins; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        X.re[uk] = X.re[uk] / bins;
        X.im[uk] = -X.im[uk] / bins;
    }
    // With 2 bins and x = 1, 0, 0, 0, the sum 1 becomes 0.5 above and the mean 0.25 here.
    X.re[0] *= 0.5;
    X.im[0] *= -0.5;
}

void idft(std::span<double> y, split_complex_ref<const double> X)
{
    const int bins = static_cast<int>(X.re.size());
    const int m = static_cast<int>(y.size());
    if (bins <= 0 || m <= 0)
        return;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    for (int i = 0; i < bins; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        for (int j = 0; j < m; ++j) {
            const double theta = i * twoPi * j / (2.0 * bins);
            const auto uj = static_cast<std::size_t>(j);
            y[uj] += std::cos(theta) * X.re[ui];
            y[uj] += std::sin(theta) * X.im[ui];
        }
    }
}

void running_sum(std::span<double> dst, std::span<const double> src)
{
    // Returns before dst[0] is touched, as dst may be empty too.
    if (src.empty())
        return;
    dst[0] = src[0];
    for (std::size_t i = 1; i < src.size(); ++i)
        dst[i] = dst[i - 1] + src[i];
}

} // namespace qv

std::pair<double, double> polar_coeff(double r, double degrees)
{
    return {-2.0 * r * std::cos(degrees * std::numbers::pi / 180.0), r * r};
}

std::pair<std::complex<double>, std::complex<double>> quad_roots(double a, double b, double c)
{
    // The complex root needs no branch for a negative discriminant: 1, 2, 5 gives s = 4i and the
    // roots −1 ± 2i.
    const std::complex<double> s = std::sqrt(std::complex<double>(b * b - 4.0 * a * c, 0.0));
    const double twoA = 2.0 * a;
    return {std::complex<double>((s.real() - b) / twoA, s.imag() / twoA),
            std::complex<double>((-b - s.real()) / twoA, -s.imag() / twoA)};
}
