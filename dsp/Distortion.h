// A stereo waveshaping effect: the input is high-passed, shaped twice by a
// soft clipper at eight times the sampling rate, brought back to the base rate,
// low-passed and DC-blocked, and crossfaded with the dry input, which is
// delayed by the oversampler's latency so that both paths line up.
#pragma once

#include <span>
#include <vector>

#include "core/AlignedAllocator.h"
#include "dsp/AudioBuffer.h"
#include "dsp/Effect.h"
#include "dsp/Filter.h"
#include "dsp/Oversampling.h"
#include "dsp/clip.h"

class Distortion : public IEffect
{
public:
    using Samples = std::vector<double, qv::aligned_allocator<double, 64>>;

    // The mix ramp, expanded to one value per sample of the current block.
    struct MixRamp
    {
        double current = 0.0;
        double target = 0.0;
        int remaining = 0;
        double step = 0.0;
        double rate = 22050.0; // the rate the ramp length is computed for
        int length = 2;        // values in the current block
        Samples values = Samples(2, 0.0);
    };

    // Per-sample dry and wet gains of the crossfade.
    struct Gains
    {
        std::span<double> dry;
        std::span<double> wet;
        Samples dryStorage;
        Samples wetStorage;
        int capacity = 0;
        int length = 0;
    };

    // Blocks longer than this are processed in pieces of at most this many
    // frames: the dry delay's ring holds no more.
    static constexpr int kMaxChunk = 1024;

    Distortion();

    void prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize) override;
    // Channels 0 and 1 of io, in place; blocks of at most the prepared length.
    void processBuffer(AudioBufferRef<double> io) override;
    // Ramped over 24 ms while the audio output is open, else at once.
    void setMix(double mix) override;

    Filter<OnePoleSection> highPass; // bilinear high-pass
    Filter<OnePoleSection> lowPass;
    Filter<OnePoleSection> dcBlock;
    simd::ClipFunction shaper = simd::clip_hyper;
    double drive1 = 12.0;
    double drive2 = 7.0;
    double outputGain = 0.7;
    MixRamp mixRamp;
    AudioBuffer<double> wetPath{2, 2};
    Gains gains;
    Oversampling<8, 2, 1024> oversampling;

private:
    void setHighPassCoefficients();
    void processChunk(AudioBufferRef<double> io, int offset, int n);
};
