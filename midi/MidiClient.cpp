/*
 * Gives the client interfaces defaults that do nothing, let every send pass and keep the requested
 * channel, so that a class overrides just the calls it needs. The two functions at the end supply
 * one shared receiver and one shared sender with exactly these defaults.
 */
#include "midi/MidiClient.h"

void IMidiReceiver::drvReceive(MidiInPort&, MidiMessage) {}
void IMidiReceiver::drvReceive(MidiInPort&, std::span<const uint8_t>) {}
void IMidiReceiver::MidiReceive() {}
void IMidiReceiver::onReceive(MidiInPort&, MidiMessage) {}
void IMidiReceiver::onReceive(MidiInPort&, const Sysex&) {}
void IMidiReceiver::onReceive(MidiInPort&, Patch, int) {}
void IMidiReceiver::onReceive(MidiInPort&, NrpnMessage, int) {}

void IMidiSender::onDrvSend(MidiOutPort&, MidiMessage) {}
void IMidiSender::onDrvSend(MidiOutPort&, std::span<const uint8_t>) {}
void IMidiSender::onError() {}
void IMidiSender::waitSysex(std::span<const uint8_t>) {}
bool IMidiSender::canSend(MidiOutPort&, MidiMessage&, SendMethod) { return true; }
bool IMidiSender::canSend(MidiOutPort&, Sysex&, SendMethod) { return true; }
bool IMidiSender::canSend(MidiOutPort&, Patch&, int, SendMethod) { return true; }
bool IMidiSender::canSend(MidiOutPort&, NrpnMessage, int, SendMethod) { return true; }
void IMidiSender::onSend(MidiOutPort&, MidiMessage) {}
void IMidiSender::onSend(MidiOutPort&, const Sysex&) {}
void IMidiSender::onSend(MidiOutPort&, Patch, int) {}
void IMidiSender::onSend(MidiOutPort&, NrpnMessage, int) {}
int IMidiSender::deviceId() const { return 127; }
int IMidiSender::effectiveOutChannel(int channel) const { return channel; }

MidiDevice* IMidiDeviceClient::device() const { return nullptr; }

void SynthClient::onSynthParamUpdated(int, int) {}

IMidiReceiver& DefaultMidiReceiver()
{
    // C++ guarantees that the object is constructed once, even when several threads make the first
    // call; as it holds no data of its own, many ports can share it.
    static IMidiReceiver receiver;
    return receiver;
}

IMidiSender& DefaultMidiSender()
{
    static IMidiSender sender;
    return sender;
}
