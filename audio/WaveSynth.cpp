/*
 * Binds thirteen controls to the synthesizer's state and swaps the sample list while audio may be
 * running. Each control gets a callback that turns its integer into a smoothed value in the shared
 * global state, a sustain switch, or an envelope setting pushed into every voice. The name table,
 * the constructor and the controller map use the same parameter numbers, so the three have to
 * change together. replaceSamples tries an orderly stop first and falls back to suspending the
 * stream.
 */
#include "audio/WaveSynth.h"

#include <array>

#include "core/EnvelopeTables.h"

namespace {

constexpr std::array<std::string_view, 14> kNames = {
    "Volume", "PitchBend", "ChannelAfterTouch", "ModWheel", "SustainSw", "Reverb", "Chorus",
    "Cutoff", "Reso",      "AEG_Attack",        "AEG_Decay", "AEG_Sustain", "AEG_Release", "MaxParam",
};

} // namespace

WaveSynth::WaveSynth(int voiceCount) : Synth<WaveSynth_Voice>(voiceCount)
{
    // The callbacks outlive the constructor; capturing g by reference binds them to the member
    // `global`, not to this local name.
    WaveSynth_Global& g = global;
    auto each = [this](auto&& f) {
        for (WaveSynth_Voice& v : voices)
            f(v);
    };
    params[0].init(0, kNames[0], 100, [&g](int v) { g.volume.setMix(v / 127.0); });
    // The bend is centred on 8192 and spans two semitones each way: 0 gives -2.0, 8192 gives 0 and
    // 16383 just under 2.0.
    params[1].init(1, kNames[1], 8192, [&g](int v) { g.pitchBend.setTarget((v - 8192) * 2.0 / 8192.0); }, 0,
                   16383, -8192);
    // Full after-touch contributes 0.1, which the voices add to the wheel's value before clamping
    // the vibrato depth to 1.
    params[2].init(2, kNames[2], 0, [&g](int v) { g.afterTouch.setTarget(0.1 * v / 127.0); });
    params[3].init(3, kNames[3], 0,
                   [&g](int v) { g.modWheel.setTarget(wavesynth::lookup(wavesynth::mw_table(), v / 127.0)); });
    params[4].init(4, kNames[4], 0, [this](int v) { onSustain(v >= 64); });
    params[5].init(5, kNames[5], 0, [&g](int v) { g.reverb.setMix(v / 127.0); });
    params[6].init(6, kNames[6], 0, [&g](int v) { g.chorus.setMix(v / 127.0); });
    params[7].init(7, kNames[7], 127, [&g](int v) { g.cutoff.setTarget(v / 127.0); });
    params[8].init(8, kNames[8], 0, [&g](int v) { g.resonance.setTarget(v / 127.0); });
    params[9].init(9, kNames[9], 0, [each](int v) {
        const double t = wavesynth::lookup(p6::aeg_atk_time, v / 127.0);
        each([t](WaveSynth_Voice& voice) { voice.envelope.setAttackTime(t); });
    });
    params[10].init(10, kNames[10], 127, [each](int v) {
        const double t = wavesynth::lookup(p6::aeg_dec_time, v / 127.0);
        each([t](WaveSynth_Voice& voice) { voice.envelope.setDecayTime(t); });
    });
    params[11].init(11, kNames[11], 127, [each](int v) {
        each([v](WaveSynth_Voice& voice) {
            voice.envelope.setSustainLevel(v / 127.0, voice.playing.load(std::memory_order_relaxed));
        });
    });
    params[12].init(12, kNames[12], 0, [each](int v) {
        const double t = wavesynth::lookup(p6::aeg_rel_time, v / 127.0);
        each([t](WaveSynth_Voice& voice) { voice.envelope.setReleaseTime(t); });
    });
}

WaveSynth::~WaveSynth() = default;

int WaveSynth::mapMidiController(int controller) const
{
    // The map also holds -1 for controllers without a parameter, so callers see one answer for
    // both cases.
    if (controller < 0 || controller > 127)
        return -1;
    return global.controllerMap[static_cast<std::size_t>(controller)];
}

std::string_view WaveSynth::paramName(int index) const
{
    if (index < 0 || index >= static_cast<int>(kNames.size()))
        return {};
    return kNames[static_cast<std::size_t>(index)];
}

SynthSamplesOwner WaveSynth::replaceSamples(SynthSamplesOwner&& list, bool startAfter)
{
    SynthSamplesOwner old;
    if (stopSynth()) {
        // The audio thread rendered a stopped block: every voice is idle and
        // no note is taken until startSynth.
        old = std::move(global.samples);
        global.samples = std::move(list);
    } else {
        // No output, or no answer in time: make sure no callback runs, then
        // stop the voices here.
        const bool suspended = AudioOut::suspendStream();
        running.exchange(false, std::memory_order_acq_rel);
        // The oscillators hold pointers to waves in the old list, so the voices have to let go
        // before it is moved out.
        for (WaveSynth_Voice& v : voices)
            if (v.playing.load(std::memory_order_acquire))
                v.doStopVoice();
        resetInput();
        old = std::move(global.samples);
        global.samples = std::move(list);
        if (suspended)
            AudioOut::resumeStream();
    }
    if (startAfter)
        startSynth();
    // No voice can read `old` any more.
    return old;
}
