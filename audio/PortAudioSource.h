#pragma once
// PortAudioSource: an audio input device as a source. Its own PortAudio input
// stream pushes what the device records into the buffering part, from which
// the output plays it at the output's rate.
#include <memory>
#include <string>

#include "audio/Audio.h"
#include "audio/BufferingAudioSource.h"
#include "core/Vector.h"

namespace pa {
class Stream;
}
struct PaStreamCallbackTimeInfo;

class PortAudioSource : public BufferingAudioSource
{
public:
    PortAudioSource();
    // The owner calls stop() before destroying a started source.
    ~PortAudioSource() override;

    // The host API's devices with at least one input channel.
    qv::vector<std::string> getSources(int hostApi) const;
    std::string defaultInName(int hostApi) const;

    // Opens and starts the input stream of the device named in `settings`
    // (empty: the host API's default input); a running stream is closed
    // first. False when no device of that host API has that exact name and an
    // input channel, or when PortAudio refuses the stream.
    bool start(Audio::Settings settings);
    // Closes the input stream, then clears the converter and the rings.
    void stop();

    bool isStarted() const;

    double inputRate = 22050.0;
    int inputBlockSize = 2;
    int inputChannels = 0;
    std::unique_ptr<pa::Stream> stream;

private:
    static int callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        unsigned long flags, void* userData);
};
