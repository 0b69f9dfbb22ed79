// Aliasing of the naive, polyBLEP and minBLEP sawtooth and pulse: a 1234.5 Hz
// tone at 48 kHz, whose harmonics 25, 30 and 35 fold back to 17137.5, 10965
// and 4792.5 Hz, measured against the fundamental with a Hann-windowed DFT
// over 32768 frames.
#include <gtest/gtest.h>

#include "dsp/MinBlepOsc.h"
#include "dsp/PolyBlepOsc.h"
#include "tests/dsp/OscMeasure.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kFreq = 1234.5;
// DFT bins are 48000 / 32768, about 1.46 Hz, apart. Each folded tone under test lies 145.5 Hz
// below a true harmonic, for example 17137.5 against 14 × 1234.5 = 17283, so about 99 bins
// separate it from that harmonic's Hann leakage.
constexpr std::size_t kFrames = 32768;

// The naive waveform with the same phase arithmetic.
struct NaiveOsc
{
    VAOscType type = VAOscType::Saw;
    double phase = 0.0;
    double step = kFreq / kRate;
    double tick(const void*)
    {
        // The phase advances before the output, so the first sawtooth value is 2 × 0.02571875 - 1
        // = -0.9485625. One subtraction is enough to wrap because step is below 1.
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
        return type == VAOscType::Saw ? 2.0 * phase - 1.0 : (phase < 0.5 ? 1.0 : -1.0);
    }
};

double folded(int harmonic)
{
    const double f = harmonic * kFreq;
    // Harmonic 25 is at 30862.5 Hz; its ratio to the rate, 0.643, rounds to 1, and 30862.5 - 48000
    // gives 17137.5 once the sign is dropped.
    const double k = std::round(f / kRate);
    return std::fabs(f - k * kRate);
}

template <class Osc>
std::vector<double> tone()
{
    Osc osc;
    osc.setSampleRate(kRate);
    osc.setFrequency(kFreq);
    return osctest::render(osc, kFrames);
}

struct Levels
{
    double naive, poly, min;
};

Levels measure(const std::vector<double>& naive, const std::vector<double>& poly, const std::vector<double>& min,
               int harmonic)
{
    const double f = folded(harmonic);
    return {osctest::relativeDb(naive, f, kFreq, kRate), osctest::relativeDb(poly, f, kFreq, kRate),
            osctest::relativeDb(min, f, kFreq, kRate)};
}

TEST(StepOscAliasing, FoldedFrequencies)
{
    EXPECT_DOUBLE_EQ(folded(25), 17137.5);
    EXPECT_DOUBLE_EQ(folded(30), 10965.0);
    EXPECT_DOUBLE_EQ(folded(35), 4792.5);
}

TEST(StepOscAliasing, Sawtooth)
{
    NaiveOsc n;
    const auto naive = osctest::render(n, kFrames);
    const auto poly = tone<PolyBlepSawOsc>();
    const auto min = tone<MinBlepSawOsc>();
    for (int h : {25, 30, 35}) {
        const Levels l = measure(naive, poly, min, h);
        // Harmonic h of an ideal sawtooth has 1/h of the fundamental's amplitude, about -28 dB for
        // 25 and -30.9 dB for 35, and folding keeps that level.
        EXPECT_GT(l.naive, -33.0) << h;
        EXPECT_LT(l.naive, -26.0) << h;
        EXPECT_LT(l.poly, l.naive - 10.0) << h;
        EXPECT_LT(l.min, -90.0) << h;
    }
}

TEST(StepOscAliasing, SquarePulse)
{
    NaiveOsc n;
    n.type = VAOscType::Pulse;
    const auto naive = osctest::render(n, kFrames);
    const auto poly = tone<PolyBlepPulseOsc>();
    const auto min = tone<MinBlepPulseOsc>();
    // A pulse that is high for half the cycle has odd harmonics only, so harmonic 30 would leave
    // nothing to measure.
    for (int h : {25, 35}) {
        const Levels l = measure(naive, poly, min, h);
        EXPECT_GT(l.naive, -33.0) << h;
        EXPECT_LT(l.naive, -26.0) << h;
        EXPECT_LT(l.poly, l.naive - 10.0) << h;
        EXPECT_LT(l.min, -90.0) << h;
    }
}

} // namespace
