#pragma once
// Whether the process-wide audio output stream is open.
//
// The envelopes and effects ask this on the thread that changes a level, to
// choose between a 24 ms ramp (output open: sound is playing) and an immediate
// change. The output stream (AudioOut, in the audio library above this one)
// sets the flag after a successful open and clears it on close; any thread
// may read it. It lives here, below both libraries, so that the signal path
// can read it without depending on the output stream.
#include <atomic>

namespace audio_running_detail {
inline std::atomic<bool> open{false};
} // namespace audio_running_detail

// True from a successful open of the output stream to its close.
inline bool AudioIsRunning() noexcept
{
    return audio_running_detail::open.load(std::memory_order_acquire);
}

// Set by the output stream only (and by tests standing in for it).
inline void SetAudioRunning(bool open) noexcept
{
    audio_running_detail::open.store(open, std::memory_order_release);
}
