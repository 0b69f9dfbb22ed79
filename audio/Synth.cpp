/*
 * Carries notes to the audio thread and notifications back to the GUI thread. Notes pass through a
 * ring buffer whose write index only producers move and whose read index only the audio thread
 * moves. Notifications name their synthesizer by table slot and serial instead of by pointer, and
 * the GUI thread looks the pair up when it runs them, so one that outlives its synthesizer finds
 * nothing.
 */
#include "audio/Synth.h"

#include <array>

NoteInput::NoteInput(int voiceCount)
    : queue(kQueueSize), polySlots(static_cast<std::size_t>(std::max(voiceCount, 0)))
{
}

bool NoteInput::pushNote(bool on, int note, MidiValue velocity)
{
    std::lock_guard<std::mutex> lock(m_producers);
    const uint64_t w = writeIndex.load(std::memory_order_relaxed);
    // The indices count on without wrapping at the queue size, so their difference is the number
    // of waiting events and all 256 slots can be used: write 300 and read 44 mean full, and 300 &
    // 255 is slot 44, the oldest event.
    if (w - readIndex.load(std::memory_order_acquire) == kQueueSize)
        return false;
    Note& slot = queue[static_cast<std::size_t>(w & mask)];
    slot.on = on;
    slot.note = static_cast<int8_t>(note);
    slot.velocity = velocity;
    // Published last, with release order, so the consumer never sees the index before the slot is
    // filled.
    writeIndex.store(w + 1, std::memory_order_release);
    return true;
}

void NoteInput::resetInput() noexcept
{
    noteCounter = 0;
    // Moving the read index is the consumer's right alone, so this needs no producer lock.
    readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
    for (PolySlot& s : polySlots) {
        s.stamp = 0;
        s.note = 255;
    }
}

namespace synth_detail {

namespace {

// Slots are reused, serials are not: if slot 0 passes from serial 1 to serial 2, a waiting task
// with serial 1 no longer matches.
struct Entry
{
    SynthDevice* device = nullptr;
    uint64_t serial = 0;
};

// Touched on the GUI thread only: registration, unregistration and the
// handlers that the GUI thread runs when it drains the real-time queue.
std::array<Entry, 16> g_devices;
// Starts at 1 because a free slot has serial 0.
uint64_t g_nextSerial = 1;

SynthDevice* find(const CoreApp::RealtimeTask& task)
{
    const auto slot = static_cast<std::size_t>(task.data[0]);
    if (slot >= g_devices.size() || g_devices[slot].serial != task.data[1])
        return nullptr;
    return g_devices[slot].device;
}

void onParam(const CoreApp::RealtimeTask& task)
{
    if (SynthDevice* d = find(task))
        d->paramUpdated(static_cast<int>(task.data[2]), static_cast<int>(static_cast<int64_t>(task.data[3])));
}

void onNotesOff(const CoreApp::RealtimeTask& task)
{
    if (SynthDevice* d = find(task))
        d->notesOff();
}

} // namespace

int registerDevice(SynthDevice* device, uint64_t& serial)
{
    for (std::size_t i = 0; i < g_devices.size(); ++i) {
        if (!g_devices[i].device) {
            g_devices[i].device = device;
            g_devices[i].serial = serial = g_nextSerial++;
            return static_cast<int>(i);
        }
    }
    // With the table full the synthesizer gets slot -1, for which both notify functions return at
    // once.
    serial = 0;
    return -1;
}

void unregisterDevice(int slot)
{
    if (slot >= 0 && slot < static_cast<int>(g_devices.size()))
        g_devices[static_cast<std::size_t>(slot)] = Entry{};
}

void notifyParam(int slot, uint64_t serial, int index, int value) noexcept
{
    if (slot < 0)
        return;
    CoreApp::RealtimeTask task;
    task.fn = &onParam;
    task.data[0] = static_cast<uint64_t>(slot);
    task.data[1] = serial;
    task.data[2] = static_cast<uint64_t>(index);
    // Widened with its sign first, so that onParam gets a negative value such as -5 back
    // unchanged.
    task.data[3] = static_cast<uint64_t>(static_cast<int64_t>(value));
    CoreApp::postRealtime(task);
}

void notifyNotesOff(int slot, uint64_t serial) noexcept
{
    if (slot < 0)
        return;
    CoreApp::RealtimeTask task;
    task.fn = &onNotesOff;
    task.data[0] = static_cast<uint64_t>(slot);
    task.data[1] = serial;
    CoreApp::postRealtime(task);
}

} // namespace synth_detail
