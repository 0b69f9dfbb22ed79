// WaveTableOsc and Spectrum: table choice, table building from functions,
// samples and ideal spectra, the band limit, tick and the silent cycle.
#include "dsp/WaveTableOsc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "dsp/FFT.h"
#include "dsp/Spectrum.h"
#include "tests/dsp/SimdTestSupport.h"

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

double sine(double x) noexcept
{
    return std::sin(2.0 * std::numbers::pi * x);
}

// Combines a mean of 0.37, harmonics 1 and 3, and jumps at phases 0 and 0.3. The jumps spread
// energy over many harmonics, so tables with different band limits really differ.
double lumpy(double x) noexcept
{
    return 0.3 + std::sin(2.0 * std::numbers::pi * x) + 0.5 * std::cos(6.0 * std::numbers::pi * x) +
           (x < 0.3 ? 0.7 : -0.2);
}

// The largest step of table k.
double tableStep(int k)
{
    // At a sample rate of 1 Hz a frequency equals its step in cycles per sample, so the table's
    // top frequency can be compared with step directly.
    return WaveTableOsc::tableFreq(Hz(1.0), k);
}

TEST(WaveTableStepper, ChoosesTableFromStep)
{
    EXPECT_EQ(tableStep(0), 0.0006516780710329097);
    EXPECT_EQ(tableStep(9), 0.3336591723688498);
    WaveTableStepper s;
    for (int k = 0; k < 10; ++k) {
        // A step exactly on the limit still belongs to table k, and the next larger double belongs
        // to k + 1. The limits double from table to table: 0.00065168 × 512 = 0.33366. Table 9 has
        // no successor, hence the min.
        s.step = tableStep(k);
        s.onStepUpdated();
        EXPECT_EQ(s.curTable, k) << k;
        s.step = std::nextafter(tableStep(k), 1.0);
        s.onStepUpdated();
        EXPECT_EQ(s.curTable, std::min(k + 1, 9)) << k;
    }
    for (const double step : {0.34, 0.9, 5.0}) {
        s.step = step;
        s.onStepUpdated();
        EXPECT_EQ(s.curTable, 9) << step;
    }
    for (const double step : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        // Starting from 5 makes each case prove that onStepUpdated writes 0 itself; otherwise the
        // 0 from the previous round would satisfy the check. NaN needs its own case because
        // ordered comparisons with it are false.
        s.curTable = 5;
        s.step = step;
        s.onStepUpdated();
        EXPECT_EQ(s.curTable, 0) << step;
    }
    s.setCurTable(-3);
    EXPECT_EQ(s.curTable, 0);
    s.setCurTable(4);
    EXPECT_EQ(s.curTable, 4);
    s.setCurTable(12);
    EXPECT_EQ(s.curTable, 9);
}

TEST(WaveTableOsc, TableFrequencies)
{
    EXPECT_NEAR(WaveTableOsc::tableFreq(Hz(44100), 0), 28.74, 0.005);
    EXPECT_NEAR(WaveTableOsc::tableFreq(Hz(44100), 9), 14714.37, 0.005);
    EXPECT_EQ(WaveTableOsc::tableSize(), 2048);
    EXPECT_EQ(WaveTableOsc::numTables(), 10);
}

TEST(WaveTableOsc, ConstructionSetsRatesAndTable)
{
    WaveTableOsc osc(nullptr, Hz(1000));
    EXPECT_TRUE(osc.tables.empty());
    EXPECT_EQ(osc.sampleRate, 22050.0);
    EXPECT_EQ(osc.frequency, 1000.0);
    // The exact comparison fixes the arithmetic as multiplication by the reciprocal of the rate.
    // Dividing 1000 by 22050 directly may round differently in the last bit.
    EXPECT_EQ(osc.step, 1000.0 * (1.0 / 22050.0));
    EXPECT_EQ(osc.invStep, 1.0 / osc.step);
    EXPECT_EQ(osc.curTable, 7); // a step of 0.04535 lies above table 6's 0.04171
    EXPECT_EQ(osc.spectrum.re.size(), 2048u);
    EXPECT_EQ(osc.phase, 0.0);
    EXPECT_EQ(osc.width, 0.5);
}

TEST(WaveTableOsc, SineGivesTenIdenticalTables)
{
    WaveTableOsc osc(sine, Hz(440));
    ASSERT_EQ(osc.tables.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) {
        ASSERT_EQ(osc.tables[k].size(), 2048u);
        double peak = 0.0;
        for (std::size_t i = 0; i < 2048; ++i) {
            peak = std::max(peak, std::fabs(osc.tables[k][i]));
            // A sine has harmonic 1 only, which even the narrowest band limit keeps, so the tables
            // can differ only by rounding. Sample 512 falls on the crest, which is why the peak
            // reaches 0.999.
            EXPECT_NEAR(osc.tables[k][i], osc.tables[0][i], 1e-12);
            EXPECT_NEAR(osc.tables[k][i], 0.999 * sine(static_cast<double>(i) / 2048), 1e-12);
        }
        EXPECT_NEAR(peak, 0.999, 1e-12);
    }
}

