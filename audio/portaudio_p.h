#pragma once
// The thin layer over PortAudio, private to audio/: host APIs and their
// devices by name (`pa::`) and the stream wrapper `pa::Stream`. The rest of
// the program reaches host APIs and settings through audio/Audio.h.
//
// Every PortAudio call goes through `pa::Backend`, a small seam: the program
// uses PortAudio itself (ALSA on Linux), tests install a scripted backend with
// an audio thread they drive themselves.
#include <memory>
#include <portaudio.h>
#include <string>

#include "core/StrongType.h"
#include "core/Vector.h"

namespace pa {

// What the layer needs of a host API and of a device.
struct HostApi
{
    int type = 0;            // PaHostApiTypeId
    std::string name;
    int defaultOutput = -1;  // device index or -1
    int defaultInput = -1;
};

struct Device
{
    std::string name;
    int hostApi = -1;
    int maxInputChannels = 0;
    int maxOutputChannels = 0;
    double defaultSampleRate = 0.0;
};

// The PortAudio calls, one virtual each. Return codes are PortAudio's
// (paNoError is 0).
class Backend
{
public:
    virtual ~Backend() = default;
    virtual int initialize() = 0;
    virtual int terminate() = 0;
    virtual int hostApiCount() = 0;
    // False when there is no such host API.
    virtual bool hostApiInfo(int index, HostApi& out) = 0;
    virtual int deviceCount() = 0;
    // False when PortAudio has no information for the index.
    virtual bool deviceInfo(int index, Device& out) = 0;
    virtual int openStream(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output,
                           double rate, unsigned long frames, PaStreamCallback* callback, void* userData) = 0;
    virtual int startStream(PaStream* stream) = 0;
    // Returns once the last callback has returned.
    virtual int stopStream(PaStream* stream) = 0;
    virtual int closeStream(PaStream* stream) = 0;
};

// The backend in use: PortAudio unless a test installed another.
Backend& backend();
// Installs `b` (not owned; null restores PortAudio) and returns the previous
// one. Only while no stream is open.
Backend* setBackend(Backend* b);
// The PortAudio backend.
Backend& portAudioBackend();

int apiType(int hostApi);
std::string apiDefaultOutputName(int hostApi);
std::string apiDefaultInputName(int hostApi);
// Names of the host API's devices with at least 2 output (1 input) channels,
// in PortAudio's device order.
qv::vector<std::string> apiOutputDeviceNames(int hostApi);
qv::vector<std::string> apiInputDeviceNames(int hostApi);

// One PortAudio stream, null while none is open.
class Stream
{
public:
    enum Type
    {
        Input = 0,
        Output = 1,
    };

    Stream() = default;
    ~Stream() { close(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Opens and starts a stream of 32-bit float non-interleaved samples.
    // A failed open whose parameters carry host-specific information is tried
    // once more without it. False leaves no stream open.
    bool open(Type type, qv::strong_type<double, qv__strong_Frequency> rate, int frames, PaStreamParameters* params,
              PaStreamCallback* callback, void* userData);
    // Stops (waiting for the last callback) and closes an open stream.
    void close();

    bool isOpen() const { return m_stream != nullptr; }
    PaStream* handle() const { return m_stream; }

private:
    PaStream* m_stream = nullptr;
};

} // namespace pa
