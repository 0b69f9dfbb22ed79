// Runs a nonlinear stage at Factor times the sampling rate: upsample() turns a
// block of n frames into Factor × n frames, the owner processes those in
// place, and downsample() filters and decimates them back to n frames. The
// latency of the chain, in whole low-rate samples, and a block delay line let
// the owner keep a dry path in step with the processed one.
#pragma once

#include "dsp/AudioBuffer.h"
#include "dsp/SimdFIR.h"

template <int Factor, int Channels, int DelaySize>
struct Oversampling
{
    Oversampling();

    // n: the largest low-rate block that will be passed. Sizes the buffers,
    // clears every filter history and the delay line, computes the latency.
    void prepareOversampling(int n);

    // A view of Factor × in.frames frames per channel holding the up-sampled
    // signal, at about 1 / Factor of the input's level (no gain is applied).
    // in.frames is at most the prepared n.
    AudioBufferRef<double> upsample(AudioBufferRef<double> in);

    // Filters and decimates hi (the view upsample returned, which may be
    // passed back as it is) to the `frames` low-rate frames of the last
    // upsample, returned as a view of `oversampled`.
    AudioBufferRef<double> downsample(AudioBufferRef<double> hi);

    UpsamplerFIR<Channels> up{Factor};
    DownsamplerFIR<Channels> down{Factor};
    int frames = 0;
    AudioBuffer<double> oversampled{Channels, 2};
    int latency = 0;                    // low-rate samples
    BlockDelayLine<Channels> delay;     // the owner's dry path, DelaySize samples
};

extern template struct Oversampling<8, 2, 1024>;
