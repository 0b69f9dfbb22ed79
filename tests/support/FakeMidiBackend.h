// MIDI backends for tests and benchmarks, in place of the ALSA sequencer.
//
// FakeMidiBackend: endpoints that the test adds and removes; a delivery
// thread (the MIDI thread) that hands scripted packets to the input ports
// joined to a source; a record of every hand-over per destination; and a
// responder hook, called on the sending thread for each hand-over, through
// which a test plays an instrument that answers.
//
// NullMidiBackend: one source and one destination; whatever is sent is
// dropped without a trace (for allocation counts and benchmarks).
//
// Header-only, so that only the binaries that use it link the MIDI library.
#pragma once

#include "midi/MidiBackend.h"
#include "midi/MidiInit.h"
#include "midi/MidiPort.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

using MidiBytes = std::vector<uint8_t>;

// One mutex guards the whole state, which the test, the senders and the delivery thread share. It
// is not recursive, so it is released before anything that may call back into the backend: a
// responder, a receiver, or the base class's register, unregister and deliver calls. An endpoint
// or port number of 0 means none.
class FakeMidiBackend final : public MidiBackend
{
public:
    // Holds copies of the packet bytes, so a record stays valid after the sender's list is gone.
    struct HandOver
    {
        MidiPortRef port = 0;
        MidiEndpoint destination = 0;
        std::vector<MidiBytes> packets;
    };
    using Responder = std::function<void(FakeMidiBackend& backend, MidiEndpoint destination, const MidiPacketList&)>;

