// Standard MIDI files through MIDI_Document::fromFile, then a few seconds
// of playback steps (no device: nothing is sent) and the time texts.
#include "fuzz/FuzzSupport.h"
#include "midi/MIDI_Document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MIDI_Document document(nullptr);
    if (!document.fromFile(fuzz::writeInput(data, size, "input.mid")))
        return 0;
    const double step = document.time_to_ticks(0.002);
    for (int i = 0; i < 1000; ++i)
        document.playTimer(step);
    (void)document.printCurrentMidiTime();
    (void)document.printMidiDuration(document.position());
    (void)document.getPeriodNotes(0, 0, document.maxTick(), 0, 127);
    for (const MidiTrack& track : document.tracks)
        for (std::size_t i = 0; i < track.events.size() && i < 64; ++i)
            (void)track.events[i].toString(&document);
    return 0;
}
