// The MVerb plate reverb.
#include "dsp/MVerb.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Interleaved stereo noise, hence two values per frame. The fixed seed lets separate runs be fed
// the same signal and compared exactly.
std::vector<double> noise(std::size_t frames, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(2 * frames);
    for (double& v : x)
        v = dist(gen);
    return x;
}

// A ramp of length 0 puts the value in force at once, so the tests see a constant wet level from
// the first frame.
qv::smoothed_value<double> level(double v)
{
    qv::smoothed_value<double> w;
    w.retarget(v, 0);
    return w;
}

TEST(MVerb, ClearSetsLengthsAndTaps)
{
    MVerb m;
    m.sampleRate = 44100.0;
    m.size = 1.0;
    m.clear();
    // Lengths in samples at 44100 Hz with size 1, with fractions dropped. Tank delay 0 is 0.15 s,
    // or 6615 samples; tank all-pass 3 is 0.089 s, or 3924.9 cut to 3924.
    const int diffusers[4] = {211, 158, 560, 410};
    const int allpasses[4] = {882, 2646, 1323, 3924};
    const int delays[4] = {6615, 5292, 6174, 4851};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.inputDiffusers[i].length, diffusers[i]);
        EXPECT_EQ(m.tankAllpasses[i].length, allpasses[i]);
        EXPECT_EQ(m.tankDelays[i].length, delays[i]);
    }
    EXPECT_EQ(m.inputDiffusers[2].coefficient, 0.625);
    EXPECT_EQ(m.tankAllpasses[2].coefficient, m.diffusion1);
    EXPECT_EQ(m.tankAllpasses[1].taps, (std::array<int, 4>{0, 264, 1808, 0}));
    EXPECT_EQ(m.tankDelays[0].taps, (std::array<int, 4>{0, 2954, 485, 5336}));
    EXPECT_EQ(m.earlyReflections[0].length, 3924);
    EXPECT_EQ(m.earlyReflections[1].length, 3042);
    EXPECT_EQ(m.earlyReflections[0].taps, (std::array<int, 8>{0, 877, 965, 1561, 1715, 1825, 3051, 0}));
    EXPECT_EQ(m.earlyReflections[1].taps, (std::array<int, 8>{0, 436, 485, 802, 833, 939, 1900, 0}));
    for (const auto& f : m.inputFilters) {
        EXPECT_EQ(f.rate, 4.0 * 44100.0);
        // The output is selected by a pointer into the filter itself, so a plain memberwise copy
        // would go on reading the original's field.
        EXPECT_EQ(f.output, &f.low);
    }

    // Lengths are limited to the buffers' capacity.
    m.size = 20.0;
    m.clear();
    // Size 20 would ask for 20 * 6615 = 132300 samples, more than the buffer may use, so the
    // length stops at 96000.
    EXPECT_EQ(m.tankDelays[0].length, 96000);
}

TEST(MVerb, PreDelayApproachesItsTarget)
{
    MVerb m;
    m.preDelay = 1.0;
    std::vector<double> x(2 * 512, 0.0);
    auto wet = level(1.0);
    // The pre-delay moves towards its target block by block, so it takes many short blocks to
    // settle. Input and output share one array, which process allows.
    for (int block = 0; block < 80; ++block)
        m.process(x.data(), x.data(), 512, wet);
    EXPECT_NEAR(m.preDelaySamples, 8820.0, 1e-9);
    // The target is approached from below, and a value a hair under 8820 becomes 8819 when cut to
    // a whole number, so both lengths are right.
    EXPECT_GE(m.preDelayLine.length, 8819);
    EXPECT_LE(m.preDelayLine.length, 8820);
}

// With 0 frames neither the output nor the wet ramp may move: all 100 steps of the ramp must still
// be ahead.
TEST(MVerb, EmptyBlockTouchesNothing)
{
    MVerb m;
    std::vector<double> out(8, 5.0);
    std::vector<double> in(8, 1.0);
    qv::smoothed_value<double> wet;
    wet.retarget(1.0, 100);
    m.process(in.data(), out.data(), 0, wet);
    EXPECT_EQ(out, std::vector<double>(8, 5.0));
    EXPECT_EQ(wet.remaining, 100);
    EXPECT_EQ(wet.current, 0.0);
}

// Every delay and all-pass buffer of the reverb.
std::vector<const mverb::Storage*> buffers(const MVerb& m)
{
    // Holds pointers into the reverb, so the list is valid only while that reverb lives.
    std::vector<const mverb::Storage*> all;
    for (const auto& a : m.inputDiffusers)
        all.push_back(&a.samples);
    for (const auto& a : m.tankAllpasses)
        all.push_back(&a.samples);
    for (const auto& d : m.tankDelays)
        all.push_back(&d.samples);
    for (const auto& d : m.earlyReflections)
        all.push_back(&d.samples);
    all.push_back(&m.preDelayLine.samples);
    return all;
}

TEST(MVerb, SilentWetLevelPassesTheInputAndEmptiesTheBuffers)
{
    MVerb m;
    m.preDelay = 0.3;
    auto on = level(0.8);
    std::vector<double> x = noise(20000, 1);
    m.process(x.data(), x.data(), 20000, on);
    bool filled = false;
    for (const auto* b : buffers(m))
        filled = filled || std::any_of(b->data.get(), b->data.get() + mverb::kMaxLength, [](double v) { return v != 0.0; });
    // Without something in the buffers, the check at the end that they are empty would prove
    // nothing.
    ASSERT_TRUE(filled);

    auto off = level(0.0);
    // 96 blocks of 1000 frames make 96000 frames, the longest length a delay can take, so clearing
    // that proceeds frame by frame gets all the way round.
    for (int block = 0; block < 96000 / 1000; ++block) {
        const std::vector<double> in = noise(1000, 100 + static_cast<unsigned>(block));
        std::vector<double> out(in.size());
        // process takes a non-const input pointer, hence the cast. The separate output array lets
        // the pass-through be compared bit for bit, and fresh noise in each block shows that the
        // input does not get into the buffers.
        m.process(const_cast<double*>(in.data()), out.data(), 1000, off);
        ASSERT_EQ(out, in);
    }
    for (const auto* b : buffers(m))
        ASSERT_TRUE(std::all_of(b->data.get(), b->data.get() + mverb::kMaxLength, [](double v) { return v == 0.0; }));
}

