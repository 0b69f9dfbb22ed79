// Sawtooth and pulse oscillators corrected with a minimum-phase band-limited
// step (minBLEP). The naive waveform is played without delay; every jump adds
// the difference between the band-limited step and the ideal one, read from a
// table of `Length` frames at `Oversampling` points per frame, into a circular
// buffer of the following `Length` frames. Being minimum-phase, the correction
// starts at the event, so nothing waits for it; its delay gives the sawtooth a
// small DC offset that grows with frequency.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/AlignedAllocator.h"
#include "dsp/BlepOsc.h"

namespace minblep {

using table = std::vector<double, qv::aligned_allocator<double, 64>>;

// The minimum-phase band-limited step of a Blackman-Harris windowed sinc that
// spans `length` frames at `oversampling` points per frame:
// length × oversampling + 1 points rising from near 0 to exactly 1.
table GenerateMinBLEP(int length, int oversampling);

// The step table, filled exactly once (thread-safely) by the first oscillator
// constructed and shared read-only afterwards.
template <int Length, int Oversampling>
struct Tovan
{
    static constexpr int length = Length;
    static constexpr int oversampling = Oversampling;
    static constexpr int points = Length * Oversampling + 1;

    inline static table blep;

    static void fill()
    {
        std::call_once(s_once, [] {
            blep = GenerateMinBLEP(Length, Oversampling);
            ++s_fills;
        });
    }
    // How often the table was computed (1 once any oscillator exists).
    static int fills() { return s_fills; }

private:
    inline static std::once_flag s_once;
    inline static int s_fills = 0;
};

} // namespace minblep

// Free-running only: tick() ignores its master.
template <VAOscType Type, class Kernel = minblep::Tovan<64, 64>>
struct MinBlepOsc : VAOsc<MinBlepOsc<Type, Kernel>, Type>, OscStep
{
    static_assert(Type == VAOscType::Saw || Type == VAOscType::Pulse, "minBLEP oscillators are saws or pulses");
    static constexpr int kLength = Kernel::length;
    static_assert((kLength & (kLength - 1)) == 0, "the correction ring is a power of two");

    MinBlepOsc() { Kernel::fill(); }

    // For a note that starts on a silent voice: drops the pending
    // corrections; the phase runs on.
    void reset()
    {
        prevWidth = 0.5;
        corrections.fill(0.0);
    }

    double naive(double p) const
    {
        if constexpr (Type == VAOscType::Saw)
            return 2.0 * p - 1.0;
        else
            return p < width ? 2.0 - 2.0 * width : -2.0 * width;
    }

    // A jump of `amplitude` that happened `fraction` frames before the
    // current frame (0 <= fraction < 1; limited to that range).
    void applyMinBLEP(double amplitude, double fraction);

    // One frame of the free-running oscillator.
    double next();

    double startPhase = 0.0;
    double phase = 0.0;
    double width = 0.5;
    double prevWidth = 0.5;
    std::array<double, kLength> corrections{};
    std::int32_t position = 0;
};

using MinBlepSawOsc = MinBlepOsc<VAOscType::Saw>;
using MinBlepPulseOsc = MinBlepOsc<VAOscType::Pulse>;

template <>
double VAOsc<MinBlepSawOsc, VAOscType::Saw>::tick(const MinBlepSawOsc* master);
template <>
double VAOsc<MinBlepPulseOsc, VAOscType::Pulse>::tick(const MinBlepPulseOsc* master);

extern template struct MinBlepOsc<VAOscType::Saw>;
extern template struct MinBlepOsc<VAOscType::Pulse>;
