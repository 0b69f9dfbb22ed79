// The oversampled distortion effect.
#include "dsp/Distortion.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioOut.h"

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

// A fixed seed makes the signal repeatable. Callers give left and right different seeds, so
// swapped or mixed channels would be noticed.
std::vector<double> randomSignal(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(gen);
    return x;
}

// Runs left/right through the effect in blocks of `block` frames.
void run(IEffect& fx, std::vector<double>& left, std::vector<double>& right, int block)
{
    // One buffer of the largest block serves the whole run. The results go back into left and
    // right, so a test that needs its input afterwards must keep a copy.
    AudioBuffer<double> buffer(2, block);
    for (std::size_t pos = 0; pos < left.size(); pos += static_cast<std::size_t>(block)) {
        // The last block may be short: 2000 samples in blocks of 256 leave 208 after seven full
        // ones. ref(n) then hands over only the frames just filled, not the remains of the block
        // before.
        const auto n = std::min(static_cast<std::size_t>(block), left.size() - pos);
        std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(pos), n, buffer.channel(0).begin());
        std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(pos), n, buffer.channel(1).begin());
        fx.processBuffer(buffer.ref(static_cast<int>(n)));
        std::copy_n(buffer.channel(0).begin(), n, left.begin() + static_cast<std::ptrdiff_t>(pos));
        std::copy_n(buffer.channel(1).begin(), n, right.begin() + static_cast<std::ptrdiff_t>(pos));
    }
}

TEST(Distortion, ConstructionValues)
{
    // Const and never prepared, so these are the values set by construction alone.
    const Distortion d;
    EXPECT_EQ(d.sampleRate, 22050.0);
    EXPECT_EQ(d.highPass.cutoff, 250.0);
    EXPECT_EQ(d.lowPass.cutoff, 2000.0);
    EXPECT_EQ(d.dcBlock.cutoff, 35.0);
    // With b0 = −b1 the two terms cancel for a constant input, which is what makes this a
    // high-pass.
    EXPECT_EQ(d.highPass.kernel.b0, -d.highPass.kernel.b1);
    EXPECT_EQ(d.dcBlock.kernel.b0, 1.0);
    EXPECT_EQ(d.shaper, &simd::clip_hyper);
    EXPECT_EQ(d.mixRamp.current, 0.0);
    EXPECT_EQ(d.mixRamp.rate, 22050.0);
    EXPECT_EQ(d.wetPath.frames(), 2);
}

TEST(Distortion, DryMixIsTheInputDelayedByTheLatency)
{
    // With the output marked closed, a new mix applies at once instead of ramping. The guard has
    // to live as long as the effect is used in the test.
    const AudioOut::ScopedOpenForTest closed(false);
    Distortion d;
    d.prepareEffect(Hz(44100.0), 256);
    EXPECT_EQ(d.oversampling.latency, 10);
    const std::vector<double> inL = randomSignal(2000, 1), inR = randomSignal(2000, 2);
    std::vector<double> l = inL, r = inR;
    run(d, l, r, 256);
    for (std::size_t i = 0; i < l.size(); ++i) {
        // No tolerance: at mix 0, the construction value, the dry signal must come through bit for
        // bit, just 10 samples late. The first 10 outputs are the cleared delay line.
        ASSERT_EQ(l[i], i < 10 ? 0.0 : inL[i - 10]) << i;
        ASSERT_EQ(r[i], i < 10 ? 0.0 : inR[i - 10]) << i;
    }
}

TEST(Distortion, FullyWetHasNoDrySignalAndBlocksDC)
{
    const AudioOut::ScopedOpenForTest closed(false);
    {
        // With no drive the shaped path is silent, so any output would be dry.
        Distortion d;
        d.prepareEffect(Hz(44100.0), 256);
        d.setMix(1.0);
        d.drive1 = 0.0;
        std::vector<double> l = randomSignal(1024, 3), r = randomSignal(1024, 4);
        run(d, l, r, 256);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(l[i], 0.0);
            ASSERT_EQ(r[i], 0.0);
        }
    }
    Distortion d;
    d.prepareEffect(Hz(44100.0), 256);
    d.setMix(1.0);
    EXPECT_EQ(d.mixRamp.current, 1.0);
    // One second of constant input, with opposite signs so that both channels are tested on their
    // own.
    std::vector<double> l(44100, 0.5), r(44100, -0.5);
    run(d, l, r, 256);
    // The largest magnitude in the left channel. The comparator takes absolute values because the
    // response to the step may swing either way.
    const double peak = std::max(std::fabs(*std::max_element(l.begin(), l.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); })), 1e-9);
    EXPECT_GT(peak, 1e-3); // the onset passes
    // After a second the response to the step must have died away, leaving less than 1/5000 of the
    // 0.5 input.
    EXPECT_LT(std::fabs(l.back()), 1e-4);
    EXPECT_LT(std::fabs(r.back()), 1e-4);
}

