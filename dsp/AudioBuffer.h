// The multichannel sample block and its non-owning view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/AlignedAllocator.h"

template <class T>
class AudioBuffer;

// A view of an audio block: an array of channel pointers (which the view does
// not change), the number of channels and the frames the receiver is to
// process. It owns nothing and is valid only while the block it was made from
// is neither resized nor destroyed; receivers use it only during the call that
// received it. Three machine words, passed by value.
template <class T>
struct AudioBufferRef {
    T* const* channels = nullptr;
    std::uint64_t channelCount = 0;
    int frames = 0;

    AudioBufferRef() = default;
    AudioBufferRef(T* const* channelPointers, std::uint64_t count, int frameCount)
        : channels(channelPointers), channelCount(count), frames(frameCount)
    {
    }
    // The whole buffer, or its first `frameCount` frames of every channel.
    AudioBufferRef(AudioBuffer<T>& buffer) // NOLINT(google-explicit-constructor)
        : AudioBufferRef(buffer, buffer.frames())
    {
    }
    AudioBufferRef(AudioBuffer<T>& buffer, int frameCount)
        : channels(buffer.channelPointers()), channelCount(static_cast<std::uint64_t>(buffer.channelCount())),
          frames(frameCount)
    {
    }

    // Channel c: `frames` samples starting at channels[c].
    std::span<T> channel(std::size_t c) const { return {channels[c], static_cast<std::size_t>(frames)}; }
    std::span<T> operator[](std::size_t c) const { return channel(c); }
};

// An owning block of channels × frames samples in one 64-byte aligned
// allocation, channel by channel: channel c starts at element c × frames. A
// channel other than the first starts on a 64-byte boundary only when
// frames × sizeof(T) is a multiple of 64. All samples start at zero. With no
// samples (channels or frames 0) every channel pointer is null.
//
// Not copyable: a copy's channel pointers would have to be rebuilt into a
// second block, and no caller needs one. Moving keeps the block, so the moved-to
// buffer's pointers stay valid; the moved-from buffer is left empty.
template <class T>
class AudioBuffer {
public:
    using Samples = std::vector<T, qv::aligned_allocator<T, 64>>;

    // channels and frames are not negative and their product fits an int.
    // Throws std::bad_alloc or std::length_error when the storage cannot be had.
    AudioBuffer(int channels, int frames) { resize(channels, frames); }

    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    AudioBuffer(AudioBuffer&& other) noexcept
        : m_samples(std::move(other.m_samples)), m_channels(std::move(other.m_channels)),
          m_frames(std::exchange(other.m_frames, 0))
    {
        other.leaveEmpty();
    }
    AudioBuffer& operator=(AudioBuffer&& other) noexcept
    {
        if (this != &other) {
            m_samples = std::move(other.m_samples);
            m_channels = std::move(other.m_channels);
            m_frames = std::exchange(other.m_frames, 0);
            other.leaveEmpty();
        }
        return *this;
    }

    // Members are released in reverse order: the pointers, then the block.
    ~AudioBuffer() = default;

    // Brings the buffer to a new shape. Existing samples keep their indices in
    // the block and new ones are zero, but as the channel boundaries move the
    // samples carry no meaning afterwards; the block may move, so every view
    // made before is invalid.
    void resize(int channels, int frames)
    {
        const std::size_t total = static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames);
        if (total == 0)
            Samples().swap(m_samples);
        else
            m_samples.resize(total);
        m_channels.resize(static_cast<std::size_t>(channels));
        for (std::size_t c = 0; c < m_channels.size(); ++c)
            m_channels[c] = total == 0 ? nullptr : m_samples.data() + c * static_cast<std::size_t>(frames);
        m_frames = frames;
    }

    int channelCount() const { return static_cast<int>(m_channels.size()); }
    int frames() const { return m_frames; }

    // The array of channel pointers that views carry.
    T* const* channelPointers() const { return m_channels.data(); }

    std::span<T> channel(int c) { return {m_channels[static_cast<std::size_t>(c)], frameSize()}; }
    std::span<const T> channel(int c) const { return {m_channels[static_cast<std::size_t>(c)], frameSize()}; }

    // The whole block, channel after channel.
    std::span<T> samples() { return m_samples; }
    std::span<const T> samples() const { return m_samples; }

    AudioBufferRef<T> ref() { return AudioBufferRef<T>(*this); }
    AudioBufferRef<T> ref(int frames) { return AudioBufferRef<T>(*this, frames); }

private:
    std::size_t frameSize() const { return static_cast<std::size_t>(m_frames); }

    void leaveEmpty() noexcept
    {
        m_samples.clear();
        m_channels.clear();
    }

    Samples m_samples;
    std::vector<T*> m_channels;
    int m_frames = 0;
};
