/*
 * Reaches host APIs, devices and streams through one replaceable backend, PortAudio itself by
 * default. The name queries ask the backend for a host API or device and keep only devices that
 * belong to the host API in question. A stream is opened, started and only then stored, and
 * closing runs the same steps backwards. The current backend is a plain global without a lock, so
 * it must not be swapped while other threads use it.
 */
#include "audio/portaudio_p.h"

#include <chrono>
#include <thread>

namespace pa {

namespace {

// Forwards each call and copies PortAudio's records into the layer's own structs, so callers hold
// no pointers into memory that PortAudio owns. Null names become empty strings, and a failed query
// leaves `out` untouched.
class PortAudioBackend final : public Backend
{
public:
    int initialize() override { return Pa_Initialize(); }
    int terminate() override { return Pa_Terminate(); }
    int hostApiCount() override { return Pa_GetHostApiCount(); }
    bool hostApiInfo(int index, HostApi& out) override
    {
        const PaHostApiInfo* info = Pa_GetHostApiInfo(index);
        if (!info)
            return false;
        out.type = info->type;
        out.name = info->name ? info->name : "";
        out.defaultOutput = info->defaultOutputDevice;
        out.defaultInput = info->defaultInputDevice;
        return true;
    }
    int deviceCount() override { return Pa_GetDeviceCount(); }
    bool deviceInfo(int index, Device& out) override
    {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (!info)
            return false;
        out.name = info->name ? info->name : "";
        out.hostApi = info->hostApi;
        out.maxInputChannels = info->maxInputChannels;
        out.maxOutputChannels = info->maxOutputChannels;
        out.defaultSampleRate = info->defaultSampleRate;
        return true;
    }
    int openStream(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output, double rate,
                   unsigned long frames, PaStreamCallback* callback, void* userData) override
    {
        return Pa_OpenStream(stream, input, output, rate, frames, paNoFlag, callback, userData);
    }
    int startStream(PaStream* stream) override { return Pa_StartStream(stream); }
    int stopStream(PaStream* stream) override { return Pa_StopStream(stream); }
    int closeStream(PaStream* stream) override { return Pa_CloseStream(stream); }
};

// Null stands for the PortAudio backend; the pointer is not owned.
Backend* g_backend = nullptr;

std::string deviceNameIf(int hostApi, bool output)
{
    HostApi api;
    if (!backend().hostApiInfo(hostApi, api))
        return {};
    const int index = output ? api.defaultOutput : api.defaultInput;
    // A negative index means the host API has no default device in this direction.
    if (index < 0)
        return {};
    Device dev;
    if (!backend().deviceInfo(index, dev) || dev.hostApi != hostApi)
        return {};
    return dev.name;
}

qv::vector<std::string> deviceNames(int hostApi, bool output)
{
    qv::vector<std::string> names;
    // PortAudio reports errors as negative counts; the loop then does not run and the list is
    // empty.
    const int count = backend().deviceCount();
    for (int i = 0; i < count; ++i) {
        Device dev;
        if (!backend().deviceInfo(i, dev) || dev.hostApi != hostApi)
            continue;
        // A device with one input and one output is listed for input only.
        if (output ? dev.maxOutputChannels >= 2 : dev.maxInputChannels >= 1)
            names.push_back(dev.name);
    }
    return names;
}

} // namespace

Backend& portAudioBackend()
{
    // Built on first use, so it can be called during static initialization as well.
    static PortAudioBackend instance;
    return instance;
}

Backend& backend()
{
    return g_backend ? *g_backend : portAudioBackend();
}

Backend* setBackend(Backend* b)
{
    // May be null, which can be passed back later to restore PortAudio.
    Backend* previous = g_backend;
    g_backend = b;
    return previous;
}

int apiType(int hostApi)
{
    HostApi api;
    return backend().hostApiInfo(hostApi, api) ? api.type : -1;
}

std::string apiDefaultOutputName(int hostApi)
{
    return deviceNameIf(hostApi, true);
}

std::string apiDefaultInputName(int hostApi)
{
    return deviceNameIf(hostApi, false);
}

qv::vector<std::string> apiOutputDeviceNames(int hostApi)
{
    return deviceNames(hostApi, true);
}

qv::vector<std::string> apiInputDeviceNames(int hostApi)
{
    return deviceNames(hostApi, false);
}

bool Stream::open(Type type, qv::strong_type<double, qv__strong_Frequency> rate, int frames,
                  PaStreamParameters* params, PaStreamCallback* callback, void* userData)
{
    close();
    // Written into the caller's parameters. Non-interleaved means the callback gets an array of
    // channel pointers, not one mixed buffer.
    params->sampleFormat = paFloat32 | paNonInterleaved;
    // One of the two stays null, so a stream runs in a single direction.
    const PaStreamParameters* input = type == Input ? params : nullptr;
    const PaStreamParameters* output = type == Output ? params : nullptr;
    PaStream* stream = nullptr;
    // 0 lets PortAudio choose the buffer size, which may then vary between callbacks; a negative
    // count cast directly would become a huge one.
    const unsigned long perBuffer = frames > 0 ? static_cast<unsigned long>(frames) : 0;
    int err = backend().openStream(&stream, input, output, rate.get(), perBuffer, callback, userData);
    // `input` or `output` points at `params`, so clearing the field here changes what the second
    // try passes. The caller's structure keeps the null afterwards.
    if (err != paNoError && params->hostApiSpecificStreamInfo) {
        params->hostApiSpecificStreamInfo = nullptr;
        stream = nullptr;
        err = backend().openStream(&stream, input, output, rate.get(), perBuffer, callback, userData);
    }
    if (err != paNoError || !stream)
        return false;
    if (backend().startStream(stream) != paNoError) {
        // m_stream is not set yet, so close() could not release this stream later.
        backend().closeStream(stream);
        return false;
    }
    // The callback may already be running before this assignment, so it must not rely on handle()
    // or isOpen().
    m_stream = stream;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Stream::close()
{
    // Makes repeated calls harmless, including the one from the destructor.
    if (!m_stream)
        return;
    // Stopping comes first: it lets pending buffers finish and the last callback return, after
    // which the callback's user data is no longer used.
    backend().stopStream(m_stream);
    backend().closeStream(m_stream);
    m_stream = nullptr;
}

} // namespace pa
