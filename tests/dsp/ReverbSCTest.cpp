// The ReverbSC network: its sizes, exact dry paths, determinism, the bounded
// wander of its lines and what stop() restores.
#include "dsp/ReverbSC.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioOut.h"

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

// Two channels of equal length; runBlocks takes the length from left and reads right up to the
// same index.
struct Stereo {
    std::vector<double> left, right;
};

// Left and right are drawn in turn from one generator, so the channels differ, while the same seed
// gives the same signal again.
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

// Feeds a copy of the signal through the effect and leaves the input untouched for comparison. The
// effect works in place, so each block is copied in, processed and copied out. The last block may
// be shorter: 1000 samples in blocks of 512 run as 512 and 488.
Stereo runBlocks(IEffect& fx, const Stereo& in, int block)
{
    Stereo out = in;
    AudioBuffer<double> buffer(2, block);
    for (std::size_t start = 0; start < in.left.size(); start += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.left.size() - start));
        std::copy_n(in.left.begin() + static_cast<std::ptrdiff_t>(start), n, buffer.channel(0).begin());
        std::copy_n(in.right.begin() + static_cast<std::ptrdiff_t>(start), n, buffer.channel(1).begin());
        // The view is cut to n frames; otherwise a short last block would also feed the effect old
        // samples from the block before.
        fx.processBuffer(buffer.ref(n));
        std::copy_n(buffer.channel(0).begin(), n, out.left.begin() + static_cast<std::ptrdiff_t>(start));
        std::copy_n(buffer.channel(1).begin(), n, out.right.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return out;
}

// The expected next value of a line's random generator. The product is formed unsigned because it
// wraps around 2^32, which signed arithmetic may not do. A seed of 1 gives 1103527590.
std::int32_t nextSeed(std::int32_t seed)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) * 1103515245u + 12345u);
}

TEST(ReverbSC, ConstructionDefaults)
{
    const ReverbSC reverb;
    EXPECT_EQ(reverb.level, 0.8);
    EXPECT_EQ(reverb.junctionGain, 0.95);
    EXPECT_EQ(reverb.modDepth, 0.68);
    EXPECT_EQ(reverb.feedback, 0.91);
    EXPECT_EQ(reverb.monoAmount, 0.85);
    // The cutoffs rise from line to line, from 8500 at n = 0 to about 11124.5 at n = 7. They are
    // compared exactly, so the order of the operations matters.
    for (std::size_t n = 0; n < 8; ++n)
        EXPECT_EQ(reverb.lineFilters[n].cutoff, 8500.0 * (1.0 + 0.04411 * static_cast<double>(n))) << n;
    EXPECT_EQ(reverb.highPass.cutoff, 200.0);
    EXPECT_EQ(reverb.highPass.kernel.b1, -1.0);
    EXPECT_EQ(reverb.preDelayLines.lines[0].buffer.size(), 1u);
    EXPECT_EQ(reverb.preDelay.seconds, 0.025);
    // Before any prepareEffect the count fits a rate of 22050: 0.025 × 22050 = 551.25. Preparing
    // at 44100 doubles it to 1102.5, as SizesAt44100 checks.
    EXPECT_EQ(reverb.preDelay.samples, 551.25);
}

TEST(ReverbSC, SizesAt44100)
{
    ReverbSC reverb;
    reverb.prepareEffect(Hz(44100.0), 512);
    EXPECT_EQ(reverb.lines[0].buffer.size(), 8192u);
    // Ring lengths are powers of two and the mask is the length less one, so a position can be
    // wrapped with a bitwise and.
    EXPECT_EQ(reverb.lines[0].mask, 8191);
    EXPECT_EQ(reverb.lines[0].segmentLength, 14226);
    EXPECT_NEAR(reverb.lines[0].currentDelay(), 2473.0, 1e-6);
    EXPECT_EQ(reverb.lines[0].writePos, 0);
    EXPECT_EQ(reverb.lines[5].buffer.size(), 16384u);
    EXPECT_EQ(reverb.lines[7].buffer.size(), 4096u);
    const double delays[8] = {2473, 2767, 3217, 3557, 3907, 4127, 2143, 1933};
    // Delays in samples at 44100, in line order. currentDelay() is derived from the read and write
    // positions, hence the tolerance.
    for (std::size_t n = 0; n < 8; ++n) {
        EXPECT_NEAR(reverb.lines[n].currentDelay(), delays[n], 1e-3) << n;
        EXPECT_EQ(reverb.lines[n].seed, g_delay_params[n].seed);
        // Zero samples remaining makes the first step draw a new segment, which
        // FirstSampleStartsASegmentOnEveryLine follows up.
        EXPECT_EQ(reverb.lines[n].segmentRemaining, 0);
    }
    for (const auto& line : reverb.preDelayLines.lines)
        EXPECT_EQ(line.buffer.size(), 16384u);
    EXPECT_EQ(reverb.preDelay.samples, 1102.5);
    EXPECT_EQ(reverb.preDelay.sampleRate, 44100.0);
}

