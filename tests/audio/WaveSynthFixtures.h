#pragma once
// Sample lists and a rendering rig for the preview synthesizer tests.
#include <cmath>
#include <memory>
#include <numbers>

#include "audio/WaveSynth.h"
#include "dsp/AudioBuffer.h"

namespace testsupport {

// A looping wave of constant value 1.0 over the given keys and velocities.
inline SynthSample dcSample(int lowKey = 0, int highKey = 127, int lowVel = 0, int highVel = 127, double pan = 0.5,
                            int channels = 1)
{
    Wave w;
    w.rate = 44100.0;
    w.channels = channels;
    w.left.assign(1000, 1.0);
    if (channels == 2)
        w.right.assign(1000, 1.0);
    Keybank z;
    z.lowKey = static_cast<uint8_t>(lowKey);
    z.highKey = static_cast<uint8_t>(highKey);
    z.lowVel = static_cast<uint8_t>(lowVel);
    z.highVel = static_cast<uint8_t>(highVel);
    z.loopMode = 1;
    z.loopStart = 0;
    z.loopEnd = 1000;
    z.pan = pan;
    return SynthSample(std::move(w), z);
}

// One second of a sine of `hz` at 44100 Hz (a whole number of periods),
// looping over all of it.
inline SynthSample sineSample(double hz, int rootKey, int channels = 1)
{
    Wave w;
    w.rate = 44100.0;
    w.channels = channels;
    for (int i = 0; i < 44100; ++i) {
        const double v = std::sin(2.0 * std::numbers::pi * hz * i / 44100.0);
        w.left.push_back(v);
        if (channels == 2)
            w.right.push_back(v);
    }
    Keybank z;
    z.rootKey = static_cast<uint8_t>(rootKey);
    z.loopMode = 1;
    z.loopStart = 0;
    z.loopEnd = 44100;
    return SynthSample(std::move(w), z);
}

struct SynthRig
{
    std::unique_ptr<WaveSynth> synth = std::make_unique<WaveSynth>();
    AudioBuffer<double> buffer;
    int blockSize;

    explicit SynthRig(double rate = 44100.0, int block = 512) : buffer(2, block), blockSize(block)
    {
        synth->prepareSource(IAudioSource::Rate(rate), block);
    }
    // One block of the whole synthesizer into a zeroed buffer.
    void block()
    {
        for (double& v : buffer.samples())
            v = 0.0;
        synth->getNextBlock(buffer.ref());
    }
    // One block of a single voice (after the global curves of the block).
    void voiceBlock(WaveSynth_Voice& voice, int frames = -1)
    {
        if (frames < 0)
            frames = blockSize;
        for (double& v : buffer.samples())
            v = 0.0;
        synth->global.tickParams(frames);
        voice.getNextBlock(buffer.ref(frames));
    }
    double left(int i) { return buffer.channel(0)[static_cast<std::size_t>(i)]; }
    double right(int i) { return buffer.channel(1)[static_cast<std::size_t>(i)]; }
};

} // namespace testsupport