    // The delivery thread starts here and may enter run() at once. This works because m_thread is
    // the last member, so everything run() touches is already constructed.
    FakeMidiBackend()
        : m_thread([this] { run(); })
    {
    }
    ~FakeMidiBackend() override
    {
        {
            std::lock_guard lock(m_lock);
            // Set under the lock: otherwise the thread could test its wait condition, miss the
            // change and then sleep through the notification, and join() would hang. Packet lists
            // still queued at this point are dropped.
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // --- endpoints ---------------------------------------------------------
    MidiEndpoint addSource(const std::string& name, const std::string& model = {})
    {
        return add(m_sources, name, model);
    }
    MidiEndpoint addDestination(const std::string& name, const std::string& model = {})
    {
        return add(m_destinations, name, model);
    }
    // Removes a source or destination; later endpoints move up one index.
    void removeEndpoint(MidiEndpoint endpoint)
    {
        std::lock_guard lock(m_lock);
        // Endpoint numbers are unique across both lists, so erasing from both removes just the
        // one. The name entry stays, and endpointName() still answers for a removed endpoint.
        std::erase(m_sources, endpoint);
        std::erase(m_destinations, endpoint);
    }

    // --- input ---------------------------------------------------------------
    // Queues one packet list from a source; the delivery thread hands it to
    // every input port joined to that source.
    void input(MidiEndpoint source, std::vector<MidiBytes> packets)
    {
        {
            std::lock_guard lock(m_lock);
            m_inbox.push_back({source, std::move(packets)});
        }
        m_wake.notify_all();
    }
    // Waits until every queued packet list has been delivered.
    void waitIdle()
    {
        std::unique_lock lock(m_lock);
        // An empty inbox is not enough, because the last list is taken out before it is delivered;
        // m_busy covers that time. Never call this from a receiver on the delivery thread: m_busy
        // is true there until the receiver returns, so the wait would not end.
        m_idle.wait(lock, [this] { return m_inbox.empty() && !m_busy; });
    }

    // --- output --------------------------------------------------------------
    void setResponder(Responder responder)
    {
        std::lock_guard lock(m_lock);
        // Held by a shared pointer so that a send already under way keeps the responder it picked
        // up while a new one is installed. An empty function is stored too, and send() then calls
        // nothing.
        m_responder = std::make_shared<Responder>(std::move(responder));
    }
    // Off: sends are neither recorded nor answered.
    void setRecording(bool on)
    {
        std::lock_guard lock(m_lock);
        m_recording = on;
    }
    std::vector<HandOver> handOvers(MidiEndpoint destination) const
    {
        std::lock_guard lock(m_lock);
        std::vector<HandOver> result;
        for (const HandOver& h : m_sent)
            if (h.destination == destination)
                result.push_back(h);
        return result;
    }
    // Every packet sent to the destination, in order.
    std::vector<MidiBytes> packets(MidiEndpoint destination) const
    {
        // Takes no lock itself, since handOvers() does and locking the mutex twice on one thread
        // would deadlock. The result is a snapshot; later sends do not change it.
        std::vector<MidiBytes> result;
        for (const HandOver& h : handOvers(destination))
            result.insert(result.end(), h.packets.begin(), h.packets.end());
        return result;
    }
    // Every byte sent to the destination, in order.
    MidiBytes bytes(MidiEndpoint destination) const
    {
        MidiBytes result;
        for (const MidiBytes& p : packets(destination))
            result.insert(result.end(), p.begin(), p.end());
        return result;
    }
    void clearSent()
    {
        std::lock_guard lock(m_lock);
        m_sent.clear();
    }

    // --- state ---------------------------------------------------------------
    bool hasClient() const
    {
        std::lock_guard lock(m_lock);
        return m_client;
    }
    // The names of our ports that exist now.
    std::vector<std::string> portNames() const
    {
        std::lock_guard lock(m_lock);
        std::vector<std::string> names;
        for (const auto& [ref, port] : m_ports)
            names.push_back(port.name);
        return names;
    }
    // The next port creations fail.
    void failPortCreation(bool fail)
    {
        std::lock_guard lock(m_lock);
        // Stays in force until it is called again with false. Ports that exist already are not
        // affected.
        m_failPorts = fail;
    }

    // --- MidiBackend ---------------------------------------------------------
    bool createClient(const std::string& name) override
    {
        std::lock_guard lock(m_lock);
        m_client = true;
        m_clientName = name;
        return true;
    }
    void disposeClient() override
    {
        std::lock_guard lock(m_lock);
        // Existing ports stay; only the creation of new ones depends on the client.
        m_client = false;
    }
    int sourceCount() override
    {
        std::lock_guard lock(m_lock);
        return int(m_sources.size());
    }
    MidiEndpoint source(int index) override { return at(m_sources, index); }
    int destinationCount() override
    {
        std::lock_guard lock(m_lock);
        return int(m_destinations.size());
    }
    MidiEndpoint destination(int index) override { return at(m_destinations, index); }
    std::string endpointName(MidiEndpoint endpoint) override
    {
        std::lock_guard lock(m_lock);
        // Looked up with find() because indexing the map would add an entry for an unknown
        // endpoint.
        const auto found = m_endpoints.find(endpoint);
        return found == m_endpoints.end() ? std::string() : found->second.first;
    }
    std::string endpointModel(MidiEndpoint endpoint) override
    {
        std::lock_guard lock(m_lock);
        const auto found = m_endpoints.find(endpoint);
        return found == m_endpoints.end() ? std::string() : found->second.second;
    }
    MidiPortRef createInputPort(const std::string& name, MidiPacketReceiver& receiver) override
    {
        // createPort() has let go of the lock by the time it returns, so the receiver is
        // registered without it. A failed creation returns 0 and registers nothing.
        const MidiPortRef ref = createPort(name);
        if (ref != 0)
            registerInput(ref, receiver);
        return ref;
    }
    bool connectSource(MidiPortRef port, MidiEndpoint source) override
    {
        std::lock_guard lock(m_lock);
        const auto found = m_ports.find(port);
        if (found == m_ports.end() || !present(m_sources, source))
            return false;
        // A port holds one endpoint, so joining it to a second source replaces the first.
        found->second.endpoint = source;
        return true;
    }
    void disconnectSource(MidiPortRef port, MidiEndpoint source) override
    {
        std::lock_guard lock(m_lock);
        const auto found = m_ports.find(port);
        // Compares the source first, so that a disconnect naming an earlier source does not cut a
        // newer join.
        if (found != m_ports.end() && found->second.endpoint == source)
            found->second.endpoint = 0;
    }
    MidiPortRef createOutputPort(const std::string& name) override { return createPort(name); }
    bool connectDestination(MidiPortRef port, MidiEndpoint destination) override
    {
        std::lock_guard lock(m_lock);
        const auto found = m_ports.find(port);
        if (found == m_ports.end() || !present(m_destinations, destination))
            return false;
        found->second.endpoint = destination;
        return true;
    }
    void send(MidiPortRef port, MidiEndpoint destination, const MidiPacketList& packets) override
    {
        std::shared_ptr<Responder> responder;
        {
            std::lock_guard lock(m_lock);
            // The port must exist and the destination be present, but the two need not have been
            // joined by connectDestination().
            if (!m_recording || !m_ports.contains(port) || !present(m_destinations, destination))
                return;
            HandOver h{port, destination, {}};
            for (std::size_t i = 0; i < packets.size(); ++i)
                h.packets.emplace_back(packets[i].begin(), packets[i].end());
            m_sent.push_back(std::move(h));
            // Copied under the lock and called after it, so setResponder() on another thread
            // cannot destroy the function while it runs.
            responder = m_responder;
        }
        // Runs without the lock, because an answering instrument typically calls input(), which
        // takes it. The hand-over is already recorded by now, so the responder can find it with
        // handOvers().
        if (responder && *responder)
            (*responder)(*this, destination, packets);
    }
    void disposePort(MidiPortRef port) override
    {
        // Done before the lock is taken, so that m_lock is not held during a call into the base
        // class.
        unregisterInput(port);
        std::lock_guard lock(m_lock);
        m_ports.erase(port);
    }

private:
    struct Port
    {
        std::string name;
        MidiEndpoint endpoint = 0;
    };
    struct Input
    {
        MidiEndpoint source;
        std::vector<MidiBytes> packets;
    };

    MidiEndpoint add(std::vector<MidiEndpoint>& list, const std::string& name, const std::string& model)
    {
        std::lock_guard lock(m_lock);
        // Counts up before use, so the first endpoint is 1 and 0 stays free to mean none. Sources
        // and destinations draw from the same counter and numbers are not reused: a source, a
        // destination and another source get 1, 2 and 3.
        const MidiEndpoint endpoint = ++m_lastEndpoint;
        m_endpoints[endpoint] = {name, model};
        list.push_back(endpoint);
        return endpoint;
    }
    MidiEndpoint at(const std::vector<MidiEndpoint>& list, int index) const
    {
        std::lock_guard lock(m_lock);
        // A negative index or one past the end gives 0 instead of failing, since an endpoint may
        // be removed between a caller's count and its lookup.
        return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)] : 0;
    }
    static bool present(const std::vector<MidiEndpoint>& list, MidiEndpoint endpoint)
    {
        return endpoint != 0 && std::find(list.begin(), list.end(), endpoint) != list.end();
    }
    MidiPortRef createPort(const std::string& name)
    {
        std::lock_guard lock(m_lock);
        // 0 tells the caller that the creation failed; real port numbers start at 1.
        if (!m_client || m_failPorts)
            return 0;
        const MidiPortRef ref = ++m_lastPort;
        m_ports[ref] = Port{name, 0};
        return ref;
    }

    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            // The condition is tested before sleeping, so input queued before the thread got here
            // is not missed.
            m_wake.wait(lock, [this] { return m_stop || !m_inbox.empty(); });
            // Stopping wins over queued input, which keeps destruction from waiting for a long
            // script.
            if (m_stop)
                return;
            Input next = std::move(m_inbox.front());
            m_inbox.pop_front();
            // Set in the same locked stretch that empties the inbox. Were the lock released in
            // between, waitIdle() could see an empty inbox and no delivery and return too early.
            m_busy = true;
            // The ports are picked while the lock is held and then delivered to without it. The
            // map is ordered by number, so ports joined to one source receive in the order of
            // their creation.
            std::vector<MidiPortRef> targets;
            for (const auto& [ref, port] : m_ports)
                if (port.endpoint == next.source)
                    targets.push_back(ref);
            // Receivers may call back into the backend, for example to send an answer, and would
            // deadlock if the lock were still held.
            lock.unlock();
            std::vector<MidiPacket> packets(next.packets.begin(), next.packets.end());
            for (const MidiPortRef ref : targets)
                deliver(ref, packets);
            lock.lock();
            m_busy = false;
            // Waiters are woken only after the last list; with more queued their condition would
            // still be false.
            if (m_inbox.empty())
                m_idle.notify_all();
        }
    }

    // Mutable so that the const queries can lock it too.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_stop = false;
    bool m_busy = false;
    bool m_client = false;
    bool m_failPorts = false;
    // On from the start, so a test that wants the sends recorded need not ask for it.
    bool m_recording = true;
    std::string m_clientName;
    MidiEndpoint m_lastEndpoint = 0;
    MidiPortRef m_lastPort = 0;
    std::map<MidiEndpoint, std::pair<std::string, std::string>> m_endpoints;
    std::vector<MidiEndpoint> m_sources;
    std::vector<MidiEndpoint> m_destinations;
    std::map<MidiPortRef, Port> m_ports;
    std::deque<Input> m_inbox;
    std::vector<HandOver> m_sent;
    std::shared_ptr<Responder> m_responder;
    // Keep this member last: its thread uses the others as soon as it is constructed.
    std::thread m_thread;
};

