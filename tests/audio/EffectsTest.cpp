/*
 * Checks the in-place edits of Effects on small synthetic waves. A ramp holds each sample's index
 * as its value, so an expected number names the source sample that landed there, while constant
 * waves expose gains. Crossfade results are compared with a copy taken beforehand, using the gains
 * of qv::xfade_constant_power. The guard point count is a setting shared by later calls, so tests
 * that need it hold a GuardPoints object and the others rely on it being 0.
 */
#include "audio/Effects.h"
#include "core/LookupTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A wave whose samples are their own indices (scaled), or a constant.
Wave rampWave(int n, int channels = 1, double scale = 1.0)
{
    Wave w;
    w.channels = channels;
    w.left.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w.left[static_cast<size_t>(i)] = i * scale;
    // The right channel is negated, so a mix-up of the two channels shows as a wrong sign.
    if (channels == 2) {
        w.right.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            w.right[static_cast<size_t>(i)] = -i * scale;
    }
    return w;
}

Wave constWave(int n, double v, int channels = 1)
{
    Wave w;
    w.channels = channels;
    w.left.assign(static_cast<size_t>(n), v);
    if (channels == 2)
        w.right.assign(static_cast<size_t>(n), v);
    return w;
}

// Sets the shared guard point count for one scope. The destructor writes 0 and not the earlier
// value, so nested objects would not bring back the outer count.
struct GuardPoints
{
    explicit GuardPoints(int n) { Effects::set_interpolation_points(n); }
    ~GuardPoints() { Effects::set_interpolation_points(0); }
};

} // namespace

TEST(Effects, NormalizeScalesToTheTargetPeakOverBothChannels)
{
    Wave w = constWave(10, 0.1, 2);
    // This negative sample is now the peak by magnitude, so both channels get the gain 1.0 / 0.25
    // = 4: 0.1 becomes 0.4 and -0.25 becomes -1.0.
    w.right[3] = -0.25;
    Effects::normalize(w, 1.0);
    EXPECT_DOUBLE_EQ(w.left[0], 0.4);
    EXPECT_DOUBLE_EQ(w.right[3], -1.0);
    EXPECT_DOUBLE_EQ(w.right[4], 0.4);
}

TEST(Effects, NormalizeLeavesASilentWaveAlone)
{
    Wave w = constWave(10, 0.0);
    // A peak of 0 has no finite gain that reaches the target, so the samples must stay exact
    // zeros.
    Effects::normalize(w, 1.0);
    for (double s : w.left)
        EXPECT_EQ(s, 0.0);
}

TEST(Effects, FadeInAndOutFollowTheExponentialCurve)
{
    // 64 / 127 is the curve's value at its midpoint, which sample 500 of 1000 hits. The last
    // sample sits at 0.999, not at 1.
    const auto E = qv::make_exp_curve(64 / 127.0);
    Wave in = constWave(1000, 1.0, 2);
    Effects::fadein(in, 64, 0, 1000);
    EXPECT_DOUBLE_EQ(in.left[0], 0.0);
    EXPECT_NEAR(in.left[500], 64.0 / 127.0, 1e-12);
    EXPECT_DOUBLE_EQ(in.left[999], E(0.999));
    EXPECT_DOUBLE_EQ(in.right[999], E(0.999));

    Wave out = constWave(1000, 1.0);
    // The fade-out gain is one minus the same curve.
    Effects::fadeout(out, 64, 0, 1000);
    EXPECT_DOUBLE_EQ(out.left[0], 1.0);
    EXPECT_NEAR(out.left[500], 1.0 - 64.0 / 127.0, 1e-12);
    EXPECT_DOUBLE_EQ(out.left[999], 1.0 - E(0.999));
}

TEST(Effects, FadeTouchesOnlyItsRangeAndNothingWhenEmpty)
{
    Wave w = constWave(100, 1.0);
    // Start equal to end, then start after end: both count as empty ranges.
    Effects::fadein(w, 64, 50, 50);
    Effects::fadein(w, 64, 60, 40);
    for (double s : w.left)
        EXPECT_EQ(s, 1.0);
    // The range is half-open: 10 to 19 fade, while 9 and 20 keep their level.
    Effects::fadeout(w, 0, 10, 20);
    EXPECT_EQ(w.left[9], 1.0);
    EXPECT_EQ(w.left[20], 1.0);
    EXPECT_LT(w.left[19], 1.0);
    // A range reaching past the wave fades what the wave holds.
    Effects::fadein(w, 64, 90, 200);
    EXPECT_EQ(w.left[90], 0.0);
    EXPECT_EQ(w.left.size(), 100u);
}

