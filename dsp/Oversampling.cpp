/*
 * Upsampling runs each filter branch over the low-rate block and interleaves the results;
 * downsampling filters at the high rate and keeps one sample of each group. Both directions use
 * `oversampled` as storage, and upsample() records the block length that downsample() returns, so
 * the calls come in pairs after prepareOversampling().
 */
#include "dsp/Oversampling.h"

#include <cstddef>

#include "dsp/simd.h"

template <int Factor, int Channels, int DelaySize>
Oversampling<Factor, Channels, DelaySize>::Oversampling()
{
    delay.init(DelaySize);
}

template <int Factor, int Channels, int DelaySize>
void Oversampling<Factor, Channels, DelaySize>::prepareOversampling(int n)
{
    up.clear();
    up.work.resize(static_cast<std::size_t>(n));
    down.fir.clear();
    // The decimation filter writes its output at the high rate, so its scratch needs `factor`
    // times the room of the upsampler's.
    down.work.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(down.factor));
    oversampled.resize(Channels, Factor * n);

    // The group delays of the two linear-phase filters in low-rate samples.
    const double kd = static_cast<double>(down.fir.kernel.size());
    const double f = static_cast<double>(down.factor);
    const double p = static_cast<double>(up.phases.size());
    const double kp = static_cast<double>(up.phases[0].kernel.size());
    // Each filter delays by half of its length less one, converted here to low-rate samples;
    // adding 0.5 rounds the sum to the nearest integer. With 257 taps down and 8 phases of 32 taps
    // up it is 16 + 15.9375, stored as 32.
    latency = static_cast<int>((kd - 1.0) * 0.5 / f + (kp * p - 1.0) / (2.0 * p) + 0.5);

    delay.clear();
}

template <int Factor, int Channels, int DelaySize>
AudioBufferRef<double> Oversampling<Factor, Channels, DelaySize>::upsample(AudioBufferRef<double> in)
{
    const int n = in.frames;
    frames = n;
    const std::size_t count = static_cast<std::size_t>(n);
    const std::size_t branches = up.phases.size();
    const std::span<double> work = std::span<double>(up.work).first(count);
    for (int c = 0; c < Channels; ++c) {
        double* hi = oversampled.channelPointers()[c];
        const std::span<const double> x(in.channels[c], count);
        for (std::size_t p = 0; p < branches; ++p) {
            up.phases[p].channelProcess(c, work, x);
            // With 8 branches, sample 2 of branch 3 lands at index 19. The next branch reuses
            // `work`, so the result is copied out first.
            for (std::size_t k = 0; k < count; ++k)
                hi[k * branches + p] = work[k];
        }
    }
    return {oversampled.channelPointers(), static_cast<std::uint64_t>(Channels), Factor * n};
}

template <int Factor, int Channels, int DelaySize>
AudioBufferRef<double> Oversampling<Factor, Channels, DelaySize>::downsample(AudioBufferRef<double> hi)
{
    const std::size_t m = static_cast<std::size_t>(hi.frames);
    const std::size_t factor = static_cast<std::size_t>(down.factor);
    const std::span<double> work = std::span<double>(down.work).first(m);
    for (int c = 0; c < Channels; ++c) {
        // The whole channel enters the filter's history before the first
        // `frames` samples of the same storage are overwritten.
        down.fir.channelProcess(c, work, std::span<const double>(hi.channels[c], m));
        double* lo = oversampled.channelPointers()[c];
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
            lo[i] = work[i * factor];
    }
    return {oversampled.channelPointers(), static_cast<std::uint64_t>(Channels), frames};
}

// The member bodies are in this unit, so other units can link only against this combination.
template struct Oversampling<8, 2, 1024>;
