/*
 * Turns short messages, patches, NRPNs and sysex into bytes for one output port of the MIDI
 * backend. The send functions first ask the sender's canSend(), then transmit, and report through
 * onSend() only when the bytes really went out and the method is SendNormal; the drvSend()
 * overloads and idRequest() skip both steps. A non-zero handle means the port is open, and sending
 * is refused without it. While queue mode is on, output collects in MidiQ and the sends return
 * false, until flush() passes it on as one burst.
 */
#include "midi/MidiBackend.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Only the low 4 bits of the channel are used, so an out-of-range channel wraps and cannot spill
// into the type nibble: type 0xB0 with channel 17 gives 0xB1.
uint8_t channelStatus(int type, int channel)
{
    return uint8_t(type | (channel & 0x0F));
}

} // namespace

struct MidiOutPort::impl
{
    // Output collected while queue mode is on: other messages and raw bytes
    // in arrival order, the last value of each controller, the notes in
    // their order. Each part has its own lock.
    struct MidiQ
    {
        MidiQ()
        {
            out.reserve(256);
            pending.reserve(256);
            notes.reserve(256);
            // -1 marks a controller that has no queued value; flush() skips such entries. The
            // constructor of ControllerTable fills in reset values, which would otherwise be sent
            // with the first burst.
            controllers.fill(MidiValue(-1.0));
        }

        std::atomic<bool> active{false};
        std::mutex messageLock;
        std::mutex controllerLock;
        std::mutex noteLock;
        // Taken before the part locks and held until the burst is sent, because `out` is shared by
        // the flushes. The part locks are held one at a time, just long enough to copy, so senders
        // are not blocked during the transmission.
        std::mutex flushLock; // the burst being assembled
        std::vector<uint8_t> out;
        std::vector<uint8_t> pending;
        ControllerTable controllers;
        std::vector<uint8_t> notes;

        // Sorts a message by type. Notes keep their order, since on and off must stay paired,
        // while a controller overwrites its earlier value: volume 10, 20, 30 before a flush leaves
        // only 30 to send.
        void push(MidiMessage msg)
        {
            const uint8_t bytes[3] = {msg.status(), msg.data1(), msg.data2()};
            const int type = msg.type();
            if (type == 0x80 || type == 0x90) {
                std::lock_guard lock(noteLock);
                notes.insert(notes.end(), bytes, bytes + 3);
            } else if (type == 0xB0) {
                std::lock_guard lock(controllerLock);
                controllers.setValue(msg.channel(), msg.data1(), MidiValue(msg.data2() / 127.0));
            } else {
                std::lock_guard lock(messageLock);
                // Only the bytes that belong on the wire are stored, for example two for a program
                // change, because flush() sends the buffer as it stands.
                pending.insert(pending.end(), bytes, bytes + msg.length());
            }
        }

        void push(std::span<const uint8_t> bytes)
        {
            std::lock_guard lock(messageLock);
            pending.insert(pending.end(), bytes.begin(), bytes.end());
        }

        void clear()
        {
            {
                std::lock_guard lock(noteLock);
                notes.clear();
            }
            {
                std::lock_guard lock(messageLock);
                pending.clear();
            }
            std::lock_guard lock(controllerLock);
            controllers.fill(MidiValue(-1.0));
        }
    };

    explicit impl(MidiOutPort& owner) : port(owner) {}

    // A short message without veto and report: sent, queued or refused.
    bool sendShort(MidiMessage msg)
    {
        // The handle is read once, so the check and the send use the same port even if close()
        // resets it in between.
        const MidiPortRef ref = handle.load();
        if (ref == 0)
            return false;
        if (queue.active.load()) {
            queue.push(msg);
            // False means "not sent now", so sendGuarded() makes no onSend() report for a queued
            // message. flush() later reports the burst through onDrvSend() only.
            return false;
        }
        const uint8_t bytes[3] = {msg.status(), msg.data1(), msg.data2()};
        GetMidiBackend().send(ref, destination.load(),
                              MidiPacketList(std::span<const uint8_t>(bytes, std::size_t(msg.length()))));
        port.sender->onDrvSend(port, msg);
        return true;
    }

    // Vetted (the sender may alter the message), sent and reported (with
    // SendNormal).
    bool sendGuarded(MidiMessage& msg, SendMethod method)
    {
        // canSend() gets the message by reference, and what it leaves there is what is sent and
        // reported.
        if (!port.sender->canSend(port, msg, method))
            return false;
        if (!sendShort(msg))
            return false;
        if (method == SendNormal)
            port.sender->onSend(port, msg);
        return true;
    }

