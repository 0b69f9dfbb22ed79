/*
 * Plays one note by mixing the zones that match its key and velocity and adding the sum to the
 * output block. onNoteOn picks the zones, and getNextBlock builds pitch, gain and sample curves in
 * scratch arrays owned by the shared global state. Voices therefore have to render one after
 * another, after tickParams has filled the controller curves. Values that stay constant over a
 * block are detected early and take shorter paths. The voice stops itself once its envelope is
 * idle, its zones have ended or a stop was requested.
 */
#include "audio/WaveSynth_Voice.h"

#include <algorithm>
#include <cmath>

#include "core/EnvelopeTables.h"
#include "core/LookupTable.h"
#include "dsp/simd.h"
#include "dsp/simd_sampler.h"

WaveSynth_Voice::WaveSynth_Voice()
    : oscillators(kMaxZones), envelope(p6::aeg_atk_curve, p6::aeg_dec_curve, p6::aeg_rel_curve)
{
    note = 0;
    velocity = MidiValue(0.8);
}

void WaveSynth_Voice::prepareSource(Rate rate, int)
{
    for (KeybankOsc& osc : oscillators)
        osc.setSampleRate(rate);
    envelope.setSampleRate(rate.get());
}

void WaveSynth_Voice::onNoteOn(MidiValue vel)
{
    oscillatorCount = 0;
    // Rounds to the nearest MIDI step: 0.8 gives 101.6 and becomes 102.
    const int V = static_cast<int>(127.0 * vel.get() + 0.5);
    if (g) {
        for (const SynthSample& s : g->samples) {
            // Matches beyond the limit are dropped, so the order of the sample list decides which
            // zones sound.
            if (oscillatorCount >= kMaxZones)
                break;
            const Keybank& z = s.zone;
            // Both ranges include their ends, and overlapping zones sound together. The oscillator
            // is given the address of the wave, so the list must stay in place while the voice
            // plays.
            if (z.lowKey <= note && note <= z.highKey && z.lowVel <= V && V <= z.highVel)
                oscillators[static_cast<std::size_t>(oscillatorCount++)].attach(&s.wave, z);
        }
    }
    if (keyDown.load(std::memory_order_acquire))
        return;
    for (int i = 0; i < oscillatorCount; ++i)
        oscillators[static_cast<std::size_t>(i)].keyOn(0.0);
    envelope.keyOn(vel.get());
}

void WaveSynth_Voice::onNoteOff(MidiValue vel)
{
    envelope.keyOff(vel.get());
}

void WaveSynth_Voice::onPedalOn()
{
    envelope.pedalOn();
}

void WaveSynth_Voice::onPedalOff()
{
    envelope.pedalOff();
}

void WaveSynth_Voice::onStop()
{
    // Goes through all oscillators, not just the counted ones, so that none keeps a wave from an
    // earlier note.
    for (KeybankOsc& osc : oscillators)
        osc.attach(nullptr, Keybank{});
    oscillatorCount = 0;
    envelope.level = envelope.attack.from;
    envelope.state = ADSR::Idle;
}

