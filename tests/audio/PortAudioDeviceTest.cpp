// The test environment points ALSA at a null device, so PortAudio finds an
// output device and streams really run even without a sound card.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <portaudio.h>
#include <thread>

namespace {

// Opens a stereo stream on PortAudio's default output with a callback that writes silence, and
// passes once PortAudio's own thread has raised the atomic block counter.
std::atomic<long> g_blocks{0};

int silence(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
            PaStreamCallbackFlags, void*)
{
    // The stream is opened with paNonInterleaved, so output points to an array with one buffer per
    // channel. Without that flag it would be a single buffer of mixed frames.
    float** out = static_cast<float**>(output);
    for (unsigned long i = 0; i < frames; ++i)
        out[0][i] = out[1][i] = 0.0f;
    ++g_blocks;
    return paContinue;
}

} // namespace

TEST(PortAudioDevice, NullDeviceGivesARunningOutputStream)
{
    ASSERT_EQ(Pa_Initialize(), paNoError);
    const PaDeviceIndex dev = Pa_GetDefaultOutputDevice();
    ASSERT_NE(dev, paNoDevice) << "no output device; is ALSA_CONFIG_PATH set?";
    const PaDeviceInfo* info = Pa_GetDeviceInfo(dev);
    ASSERT_NE(info, nullptr);
    EXPECT_GE(info->maxOutputChannels, 2);

    PaStreamParameters out{};
    out.device = dev;
    out.channelCount = 2;
    out.sampleFormat = paFloat32 | paNonInterleaved;
    out.suggestedLatency = info->defaultLowOutputLatency;
    PaStream* stream = nullptr;
    ASSERT_EQ(Pa_OpenStream(&stream, nullptr, &out, 44100, 256, paNoFlag, silence, nullptr), paNoError);
    ASSERT_EQ(Pa_StartStream(stream), paNoError);
    // Polls at most 200 times with 5 ms between, about one second, and goes on as soon as one
    // block has come. The check below tells a start from a time-out.
    for (int i = 0; i < 200 && g_blocks.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(g_blocks.load(), 0);
    EXPECT_EQ(Pa_StopStream(stream), paNoError);
    EXPECT_EQ(Pa_CloseStream(stream), paNoError);
    Pa_Terminate();
}
