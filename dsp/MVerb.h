// A stereo plate reverb for interleaved blocks: the band-limited input feeds
// two banks of early reflections and, through a pre-delay and four diffusing
// all-passes, a tank of two cross-coupled halves (all-pass, delay, damping
// filter, all-pass, delay) whose delay lines are tapped for the late sound.
// The dry signal always passes at unity; the reverb is added on top, scaled
// by the caller's wet ramp.
#pragma once

#include <array>
#include <memory>

#include "dsp/SmoothedValue.h"

namespace mverb {

// The capacity of every delay buffer, in samples.
inline constexpr int kMaxLength = 96000;

// A length stored into a component: truncated, limited to 0 … kMaxLength.
int clampLength(double samples);

// One delay buffer on the heap, zeroed.
struct Storage
{
    Storage() : data(std::make_unique<double[]>(kMaxLength)) {}
    void clear();
    double& operator[](int i) { return data[static_cast<std::size_t>(i)]; }
    double operator[](int i) const { return data[static_cast<std::size_t>(i)]; }

    std::unique_ptr<double[]> data;
};

} // namespace mverb

// A delay loop of `length` samples; taps[0] is the write head, the others read
// positions that move with it.
template <int T>
struct FixedDelay
{
    // Returns the sample at the write head, writes x there (0 when gated),
    // then advances every tap, wrapping at `length`.
    double process(double x, bool gated)
    {
        const double y = samples[taps[0]];
        samples[taps[0]] = gated ? 0.0 : x;
        advance();
        return y;
    }

    // Tap k as read after this frame's advance.
    double tap(int k) const { return samples[taps[static_cast<std::size_t>(k)]]; }

    void advance()
    {
        for (int& t : taps) {
            ++t;
            if (t >= length)
                t = 0;
        }
    }

    mverb::Storage samples;
    std::array<int, T> taps{};
    int length = 0;
};

template <int T>
struct FixedAllpass
{
    double process(double x, bool gated)
    {
        const double y = samples[taps[0]] - coefficient * x;
        samples[taps[0]] = gated ? 0.0 : x + coefficient * y;
        for (int& t : taps) {
            ++t;
            if (t >= length)
                t = 0;
        }
        return y;
    }

    double tap(int k) const { return samples[taps[static_cast<std::size_t>(k)]]; }

    mverb::Storage samples;
    std::array<int, T> taps{};
    int length = 0;
    double coefficient = 0.0;
};

// A state-variable filter run four times per sample. `output` points at the
// one of low, high, band and notch that the filter delivers (low by default);
// it points into the object, so the filter is not copied.
struct SvfFilter
{
    SvfFilter() = default;
    SvfFilter(const SvfFilter&) = delete;
    SvfFilter& operator=(const SvfFilter&) = delete;

    void updateCoefficient();
    void clear()
    {
        low = high = band = notch = 0.0;
    }

    double tick(double x)
    {
        for (int i = 0; i < 4; ++i) {
            low = low + f * band + 1e-25;
            high = x - low - q * band;
            band = band + f * high;
        }
        notch = low + high;
        return *output;
    }

    double rate = 4.0 * 44100.0; // four times the sample rate
    double frequency = 1000.0;   // Hz
    double q = 1.0;              // damping
    double f = 0.0;
    double low = 0.0;
    double high = 0.0;
    double band = 0.0;
    double notch = 0.0;
    double* output = &low;
};

class MVerb
{
public:
    // Parameters at their defaults, buffers cleared for 44100 Hz and size 1.
    MVerb();
    MVerb(const MVerb&) = delete;
    MVerb& operator=(const MVerb&) = delete;

    // Sets every length, tap and coefficient from sampleRate, size and the
    // diffusions, and empties the buffers and the filter states. Call after
    // changing sampleRate or size (sampleRate × size at most 640000).
    void clear();

    // frames interleaved stereo frames from in to out (which may be in);
    // advances wet by one step per frame. Nothing happens for frames <= 0.
    void process(double* in, double* out, int frames, qv::smoothed_value<double>& wet);

    std::array<FixedAllpass<1>, 4> inputDiffusers;
    std::array<FixedAllpass<4>, 4> tankAllpasses; // [0], [1] left half; [2], [3] right half
    std::array<SvfFilter, 2> inputFilters;
    std::array<SvfFilter, 2> tankFilters;
    FixedDelay<1> preDelayLine;
    std::array<FixedDelay<4>, 4> tankDelays;
    std::array<FixedDelay<8>, 2> earlyReflections;
    double sampleRate = 44100.0;
    double damping = 0.5;    // tank filter at 100 + 18400 × damping Hz
    double diffusion1 = 0.7; // tankAllpasses[0] and [2]
    double diffusion2 = 0.5; // tankAllpasses[1] and [3], from the decay every sample
    double bandwidth = 0.9;  // input filter at 100 + 18400 × bandwidth Hz
    double preDelay = 0.0;   // × 200 ms
    double decay = 0.5;      // tank feedback 0.005 + 0.7995 × decay
    double lateMix = 0.75;   // the early reflections get 1 − lateMix
    double size = 1.0;       // scale of the tank lengths
    double bandwidthHz = 0.0;
    double dampingHz = 0.0;
    double preDelaySamples = 0.0;
    double decayGain = 0.0;
    double leftReturn = 0.0;
    double rightReturn = 0.0;
    int filterUpdateInterval = 8;
    int filterUpdateCounter = 0;
};
