#pragma once
// WaveSynth: the built-in sample-playback synthesizer with which the user
// auditions a waveform: 16 voices playing the zones of one sample list, with
// an amplitude envelope, vibrato, a resonant low-pass filter, chorus, reverb
// and an output volume, and thirteen parameters with their MIDI mapping.
#include "audio/Synth.h"
#include "audio/SynthSample.h"
#include "audio/WaveSynth_Voice.h"

class WaveSynth : public Synth<WaveSynth_Voice>
{
public:
    static constexpr int kVoices = 16;
    static constexpr int kParams = 13;

    // The program plays 16 voices; measurements may build more.
    explicit WaveSynth(int voiceCount = kVoices);
    ~WaveSynth() override;

    int paramCount() const override { return kParams; }
    int mapMidiController(int controller) const override;
    int mapChannelAfterTouch() const override { return global.afterTouchParam; }
    int mapPitchBend() const override { return global.pitchBendParam; }
    std::string_view paramName(int index) const override;

    // GUI thread: replaces the sample list. The old list is freed only once
    // no voice can read it: after the audio thread confirmed a stopped block,
    // or with the stream stopped when it did not answer in time (or with no
    // output at all, with every voice stopped here). The synthesizer is
    // stopped afterwards; `startAfter` starts it again. Returns the old
    // list, which no voice reads any more.
    SynthSamplesOwner replaceSamples(SynthSamplesOwner&& list, bool startAfter = true);
};
