#pragma once
// A scripted stand-in for PortAudio: host APIs and devices from a table, and
// a stream whose callback runs only when the test pumps it, either directly
// or from a test-owned "audio thread". Stopping the stream waits for a
// running callback, as PortAudio does.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/portaudio_p.h"

namespace testsupport {

class FakeAudioBackend : public pa::Backend
{
public:
    std::vector<pa::HostApi> apis{{8, "ALSA", 0, -1}, {7, "OSS", 2, -1}};
    std::vector<pa::Device> devices{
        {"Default", 0, 0, 2, 44100.0},
        {"Mono Out", 0, 0, 1, 48000.0},
        {"OSS Out", 1, 0, 2, 32000.0},
        {"USB Out", 0, 0, 8, 96000.0},
    };
    // Opening fails while host-specific information is present.
    bool failWithHostInfo = false;
    int openError = 0;
    int startError = 0;

    std::vector<std::string> calls; // "open <device>", "start", "stop", "close"
    PaStreamParameters lastParams{};
    double lastRate = 0;
    unsigned long lastFrames = 0;
    int openCount = 0;

    pa::Backend* previous = nullptr;

    FakeAudioBackend() { previous = pa::setBackend(this); }
    ~FakeAudioBackend() override
    {
        stopThread();
        pa::setBackend(previous);
    }

    int initialize() override { return 0; }
    int terminate() override { return 0; }
    int hostApiCount() override { return static_cast<int>(apis.size()); }
    bool hostApiInfo(int index, pa::HostApi& out) override
    {
        if (index < 0 || index >= static_cast<int>(apis.size()))
            return false;
        out = apis[static_cast<std::size_t>(index)];
        return true;
    }
    int deviceCount() override { return static_cast<int>(devices.size()); }
    bool deviceInfo(int index, pa::Device& out) override
    {
        if (index < 0 || index >= static_cast<int>(devices.size()))
            return false;
        out = devices[static_cast<std::size_t>(index)];
        return true;
    }
    int openStream(PaStream** stream, const PaStreamParameters*, const PaStreamParameters* output, double rate,
                   unsigned long frames, PaStreamCallback* cb, void* user) override
    {
        ++openCount;
        lastParams = *output;
        lastRate = rate;
        lastFrames = frames;
        calls.push_back("open " + std::to_string(output->device));
        if (failWithHostInfo && output->hostApiSpecificStreamInfo)
            return paInvalidDevice;
        if (openError)
            return openError;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = cb;
        m_user = user;
        *stream = reinterpret_cast<PaStream*>(this);
        return 0;
    }
    int startStream(PaStream*) override
    {
        calls.push_back("start");
        if (startError)
            return startError;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
        return 0;
    }
    int stopStream(PaStream*) override
    {
        calls.push_back("stop");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        return 0;
    }
    int closeStream(PaStream*) override
    {
        calls.push_back("close");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_callback = nullptr;
        return 0;
    }

    // One callback of `frames` frames into out (two channels); false when no
    // stream runs.
    bool pump(unsigned long frames, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running || !m_callback)
            return false;
        m_left.assign(frames, 99.0f);
        m_right.assign(frames, 99.0f);
        float* chans[2] = {m_left.data(), m_right.data()};
        if (stallMs.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs.exchange(0)));
        m_callback(nullptr, chans, frames, nullptr, 0, m_user);
        ++blocks;
        if (left)
            *left = m_left;
        if (right)
            *right = m_right;
        return true;
    }

    // A test-owned audio thread pumping blocks of `frames` until stopped.
    void startThread(unsigned long frames)
    {
        stopThread();
        m_stop = false;
        m_thread = std::thread([this, frames] {
            while (!m_stop.load()) {
                if (!pump(frames))
                    std::this_thread::yield();
            }
        });
    }
    void stopThread()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic<long> blocks{0};
    // The next callback sleeps this long before rendering.
    std::atomic<int> stallMs{0};

private:
    std::mutex m_mutex;
    PaStreamCallback* m_callback = nullptr;
    void* m_user = nullptr;
    bool m_running = false;
    std::vector<float> m_left, m_right;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

} // namespace testsupport
