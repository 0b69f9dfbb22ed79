#pragma once
// BufferingAudioSource: a source fed from outside the audio callback. A
// producer thread pushes blocks at any sample rate; they are converted to the
// output's rate and kept in two lock-free rings, one per channel, from which
// the audio thread takes one block per call.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/IAudioSource.h"
#include "core/AlignedAllocator.h"
#include "dsp/AudioBuffer.h"
#include "dsp/Resampler.h"

// A single-producer, single-consumer ring of doubles. The indexes only grow
// (a position is the index masked); the filled count is write − read. The
// producer advances `write` only, the consumer `read` only, each publishing
// with release and reading the other's with acquire.
class AudioRing
{
public:
    // Capacity: a power of two. Only while neither side runs.
    void resize(std::size_t capacity);
    // Only while neither side runs: read := write.
    void clear() { m_read.store(m_write.load(std::memory_order_relaxed), std::memory_order_relaxed); }

    std::size_t capacity() const { return m_data.size(); }

    // Producer: stores as many leading samples of x as fit and returns that
    // count; the rest is dropped.
    std::size_t push(std::span<const double> x) noexcept;
    // Consumer: the samples available to read.
    std::size_t filled() const noexcept;
    // Consumer: adds min(filled, dst.size()) samples into dst and returns the
    // count taken.
    std::size_t popAdd(std::span<double> dst) noexcept;
    // Consumer: copies instead of adding.
    std::size_t pop(std::span<double> dst) noexcept;

private:
    template <bool Add>
    std::size_t take(std::span<double> dst) noexcept;

    alignas(128) std::atomic<std::uint64_t> m_write{0};
    alignas(128) std::atomic<std::uint64_t> m_read{0};
    alignas(128) std::vector<double, qv::aligned_allocator<double, 64>> m_data;
    std::uint64_t m_mask = 0;
};

class BufferingAudioSource : public IAudioSource
{
public:
    static constexpr int kStagingFrames = Resampler::kBufferFrames;

    BufferingAudioSource();
    ~BufferingAudioSource() override;
    BufferingAudioSource(const BufferingAudioSource&) = delete;
    BufferingAudioSource& operator=(const BufferingAudioSource&) = delete;

    // Rings of the smallest power of two not below 64 × blockSize frames,
    // emptied; the converter's history cleared.
    void prepareSource(Rate rate, int blockSize) override;
    // Audio thread: adds one block from the rings; with too little buffered
    // it adds nothing, takes nothing and counts an underrun.
    void getNextBlock(AudioBufferRef<double> buffer) override;

    // Producer thread: converts `input` (two channels or more; only the first
    // two are used) from `inputRate` to the prepared rate and stores what
    // fits in the rings. A long block is converted in pieces the converter
    // can take whole.
    void pushBuffer(AudioBufferRef<double> input, Rate inputRate);

    // A two-channel staging block of `frames` frames (at most
    // kStagingFrames) for a producer to fill and hand to pushBuffer.
    AudioBufferRef<double> bufferRef(int frames);

    // Clears the converter's history and empties both rings (while neither
    // side runs).
    void reset();

    Rate sampleRate{22050.0};
    int blockSize = 2;
    Resampler resampler{2};
    AudioRing left;
    AudioRing right;
    int underruns = 0; // consecutive blocks that found too little data

private:
    AudioBuffer<double> m_staging{2, kStagingFrames};
};
