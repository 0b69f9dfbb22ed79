// The low-frequency oscillator: one block of a modulation signal per call.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/AlignedAllocator.h"

// A buffer of phases is ramped and wrapped, then turned into one of nine
// periodic shapes (simd_osc.h), or the block is filled by a random
// sample-and-hold. The owner sets the fields, runs prepare() when the stream's
// rate and largest block are known, and reads `out` after each tickSamples().
//
// The sample-and-hold generator is one state shared by every LFO of the
// process; all LFOs are ticked on the audio thread.
struct LFO
{
    enum Type : std::int32_t {
        Sin = 0,
        Tri = 1,
        Tri05 = 2,
        Tri048 = 3,
        Saw = 4,
        Square = 5,
        UniSaw = 6,
        UniSawRev = 7,
        UniSquare = 8,
        SampleHold = 9,
    };

    using Buffer = std::vector<double, qv::aligned_allocator<double, 64>>;

    // Renders `count` samples into `out` (1 <= count <= maxBlock). A count of
    // 0 or less renders nothing and leaves every field as it was.
    void tickSamples(int count);

    void prepare(double rate, int blockLength)
    {
        sampleRate = rate;
        invSampleRate = 1.0 / rate;
        step = invSampleRate * frequency;
        invStep = 1.0 / step;
        phase = startPhase;
        maxBlock = blockLength;
        outBuffer.resize(static_cast<std::size_t>(blockLength));
        phaseBuffer.resize(static_cast<std::size_t>(blockLength));
        blockSize = blockLength;
        out = {outBuffer.data(), outBuffer.size()};
        phases = {phaseBuffer.data(), phaseBuffer.size()};
    }

    // A new rate; the phase runs on without a jump.
    void setFrequency(double hz)
    {
        frequency = hz;
        step = invSampleRate * hz;
        invStep = 1.0 / step;
    }

    void reset() { phase = startPhase; }

    // Test hook: puts the shared sample-and-hold generator back to its start.
    static void resetNoiseForTest();

    double sampleRate = 22050.0;
    double invSampleRate = 1.0 / 22050.0;
    double frequency = 1.0;
    double step = 1.0 / 22050.0;
    double invStep = 22050.0;
    double startPhase = 0.0; // phase after a reset; the sample-and-hold draws here
    double phase = 0.0;      // of the next sample, in [0, 1)
    double width = 0.5;      // pulse width; the square of tickSamples switches at 0.5
    std::span<double> out;    // the last block
    std::span<double> phases; // the last block's phases
    Buffer outBuffer;
    Buffer phaseBuffer;
    int maxBlock = 0;
    int blockSize = 0;
    Type type = Sin;
    double holdValue = 0.0;
    double noiseFrequency = 0.0; // with noiseAtHighRate: draw every sample at or above this rate
    bool noiseAtHighRate = false;
};