// The added signal of a run with the given late mix.
std::vector<double> added(double lateMix, double decay, double damping)
{
    MVerb m;
    m.lateMix = lateMix;
    m.decay = decay;
    m.damping = damping;
    // Starts the gain on the value that decay maps to, 0.40475 for a decay of 0.5. Otherwise the
    // gain would still be gliding during the run and the result would depend on the default.
    m.decayGain = 0.7995 * decay + 0.005;
    m.dampingHz = damping * 18400.0 + 100.0;
    const std::vector<double> in = noise(12000, 5);
    std::vector<double> out(in.size());
    auto wet = level(1.0);
    for (int pos = 0; pos < 12000; pos += 1000)
        m.process(const_cast<double*>(in.data()) + 2 * pos, out.data() + 2 * pos, 1000, wet);
    // The reverb is added to the dry input, so subtracting the input leaves the wet part alone.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] -= in[i];
    return out;
}

TEST(MVerb, LateMixSelectsEarlyOrTank)
{
    // Early only: the tank's settings do not matter.
    EXPECT_EQ(added(0.0, 0.2, 0.1), added(0.0, 0.9, 0.8));
    // Tank only: nothing before the tank's shortest path, which the early
    // sound (with its direct term) fills from the first frame.
    const std::vector<double> tank = added(1.0, 0.5, 0.5);
    // Covers 1200 stereo frames, which all pass before the first sound can leave the tank.
    for (std::size_t i = 0; i < 2 * 1200; ++i)
        ASSERT_EQ(tank[i], 0.0) << i;
    EXPECT_TRUE(std::any_of(tank.begin(), tank.end(), [](double v) { return v != 0.0; }));
    const std::vector<double> early = added(0.0, 0.5, 0.5);
    EXPECT_NE(early[0], 0.0);
    const std::vector<double> half = added(0.5, 0.5, 0.5);
    // The late mix weighs the two parts linearly at the output and does not feed back into the
    // tank, so the half mix is their average up to rounding.
    for (std::size_t i = 0; i < half.size(); ++i)
        ASSERT_NEAR(half[i], 0.5 * tank[i] + 0.5 * early[i], 1e-12);
}

TEST(MVerb, DecayGainMovesHalfWayPerBlock)
{
    MVerb m;
    m.decay = 0.0;
    m.decayGain = 0.005;
    m.decay = 1.0;
    std::vector<double> x(2 * 256, 0.0);
    auto wet = level(1.0);
    double expected = 0.005;
    for (int block = 0; block < 4; ++block) {
        m.process(x.data(), x.data(), 256, wet);
        // 0.8045 is 0.7995 * 1 + 0.005, the gain for full decay. Halving the distance gives
        // 0.40475, 0.604625, 0.7045625 and 0.75453125 over the four blocks.
        expected += (0.8045 - expected) / 2.0;
        EXPECT_NEAR(m.decayGain, expected, 1e-12);
    }
}

TEST(MVerb, Diffusion2FollowsTheDecayWithinLimits)
{
    struct Case {
        double gain;
        double diffusion2;
    };
    // The second diffusion is the gain plus 0.15, held between 0.25 and 0.5: 0.005 gives 0.155 and
    // is raised to 0.25, 0.2 gives 0.35, and 0.8 gives 0.95 and is lowered to 0.5.
    for (const Case c : {Case{0.005, 0.25}, Case{0.2, 0.35}, Case{0.8, 0.5}}) {
        MVerb m;
        // Inverts the mapping from decay to gain, so the per-block smoothing finds the gain
        // already on target and leaves it at the value under test.
        m.decay = (c.gain - 0.005) / 0.7995;
        m.decayGain = c.gain;
        std::vector<double> x(2, 0.0);
        auto wet = level(1.0);
        m.process(x.data(), x.data(), 1, wet);
        EXPECT_NEAR(m.diffusion2, c.diffusion2, 1e-12);
        EXPECT_EQ(m.tankAllpasses[3].coefficient, m.diffusion2);
    }
}

TEST(MVerb, WetRampEndsOnItsTarget)
{
    MVerb m;
    qv::smoothed_value<double> wet;
    wet.retarget(0.5, 100);
    std::vector<double> x = noise(256, 9);
    m.process(x.data(), x.data(), 256, wet);
    // The 100-step ramp ends inside the block of 256, and must finish on exactly 0.5 without a
    // rounding remainder.
    EXPECT_EQ(wet.current, 0.5);
    EXPECT_EQ(wet.remaining, 0);
}

TEST(MVerb, RunsOnAThreadWithASmallStack)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 1 MiB. One buffer of 96000 doubles takes 768000 bytes, so the reverb can live on this stack
    // only if its buffers are allocated elsewhere.
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    // Static because the thread body must convert to a plain function pointer and so cannot
    // capture a local. It is read after the join, when the thread has finished writing.
    static double result = 0.0;
    const auto body = [](void*) -> void* {
        MVerb m;
        auto wet = level(0.5);
        std::vector<double> x = noise(4096, 3);
        m.process(x.data(), x.data(), 4096, wet);
        result = x[8000];
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, nullptr), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(std::isfinite(result));
}

} // namespace
