#pragma once
// ADSRSource: a voice whose note and pedal events drive an amplitude
// envelope with the shared attack, decay and release curves. It renders
// nothing itself; voices derive from it.
#include "audio/SynthDevice.h"
#include "dsp/ADSR.h"

class ADSRSource : public SynthVoice
{
public:
    ADSRSource();
    ~ADSRSource() override = default;

    // Hands the rate to the envelope, which recomputes its increments.
    void prepareSource(Rate sampleRate, int blockSize) override;

    // keyOn only when the voice retriggers; otherwise the envelope runs on.
    void onNoteOn(MidiValue velocity) override;
    void onNoteOff(MidiValue velocity) override;
    void onPedalOn() override;
    void onPedalOff() override;
    // The next note starts from silence.
    void onStop() override;

    ADSR envelope;
};
