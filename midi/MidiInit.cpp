#include "midi/MidiInit.h"

#include <utility>

namespace {
MidiInitBackend& backend()
{
    static MidiInitBackend current;
    return current;
}
} // namespace

int MIDI_Init()
{
    return backend().init ? backend().init() : 0;
}

void MIDI_Shutdown()
{
    if (backend().shutdown)
        backend().shutdown();
}

MidiInitBackend SetMidiInitBackend(MidiInitBackend next)
{
    return std::exchange(backend(), std::move(next));
}
