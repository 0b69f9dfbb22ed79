// The left, centre and right chorus and its modulated delay line.
#include "dsp/ChorusLCR.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioOut.h"

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

struct Stereo {
    std::vector<double> left, right;
};

Stereo noise(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Stereo s{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        s.left[i] = dist(gen);
        s.right[i] = dist(gen);
    }
    return s;
}

// Runs `in` through the effect in blocks of `block` frames.
Stereo runBlocks(IEffect& fx, const Stereo& in, int block)
{
    Stereo out = in;
    AudioBuffer<double> buffer(2, block);
    for (std::size_t start = 0; start < in.left.size(); start += static_cast<std::size_t>(block)) {
        // The last block can be short: 5000 frames in blocks of 256 leave 136. ref(n) then hands
        // on just those, as the rest of the buffer still holds the previous block.
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.left.size() - start));
        std::copy_n(in.left.begin() + static_cast<std::ptrdiff_t>(start), n, buffer.channel(0).begin());
        std::copy_n(in.right.begin() + static_cast<std::ptrdiff_t>(start), n, buffer.channel(1).begin());
        fx.processBuffer(buffer.ref(n));
        std::copy_n(buffer.channel(0).begin(), n, out.left.begin() + static_cast<std::ptrdiff_t>(start));
        std::copy_n(buffer.channel(1).begin(), n, out.right.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return out;
}

TEST(ChorusLCR, ConstructionDefaults)
{
    const ChorusLCR chorus;
    EXPECT_EQ(chorus.lines[0].lfo.frequency, 0.409);
    EXPECT_EQ(chorus.lines[1].lfo.frequency, 0.409 * 1.333333);
    EXPECT_EQ(chorus.lines[2].lfo.frequency, 0.409 * 1.6666666);
    // Until prepareEffect is called the lines work at 22050 Hz.
    EXPECT_EQ(chorus.lines[1].lfo.step, 1.0 / 22050.0 * (0.409 * 1.333333));
    EXPECT_EQ(chorus.lines[0].lfo.startPhase, 0.0);
    EXPECT_EQ(chorus.lines[1].lfo.startPhase, 0.25);
    EXPECT_EQ(chorus.lines[2].lfo.startPhase, 0.25);
    EXPECT_EQ(chorus.lines[0].delay.seconds, 0.0263);
    EXPECT_EQ(chorus.lines[1].delay.seconds, 0.0263 * 1.11111);
    EXPECT_EQ(chorus.lines[2].delay.seconds, 0.0263 * 1.01111);
    EXPECT_EQ(chorus.lines[2].delay.samples, 0.0263 * 1.01111 * 22050.0);
    EXPECT_EQ(chorus.lines[0].depth.seconds, 0.00211);
    EXPECT_EQ(chorus.lines[1].depth.seconds, 0.00211 * 1.01111);
    EXPECT_EQ(chorus.lines[2].depth.seconds, 0.00211 * 1.11111111);
    EXPECT_EQ(chorus.lines[0].feedback, 0.01);
    EXPECT_EQ(chorus.lines[1].feedback, 0.01 * 0.988888);
    EXPECT_EQ(chorus.lines[2].feedback, 0.01 * 0.999888);
    for (const auto& line : chorus.lines)
        EXPECT_EQ(line.lfo.type, LFO::Sin);
    EXPECT_EQ(chorus.lowPass.cutoff, 13000.0);
}

TEST(ChorusLCR, FeedbackIsClampedPerLine)
{
    ChorusLCR chorus;
    struct Case {
        double fb;
        double centre, left, right;
    };
    // The limit of 0.99 applies after each line's own factor: -1 * 0.988888 is inside it and
    // stays, while -1 * 0.999888 is cut to -0.99. Limiting first would give the left line -0.99 *
    // 0.988888 = -0.979.
    for (const Case c : {Case{2.0, 0.99, 0.99, 0.99}, Case{-1.0, -0.99, -0.988888, -0.99},
                         Case{0.5, 0.5, 0.5 * 0.988888, 0.5 * 0.999888}}) {
        chorus.setFeedback(c.fb);
        EXPECT_EQ(chorus.lines[0].feedback, c.centre) << c.fb;
        EXPECT_EQ(chorus.lines[1].feedback, c.left) << c.fb;
        EXPECT_EQ(chorus.lines[2].feedback, c.right) << c.fb;
    }
    EXPECT_NEAR(chorus.lines[1].feedback, 0.494444, 1e-12);
    EXPECT_NEAR(chorus.lines[2].feedback, 0.499944, 1e-12);
}

