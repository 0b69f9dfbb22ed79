// Pitch analysis: CalcNote on sines, the two detectors on made-up
// autocorrelations, their helpers, and the note-list step.
#include "dsp/PitchDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

std::vector<double> sine(double freq, double rate, int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = std::sin(2.0 * std::numbers::pi * freq * i / rate);
    return v;
}

TEST(CalcNote, SinesGiveTheirNotes)
{
    EXPECT_NEAR(CalcNote(Hz(44100), sine(440, 44100, 16384)), 69.0, 0.001);
    EXPECT_NEAR(CalcNote(Hz(44100), sine(110, 44100, 16384)), 45.0, 0.01);
    // Two whole frames and a rest that is ignored.
    EXPECT_NEAR(CalcNote(Hz(48000), sine(440, 48000, 40000)), 69.0, 0.001);
}

TEST(CalcNote, ShortCycleIsRepeated)
{
    // One cycle of 100 samples at 44100 Hz: 441 Hz.
    const double want = 69.0 + 12.0 * std::log2(441.0 / 440.0);
    EXPECT_NEAR(want, 69.039, 0.001);
    EXPECT_NEAR(CalcNote(Hz(44100), sine(441, 44100, 100)), want, 0.01);
}

TEST(CalcNote, NothingToAnalyse)
{
    EXPECT_EQ(CalcNote(Hz(44100), {}), 0.0);
    EXPECT_EQ(CalcNote(Hz(44100), std::vector<double>(20000, 0.0)), 0.0);
}

TEST(CalcNote, NoteListStep)
{
    using V = std::vector<double>;
    struct Case {
        V notes;
        double want;
    };
    const Case cases[] = {
        {{60, 61}, 60.5},                   // nothing within 0.2 of the midpoint: the median
        {{}, 0.0},
        {{62.0}, 62.0},
        {{60.1, 70, 60.0}, 60.05},          // the outlier is dropped
        {{60.0, 60.2, 60.1, 55.0}, 60.1},   // even count: midpoint of 60.0 and 60.1, all three within 0.2
    };
    for (const Case& c : cases) {
        V notes = c.notes;
        EXPECT_NEAR(pitch_detail::agreeingMean(notes), c.want, 1e-12);
    }
}

// An autocorrelation-like function: cos(2π i / period) × amplitude.
PitchDetector withCosine(double period, double amplitude, int n = 1024)
{
    PitchDetector d(n);
    for (int i = 0; i < n; ++i)
        d.input[static_cast<std::size_t>(i)] = amplitude * std::cos(2.0 * std::numbers::pi * i / period);
    return d;
}

TEST(PitchDetector, Construction)
{
    PitchDetector d(16);
    EXPECT_EQ(d.sampleRate, 22050.0);
    EXPECT_EQ(d.input.size(), 16u);
    EXPECT_EQ(d.yinBuffer.size(), 8u);
    EXPECT_GE(d.mpm.maxPositions.capacity(), 8u);
    EXPECT_GE(d.mpm.estimates.capacity(), 8u);
}

TEST(PitchDetector, DetectorsFindThePeriod)
{
    const PitchDetector d = withCosine(50, 1.0);
    EXPECT_NEAR(d.mpmFreq(), 441.0, 1e-9);
    EXPECT_NEAR(d.yinFreq(), 441.0, 4.0);
}

TEST(PitchDetector, McLeodWithoutQualifyingMaximum)
{
    PitchDetector zero(256);
    EXPECT_EQ(zero.mpmFreq(), 0.0);
    PitchDetector negative(256);
    std::fill(negative.input.begin(), negative.input.end(), -0.3);
    EXPECT_EQ(negative.mpmFreq(), 0.0);
    EXPECT_EQ(withCosine(50, 0.5).mpmFreq(), 0.0); // key maxima at most 0.5
}

TEST(PitchDetector, YinWithoutQualifyingLag)
{
    // x[i] = 1 − i/n: the normalised difference is (2τ − 1)/τ, never below 0.2.
    PitchDetector d(512);
    for (std::size_t i = 0; i < 512; ++i)
        d.input[i] = 1.0 - static_cast<double>(i) / 512.0;
    EXPECT_EQ(d.yinFreq(), 0.0);
    PitchDetector zero(64);
    EXPECT_EQ(zero.yinFreq(), 0.0);
}

TEST(PitchDetector, YinHelpers)
{
    const std::vector<double> x{4, 2, 1, 3, 0};
    PitchDetector::Buffer d(4);
    yin::difference(x, d);
    EXPECT_EQ(d, (PitchDetector::Buffer{-2, 2, 4, 0}));
    PitchDetector::Buffer c{9, 2, 4, 0, 6};
    yin::cumulative_mean_normalized_difference(c);
    EXPECT_EQ(c, (PitchDetector::Buffer{1, 1, 2 * 4.0 / 6, 0, 4 * 6.0 / 12}));
    EXPECT_EQ(yin::absolute_threshold(PitchDetector::Buffer{1, 1}), -1);
    EXPECT_EQ(yin::absolute_threshold(PitchDetector::Buffer{1, 0.1, 0.5, 0.19, 0.1, 0.05, 0.3}), 5);
    EXPECT_EQ(yin::absolute_threshold(PitchDetector::Buffer{1, 0.1, 0.5, 0.3}), -1);
}

TEST(PitchDetector, ParabolicInterpolation)
{
    using V = std::vector<double>;
    auto p = PitchDetector::parabolic_interpolation;
    EXPECT_EQ(p(V{1, 3, 1}, 1), std::make_pair(1.0, 3.0)); // symmetric neighbours: exact
    EXPECT_EQ(p(V{2, 2, 2}, 1), std::make_pair(1.0, 2.0)); // flat: no refinement
    EXPECT_EQ(p(V{5, 3, 4}, 0), std::make_pair(1.0, 3.0));
    EXPECT_EQ(p(V{3, 5, 4}, 0), std::make_pair(0.0, 3.0));
    EXPECT_EQ(p(V{3, 3, 4}, 0), std::make_pair(0.0, 3.0));
    EXPECT_EQ(p(V{1, 4, 5}, 2), std::make_pair(1.0, 4.0));
    EXPECT_EQ(p(V{1, 5, 4}, 2), std::make_pair(2.0, 4.0));
    // y = −(x − 1.25)² + 2 sampled at 0, 1, 2: the vertex comes back.
    const auto [x, y] = p(V{2 - 1.5625, 2 - 0.0625, 2 - 0.5625}, 1);
    EXPECT_DOUBLE_EQ(x, 1.25);
    EXPECT_DOUBLE_EQ(y, 2.0);
}

TEST(PitchDetector, PeakPicking)
{
    std::vector<int> found{99};
    std::vector<double> c(40);
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / 10.0);
    mpm::peak_picking(c, found);
    EXPECT_EQ(found, (std::vector<int>{10, 20, 30}));

    // Positive everywhere and falling, or with its only bump in the first
    // third: no maximum.
    std::vector<double> falling(30);
    for (std::size_t i = 0; i < falling.size(); ++i)
        falling[i] = 1.0 / (1.0 + static_cast<double>(i));
    mpm::peak_picking(falling, found);
    EXPECT_TRUE(found.empty());
    std::vector<double> early = falling;
    early[5] = 2.0;
    mpm::peak_picking(early, found);
    EXPECT_TRUE(found.empty());

    for (const std::size_t n : {0u, 1u, 2u, 3u}) {
        std::vector<double> tiny(n, -1.0);
        mpm::peak_picking(tiny, found);
        EXPECT_TRUE(found.empty()) << n;
    }
}

} // namespace
