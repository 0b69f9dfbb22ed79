#include "midi/MidiBackend.h"
#include "midi/MidiPort.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

struct MidiInPort::impl final : MidiPacketReceiver
{
    explicit impl(MidiInPort& owner) : port(owner) {}

    void receivePackets(std::span<const MidiPacket> packets) override
    {
        for (const MidiPacket packet : packets)
            if (!packet.empty())
                parse(packet);
    }

    // Splits one packet into messages. System-exclusive bytes collect in the
    // buffer, which may span packets: F7 delivers the message at once and
    // the bytes after it are parsed anew; a real-time byte inside the message
    // is delivered on its own; any other status byte drops the open message
    // and is handled as itself; a message longer than the cap is dropped up
    // to its end. Short messages have no running status: a data byte where a
    // status must stand ends the handling of the packet.
    void parse(MidiPacket bytes)
    {
        std::lock_guard lock(sysexLock);
        std::size_t i = 0;
        const std::size_t n = bytes.size();
        while (i < n) {
            const uint8_t b = bytes[i];
            if (inMessage) {
                if (b < 0x80) {
                    std::size_t end = i;
                    while (end < n && bytes[end] < 0x80)
                        ++end;
                    append(bytes.subspan(i, end - i));
                    i = end;
                    continue;
                }
                if (b >= 0xF8) {
                    deliver(MidiMessage(b, 0, 0));
                    ++i;
                    continue;
                }
                if (b == 0xF7) {
                    append(bytes.subspan(i, 1));
                    if (!overflow)
                        port.receiver->drvReceive(port, std::span<const uint8_t>(sysex));
                    endMessage();
                    ++i;
                    continue;
                }
                endMessage();
            }
            if (b < 0x80)
                return;
            if (b == 0xF0) {
                inMessage = true;
                sysex.clear();
                sysex.push_back(b);
                ++i;
                continue;
            }
            if (b == 0xF7) { // an end without a beginning
                ++i;
                continue;
            }
            const std::size_t length = std::size_t(MidiMessage::lengthOf(b));
            if (i + length > n)
                return;
            deliver(MidiMessage(b, length > 1 ? bytes[i + 1] : 0, length > 2 ? bytes[i + 2] : 0));
            i += length;
        }
    }

    void deliver(MidiMessage message)
    {
        std::lock_guard lock(dispatchLock);
        port.receiver->drvReceive(port, message);
    }

    // Appends to the open message; past the cap the message is dropped and
    // the rest of it skipped (`inMessage` then stays set with an empty
    // buffer and `overflow` set, until its end).
    void append(std::span<const uint8_t> run)
    {
        if (overflow)
            return;
        const std::size_t need = sysex.size() + run.size();
        if (need > maxSysexSize) {
            sysex.clear();
            overflow = true;
            return;
        }
        if (need > sysex.capacity())
            sysex.reserve(std::min(maxSysexSize, std::max(need, sysex.capacity() * 2)));
        sysex.insert(sysex.end(), run.begin(), run.end());
    }

    void endMessage()
    {
        sysex.clear();
        inMessage = false;
        overflow = false;
    }

    MidiInPort& port;
    std::mutex openLock;     // open and close
    std::mutex dispatchLock; // one short message at a time
    std::mutex sysexLock;    // the buffer and the flags
    std::vector<uint8_t> sysex;
    bool inMessage = false;
    bool overflow = false;
    std::atomic<MidiPortRef> handle{0};
};

MidiInPort::MidiInPort(IMidiReceiver* r)
    : receiver(r ? r : &DefaultMidiReceiver()), m_impl(std::make_unique<impl>(*this))
{
}

MidiInPort::~MidiInPort()
{
    close();
}

MidiPortList MidiInPort::ports() const
{
    return MidiInPorts();
}

bool MidiInPort::isOpen() const
{
    return m_impl->handle.load() != 0;
}

std::size_t MidiInPort::sysexBufferCapacity() const
{
    std::lock_guard lock(m_impl->sysexLock);
    return m_impl->sysex.capacity();
}

bool MidiInPort::open()
{
    close();
    std::lock_guard lock(m_impl->openLock);
    const int index = id();
    if (index < 0)
        return false;
    MidiBackend& backend = GetMidiBackend();
    {
        std::lock_guard sysexLock(m_impl->sysexLock);
        m_impl->sysex.reserve(4096);
    }
    const MidiPortRef ref = backend.createInputPort(name, *m_impl);
    if (ref == 0)
        return false;
    const MidiEndpoint source = backend.source(index);
    if (source == 0 || !backend.connectSource(ref, source)) {
        backend.disconnectSource(ref, source);
        backend.disposePort(ref);
        return false;
    }
    m_impl->handle.store(ref);
    return true;
}

void MidiInPort::close()
{
    std::lock_guard lock(m_impl->openLock);
    const MidiPortRef ref = m_impl->handle.exchange(0);
    if (ref == 0)
        return;
    MidiBackend& backend = GetMidiBackend();
    backend.disconnectSource(ref, backend.source(id()));
    backend.disposePort(ref);
}

bool operator==(const MidiInPort& a, const MidiInPort& b)
{
    return a.m_impl->handle.load() == b.m_impl->handle.load();
}
