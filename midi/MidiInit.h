#pragma once
// The process's client of the platform MIDI service (client name
// "Ferrowin"). Until the ALSA sequencer client is in place, the calls go to a
// replaceable backend that by default does nothing and lists no ports.
#include <functional>

// Creates the MIDI client and lists the ports; returns the listing result.
int MIDI_Init();
// Disposes of the MIDI client.
void MIDI_Shutdown();

struct MidiInitBackend
{
    std::function<int()> init;
    std::function<void()> shutdown;
};
// Installs a backend (an empty member does nothing) and returns the previous.
MidiInitBackend SetMidiInitBackend(MidiInitBackend backend);
