/*
 * Routes packets from a backend's MIDI thread to the receiver registered for the port, and holds
 * the process's one backend. Registering, unregistering and delivering share one lock, while the
 * backend slot has a lock of its own and hands out a cached pointer once a backend exists.
 */
#include "midi/MidiBackend.h"

#include "midi/AlsaMidiBackend.h"

void MidiBackend::registerInput(MidiPortRef port, MidiPacketReceiver& receiver)
{
    std::lock_guard lock(m_deliveryLock);
    m_receivers[port] = &receiver;
}

void MidiBackend::unregisterInput(MidiPortRef port)
{
    // std::mutex is not recursive, so locking again on the delivering thread would deadlock.
    // deliver does not use its iterator after the call, so the entry may go during it.
    if (m_deliveringThread.load() == std::this_thread::get_id()) {
        // Called from inside a delivery: this thread holds the lock already.
        m_receivers.erase(port);
        return;
    }
    std::lock_guard lock(m_deliveryLock);
    m_receivers.erase(port);
}

void MidiBackend::deliver(MidiPortRef port, std::span<const MidiPacket> packets)
{
    std::lock_guard lock(m_deliveryLock);
    const auto found = m_receivers.find(port);
    if (found == m_receivers.end())
        return;
    m_deliveringThread.store(std::this_thread::get_id());
    found->second->receivePackets(packets);
    m_deliveringThread.store(std::thread::id());
}

namespace {

struct BackendSlot
{
    std::mutex lock;
    std::unique_ptr<MidiBackend> owned;
    std::atomic<MidiBackend*> current{nullptr};
};

BackendSlot& slot()
{
    static BackendSlot s;
    return s;
}

} // namespace

MidiBackend& GetMidiBackend()
{
    BackendSlot& s = slot();
    // A null installed by SetMidiBackend fails this test, and the locked path then creates the
    // default.
    if (MidiBackend* backend = s.current.load(std::memory_order_acquire))
        return *backend;
    std::lock_guard lock(s.lock);
    if (!s.owned)
        s.owned = std::make_unique<AlsaMidiBackend>();
    s.current.store(s.owned.get(), std::memory_order_release);
    return *s.owned;
}

std::unique_ptr<MidiBackend> SetMidiBackend(std::unique_ptr<MidiBackend> backend)
{
    BackendSlot& s = slot();
    std::lock_guard lock(s.lock);
    std::unique_ptr<MidiBackend> previous = std::move(s.owned);
    s.owned = std::move(backend);
    s.current.store(s.owned.get(), std::memory_order_release);
    return previous;
}
