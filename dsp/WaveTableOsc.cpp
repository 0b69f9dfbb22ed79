/*
 * Turns one cycle of a wave into ten progressively band-limited tables and plays them with linear
 * interpolation. Each loader fills `spectrum` and ends in createTables(), which consumes it;
 * onStepUpdated() decides which table tick() reads. A loader must have run before tick(), and a
 * rebuild replaces the tables tick() reads, so the two must not overlap.
 */
#include "dsp/WaveTableOsc.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsp/FFT.h"
#include "dsp/Resampler.h"
#include "dsp/Spectrum.h"
#include "dsp/simd.h"

namespace {

constexpr int kTableSize = 2048;
constexpr int kTables = 10;

// Entry k = 2^k / 1534.5 (1534.5 = 1.5 × 1023): the largest step for which
// table k is chosen.
constexpr double TABLE_STEPS[kTables] = {
    0.0006516780710329097, 0.0013033561420658195, 0.002606712284131639, 0.005213424568263278,
    0.010426849136526556,  0.020853698273053112,  0.041707396546106223, 0.08341479309221245,
    0.1668295861844249,    0.3336591723688498,
};

} // namespace

void WaveTableStepper::onStepUpdated()
{
    // The search finds the first entry not below step: 440 Hz at 22050 Hz gives 0.01995, between
    // entries 4 and 5, so table 5. Past the last entry the index would be 10, hence the min.
    const auto* found = std::lower_bound(std::begin(TABLE_STEPS), std::end(TABLE_STEPS), step);
    curTable = std::min(static_cast<int>(found - std::begin(TABLE_STEPS)), kTables - 1);
}

void WaveTableStepper::setCurTable(int i)
{
    curTable = std::clamp(i, 0, kTables - 1);
}

WaveTableOsc::WaveTableOsc(double (*fn)(double) noexcept, qv::strong_type<double, qv__strong_Frequency> freq)
    : fft(std::make_unique<FFT>(kTableSize)), spectrum(kTableSize)
{
    // Without a function the tables stay empty until a loader is called.
    if (fn != nullptr)
        loadFunction(fn);
    frequency = freq.get();
    step = frequency * invSampleRate;
    invStep = 1.0 / step;
    onStepUpdated();
}

// Defined here because unique_ptr needs the complete FFT type to delete it.
WaveTableOsc::~WaveTableOsc() = default;

void WaveTableOsc::loadFunction(double (*fn)(double) noexcept)
{
    Table values(kTableSize + 1);
    for (int i = 0; i <= kTableSize; ++i)
        values[static_cast<std::size_t>(i)] = fn(static_cast<double>(i) / kTableSize);
    loadSamples(std::span<const double>(values).first(kTableSize));
}

void WaveTableOsc::loadSamples(std::span<const double> samples)
{
    if (samples.size() == static_cast<std::size_t>(kTableSize)) {
        fft->processFwd(spectrum, samples);
    } else {
        cycle.resize(kTableSize);
        qv::resample(cycle, samples);
        fft->processFwd(spectrum, std::span<const double>(cycle));
    }
    createTables();
}

void WaveTableOsc::setTri()
{
    Spectrum::MakeTri(spectrum);
    createTables();
}

void WaveTableOsc::setSaw()
{
    Spectrum::MakeSaw(spectrum);
    createTables();
}

void WaveTableOsc::setSquare()
{
    Spectrum::MakeSquare(spectrum);
    createTables();
}

void WaveTableOsc::createTables()
{
    tables.clear();
    if (tables.capacity() < kTables)
        tables.reserve(kTables);
    double peak = 0.0;
    bool finite = true;
    // Halving 1023 down to 1 gives exactly ten passes. Each cut works on what the previous one
    // left, so the limits must fall. Afterwards `spectrum` keeps just bin 0 and the fundamental
    // pair, so it must be refilled before another call.
    for (int h = 1023;; h /= 2) {
        Table table(kTableSize, 0.0);
        Spectrum::BandLimitSpectrum(spectrum, h);
        fft->processInv(table, spectrum);
        for (double v : table)
            finite = finite && std::isfinite(v);
        tables.push_back(std::move(table));
        peak = std::max(simd::max_abs(std::span<const double>(tables.back())), peak);
        if (h <= 1)
            break;
    }
    // A silent cycle has no peak to scale to, and a cycle with infinities or
    // NaN has no usable sound: both leave zero tables rather than NaN.
    if (!finite || !(peak > 0.0) || !std::isfinite(peak)) {
        for (Table& t : tables)
            std::fill(t.begin(), t.end(), 0.0);
        return;
    }
    // One gain for all tables keeps a harmonic at the same level when the table changes; it also
    // absorbs the scale of the inverse transform.
    const double gain = 0.999 / peak;
    for (Table& t : tables)
        simd::copy_mul(std::span<double>(t), std::span<const double>(t), gain);
}

double WaveTableOsc::tick()
{
    const Table& t = tables[static_cast<std::size_t>(curTable)];
    const double x = kTableSize * phase;
    const int i = static_cast<int>(x);
    const double f = x - i;
    const double a = t[static_cast<std::size_t>(i)];
    // The modulo closes the cycle: phase 0.9998 gives x = 2047.59, which blends samples 2047 and
    // 0.
    const double b = t[static_cast<std::size_t>((i + 1) % kTableSize)];
    const double result = a + (b - a) * f;
    phase = phase + step;
    // A single subtraction brings phase back below 1 provided step is at most 1; the table index
    // relies on that.
    if (phase >= 1.0)
        phase -= 1.0;
    return result;
}

double WaveTableOsc::tableFreq(qv::strong_type<double, qv__strong_Frequency> rate, int i)
{
    assert(i >= 0 && i < kTables);
    // At 44100 Hz, table 0 serves frequencies up to about 28.7 Hz.
    return rate.get() * TABLE_STEPS[i];
}
