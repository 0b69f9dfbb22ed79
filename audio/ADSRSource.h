#pragma once
// ADSRSource: a voice whose note and pedal events drive an amplitude
// envelope with the shared attack, decay and release curves. It renders
// nothing itself; voices derive from it.
//
// The envelope belongs to the audio thread. Note and pedal events arrive on
// other threads (GUI, MIDI), so they are queued lock-free and applied, in
// the order they came, at the start of the next block (applyEvents), or by
// onStop, which runs where no block can render.
#include <atomic>
#include <cstdint>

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
    // The next note starts from silence. Applies the queued events first.
    void onStop() override;

    // Audio thread (or where no block renders): applies the queued events to
    // the envelope in their order.
    void applyEvents();

    ADSR envelope;

private:
    enum Event : std::uint64_t { KeyOn = 1, KeyOff = 2, PedalOn = 3, PedalOff = 4 };
    // Any thread: queues an event. The queue holds 15 events; past that the
    // oldest is dropped (the later events decide the envelope's state).
    void post(Event event);

    // Bits 0-3: the count; event i in bits 4 + 4i.
    std::atomic<std::uint64_t> m_events{0};
};
