/*
 * Carries note and pedal events from any thread to the envelope through one 64-bit atomic word.
 * The on... handlers pack events in with post, and applyEvents empties the word and replays them
 * on the envelope. Because count and events share the word, neither can be seen without the other.
 */
#include "audio/ADSRSource.h"

#include "core/EnvelopeTables.h"

namespace {

constexpr int kQueueSize = 15;

} // namespace

ADSRSource::ADSRSource() : envelope(p6::aeg_atk_curve, p6::aeg_dec_curve, p6::aeg_rel_curve) {}

void ADSRSource::prepareSource(Rate sampleRate, int)
{
    envelope.setSampleRate(sampleRate.get());
}

void ADSRSource::post(Event event)
{
    std::uint64_t queue = m_events.load(std::memory_order_relaxed);
    for (;;) {
        std::uint64_t count = queue & 0xF;
        std::uint64_t events = queue >> 4;
        if (count == kQueueSize) {
            events >>= 4; // drop the oldest
            --count;
        }
        // The oldest event sits lowest. KeyOn in an empty queue gives 0x11; KeyOff after it gives
        // 0x212.
        events |= static_cast<std::uint64_t>(event) << (4 * count);
        const std::uint64_t next = (events << 4) | (count + 1);
        // On failure `queue` receives the current word, so the next round starts from fresh
        // contents.
        if (m_events.compare_exchange_weak(queue, next, std::memory_order_acq_rel, std::memory_order_relaxed))
            return;
    }
}

void ADSRSource::applyEvents()
{
    const std::uint64_t queue = m_events.exchange(0, std::memory_order_acq_rel);
    const std::uint64_t count = queue & 0xF;
    std::uint64_t events = queue >> 4;
    for (std::uint64_t i = 0; i < count; ++i, events >>= 4) {
        switch (events & 0xF) {
        case KeyOn: envelope.keyOn(1.0); break;
        case KeyOff: envelope.keyOff(0.5); break;
        case PedalOn: envelope.pedalOn(); break;
        case PedalOff: envelope.pedalOff(); break;
        default: break;
        }
    }
}

void ADSRSource::onNoteOn(MidiValue)
{
    if (shouldRetrig())
        post(KeyOn);
}

void ADSRSource::onNoteOff(MidiValue)
{
    post(KeyOff);
}

void ADSRSource::onPedalOn()
{
    post(PedalOn);
}

void ADSRSource::onPedalOff()
{
    post(PedalOff);
}

void ADSRSource::onStop()
{
    // Empties the queue before the reset, so no event of the old note reaches a later block.
    applyEvents();
    envelope.level = envelope.attack.from;
}
