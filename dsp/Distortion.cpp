/*
 * Runs a wet copy of the input through filters and an oversampled double clip while the dry signal
 * stays in the caller's buffer, then blends the two there. prepareEffect sizes the work buffers
 * and must come before processing. setMix only sets up a ramp, which processChunk expands into one
 * value per sample. The ramp and the filter states carry over from chunk to chunk, so splitting a
 * long block does not restart them.
 */
#include "dsp/Distortion.h"

#include <algorithm>
#include <cstdint>

#include "dsp/AudioRunning.h"
#include "dsp/simd.h"

Distortion::Distortion()
{
    // The cutoff comes first because setHighPassCoefficients reads it back from the filter.
    highPass.setCutoff(250.0);
    setHighPassCoefficients();
    lowPass.setCutoff(2000.0);
    dcBlock.kernel.rule = OnePoleSection::Rule::DCBlock;
    dcBlock.setCutoff(35.0);
}

// k = tan(pi f); g = 1 / (k + 1): y[n] = g (x[n] − x[n−1]) − a1 y[n−1].
void Distortion::setHighPassCoefficients()
{
    // b0 + b1 = 0 removes DC, while the gain at half the sampling rate is 1. At a quarter of the
    // rate k = 1, which gives b0 = 0.5, b1 = -0.5 and a1 = 0.
    const double k = filter_detail::tanLookup(filter_detail::normalizedFrequency(highPass.cutoff, highPass.invSampleRate));
    const double g = 1.0 / (k + 1.0);
    highPass.kernel.b0 = g;
    highPass.kernel.b1 = -g;
    highPass.kernel.a1 = (k - 1.0) * g;
}

void Distortion::prepareEffect(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize)
{
    sampleRate = rate.get();
    mixRamp.rate = sampleRate;
    const auto n = static_cast<std::size_t>(blockSize);
    mixRamp.values.resize(n);
    mixRamp.length = blockSize;
    wetPath.resize(2, blockSize);
    gains.capacity = blockSize;
    gains.dryStorage.resize(n);
    gains.wetStorage.resize(n);
    gains.length = blockSize;
    // Resizing may move the storage, so the spans are taken again afterwards.
    gains.dry = std::span<double>(gains.dryStorage).first(n);
    gains.wet = std::span<double>(gains.wetStorage).first(n);

    // A filter keeps its state at an unchanged rate.
    const double before = highPass.sampleRate;
    highPass.prepare(sampleRate);
    if (!(highPass.sampleRate == before))
        setHighPassCoefficients();
    lowPass.prepare(sampleRate);
    dcBlock.prepare(sampleRate);

    oversampling.prepareOversampling(blockSize);
}

void Distortion::setMix(double mix)
{
    if (AudioIsRunning()) {
        // At 22050 Hz this is 529 samples. A new target in mid-ramp starts from the current value,
        // so the mix does not jump.
        mixRamp.remaining = static_cast<std::int32_t>(mixRamp.rate * 0.024);
        mixRamp.target = mix;
        // A very low rate truncates the count to 0, which must not become the divisor.
        if (mixRamp.remaining != 0) {
            mixRamp.step = (mix - mixRamp.current) / mixRamp.remaining;
        } else {
            mixRamp.current = mix;
            mixRamp.step = 0.0;
        }
        return;
    }
    mixRamp.target = mix;
    mixRamp.remaining = 0;
    mixRamp.current = mix;
    mixRamp.step = 0.0;
}

void Distortion::processBuffer(AudioBufferRef<double> io)
{
    // 2500 frames run as 1024, 1024 and 452; an empty block does nothing.
    for (int offset = 0; offset < io.frames; offset += kMaxChunk)
        processChunk(io, offset, std::min(kMaxChunk, io.frames - offset));
}

void Distortion::processChunk(AudioBufferRef<double> io, int offset, int n)
{
    const auto count = static_cast<std::size_t>(n);

    // 1. The mix values of the block; a ramp that ends inside it lands on its
    // target exactly.
    mixRamp.length = n;
    const std::span<double> mixValues = std::span<double>(mixRamp.values).first(count);
    const int k = std::min(mixRamp.remaining, n);
    if (k > 0) {
        const auto head = static_cast<std::size_t>(k);
        // current is the last value already used, so the ramp starts one step past it. From 0 to 1
        // with 4 samples left, a chunk of 3 gets 0.25, 0.5, 0.75 and the next chunk starts with 1.
        simd::ramp(mixValues.first(head), mixRamp.current + mixRamp.step, mixRamp.step);
        mixRamp.remaining -= k;
        if (mixRamp.remaining == 0)
            mixValues[head - 1] = mixRamp.target;
        mixRamp.current = mixValues[head - 1];
    }
    // A ramp that outlasts the chunk has k = n, which leaves nothing to fill here.
    simd::fill(mixValues.subspan(static_cast<std::size_t>(std::max(k, 0))), mixRamp.target);

    // 2.
    gains.length = n;
    gains.dry = std::span<double>(gains.dryStorage).first(count);
    gains.wet = std::span<double>(gains.wetStorage).first(count);

    // 3-4. The wet path, high-passed frame by frame.
    std::span<double> dry[2];
    std::span<double> wet[2];
    for (int c = 0; c < 2; ++c) {
        dry[c] = std::span<double>(io.channels[c] + offset, count);
        wet[c] = wetPath.channel(c).first(count);
        // The copy is taken before the dry samples are delayed in place below; otherwise the wet
        // path would be delayed twice.
        simd::copy(wet[c], std::span<const double>(dry[c]));
    }
    for (std::size_t i = 0; i < count; ++i) {
        wet[0][i] = highPass.tick(wet[0][i], 0);
        wet[1][i] = highPass.tick(wet[1][i], 1);
    }

    // 5-7. Two soft clips at the high rate.
    const AudioBufferRef<double> hi = oversampling.upsample(AudioBufferRef<double>(wetPath.channelPointers(), 2, n));
    for (std::size_t c = 0; c < 2; ++c) {
        const std::span<double> x = hi.channel(c);
        simd::copy_mul(x, std::span<const double>(x), drive1);
        shaper(x);
        simd::copy_mul(x, std::span<const double>(x), drive2);
        shaper(x);
        simd::copy_mul(x, std::span<const double>(x), outputGain);
    }
    const AudioBufferRef<double> lo = oversampling.downsample(hi);

    // 8. Low-pass, then the DC blocker, frame by frame.
    const std::span<double> loL = lo.channel(0);
    const std::span<double> loR = lo.channel(1);
    // Both filters work in place on lo, which the crossfade reads as the wet signal.
    for (std::size_t i = 0; i < count; ++i)
        lowPass.kernel.tick(loL[i], loR[i]);
    for (std::size_t i = 0; i < count; ++i)
        dcBlock.kernel.tick(loL[i], loR[i]);

    // 9. The dry path, delayed by the oversampler's latency.
    for (int c = 0; c < 2; ++c)
        oversampling.delay.channelProcess(c, dry[c], oversampling.latency);

    // 10-11. The crossfade.
    simd::xfade_linear(gains.dry, gains.wet, std::span<const double>(mixValues));
    for (std::size_t c = 0; c < 2; ++c)
        simd::copy_add_products(dry[c], std::span<const double>(dry[c]), std::span<const double>(gains.dry),
                                std::span<const double>(lo.channel(c)), std::span<const double>(gains.wet));
}
