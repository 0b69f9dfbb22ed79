// Windows, windowed sinc, the low-pass design and the polyphase split.
#include "dsp/WindowFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace {

struct WindowCase {
    const char* name;
    qv::window_function fn;
    double end; // the value at x = 0 and x = 1
};

const WindowCase kWindows[] = {
    {"hamming", qv::hamming_window, 0.08},
    {"hann", qv::hann_window, 0.0},
    {"blackman", qv::blackman_window, 0.0},
    {"blackman_harris", qv::blackman_harris_window, 0.00006},
    {"blackman_nuttall", qv::blackman_nuttall_window, 0.0003628},
    {"nuttall", qv::nuttall_window, 0.0},
};

TEST(Windows, ReferenceValuesAtEndsAndCentre)
{
    // Hamming, Blackman-Harris and Blackman-Nuttall do not reach zero at their ends, so each case
    // carries its own end value.
    for (const WindowCase& w : kWindows) {
        SCOPED_TRACE(w.name);
        EXPECT_NEAR(w.fn(0.0), w.end, 1e-16);
        EXPECT_NEAR(w.fn(1.0), w.end, 1e-16);
        EXPECT_NEAR(w.fn(0.5), 1.0, 1e-15);
        EXPECT_NEAR(w.fn(0.25), w.fn(0.75), 1e-15); // symmetric about the centre
    }
    // The evaluation order of the sums shows in the rounding of the zeros.
    EXPECT_EQ(qv::hamming_window(0.0), std::cos(0.0) * -0.46 + 0.54);
    EXPECT_EQ(qv::nuttall_window(1.0), std::cos(6.283185307179586) * -0.487396 + 0.355768 +
                                           std::cos(12.566370614359172) * 0.144232 +
                                           std::cos(18.84955592153876) * -0.012604);
}

TEST(Windows, WindowedSincCentreIsTheWindowItself)
{
    for (const WindowCase& w : kWindows) {
        // At the centre sin(t)/t is 0/0, so the sinc factor has to be exactly 1 there; the exact
        // comparison would fail on a NaN or a rounded factor.
        const auto f = qv::windowed_sinc(w.fn, 10.0);
        EXPECT_EQ(f(0.5), w.fn(0.5)) << w.name;
    }
    // Zero crossings every 1/k from the centre.
    const auto f = qv::windowed_sinc(qv::hann_window, 10.0);
    // With k = 10, x = 0.6 is 0.1 from the centre, so the sine's argument is 10 * pi * 0.1 = pi; x
    // = 0.3 gives 2 * pi in size.
    EXPECT_NEAR(f(0.6), 0.0, 1e-15);
    EXPECT_NEAR(f(0.3), 0.0, 1e-15);
    // Between crossings, 0.05 from the centre gives t = pi / 2, so the sinc factor is 2 / pi,
    // about 0.637.
    const double t = 0.05 * 10.0 * std::numbers::pi;
    EXPECT_NEAR(f(0.55), qv::hann_window(0.55) * std::sin(t) / t, 1e-15);
}

// Magnitude in dB of the kernel's Fourier sum at f, in cycles per sample, so 0.5 is the Nyquist
// frequency.
double responseDb(const fir::kernel& h, double f)
{
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(n));
    return 20.0 * std::log10(std::abs(sum));
}

TEST(FirDesign, LowPassOf81Taps)
{
    const fir::kernel h = fir::make_lp(81, 0.0625);
    ASSERT_EQ(h.size(), 81u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(h.data()) % 64, 0u);
    double sum = 0.0;
    for (double v : h)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-15);
    for (std::size_t i = 0; i < 81; ++i)
        EXPECT_NEAR(h[i], h[80 - i], 1e-15) << i;
    // The centre of 81 taps is index 40, and its ideal value is twice the cutoff: 2 * 0.0625 =
    // 0.125.
    EXPECT_EQ(std::max_element(h.begin(), h.end()) - h.begin(), 40);
    EXPECT_NEAR(h[40], 0.125, 0.002);
    EXPECT_NEAR(h[0], 0.0, 1e-17);
    EXPECT_NEAR(responseDb(h, 0.0), 0.0, 1e-12);
    // The cutoff is the half-amplitude point, 20 * log10(0.5) = -6.02 dB, not the -3 dB point.
    EXPECT_NEAR(responseDb(h, 0.0625), -6.0, 0.1);
    for (double f = 0.11; f <= 0.5; f += 0.0005)
        EXPECT_LE(responseDb(h, f), -100.0) << f;
}

TEST(FirDesign, LowPassLengths)
{
    EXPECT_TRUE(fir::make_lp(0, 0.25).empty());
    // A negative length has to throw, while zero is valid and gives an empty kernel.
    EXPECT_THROW(fir::make_lp(-1, 0.25), std::length_error);
    const fir::kernel h = fir::make_lp(2, 0.25);
    EXPECT_NEAR(h[0] + h[1], 1.0, 1e-15);
}

TEST(FirDesign, PolyphaseSplit)
{
    const fir::kernel h = fir::make_lp(81, 0.0625);
    const auto phases = fir::make_subcoeffs(h, 8);
    ASSERT_EQ(phases.size(), 8u);
    for (std::size_t p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        // 81 taps over 8 phases round up to 11 each. Phase p takes taps p, p + 8 and so on; the
        // last index is p + 80, which exists for phase 0 alone, so the other phases end in a
        // padding zero.
        ASSERT_EQ(phases[p].size(), 11u);
        double sum = 0.0;
        for (std::size_t j = 0; j < 11; ++j) {
            const std::size_t i = p + 8 * j;
            EXPECT_EQ(phases[p][j], i < 81 ? h[i] : 0.0);
            sum += phases[p][j];
        }
        // The kernel sums to 1, so each of the 8 phases should carry about 1/8; unequal sums would
        // make the gain depend on the phase.
        EXPECT_NEAR(sum, 0.125, 1e-6);
    }
    EXPECT_EQ(phases[0].back(), h[80]);
    EXPECT_EQ(phases[1].back(), 0.0);

    const auto one = fir::make_subcoeffs(h, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], h);

    // An empty kernel still yields the requested number of phases, each empty.
    const auto empty = fir::make_subcoeffs({}, 3);
    ASSERT_EQ(empty.size(), 3u);
    for (const auto& p : empty)
        EXPECT_TRUE(p.empty());

    EXPECT_THROW(fir::make_subcoeffs(h, -1), std::length_error);
    EXPECT_TRUE(fir::make_subcoeffs(h, 0).empty());
}

} // namespace