    // One message of a convenience send.
    bool sendConvenient(MidiMessage msg) { return sendGuarded(msg, SendNormal); }

    MidiQ queue;
    MidiOutPort& port;
    std::mutex openLock; // open and close
    std::mutex sendLock; // raw byte sends, until the sender's pause ends
    std::atomic<MidiPortRef> handle{0};
    std::atomic<MidiEndpoint> destination{0};
};

// Without a sender the shared default one is used, so the other methods call `sender` without a
// null check.
MidiOutPort::MidiOutPort(IMidiSender* s) : sender(s ? s : &DefaultMidiSender()), m_impl(std::make_unique<impl>(*this))
{
}

MidiOutPort::~MidiOutPort()
{
    // Closing an open port still calls the sender, which must therefore outlive the port.
    close();
}

MidiPortList MidiOutPort::ports() const
{
    return MidiOutPorts();
}

bool MidiOutPort::isOpen() const
{
    return m_impl->handle.load() != 0;
}

bool MidiOutPort::open()
{
    // Must come before the lock: close() takes openLock itself, and the mutex is not recursive.
    close();
    std::lock_guard lock(m_impl->openLock);
    const int index = id();
    if (index < 0)
        return false;
    MidiBackend& backend = GetMidiBackend();
    const MidiPortRef ref = backend.createOutputPort(name);
    if (ref == 0)
        return false;
    const MidiEndpoint target = backend.destination(index);
    if (target == 0 || !backend.connectDestination(ref, target)) {
        // The port already exists in the backend here, so it is given back before failing; the
        // handle stays 0.
        backend.disposePort(ref);
        return false;
    }
    // The destination is stored before the handle, because a sender that sees a non-zero handle
    // goes on to use the destination at once.
    m_impl->destination.store(target);
    m_impl->handle.store(ref);
    return true;
}

void MidiOutPort::close()
{
    // Held while the notes-off messages below call the sender, so its callbacks must not open or
    // close this port.
    std::lock_guard lock(m_impl->openLock);
    if (m_impl->handle.load() == 0)
        return;
    // Controller 0x7B is All Notes Off. It has to go out while the handle is still set, since
    // sendShort() refuses everything once it is 0.
    for (int channel = 0; channel < 16; ++channel)
        m_impl->sendConvenient(MidiMessage(channelStatus(0xB0, sender->effectiveOutChannel(channel)), 0x7B, 0));
    const MidiPortRef ref = m_impl->handle.exchange(0);
    // A raw send that is still under way ends before the port goes.
    std::lock_guard sendLock(m_impl->sendLock);
    GetMidiBackend().disposePort(ref);
}

// Turning the queue on discards what was collected before. Turning it off keeps the collected
// output, which a later flush() still sends.
void MidiOutPort::useQueue(bool on)
{
    m_impl->queue.active.store(on);
    if (on)
        m_impl->queue.clear();
}

// Builds the burst in a fixed order: other messages and raw bytes, then controllers by channel and
// number, then notes, so that notes sound with the controller values already set. On a closed port
// it returns early and the queue keeps its content.
void MidiOutPort::flush()
{
    const MidiPortRef ref = m_impl->handle.load();
    if (ref == 0)
        return;
    impl::MidiQ& q = m_impl->queue;
    std::lock_guard flushLock(q.flushLock);
    {
        std::lock_guard lock(q.messageLock);
        q.out.insert(q.out.end(), q.pending.begin(), q.pending.end());
        q.pending.clear();
    }
    {
        std::lock_guard lock(q.controllerLock);
        for (int channel = 0; channel < ControllerTable::channels; ++channel) {
            for (int controller = 0; controller < ControllerTable::controllers; ++controller) {
                const MidiValue v = q.controllers.value(channel, controller);
                if (v.get() < 0)
                    continue;
                const uint8_t bytes[3] = {channelStatus(0xB0, channel), uint8_t(controller), uint8_t(MidiValueToByte(v))};
                q.out.insert(q.out.end(), bytes, bytes + 3);
            }
        }
        // Emptied under the same lock as the reading, so a value set by another thread is either
        // in this burst or kept for the next.
        q.controllers.fill(MidiValue(-1.0));
    }
    {
        std::lock_guard lock(q.noteLock);
        q.out.insert(q.out.end(), q.notes.begin(), q.notes.end());
        q.notes.clear();
    }
    if (q.out.empty())
        return;
    GetMidiBackend().send(ref, m_impl->destination.load(), MidiPacketList(q.out));
    // Runs with flushLock held, so the sender must not call flush() on this port from here.
    sender->onDrvSend(*this, std::span<const uint8_t>(q.out));
    q.out.clear();
}

