#pragma once
// WaveSynth_Voice: one voice of the preview synthesizer. At each note-on it
// attaches one KeybankOsc per sample zone that contains the note and the
// velocity (at most 16) and renders them with one pitch curve (note, pitch
// bend, a small per-key detune, vibrato), one amplitude envelope, a velocity
// curve and each zone's tuning, level and pan.
#include <vector>

#include "audio/KeybankOsc.h"
#include "audio/SynthDevice.h"
#include "audio/WaveSynth_Global.h"
#include "dsp/ADSR.h"

class WaveSynth_Voice : public SynthVoice
{
public:
    using Global = WaveSynth_Global;
    static constexpr int kMaxZones = 16;

    WaveSynth_Voice();

    void prepareSource(Rate rate, int blockSize) override;
    void getNextBlock(AudioBufferRef<double> buffer) override;
    void onNoteOn(MidiValue velocity) override;
    void onNoteOff(MidiValue velocity) override;
    void onPedalOn() override;
    void onPedalOff() override;
    void onStop() override;
    bool shouldRetrig() const override { return !keyDown.load(std::memory_order_acquire); }

    int oscillatorCount = 0;
    std::vector<KeybankOsc> oscillators;
    ADSR envelope;

    // The global section of the one synthesizer (set by its constructor).
    static inline WaveSynth_Global* g = nullptr;
};
