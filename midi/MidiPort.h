#pragma once
// The MIDI ports of the program over the system's MIDI service (see
// MidiBackend): the two process-wide lists of system endpoints under unique
// display names, the input port that turns arriving packets into short
// messages and whole system-exclusive messages for its receiver, and the
// output port with its raw, guarded and convenience sends and its optional
// send queue.
//
// A port is identified by its display name only: the endpoint behind the
// name is looked up again on every open and close, so a stored choice
// survives devices being added or removed.
#include "core/Vector.h"
#include "midi/MidiClient.h"
#include "midi/MidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

class Sysex;

// One system endpoint: its position in the system's enumeration when the
// list was built, and its display name (unique within its list).
struct MidiPortInfo
{
    int32_t index = -1;
    std::string name;

    bool operator==(const MidiPortInfo&) const = default;
};
using MidiPortList = qv::vector<MidiPortInfo>;

// The combo entry and stored name that stand for no port.
inline constexpr char MIDI_NO_PORT[] = "(none)";

// Rebuilds both lists from the system's endpoints; true when at least one
// destination exists. Any thread.
bool InitMidiPorts();
// Copies of the current lists, sorted by name in natural order; empty until
// InitMidiPorts first runs. Any thread.
MidiPortList MidiInPorts();
MidiPortList MidiOutPorts();
// Gives each repeated name, in enumeration order, the suffix " (k)" for its
// k-th occurrence (k >= 2), then sorts by name in natural order.
void AdjustPorts(MidiPortList& ports);

// The base of both ports; never used on its own.
class MidiPort
{
public:
    MidiPort(const MidiPort&) = delete;
    MidiPort& operator=(const MidiPort&) = delete;
    virtual ~MidiPort() = default;

    // The list in which the name is looked up.
    virtual MidiPortList ports() const = 0;
    virtual bool open() = 0;
    virtual void close() = 0;

    // The index of the first entry of ports() with exactly this name; -1
    // when none has it.
    int id() const;

    // The display name of the chosen endpoint; empty when never chosen.
    std::string name;

protected:
    MidiPort() = default;
};

class MidiInPort : public MidiPort
{
public:
    // The longest system-exclusive message the port assembles (four times
    // the largest bulk message); a longer one is dropped.
    static constexpr std::size_t maxSysexSize = 64 * 1024;

    // Null delivers to the process-wide receiver that ignores everything.
    explicit MidiInPort(IMidiReceiver* receiver);
    // Closes as close() does: no delivery into the port runs afterwards.
    ~MidiInPort() override;

    MidiPortList ports() const override;
    bool open() override;
    // Returns when no delivery into the port runs and none can start.
    void close() override;
    bool isOpen() const;

    // The room of the system-exclusive buffer; it never exceeds
    // maxSysexSize (diagnostics and tests).
    std::size_t sysexBufferCapacity() const;

    // Never null.
    IMidiReceiver* receiver;

    struct impl;
    friend bool operator==(const MidiInPort& a, const MidiInPort& b);

private:
    std::unique_ptr<impl> m_impl;
};

class MidiOutPort : public MidiPort
{
public:
    // Null sends for the process-wide sender that allows everything.
    explicit MidiOutPort(IMidiSender* sender);
    ~MidiOutPort() override;

    MidiPortList ports() const override;
    bool open() override;
    // All Notes Off on the 16 channels as convenience sends, then the
    // platform port goes.
    void close() override;
    bool isOpen() const;

    // Queue mode: sends are collected (and return false) until flush()
    // hands them over in one burst. Switching on empties the queue.
    void useQueue(bool on);
    void flush();

    // Raw sends: no veto and no onSend; false when the port is closed or the
    // queue is on. Raw bytes go out under the send lock, followed by the
    // sender's waitSysex.
    bool drvSend(MidiMessage msg);
    bool drvSend(std::span<const uint8_t> bytes);
    bool drvSend(Patch patch, int channel);
    bool drvSend(NrpnMessage nrpn, int channel);

    // Guarded sends: the sender's canSend may veto or alter the message;
    // a successful send with SendNormal is reported to onSend.
    bool sendMidiMessage(MidiMessage& msg, SendMethod method);
    bool sendSysex(Sysex& sysex, SendMethod method);
    // Reports no sooner than 50 ms after the program change went out.
    bool sendPatch(Patch& patch, int channel, SendMethod method);
    bool sendNrpn(NrpnMessage nrpn, int channel, SendMethod method);

    // Convenience sends: each message is vetted, sent and reported by
    // itself; true when every message went out.
    bool sendNote(bool on, int key, MidiValue velocity, int channel);
    bool sendNoteOn(int key, MidiValue velocity, int channel);
    bool sendNoteOff(int key, MidiValue velocity, int channel);
    bool sendController(int controller, MidiValue value, int channel);
    bool sendLocalControl(bool on, int channel);
    bool sendNotesOff(int channel);
    bool sendSoundsOff(int channel);
    bool resetControllers(int channel);
    bool resetPitchBend(int channel);
    bool resetControllersManually(int firstChannel, int lastChannel);
    bool songSelect(int song);
    bool midiStart();
    bool midiStop();

    // The identity request F0 7E <device number> 06 01 F7, a raw send.
    bool idRequest();

    // Never null.
    IMidiSender* sender;

    struct impl;
    friend bool operator==(const MidiOutPort& a, const MidiOutPort& b);

private:
    std::unique_ptr<impl> m_impl;
};

// Ports are equal when they hold the same platform port (two closed ports
// are equal).
bool operator==(const MidiInPort& a, const MidiInPort& b);
bool operator==(const MidiOutPort& a, const MidiOutPort& b);

// Fills a combo with "(none)" and the names of the port's list and selects
// the port's name ("(none)" when it is empty); a name not in the list
// selects nothing and shows "<name> (not present)".
//
// The combo offers setItems(qv::vector<std::string>&&), selectText(text,
// fallback), itemText(index) and value() (the selected index, -1 for none).
template <typename Combo>
void InitMidiPortCombo(Combo& combo, const MidiPort& port)
{
    const MidiPortList list = port.ports();
    qv::vector<std::string> items;
    items.reserve(list.size() + 1);
    items << std::string(MIDI_NO_PORT);
    for (const MidiPortInfo& info : list)
        items << info.name;
    combo.setItems(std::move(items));
    const std::string text = port.name.empty() ? std::string(MIDI_NO_PORT) : port.name;
    combo.selectText(text, text + " (not present)");
}

// Takes the chosen entry into the port: a selected entry closes the port and
// becomes its name (the caller opens it again); nothing selected keeps the
// stored name.
template <typename Combo>
void ValidateMidiPortCombo(const Combo& combo, MidiPort& port)
{
    std::string text = combo.itemText(combo.value());
    if (text.empty())
        return;
    port.close();
    port.name = std::move(text);
}