TEST(Distortion, MixRampWhileTheOutputIsOpen)
{
    const AudioOut::ScopedOpenForTest open(true);
    Distortion d;
    d.prepareEffect(Hz(48000.0), 256);
    d.setMix(1.0);
    // The ramp lasts 0.024 s: 48000 · 0.024 = 1152 samples.
    EXPECT_EQ(d.mixRamp.remaining, 1152);
    const double step = 1.0 / 1152.0;
    EXPECT_EQ(d.mixRamp.step, step);
    std::vector<double> l(256, 0.1), r(256, 0.1);
    run(d, l, r, 256);
    // values[i] is the mix after the tick for sample i, so the first entry is already one step
    // above 0.
    for (std::size_t i = 0; i < 256; ++i)
        ASSERT_NEAR(d.mixRamp.values[i], static_cast<double>(i + 1) * step, 1e-15);
    EXPECT_EQ(d.mixRamp.current, d.mixRamp.values[255]);
    // Three more blocks make 4 · 256 = 1024 samples, leaving 1152 − 1024 = 128 of the ramp.
    for (int block = 1; block < 4; ++block)
        run(d, l, r, 256);
    EXPECT_EQ(d.mixRamp.remaining, 128);
    run(d, l, r, 256);
    EXPECT_EQ(d.mixRamp.remaining, 0);
    // In the fifth block index 126 is ramp sample 1151, one step short. Index 127 is sample 1152,
    // which must be exactly 1.0 with no rounding left over, and the rest of the block holds it.
    EXPECT_NEAR(d.mixRamp.values[126], 1.0 - step, 1e-12);
    for (std::size_t i = 127; i < 256; ++i)
        ASSERT_EQ(d.mixRamp.values[i], 1.0);
    EXPECT_EQ(d.mixRamp.current, 1.0);
}

TEST(Distortion, PreparingAgainKeepsFilterStatesAndClearsTheOversampler)
{
    const AudioOut::ScopedOpenForTest closed(false);
    Distortion d;
    d.prepareEffect(Hz(44100.0), 256);
    d.setMix(0.5);
    std::vector<double> l = randomSignal(512, 5), r = randomSignal(512, 6);
    run(d, l, r, 256);
    // These are copies, taken by value, so the second prepareEffect cannot change them.
    const auto hp = d.highPass.kernel.state;
    const auto lp = d.lowPass.kernel.state;
    const auto dc = d.dcBlock.kernel.state;
    // Makes sure the run left something in the filter; otherwise the comparison below could pass
    // on zeros alone.
    ASSERT_NE(hp[0], 0.0);
    d.prepareEffect(Hz(44100.0), 256);
    EXPECT_EQ(d.highPass.kernel.state, hp);
    EXPECT_EQ(d.lowPass.kernel.state, lp);
    EXPECT_EQ(d.dcBlock.kernel.state, dc);
    // Unlike the filters, the oversampler starts afresh even at an unchanged rate: its dry delay,
    // the history of each upsampling phase and the downsampling FIR are all zero in both channels.
    for (int c = 0; c < 2; ++c) {
        for (double v : d.oversampling.delay.state[static_cast<std::size_t>(c)].buffer)
            ASSERT_EQ(v, 0.0);
        for (const auto& phase : d.oversampling.up.phases)
            for (double v : phase.state[static_cast<std::size_t>(c)].history)
                ASSERT_EQ(v, 0.0);
        for (double v : d.oversampling.down.fir.state[static_cast<std::size_t>(c)].history)
            ASSERT_EQ(v, 0.0);
    }
    // A new rate clears the filters.
    d.prepareEffect(Hz(48000.0), 256);
    // The old state belongs to coefficients for another rate, so it goes. The cancelling b0 and b1
    // must also hold after the redesign.
    EXPECT_EQ(d.highPass.kernel.state[0], 0.0);
    EXPECT_EQ(d.highPass.kernel.b0, -d.highPass.kernel.b1);
}

TEST(Distortion, LongBlocksAreProcessedInPieces)
{
    const AudioOut::ScopedOpenForTest closed(false);
    // Both are prepared for 4096 frames, then one gets two blocks of 4096 and the other eight of
    // 1024. The outputs must match exactly, so the result may not depend on where blocks begin or
    // end.
    Distortion whole, pieces;
    whole.prepareEffect(Hz(48000.0), 4096);
    pieces.prepareEffect(Hz(48000.0), 4096);
    whole.setMix(0.7);
    pieces.setMix(0.7);
    std::vector<double> l1 = randomSignal(8192, 7), r1 = randomSignal(8192, 8);
    std::vector<double> l2 = l1, r2 = r1;
    run(whole, l1, r1, 4096);
    run(pieces, l2, r2, 1024);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

} // namespace
