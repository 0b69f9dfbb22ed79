// Pitch analysis of a recorded sample. CalcNote estimates the MIDI note of a
// block as a fractional note number from the autocorrelation of successive
// frames, with two period detectors: the McLeod pitch method (mpmFreq) and
// YIN (yinFreq).
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "core/AlignedAllocator.h"
#include "core/StrongType.h"

// The detectors work on `input`, which the caller fills (CalcNote writes an
// autocorrelation: index = lag in samples). The const operations overwrite the
// scratch members, so one thread at a time.
class PitchDetector {
public:
    using Buffer = std::vector<double, qv::aligned_allocator<double, 64>>;

    struct estimate {
        double period; // lag in samples, fractional
        double value;  // interpolated height of the maximum
    };
    struct MPM {
        std::vector<int> maxPositions;
        std::vector<estimate> estimates;
    };

    // n >= 4: `input` of n zeros, scratch for n/2 lags.
    explicit PitchDetector(int n);
    ~PitchDetector();

    // Frequency in Hz, or 0 when no maximum (mpm) or lag (yin) qualifies.
    double mpmFreq() const;
    double yinFreq() const;

    // The extremum at index x of a refined by a parabola through its
    // neighbours: (position, value).
    static std::pair<double, double> parabolic_interpolation(std::span<const double> a, int x);

    double sampleRate = 22050.0;
    Buffer input;
    mutable MPM mpm;
    mutable Buffer yinBuffer;
};

namespace mpm {
// Fills maxPositions with the key maxima of nsdf: the highest local maximum
// of each positive stretch after the positive lobe around lag 0.
void peak_picking(std::span<const double> nsdf, std::vector<int>& maxPositions);
} // namespace mpm

namespace yin {
// d[i] = x[0] + x[1] − 2 x[i] for i < d.size().
void difference(std::span<const double> x, PitchDetector::Buffer& d);
// d[0] = 1, d[τ] = d[τ] · τ / (d[1] + … + d[τ]).
void cumulative_mean_normalized_difference(PitchDetector::Buffer& d);
// The first lag from 2 on below 0.2, moved to the bottom of its dip; −1 if none.
int absolute_threshold(const PitchDetector::Buffer& d);
} // namespace yin

// The note number of samples at `rate` (69 = 440 Hz, fractional): the mean of
// the frame estimates within 0.2 of their median; 0 when no frame gave one or
// samples is empty.
double CalcNote(qv::strong_type<double, qv__strong_Frequency> rate, std::span<const double> samples);

namespace pitch_detail {
// The last step of CalcNote over its list of notes (reordered in place): the
// mean of the notes within 0.2 of the median, or the median itself when none
// is that close; 0 for an empty list.
double agreeingMean(std::vector<double>& notes);
} // namespace pitch_detail