TEST(ReverbSC, FirstSampleStartsASegmentOnEveryLine)
{
    const AudioOut::ScopedOpenForTest closed(false);
    ReverbSC reverb;
    reverb.prepareEffect(Hz(44100.0), 1);
    reverb.setMix(0.5);
    double l = 0.1, r = -0.2;
    reverb.process(0, l, r);
    for (std::size_t n = 0; n < 8; ++n) {
        const auto& line = reverb.lines[n];
        // One sample must advance the generator exactly once, starting from the seed in the table.
        EXPECT_EQ(line.seed, nextSeed(g_delay_params[n].seed)) << n;
        // The sample that starts the segment already counts as part of it.
        EXPECT_EQ(line.segmentRemaining, line.segmentLength - 1) << n;
        // Dividing by 2147483647 maps the seed to about -1 to 1. The read then moves 1 sample per
        // sample plus or minus a small drift, scaled by the default modDepth of 0.68.
        const double r0 = static_cast<double>(line.seed) / 2147483647.0;
        EXPECT_NEAR(line.readStep, 1.0 + r0 * 0.68 * line.driftScale, 1e-12) << n;
    }
}

TEST(ReverbSC, MixZeroPassesTheInputAndLeavesThePreDelay)
{
    ReverbSC reverb;
    reverb.prepareEffect(Hz(44100.0), 256);
    // The mix was not set, so the effect runs at its starting value of zero. 3000 samples in
    // blocks of 256 also leave a short last block.
    const Stereo in = noise(3000, 7);
    const Stereo out = runBlocks(reverb, in, 256);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
    for (const auto& line : reverb.preDelayLines.lines) {
        // An untouched write position and an empty buffer show that the input is not even stored
        // while the mix is zero.
        EXPECT_EQ(line.writePos, 0);
        EXPECT_TRUE(std::all_of(line.buffer.begin(), line.buffer.end(), [](double v) { return v == 0.0; }));
    }
}

TEST(ReverbSC, SilenceGivesExactZeros)
{
    const AudioOut::ScopedOpenForTest closed(false);
    // Tries both a blend of dry and wet and the fully wet setting. The comparison is exact, so the
    // network may not add any offset or noise of its own.
    for (double mix : {0.5, 1.0}) {
        ReverbSC reverb;
        reverb.prepareEffect(Hz(44100.0), 512);
        reverb.setMix(mix);
        const Stereo out = runBlocks(reverb, Stereo{std::vector<double>(20000), std::vector<double>(20000)}, 512);
        for (std::size_t i = 0; i < out.left.size(); ++i) {
            ASSERT_EQ(out.left[i], 0.0) << i;
            ASSERT_EQ(out.right[i], 0.0) << i;
        }
    }
}

TEST(ReverbSC, TwoInstancesFedAlikeAgree)
{
    const AudioOut::ScopedOpenForTest closed(false);
    ReverbSC a, b;
    a.prepareEffect(Hz(44100.0), 512);
    b.prepareEffect(Hz(44100.0), 512);
    a.setMix(0.7);
    b.setMix(0.7);
    const Stereo in = noise(30000, 8);
    const Stereo outA = runBlocks(a, in, 512);
    // The second instance gets blocks of 333 instead of 512. Bit-equal results mean that no state
    // may depend on where a block begins or ends.
    const Stereo outB = runBlocks(b, in, 333);
    EXPECT_EQ(outA.left, outB.left);
    EXPECT_EQ(outA.right, outB.right);
    EXPECT_NE(outA.left, in.left); // the reverb is there
}

TEST(ReverbSC, FullyWetHasNoDrySignal)
{
    const AudioOut::ScopedOpenForTest closed(false);
    ReverbSC reverb;
    reverb.prepareEffect(Hz(44100.0), 512);
    reverb.setMix(1.0);
    // The pre-delay holds 1102.5 samples: before it no wet sound arrives.
    const Stereo out = runBlocks(reverb, noise(1000, 9), 512);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0) << i;
        ASSERT_EQ(out.right[i], 0.0) << i;
    }
}