TEST(ChorusLCR, PrepareSizesTwoSecondRings)
{
    ChorusLCR chorus;
    chorus.prepareEffect(Hz(44100.0), 512);
    for (const auto& line : chorus.lines) {
        // Two seconds are 88200 samples, rounded up to the next power of two so that an index can
        // wrap with a bitwise and of size - 1.
        EXPECT_EQ(line.buffer.size(), 131072u);
        EXPECT_EQ(line.mask, 131071);
        EXPECT_EQ(line.lfo.maxBlock, 512);
        EXPECT_EQ(line.lfo.sampleRate, 44100.0);
        EXPECT_EQ(line.lfo.phase, line.lfo.startPhase);
    }
    EXPECT_EQ(chorus.lines[0].delay.samples, 0.0263 * 44100.0);
    EXPECT_EQ(chorus.lines[2].depth.samples, 0.00211 * 1.11111111 * 44100.0);
    EXPECT_EQ(chorus.lowPass.sampleRate, 44100.0);
}

TEST(ChorusLCR, MixZeroPassesTheInputExactly)
{
    // There is no setMix call, so the default mix has to be fully dry, with a dry gain of exactly
    // 1 and nothing added.
    ChorusLCR chorus;
    chorus.prepareEffect(Hz(44100.0), 256);
    const Stereo in = noise(5000, 1);
    const Stereo out = runBlocks(chorus, in, 256);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}

TEST(ChorusLCR, CentreDelaySwingsWithinItsDepth)
{
    ChorusLCR chorus;
    chorus.prepareEffect(Hz(44100.0), 512);
    // One LFO cycle: 44100 / 0.409 samples.
    const int cycle = static_cast<int>(44100.0 / 0.409) + 1;
    double lo = 1e9, hi = -1e9;
    for (int done = 0; done < cycle; done += 512) {
        // tickSamples moves the modulation on without audio. delayAt(i) then holds for the 512
        // frames of that block, so it is read before the next call.
        chorus.tickSamples(512);
        for (int i = 0; i < 512; ++i) {
            lo = std::min(lo, chorus.lines[0].delayAt(i));
            hi = std::max(hi, chorus.lines[0].delayAt(i));
        }
    }
    // Delay and depth at 44100 Hz are 1159.83 and 93.05 samples, so the swing runs from 1066.78 to
    // 1252.88.
    EXPECT_GE(lo, 1066.7);
    EXPECT_LE(hi, 1252.9);
    EXPECT_LT(lo, 1066.8); // it reaches both ends
    EXPECT_GT(hi, 1252.8);
}

TEST(ChorusLCR, LeftInputReachesTheRightOnlyThroughTheCentre)
{
    // Declared before the effect, so it is destroyed after it and covers each call on it.
    const AudioOut::ScopedOpenForTest closed(false);
    ChorusLCR chorus;
    chorus.prepareEffect(Hz(44100.0), 512);
    chorus.setMix(1.0);
    Stereo in = noise(8192, 2);
    std::fill(in.right.begin(), in.right.end(), 0.0);
    const Stereo out = runBlocks(chorus, in, 512);
    // The right line never saw a sample, yet the right side carries sound.
    for (double v : chorus.lines[2].buffer)
        ASSERT_EQ(v, 0.0);
    double energy = 0.0;
    for (double v : out.right)
        energy += v * v;
    EXPECT_GT(energy, 1.0);
    // Nothing before the centre line's shortest delay (less the two samples
    // the cubic read looks ahead).
    for (std::size_t i = 0; i < 1064; ++i)
        ASSERT_EQ(out.right[i], 0.0) << i;
}

TEST(ChorusLCR, EmptyBlockLeavesTheStateAsIfItHadNotCome)
{
    ChorusLCR a, b;
    a.prepareEffect(Hz(44100.0), 128);
    b.prepareEffect(Hz(44100.0), 128);
    a.setMix(0.6);
    b.setMix(0.6);
    const Stereo in = noise(128 * 6, 3);
    Stereo outA = in, outB = in;
    AudioBuffer<double> bufA(2, 128), bufB(2, 128);
    for (int block = 0; block < 6; ++block) {
        const auto at = static_cast<std::ptrdiff_t>(block * 128);
        for (auto* buf : {&bufA, &bufB}) {
            std::copy_n(in.left.begin() + at, 128, buf->channel(0).begin());
            std::copy_n(in.right.begin() + at, 128, buf->channel(1).begin());
        }
        a.processBuffer(bufA.ref());
        // The block of no frames must move neither the LFOs nor the write positions, and must
        // leave the next full block bit-equal. Both buffers are refilled each round because
        // processing overwrites them.
        b.processBuffer(bufB.ref(0));
        b.processBuffer(bufB.ref());
        EXPECT_TRUE(std::equal(bufA.samples().begin(), bufA.samples().end(), bufB.samples().begin())) << block;
    }
    for (std::size_t l = 0; l < 3; ++l) {
        EXPECT_EQ(a.lines[l].lfo.phase, b.lines[l].lfo.phase);
        EXPECT_EQ(a.lines[l].writePos, b.lines[l].writePos);
    }
}