bool MidiOutPort::drvSend(MidiMessage msg)
{
    return m_impl->sendShort(msg);
}

bool MidiOutPort::drvSend(std::span<const uint8_t> bytes)
{
    const MidiPortRef ref = m_impl->handle.load();
    if (ref == 0)
        return false;
    if (m_impl->queue.active.load()) {
        m_impl->queue.push(bytes);
        return false;
    }
    // Held through waitSysex(), so the next raw send starts only after the pause the instrument
    // needs. The sender must not send raw bytes on this port from these callbacks.
    std::lock_guard lock(m_impl->sendLock);
    GetMidiBackend().send(ref, m_impl->destination.load(), MidiPacketList(bytes));
    sender->onDrvSend(*this, bytes);
    sender->waitSysex(bytes);
    return true;
}

// Bank MSB (controller 0) and LSB (controller 32) go before the program change, because an
// instrument applies the bank when the program arrives. Patch 063/000:001 on channel 0 gives B0 00
// 3F, B0 20 00, C0 00. The result is that of the first message.
bool MidiOutPort::drvSend(Patch patch, int channel)
{
    const bool sent = m_impl->sendShort(MidiMessage(channelStatus(0xB0, channel), 0x00, uint8_t(patch.msb())));
    m_impl->sendShort(MidiMessage(channelStatus(0xB0, channel), 0x20, uint8_t(patch.lsb())));
    m_impl->sendShort(MidiMessage(channelStatus(0xC0, channel), uint8_t(patch.program())));
    return sent;
}

bool MidiOutPort::drvSend(NrpnMessage nrpn, int channel)
{
    const std::array<uint8_t, 12> bytes = nrpn.getMidiMessages(channel);
    bool all = true;
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        all = m_impl->sendShort(MidiMessage(bytes[i], bytes[i + 1], bytes[i + 2])) && all;
    return all;
}

bool MidiOutPort::sendMidiMessage(MidiMessage& msg, SendMethod method)
{
    return m_impl->sendGuarded(msg, method);
}

bool MidiOutPort::sendSysex(Sysex& sysex, SendMethod method)
{
    if (!sender->canSend(*this, sysex, method))
        return false;
    // The bytes are read after canSend(), so they include changes it made to the sysex.
    const bool sent = drvSend(sysex.bytes());
    if (sent && method == SendNormal)
        sender->onSend(*this, static_cast<const Sysex&>(sysex));
    return sent;
}

bool MidiOutPort::sendPatch(Patch& patch, int channel, SendMethod method)
{
    // The channel is resolved first, so canSend(), the transmission and onSend() all see the same
    // one.
    const int n = sender->effectiveOutChannel(channel);
    if (!sender->canSend(*this, patch, n, method))
        return false;
    const bool sent = drvSend(patch, n);
    if (sent && method == SendNormal) {
        // Give the instrument time to switch before anyone asks it about
        // the new patch.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sender->onSend(*this, patch, n);
    }
    return sent;
}

bool MidiOutPort::sendNrpn(NrpnMessage nrpn, int channel, SendMethod method)
{
    const int n = sender->effectiveOutChannel(channel);
    if (!sender->canSend(*this, nrpn, n, method))
        return false;
    const bool sent = drvSend(nrpn, n);
    if (sent && method == SendNormal)
        sender->onSend(*this, nrpn, n);
    return sent;
}

// A note-on whose velocity comes to 0 goes out as a real note-off with release velocity 64,
// because receivers take a note-on with velocity 0 as a note-off anyway. Key 60 at velocity 0 on
// channel 0 gives 80 3C 40.
bool MidiOutPort::sendNote(bool on, int key, MidiValue velocity, int channel)
{
    const int q = MidiValueToByte(velocity);
    if (on && q >= 1)
        return m_impl->sendConvenient(MidiMessage(channelStatus(0x90, channel), uint8_t(key), uint8_t(q)));
    if (on)
        return m_impl->sendConvenient(MidiMessage(channelStatus(0x80, channel), uint8_t(key), 64));
    return m_impl->sendConvenient(MidiMessage(channelStatus(0x80, channel), uint8_t(key), uint8_t(q)));
}