TEST(ReverbSC, LineWanderStaysBounded)
{
    // Row 6 with segments of 100 samples: the rule of drawing a speed per
    // segment alone walks the read out of the buffer after about 2,460
    // segments; the wander is held to the table delay ± depth × variation.
    SegmentDelay::Params row = g_delay_params[6];
    // The segment is stored in seconds, so 100 / 44100 gives 100 samples. Short segments put many
    // speed draws into a short run; row is a copy, and the shared table stays as it is.
    row.segment = 100.0 / 44100.0;
    SegmentDelay line;
    line.prepareDelay(Hz(44100.0), row);
    ASSERT_EQ(line.segmentLength, 100);
    const double table = row.delay * 44100.0;
    const double depth = 0.68 * row.variation * 44100.0;
    ASSERT_LT(depth, 51.0);
    double farthest = 0.0;
    // 5000 segments, about twice the number after which an unbounded walk would leave the buffer.
    // The input is silent because only the read position matters here.
    for (int i = 0; i < 5000 * 100; ++i) {
        line.step(0.0, 0.68);
        const double d = line.currentDelay();
        ASSERT_LE(std::fabs(d - 2143.0), 51.0) << "sample " << i;
        // The exact bound, with a small allowance for rounding in the positions; the check above
        // is the same limit rounded up to 51 samples.
        ASSERT_LE(std::fabs(d - table), depth + 1e-6) << "sample " << i;
        farthest = std::max(farthest, std::fabs(d - table));
    }
    // Guards against passing with a line that does not move: the wander has to use more than nine
    // tenths of its range.
    EXPECT_GT(farthest, 0.9 * depth); // it does wander
}

TEST(ReverbSC, StopRestoresTheTableDelays)
{
    const AudioOut::ScopedOpenForTest closed(false);
    ReverbSC reverb;
    reverb.prepareEffect(Hz(44100.0), 512);
    reverb.setMix(0.5);
    runBlocks(reverb, noise(40000, 10), 512);
    // Taken before stop(), because the seeds are the one part of the lines expected to survive it;
    // going back to the table would repeat the same wander after each stop.
    std::vector<std::int32_t> seeds;
    for (const auto& line : reverb.lines)
        seeds.push_back(line.seed);
    reverb.stop();
    for (std::size_t n = 0; n < 8; ++n) {
        const auto& line = reverb.lines[n];
        EXPECT_NEAR(line.currentDelay(), g_delay_params[n].delay * 44100.0, 1e-6) << n;
        EXPECT_EQ(line.writePos, 0);
        EXPECT_EQ(line.segmentRemaining, 0);
        EXPECT_EQ(line.seed, seeds[n]); // the generator runs on
        EXPECT_TRUE(std::all_of(line.buffer.begin(), line.buffer.end(), [](double v) { return v == 0.0; }));
        EXPECT_EQ(reverb.lineFilters[n].kernel.state[0], 0.0);
    }
    EXPECT_EQ(reverb.highPass.kernel.state[0], 0.0);
    EXPECT_EQ(reverb.highPass.kernel.state[1], 0.0);
    for (const auto& line : reverb.preDelayLines.lines) {
        EXPECT_EQ(line.writePos, 0);
        EXPECT_TRUE(std::all_of(line.buffer.begin(), line.buffer.end(), [](double v) { return v == 0.0; }));
    }
    // Silent and ready: silence in, exact silence out.
    const Stereo out = runBlocks(reverb, Stereo{std::vector<double>(2048), std::vector<double>(2048)}, 512);
    EXPECT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](double v) { return v == 0.0; }));
}

TEST(ReverbSC, LowRateNoiseStaysFinite)
{
    const AudioOut::ScopedOpenForTest closed(false);
    ReverbSC reverb;
    reverb.prepareEffect(Hz(8000.0), 512);
    reverb.setMix(1.0);
    const Stereo out = runBlocks(reverb, noise(80000, 11), 512);
    // The energy check rules out an output that is finite merely because it is silent.
    double energy = 0.0;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_TRUE(std::isfinite(out.right[i])) << i;
        energy += out.left[i] * out.left[i];
    }
    EXPECT_GT(energy, 0.0);
}