TEST(WaveTableOsc, SamplesAndFunctionGiveTheSameTables)
{
    std::vector<double> samples(2048);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = lumpy(static_cast<double>(i) / 2048);
    WaveTableOsc a(lumpy, Hz(100));
    WaveTableOsc b(nullptr, Hz(100));
    b.loadSamples(samples);
    ASSERT_EQ(a.tables.size(), 10u);
    // Both inputs hold the function's values at i / 2048, so the tables must match exactly,
    // without a tolerance.
    EXPECT_EQ(a.tables, b.tables);
    // Every table peaks at most at 0.999, the loudest exactly there.
    double peak = 0.0;
    for (const auto& t : a.tables)
        for (double v : t)
            peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.999, 1e-15);
}

TEST(WaveTableOsc, ShortCycleIsStretched)
{
    std::vector<double> samples(1024);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = sine(static_cast<double>(i) / 1024);
    WaveTableOsc osc(nullptr, Hz(100));
    osc.loadSamples(samples);
    ASSERT_EQ(osc.cycle.size(), 2048u);
    // Stretching 1024 points to 2048 reads the source at i / 2: output 2 falls on samples[1], and
    // output 3 falls halfway between samples[1] and samples[2].
    EXPECT_EQ(osc.cycle[2], samples[1]);
    EXPECT_EQ(osc.cycle[3], 0.5 * (samples[1] + samples[2]));
    ASSERT_EQ(osc.tables.size(), 10u);
    // The last point interpolates towards zero, a small glitch; table 9 is
    // still essentially the sine.
    for (std::size_t i = 0; i < 2048; i += 64)
        EXPECT_NEAR(osc.tables[9][i], 0.999 * sine(static_cast<double>(i) / 2048), 0.01);
}

TEST(WaveTableOsc, LastTableHoldsOnlyDcAndFundamental)
{
    WaveTableOsc osc(lumpy, Hz(100));
    FFT fft(2048);
    fft.processFwd(std::span<const double>(osc.tables[9]));
    double largest = 0.0;
    for (std::size_t k = 0; k < 2048; ++k)
        largest = std::max(largest, std::hypot(fft.data.re[k], fft.data.im[k]));
    // Bin 2047 mirrors bin 1, so the loop stops before it. The bound is relative to the largest
    // bin, which keeps the check independent of the transform's scaling.
    for (std::size_t k = 2; k < 2047; ++k)
        EXPECT_LT(std::hypot(fft.data.re[k], fft.data.im[k]), 1e-12 * largest) << k;
    EXPECT_GT(std::fabs(fft.data.re[0]), 1.0); // the DC of the cycle stays
    // Table 8 holds harmonics up to 3.
    fft.processFwd(std::span<const double>(osc.tables[8]));
    EXPECT_GT(std::hypot(fft.data.re[3], fft.data.im[3]), 1.0);
    EXPECT_LT(std::hypot(fft.data.re[4], fft.data.im[4]), 1e-9);
    // And the spectrum is left holding bins 0, 1 and 2047 only.
    for (std::size_t k = 2; k < 2047; ++k) {
        // Exact zeros are expected here because these are the bins cleared by the last band limit,
        // not values that went through a transform and picked up rounding noise.
        EXPECT_EQ(osc.spectrum.re[k], 0.0);
        EXPECT_EQ(osc.spectrum.im[k], 0.0);
    }
}

TEST(WaveTableOsc, TickInterpolatesAndWraps)
{
    WaveTableOsc osc(lumpy, Hz(441));
    // A step of 441 / 22050 = 0.02 would select table 5, so the table is set by hand after
    // construction. The exact values below also show that tick reads curTable without choosing it
    // again.
    osc.setCurTable(0);
    const auto& t = osc.tables[0];
    osc.phase = 0.99999;
    // The position is 2047.97952: index 2047 with fraction 0.97952. The right-hand neighbour would
    // be index 2048, so it must wrap to t[0].
    const double x = 2048 * 0.99999;
    const double f = x - 2047;
    EXPECT_EQ(osc.tick(), t[2047] + (t[0] - t[2047]) * f);
    EXPECT_NEAR(osc.phase, 0.99999 + osc.step - 1.0, 1e-15);

    osc.phase = 0.25;
    // Phase 0.25 lands exactly on entry 512 with fraction 0. The result belongs to the phase
    // before the step is added, so tick reads first and advances afterwards.
    EXPECT_EQ(osc.tick(), t[512]);
    EXPECT_EQ(osc.phase, 0.25 + osc.step);
}

