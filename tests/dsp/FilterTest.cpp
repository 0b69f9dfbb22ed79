// The first-order filter sections and the wrapper that keeps their
// coefficients in step with a cutoff and a rate.
#include "dsp/Filter.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace {

using LowPass = Filter<VAOnePoleT<VAOneType::LowPass, 1>>;

// Ten ticks of 1.0 charge the filter so that a needless clear would show. The rate passed the
// second time equals the stored one, so prepare has to leave both state and coefficient alone;
// otherwise a host that prepares again at the same rate would cause a jump in the sound.
TEST(Filter, PreparingAtTheSameRateKeepsTheState)
{
    LowPass f;
    f.setCutoff(1000.0);
    f.prepare(44100.0);
    for (int i = 0; i < 10; ++i)
        f.tick(1.0);
    const double state = f.kernel.state[0];
    const double g = f.kernel.g;
    // Guards the comparison below: had the state still been 0, a wrongly cleared filter would pass
    // as an unchanged one.
    ASSERT_NE(state, 0.0);
    f.prepare(44100.0);
    EXPECT_EQ(f.kernel.state[0], state);
    EXPECT_EQ(f.kernel.g, g);

    f.prepare(48000.0); // a new rate clears and recomputes
    EXPECT_EQ(f.kernel.state[0], 0.0);
    EXPECT_EQ(f.sampleRate, 48000.0);
    EXPECT_EQ(f.invSampleRate, 1.0 / 48000.0);
    EXPECT_NE(f.kernel.g, g);
}

