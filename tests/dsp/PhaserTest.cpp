// The six-stage phaser.
#include "dsp/Phaser.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioOut.h"

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

// The same seed gives the same noise. Tests call this twice with one seed to hold an untouched
// input beside the buffer that processBuffer overwrites.
AudioBuffer<double> noiseBlock(int frames, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    AudioBuffer<double> b(2, frames);
    for (double& v : b.samples())
        v = dist(gen);
    return b;
}

TEST(Phaser, ConstructionDefaults)
{
    const Phaser p;
    EXPECT_EQ(p.breakLow, 0.02);
    // This is the double just below the one nearest to 0.46, so writing 0.46 here would fail the
    // exact comparison. Added to breakLow it puts the top of the sweep at 0.48.
    EXPECT_EQ(p.breakRange, 0.45999999999999996);
    EXPECT_EQ(p.feedback, 0.45);
    EXPECT_EQ(p.lfo.type, LFO::Tri);
    EXPECT_EQ(p.lfo.frequency, 0.2);
    EXPECT_EQ(p.lfo.sampleRate, 22050.0);
    ASSERT_EQ(Phaser::phase_tables.size(), 6u);
    // Addresses are compared to show that the list refers to the static tables themselves and
    // holds no copies.
    EXPECT_EQ(&Phaser::phase_tables[0].get(), &Phaser::pht1);
    EXPECT_EQ(&Phaser::phase_tables[5].get(), &Phaser::pht6);
    for (const auto& t : Phaser::phase_tables) {
        EXPECT_EQ(t.get().values[0], 0.0);
        EXPECT_EQ(t.get().values[1024], 1.0);
    }
}

TEST(Phaser, SweepEndsGiveTheBreakPoints)
{
    Phaser p;
    p.prepareEffect(Hz(48000.0), 4);
    p.tickSamples(2);
    // Set after tickSamples so that process(0) and process(1) see the two ends of the sweep in
    // place of the LFO's own output.
    p.lfo.out[0] = 0.0;
    p.lfo.out[1] = 1.0;
    double l = 0.1, r = 0.2;
    p.process(0, l, r);
    for (const auto& s : p.stages) {
        // The coefficient follows (d - 1) / (d + 1): for d = 0.02 it is -0.98 / 1.02 = -0.96078.
        // The upper end further down has d = 0.02 + 0.46 = 0.48, giving -0.52 / 1.48 = -0.35135.
        EXPECT_NEAR(s.b0, -0.96078, 1e-5);
        EXPECT_EQ(s.a1, s.b0);
        EXPECT_EQ(s.b1, 1.0);
    }
    p.process(1, l, r);
    for (const auto& s : p.stages)
        EXPECT_NEAR(s.b0, -0.35135, 1e-5);
}

TEST(Phaser, FixedBreakPointsMatchAPlainAllPassChain)
{
    const AudioOut::ScopedOpenForTest closed(false);
    Phaser p;
    // Equal break points leave the sweep no width, so the LFO has no effect and the reference
    // chain can set its coefficients once.
    p.setBreakPoints(0.1, 0.1);
    p.prepareEffect(Hz(44100.0), 300);
    p.setMix(0.5);

    std::array<OnePoleSection, 6> ref;
    for (auto& s : ref)
        s.setAllPass(0.1);
    // Feedback and section states live outside the block loop, because the phaser must carry its
    // own from one block to the next.
    double fbL = 0.0, fbR = 0.0;
    for (unsigned block = 0; block < 20; ++block) {
        const AudioBuffer<double> in = noiseBlock(300, block);
        AudioBuffer<double> b = noiseBlock(300, block);
        p.processBuffer(b.ref());
        for (std::size_t i = 0; i < 300; ++i) {
            const double l = in.channel(0)[i], r = in.channel(1)[i];
            // The chain input adds 0.45, the default feedback, times the chain output of the
            // previous frame. That output is stored only after all six sections have run.
            double uL = l + 0.45 * fbL, uR = r + 0.45 * fbR;
            for (auto& s : ref)
                s.tick(uL, uR);
            fbL = uL;
            fbR = uR;
            // At a mix of 0.5 dry and wet both count in full, hence a plain sum without a factor
            // of one half.
            ASSERT_EQ(b.channel(0)[i], l + uL) << block << " " << i;
            ASSERT_EQ(b.channel(1)[i], r + uR);
        }
    }
}

TEST(Phaser, StopBetweenBlocksChangesNothing)
{
    const AudioOut::ScopedOpenForTest closed(false);
    Phaser a, b;
    for (Phaser* p : {&a, &b}) {
        p->prepareEffect(Hz(48000.0), 128);
        p->setMix(0.5);
    }
    for (unsigned block = 0; block < 10; ++block) {
        AudioBuffer<double> x = noiseBlock(128, block), y = noiseBlock(128, block);
        a.processBuffer(x.ref());
        // Only b is stopped, before each block; equal output shows that stop() disturbs neither
        // the filter states nor the LFO.
        b.stop();
        b.processBuffer(y.ref());
        ASSERT_TRUE(std::equal(x.samples().begin(), x.samples().end(), y.samples().begin()));
    }
}

TEST(Phaser, DryMixReturnsTheInputExactly)
{
    const AudioOut::ScopedOpenForTest closed(false);
    Phaser p;
    // No setMix follows, so this also fixes that the default mix is fully dry.
    p.prepareEffect(Hz(48000.0), 512);
    for (unsigned block = 0; block < 50; ++block) {
        const AudioBuffer<double> in = noiseBlock(512, block);
        AudioBuffer<double> b = noiseBlock(512, block);
        p.processBuffer(b.ref());
        ASSERT_TRUE(std::equal(b.samples().begin(), b.samples().end(), in.samples().begin()));
    }
}

TEST(Phaser, PrepareClearsTheStates)
{
    const AudioOut::ScopedOpenForTest closed(false);
    Phaser p;
    p.prepareEffect(Hz(48000.0), 64);
    p.setMix(1.0);
    AudioBuffer<double> b = noiseBlock(64, 3);
    p.processBuffer(b.ref());
    // Makes sure there is state to clear; otherwise the zero checks after the second prepare would
    // prove nothing.
    ASSERT_NE(p.feedbackState[0], 0.0);
    p.prepareEffect(Hz(48000.0), 64);
    EXPECT_EQ(p.feedbackState[0], 0.0);
    for (const auto& s : p.stages)
        EXPECT_EQ(s.state[0], 0.0);
    EXPECT_EQ(p.lfo.phase, 0.0);
}

} // namespace
