/*
 * Renders one zone of a wave as a single voice and mixes it into the output. Each block takes over
 * the points and any pending jump from atomics, lets the oscillator fill the work buffers, shapes
 * them with envelope and velocity, and adds them to the output channels with the pan gains.
 * prepareSource has to run before the first block: until then the buffers hold no frames and
 * nothing is rendered. When the wave ends, a stop is asked for or the envelope falls idle, the
 * block itself closes the voice down.
 */
#include "audio/SampleSource.h"

#include "audio/AudioOut.h"
#include "core/EnvelopeTables.h"
#include "core/LookupTable.h"
#include "dsp/simd.h"

#include <algorithm>

SampleSource::SampleSource()
{
    // This period serves only until prepareSource sets the one of the real sample rate.
    osc.outputPeriod = 1.0 / 22050.0;
    osc.zone = Keybank{};
    osc.zone.wave = -1;
    osc.zone.rootKey = 60;
    osc.zone.lowKey = 0;
    osc.zone.highKey = 127;
    osc.zone.lowVel = 0;
    osc.zone.highVel = 127;
    osc.zone.loopMode = 0;
    osc.zone.level = 1.0;
    osc.zone.pan = 0.5;
    osc.zone.fineTune = 0.0;
    wave.rate = 44100.0;
    wave.channels = 2;
}

void SampleSource::setStart(int v)
{
    // With start, loop and end at 100, 200 and 300, setStart(250) gives 250, 250, 300 and
    // setStart(400) gives 400, 400, 400.
    startRef.store(v, std::memory_order_release);
    if (loopRef.load(std::memory_order_relaxed) < v)
        loopRef.store(v, std::memory_order_release);
    if (endRef.load(std::memory_order_relaxed) < v)
        endRef.store(v, std::memory_order_release);
}

void SampleSource::setLoop(int v)
{
    loopRef.store(v, std::memory_order_release);
    if (endRef.load(std::memory_order_relaxed) < v)
        endRef.store(v, std::memory_order_release);
}

void SampleSource::setEnd(int v)
{
    endRef.store(v, std::memory_order_release);
    if (loopRef.load(std::memory_order_relaxed) > v)
        loopRef.store(v, std::memory_order_release);
}

void SampleSource::SimdBuffers::allocate(int n)
{
    // A negative size counts as 0. Resizing may move the storage, so setSize must then point the
    // spans at it anew.
    n = std::max(n, 0);
    for (Vector& v : data)
        v.resize(static_cast<size_t>(n));
    allocated = n;
    setSize(n);
}

void SampleSource::SimdBuffers::setSize(int n)
{
    size = std::clamp(n, 0, allocated);
    const auto count = static_cast<size_t>(size);
    gain = std::span<double>(data[0].data(), count);
    left = std::span<double>(data[1].data(), count);
    right = std::span<double>(data[2].data(), count);
}

void SampleSource::prepareSource(Rate sampleRate, int blockSize)
{
    ADSRSource::prepareSource(sampleRate, blockSize);
    osc.outputPeriod = 1.0 / sampleRate.get();
    osc.updateStep();
    buffers.allocate(blockSize);
}

void SampleSource::attachWave()
{
    osc.wave = &wave;
    osc.updateStep();
}

void SampleSource::seek(int frame)
{
    // Flag and frame share one word, so a single store publishes both: seek(500) stores 2^32 +
    // 500. Without the flag a jump to frame 0 would look like no request. A second seek before the
    // next block replaces the first.
    if (AudioOut::isOpen() && playing.load(std::memory_order_acquire))
        seekRequest.store(kSeekPending | static_cast<std::uint32_t>(std::max(frame, 0)), std::memory_order_release);
    else
        osc.position.store(static_cast<double>(std::max(frame, 0)), std::memory_order_relaxed);
}

