#pragma once
// MidiPanel: what the MIDI application needs of an editor panel. Panels
// registered with theMidiApp() see every message the device receives and
// sends, always on the GUI thread, and the address items it announces; only
// a panel with MIDI controls is registered. Panels also hear about the
// built-in synthesizer's parameters (SynthClient).
#include "midi/MidiClient.h"

#include <string>

class MidiPanel : public SynthClient
{
public:
    ~MidiPanel() override = default;

    // Whether the panel has MIDI controls; one without is never registered.
    virtual bool hasMidiControls() const = 0;

    virtual void onReceive(MidiInPort&, MidiMessage) {}
    virtual void onReceive(MidiInPort&, const Sysex&) {}
    virtual void onReceive(MidiInPort&, Patch, int /*channel*/) {}
    virtual void onReceive(MidiInPort&, NrpnMessage, int /*channel*/) {}
    virtual void onSend(MidiOutPort&, MidiMessage) {}
    virtual void onSend(MidiOutPort&, const Sysex&) {}
    virtual void onSend(MidiOutPort&, Patch, int /*channel*/) {}
    virtual void onSend(MidiOutPort&, NrpnMessage, int /*channel*/) {}
    virtual void setAddressItems(unsigned /*address*/, const std::string& /*text*/) {}
};
