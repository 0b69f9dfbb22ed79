#pragma once
// MidiApp: the application's MIDI object. It keeps the editor panels that are
// open, in registration order, so that changes of the built-in synthesizer's
// parameters reach them. theMidiApp() returns the one instance.
#include <vector>

#include "midi/MidiClient.h"

class MidiApp : public MidiClient
{
public:
    // The newest instance becomes theMidiApp() until it is destroyed.
    MidiApp();
    ~MidiApp() override;
    MidiApp(const MidiApp&) = delete;
    MidiApp& operator=(const MidiApp&) = delete;

    // GUI thread. Registering a panel twice keeps one entry.
    void addPanel(SynthClient* panel);
    void removePanel(SynthClient* panel);
    const std::vector<SynthClient*>& openPanels() const { return m_panels; }

private:
    std::vector<SynthClient*> m_panels;
    MidiApp* m_previous = nullptr;
};

// The application's MIDI object, or null when none exists.
MidiApp* theMidiApp();