// NaN compares unequal to everything, itself included, so a test for a changed rate sees a change
// on each call and clears both channels.
TEST(Filter, NaNRateClearsTheState)
{
    Filter<OnePoleSection> f;
    f.setCutoff(500.0);
    f.tick(1.0, 0);
    f.tick(1.0, 1);
    ASSERT_NE(f.kernel.state[0], 0.0);
    f.prepare(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(f.kernel.state[0], 0.0);
    EXPECT_EQ(f.kernel.state[1], 0.0);
    EXPECT_TRUE(std::isfinite(f.kernel.b0)); // a NaN frequency reads as 0
    // Puts something back into channel 0, so the second clear can be observed.
    f.tick(1.0, 0);
    f.prepare(std::numeric_limits<double>::quiet_NaN()); // NaN again: still a difference
    EXPECT_EQ(f.kernel.state[0], 0.0);
}

// Moving the cutoff of a sounding filter may change its coefficients but must not touch the state,
// or each cutoff change would click.
TEST(Filter, SetCutoffKeepsTheState)
{
    LowPass f;
    f.setCutoff(1000.0);
    f.tick(1.0);
    const double state = f.kernel.state[0];
    f.setCutoff(2000.0);
    EXPECT_EQ(f.kernel.state[0], state);
}

TEST(Filter, DCBlockerAtZeroHertzPassesItsInput)
{
    Filter<OnePoleSection> f;
    f.kernel.rule = OnePoleSection::Rule::DCBlock;
    f.setCutoff(0.0);
    f.prepare(44100.0);
    // The pole at 1 cancels the zero at 1: y[n] = x[n] - x[n-1] + y[n-1] comes down to x[n] when
    // the state starts at zero. That is why the loop can ask for exact equality.
    EXPECT_EQ(f.kernel.a1, -1.0);
    for (int i = 0; i < 200; ++i) {
        const double x = std::sin(0.1 * i) + 0.5;
        // Opposite signs on the two channels reveal any mixing of their states.
        double l = x, r = -x;
        f.tick(l, r);
        EXPECT_EQ(l, x) << i;
        EXPECT_EQ(r, -x) << i;
    }
}

TEST(Filter, DCBlockerRemovesAConstant)
{
    Filter<OnePoleSection> f;
    f.kernel.rule = OnePoleSection::Rule::DCBlock;
    f.prepare(44100.0);
    f.setCutoff(200.0);
    double y = 0.0;
    // One second of a constant. The pole is near exp(-2 * pi * 200 / 44100) = 0.972, so the first
    // output of about 1 has long decayed when y is checked.
    for (int i = 0; i < 44100; ++i)
        y = f.tick(1.0, 0);
    EXPECT_NEAR(y, 0.0, 1e-9);
}

// |H| at normalized frequency w (radians per sample) from the impulse response.
double responseMagnitude(OnePoleSection s, double w)
{
    // Sums h[n] * e^(-jwn) over 8000 samples in place of the infinite series, which holds as long
    // as the response has died away by then. The section arrives by value, so the caller's state
    // stays as it was.
    std::complex<double> h = 0.0;
    for (int n = 0; n < 8000; ++n)
        h += s.tick(n == 0 ? 1.0 : 0.0, 0) * std::polar(1.0, -w * n);
    return std::abs(h);
}

TEST(Filter, AllPassHasUnitMagnitude)
{
    for (double k : {0.02, 0.1, 0.48}) {
        OnePoleSection s;
        s.setAllPass(k);
        // The frequencies lie near zero, in the middle and just below half the rate, which is pi
        // in these units.
        for (double w : {0.05, 1.0, 3.0})
            EXPECT_NEAR(responseMagnitude(s, w), 1.0, 1e-12) << "k " << k << " w " << w;
    }
}

TEST(Filter, LowPassFormsSettleAUnitStep)
{
    LowPass zdf;
    zdf.setCutoff(100.0);
    zdf.prepare(44100.0);
    Filter<OnePoleSection> bilinear;
    bilinear.setCutoff(100.0);
    bilinear.prepare(44100.0);
    double a = 0.0, l = 0.0, r = 0.0;
    for (int i = 0; i < 44100; ++i) {
        a = zdf.tick(1.0);
        // The stereo tick overwrites its arguments with the output, so the step input has to be
        // set again for every sample.
        l = 1.0;
        r = 1.0;
        bilinear.tick(l, r);
    }
    EXPECT_NEAR(a, 1.0, 1e-9);
    EXPECT_NEAR(l, 1.0, 1e-9);
    EXPECT_NEAR(r, 1.0, 1e-9);
}

TEST(Filter, CoefficientsFollowTheTables)
{
    LowPass zdf;
    zdf.prepare(44100.0);
    zdf.setCutoff(1000.0);
    // About 0.07136 here, which makes g and b0 about 0.0666 and the bilinear a1 about -0.8668. The
    // tolerances leave room for the interpolated tables.
    const double k = std::tan(std::numbers::pi * 1000.0 / 44100.0);
    EXPECT_NEAR(zdf.kernel.g, k / (k + 1.0), 1e-6);

    Filter<OnePoleSection> bilinear;
    bilinear.prepare(44100.0);
    bilinear.setCutoff(1000.0);
    EXPECT_NEAR(bilinear.kernel.b0, k / (k + 1.0), 1e-6);
    EXPECT_EQ(bilinear.kernel.b0, bilinear.kernel.b1);
    EXPECT_NEAR(bilinear.kernel.a1, (k - 1.0) / (k + 1.0), 1e-6);

    Filter<OnePoleSection> dc;
    // Chosen before prepare and setCutoff so that the coefficients they compute follow this rule.
    dc.kernel.rule = OnePoleSection::Rule::DCBlock;
    dc.prepare(44100.0);
    dc.setCutoff(200.0);
    EXPECT_EQ(dc.kernel.b0, 1.0);
    EXPECT_EQ(dc.kernel.b1, -1.0);
    EXPECT_NEAR(dc.kernel.a1, -std::exp(-2.0 * std::numbers::pi * 200.0 / 44100.0), 1e-5); // linear interpolation
}

TEST(Filter, CutoffAtOrAboveTheRateReadsTheHalfRateValue)
{
    // 13 kHz at 8000 Hz and 11124.5 Hz at 8000 Hz would read past the tables.
    for (double cutoff : {4000.0, 8000.0, 11124.5, 13000.0, 1e9, std::numeric_limits<double>::infinity()}) {
        LowPass zdf;
        zdf.prepare(8000.0);
        zdf.setCutoff(cutoff);
        // 4000 / 8000 = 0.5 lands on entry 4096 * 0.5 = 2048 by itself. The other cutoffs are at
        // or above the rate and must be brought to that same entry.
        EXPECT_EQ(zdf.kernel.g, tan_pi_table.values[2048] / (tan_pi_table.values[2048] + 1.0)) << cutoff;
        Filter<OnePoleSection> dc;
        dc.kernel.rule = OnePoleSection::Rule::DCBlock;
        dc.prepare(8000.0);
        dc.setCutoff(cutoff);
        // -0.0 and 0.0 compare equal, so either sign passes. With the pole at zero the blocker is
        // a plain difference of neighbouring samples.
        EXPECT_EQ(dc.kernel.a1, -0.0) << cutoff;
    }
    // A negative or NaN cutoff reads as 0 Hz, where the decay is 1 and a1 therefore -1.
    for (double cutoff : {-5.0, std::numeric_limits<double>::quiet_NaN()}) {
        Filter<OnePoleSection> dc;
        dc.kernel.rule = OnePoleSection::Rule::DCBlock;
        dc.setCutoff(cutoff);
        EXPECT_EQ(dc.kernel.a1, -1.0) << cutoff;
    }
}

TEST(Filter, ClampChangesNothingBelowTheRate)
{
    // The clamped lookup equals the plain table read for every f < 1.
    for (double f : {0.0, 0.001, 0.1234, 0.3, 0.4999, 0.5, 0.6, 0.75, 0.999}) {
        // For f = 0.3 this is 1228.8: entry 1228 plus 0.8 of its delta. The decay table below is
        // read the same way with 1024 steps per unit of f.
        const double x = 4096.0 * f;
        const auto i = static_cast<std::size_t>(x);
        const double plainTan = tan_pi_table.values[i] + (x - static_cast<double>(i)) * tan_pi_table.delta[i];
        EXPECT_EQ(filter_detail::tanLookup(filter_detail::normalizedFrequency(f, 1.0)), plainTan) << f;
        const double y = 1024.0 * f;
        const auto j = static_cast<std::size_t>(y);
        const double plainDecay = rc_decay_table.values[j] + (y - static_cast<double>(j)) * rc_decay_table.delta[j];
        EXPECT_EQ(filter_detail::decayLookup(filter_detail::normalizedFrequency(f, 1.0)), plainDecay) << f;
    }
}

} // namespace
