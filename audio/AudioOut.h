// Whether the process-wide audio output stream exists.
//
// The envelopes and effects ask this on the thread that changes a level, to
// choose between a 24 ms ramp (output open: sound is playing) and an immediate
// change. The output stream sets the flag after a successful open and clears
// it on close; any thread may read it. The flag is an atomic so that reading
// it while another thread opens or closes the stream is well defined.
//
// Header only: the DSP library, which the audio library builds on, reads it
// without linking the audio library.
#pragma once

#include <atomic>

class AudioOut
{
public:
    // True from a successful open of the output stream to its close.
    static bool isOpen() noexcept { return s_open.load(std::memory_order_acquire); }

    // Called by the output stream right after it opened (true) and when it
    // closes (false).
    static void setOpen(bool open) noexcept { s_open.store(open, std::memory_order_release); }

    // Test hook: forces isOpen() to a value for the lifetime of the object and
    // restores the previous value afterwards.
    class ScopedOpenForTest
    {
    public:
        explicit ScopedOpenForTest(bool open) noexcept : m_previous(isOpen()) { setOpen(open); }
        ~ScopedOpenForTest() { setOpen(m_previous); }
        ScopedOpenForTest(const ScopedOpenForTest&) = delete;
        ScopedOpenForTest& operator=(const ScopedOpenForTest&) = delete;

    private:
        bool m_previous;
    };

private:
    static inline std::atomic<bool> s_open{false};
};
