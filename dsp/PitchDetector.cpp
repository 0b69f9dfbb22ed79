/*
 * CalcNote() cuts the input into windowed frames, turns each into an autocorrelation through the
 * FFT and has it judged twice. mpmFreq() looks for strong maxima in it, yinFreq() for a deep dip
 * in a difference curve derived from it; both refine the lag with parabolic_interpolation() and
 * divide the sample rate by it. The frequencies become note numbers, and agreeingMean() drops the
 * outliers.
 */
#include "dsp/PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/FFT.h"
#include "dsp/WindowFunctions.h"
#include "dsp/simd.h"

PitchDetector::PitchDetector(int n) : input(static_cast<std::size_t>(std::max(n, 0)))
{
    if (n >= 2) {
        const auto half = static_cast<std::size_t>(n / 2);
        // Key maxima have at least one non-positive sample between them, so n / 2 slots hold them
        // all without reallocating.
        mpm.maxPositions.reserve(half);
        mpm.estimates.reserve(half);
        yinBuffer.assign(half, 0.0);
    }
}

PitchDetector::~PitchDetector() = default;

std::pair<double, double> PitchDetector::parabolic_interpolation(std::span<const double> a, int x)
{
    const int size = static_cast<int>(a.size());
    auto at = [&a](int i) { return a[static_cast<std::size_t>(i)]; };
    if (size < 2)
        return {x, size == 1 ? at(0) : 0.0};
    // At either end a neighbour is missing, so the smaller of the two outermost values is
    // returned. That suits the dips of yinFreq(); the maxima from peak_picking() are never at an
    // end.
    if (x == 0) {
        const int i = at(1) < at(0) ? 1 : 0;
        return {i, at(i)};
    }
    if (x == size - 1) {
        const int i = at(x - 1) >= at(x) ? x : x - 1;
        return {i, at(i)};
    }
    const double den = at(x - 1) + at(x + 1) - 2.0 * at(x);
    const double delta = at(x - 1) - at(x + 1);
    if (den == 0.0)
        return {x, at(x)};
    // Values 1, 3, 2 around x give den = -3 and delta = -1, hence position x + 1/6 and height
    // 3.04.
    return {x + delta / (2.0 * den), at(x) - delta * delta / (8.0 * den)};
}

double PitchDetector::mpmFreq() const
{
    mpm.estimates.clear();
    mpm::peak_picking(input, mpm.maxPositions);
    double highest = std::numeric_limits<double>::lowest();
    for (const int tau : mpm.maxPositions) {
        const double v = input[static_cast<std::size_t>(tau)];
        highest = std::max(highest, v);
        if (v > 0.5) {
            const auto [period, value] = parabolic_interpolation(input, tau);
            mpm.estimates.push_back({period, value});
            highest = std::max(highest, value);
        }
    }
    if (mpm.estimates.empty())
        return 0.0;
    const double cutoff = 0.93 * highest;
    // The estimates are in order of lag, so the shortest period that is nearly the highest wins:
    // heights 0.95 at lag 100 and 1.0 at lag 200 give a cutoff of 0.93 and select lag 100, not its
    // double.
    for (const estimate& e : mpm.estimates)
        if (e.value >= cutoff)
            return sampleRate / e.period;
    return 0.0;
}

double PitchDetector::yinFreq() const
{
    yin::difference(input, yinBuffer);
    yin::cumulative_mean_normalized_difference(yinBuffer);
    const int tau = yin::absolute_threshold(yinBuffer);
    if (tau == -1)
        return 0.0;
    return sampleRate / parabolic_interpolation(yinBuffer, tau).first;
}

namespace mpm {

void peak_picking(std::span<const double> s, std::vector<int>& maxPositions)
{
    maxPositions.clear();
    const int size = static_cast<int>(s.size());
    const int last = size - 1;
    auto at = [&s](int i) { return s[static_cast<std::size_t>(i)]; };
    int pos = 0;
    // The walk out of the lobe at lag 0 ends after a third of the data at the latest, so input
    // that stays positive is still searched.
    if (size >= 4)
        while (pos < last / 3 && at(pos) > 0.0)
            ++pos;
    while (pos < last && at(pos) <= 0.0)
        ++pos;
    // The loop reads at(pos - 1), so it cannot start at 0; this also lets cur = 0 mean that no
    // maximum is held.
    if (pos == 0)
        pos = 1;
    int cur = 0;
    while (pos < last) {
        if (at(pos) > at(pos - 1) && at(pos) >= at(pos + 1) && (cur == 0 || at(pos) > at(cur)))
            cur = pos;
        ++pos;
        if (pos < last && at(pos) <= 0.0) {
            if (cur > 0) {
                maxPositions.push_back(cur);
                cur = 0;
            }
            while (pos < last && at(pos) <= 0.0)
                ++pos;
        }
    }
    // The last positive stretch may reach the end of the data without a non-positive sample to
    // close it.
    if (cur > 0)
        maxPositions.push_back(cur);
}

} // namespace mpm