// Has no thread and no lock: its changing state is three atomics, so sending adds neither an
// allocation nor a wait to what is being measured. Its source is endpoint 1 and its destination
// endpoint 2.
class NullMidiBackend final : public MidiBackend
{
public:
    bool createClient(const std::string&) override { return true; }
    void disposeClient() override {}
    int sourceCount() override { return 1; }
    MidiEndpoint source(int index) override { return index == 0 ? 1 : 0; }
    int destinationCount() override { return 1; }
    MidiEndpoint destination(int index) override { return index == 0 ? 2 : 0; }
    std::string endpointName(MidiEndpoint endpoint) override { return endpoint == 1 ? "Null In" : "Null Out"; }
    std::string endpointModel(MidiEndpoint) override { return {}; }
    MidiPortRef createInputPort(const std::string&, MidiPacketReceiver& receiver) override
    {
        const MidiPortRef ref = ++m_lastPort;
        registerInput(ref, receiver);
        // Stored after the registration, so a thread that reads the number from lastInputPort()
        // finds the receiver already registered.
        m_lastInput.store(ref);
        return ref;
    }
    // Joins are accepted but not remembered; input() names the port it delivers to.
    bool connectSource(MidiPortRef, MidiEndpoint) override { return true; }
    void disconnectSource(MidiPortRef, MidiEndpoint) override {}
    MidiPortRef createOutputPort(const std::string&) override { return ++m_lastPort; }
    bool connectDestination(MidiPortRef, MidiEndpoint) override { return true; }
    void send(MidiPortRef, MidiEndpoint, const MidiPacketList& packets) override
    {
        // Only the number of packets is kept. Relaxed order is enough, because no other data is
        // published through the counter.
        m_packets.fetch_add(packets.size(), std::memory_order_relaxed);
    }
    void disposePort(MidiPortRef port) override { unregisterInput(port); }

