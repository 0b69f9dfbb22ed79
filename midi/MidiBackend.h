#pragma once
// MidiBackend: the one seam between the MIDI ports and the system's MIDI
// service. It offers a client, the system endpoints (sources for input,
// destinations for output) by index with their name and model, input ports
// that hand packets to a receiver on the MIDI thread, and output ports that
// take packets.
//
// The process uses one backend: the ALSA sequencer unless another one is
// installed (tests install a fake). Install it before any port opens.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>

// A system endpoint or a port of our client; 0 means none.
using MidiEndpoint = uint64_t;
using MidiPortRef = uint64_t;

// One packet: the bytes of one or more messages, or a piece of a
// system-exclusive message.
using MidiPacket = std::span<const uint8_t>;

// A run of bytes handed over as consecutive packets of at most `packetSize`
// bytes (the last holds the rest). A view: it never allocates.
class MidiPacketList
{
public:
    static constexpr std::size_t defaultPacketSize = 256;

    explicit MidiPacketList(std::span<const uint8_t> bytes, std::size_t packetSize = defaultPacketSize)
        : m_bytes(bytes), m_packetSize(packetSize == 0 ? defaultPacketSize : packetSize)
    {
    }

    std::span<const uint8_t> bytes() const { return m_bytes; }
    std::size_t size() const { return (m_bytes.size() + m_packetSize - 1) / m_packetSize; }
    MidiPacket operator[](std::size_t i) const
    {
        const std::size_t from = i * m_packetSize;
        return m_bytes.subspan(from, std::min(m_packetSize, m_bytes.size() - from));
    }

private:
    std::span<const uint8_t> m_bytes;
    std::size_t m_packetSize;
};

// What an input port hands its packets to, on the backend's MIDI thread.
class MidiPacketReceiver
{
public:
    virtual ~MidiPacketReceiver() = default;
    virtual void receivePackets(std::span<const MidiPacket> packets) = 0;
};

class MidiBackend
{
public:
    MidiBackend() = default;
    MidiBackend(const MidiBackend&) = delete;
    MidiBackend& operator=(const MidiBackend&) = delete;
    virtual ~MidiBackend() = default;

    // The client of the process, named `name`; false when the service is
    // not available. Disposing of it stops the MIDI thread; ports still open
    // become dead handles that close harmlessly.
    virtual bool createClient(const std::string& name) = 0;
    virtual void disposeClient() = 0;

    // The endpoints in enumeration order; an index out of range gives 0.
    virtual int sourceCount() = 0;
    virtual MidiEndpoint source(int index) = 0;
    virtual int destinationCount() = 0;
    virtual MidiEndpoint destination(int index) = 0;
    // A property the service cannot deliver gives the empty text.
    virtual std::string endpointName(MidiEndpoint endpoint) = 0;
    virtual std::string endpointModel(MidiEndpoint endpoint) = 0;

    // An input port of our client named `name` whose packets go to
    // `receiver`; 0 on failure.
    virtual MidiPortRef createInputPort(const std::string& name, MidiPacketReceiver& receiver) = 0;
    virtual bool connectSource(MidiPortRef port, MidiEndpoint source) = 0;
    virtual void disconnectSource(MidiPortRef port, MidiEndpoint source) = 0;

    // An output port of our client named `name`; 0 on failure.
    virtual MidiPortRef createOutputPort(const std::string& name) = 0;
    // Joins the output port to its destination; false when it cannot be taken.
    virtual bool connectDestination(MidiPortRef port, MidiEndpoint destination) = 0;
    // Hands the packets over at once, in one call. Never allocates for a
    // list of one packet; a dead port or destination sends nothing.
    virtual void send(MidiPortRef port, MidiEndpoint destination, const MidiPacketList& packets) = 0;

    // Disposes of an input or output port. For an input port it returns only
    // when no delivery into the port runs and none can start.
    virtual void disposePort(MidiPortRef port) = 0;

protected:
    // The input ports' receivers, shared by the backends: a delivery runs
    // under one lock, so unregistering waits for a running delivery and no
    // delivery can begin afterwards. A receiver that disposes of its own
    // port from inside a delivery does not wait for itself.
    void registerInput(MidiPortRef port, MidiPacketReceiver& receiver);
    void unregisterInput(MidiPortRef port);
    // Delivers to the port's receiver; nothing for an unknown port.
    void deliver(MidiPortRef port, std::span<const MidiPacket> packets);

private:
    std::mutex m_deliveryLock;
    std::atomic<std::thread::id> m_deliveringThread{};
    std::unordered_map<MidiPortRef, MidiPacketReceiver*> m_receivers;
};

// The backend of the process: the one installed last, else the ALSA
// sequencer, created on first use.
MidiBackend& GetMidiBackend();
// Installs a backend and returns the previous one (empty when none had been
// created). Only while no port is open; null goes back to the default.
std::unique_ptr<MidiBackend> SetMidiBackend(std::unique_ptr<MidiBackend> backend);
