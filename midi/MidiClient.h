#pragma once
// The small interfaces between the MIDI ports, the device model, the
// application and the editor's panels and controls. Every operation has a
// default; a port constructed without a partner uses the process-wide
// default receiver or sender below. Ports, messages and the device appear
// only by reference or pointer, so these compile before those classes exist.
#include "midi/MidiMessage.h"

#include <cstdint>
#include <span>

class MidiInPort;
class MidiOutPort;
class MidiDevice;
class Sysex;

// How a guarded send reports: SendNormal to the sender's onSend, any other
// value silently.
enum SendMethod : int
{
    SendNormal = 0,
    SendSilent = 1,
};

// What an input port delivers to.
class IMidiReceiver
{
public:
    virtual ~IMidiReceiver() = default;

    // On the MIDI thread: each short message, and each complete
    // system-exclusive message (F0 to F7 inclusive).
    virtual void drvReceive(MidiInPort& port, MidiMessage message);
    virtual void drvReceive(MidiInPort& port, std::span<const uint8_t> bytes);
    // Panels and controls: read their current values from the instrument.
    virtual void MidiReceive();
    // On the GUI thread.
    virtual void onReceive(MidiInPort& port, MidiMessage message);
    virtual void onReceive(MidiInPort& port, const Sysex& message);
    virtual void onReceive(MidiInPort& port, Patch patch, int channel);
    virtual void onReceive(MidiInPort& port, NrpnMessage message, int channel);
};

// What an output port sends for: it may veto or alter each guarded send and
// hears about it afterwards.
class IMidiSender
{
public:
    virtual ~IMidiSender() = default;

    virtual void onDrvSend(MidiOutPort& port, MidiMessage message);
    virtual void onDrvSend(MidiOutPort& port, std::span<const uint8_t> bytes);
    virtual void onError();
    // Called by the output port after it sent raw bytes, under its send lock.
    virtual void waitSysex(std::span<const uint8_t> bytes);
    // False stops the send; the default allows every send.
    virtual bool canSend(MidiOutPort& port, MidiMessage& message, SendMethod method);
    virtual bool canSend(MidiOutPort& port, Sysex& message, SendMethod method);
    virtual bool canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method);
    virtual bool canSend(MidiOutPort& port, NrpnMessage message, int channel, SendMethod method);
    virtual void onSend(MidiOutPort& port, MidiMessage message);
    virtual void onSend(MidiOutPort& port, const Sysex& message);
    virtual void onSend(MidiOutPort& port, Patch patch, int channel);
    virtual void onSend(MidiOutPort& port, NrpnMessage message, int channel);
    // The device number for system-exclusive messages; 127 by default.
    virtual int deviceId() const;
    // The channel to send on for a requested channel (-1: the default
    // channel); the default keeps the requested channel.
    virtual int effectiveOutChannel(int channel) const;
};

// Both a receiver and a sender: the device, the application, panels, controls.
class MidiClient : public IMidiReceiver, public IMidiSender
{
};

class IMidiDeviceClient
{
public:
    virtual ~IMidiDeviceClient() = default;
    virtual MidiDevice* device() const;
};

// A client of a device that it does not own.
class MidiDeviceClient : public IMidiDeviceClient
{
public:
    explicit MidiDeviceClient(MidiDevice* device) : m_device(device) {}
    MidiDevice* device() const override { return m_device; }

private:
    MidiDevice* m_device;
};

// Told when a parameter of the built-in synthesizer changed.
class SynthClient
{
public:
    virtual ~SynthClient() = default;
    virtual void onSynthParamUpdated(int param, int value);
};

// Sees incoming short messages before the device: true lets the message go
// on, false swallows it.
class IMidiProcessor
{
public:
    virtual ~IMidiProcessor() = default;
    virtual bool processMidiInput(MidiInPort& port, MidiMessage message) = 0;
};

// The process-wide partners of ports constructed without one: a receiver
// that ignores everything and a sender with the defaults above.
IMidiReceiver& DefaultMidiReceiver();
IMidiSender& DefaultMidiSender();