bool MidiOutPort::sendNoteOn(int key, MidiValue velocity, int channel)
{
    return sendNote(true, key, velocity, channel);
}

bool MidiOutPort::sendNoteOff(int key, MidiValue velocity, int channel)
{
    return sendNote(false, key, velocity, channel);
}

bool MidiOutPort::sendController(int controller, MidiValue value, int channel)
{
    const int n = sender->effectiveOutChannel(channel);
    return m_impl->sendConvenient(
        MidiMessage(channelStatus(0xB0, n), uint8_t(controller), uint8_t(MidiValueToByte(value))));
}

bool MidiOutPort::sendLocalControl(bool on, int channel)
{
    const int n = sender->effectiveOutChannel(channel);
    // Controller 0x7A is Local Control: 0x7F connects the instrument's keyboard to its sound
    // engine, 0 disconnects it.
    return m_impl->sendConvenient(MidiMessage(channelStatus(0xB0, n), 0x7A, on ? 0x7F : 0x00));
}

bool MidiOutPort::sendNotesOff(int channel)
{
    const int n = sender->effectiveOutChannel(channel);
    return m_impl->sendConvenient(MidiMessage(channelStatus(0xB0, n), 0x7B, 0));
}

bool MidiOutPort::sendSoundsOff(int channel)
{
    const int n = sender->effectiveOutChannel(channel);
    const bool notesOff = sendNotesOff(n);
    // All Sound Off (0x78) silences release tails too, which All Notes Off leaves ringing. It is
    // sent even when the first message failed.
    const bool soundOff = m_impl->sendConvenient(MidiMessage(channelStatus(0xB0, n), 0x78, 0));
    return notesOff && soundOff;
}

bool MidiOutPort::resetControllers(int channel)
{
    const int n = sender->effectiveOutChannel(channel);
    return m_impl->sendConvenient(MidiMessage(channelStatus(0xB0, n), 0x79, 0));
}

bool MidiOutPort::resetPitchBend(int channel)
{
    const int n = sender->effectiveOutChannel(channel);
    // Data bytes 00 40 are the centre of the 14-bit range, LSB first: 0x40 x 128 + 0 = 8192 of
    // 0-16383.
    return m_impl->sendConvenient(MidiMessage(channelStatus(0xE0, n), 0x00, 0x40));
}

// Sends the reset values one by one instead of controller 0x79. A new ControllerTable supplies
// them, and its -1 entries are skipped, which leaves 11 messages per channel. Both channel bounds
// are inclusive; an empty range sends nothing and returns true.
bool MidiOutPort::resetControllersManually(int firstChannel, int lastChannel)
{
    const ControllerTable defaults;
    bool all = true;
    for (int channel = firstChannel; channel <= lastChannel; ++channel) {
        const int n = sender->effectiveOutChannel(channel);
        for (int controller = 0; controller < 100; ++controller) {
            const MidiValue v = defaults.value(channel & 0x0F, controller);
            if (v.get() < 0)
                continue;
            const MidiMessage msg(channelStatus(0xB0, n), uint8_t(controller), uint8_t(MidiValueToByte(v)));
            all = m_impl->sendConvenient(msg) && all;
        }
    }
    return all;
}

bool MidiOutPort::songSelect(int song)
{
    return m_impl->sendConvenient(MidiMessage(0xF3, uint8_t(song)));
}

bool MidiOutPort::midiStart()
{
    // The 0 only selects the constructor; length() is 1 for this status, so no data byte is sent.
    return m_impl->sendConvenient(MidiMessage(0xFA, 0));
}

bool MidiOutPort::midiStop()
{
    return m_impl->sendConvenient(MidiMessage(0xFC, 0));
}

bool MidiOutPort::idRequest()
{
    // The universal Identity Request. Bytes between F0 and F7 must have bit 7 clear, hence the
    // mask on the device id: 0x10 stays 0x10, 0xFF becomes 0x7F.
    const uint8_t bytes[6] = {0xF0, 0x7E, uint8_t(sender->deviceId() & 0x7F), 0x06, 0x01, 0xF7};
    return drvSend(std::span<const uint8_t>(bytes));
}

// Compares the backend handles only, so two closed ports are equal, whatever their names.
bool operator==(const MidiOutPort& a, const MidiOutPort& b)
{
    return a.m_impl->handle.load() == b.m_impl->handle.load();
}
