// A free-running oscillator that renders a block at a time through one of the
// vector shape functions (simd::osc_sin, simd::osc_saw, ...): the block's
// phases are phase + i × step, each reduced to its fractional part, and the
// shape function turns them into samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "core/AlignedAllocator.h"
#include "dsp/simd.h"
#include "dsp/simd_osc.h"

struct SimdFunctionOsc
{
    SimdFunctionOsc() = default;
    explicit SimdFunctionOsc(simd::osc_function fn, double hz = 1000.0) : function(fn), frequency(hz)
    {
        setFrequency(hz);
    }

    void setSampleRate(double rate)
    {
        sampleRate = rate;
        invSampleRate = 1.0 / rate;
        setFrequency(frequency);
    }

    void setFrequency(double hz)
    {
        frequency = hz;
        step = frequency * invSampleRate;
        invStep = 1.0 / step;
    }

    // Sizes the phase array for blocks of up to `frames` samples and restarts
    // at the start phase (not on the audio thread).
    void setBlockSize(int frames)
    {
        phases.assign(static_cast<std::size_t>(std::max(frames, 1)), 0.0);
        phase = startPhase;
    }

    // Writes out.size() samples; a block longer than the prepared size is
    // rendered in pieces.
    void process(std::span<double> out)
    {
        if (phases.empty())
            return;
        while (!out.empty()) {
            const std::size_t n = std::min(out.size(), phases.size());
            const std::span<double> ph(phases.data(), n);
            simd::ramp(ph, phase, step);
            simd::modf(ph);
            function(out.first(n), ph);
            double next = ph[n - 1] + step;
            if (next >= 1.0)
                next -= 1.0;
            phase = next;
            out = out.subspan(n);
        }
    }

    simd::osc_function function = simd::osc_sin;
    double sampleRate = 22050.0;
    double invSampleRate = 1.0 / 22050.0;
    double frequency = 1000.0;
    double step = 1000.0 / 22050.0;
    double invStep = 22.05;
    double startPhase = 0.0;
    double phase = 0.0;
    std::vector<double, qv::aligned_allocator<double, 64>> phases;
};
