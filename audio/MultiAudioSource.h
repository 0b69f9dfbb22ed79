#pragma once
// MultiAudioSource: the mixer of up to 64 sources that the output plays.
// Sources are added and removed on the GUI thread while the audio thread
// renders, without a lock on the audio path: each change is published in one
// atomic and taken by the audio thread at the start of its next block.
#include <array>

#include "audio/IAudioSource.h"
#include "core/Event.h"

class MultiAudioSource : public IAudioSource
{
public:
    static constexpr int kMaxSources = 64;

    MultiAudioSource() = default;
    ~MultiAudioSource() override = default;
    MultiAudioSource(const MultiAudioSource&) = delete;
    MultiAudioSource& operator=(const MultiAudioSource&) = delete;

    // GUI thread, one call at a time. The source is prepared with the mixer's
    // rate and block size, then placed in the lowest free slot; a source
    // beyond the 64th is dropped. Returns once the source is placed.
    void addSource(IAudioSource* source);
    // GUI thread. Returns once the source can no longer be rendered; a source
    // that is not placed changes nothing.
    void removeSource(IAudioSource* source);

    void prepareSource(Rate sampleRate, int blockSize) override;
    void getNextBlock(AudioBufferRef<double> buffer) override;

    // The audio thread's halves of the hand-over.
    void doAddSource() noexcept;
    void doRemoveSource() noexcept;

    // The slots as they are (read only while no block renders).
    const std::array<IAudioSource*, kMaxSources>& slots() const { return sources; }

private:
    // Waits for the audio thread to take `pending`; when it does not answer
    // in time, takes the hand-over back and completes it with the stream
    // stopped, so the slots are never written while a callback may run.
    void handOver(qv::atomic_cv<IAudioSource*>& pending, IAudioSource* source, bool add);
    void placeNow(IAudioSource* source) noexcept;
    void clearNow(IAudioSource* source) noexcept;

    Rate sampleRate{22050.0};
    int blockSize = 2;
    std::array<IAudioSource*, kMaxSources> sources{};
    qv::atomic_cv<IAudioSource*> pendingAdd{nullptr};
    qv::atomic_cv<IAudioSource*> pendingRemove{nullptr};
};
