// AudioOut: the one output stream of the process, which pulls one audio
// source from its callback. Whether it is open is the flag of
// dsp/AudioRunning.h, which the stream sets and isOpen() reads.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "audio/Audio.h"
#include "core/StrongType.h"
#include "core/Vector.h"
#include "dsp/AudioRunning.h"

class IAudioSource;
struct PaStreamCallbackTimeInfo;

class AudioOut
{
public:
    // True from a successful open of the output stream to its close.
    static bool isOpen() noexcept { return AudioIsRunning(); }

    // Called by the output stream right after it opened (true) and when it
    // closes (false).
    static void setOpen(bool open) noexcept { SetAudioRunning(open); }

    // ---- The output stream (GUI thread) ----------------------------------
    // Closes a running stream, then opens the settings' device (the host
    // API's default output when the name is empty) with two float channels of
    // `bufferSize` frames, after preparing the source with the device's rate.
    // False leaves the output closed.
    static bool open(Audio::Settings settings);
    // Stops the stream (returning after its last callback) and closes it.
    static void close();
    // Sets the source the callback plays (not owned); returns the previous
    // one. Only while no stream is open.
    static IAudioSource* setAudioSource(IAudioSource* source);
    static qv::vector<std::string> outputDevices(int hostApi);
    static std::string defaultOutName(int hostApi);
    // The preparation step of open: rate, buffer and the source's preparation.
    static void prepareToPlay(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize);
    // The sample rate of the open stream (22050 before the first open).
    static double sampleRate();

    // Hand-overs to the audio thread that were not answered in time complete
    // on the calling thread only while no callback can run: this stops a
    // running stream (returning after its last callback), and resumeStream
    // starts it again. Both do nothing while no stream is open.
    static bool suspendStream();
    static void resumeStream();

    // The stream callback (audio thread).
    static int callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        unsigned long flags, void* userData);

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
};

// How long a thread waits for the audio thread to answer a hand-over.
inline constexpr std::chrono::milliseconds AudioTimeout() noexcept
{
    return std::chrono::milliseconds(250);
}