TEST(ReverbSC, CoefficientsAt44100AreTheUnclampedOnes)
{
    ReverbSC reverb;
    reverb.prepareEffect(Hz(44100.0), 64);
    for (std::size_t n = 0; n < 8; ++n) {
        // The cutoff as a fraction of the rate. It runs from about 0.193 to 0.252 over the eight
        // lines and so stays below the limit of 0.3 that applies at low rates.
        const double f = 8500.0 * (1.0 + 0.04411 * static_cast<double>(n)) * (1.0 / 44100.0);
        const double x = 4096.0 * f;
        const auto i = static_cast<std::size_t>(x);
        // Linear interpolation in the table. For n = 0, x is about 789.48, so entry 789 is used
        // plus 0.48 of its delta. The check is exact and needs the same operations as the filter.
        const double k = tan_pi_table.values[i] + (x - static_cast<double>(i)) * tan_pi_table.delta[i];
        EXPECT_EQ(reverb.lineFilters[n].kernel.g, k / (k + 1.0)) << n;
    }
    // The high-pass uses its own table with 1024 steps per unit: 200 / 44100 × 1024 is about 4.64,
    // so entry 4 plus 0.64 of its delta.
    const double x = 1024.0 * (200.0 * (1.0 / 44100.0));
    const auto i = static_cast<std::size_t>(x);
    const double p = rc_decay_table.values[i] + (x - static_cast<double>(i)) * rc_decay_table.delta[i];
    EXPECT_EQ(reverb.highPass.kernel.a1, -p);
}

TEST(ReverbSC, PreDelayLagrangeReadsWholeSamplesExactly)
{
    DelayLines<InterpolationType::Lagrange, 2> lines;
    lines.initLines(100);
    EXPECT_EQ(lines.lines[0].buffer.size(), 128u);
    std::vector<double> out;
    // Sample i carries the value i + 1 and is read five samples late, so out[5] is 1 and the five
    // outputs before it are the empty buffer.
    for (int i = 0; i < 40; ++i)
        out.push_back(lines[0].step(static_cast<double>(i + 1), 5.0));
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], 0.0);
    for (std::size_t i = 5; i < 40; ++i)
        EXPECT_EQ(out[i], static_cast<double>(i - 4)) << i;
    // Halfway between two samples of a straight line: the mean.
    const double half = lines[0].step(0.0, 10.5);
    // This step writes index 40 and reads at 40 - 10.5 = 29.5. On the line value = index + 1 that
    // gives 30.5.
    EXPECT_NEAR(half, 40.0 - 10.5 + 1.0, 1e-8);
}

TEST(ReverbSC, PowerOfTwoSizes)
{
    struct Case {
        std::int32_t n;
        std::int64_t size;
    };
    // Exact powers of two stay as they are and other sizes go up to the next one. The last case
    // needs 2147483648, one more than a std::int32_t can hold, so the result has to be 64 bits
    // wide.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{1000, 1024}, Case{1024, 1024}, Case{1025, 2048},
                         Case{8820, 16384}, Case{0x40000001, 0x80000000LL}}) {
        EXPECT_EQ(delay_detail::powerOfTwoSize(c.n), c.size) << c.n;
    }
}

} // namespace

namespace {

TEST(ReverbSC, DampingLimitedAtLowRatesKeepsTheNetworkStable)
{
    // At 8000 Hz every damping cutoff lies above 0.3 of the rate: each filter
    // runs at 2400 Hz, and a minute of noise leaves the output bounded.
    const AudioOut::ScopedOpenForTest closed(false);
    ReverbSC reverb;
    reverb.prepareEffect(Hz(8000.0), 512);
    // The limit expressed as a fraction of the rate, 2400 / 8000 = 0.3. The stored cutoff keeps
    // its own value above 2400 and only the kernel coefficient is limited, so the setting is not
    // lost.
    const double k = filter_detail::tanLookup(0.3);
    for (const auto& filter : reverb.lineFilters) {
        EXPECT_GT(filter.cutoff, 2400.0);
        EXPECT_EQ(filter.kernel.g, k / (k + 1.0));
    }
    reverb.setMix(1.0);
    const Stereo out = runBlocks(reverb, noise(8000 * 60, 12), 512);
    double peak = 0.0;
    // Looks at the last ten seconds only, from sample 400000 on, where a loop with a gain slightly
    // above one would have had time to grow.
    for (std::size_t i = 8000 * 50; i < out.left.size(); ++i)
        peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    EXPECT_LT(peak, 10.0);
}

} // namespace
