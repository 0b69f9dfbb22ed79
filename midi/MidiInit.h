#pragma once
// The process's client of the platform MIDI service (client name
// "Ferrowin"), created at start-up and disposed of at shutdown. The calls
// go to the MIDI backend (see MidiBackend) unless a replacement is installed
// here (the start-up tests do).
#include <functional>

// Creates the MIDI client and lists the ports; 1 when a MIDI destination
// exists, else 0.
int MIDI_Init();
// Disposes of the MIDI client.
void MIDI_Shutdown();

struct MidiInitBackend
{
    std::function<int()> init;
    std::function<void()> shutdown;
};
// Installs a replacement (an empty member goes to the MIDI backend) and
// returns the previous one.
MidiInitBackend SetMidiInitBackend(MidiInitBackend backend);