TEST(Effects, CrossfadeBlendsTheLoopEndWithTheSamplesBeforeTheLoopStart)
{
    Wave w = rampWave(4000, 2);
    const Wave before = w;
    // The length is half of the loop length or of the loop start, whichever is smaller: min(1000,
    // 500) = 500. So 2500..2999 blend with 500..999, and the jump from 2999 back to 1000 continues
    // the signal. The 123 plays no part in the expected values.
    Effects::crossfade(w, 123, 0.5, 1000, 3000);
    for (int i = 0; i < 4000; ++i) {
        if (i >= 2500 && i < 3000) {
            const int k = i - 2500;
            const auto [a, b] = qv::xfade_constant_power(k / 500.0);
            EXPECT_NEAR(w.left[i], before.left[i] * a + before.left[500 + k] * b, 1e-9) << i;
            EXPECT_NEAR(w.right[i], before.right[i] * a + before.right[500 + k] * b, 1e-9) << i;
        } else {
            ASSERT_EQ(w.left[i], before.left[i]) << i;
        }
    }
    EXPECT_EQ(w.left[2500], before.left[2500]); // gains (1, 0) at the start
}

TEST(Effects, CrossfadeLengthIsLimitedByTheLoopStart)
{
    Wave w = rampWave(200);
    const Wave before = w;
    Effects::crossfade(w, 0, 0.5, 10, 100);
    // len = min(45, 5) = 5: samples 95..99 change, 94 does not.
    EXPECT_EQ(w.left[94], before.left[94]);
    // The first blended sample has the gains (1, 0), so the change becomes visible only at 96.
    EXPECT_EQ(w.left[95], before.left[95]);
    for (int i = 96; i < 100; ++i)
        EXPECT_NE(w.left[i], before.left[i]) << i;
    EXPECT_EQ(w.left[100], before.left[100]);
}

TEST(Effects, CrossfadeDoesNothingBelowOneSampleOrOutsideTheWave)
{
    Wave w = rampWave(100);
    const Wave before = w;
    Effects::crossfade(w, 0, 0.5, 1, 50);   // len 0
    Effects::crossfade(w, 0, 0.5, 50, 500); // loop end past the wave
    Effects::crossfade(w, 0, 0.5, 60, 40);  // inverted loop
    EXPECT_EQ(w.left, before.left);
}

TEST(Effects, CrossfadeGuardCopyUsesTheSettingNotTheArgument)
{
    {
        Wave w = rampWave(100);
        Effects::crossfade(w, 8, 0.5, 20, 60);
        EXPECT_EQ(w.left[60], 60.0); // no guard points by default
    }
    // Lives to the end of the test, because its destructor clears the setting. Above, the argument
    // 8 copied nothing while the setting was 0; here the argument is 0 and four samples are
    // copied.
    GuardPoints guard(4);
    Wave w = rampWave(100);
    Effects::crossfade(w, 0, 0.5, 20, 60);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.left[60 + i], 20.0 + i);
    EXPECT_EQ(w.left[64], 64.0);
}

TEST(Effects, PingpongAppendsTheReversedLoopAndCrossfades)
{
    Wave w = rampWave(300, 2);
    const Wave before = w;
    // The reversed copy of 100..199 goes in at 200, so the wave grows by 100, old sample 200 moves
    // to 300 and the value 199 occurs twice at the turn.
    Effects::pingpong(w, 100, 200);
    ASSERT_EQ(w.left.size(), 400u);
    ASSERT_EQ(w.right.size(), 400u);
    EXPECT_EQ(w.left[199], 199.0);
    EXPECT_EQ(w.left[200], 199.0);
    EXPECT_EQ(w.left[289], 110.0);
    EXPECT_EQ(w.right[200], -199.0);
    // Crossfade over 100..300 with len 10: samples 290..299 blend with 90..99.
    for (int k = 0; k < 10; ++k) {
        const auto [a, b] = qv::xfade_constant_power(k / 10.0);
        const double old = 199.0 - (90 + k); // reversed copy: position 200 + j holds 199 - j
        EXPECT_NEAR(w.left[290 + k], old * a + (90 + k) * b, 1e-9) << k;
    }
    EXPECT_EQ(w.left[300], 200.0);
    EXPECT_EQ(w.left[399], 299.0);
}

