// The low-frequency oscillator: phase continuity across blocks, the shared
// sample-and-hold generator, and the counts and types that render nothing.
#include "dsp/LFO.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Builds an oscillator that is ready to tick. The block given to prepare is the largest count the
// test will ask for; no test here ticks more than that at once.
LFO makeLfo(LFO::Type type, double rate, double hz, int block)
{
    LFO lfo;
    lfo.type = type;
    lfo.setFrequency(hz);
    lfo.prepare(rate, block);
    return lfo;
}

// At 997.3 Hz a cycle lasts about 44 samples, so the longer blocks wrap several times inside a
// block while the short ones test the seam alone. Both oscillators are prepared for 2 * n, leaving
// the split as their sole difference.
TEST(LFO, TwoBlocksGiveThePhasesOfOneDoubleBlock)
{
    for (LFO::Type type : {LFO::Sin, LFO::Tri, LFO::Saw, LFO::UniSquare}) {
        SCOPED_TRACE(type);
        for (int n : {1, 7, 100, 256}) {
            LFO whole = makeLfo(type, 44100.0, 997.3, 2 * n);
            LFO halves = makeLfo(type, 44100.0, 997.3, 2 * n);
            whole.tickSamples(2 * n);
            halves.tickSamples(n);
            // Copied because the next tick writes its phases over this block's.
            const std::vector<double> first(halves.phases.begin(), halves.phases.end());
            halves.tickSamples(n);
            for (int i = 0; i < n; ++i) {
                EXPECT_NEAR(first[static_cast<std::size_t>(i)], whole.phases[static_cast<std::size_t>(i)], 1e-12);
                EXPECT_NEAR(halves.phases[static_cast<std::size_t>(i)], whole.phases[static_cast<std::size_t>(n + i)],
                            1e-12);
            }
            EXPECT_NEAR(halves.phase, whole.phase, 1e-12);
            // The phase is the fraction of the cycles run so far. For n = 256 that is 512 *
            // 0.0226145 = 11.5786 cycles, leaving 0.5786.
            const double expected = std::fmod(2.0 * n * whole.step, 1.0);
            EXPECT_NEAR(whole.phase, expected, 1e-12);
            EXPECT_GE(whole.phase, 0.0);
            EXPECT_LT(whole.phase, 1.0);
        }
    }
}

TEST(LFO, OutputIsTheShapeOfThePhases)
{
    LFO lfo = makeLfo(LFO::Tri, 48000.0, 5.6, 512);
    lfo.startPhase = 0.25;
    // A new startPhase takes effect through reset, so without this call the block would not begin
    // at 0.25.
    lfo.reset();
    lfo.tickSamples(512);
    ASSERT_EQ(lfo.out.size(), 512u);
    EXPECT_EQ(lfo.blockSize, 512);
    EXPECT_DOUBLE_EQ(lfo.phases[0], 0.25);
    EXPECT_DOUBLE_EQ(lfo.out[0], 0.0); // the triangle at a quarter cycle
    for (std::size_t i = 0; i < 512; ++i)
        EXPECT_EQ(lfo.out[i], 1.0 - 2.0 * std::fabs(2.0 * lfo.phases[i] - 1.0));
}

// The spans must cover the 10 samples just rendered and not the 64 prepared, or a reader would run
// on into stale values.
TEST(LFO, ShortBlockShortensTheOutputSpans)
{
    LFO lfo = makeLfo(LFO::Sin, 48000.0, 3.0, 64);
    lfo.tickSamples(10);
    EXPECT_EQ(lfo.out.size(), 10u);
    EXPECT_EQ(lfo.phases.size(), 10u);
    EXPECT_EQ(lfo.blockSize, 10);
}

TEST(LFO, SampleHoldDrawsTheSharedSequence)
{
    // The generator is shared by every LFO, so the expected values hold only from a known starting
    // point. Tests that draw from it also reset it at the end, to leave nothing behind for the
    // next one.
    LFO::resetNoiseForTest();
    // Four samples per cycle: the first LFO draws on samples 0 and 4.
    LFO a = makeLfo(LFO::SampleHold, 8000.0, 2000.0, 8);
    a.tickSamples(8);
    // The raw signed 32-bit draws are scaled by 1 / (2^31 - 1), which brings them to about -1 to
    // 1. The decimal checks below confirm the arithmetic of the expected values themselves.
    const double v0 = -1729350008 * 4.656612875245797e-10;
    const double v1 = -899622879 * 4.656612875245797e-10;
    const double v2 = 932987974 * 4.656612875245797e-10;
    EXPECT_NEAR(v0, -0.80529135, 1e-8);
    EXPECT_NEAR(v1, -0.41891955, 1e-8);
    EXPECT_NEAR(v2, 0.43445638, 1e-8);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.out[static_cast<std::size_t>(i)], v0) << i;
        EXPECT_EQ(a.out[static_cast<std::size_t>(4 + i)], v1) << i;
    }
    // A second LFO continues the sequence rather than repeating it.
    LFO b = makeLfo(LFO::SampleHold, 8000.0, 2000.0, 1);
    b.tickSamples(1);
    EXPECT_EQ(b.out[0], v2);
    EXPECT_EQ(b.holdValue, v2);
    LFO::resetNoiseForTest();
}

