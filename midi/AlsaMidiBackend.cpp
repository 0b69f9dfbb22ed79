/*
 * Moves MIDI bytes between the program and other ALSA sequencer clients. createClient opens the
 * handle, the two byte/event converters and the wake pipe, then starts readLoop on its own thread;
 * until then port creation gives 0 and the endpoint lists stay empty. Incoming events are turned
 * into bytes under the lock and handed to deliver after it is released, while send cuts outgoing
 * bytes into events and holds the lock throughout. Ports are known to callers by handles, which
 * are checked against the port map before each use. disposeClient stops the thread first and then
 * frees what it used.
 */
#include "midi/AlsaMidiBackend.h"

#include "core/Formatter.h"
#include "core/QvDebug.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// alsa-lib's header declares its thread-local error handler outside its
// C linkage block; this names the C function directly.
extern "C" snd_local_error_handler_t alsaSetLocalErrorHandler(snd_local_error_handler_t handler) __asm__(
    "snd_lib_error_set_local");

namespace {

// Endpoints pack client and port; the client is stored plus one, so that no
// endpoint is 0.
MidiEndpoint makeEndpoint(int client, int port)
{
    // Client 0, port 0 becomes 1 << 32, and client 128, port 2 becomes (129 << 32) | 2. That keeps
    // 0 free to mean "no endpoint" in the methods below.
    return (uint64_t(uint32_t(client) + 1) << 32) | uint32_t(port);
}
int endpointClient(MidiEndpoint e)
{
    // Undoes the plus one of makeEndpoint, so endpoint 0 would give client -1; callers test for 0
    // before they unpack.
    return int(uint32_t(e >> 32)) - 1;
}
int endpointPort(MidiEndpoint e)
{
    return int(uint32_t(e));
}

// Our ports pack a generation above the port number, so that a handle of a
// deleted port never reaches a new port that got the same number.
int refPort(MidiPortRef ref)
{
    // Drops the generation and keeps the low 32 bits. The number alone does not prove that the
    // port still exists; alive() does that by comparing the whole handle.
    return int(uint32_t(ref));
}

void quietError(const char*, int, const char*, int, const char*, va_list) {}

} // namespace

// State shared by the callers' threads and the reader thread. The methods here do not take the
// lock themselves: the mutex is not recursive, so the caller must already hold it.
struct AlsaMidiBackend::Sequencer
{
    std::mutex lock; // every call on the handle and the fields below
    snd_seq_t* seq = nullptr;
    snd_midi_event_t* encoder = nullptr;
    snd_midi_event_t* decoder = nullptr;
    int clientId = -1;
    // Counts created ports, input and output alike, and skips 0 when it wraps, so that no handle
    // is 0.
    uint32_t generation = 0;
    std::unordered_map<int, MidiPortRef> ports; // port number -> handle
    // The snapshots that sourceCount and destinationCount take; source and destination only index
    // into them.
    std::vector<MidiEndpoint> sources;
    std::vector<MidiEndpoint> destinations;
    std::vector<pollfd> pollFds; // the sequencer's, then the wake pipe
    int wakePipe[2] = {-1, -1};
    std::thread reader;

    bool alive(MidiPortRef ref) const
    {
        // A stale handle may find its port number in use again, but the stored handle then has
        // another generation and the comparison fails.
        const auto found = ports.find(refPort(ref));
        return seq && found != ports.end() && found->second == ref;
    }

