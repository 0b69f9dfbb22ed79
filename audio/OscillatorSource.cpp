/*
 * Renders a voice as oscillator times envelope, added into the output buffer. A note-on only
 * stores frequency, velocity and a retrigger flag in atomics; getNextBlock picks them up at the
 * start of a block, updates the oscillator, then renders through the scratch arrays in pieces. The
 * variant is visited with compile-time branches because the kinds differ in how they are set up
 * and run. configure pushes rate and frequency into the current kind, and must run after either
 * the kind or the rate changes.
 */
#include "audio/OscillatorSource.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/EnvelopeTables.h"
#include "dsp/simd.h"

namespace {

// True for the kinds that getNextBlock resets on a retrigger; the function, wavetable and noise
// kinds run on without a reset.
template <class T>
constexpr bool isBandLimitedStep = std::is_same_v<T, TriangleOsc> || std::is_same_v<T, SawOsc> ||
                                   std::is_same_v<T, PulseOsc> || std::is_same_v<T, MinBlepSawOsc> ||
                                   std::is_same_v<T, MinBlepPulseOsc> || std::is_same_v<T, PolyBlepTriangleOsc> ||
                                   std::is_same_v<T, PolyBlepSawOsc> || std::is_same_v<T, PolyBlepPulseOsc>;

// Keeps the frequency and derives the step again, in cycles per sample: 1000 Hz at 22050 gives
// about 0.0454. onStepUpdated comes last, once the step and its inverse are both new.
void setRate(WaveTableOsc& o, double rate)
{
    o.sampleRate = rate;
    o.invSampleRate = 1.0 / rate;
    o.step = o.frequency * o.invSampleRate;
    o.invStep = 1.0 / o.step;
    o.onStepUpdated();
}

void setFrequency(WaveTableOsc& o, double hz)
{
    o.frequency = hz;
    o.step = hz * o.invSampleRate;
    o.invStep = 1.0 / o.step;
    o.onStepUpdated();
}

} // namespace

void OscillatorSource::SimdBuffers::resize(int blockSize)
{
    // At least one element, since getNextBlock advances by this size and would never finish with
    // zero.
    const auto n = static_cast<std::size_t>(std::max(blockSize, 1));
    envelope.assign(n, 0.0);
    output.assign(n, 0.0);
}

OscillatorSource::OscillatorSource()
{
    buffers.resize(m_blockSize);
    configure();
}

OscillatorSource::~OscillatorSource() = default;

double OscillatorSource::noteFrequency(double note)
{
    // The factor is ln(2) / 12, one semitone, and the offset places note 69 at 440 Hz; note 81
    // gives 880.
    return std::exp((note + 36.37631656229591) * 0.057762265046662105);
}

void OscillatorSource::configure()
{
    const double hz = m_frequency.load(std::memory_order_acquire);
    std::visit(
        [this, hz](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, WhiteNoise>) {
                (void)o;
            } else if constexpr (std::is_same_v<T, WaveTableOsc>) {
                setRate(o, m_rate);
                setFrequency(o, hz);
            } else if constexpr (std::is_same_v<T, SimdFunctionOsc>) {
                o.setSampleRate(m_rate);
                o.setFrequency(hz);
                o.setBlockSize(m_blockSize);
            } else {
                o.setSampleRate(m_rate);
                o.setFrequency(hz);
            }
        },
        osc);
    // Records what the oscillator now has, so the next block does not set the same frequency
    // again.
    m_applied = hz;
}

void OscillatorSource::prepareSource(Rate sampleRate, int blockSize)
{
    ADSRSource::prepareSource(sampleRate, blockSize);
    m_rate = sampleRate.get();
    m_blockSize = std::max(blockSize, 1);
    configure();
    buffers.resize(m_blockSize);
}

void OscillatorSource::setSine()
{
    osc.emplace<0>(simd::osc_sin, 1000.0);
    // Stored before configure, which reads the frequency from here and would otherwise put the
    // last note's pitch on the new sine.
    m_frequency.store(1000.0, std::memory_order_release);
    configure();
}

void OscillatorSource::setKind(int k)
{
    switch (k) {
    case 0: osc.emplace<0>(simd::osc_sin, 1000.0); break;
    case 1: osc.emplace<1>(); break;
    case 2: osc.emplace<2>(); break;
    case 3: osc.emplace<3>(); break;
    case 4: osc.emplace<4>(); break;
    case 5: osc.emplace<5>(); break;
    case 6: osc.emplace<6>(); break;
    case 7: osc.emplace<7>(); break;
    case 8: osc.emplace<8>(); break;
    case 9:
        osc.emplace<9>(nullptr, qv::strong_type<double, qv__strong_Frequency>(1000.0));
        std::get<9>(osc).setSaw();
        break;
    case 10: osc.emplace<10>(); break;
    // An unknown kind leaves the current oscillator and its settings untouched.
    default: return;
    }
    configure();
}