void SampleSource::onNoteOn(MidiValue v)
{
    // A further note-on while the key is held neither restarts the envelope nor moves the
    // position.
    if (keyDown.load(std::memory_order_acquire))
        return;
    ADSRSource::onNoteOn(v);
    seek(startRef.load(std::memory_order_acquire));
}

void SampleSource::getNextBlock(AudioBufferRef<double> out)
{
    if (!playing.load(std::memory_order_acquire))
        return;
    // Read once, so that the fade below and the closing down at the end act on the same answer.
    const bool stopping = stopRequest.load(std::memory_order_acquire);
    applyEvents();

    // The frames asked for, within what prepareSource sized.
    const int n = std::min(out.frames, buffers.allocated);
    buffers.setSize(n);

    osc.zone.start = startRef.load(std::memory_order_acquire);
    osc.zone.loopStart = loopRef.load(std::memory_order_acquire);
    osc.zone.loopEnd = endRef.load(std::memory_order_acquire);

    // The exchange takes the request and clears it in one step, so a jump is made once and a seek
    // arriving later is kept for the next block.
    const std::uint64_t seekBits = seekRequest.exchange(0, std::memory_order_acq_rel);
    if (seekBits & kSeekPending) {
        const auto frame = static_cast<std::int64_t>(seekBits & 0xFFFFFFFFu);
        // Tested against the points just copied for this block; a frame outside them is dropped
        // and playback goes on from where it was.
        if (frame >= osc.zone.start && frame <= osc.zone.loopEnd)
            osc.position.store(static_cast<double>(frame), std::memory_order_relaxed);
    }

    bool ended = false;
    if (n > 0) {
        // The gain buffer first carries the pitch: the note in each frame, then the step made from
        // it. The render must be done with it before the envelope loop overwrites it with gains.
        simd::fill(buffers.gain, static_cast<double>(note));
        simd::note_ratio(buffers.gain, static_cast<double>(osc.zone.rootKey), osc.step);
        if (osc.zone.loopMode != 0)
            osc.renderLooping(buffers.gain, buffers.left, buffers.right);
        else
            ended = osc.renderNoLooping(buffers.gain, buffers.left, buffers.right);

        // Envelope through the level table, then velocity, level and the
        // fade of a stop: from 1 down to exactly 0 on the last frame, or 0
        // for a one-frame block.
        const double amp = velocity.get() * osc.zone.level * 0.333;
        for (int i = 0; i < n; ++i) {
            double g = p6::aeg_level(std::clamp(envelope.tick(), 0.0, 1.0)) * amp;
            // For n = 5 the factors are 1, 0.75, 0.5, 0.25 and 0.
            if (stopping)
                g *= n > 1 ? static_cast<double>(n - 1 - i) / static_cast<double>(n - 1) : 0.0;
            buffers.gain[size_t(i)] = g;
        }
        simd::copy_mul(buffers.left, buffers.left, buffers.gain);
        simd::copy_mul(buffers.right, buffers.right, buffers.gain);

        const auto [leftGain, rightGain] = qv::xfade_constant_power(osc.zone.pan);
        if (out.channelCount >= 1) {
            auto l = out.channel(0).first(size_t(n));
            // Adds to what the channel already holds, so that voices can share one buffer. An
            // output with one channel gets the left side only.
            simd::copy_mul_add(l, buffers.left, leftGain, l);
        }
        if (out.channelCount >= 2) {
            auto r = out.channel(1).first(size_t(n));
            simd::copy_mul_add(r, buffers.right, rightGain, r);
        }
    }

    // The stop request is lowered last, with release order: a thread that sees it lowered also
    // sees that the voice no longer plays.
    if (ended || stopping || envelope.state == ADSR::Idle) {
        keyDown.store(false, std::memory_order_release);
        onNoteOff(MidiValue(0.5));
        onStop();
        playing.store(false, std::memory_order_release);
        stopRequest.store(false, std::memory_order_release);
    }
}