void WaveSynth_Voice::getNextBlock(AudioBufferRef<double> buffer)
{
    if (!playing.load(std::memory_order_acquire) || !g)
        return;
    // Read once, so the fade and the final stop agree even if a request arrives while the block
    // renders.
    const bool K = stopRequest.load(std::memory_order_acquire);
    auto& b = g->buffers;
    const int n = std::min(buffer.frames, b.length);
    const auto N = static_cast<std::size_t>(n);
    const double* bend = g->pitchBend.buffer.data();
    const double* mod = g->modWheel.buffer.data();
    const double* touch = g->afterTouch.buffer.data();
    const double* lfo = g->vibrato.out.data();
    const bool haveLfo = g->vibrato.out.size() >= N;

    // A small offset fixed for each key, in semitones: key 60 gets -0.006, 62 gets 0 and 64 gets
    // +0.006.
    const double detune = ((note % 5) - 2) * 0.003;
    // A pitch curve that holds still for the block (controls at rest and no
    // vibrato depth): its one value, the very sum the per-frame formula gives.
    bool steadyPitch = false;
    double pitch = 0.0;
    if (n > 0 && g->controlsSteady) {
        const double w = std::clamp(mod[0] + touch[0], 0.0, 1.0);
        const double base = bend[0] + note + detune;
        if (!haveLfo) {
            pitch = base + 0.0;
            steadyPitch = true;
        } else if (w == 0.0 && base != 0.0) {
            pitch = base; // base + 6·lfo·0, a zero of either sign, is base
            steadyPitch = true;
        }
    }
    if (!steadyPitch) {
        for (std::size_t i = 0; i < N; ++i) {
            double w = mod[i] + touch[i];
            w = std::clamp(w, 0.0, 1.0);
            b.W[i] = w;
            // At full depth the vibrato moves the pitch by six semitones times the oscillator's
            // value.
            b.P[i] = bend[i] + note + detune + (haveLfo ? 6.0 * lfo[i] * w : 0.0);
        }
    }
    const double velGain = wavesynth::lookup(wavesynth::velo_curve(), velocity.get()) * 0.333;
    // A sustained envelope repeats its level: each new level is looked up
    // once, and a block of one level is one gain.
    bool steadyGain = false;
    double blockGain = 0.0;
    if (envelope.holds()) {
        steadyGain = true;
        blockGain = p6::aeg_level(std::clamp(envelope.level, 0.0, 1.0)) * velGain;
    } else {
        envelope.tickBlock(b.E.data(), n);
        // The cache starts with a matching pair, level 0 and its gain, so a first frame at level 0
        // needs no lookup.
        double lastLevel = 0.0, lastGain = p6::aeg_level(0.0) * velGain;
        if (n > 0 && simd::is_constant(b.E.first(N))) {
            steadyGain = true;
            blockGain = p6::aeg_level(std::clamp(b.E[0], 0.0, 1.0)) * velGain;
        } else {
            for (std::size_t i = 0; i < N; ++i) {
                const double e = b.E[i];
                // 0.0 and -0.0 compare equal, so the sign is tested separately.
                if (e != lastLevel || std::signbit(e) != std::signbit(lastLevel)) {
                    lastLevel = e;
                    lastGain = p6::aeg_level(std::clamp(e, 0.0, 1.0)) * velGain;
                }
                // Replaces the level by its gain in place; from here on b.E holds gains.
                b.E[i] = lastGain;
            }
        }
    }

    double* __restrict al = b.AL.data();
    double* __restrict ar = b.AR.data();
    // Holds gains only when steadyGain is false. On the steady paths b.E keeps levels or data from
    // an earlier block, so blockGain has to be used there.
    const double* __restrict gain = b.E.data();
    double* __restrict outL = buffer.channels[0];
    double* __restrict outR = buffer.channelCount > 1 ? buffer.channels[1] : nullptr;
    // Without zones the arrays may still hold another voice's samples. `ended` then stays true,
    // and the voice stops after this block.
    if (oscillatorCount == 0) {
        std::fill(al, al + n, 0.0);
        std::fill(ar, ar + n, 0.0);
    }
    // One zone at one gain and no fade: its samples go straight into the
    // output (out + (0 + x), the very sums of the mix and the output add).
    const bool straight = steadyGain && oscillatorCount == 1 && !K;
    bool ended = true;
    for (int o = 0; o < oscillatorCount; ++o) {
        KeybankOsc& osc = oscillators[static_cast<std::size_t>(o)];
        const Keybank& z = osc.zone;
        const double tune = z.coarseTune + z.fineTune;
        if (steadyPitch) {
            // The call stands before `&& ended`, so short-circuiting never skips a zone. One zone
            // still sounding makes the result false and keeps the voice alive.
            ended = osc.renderNote(pitch + tune, b.L.first(N), b.R.first(N), !steadyGain) && ended;
        } else {
            // b.W held the vibrato depth, which is already part of b.P, so it can be reused for
            // this zone's pitch.
            for (std::size_t i = 0; i < N; ++i)
                b.W[i] = b.P[i] + tune;
            ended = osc.render(b.W.first(N), b.L.first(N), b.R.first(N)) && ended;
        }
        const auto [gl, gr] = qv::xfade_constant_power(std::clamp(z.pan, 0.0, 1.0));
        const double level = z.level;
        const double* __restrict l = b.L.data();
        // A mono wave rendered for a steady gain left the right channel to the left.
        const double* __restrict r = steadyPitch && steadyGain && !osc.stereoWave() ? l : b.R.data();
        // The first zone adds to zeros (0 + x, as the sum of a cleared array).
        if (steadyGain) {
            const double w = blockGain * level;
            if (straight) {
                simd::voice_mix(outL, l, gl, w, simd::VoiceMix::Out, n);
                if (outR)
                    simd::voice_mix(outR, r, gr, w, simd::VoiceMix::Out, n);
            } else {
                const auto how = o == 0 ? simd::VoiceMix::First : simd::VoiceMix::Add;
                simd::voice_mix(al, l, gl, w, how, n);
                simd::voice_mix(ar, r, gr, w, how, n);
            }
        } else if (o == 0) {
            // The first zone assigns instead of adding, which overwrites what the previous voice
            // left in the shared arrays.
            for (std::size_t i = 0; i < N; ++i) {
                const double w = gain[i] * level;
                al[i] = 0.0 + gl * l[i] * w;
                ar[i] = 0.0 + gr * r[i] * w;
            }
        } else {
            for (std::size_t i = 0; i < N; ++i) {
                const double w = gain[i] * level;
                al[i] += gl * l[i] * w;
                ar[i] += gr * r[i] * w;
            }
        }
    }
    if (!straight) {
        if (K) {
            // Fades the last block to zero: 5 frames get the weights 1, 0.75, 0.5, 0.25 and 0. The
            // 1.0 avoids dividing zero by zero in a block of one frame.
            const double last = n > 1 ? static_cast<double>(n - 1) : 1.0;
            for (std::size_t i = 0; i < N; ++i) {
                const double w = 1.0 - static_cast<double>(i) / last;
                al[i] *= w;
                ar[i] *= w;
            }
        }
        // Adds to the output rather than replacing it, because the other voices render into the
        // same buffer.
        simd::copy_add(std::span(outL, N), std::span<const double>(outL, N), std::span<const double>(al, N));
        if (outR)
            simd::copy_add(std::span(outR, N), std::span<const double>(outR, N), std::span<const double>(ar, N));
    }
    if (K || envelope.state == ADSR::Idle || ended)
        doStopVoice();
}