void OscillatorSource::onNoteOn(MidiValue v)
{
    // Asked before the base class handles the note, so that the answer reflects the voice as it
    // was until now.
    const bool retrig = shouldRetrig();
    ADSRSource::onNoteOn(v);
    if (retrig)
        m_retrigger.store(true, std::memory_order_release);
    m_velocity.store(v.get(), std::memory_order_release);
    // The argument carries only the velocity; the pitch comes from `note`, which must already hold
    // the new note.
    m_frequency.store(noteFrequency(note), std::memory_order_release);
}

void OscillatorSource::render(std::span<double> out, std::span<double> env, double velocity)
{
    // The oscillator.
    std::visit(
        [out](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, SimdFunctionOsc> || std::is_same_v<T, WhiteNoise>) {
                o.process(out);
            } else if constexpr (std::is_same_v<T, WaveTableOsc>) {
                for (double& x : out)
                    x = o.tick();
            } else {
                for (double& x : out)
                    x = o.tick(nullptr);
            }
        },
        osc);

    // The envelope through the level table, scaled by the velocity.
    for (double& e : env)
        e = p6::aeg_level(envelope.tick());
    // Turns the envelope into the final gain in place, before it multiplies the oscillator: level
    // 1 at velocity 0.5 gives 0.1.
    simd::copy_mul(env, env, velocity * 0.2);
    simd::copy_mul(out, out, env);
}

void OscillatorSource::getNextBlock(AudioBufferRef<double> buffer)
{
    if (!playing.load(std::memory_order_acquire))
        return;
    // Read once, so the fade and the stop at the end agree. A request that arrives during the
    // block is left for the next one, which then fades in full.
    const bool stop = stopRequest.load(std::memory_order_acquire);
    // Note and pedal events of other threads reach the envelope here.
    applyEvents();
    const double velocity = m_velocity.load(std::memory_order_acquire);

    // The exchange reads and clears the flag in one step, so each request resets the oscillator
    // once and one set meanwhile is not lost.
    if (m_retrigger.exchange(false, std::memory_order_acq_rel)) {
        std::visit(
            [](auto& o) {
                if constexpr (isBandLimitedStep<std::decay_t<decltype(o)>>)
                    o.reset();
            },
            osc);
    }
    const double hz = m_frequency.load(std::memory_order_acquire);
    if (hz != m_applied) {
        std::visit(
            [hz](auto& o) {
                using T = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<T, WaveTableOsc>)
                    setFrequency(o, hz);
                else if constexpr (!std::is_same_v<T, WhiteNoise>)
                    o.setFrequency(hz);
            },
            osc);
        m_applied = hz;
    }

    // A block longer than the prepared size is rendered in pieces; a stop
    // fades over the whole block.
    const auto frames = static_cast<std::size_t>(std::max(buffer.frames, 0));
    const auto capacity = buffers.output.size();
    // With a capacity of 512, a block of 1200 frames is rendered as 512, 512 and 176.
    for (std::size_t at = 0; at < frames;) {
        const std::size_t n = std::min(capacity, frames - at);
        std::span<double> out(buffers.output.data(), n);
        std::span<double> env(buffers.envelope.data(), n);
        render(out, env, velocity);
        if (stop) {
            // The fade runs from 1 at the block's first frame to exactly 0 at
            // its last; a one-frame block is silenced.
            const double last = static_cast<double>(frames - 1);
            // `at + i` counts from the start of the whole block, so the fade continues across
            // pieces: five frames get 1, 0.75, 0.5, 0.25 and 0. The one-frame case also avoids
            // dividing by zero.
            for (std::size_t i = 0; i < n; ++i)
                out[i] *= frames == 1 ? 0.0 : static_cast<double>(frames - 1 - (at + i)) / last;
        }
        if (buffer.channelCount >= 1) {
            const auto c0 = buffer.channel(0).subspan(at, n);
            simd::copy_add(c0, c0, out);
        }
        if (buffer.channelCount >= 2) {
            const auto c1 = buffer.channel(1).subspan(at, n);
            simd::copy_add(c1, c1, out);
        }
        at += n;
    }

    // Comes after the samples are written, so the faded block is still heard. An envelope that has
    // run out ends the voice without a request.
    if (stop || envelope.state == ADSR::Idle)
        doStopVoice();
}
