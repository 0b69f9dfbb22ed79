/*
 * Runs one stereo output stream that pulls blocks of doubles from a source and hands them to
 * PortAudio as floats. The control methods and the callback share one static state without a lock,
 * so the order of calls matters: the source is set while no stream is open, and open() prepares
 * the buffer and source before the stream exists. From then on the callback fills that buffer
 * block by block until close() or suspendStream() stops it.
 */
#include "audio/AudioOut.h"

#include <algorithm>

#include "audio/IAudioSource.h"
#include "audio/portaudio_p.h"
#include "dsp/AudioBuffer.h"
#include "dsp/simd.h"

namespace {

struct OutputState
{
    pa::Stream stream;
    double rate = 22050.0;
    AudioBuffer<double> buffer{2, 2};
    IAudioSource* source = nullptr;
    bool suspended = false;
};

OutputState& state()
{
    static OutputState s;
    return s;
}

} // namespace

bool AudioOut::open(Audio::Settings settings)
{
    OutputState& s = state();
    // Comes first because the preparation below resizes the buffer that a running callback would
    // be using.
    close();
    if (settings.deviceName.empty())
        settings.deviceName = pa::apiDefaultOutputName(settings.apiIndex);
    const int count = pa::backend().deviceCount();
    if (count <= 0)
        return false;
    int found = -1;
    pa::Device dev;
    for (int i = 0; i < count; ++i) {
        pa::Device info;
        if (!pa::backend().deviceInfo(i, info))
            continue;
        // Names can repeat across host APIs, so the API must match as well; the first match with
        // two outputs is taken.
        if (info.hostApi == settings.apiIndex && info.name == settings.deviceName && info.maxOutputChannels >= 2) {
            found = i;
            dev = info;
            break;
        }
    }
    if (found < 0 || settings.bufferSize <= 0)
        return false;

    // Done before the stream opens, so that the first callback finds the buffer sized and the
    // source prepared.
    prepareToPlay(qv::strong_type<double, qv__strong_Frequency>(dev.defaultSampleRate), settings.bufferSize);

    PaStreamParameters params{};
    params.device = found;
    params.channelCount = 2;
    params.suggestedLatency = 0;
    params.hostApiSpecificStreamInfo = nullptr;
    if (!s.stream.open(pa::Stream::Output, qv::strong_type<double, qv__strong_Frequency>(s.rate), settings.bufferSize,
                       &params, &AudioOut::callback, nullptr))
        return false;
    setOpen(true);
    return true;
}

void AudioOut::close()
{
    OutputState& s = state();
    s.stream.close();
    s.suspended = false;
    setOpen(false);
}

IAudioSource* AudioOut::setAudioSource(IAudioSource* source)
{
    return std::exchange(state().source, source);
}

qv::vector<std::string> AudioOut::outputDevices(int hostApi)
{
    return pa::apiOutputDeviceNames(hostApi);
}

std::string AudioOut::defaultOutName(int hostApi)
{
    return pa::apiDefaultOutputName(hostApi);
}

void AudioOut::prepareToPlay(qv::strong_type<double, qv__strong_Frequency> rate, int blockSize)
{
    OutputState& s = state();
    s.rate = rate.get();
    s.buffer.resize(2, blockSize);
    if (s.source)
        s.source->prepareSource(rate, blockSize);
}

double AudioOut::sampleRate()
{
    return state().rate;
}

bool AudioOut::suspendStream()
{
    OutputState& s = state();
    // True is returned only when this call stopped the stream, which tells the caller whether a
    // resume is its to make.
    if (!s.stream.isOpen() || s.suspended)
        return false;
    pa::backend().stopStream(s.stream.handle());
    s.suspended = true;
    return true;
}

void AudioOut::resumeStream()
{
    OutputState& s = state();
    if (!s.stream.isOpen() || !s.suspended)
        return;
    s.suspended = false;
    pa::backend().startStream(s.stream.handle());
}

int AudioOut::callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                       unsigned long, void*)
{
    OutputState& s = state();
    // The output is not interleaved: it is an array with one pointer per channel.
    float* const* out = static_cast<float* const*>(output);
    const unsigned long capacity = static_cast<unsigned long>(std::max(s.buffer.frames(), 0));
    unsigned long done = 0;
    // The host may ask for more than the buffer holds: 1200 frames with a capacity of 512 are
    // rendered as 512, 512 and 176.
    while (done < frames) {
        // An empty buffer would give blocks of 0 frames and the loop would never end, so the whole
        // request is filled with silence.
        if (capacity == 0) {
            std::fill(out[0], out[0] + frames, 0.0f);
            std::fill(out[1], out[1] + frames, 0.0f);
            break;
        }
        const int n = static_cast<int>(std::min(capacity, frames - done));
        AudioBufferRef<double> block(s.buffer, n);
        // Cleared for each block, so that without a source the output is silence and not the
        // previous block again.
        simd::zero(block[0]);
        simd::zero(block[1]);
        if (s.source)
            s.source->getNextBlock(block);
        // Limited to full scale while still in doubles, before the conversion to the device's
        // floats.
        simd::clamp(block[0], -1.0, 1.0);
        simd::clamp(block[1], -1.0, 1.0);
        simd::convert(std::span<float>(out[0] + done, static_cast<std::size_t>(n)), block[0]);
        simd::convert(std::span<float>(out[1] + done, static_cast<std::size_t>(n)), block[1]);
        done += static_cast<unsigned long>(n);
    }
    return paContinue;
}