TEST(ChorusLCR, StopSilencesTheLinesAndRestartsTheLfos)
{
    const AudioOut::ScopedOpenForTest closed(false);
    ChorusLCR chorus;
    chorus.prepareEffect(Hz(44100.0), 256);
    chorus.setMix(0.5);
    runBlocks(chorus, noise(4096, 4), 256);
    chorus.stop();
    for (const auto& line : chorus.lines) {
        EXPECT_EQ(line.writePos, 0);
        EXPECT_EQ(line.lfo.phase, line.lfo.startPhase);
        EXPECT_TRUE(std::all_of(line.buffer.begin(), line.buffer.end(), [](double v) { return v == 0.0; }));
    }
    // The low-pass has a memory of its own. Left uncleared, it would ring on into the output after
    // the lines had gone silent.
    EXPECT_EQ(chorus.lowPass.kernel.state[0], 0.0);
    // Until new input has passed the lines, the output is the dry signal.
    const Stereo in = noise(1000, 5);
    // The shortest delay is the centre's, 1066.8 samples less the two the cubic read looks ahead,
    // so for these 1000 samples the lines return zeros from the cleared rings.
    const Stereo out = runBlocks(chorus, in, 256);
    EXPECT_EQ(out.left, in.left); // mix 0.5: dry gain 1
    EXPECT_EQ(out.right, in.right);
}

TEST(ChorusLCR, ModulatedDelayOutsideTheRingIsLimited)
{
    ModDelay<InterpolationType::Cubic> line;
    // At 8000 Hz the swing would be 4000 to 44000 samples, while the 2 s ring rounds up to 16384.
    // The delay has to stop at the mask, 16383, or it would ask for samples older than the ring
    // holds.
    line.delay.setSeconds(3.0); // beyond the 2 s ring
    line.depth.setSeconds(2.5);
    line.prepareMod(Hz(8000.0), 64, std::chrono::duration<double>(2.0));
    for (int block = 0; block < 100; ++block) {
        line.modulate(64);
        for (int i = 0; i < 64; ++i) {
            ASSERT_GE(line.delayAt(i), 0.0);
            ASSERT_LE(line.delayAt(i), static_cast<double>(line.mask));
            ASSERT_TRUE(std::isfinite(line.tick(i, 1.0)));
        }
    }
}

TEST(ChorusLCR, ModDelayReadsTheDelayedInput)
{
    // A fixed whole-sample delay returns the input that many samples late.
    ModDelay<InterpolationType::Cubic> line;
    // 10 ms at 1000 Hz is 10 samples, so the cubic read falls on a stored sample. The 0.05 s ring
    // needs 50 entries and is rounded up to 64.
    line.delay.setSeconds(10.0 / 1000.0);
    line.prepareMod(Hz(1000.0), 32, std::chrono::duration<double>(0.05));
    EXPECT_EQ(line.buffer.size(), 64u);
    std::vector<double> out;
    for (int block = 0; block < 2; ++block) {
        // modulate comes first in each block, since tick(i, ...) takes the delay worked out for
        // frame i. The index starts again at 0 while the input ramp 1, 2, 3 goes on across the
        // blocks.
        line.modulate(32);
        for (int i = 0; i < 32; ++i)
            out.push_back(line.tick(i, static_cast<double>(block * 32 + i + 1)));
    }
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], 0.0);
    // Output i is the input of frame i - 10, whose value is (i - 10) + 1: out[10] is 1 and out[63]
    // is 54.
    for (std::size_t i = 10; i < 64; ++i)
        EXPECT_NEAR(out[i], static_cast<double>(i - 9), 1e-12) << i;
}

TEST(ChorusLCR, LowRateNoiseStaysFinite)
{
    const AudioOut::ScopedOpenForTest closed(false);
    ChorusLCR chorus;
    // Half the rate is 4000 Hz, below the low-pass cutoff of 13000, so this run uses limited
    // coefficients. Its 80000 frames are 10 seconds, time for an unstable filter or feedback path
    // to grow out of range.
    chorus.prepareEffect(Hz(8000.0), 512);
    chorus.setMix(1.0);
    const Stereo out = runBlocks(chorus, noise(80000, 6), 512);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_TRUE(std::isfinite(out.right[i])) << i;
    }
}

TEST(ChorusLCR, CoefficientsAt44100AreTheUnclampedOnes)
{
    ChorusLCR chorus;
    chorus.prepareEffect(Hz(44100.0), 64);
    // The table has 4096 steps per unit of cutoff over rate: 4096 * 13000 / 44100 = 1207.44, so k
    // is values[1207] plus 0.44 of delta[1207]. The grouping of the product matters, as the
    // coefficients are compared exactly.
    const double x = 4096.0 * (13000.0 * (1.0 / 44100.0));
    const auto i = static_cast<std::size_t>(x);
    const double k = tan_pi_table.values[i] + (x - static_cast<double>(i)) * tan_pi_table.delta[i];
    OnePoleSection expected;
    expected.setLowPass(k);
    EXPECT_EQ(chorus.lowPass.kernel.b0, expected.b0);
    EXPECT_EQ(chorus.lowPass.kernel.b1, expected.b1);
    EXPECT_EQ(chorus.lowPass.kernel.a1, expected.a1);
}

} // namespace