    // The endpoints whose capabilities include `caps`, in client and port
    // order.
    std::vector<MidiEndpoint> scan(unsigned caps) const
    {
        std::vector<MidiEndpoint> found;
        if (!seq)
            return found;
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // The query functions move on to the next id above the one stored, so -1 starts at the
        // first client, and the port search below is reset the same way for each client.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == SND_SEQ_CLIENT_SYSTEM || id == clientId)
                continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq, port) >= 0) {
                const unsigned have = snd_seq_port_info_get_capability(port);
                // All the requested bits must be present: a port with READ but without SUBS_READ
                // is left out, since others could not subscribe to it.
                if ((have & caps) == caps && !(have & SND_SEQ_PORT_CAP_NO_EXPORT))
                    found.push_back(makeEndpoint(id, snd_seq_port_info_get_port(port)));
            }
        }
        return found;
    }

    // Sends one event from our port, at once; a full pool is waited out
    // for a short while.
    void output(snd_seq_event_t& ev, int port, MidiEndpoint destination)
    {
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_dest(&ev, endpointClient(destination), endpointPort(destination));
        // Direct events bypass the sequencer's queues, so no queue has to be set up or started.
        snd_seq_ev_set_direct(&ev);
        // The handle is non-blocking, so a full pool shows as -EAGAIN. With 100 sleeps of 1 ms the
        // wait is at least about 100 ms before the event is given up; other errors end the loop at
        // once. The caller's lock stays held meanwhile, which also holds up the reader.
        for (int tries = 0; snd_seq_event_output_direct(seq, &ev) == -EAGAIN && tries < 100; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

AlsaMidiBackend::AlsaMidiBackend() : m_seq(std::make_unique<Sequencer>()) {}

AlsaMidiBackend::~AlsaMidiBackend()
{
    disposeClient();
}

bool AlsaMidiBackend::createClient(const std::string& name)
{
    Sequencer& s = *m_seq;
    std::lock_guard lock(s.lock);
    // A second call keeps the open client and its first name.
    if (s.seq)
        return true;
    // Without a sequencer alsa-lib would print its errors; one line of our
    // own goes to the log instead.
    const snd_local_error_handler_t previous = alsaSetLocalErrorHandler(quietError);
    snd_seq_t* seq = nullptr;
    // Non-blocking mode matters in both directions: readLoop relies on an error return to know
    // that the input is drained, and output() on -EAGAIN to retry.
    int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (rc >= 0 && pipe2(s.wakePipe, O_CLOEXEC | O_NONBLOCK) < 0)
        rc = -errno;
    // Put back before the result is examined, so that the failure path restores the caller's
    // handler too.
    alsaSetLocalErrorHandler(previous);
    if (rc < 0) {
        if (seq)
            snd_seq_close(seq);
        DebugLog(qv::sprintf("MIDI: no ALSA sequencer (%s); MIDI ports are not available", snd_strerror(rc)));
        return false;
    }
    s.seq = seq;
    s.clientId = snd_seq_client_id(seq);
    snd_seq_set_client_name(seq, name.c_str());
    // Room for long system-exclusive events from other clients.
    snd_seq_set_input_buffer_size(seq, 128 * 1024);
    snd_midi_event_new(1024, &s.encoder);
    snd_midi_event_new(64, &s.decoder);
    // Turns off running status in the decoder, so that each decoded message carries its own status
    // byte and a packet can be understood alone.
    snd_midi_event_no_status(s.decoder, 1);
    const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
    // One entry more than ALSA asks for: with one sequencer descriptor the vector has two entries,
    // and the last is the wake pipe. readLoop depends on that position.
    s.pollFds.resize(std::size_t(count > 0 ? count : 0) + 1);
    snd_seq_poll_descriptors(seq, s.pollFds.data(), unsigned(count > 0 ? count : 0), POLLIN);
    s.pollFds.back() = pollfd{s.wakePipe[0], POLLIN, 0};
    // Started last, when all fields are set. The new thread first waits for the lock held here, so
    // it cannot see a half-built client.
    s.reader = std::thread([this] { readLoop(); });
    return true;
}

void AlsaMidiBackend::disposeClient()
{
    Sequencer& s = *m_seq;
    std::thread reader;
    {
        std::lock_guard lock(s.lock);
        if (!s.seq)
            return;
        // The thread object is moved out so that it can be joined without the lock; the reader
        // needs the lock to finish its current event, and joining under it would deadlock.
        reader = std::move(s.reader);
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = write(s.wakePipe[1], &wake, 1);
    }
    if (reader.joinable()) {
        // A receiver may call this from within a delivery, which runs on the reader thread, and a
        // thread cannot join itself.
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();
        else
            reader.join();
    }
    // Taken again because it had to be free while the reader ended. The converters and the handle
    // go only now, since a joined reader is past its last use of them.
    std::lock_guard lock(s.lock);
    snd_midi_event_free(s.encoder);
    snd_midi_event_free(s.decoder);
    s.encoder = s.decoder = nullptr;
    snd_seq_close(s.seq);
    s.seq = nullptr;
    s.clientId = -1;
    s.ports.clear();
    s.sources.clear();
    s.destinations.clear();
    s.pollFds.clear();
    ::close(s.wakePipe[0]);
    ::close(s.wakePipe[1]);
    s.wakePipe[0] = s.wakePipe[1] = -1;
}

void AlsaMidiBackend::readLoop()
{
    Sequencer& s = *m_seq;
    std::vector<pollfd> fds;
    {
        std::lock_guard lock(s.lock);
        // A private copy, because poll waits without the lock while disposeClient clears the
        // shared vector.
        fds = s.pollFds;
    }
    std::vector<uint8_t> packet;
    packet.reserve(1024);
    for (;;) {
        // Waits without a time limit. An interrupted wait falls through: the drain below finds
        // nothing to read and poll is called again.
        if (poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR)
            return;
        if (fds.back().revents != 0)
            return; // disposeClient wakes us
        // Drain what arrived, one event at a time under the lock, each
        // delivered outside it.
        for (;;) {
            MidiPortRef ref = 0;
            {
                std::lock_guard lock(s.lock);
                if (!s.seq)
                    return;
                snd_seq_event_t* ev = nullptr;
                const int rc = snd_seq_event_input(s.seq, &ev);
                if (rc == -ENOSPC)
                    continue; // input overran; what follows is still good
                // Usually -EAGAIN, meaning the input is empty; control goes back to poll.
                if (rc < 0 || !ev)
                    break;
                const auto found = s.ports.find(ev->dest.port);
                if (found == s.ports.end())
                    continue;
                // The handle is looked up under the same lock as the read, so an event for a port
                // already erased by disposePort is dropped above.
                ref = found->second;
                packet.clear();
                if (ev->type == SND_SEQ_EVENT_SYSEX) {
                    const auto* bytes = static_cast<const uint8_t*>(ev->data.ext.ptr);
                    // The event's data belongs to alsa-lib and may be overwritten by the next
                    // read, so it is copied before the lock is released. Each SYSEX event becomes
                    // one packet; a long message that arrives in several events is not joined
                    // here.
                    packet.assign(bytes, bytes + ev->data.ext.len);
                } else {
                    unsigned char bytes[16];
                    snd_midi_event_reset_decode(s.decoder);
                    const long n = snd_midi_event_decode(s.decoder, bytes, sizeof bytes, ev);
                    if (n <= 0)
                        continue; // not a MIDI event
                    packet.assign(bytes, bytes + n);
                }
            }
            // The lock has been released by now, so a receiver may call send or other methods of
            // this class; under the lock that would deadlock.
            const MidiPacket one(packet);
            deliver(ref, std::span<const MidiPacket>(&one, 1));
        }
    }
}

int AlsaMidiBackend::sourceCount()
{
    std::lock_guard lock(m_seq->lock);
    // Scans afresh on each call. An index given to source() refers to this list until the next
    // call, so the count must be asked for first.
    m_seq->sources = m_seq->scan(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    return int(m_seq->sources.size());
}

MidiEndpoint AlsaMidiBackend::source(int index)
{
    std::lock_guard lock(m_seq->lock);
    // An index outside the last snapshot gives 0, which the connect methods refuse.
    return index >= 0 && std::size_t(index) < m_seq->sources.size() ? m_seq->sources[std::size_t(index)] : 0;
}

int AlsaMidiBackend::destinationCount()
{
    std::lock_guard lock(m_seq->lock);
    m_seq->destinations = m_seq->scan(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    return int(m_seq->destinations.size());
}

MidiEndpoint AlsaMidiBackend::destination(int index)
{
    std::lock_guard lock(m_seq->lock);
    return index >= 0 && std::size_t(index) < m_seq->destinations.size() ? m_seq->destinations[std::size_t(index)]
                                                                         : 0;
}

std::string AlsaMidiBackend::endpointName(MidiEndpoint endpoint)
{
    std::lock_guard lock(m_seq->lock);
    if (!m_seq->seq || endpoint == 0)
        return {};
    snd_seq_port_info_t* port;
    snd_seq_port_info_alloca(&port);
    // Asks ALSA at the time of the call, so an endpoint whose port has gone since the scan gives
    // an empty name.
    if (snd_seq_get_any_port_info(m_seq->seq, endpointClient(endpoint), endpointPort(endpoint), port) < 0)
        return {};
    const char* name = snd_seq_port_info_get_name(port);
    return name ? name : "";
}

std::string AlsaMidiBackend::endpointModel(MidiEndpoint endpoint)
{
    std::lock_guard lock(m_seq->lock);
    if (!m_seq->seq || endpoint == 0)
        return {};
    snd_seq_client_info_t* client;
    snd_seq_client_info_alloca(&client);
    if (snd_seq_get_any_client_info(m_seq->seq, endpointClient(endpoint), client) < 0)
        return {};
    const char* name = snd_seq_client_info_get_name(client);
    return name ? name : "";
}

namespace {

// Shared by input and output ports; the caller holds the lock. Gives 0 without a client or when
// ALSA refuses the port.
MidiPortRef createPort(snd_seq_t* seq, uint32_t& generation, std::unordered_map<int, MidiPortRef>& ports,
                       const std::string& name, unsigned caps)
{
    if (!seq)
        return 0;
    const int port = snd_seq_create_simple_port(seq, name.c_str(), caps,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0)
        return 0;
    if (++generation == 0)
        generation = 1;
    // Generation 3 and port 1 give 0x300000001. If port 1 is deleted and its number used again,
    // the new handle differs in the upper half.
    const MidiPortRef ref = (uint64_t(generation) << 32) | uint32_t(port);
    ports[port] = ref;
    return ref;
}

} // namespace

MidiPortRef AlsaMidiBackend::createInputPort(const std::string& name, MidiPacketReceiver& receiver)
{
    MidiPortRef ref = 0;
    {
        std::lock_guard lock(m_seq->lock);
        // The capabilities are seen from the other side: others write into our input port, and
        // read from our output port.
        ref = createPort(m_seq->seq, m_seq->generation, m_seq->ports, name,
                         SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    }
    if (ref != 0)
        registerInput(ref, receiver);
    return ref;
}

bool AlsaMidiBackend::connectSource(MidiPortRef port, MidiEndpoint source)
{
    std::lock_guard lock(m_seq->lock);
    // Endpoint 0 and stale handles are refused before ALSA is asked.
    return source != 0 && m_seq->alive(port) &&
           snd_seq_connect_from(m_seq->seq, refPort(port), endpointClient(source), endpointPort(source)) >= 0;
}

void AlsaMidiBackend::disconnectSource(MidiPortRef port, MidiEndpoint source)
{
    std::lock_guard lock(m_seq->lock);
    if (source != 0 && m_seq->alive(port))
        snd_seq_disconnect_from(m_seq->seq, refPort(port), endpointClient(source), endpointPort(source));
}

MidiPortRef AlsaMidiBackend::createOutputPort(const std::string& name)
{
    std::lock_guard lock(m_seq->lock);
    return createPort(m_seq->seq, m_seq->generation, m_seq->ports, name,
                      SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
}

bool AlsaMidiBackend::connectDestination(MidiPortRef port, MidiEndpoint destination)
{
    std::lock_guard lock(m_seq->lock);
    return destination != 0 && m_seq->alive(port) &&
           snd_seq_connect_to(m_seq->seq, refPort(port), endpointClient(destination), endpointPort(destination)) >=
               0;
}

void AlsaMidiBackend::send(MidiPortRef port, MidiEndpoint destination, const MidiPacketList& packets)
{
    Sequencer& s = *m_seq;
    std::lock_guard lock(s.lock);
    if (!s.alive(port) || destination == 0)
        return;
    const int from = refPort(port);
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    // Forgets a partial message or running status left by an earlier send, which may have gone to
    // another destination.
    snd_midi_event_reset_encode(s.encoder);
    // System-exclusive bytes leave as SYSEX events, one per run within a
    // packet; everything else goes through the encoder.
    bool inSysex = false;
    // inSysex and the encoder's state live across packets. F0 43 10 followed by a packet 05 F7
    // leaves as two SYSEX events, F0 43 10 and 05 F7; the 05 counts as system-exclusive data only
    // because the flag is still set.
    for (std::size_t p = 0; p < packets.size(); ++p) {
        const MidiPacket packet = packets[p];
        std::size_t i = 0;
        while (i < packet.size()) {
            const uint8_t b = packet[i];
            if (b == 0xF0 || (inSysex && (b < 0x80 || b == 0xF7))) {
                std::size_t end = i;
                // For a lone F7 that closes a message begun earlier, end stays at i and the test
                // below takes in just that byte.
                if (b != 0xF7) {
                    end = i + 1;
                    while (end < packet.size() && packet[end] < 0x80)
                        ++end;
                }
                if (end < packet.size() && packet[end] == 0xF7)
                    ++end;
                inSysex = packet[end - 1] != 0xF7;
                snd_seq_event_t sysex;
                snd_seq_ev_clear(&sysex);
                // The event only points at the packet's bytes, so it must go out before the packet
                // is replaced.
                snd_seq_ev_set_sysex(&sysex, unsigned(end - i), const_cast<uint8_t*>(packet.data() + i));
                s.output(sysex, from, destination);
                i = end;
                continue;
            }
            if (b == 0xF7) { // an end without a beginning
                ++i;
                continue;
            }
            // Bytes from F8 up are real-time and may stand inside a message, so they leave the
            // flag alone: F0 01 F8 02 F7 goes out as F0 01, then F8, then 02 F7. Any other status
            // byte reaching this line ends the message.
            if (b >= 0x80 && b < 0xF8)
                inSysex = false;
            // Gives 1 once a byte completes an event; until then the encoder keeps the partial
            // message, also into the next packet.
            if (snd_midi_event_encode_byte(s.encoder, b, &ev) == 1) {
                s.output(ev, from, destination);
                snd_seq_ev_clear(&ev);
            }
            ++i;
        }
    }
}

void AlsaMidiBackend::disposePort(MidiPortRef port)
{
    // Outside the lock: a delivery that is running may send.
    unregisterInput(port);
    std::lock_guard lock(m_seq->lock);
    if (!m_seq->alive(port))
        return;
    snd_seq_delete_simple_port(m_seq->seq, refPort(port));
    // From here on readLoop finds no entry for the port, and a second call with the same handle
    // stops at alive().
    m_seq->ports.erase(refPort(port));
}
