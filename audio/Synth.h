#pragma once
// Synth<Voice>: a SynthDevice with a vector of voices - the note queue through
// which any thread plays notes, the choice of a voice for each note
// (NoteInput), the order of work in each audio block, and the hand-shakes
// with which the GUI thread stops or silences the synthesizer.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "audio/AudioOut.h"
#include "audio/SynthDevice.h"
#include "core/CoreApp.h"
#include "core/Event.h"

class NoteInput
{
public:
    struct Note
    {
        bool on = false;
        int8_t note = 0;
        MidiValue velocity{0.0};
    };
    struct PolySlot
    {
        uint64_t stamp = 0;
        uint8_t note = 255; // 255: free
    };
    static constexpr uint64_t kQueueSize = 256;

    explicit NoteInput(int voiceCount);

    // Producer side (any thread but the audio thread; producers are
    // serialised by a mutex, the consumer takes no lock). False when the
    // queue is full and the event was dropped.
    bool pushNote(bool on, int note, MidiValue velocity);

    // Audio thread: takes every queued event in order, counts note-ons and
    // calls f(on, note, velocity) for each.
    template <class F>
    void consumeNotes(F&& f)
    {
        uint64_t r = readIndex.load(std::memory_order_relaxed);
        const uint64_t w = writeIndex.load(std::memory_order_acquire);
        while (r != w) {
            const Note n = queue[static_cast<std::size_t>(r & mask)];
            ++r;
            readIndex.store(r, std::memory_order_release);
            if (n.on)
                ++noteCounter;
            f(n.on, static_cast<int>(n.note), n.velocity);
        }
    }

    // Audio thread: discards queued events, counter and slot stamps to 0.
    void resetInput() noexcept;

    uint64_t noteCounter = 0;
    alignas(128) std::atomic<uint64_t> writeIndex{0};
    alignas(128) std::atomic<uint64_t> readIndex{0};
    alignas(128) std::vector<Note> queue;
    uint64_t mask = kQueueSize - 1;
    std::vector<PolySlot> polySlots;

private:
    std::mutex m_producers;
};

// Audio-thread notifications for the GUI thread (parameter updates and the
// end of a notes-off), carried through the application core's lock-free
// real-time queue, so the audio thread neither locks nor allocates. Each
// synthesizer registers itself; a notification for a synthesizer destroyed
// before the GUI thread drained the queue is dropped.
namespace synth_detail {
int registerDevice(SynthDevice* device, uint64_t& serial);
void unregisterDevice(int slot);
void notifyParam(int slot, uint64_t serial, int index, int value) noexcept;
void notifyNotesOff(int slot, uint64_t serial) noexcept;
} // namespace synth_detail

template <class Voice>
class Synth : public SynthDevice, public NoteInput
{
public:
    explicit Synth(int voiceCount) : NoteInput(voiceCount), voices(static_cast<std::size_t>(voiceCount))
    {
        Voice::g = &global;
        m_slot = synth_detail::registerDevice(this, m_serial);
    }
    ~Synth() override
    {
        synth_detail::unregisterDevice(m_slot);
        if (Voice::g == &global)
            Voice::g = nullptr;
    }

    void startSynth() override { running.exchange(true, std::memory_order_acq_rel); }
    bool stopSynth() override { return handShake(stopRequested); }
    bool soundsOff() override { return handShake(soundsOffRequested); }
    void requestSoundsOff() { soundsOffRequested.exchange(true, std::memory_order_acq_rel); }
    void requestNotesOff() { notesOffRequested.exchange(true, std::memory_order_acq_rel); }

    void playNote(bool on, int note, MidiValue velocity) override
    {
        if (!AudioOut::isOpen())
            return;
        pushNote(on, note, velocity);
        notePlayed(on, note, velocity);
    }

    void prepareSource(Rate sampleRate, int blockSize) override
    {
        global.prepareGlobal(sampleRate, blockSize);
        for (Voice& v : voices)
            v.prepareSource(sampleRate, blockSize);
    }

    virtual void tickParams(int frames) { global.tickParams(frames); }