TEST(Effects, PingpongOfAnEmptyOrOutsideLoopInsertsNothing)
{
    Wave w = rampWave(100);
    Effects::pingpong(w, 50, 50);
    Effects::pingpong(w, 50, 150);
    EXPECT_EQ(w.left.size(), 100u);
}

TEST(Effects, TrimKeepsStartToEndAndMovesThePoints)
{
    Wave w = rampWave(2000, 2);
    int start = 100, loop = 500, end = 1000;
    // The points are updated through the arguments and count from the new first sample: 500 - 100
    // = 400 and 1000 - 100 = 900.
    Effects::trim(w, start, loop, end);
    EXPECT_EQ(w.left.size(), 900u);
    EXPECT_EQ(w.right.size(), 900u);
    EXPECT_EQ(w.left.front(), 100.0);
    EXPECT_EQ(w.left.back(), 999.0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(loop, 400);
    EXPECT_EQ(end, 900);
}

TEST(Effects, TrimPastTheEndPadsWithSilence)
{
    Wave w = rampWave(2000);
    int start = 100, loop = 500, end = 2500;
    Effects::trim(w, start, loop, end);
    // Of the 2500 - 100 = 2400 samples, 1900 come from the wave and 500 are padding.
    ASSERT_EQ(w.left.size(), 2400u);
    EXPECT_EQ(w.left[1899], 1999.0);
    for (size_t i = 1900; i < 2400; ++i)
        ASSERT_EQ(w.left[i], 0.0) << i;
    EXPECT_EQ(end, 2400);
    EXPECT_EQ(loop, 400);
}

TEST(Effects, TrimWithGuardPointsCopiesTheLoopStartPastTheEnd)
{
    GuardPoints guard(3);
    Wave w = rampWave(50);
    int start = 10, loop = 20, end = 40;
    Effects::trim(w, start, loop, end);
    // 40 - 10 = 30 kept samples plus 3 guard points, which repeat the loop start values 20 to 22.
    // The end stays 30, so the guard points lie beyond it.
    ASSERT_EQ(w.left.size(), 33u);
    EXPECT_EQ(w.left[30], 20.0);
    EXPECT_EQ(w.left[32], 22.0);
    EXPECT_EQ(end, 30);
}

TEST(Effects, TrimWithInvertedPointsChangesNothing)
{
    Wave w = rampWave(100);
    int start = 60, loop = 70, end = 50;
    Effects::trim(w, start, loop, end);
    EXPECT_EQ(w.left.size(), 100u);
    EXPECT_EQ(start, 60);
}

TEST(Effects, MixChannelsAveragesToMono)
{
    Wave w = constWave(8, 1.0, 2);
    for (double& s : w.right)
        s = 0.0;
    // The average is (1.0 + 0.0) / 2; keeping just one channel would give 1.0 or 0.0.
    Effects::mix_channels(w);
    EXPECT_EQ(w.channels, 1);
    EXPECT_TRUE(w.right.empty());
    for (double s : w.left)
        EXPECT_EQ(s, 0.5);
}

TEST(Effects, MixChannelsLeavesAMonoWaveAlone)
{
    Wave w = constWave(8, 1.0);
    Effects::mix_channels(w);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.left[0], 1.0);
}

TEST(Effects, ResizeResamplesEveryChannel)
{
    Wave w = constWave(100, 0.5, 2);
    Effects::resize(w, 40);
    ASSERT_EQ(w.left.size(), 40u);
    ASSERT_EQ(w.right.size(), 40u);
    EXPECT_DOUBLE_EQ(w.left[0], 0.5);
    EXPECT_DOUBLE_EQ(w.right[39], 0.5);
    Wave r = rampWave(10);
    // Doubling the length steps through the source by half a sample, so output 1 lies midway
    // between the values 0 and 1.
    Effects::resize(r, 20);
    EXPECT_DOUBLE_EQ(r.left[1], 0.5);
    EXPECT_DOUBLE_EQ(r.left[2], 1.0);
    Effects::resize(r, 0);
    EXPECT_TRUE(r.left.empty());
}

TEST(Effects, ReverseReversesEveryChannel)
{
    Wave w = rampWave(5, 2);
    Effects::reverse(w);
    EXPECT_EQ(w.left[0], 4.0);
    EXPECT_EQ(w.right[0], -4.0);
    EXPECT_EQ(w.left[4], 0.0);
}
