// A delay line whose delay swings around a centre under its own LFO, read
// with four-point cubic interpolation; the building block of the choruses.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/StrongType.h"
#include "dsp/DelayLine.h"
#include "dsp/LFO.h"
#include "dsp/SampleTime.h"

template <InterpolationType Interpolation>
struct ModDelay;

// Per block, modulate() renders the LFO and turns it into a delay in samples
// for every sample of the block; per sample, tick() reads at that delay and
// writes the input plus feedback. The owner keeps delay ± depth within the
// ring; a delay outside [0, size − 1] is limited to it so that the read never
// leaves the ring.
template <>
struct ModDelay<InterpolationType::Cubic>
{
    std::int32_t writePos = 0;
    std::int32_t mask = 0; // size − 1
    delay_detail::Buffer buffer = delay_detail::Buffer(1, 0.0);
    LFO lfo;
    SampleTime delay; // centre of the modulated delay
    SampleTime depth; // peak deviation from the centre
    double feedback = 0.0;

    // Sizes the ring for `maxDelay` at `rate`, clears it and prepares the LFO
    // for blocks of up to `blockSize` samples.
    void prepareMod(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize,
                    std::chrono::duration<double> maxDelay);

    // Renders the modulation of a block of n samples (n <= the prepared block
    // length); nothing for n <= 0.
    void modulate(int n);

    // The delay in samples of sample i of the last modulated block.
    double delayAt(int i) const { return lfo.out[static_cast<std::size_t>(i)]; }

    // Sample i of the block: returns the delayed signal, then writes
    // feedback × output + x. The read comes before the write.
    double tick(int i, double x)
    {
        const double size = static_cast<double>(mask) + 1.0;
        const double r = delay_detail::wrapPosition(writePos - delayAt(i), size);
        const auto j = static_cast<std::int32_t>(r);
        const double f = r - j;
        const double* b = buffer.data();
        const double xm1 = b[(j - 1) & mask];
        const double x0 = b[j & mask];
        const double x1 = b[(j + 1) & mask];
        const double x2 = b[(j + 2) & mask];
        const double a = (x2 - x1) - (xm1 - x0);
        const double c2 = (xm1 - x0) - a;
        const double c1 = x1 - xm1;
        const double y = ((a * f + c2) * f + c1) * f + x0;
        buffer[static_cast<std::size_t>(writePos)] = feedback * y + x;
        writePos = (writePos + 1) & mask;
        return y;
    }

    // Silences the line and restarts its LFO.
    void reset()
    {
        std::fill(buffer.begin(), buffer.end(), 0.0);
        writePos = 0;
        lfo.reset();
    }
};
