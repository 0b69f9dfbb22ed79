// The six-line chorus.
#include "dsp/Chorus.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioOut.h"

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

// The same seed gives the same block, which lets a test make its input twice, since processBuffer
// overwrites the copy it is given.
AudioBuffer<double> noiseBlock(int frames, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    AudioBuffer<double> b(2, frames);
    for (double& v : b.samples())
        v = dist(gen);
    return b;
}

TEST(Chorus, ConstructionDefaults)
{
    const Chorus c;
    EXPECT_EQ(c.lineCount, 4);
    EXPECT_EQ(c.outputGain, 0.7071067811865475);
    EXPECT_EQ(c.lowPass.cutoff, 14000.0);
    EXPECT_DOUBLE_EQ(c.lines[1].lfo.frequency, 0.42024);
    // Lines work in pairs, the even one left and the odd one right. Each further pair multiplies
    // the rate by the line spread 1.1111111 once more, and the odd line also by the stereo spread
    // 1.03.
    EXPECT_EQ(c.lines[4].lfo.frequency, 0.408 * 1.1111111 * 1.1111111);
    EXPECT_EQ(c.lines[5].lfo.frequency, 0.408 * 1.03 * 1.1111111 * 1.1111111);
    const double phases[6] = {0.25, 0.75, 0.75, 0.25, 0.0, 0.5};
    const double delays[6] = {0.028, 0.028, 0.056, 0.056, 0.084, 0.084};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(c.lines[i].lfo.startPhase, phases[i]);
        EXPECT_DOUBLE_EQ(c.lines[i].delay.seconds, delays[i]);
        EXPECT_EQ(c.lines[i].depth.seconds, 0.00228);
        EXPECT_EQ(c.lines[i].feedback, 0.0);
        EXPECT_EQ(c.lines[i].lfo.type, LFO::Sin);
    }
}

TEST(Chorus, SpreadsSetTheLineFrequencies)
{
    Chorus c;
    c.setStereoSpread(1.0);
    for (std::size_t pair = 0; pair < 3; ++pair)
        EXPECT_EQ(c.lines[2 * pair].lfo.frequency, c.lines[2 * pair + 1].lfo.frequency);
    c.setLineSpread(2.0);
    c.setModRate(Hz(1.0));
    // The third pair takes the line spread twice: 1 Hz * 2 * 2 = 4.
    EXPECT_EQ(c.lines[4].lfo.frequency, 4.0);
    c.setFeedback(3.0);
    EXPECT_EQ(c.lines[3].feedback, 0.99);
}

TEST(Chorus, LinesInUseAndGain)
{
    const AudioOut::ScopedOpenForTest closed(false);
    struct Case {
        int n;
        int used;
        double gain;
    };
    // Lines are used in pairs, so an odd count rounds up, but the gain is 1 / sqrt(n / 2) with the
    // whole-number quotient: 3 runs four lines at the gain of one pair, 1, and 5 runs six at 1 /
    // sqrt(2).
    for (const Case k : {Case{2, 2, 1.0}, Case{3, 4, 1.0}, Case{4, 4, 0.7071067811865475},
                         Case{5, 6, 0.7071067811865475}, Case{6, 6, 0.5773502691896258}}) {
        Chorus c;
        c.setLines(k.n);
        EXPECT_EQ(c.outputGain, k.gain);
        c.prepareEffect(Hz(48000.0), 256);
        c.setMix(0.5);
        AudioBuffer<double> b = noiseBlock(256, 1);
        c.processBuffer(b.ref());
        for (int i = 0; i < 6; ++i) {
            const auto& line = c.lines[static_cast<std::size_t>(i)];
            const bool written = std::any_of(line.buffer.begin(), line.buffer.end(), [](double v) { return v != 0.0; });
            EXPECT_EQ(written, i < k.used) << k.n << " line " << i;
            EXPECT_EQ(line.writePos, i < k.used ? 256 : 0);
            // Every LFO advances, in use or not.
            EXPECT_NE(line.lfo.phase, line.lfo.startPhase);
        }
    }
}

TEST(Chorus, OutputIsTheScaledLowPassedLineSum)
{
    const AudioOut::ScopedOpenForTest closed(false);
    Chorus c, ref;
    c.setLines(6);
    c.prepareEffect(Hz(44100.0), 128);
    ref.prepareEffect(Hz(44100.0), 128);
    c.setMix(1.0); // dry 0, wet 1
    const AudioBuffer<double> in = noiseBlock(128, 2);
    AudioBuffer<double> b = noiseBlock(128, 2);
    c.processBuffer(b.ref());
    // The lines are modulated before their first tick, which reads the delays of the block. ref
    // does not go through processBuffer, so its rings and filter start from the same state as
    // those of c.
    for (auto& line : ref.lines)
        line.modulate(128);
    for (int i = 0; i < 128; ++i) {
        const double l = in.channel(0)[static_cast<std::size_t>(i)];
        const double r = in.channel(1)[static_cast<std::size_t>(i)];
        double yL = 0.0, yR = 0.0;
        for (std::size_t j = 0; j < 6; j += 2) {
            yL += ref.lines[j].tick(i, l);
            yR += ref.lines[j + 1].tick(i, r);
        }
        // The gain goes in before the low-pass. The kernel filters both channels in place and
        // keeps state, so it has to be ticked once per frame, in order.
        double wL = yL * 0.5773502691896258, wR = yR * 0.5773502691896258;
        ref.lowPass.kernel.tick(wL, wR);
        ASSERT_NEAR(b.channel(0)[static_cast<std::size_t>(i)], wL, 1e-15);
        ASSERT_NEAR(b.channel(1)[static_cast<std::size_t>(i)], wR, 1e-15);
    }
}

TEST(Chorus, DryMixReturnsTheInputExactly)
{
    const AudioOut::ScopedOpenForTest closed(false);
    Chorus c;
    c.setLines(6);
    // There is no setMix call, so this checks the default mix with all six lines running. 200
    // blocks are 102400 frames, a little over two seconds and well past the longest delay.
    c.prepareEffect(Hz(48000.0), 512);
    for (unsigned block = 0; block < 200; ++block) {
        const AudioBuffer<double> in = noiseBlock(512, block);
        AudioBuffer<double> b = noiseBlock(512, block);
        c.processBuffer(b.ref());
        ASSERT_TRUE(std::equal(b.samples().begin(), b.samples().end(), in.samples().begin()));
    }
}

} // namespace
