/*
 * Carries audio from a producer thread to the audio callback. pushBuffer cuts a block into pieces,
 * resamples each and pushes the result into the left and right rings; getNextBlock mixes one block
 * from the rings into the output. prepareSource has to run before either side starts, because a
 * ring has no room until it is resized. Neither side waits for the other: samples that do not fit
 * are dropped, and a block that comes too early is skipped.
 */
#include "audio/BufferingAudioSource.h"

#include <algorithm>
#include <cmath>

void AudioRing::resize(std::size_t capacity)
{
    m_read.store(m_write.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_data.assign(capacity, 0.0);
    // Masking stands in for a modulo, which works only for a power of two: capacity 128 gives mask
    // 127, and index 130 lands in slot 2.
    m_mask = capacity == 0 ? 0 : capacity - 1;
    m_write.exchange(0, std::memory_order_acq_rel);
    m_read.exchange(0, std::memory_order_acq_rel);
}

std::size_t AudioRing::push(std::span<const double> x) noexcept
{
    const std::uint64_t w = m_write.load(std::memory_order_relaxed);
    const std::uint64_t r = m_read.load(std::memory_order_acquire);
    // With capacity 128, w = 130 and r = 10, there are 10 + 128 - 130 = 8 free slots, so a push of
    // 20 samples stores 8.
    const std::uint64_t free = r + m_data.size() - w;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(free, x.size()));
    for (std::size_t i = 0; i < n; ++i)
        m_data[static_cast<std::size_t>((w + i) & m_mask)] = x[i];
    // Stored after the samples, so a consumer that sees the new index also sees the data behind
    // it.
    m_write.store(w + n, std::memory_order_release);
    return n;
}

std::size_t AudioRing::filled() const noexcept
{
    return static_cast<std::size_t>(m_write.load(std::memory_order_acquire) -
                                    m_read.load(std::memory_order_relaxed));
}

template <bool Add>
std::size_t AudioRing::take(std::span<double> dst) noexcept
{
    const std::uint64_t r = m_read.load(std::memory_order_relaxed);
    const std::uint64_t w = m_write.load(std::memory_order_acquire);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(w - r, dst.size()));
    for (std::size_t i = 0; i < n; ++i) {
        const double v = m_data[static_cast<std::size_t>((r + i) & m_mask)];
        if constexpr (Add)
            dst[i] += v;
        else
            dst[i] = v;
    }
    // The slots are handed back only after the copy, or push could overwrite samples still being
    // read.
    m_read.store(r + n, std::memory_order_release);
    return n;
}

std::size_t AudioRing::popAdd(std::span<double> dst) noexcept
{
    return take<true>(dst);
}

std::size_t AudioRing::pop(std::span<double> dst) noexcept
{
    return take<false>(dst);
}

BufferingAudioSource::BufferingAudioSource() = default;
BufferingAudioSource::~BufferingAudioSource() = default;

void BufferingAudioSource::prepareSource(Rate rate, int frames)
{
    sampleRate = rate;
    blockSize = frames;
    resampler.reset();
    // Blocks of 480 frames need 30720 and get 32768; a zero or negative size counts as 1.
    const std::size_t needed = 64 * static_cast<std::size_t>(std::max(frames, 1));
    std::size_t capacity = 1;
    while (capacity < needed)
        capacity *= 2;
    left.resize(capacity);
    right.resize(capacity);
}

void BufferingAudioSource::reset()
{
    resampler.reset();
    left.clear();
    right.clear();
}

AudioBufferRef<double> BufferingAudioSource::bufferRef(int frames)
{
    return AudioBufferRef<double>(m_staging, std::clamp(frames, 0, kStagingFrames));
}

void BufferingAudioSource::pushBuffer(AudioBufferRef<double> input, Rate inputRate)
{
    if (input.channelCount < 2 || input.frames <= 0)
        return;
    resampler.setRates(inputRate, sampleRate);

    // The converter takes at most kStagingFrames input frames and needs
    // frames × ratio + 512 output frames of room in its buffer.
    const double ratio = sampleRate.get() / inputRate.get();
    // At a ratio of 2 a piece is half of kStagingFrames - 512 frames, so its output plus the 512
    // still fits. A ratio that is not finite and positive keeps this full size.
    int chunk = kStagingFrames;
    if (std::isfinite(ratio) && ratio > 0.0)
        chunk = static_cast<int>(std::clamp(std::floor((kStagingFrames - 512) / ratio), 1.0,
                                            static_cast<double>(kStagingFrames)));

    double* pieces[2];
    for (int at = 0; at < input.frames; at += chunk) {
        pieces[0] = input.channels[0] + at;
        pieces[1] = input.channels[1] + at;
        const AudioBufferRef<double> piece(pieces, 2, std::min(chunk, input.frames - at));
        const AudioBufferRef<double> out = resampler.resample(piece);
        if (out.frames <= 0 || out.channelCount < 2)
            continue;
        left.push(out.channel(0));
        right.push(out.channel(1));
    }
}

void BufferingAudioSource::getNextBlock(AudioBufferRef<double> buffer)
{
    const auto frames = static_cast<std::size_t>(std::max(buffer.frames, 0));
    // pushBuffer fills the right ring last, so testing it covers the moment when only the left
    // half of a block has arrived.
    if (right.filled() < frames) {
        ++underruns;
        return;
    }
    underruns = 0;
    // Takes the samples of a channel the buffer lacks; 100 frames are discarded as 64 and 36.
    double scratch[64];
    if (buffer.channelCount >= 1)
        left.popAdd(buffer.channel(0));
    else
        for (std::size_t at = 0; at < frames; at += 64) // keep the channels in step
            left.pop({scratch, std::min<std::size_t>(64, frames - at)});
    if (buffer.channelCount >= 2)
        right.popAdd(buffer.channel(1));
    else
        for (std::size_t at = 0; at < frames; at += 64)
            right.pop({scratch, std::min<std::size_t>(64, frames - at)});
}
