/*
 * Finds an input device by name, opens a PortAudio stream on it and feeds what it records into the
 * inherited buffering. start always goes through stop, so no callback runs while the device fields
 * change. The callback converts the float channels to double stereo in the staging block and
 * pushes them piece by piece.
 */
#include "audio/PortAudioSource.h"

#include <algorithm>

#include "audio/portaudio_p.h"

PortAudioSource::PortAudioSource() : stream(std::make_unique<pa::Stream>()) {}

bool PortAudioSource::isStarted() const { return stream->isOpen(); }

PortAudioSource::~PortAudioSource()
{
    stream.reset(); // closes a stream the owner left open before the rings go
}

qv::vector<std::string> PortAudioSource::getSources(int hostApi) const
{
    return pa::apiInputDeviceNames(hostApi);
}

std::string PortAudioSource::defaultInName(int hostApi) const
{
    return pa::apiDefaultInputName(hostApi);
}

void PortAudioSource::stop()
{
    // The stream first: its callback may be pushing until it is closed.
    stream->close();
    reset();
}

bool PortAudioSource::start(Audio::Settings settings)
{
    stop();
    if (settings.deviceName.empty())
        settings.deviceName = pa::apiDefaultInputName(settings.apiIndex);

    auto& backend = pa::backend();
    const int count = backend.deviceCount();
    // PortAudio reports errors as negative counts, so this covers both a failure and a machine
    // without devices.
    if (count <= 0)
        return false;
    int found = -1;
    pa::Device device;
    for (int i = 0; i < count; ++i) {
        pa::Device d;
        if (!backend.deviceInfo(i, d))
            continue;
        // The host API is compared too, since the same device name can appear under several of
        // them; the first match wins.
        if (d.hostApi == settings.apiIndex && d.name == settings.deviceName && d.maxInputChannels >= 1) {
            found = i;
            device = d;
            break;
        }
    }
    if (found < 0)
        return false;

    // Set before the stream opens, because the callback reads the rate and channel count. The rate
    // is the device's own default, passed on with each push.
    inputRate = device.defaultSampleRate;
    inputBlockSize = settings.bufferSize;
    inputChannels = device.maxInputChannels;

    PaStreamParameters params{};
    params.device = found;
    params.channelCount = inputChannels;
    params.suggestedLatency = 0.0;
    params.hostApiSpecificStreamInfo = nullptr;
    return stream->open(pa::Stream::Input, qv::strong_type<double, qv__strong_Frequency>(inputRate), settings.bufferSize,
                        &params, &PortAudioSource::callback, this);
}

int PortAudioSource::callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                              unsigned long, void* userData)
{
    auto* self = static_cast<PortAudioSource*>(userData);
    // The input is read as an array of channel pointers, one separate run of samples per channel,
    // not interleaved frames.
    const auto* const* in = static_cast<const float* const*>(input);
    if (in == nullptr || self->inputChannels < 1)
        return paContinue;
    const Rate rate(self->inputRate);

    // A long callback goes through the staging block in pieces.
    unsigned long done = 0;
    while (done < frames) {
        const int n = static_cast<int>(std::min<unsigned long>(frames - done, kStagingFrames));
        AudioBufferRef<double> staging = self->bufferRef(n);
        const float* l = in[0] + done;
        // A mono device feeds both sides from its one channel; channels beyond the second are
        // ignored.
        const float* r = self->inputChannels >= 2 ? in[1] + done : l;
        double* dl = staging.channels[0];
        double* dr = staging.channels[1];
        for (int i = 0; i < n; ++i) {
            dl[i] = static_cast<double>(l[i]);
            dr[i] = static_cast<double>(r[i]);
        }
        self->pushBuffer(staging, rate);
        done += static_cast<unsigned long>(n);
    }
    return paContinue;
}