    // Delivers on the calling thread, as the MIDI thread would.
    void input(MidiPortRef port, std::span<const MidiPacket> packets) { deliver(port, packets); }
    std::size_t packetsSent() const { return m_packets.load(); }
    // The input port created last.
    MidiPortRef lastInputPort() const { return m_lastInput.load(); }

private:
    std::atomic<MidiPortRef> m_lastPort{0};
    std::atomic<MidiPortRef> m_lastInput{0};
    std::atomic<std::size_t> m_packets{0};
};

// Installs a backend of type B for the life of the object, with a client and
// fresh port lists; afterwards the default backend returns.
template <typename B>
class ScopedMidiBackend
{
public:
    ScopedMidiBackend() : m_backend(new B)
    {
        // Ownership passes to the library here, and m_backend remains as a plain pointer for
        // access. The backend has to be installed before MIDI_Init(), so that the client is
        // created on it and not on the one used before.
        SetMidiBackend(std::unique_ptr<MidiBackend>(m_backend));
        MIDI_Init();
    }
    ~ScopedMidiBackend()
    {
        // The shutdown comes first, while this backend is still installed, so that it is the one
        // cleaned up. Only then is it replaced, and the port lists are set up afresh on the
        // default backend.
        MIDI_Shutdown();
        SetMidiBackend(nullptr);
        InitMidiPorts();
    }
    // A copy would run the teardown a second time and take away a backend that is still in use.
    ScopedMidiBackend(const ScopedMidiBackend&) = delete;
    ScopedMidiBackend& operator=(const ScopedMidiBackend&) = delete;

    B& operator*() const { return *m_backend; }
    B* operator->() const { return m_backend; }

private:
    // Not owned, so it is not deleted here; use it only while this object lives.
    B* m_backend;
};

} // namespace testsupport
