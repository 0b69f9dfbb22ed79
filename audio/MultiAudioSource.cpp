/*
 * Mixes up to 64 sources into one buffer while another thread adds and removes them. A change
 * travels through one pending pointer per direction: handOver publishes it and getNextBlock takes
 * it before rendering. Only when no callback answers does handOver edit the slots itself, with the
 * stream suspended.
 */
#include "audio/MultiAudioSource.h"

#include "audio/AudioOut.h"

void MultiAudioSource::placeNow(IAudioSource* source) noexcept
{
    for (auto& slot : sources) {
        if (!slot) {
            slot = source;
            return;
        }
    }
}

void MultiAudioSource::clearNow(IAudioSource* source) noexcept
{
    for (auto& slot : sources) {
        if (slot == source) {
            slot = nullptr;
            return;
        }
    }
}

void MultiAudioSource::handOver(qv::atomic_cv<IAudioSource*>& pending, IAudioSource* source, bool add)
{
    pending.value.store(source, std::memory_order_release);
    if (AudioOut::isOpen() && pending.wait_for(AudioTimeout(), nullptr))
        return;
    // No stream, or no answer in time: take the hand-over back. If the audio
    // thread took it meanwhile, the change is done.
    IAudioSource* expected = source;
    // Exactly one side wins this exchange: either the pointer is still here and is withdrawn, or
    // the audio thread's exchange already took it and will apply it.
    if (!pending.value.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
        return;
    // The stream may still call back (a late audio thread): stop it first;
    // stopping returns only after the last callback.
    const bool suspended = AudioOut::suspendStream();
    if (add)
        placeNow(source);
    else
        clearNow(source);
    if (suspended)
        AudioOut::resumeStream();
}

void MultiAudioSource::addSource(IAudioSource* source)
{
    if (!source)
        return;
    // Must come before the hand-over, because the block that takes the source also renders it.
    source->prepareSource(sampleRate, blockSize);
    handOver(pendingAdd, source, true);
}

void MultiAudioSource::removeSource(IAudioSource* source)
{
    if (!source)
        return;
    handOver(pendingRemove, source, false);
}

void MultiAudioSource::prepareSource(Rate rate, int frames)
{
    sampleRate = rate;
    blockSize = frames;
    for (IAudioSource* s : sources)
        if (s)
            s->prepareSource(rate, frames);
}

void MultiAudioSource::doAddSource() noexcept
{
    if (pendingAdd.value.load(std::memory_order_acquire) == nullptr)
        return;
    // The pointer may have been withdrawn by handOver since the load above, so null is possible
    // here and means nothing to do.
    IAudioSource* source = pendingAdd.value.exchange(nullptr, std::memory_order_acq_rel);
    if (source)
        placeNow(source);
}

void MultiAudioSource::doRemoveSource() noexcept
{
    if (pendingRemove.value.load(std::memory_order_acquire) == nullptr)
        return;
    IAudioSource* source = pendingRemove.value.exchange(nullptr, std::memory_order_acq_rel);
    if (source)
        clearNow(source);
}

void MultiAudioSource::getNextBlock(AudioBufferRef<double> buffer)
{
    // Both changes are applied before the loop, so a removed source is not touched in this block.
    // The mixer does not clear the buffer itself.
    doAddSource();
    doRemoveSource();
    for (IAudioSource* s : sources)
        if (s)
            s->getNextBlock(buffer);
}