    void getNextBlock(AudioBufferRef<double> buffer) override
    {
        // 1. Parameters, in every block.
        const int count = paramCount();
        for (int i = 0; i < count; ++i) {
            AtomicParam& p = params[static_cast<std::size_t>(i)];
            int v = 0;
            if (!p.take(v))
                continue;
            if (p.callback)
                p.callback(v);
            if (v != -1)
                emitParamUpdated(i, v);
        }
        // 2. The requests, read once.
        const bool R = running.load(std::memory_order_acquire);
        const bool S = stopRequested.load(std::memory_order_acquire);
        const bool O = soundsOffRequested.load(std::memory_order_acquire);
        const bool N = notesOffRequested.load(std::memory_order_acquire);
        if (S || O)
            for (Voice& v : voices)
                v.stopRequest.exchange(true, std::memory_order_acq_rel);
        if (N) {
            for (Voice& v : voices)
                v.noteOff(MidiValue(0.5));
            notesOffRequested.store(false, std::memory_order_release);
            emitNotesOff();
        }
        if (!R || S || O || N) {
            resetInput();
        } else {
            consumeNotes([this](bool on, int note, MidiValue velocity) {
                if (on)
                    polyOn(note, velocity);
                else
                    polyOff(note, velocity);
            });
        }
        if (R && global.buffers.allocated > 0) {
            // Sources are handed at most the prepared block size; a longer
            // buffer is rendered in parts. An unprepared synthesizer renders
            // nothing.
            const int block = global.buffers.allocated;
            for (int done = 0; done < buffer.frames; done += block) {
                const int n = std::min(block, buffer.frames - done);
                T_ptrs ptrs{buffer, done};
                AudioBufferRef<double> part(ptrs.channels, std::min<std::uint64_t>(buffer.channelCount, T_ptrs::kMax), n);
                tickParams(n);
                for (Voice& v : voices)
                    v.getNextBlock(part);
                global.processBuffer(part);
            }
        }
        if (S || O) {
            for (Voice& v : voices)
                v.stopRequest.store(false, std::memory_order_release);
            soundsOffRequested.store(false, std::memory_order_release);
        }
        if (S) {
            // Stopped first, then answered: a caller that sees the answer and
            // starts the synthesizer again is never overridden by this block.
            running.exchange(false, std::memory_order_acq_rel);
            stopRequested.store(false, std::memory_order_release);
        }
    }

    void onSustain(bool down)
    {
        for (Voice& v : voices) {
            if (down)
                v.onPedalOn();
            else
                v.onPedalOff();
        }
    }

    void polyOn(int note, MidiValue velocity)
    {
        if (polySlots.empty())
            return;
        std::size_t c = 0;
        for (std::size_t i = 1; i < polySlots.size(); ++i) {
            const bool candFree = polySlots[c].note == 255;
            const bool free = polySlots[i].note == 255;
            if (candFree != free) {
                if (free)
                    c = i;
            } else if (polySlots[i].stamp < polySlots[c].stamp) {
                c = i;
            }
        }
        polySlots[c].stamp = noteCounter;
        polySlots[c].note = static_cast<uint8_t>(note);
        voices[c].noteOn(note, velocity);
    }

    void polyOff(int note, MidiValue velocity)
    {
        for (std::size_t i = 0; i < polySlots.size(); ++i) {
            if (polySlots[i].note == static_cast<uint8_t>(note)) {
                polySlots[i].note = 255;
                voices[i].noteOff(velocity);
                return;
            }
        }
    }

    typename Voice::Global global;
    std::vector<Voice> voices;
    std::atomic<bool> running{true};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> soundsOffRequested{false};
    std::atomic<bool> notesOffRequested{false};

protected:
    // Raises the flag and waits for the audio thread to lower it; withdraws
    // it (false) when the output is closed or no answer came in time.
    bool handShake(std::atomic<bool>& flag)
    {
        flag.exchange(true, std::memory_order_acq_rel);
        if (AudioOut::isOpen() &&
            qv::busy_wait_for(AudioTimeout(), [&flag] { return !flag.load(std::memory_order_acquire); }))
            return true;
        flag.store(false, std::memory_order_release);
        return false;
    }

    void emitParamUpdated(int index, int value)
    {
        if (CoreApp::isGuiThread())
            paramUpdated(index, value);
        else
            synth_detail::notifyParam(m_slot, m_serial, index, value);
    }
    void emitNotesOff()
    {
        if (CoreApp::isGuiThread())
            notesOff();
        else
            synth_detail::notifyNotesOff(m_slot, m_serial);
    }

private:
    // Channel pointers of a buffer from a frame on, without allocation.
    struct T_ptrs
    {
        static constexpr std::size_t kMax = 8;
        double* channels[kMax] = {};
        T_ptrs(AudioBufferRef<double> b, int offset)
        {
            for (std::size_t c = 0; c < std::min<std::size_t>(b.channelCount, kMax); ++c)
                channels[c] = b.channels[c] + offset;
        }
    };

    int m_slot = -1;
    uint64_t m_serial = 0;
};
