#pragma once
// SampleSource: the voice through which the wave editor auditions the sample
// it shows. It renders one keybank zone of its own Wave with a KeybankOsc
// under an amplitude envelope, looping between the loop and end points when
// the zone loops.
//
// Hand-over: the GUI thread writes the zone's points through the atomic
// point fields, a jump through seekRequest, and the whole wave only after the
// voice has been stopped (SynthVoice::stopVoice). The audio thread takes no
// lock, allocates nothing and logs nothing.
#include "audio/ADSRSource.h"
#include "audio/AudioWave.h"
#include "audio/KeybankOsc.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

class SampleSource : public ADSRSource
{
public:
    SampleSource();
    ~SampleSource() override = default;

    // Points: start raises loop and end to it where below; loop raises end;
    // end lowers loop. GUI thread, while the voice may play.
    void setStart(int v);
    void setLoop(int v);
    void setEnd(int v);

    void prepareSource(Rate sampleRate, int blockSize) override;
    void getNextBlock(AudioBufferRef<double> out) override;
    void onNoteOn(MidiValue velocity) override;

    // Three work buffers sized off the audio thread: the per-frame step and
    // then gain, and the left and right render buffers.
    struct SimdBuffers
    {
        using Vector = std::vector<double, qv::aligned_allocator<double>>;
        void allocate(int n);
        // Points the spans at the first n frames (n <= allocated).
        void setSize(int n);

        Vector data[3];
        std::span<double> gain, left, right;
        int allocated = 0;
        int size = 0;
    };

    Wave wave;
    KeybankOsc osc;
    // A pending jump: the frame in the low 32 bits, kJumpRequest = pending.
    std::atomic<std::uint64_t> seekRequest{0};
    // The zone's start, loop and end as the GUI thread writes them; the
    // audio thread copies them into the zone at the start of every block.
    std::atomic<int> startRef{0};
    std::atomic<int> loopRef{0};
    std::atomic<int> endRef{0};
    SimdBuffers buffers;

    static constexpr std::uint64_t kSeekPending = std::uint64_t(1) << 32;
    // A jump to the frame: through the audio thread while it plays the
    // voice, else stored at once.
    void seek(int frame);
    // The playback position in frames.
    double position() const { return osc.position.load(std::memory_order_relaxed); }
    // Attaches the wave (after a stop) and recomputes the step.
    void attachWave();
};