TEST(WaveTableOsc, IdealShapes)
{
    WaveTableOsc osc(nullptr, Hz(100));
    // The index is truncated, so at(0.05) reads entry 102 of 102.4. The phase must stay below 1,
    // or the index would run past the table.
    auto at = [&](double phase) { return osc.tables[0][static_cast<std::size_t>(phase * 2048)]; };

    osc.setSaw();
    ASSERT_EQ(osc.tables.size(), 10u);
    EXPECT_NEAR(at(0.0), 0.0, 1e-12); // the middle of the jump
    EXPECT_NEAR(at(0.5), 0.0, 1e-12);
    // The loudest point is the overshoot at the jump; the ramp runs below it.
    EXPECT_LT(at(0.05), -0.7);
    EXPECT_GT(at(0.95), 0.7);
    EXPECT_NEAR(osc.tables[0][102], -osc.tables[0][2048 - 102], 1e-12); // odd about phase 0
    // The last comparison reaches phase 0.95 at most, so it stays on the rising ramp and does not
    // cross the jump at the wrap.
    for (double p = 0.05; p < 0.9; p += 0.05)
        EXPECT_LT(at(p), at(p + 0.05)) << p;

    osc.setSquare();
    // Entries 0 and 1024 are left out because the square jumps there and passes through its
    // midpoint, where the sign means nothing.
    for (std::size_t i = 1; i < 1024; ++i)
        EXPECT_GT(osc.tables[0][i], 0.0) << i;
    for (std::size_t i = 1025; i < 2048; ++i)
        EXPECT_LT(osc.tables[0][i], 0.0) << i;

    osc.setTri();
    EXPECT_NEAR(at(0.0), 0.0, 1e-12);
    EXPECT_NEAR(at(0.25), 0.999, 1e-9);
    EXPECT_NEAR(at(0.75), -0.999, 1e-9);
}

TEST(WaveTableOsc, SilentOrBrokenCycleGivesZeroTables)
{
    const std::vector<double> silence(300, 0.0);
    const std::vector<double> empty;
    std::vector<double> broken(2048, 0.5);
    broken[100] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> infinite(512, 0.1);
    infinite[7] = std::numeric_limits<double>::infinity();
    // The casts give all four pointers the same type. A braced list in a range-based for cannot
    // deduce its element type from a mix of const and non-const pointers.
    for (const std::vector<double>* source : {&silence, &empty, const_cast<const std::vector<double>*>(&broken),
                                              const_cast<const std::vector<double>*>(&infinite)}) {
        WaveTableOsc osc(nullptr, Hz(1000));
        osc.loadSamples(*source);
        // Input with no usable peak still yields ten full-sized tables, so a reader of the tables
        // finds valid entries. One NaN or infinity silences the whole cycle, not just its own
        // sample.
        ASSERT_EQ(osc.tables.size(), 10u);
        for (const auto& t : osc.tables) {
            ASSERT_EQ(t.size(), 2048u);
            for (double v : t)
                ASSERT_EQ(v, 0.0);
        }
    }
}

TEST(Spectrum, IdealSpectraAndBandLimit)
{
    split_complex<double> s(16);
    Spectrum::MakeSaw(s);
    for (int k = 1; k < 8; ++k) {
        // Mirrored bins carry opposite imaginary parts, which makes the resulting waveform real. A
        // positive value in bin k means a negative sine, so the sawtooth rises from its lowest
        // point just after phase 0.
        EXPECT_EQ(s.im[static_cast<std::size_t>(k)], 1.0 / k);
        EXPECT_EQ(s.im[static_cast<std::size_t>(16 - k)], -1.0 / k);
    }
    // With 16 bins, bin 8 is its own mirror. An imaginary part there could not have an opposite
    // partner, so it has to be zero.
    EXPECT_EQ(s.im[8], 0.0);
    EXPECT_EQ(s.im[0], 0.0);

    Spectrum::MakeTri(s);
    EXPECT_EQ(s.im[1], -1.0);
    EXPECT_EQ(s.im[3], 1.0 / 9);
    EXPECT_EQ(s.im[5], -1.0 / 25);
    EXPECT_EQ(s.im[7], 1.0 / 49);
    EXPECT_EQ(s.im[15], 1.0);
    // The sawtooth left 0.5 in this bin, so the zero shows that MakeTri clears old contents as
    // well as writing the odd harmonics.
    EXPECT_EQ(s.im[2], 0.0);

    Spectrum::MakeSquare(s);
    EXPECT_EQ(s.im[1], -1.0);
    EXPECT_EQ(s.im[3], -1.0 / 3);
    EXPECT_EQ(s.im[13], 1.0 / 3);
    for (double v : s.re)
        EXPECT_EQ(v, 0.0);

    // The band limit keeps bin 0, harmonics 1 … h and their mirrors.
    s.re.assign(16, 1.0);
    s.im.assign(16, 2.0);
    // For h = 3 the kept mirrors start at 16 - 3 = 13. Constant fill values also show that kept
    // bins are not rescaled.
    Spectrum::BandLimitSpectrum(s, 3);
    for (std::size_t k = 0; k < 16; ++k) {
        const bool kept = k <= 3 || k >= 13;
        EXPECT_EQ(s.re[k], kept ? 1.0 : 0.0) << k;
        EXPECT_EQ(s.im[k], kept ? 2.0 : 0.0) << k;
    }

    // Fewer than four bins: cleared, nothing written.
    split_complex<double> tiny(2);
    tiny.im.assign(2, 5.0);
    Spectrum::MakeSaw(tiny);
    EXPECT_EQ(tiny.im, (std::vector<double, qv::aligned_allocator<double, 64>>{0.0, 0.0}));
}

} // namespace