namespace yin {

void difference(std::span<const double> x, PitchDetector::Buffer& d)
{
    if (d.empty() || x.size() < 2)
        return;
    simd::copy_mul_add(std::span<double>(d), x.first(d.size()), -2.0, x[0] + x[1]);
}

void cumulative_mean_normalized_difference(PitchDetector::Buffer& d)
{
    if (d.empty())
        return;
    d[0] = 1.0;
    double sum = 0.0;
    for (std::size_t tau = 1; tau < d.size(); ++tau) {
        // The sum takes the raw value before it is overwritten: 4 and 2 at lags 1 and 2 become 4 ×
        // 1 / 4 = 1 and 2 × 2 / 6 = 0.67.
        sum += d[tau];
        d[tau] = d[tau] * static_cast<double>(tau) / sum;
    }
}

int absolute_threshold(const PitchDetector::Buffer& d)
{
    const int size = static_cast<int>(d.size());
    auto at = [&d](int i) { return d[static_cast<std::size_t>(i)]; };
    for (int tau = 2; tau < size; ++tau) {
        if (at(tau) < 0.2) {
            while (tau + 1 < size && at(tau + 1) < at(tau))
                ++tau;
            return tau;
        }
    }
    return -1;
}

} // namespace yin

namespace pitch_detail {

double agreeingMean(std::vector<double>& notes)
{
    if (notes.empty())
        return 0.0;
    const std::size_t k = notes.size() / 2;
    std::nth_element(notes.begin(), notes.begin() + static_cast<std::ptrdiff_t>(k), notes.end());
    double median = notes[k];
    // nth_element leaves nothing larger than notes[k] in front of it, so the largest value there
    // is the other middle note.
    if (notes.size() % 2 == 0)
        median = (median + *std::max_element(notes.begin(), notes.begin() + static_cast<std::ptrdiff_t>(k))) / 2.0;
    double sum = 0.0;
    int count = 0;
    for (const double note : notes) {
        // Notes 57, 69 and 69.1 have the median 69; 57 is dropped and the result is 69.05.
        if (std::fabs(note - median) > 0.2)
            continue;
        sum += note;
        ++count;
    }
    // With two middle notes far apart none may be close to their midpoint.
    return count > 0 ? sum / count : median;
}

} // namespace pitch_detail

double CalcNote(qv::strong_type<double, qv__strong_Frequency> rate, std::span<const double> samples)
{
    constexpr int kFrame = 16384;
    constexpr auto kFrameSize = static_cast<std::size_t>(kFrame);
    if (samples.empty())
        return 0.0;

    // Short input is repeated until it fills one frame.
    PitchDetector::Buffer work;
    work.reserve(kFrameSize);
    // Whole copies are appended: 10000 samples become 20000, of which one complete frame is
    // analysed and the last 3616 are not used.
    while (work.size() < kFrameSize)
        work.insert(work.end(), samples.begin(), samples.end());

    PitchDetector::Buffer window(kFrameSize);
    constexpr double step = 1.0 / (kFrame - 1);
    for (int i = 0; i < kFrame; ++i)
        window[static_cast<std::size_t>(i)] = qv::hamming_window(i * step);

    FFT fft(kFrame);
    PitchDetector detector(kFrame);
    detector.sampleRate = rate.get();
    PitchDetector::Buffer frame(kFrameSize);
    std::vector<double> notes;
    auto addNote = [&notes](double f) {
        if (!(f > 0.0))
            return;
        // This is 12 × log2(f) written with the natural logarithm and shifted so that 440 Hz gives
        // 69 and 880 Hz gives 81.
        const double note = std::log(f) * 17.312340490667562 - 36.37631656229591;
        if (note > 0.0)
            notes.push_back(note);
    };

    const std::size_t frames = work.size() / kFrameSize;
    for (std::size_t f = 0; f < frames; ++f) {
        simd::copy_mul(std::span<double>(frame), std::span<const double>(work).subspan(f * kFrameSize, kFrameSize),
                       std::span<const double>(window));
        fft.processFwd(std::span<const double>(frame));
        simd::norm(fft.data);
        // The inverse of the power spectrum: the circular autocorrelation.
        fft.processInv(std::span<double>(detector.input));
        // The scale matters to mpmFreq(), whose threshold of 0.5 is absolute; yinFreq() compares
        // ratios, which a common factor leaves unchanged.
        simd::copy_mul(std::span<double>(detector.input), std::span<const double>(detector.input), 1.0 / kFrame);
        addNote(detector.mpmFreq());
        addNote(detector.yinFreq());
    }
    return pitch_detail::agreeingMean(notes);
}
