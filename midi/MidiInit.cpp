#include "midi/MidiInit.h"

#include "midi/MidiBackend.h"
#include "midi/MidiPort.h"

#include <utility>

namespace {
MidiInitBackend& replacement()
{
    static MidiInitBackend current;
    return current;
}
} // namespace

int MIDI_Init()
{
    if (replacement().init)
        return replacement().init();
    // A client that cannot be created shows later as ports that do not open.
    GetMidiBackend().createClient("Ferrowin");
    return InitMidiPorts() ? 1 : 0;
}

void MIDI_Shutdown()
{
    if (replacement().shutdown)
        replacement().shutdown();
    else
        GetMidiBackend().disposeClient();
}

MidiInitBackend SetMidiInitBackend(MidiInitBackend next)
{
    return std::exchange(replacement(), std::move(next));
}