TEST(LFO, SampleHoldDrawsOncePerCycleAndHolds)
{
    LFO::resetNoiseForTest();
    // The step is 604.17 / 44100 = 0.0137, so 1000 samples hold 13.7 cycles and the count at the
    // end must be 13.
    LFO lfo = makeLfo(LFO::SampleHold, 44100.0, 441.0 * 1.37, 1000);
    lfo.tickSamples(1000);
    // A new value exactly where the phase wrapped (and on the first sample).
    int changes = 0;
    double phase = 0.0;
    for (std::size_t i = 0; i < 1000; ++i) {
        // Right after a wrap the phase is less than one step past 0, and the same holds for the
        // first sample. This mirrors the phase separately to predict where draws fall.
        const bool draw = phase < lfo.step;
        if (i > 0) {
            if (draw) {
                EXPECT_NE(lfo.out[i], lfo.out[i - 1]) << i;
                ++changes;
            } else {
                EXPECT_EQ(lfo.out[i], lfo.out[i - 1]) << i;
            }
        }
        phase += lfo.step;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    EXPECT_EQ(changes, static_cast<int>(1000 * lfo.step)); // whole cycles after the first draw
    LFO::resetNoiseForTest();
}

TEST(LFO, SampleHoldAtTheNoiseRateDrawsEverySample)
{
    LFO::resetNoiseForTest();
    LFO lfo = makeLfo(LFO::SampleHold, 44100.0, 30.0, 64);
    lfo.noiseAtHighRate = true;
    // Equal to the LFO's own 30 Hz, which is enough to switch to a draw on each sample.
    lfo.noiseFrequency = 30.0;
    lfo.tickSamples(64);
    for (std::size_t i = 1; i < 64; ++i)
        EXPECT_NE(lfo.out[i], lfo.out[i - 1]) << i;

    // Below the noise rate it holds again.
    lfo.noiseFrequency = 30.5;
    // Both blocks together cover 128 * 30 / 44100 = 0.087 of a cycle, so no wrap can cause a draw
    // here and the last held value must fill the block.
    lfo.tickSamples(64);
    for (std::size_t i = 1; i < 64; ++i)
        EXPECT_EQ(lfo.out[i], lfo.out[0]) << i;
    LFO::resetNoiseForTest();
}

TEST(LFO, UnknownTypeLeavesOutputAndPhase)
{
    LFO lfo = makeLfo(LFO::Saw, 44100.0, 100.0, 32);
    lfo.tickSamples(32);
    const std::vector<double> before(lfo.out.begin(), lfo.out.end());
    const double phase = lfo.phase;
    // A value outside the known types must render nothing: the phase stands still and the previous
    // block stays readable.
    lfo.type = static_cast<LFO::Type>(10);
    lfo.tickSamples(32);
    EXPECT_EQ(lfo.phase, phase);
    EXPECT_EQ(std::vector<double>(lfo.out.begin(), lfo.out.end()), before);
}

TEST(LFO, EmptyOrNegativeCountChangesNothing)
{
    for (LFO::Type type : {LFO::Sin, LFO::SampleHold}) {
        LFO lfo = makeLfo(type, 44100.0, 100.0, 32);
        lfo.tickSamples(20);
        const double phase = lfo.phase;
        const double hold = lfo.holdValue;
        const std::vector<double> before(lfo.out.begin(), lfo.out.end());
        for (int count : {0, -3}) {
            lfo.tickSamples(count);
            EXPECT_EQ(lfo.phase, phase);
            EXPECT_EQ(lfo.holdValue, hold);
            // Still the size of the last real block, so the output spans keep describing valid
            // samples after a count of 0 or -3.
            EXPECT_EQ(lfo.blockSize, 20);
            EXPECT_EQ(std::vector<double>(lfo.out.begin(), lfo.out.end()), before);
        }
    }
    // The SampleHold pass drew from the shared generator.
    LFO::resetNoiseForTest();
}

TEST(LFO, ChangingTypeKeepsThePhaseRunning)
{
    LFO a = makeLfo(LFO::Sin, 44100.0, 123.0, 64);
    LFO b = makeLfo(LFO::Square, 44100.0, 123.0, 64);
    a.tickSamples(64);
    b.tickSamples(64);
    // Both ran 64 samples with different shapes. Since the shape has no part in advancing the
    // phase, the outputs must be identical from here on, without any tolerance.
    b.type = LFO::Sin;
    a.tickSamples(64);
    b.tickSamples(64);
    EXPECT_EQ(a.phase, b.phase);
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_EQ(a.out[i], b.out[i]);
}

TEST(LFO, SetFrequencyKeepsThePhase)
{
    LFO lfo = makeLfo(LFO::Sin, 1000.0, 10.0, 16);
    lfo.tickSamples(16);
    const double phase = lfo.phase;
    lfo.setFrequency(20.0);
    EXPECT_EQ(lfo.phase, phase);
    // 20 Hz at a rate of 1000 is 0.02 cycles per sample, and invStep is its reciprocal, 50 samples
    // per cycle.
    EXPECT_DOUBLE_EQ(lfo.step, 0.02);
    EXPECT_DOUBLE_EQ(lfo.invStep, 50.0);
}

} // namespace
