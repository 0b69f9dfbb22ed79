// Virtual-analogue oscillators whose discontinuities are smoothed by tabulated
// band-limited corrections: a triangle, a sawtooth and a pulse.
//
// The oscillator computes its naive waveform from a phase accumulator and, at
// every discontinuity, adds a correction to a small circular buffer: a
// band-limited step residual for a jump of the value (BLEP), a band-limited
// ramp residual for a jump of the slope (BLAMP). The naive waveform is delayed
// by 15 samples so that each correction, centred 16 slots ahead of the buffer
// position, lands on the sample of the event. The fraction of the sample at
// which the event happened selects one of 64 sub-sample offsets of the kernel,
// with linear interpolation between neighbouring points.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/AlignedAllocator.h"

// The shape of a virtual-analogue oscillator.
enum class VAOscType : std::int32_t {
    Triangle = 1,
    Saw = 2,
    Pulse = 3,
};

namespace blep {

using table = std::vector<double, qv::aligned_allocator<double, 64>>;

// The step residual and the ramp residual of a windowed sinc of `length`
// output samples at `oversampling` points per sample, each of
// length × oversampling + 1 points, symmetric about their centre: the step
// runs from 0 to 0.5 at the centre, the ramp peaks there.
std::pair<table, table> GenerateBLEP(int length, int oversampling);

// The correction kernels of `Length` samples at `Oversampling` points per
// sample, shared read-only by every oscillator once filled. filled() fills
// both tables exactly once, thread-safely; every oscillator calls it when it
// is constructed, so no tick ever reads an empty table.
template <int Length, int Oversampling>
struct Tovan
{
    static constexpr int length = Length;
    static constexpr int oversampling = Oversampling;
    static constexpr int points = Length * Oversampling + 1;

    inline static table blep;  // step residual
    inline static table blamp; // ramp residual; one unit is 16 samples × slope change

    static void fill()
    {
        static const bool done = [] {
            auto kernels = GenerateBLEP(Length, Oversampling);
            blep = std::move(kernels.first);
            blamp = std::move(kernels.second);
            return true;
        }();
        (void)done;
    }
};

// The circular buffer of pending corrections, indexed modulo the kernel
// length. A fraction is the time from the event to the end of the current
// sample, in samples, in [0, 1); one outside (rounding at a wrap, a pulse
// width that moved within the sample) is limited to that range before the
// table is read, and a NaN reads as 0.
template <class Kernel>
struct Buffer
{
    static constexpr int length = Kernel::length;
    static constexpr int half = Kernel::length / 2;
    static constexpr int oversampling = Kernel::oversampling;

    std::array<double, length> corrections{};
    std::int32_t position = 0;

    // A jump of the value by `amplitude` (new − old): the residual before the
    // event is added at position + i, the mirrored residual after it is
    // subtracted at position + half + i.
    void applyBLEP(double amplitude, double fraction)
    {
        int j = 0;
        double t = 0.0;
        split(fraction, j, t);
        const double* k = Kernel::blep.data();
        const int centre = half * oversampling;
        for (int i = 0; i < half; ++i) {
            const int a = oversampling * i + j;
            corrections[slot(position + i)] += amplitude * (k[a] + t * (k[a + 1] - k[a]));
            const int b = centre + a;
            corrections[slot(position + half + i)] -= amplitude * (k[b] + t * (k[b + 1] - k[b]));
        }
    }

    // A jump of the slope: the ramp residual is added on both sides.
    void applyBLAMP(double amplitude, double fraction)
    {
        int j = 0;
        double t = 0.0;
        split(fraction, j, t);
        const double* k = Kernel::blamp.data();
        for (int i = 0; i < length; ++i) {
            const int a = oversampling * i + j;
            corrections[slot(position + i)] += amplitude * (k[a] + t * (k[a + 1] - k[a]));
        }
    }

    void clear() { corrections.fill(0.0); }

    static std::size_t slot(int i) { return static_cast<std::size_t>(i & (length - 1)); }

    // The table offset j (0 … oversampling − 1) and the interpolation weight.
    static void split(double fraction, int& j, double& t)
    {
        constexpr double belowOne = 0x1.fffffffffffffp-1;
        if (!(fraction >= 0.0))
            fraction = 0.0;
        else if (fraction > belowOne)
            fraction = belowOne;
        const double x = fraction * oversampling;
        j = static_cast<int>(x);
        t = x - j;
    }
};

} // namespace blep

// The common tick of the oscillators; `Osc` holds the fields (see BlepOsc).
template <class Osc, VAOscType Type>
struct VAOsc
{
    // Advances one sample and returns it. `master`, when not null, is an
    // oscillator of the same kind already advanced for this sample: when its
    // phase passed its start phase within the sample, this oscillator restarts
    // (hard sync).
    double tick(const Osc* master);
};

// The pitch of an oscillator: its frequency and sample rate, and the phase
// step per sample that follows from them.
struct OscStep
{
    void setSampleRate(double rate)
    {
        sampleRate = rate;
        invSampleRate = 1.0 / rate;
        step = frequency * invSampleRate;
        invStep = 1.0 / step;
    }

    void setFrequency(double hz)
    {
        frequency = hz;
        step = frequency * invSampleRate;
        invStep = 1.0 / step;
    }

    double sampleRate = 48000.0;
    double invSampleRate = 1.0 / 48000.0;
    double frequency = 440.0;
    double step = 440.0 / 48000.0;
    double invStep = 48000.0 / 440.0;
};

template <VAOscType Type, class Kernel>
struct BlepOsc : VAOsc<BlepOsc<Type, Kernel>, Type>, OscStep
{
    static constexpr int kDelaySize = 16; // the read-out looks 16 slots back

    BlepOsc() : delay(kDelaySize, 0.0) { Kernel::fill(); }

    // For a note that starts on a silent voice: clears the pending corrections
    // and the delayed naive samples; the phase runs on.
    void reset()
    {
        prevWidth = 0.5;
        buffer.clear();
        std::fill(delay.begin(), delay.end(), 0.0);
        delayWriteIndex = 0;
    }

    // The naive waveform at phase p with the current width.
    double naive(double p) const;

    double startPhase = 0.0; // a sync master restarts its slaves when it passes this phase
    double phase = 0.0;      // in [0, 1)
    double width = 0.5;      // pulse width, the share of the period at the high level
    double prevWidth = 0.5;  // the width in force during the previous sample
    blep::Buffer<Kernel> buffer;
    std::int32_t delayWriteIndex = 0;
    std::int32_t delayMask = kDelaySize - 1;
    std::vector<double, qv::aligned_allocator<double, 64>> delay;
};

using Tovan32 = blep::Tovan<32, 64>;
using TriangleOsc = BlepOsc<VAOscType::Triangle, Tovan32>;
using SawOsc = BlepOsc<VAOscType::Saw, Tovan32>;
using PulseOsc = BlepOsc<VAOscType::Pulse, Tovan32>;

extern template struct VAOsc<TriangleOsc, VAOscType::Triangle>;
extern template struct VAOsc<SawOsc, VAOscType::Saw>;
extern template struct VAOsc<PulseOsc, VAOscType::Pulse>;
extern template struct BlepOsc<VAOscType::Triangle, Tovan32>;
extern template struct BlepOsc<VAOscType::Saw, Tovan32>;
extern template struct BlepOsc<VAOscType::Pulse, Tovan32>;
