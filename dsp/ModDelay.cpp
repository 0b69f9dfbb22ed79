/*
 * Sets up the ring and, once per block, overwrites the LFO's output buffer with delays in samples,
 * which tick() then reads by index, so modulate() has to run before the tick() calls of its block.
 */
#include "dsp/ModDelay.h"

#include "dsp/simd.h"

void ModDelay<InterpolationType::Cubic>::prepareMod(qv::strong_type<double, qv__strong_Frequency> rate,
                                                   int blockSize, std::chrono::duration<double> maxDelay)
{
    const double hz = rate.get();
    const std::int64_t size = delay_detail::powerOfTwoSize(static_cast<std::int32_t>(maxDelay.count() * hz));
    mask = static_cast<std::int32_t>(size - 1);
    buffer.assign(static_cast<std::size_t>(size), 0.0);
    writePos = 0;
    lfo.prepare(hz, blockSize);
    delay.setSampleRate(hz);
    depth.setSampleRate(hz);
}

void ModDelay<InterpolationType::Cubic>::modulate(int n)
{
    if (n <= 0)
        return;
    lfo.tickSamples(n);
    const std::span<double> m = lfo.out.first(static_cast<std::size_t>(n));
    simd::copy_mul_add(m, m, depth.samples, delay.samples);
    // The upper limit is the ring's longest delay: a ring of 1024 samples has mask 1023.
    simd::clamp(m, 0.0, static_cast<double>(mask));
}
