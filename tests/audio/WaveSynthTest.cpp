// The preview synthesizer: parameters and MIDI mapping, voices, the global
// section and the note input.
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "audio/AudioOut.h"
#include "core/CoreApp.h"
#include "core/EnvelopeTables.h"
#include "tests/audio/FakeAudioBackend.h"
#include "tests/audio/WaveSynthFixtures.h"

using testsupport::dcSample;
using testsupport::sineSample;
using testsupport::SynthRig;

namespace {

// No port is constructed here: the reference points at zeroed static bytes and only fills the port
// argument of processMidiInput(), so a test must not use its members.
MidiInPort& anyPort()
{
    alignas(64) static char storage[64];
    return reinterpret_cast<MidiInPort&>(storage);
}

// Frequency from the rising zero crossings of a signal.
double measureHz(const std::vector<double>& x, double rate)
{
    // -1 marks that no crossing has been seen yet; afterwards both hold crossing times in
    // fractional samples.
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            // Interpolates linearly between the two samples: -0.25 followed by 0.75 gives -0.25 /
            // -1.0 = 0.25, a crossing a quarter of a sample after i - 1. The condition above makes
            // the divisor negative, so it cannot be zero.
            const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods: 101 crossings over 10000 samples at 44100 Hz give 100 *
    // 44100 / 10000 = 441 Hz. Fewer than two crossings give 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

} // namespace

// ---- The synthesizer as a whole

TEST(WaveSynth, ParameterTable)
{
    auto synth = std::make_unique<WaveSynth>();
    // WaveSynth must keep this alignment even on the heap; make_unique honours it through aligned
    // new.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(synth.get()) % 128, 0u);
    EXPECT_EQ(synth->paramCount(), 13);
    EXPECT_EQ(synth->paramName(0), "Volume");
    EXPECT_EQ(synth->paramName(11), "AEG_Sustain");
    // Index 13 lies one past the counted parameters and still has a name; indices outside the
    // table on either side give an empty one.
    EXPECT_EQ(synth->paramName(13), "MaxParam");
    EXPECT_EQ(synth->paramName(14), "");
    EXPECT_EQ(synth->paramName(-1), "");
    // Parameter 1 takes the raw 14-bit bend, 0 to 16383; the offset brings the wheel's centre,
    // 8192, to 0.
    EXPECT_EQ(synth->params[1].max, 16383);
    EXPECT_EQ(synth->params[1].offset, -8192);
    EXPECT_EQ(synth->params[7].defaultValue, 127);
    // Parameters start out marked as changed, which is what makes the first block apply the
    // defaults.
    for (int i = 0; i < 13; ++i)
        EXPECT_TRUE(synth->params[static_cast<std::size_t>(i)].changed.load()) << i;
    EXPECT_TRUE(synth->params[13].isFree());
    EXPECT_EQ(synth->mapPitchBend(), 1);
    EXPECT_EQ(synth->mapChannelAfterTouch(), 2);
    for (int c = 0; c < 128; ++c)
        EXPECT_NE(synth->mapMidiController(c), 11) << c; // "AEG_Sustain" has no controller
}

TEST(WaveSynth, ControllersReachTheirParameters)
{
    // Pairs of controller number and expected parameter index, with -1 for a controller that is
    // not mapped. 93 and 94 share parameter 6.
    const std::pair<int, int> cases[] = {{7, 0}, {1, 3}, {64, 4}, {91, 5}, {93, 6}, {94, 6},
                                         {74, 7}, {71, 8}, {73, 9}, {75, 10}, {72, 12}, {10, -1}, {0, -1}};
    for (const auto& [controller, param] : cases) {
        auto synth = std::make_unique<WaveSynth>();
        // Taking each value clears the mark set at construction, so a mark found below can only
        // come from the MIDI message.
        for (auto& p : synth->params) {
            int v;
            p.take(v);
        }
        EXPECT_EQ(synth->mapMidiController(controller), param);
        // The message counts as handled even for controllers 10 and 0, which have no parameter.
        EXPECT_TRUE(synth->processMidiInput(anyPort(), MidiMessage(0xB0, static_cast<uint8_t>(controller), 33)));
        for (int i = 0; i < 13; ++i) {
            // For an unmapped controller param is -1 and equals no index, so the loop then demands
            // that nothing changed.
            EXPECT_EQ(synth->params[static_cast<std::size_t>(i)].changed.load(), i == param) << controller;
            if (i == param) {
                EXPECT_EQ(synth->readParam(i), 33);
            }
        }
    }
}

TEST(WaveSynth, PitchBendInSemitones)
{
    CoreApp::markGuiThread();
    SynthRig rig;
    // The low seven bits come first: {0x00, 0x40} is 0x40 * 128 = 8192, the centre. {0x7F, 0x7F}
    // is 16383, so (16383 - 8192) / 8192 * 2 = 1.999755859375: the upper end stays one step short
    // of 2 semitones.
    const std::pair<std::pair<int, int>, double> cases[] = {
        {{0x00, 0x00}, -2.0}, {{0x00, 0x40}, 0.0}, {{0x7F, 0x7F}, 1.999755859375}};
    for (const auto& [bytes, semis] : cases) {
        rig.synth->processMidiInput(anyPort(), MidiMessage(0xE0, static_cast<uint8_t>(bytes.first),
                                                           static_cast<uint8_t>(bytes.second)));
        rig.block();
        EXPECT_EQ(rig.synth->global.pitchBend.target, semis);
        EXPECT_EQ(rig.synth->global.pitchBend.buffer[0], semis); // output closed: at once
    }
}

TEST(WaveSynth, FirstBlockAppliesEveryDefault)
{
    CoreApp::markGuiThread();
    SynthRig rig;
    std::vector<std::pair<int, int>> updates;
    Connector conns;
    conns.connect(rig.synth->paramUpdated, [&](int i, int v) { updates.emplace_back(i, v); });
    rig.block();
    // The block runs on the thread marked as the GUI thread, and the signals arrive during the
    // call, in index order, without runPendingTasks().
    ASSERT_EQ(updates.size(), 13u);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(updates[static_cast<std::size_t>(i)], std::make_pair(i, rig.synth->params[std::size_t(i)].defaultValue));
    const WaveSynth_Global& g = rig.synth->global;
    // The gain parameter holds the plain fraction of the range; the curve shows only in what
    // processBuffer() puts out, about 0.52 for this same value.
    EXPECT_DOUBLE_EQ(g.volume.gain.current, 100.0 / 127.0);
    EXPECT_EQ(g.cutoff.current, 1.0);
    EXPECT_EQ(g.pitchBend.current, 0.0);
    // Voice 5 has played nothing, yet it already holds the envelope settings, so a note can start
    // on it at once.
    const ADSR& env = rig.synth->voices[5].envelope;
    EXPECT_NEAR(env.attack.seconds, 0.001, 1e-9);
    EXPECT_NEAR(env.decay.seconds, 22.0, 1e-9);
    EXPECT_NEAR(env.release.seconds, 0.02, 1e-9);
    EXPECT_EQ(env.sustainTarget, 1.0);
    rig.block();
    EXPECT_EQ(updates.size(), 13u); // nothing changed since
}

TEST(WaveSynth, EmptySampleListPlaysSilence)
{
    CoreApp::markGuiThread();
    SynthRig rig;
    // Rendered while the output is still closed, so the defaults take effect at once instead of
    // ramping. The output must count as open before playNote(), which otherwise discards the note.
    rig.block();
    AudioOut::ScopedOpenForTest open(true);
    rig.synth->playNote(true, 60, MidiValue(1.0));
    rig.block();
    for (int i = 0; i < rig.blockSize; ++i)
        ASSERT_EQ(rig.left(i), 0.0);
    // The note did reach a voice, but a voice that finds no zone ends with its first block.
    EXPECT_FALSE(rig.synth->voices[0].playing.load());
}

// ---- Voices

TEST(WaveSynthVoice, ZoneChoice)
{
    SynthRig rig;
    rig.block();
    AudioOut::ScopedOpenForTest open(true);
    auto& samples = rig.synth->global.samples;
    samples.push_back(dcSample(0, 80, 1, 64));
    auto& voices = rig.synth->voices;
    // noteOn() is called on the voice directly, past the note queue and the voice allocation. 0.5
    // * 127 = 63.5 becomes 64, the zone's highest velocity; 0.51 * 127 = 64.77 becomes 65 and
    // falls outside.
    voices[0].noteOn(60, MidiValue(0.5)); // V 64
    EXPECT_EQ(voices[0].oscillatorCount, 1);
    voices[1].noteOn(60, MidiValue(0.51)); // V 65
    EXPECT_EQ(voices[1].oscillatorCount, 0);
    voices[2].noteOn(60, MidiValue(0.0)); // V 0
    EXPECT_EQ(voices[2].oscillatorCount, 0);
    voices[3].noteOn(81, MidiValue(0.5)); // beyond the keys
    EXPECT_EQ(voices[3].oscillatorCount, 0);
    // No zone: one silent block, then the voice stops.
    rig.voiceBlock(voices[3]);
    for (int i = 0; i < rig.blockSize; ++i)
        ASSERT_EQ(rig.left(i), 0.0);
    EXPECT_FALSE(voices[3].playing.load());

    // The first zone ends at velocity 64, so the single oscillator counted below must come from
    // this one.
    samples.push_back(dcSample(0, 127, 127, 127));
    voices[4].noteOn(60, MidiValue(1.0)); // V 127
    EXPECT_EQ(voices[4].oscillatorCount, 1);

    // Voices 0 and 4 took their oscillators from the zones removed here, so from now on they may
    // only be stopped, not rendered.
    samples.clear();
    for (int i = 0; i < 20; ++i)
        samples.push_back(dcSample(60, 60));
    voices[5].noteOn(60, MidiValue(0.8));
    // All 20 zones match, but a voice has 16 oscillators: the first 16 in list order are used and
    // the last four stay silent. Each oscillator points at the wave inside the list, so the list
    // must outlive the notes.
    EXPECT_EQ(voices[5].oscillatorCount, 16);
    EXPECT_EQ(voices[5].oscillators[15].wave, &samples[15].wave);
    for (auto& v : voices)
        v.doStopVoice();
}

TEST(WaveSynthVoice, StopFadesTheBlockAndPanSplitsChannels)
{
    SynthRig rig;
    rig.block();
    AudioOut::ScopedOpenForTest open(true);
    auto& samples = rig.synth->global.samples;
    // The key ranges do not overlap, so note 60 sounds only the left zone and note 70 only the
    // centred one.
    samples.push_back(dcSample(0, 63, 0, 127, 0.0));  // left only
    samples.push_back(dcSample(64, 127, 0, 127, 0.5)); // centre
    auto& v = rig.synth->voices[0];
    v.noteOn(60, MidiValue(1.0));
    rig.voiceBlock(v);
    rig.voiceBlock(v); // the envelope now sits at its sustain level
    const double a = rig.left(0);
    EXPECT_GT(a, 0.0);
    EXPECT_NEAR(rig.left(rig.blockSize - 1), a, 1e-12);
    // The wave is constant 1.0 and the pan is fully left, so the output sample is the product of
    // the voice's gains itself.
    const double expected = p6::aeg_level(1.0) * wavesynth::velo_curve()(1.0) * 0.333;
    EXPECT_NEAR(a, expected, 1e-9);
    EXPECT_EQ(rig.right(10), 0.0);

    // The voice answers the request in its next block, fading linearly over all of it: with n =
    // 512, frame 0 keeps the full level, frame 37 has 1 - 37 / 511 = 0.928 of it and frame 511 is
    // exactly 0. The voice then clears the request and lets go of its oscillators.
    v.stopRequest = true;
    rig.voiceBlock(v);
    const int n = rig.blockSize;
    for (int i = 0; i < n; i += 37)
        EXPECT_NEAR(rig.left(i), a * (1.0 - double(i) / (n - 1)), 1e-9) << i;
    EXPECT_EQ(rig.left(n - 1), 0.0);
    EXPECT_FALSE(v.playing.load());
    EXPECT_FALSE(v.stopRequest.load());
    EXPECT_EQ(v.oscillatorCount, 0);

    auto& w = rig.synth->voices[1];
    w.noteOn(70, MidiValue(1.0));
    rig.voiceBlock(w);
    rig.voiceBlock(w);
    // Equal-power panning: the centre gives each side 0.7071 of the hard-left level, and 0.7071
    // squared twice adds up to 1.
    EXPECT_NEAR(rig.left(100) / a, 0.7071, 0.001);
    EXPECT_NEAR(rig.right(100) / a, 0.7071, 0.001);
    w.doStopVoice();
}

TEST(WaveSynthVoice, PitchWithPerKeyDetune)
{
    struct Case
    {
        double hz;
        int root, note;
        double expected;
    };
    const Case cases[] = {
        {440.0, 69, 69, 440.0 * std::pow(2.0, 0.006 / 12.0)}, // 69 mod 5 = 4: +0.006 semitones
        {440.0, 62, 62, 440.0},                               // 62 mod 5 = 2: none
        {440.0, 69, 81, 880.0 * std::pow(2.0, -0.003 / 12.0)}, // an octave up; 81 mod 5 = 1: -0.003
    };
    // A new rig for each case keeps phases and envelopes from carrying over.
    for (const Case& c : cases) {
        SynthRig rig;
        rig.block();
        AudioOut::ScopedOpenForTest open(true);
        rig.synth->global.samples.push_back(sineSample(c.hz, c.root));
        auto& v = rig.synth->voices[0];
        v.noteOn(c.note, MidiValue(1.0));
        std::vector<double> out;
        // The first two blocks are left out so that the attack does not disturb the crossings. The
        // other 84 give 43008 frames, about 429 periods of 440 Hz, enough to resolve a detune this
        // small.
        for (int b = 0; b < 86; ++b) {
            rig.voiceBlock(v);
            if (b >= 2)
                for (int i = 0; i < rig.blockSize; ++i)
                    out.push_back(rig.left(i));
        }
        // The detunes of the first and last case both shift the pitch by about 0.15 Hz, three
        // times the tolerance, so a missing detune would fail.
        EXPECT_NEAR(measureHz(out, 44100.0), c.expected, 0.05) << c.note;
        v.doStopVoice();
    }
    EXPECT_NEAR(440.0 * std::pow(2.0, 0.006 / 12.0), 440.15, 0.05);
}

TEST(WaveSynthVoice, AttackTimes)
{
    CoreApp::markGuiThread();
    SynthRig rig;
    rig.block();
    // The two ends of the parameter's range, 0 and 127, and the attack times they must give.
    for (const auto& [value, seconds] : {std::pair{0, 0.001}, std::pair{127, 22.0}}) {
        rig.synth->writeParam(9, value);
        rig.block();
        for (const auto& v : rig.synth->voices)
            EXPECT_NEAR(v.envelope.attack.seconds, seconds, 1e-9);
        // The step is the rise per frame: 1 ms at 44100 Hz is 44.1 frames, so about 0.0227 for
        // each.
        EXPECT_NEAR(rig.synth->voices[0].envelope.attack.step, 1.0 / (44100.0 * seconds), 1e-12);
    }
}

// ---- Global section

TEST(WaveSynthGlobal, MeasuredControls)
{
    CoreApp::markGuiThread();
    SynthRig rig;
    rig.block();
    WaveSynth_Global& g = rig.synth->global;
    // Sets the volume, lets a block apply it (at once, since the output is closed) and sends a
    // constant 1.0 through the volume stage alone, so that any output sample is the gain.
    auto gainOf = [&](int volume) {
        rig.synth->writeParam(0, volume);
        rig.block();
        AudioBuffer<double> dc(2, 64);
        for (double& v : dc.samples())
            v = 1.0;
        g.volume.processBuffer(dc.ref());
        EXPECT_EQ(dc.channel(0)[5], dc.channel(1)[5]);
        return dc.channel(0)[5];
    };
    EXPECT_NEAR(gainOf(100), 0.52, 0.01);
    EXPECT_NEAR(gainOf(127), 1.0, 1e-12);
    EXPECT_EQ(gainOf(0), 0.0);

    rig.synth->writeParam(3, 64);
    rig.block();
    // The wheel's response is curved: 64 / 127 would be 0.504 on a straight line, but the target
    // is only about 0.293.
    EXPECT_NEAR(g.modWheel.target, 0.293, 0.002);
    rig.synth->writeParam(3, 127);
    rig.block();
    EXPECT_NEAR(g.modWheel.target, 1.0, 1e-12);

    rig.synth->writeParam(7, 127);
    rig.block();
    EXPECT_NEAR(g.filterCutoff, 16000.0, 1e-6);
    rig.synth->writeParam(7, 0);
    rig.block();
    EXPECT_NEAR(g.filterCutoff, 10.0, 1e-9);
    rig.synth->writeParam(8, 0);
    rig.block();
    EXPECT_NEAR(WaveSynth_Global::qOf(g.filterResonance), 0.7071, 0.0001);
    // filterA1 must always match the current filterG and Q. For a filterG of 1 the formula would
    // give 1 / (1 + 1.4142 + 1) = 0.293.
    EXPECT_NEAR(g.filterA1, 1.0 / (g.filterG * g.filterG + g.filterG / 0.7071067811865476 + 1.0), 1e-12);
}

TEST(WaveSynthGlobal, RampOverExactly1058FramesWhenOpen)
{
    SmoothParam p;
    p.prepare(44100.0, 512);
    {
        // Whether to ramp is decided in setTarget(): the scope has ended before the first tick(),
        // and the ramp still runs.
        AudioOut::ScopedOpenForTest open(true);
        p.setTarget(1.0);
    }
    EXPECT_EQ(p.steps, 1058);
    std::vector<double> all;
    // Three blocks make 1536 frames, so the ramp crosses two block borders and is followed by a
    // stretch at the target.
    for (int b = 0; b < 3; ++b) {
        p.tick(512);
        all.insert(all.end(), p.buffer.begin(), p.buffer.end());
    }
    // Frame i holds (i + 1) / 1058, so index 1057 is the last step and must hit the target
    // exactly, while index 528 is the midpoint, 529 / 1058 = 0.5.
    EXPECT_LT(all[1056], 1.0);
    EXPECT_EQ(all[1057], 1.0);
    EXPECT_EQ(all[1500], 1.0);
    EXPECT_NEAR(all[528], 529.0 / 1058.0, 1e-12);
    for (std::size_t i = 1; i < 1058; ++i)
        ASSERT_GT(all[i], all[i - 1]);

    // With the output closed the same call jumps: the first frame already has the new value.
    AudioOut::ScopedOpenForTest closed(false);
    p.setTarget(0.25);
    p.tick(4);
    EXPECT_EQ(p.buffer[0], 0.25);
    EXPECT_EQ(p.current, 0.25);
}

TEST(WaveSynthGlobal, PreparationsAndFilterState)
{
    WaveSynth_Global g;
    g.prepareGlobal(IAudioSource::Rate(44100.0), 256);
    EXPECT_EQ(g.buffers.allocated, 256);
    EXPECT_EQ(g.filterRate, 44100.0);
    // Marks in the filter's memory, to show which preparation clears it.
    g.leftS1 = 0.25;
    g.rightS2 = -0.5;
    g.vibrato.tickSamples(100);
    EXPECT_NE(g.vibrato.phase, g.vibrato.startPhase);
    // Only the block size differs. The filter memory survives, but the vibrato starts over with
    // any preparation.
    g.prepareGlobal(IAudioSource::Rate(44100.0), 512);
    EXPECT_EQ(g.leftS1, 0.25); // same rate: kept
    EXPECT_EQ(g.rightS2, -0.5);
    EXPECT_EQ(g.vibrato.phase, g.vibrato.startPhase);
    EXPECT_EQ(g.buffers.P.size(), 512u);
    g.vibrato.tickSamples(100);
    g.prepareGlobal(IAudioSource::Rate(48000.0), 512);
    EXPECT_EQ(g.leftS1, 0.0); // new rate: cleared
    EXPECT_EQ(g.rightS2, 0.0);
    EXPECT_EQ(g.vibrato.phase, g.vibrato.startPhase);
    // The phase step is cycles per frame: 5.6 Hz at 48000 Hz is about 0.000117, or one period in
    // some 8571 frames.
    EXPECT_NEAR(g.vibrato.step, 5.6 / 48000.0, 1e-15);
    // The triangle starts at -1 and peaks at half the period.
    g.vibrato.tickSamples(1);
    EXPECT_NEAR(g.vibrato.out[0], -1.0, 1e-9);
}

// ---- Note input and voice allocation

TEST(NoteInput, ClosedOutputQueuesNothing)
{
    CoreApp::markGuiThread();
    SynthRig rig;
    int played = 0;
    Connector conns;
    conns.connect(rig.synth->notePlayed, [&](bool, int, MidiValue) { ++played; });
    ASSERT_FALSE(AudioOut::isOpen());
    rig.synth->playNote(true, 60, MidiValue(1.0));
    // With the output closed the event is dropped before both the queue and the signal.
    EXPECT_EQ(rig.synth->writeIndex.load(), 0u);
    EXPECT_EQ(played, 0);
}

TEST(NoteInput, A257thEventIsDroppedButReported)
{
    CoreApp::markGuiThread();
    SynthRig rig;
    int played = 0;
    Connector conns;
    conns.connect(rig.synth->notePlayed, [&](bool, int, MidiValue) { ++played; });
    AudioOut::ScopedOpenForTest open(true);
    // No block runs in between, so nothing drains the queue and the last event, i = 256, meets 256
    // waiting ones.
    for (int i = 0; i < 257; ++i)
        rig.synth->playNote(i % 2 == 0, i % 128, MidiValue((i % 100) / 100.0));
    EXPECT_EQ(played, 257);
    EXPECT_EQ(rig.synth->writeIndex.load(), 256u);
    int k = 0;
    // Events come out in the order they were queued, so the k-th must carry exactly what the loop
    // above made from i = k.
    rig.synth->consumeNotes([&](bool on, int note, MidiValue v) {
        EXPECT_EQ(on, k % 2 == 0);
        EXPECT_EQ(note, k % 128);
        EXPECT_EQ(v.get(), (k % 100) / 100.0);
        ++k;
    });
    EXPECT_EQ(k, 256);
    // Counts note-ons only: the even ones among 0 to 255 are 128. The dropped event was a note-on
    // too and is not counted.
    EXPECT_EQ(rig.synth->noteCounter, 128u);
}

namespace {

// Which voice holds `note`, or -1.
int voiceOf(const WaveSynth& s, int note)
{
    // Searches from the lowest slot, so for a key held twice it gives the lower voice.
    for (std::size_t i = 0; i < s.polySlots.size(); ++i)
        if (s.polySlots[i].note == note)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(NoteInput, VoiceRotation)
{
    SynthRig rig;
    rig.block();
    AudioOut::ScopedOpenForTest open(true);
    rig.synth->global.samples.push_back(dcSample());
    WaveSynth& s = *rig.synth;
    s.playNote(true, 60, MidiValue(1.0));
    rig.block();
    s.playNote(true, 61, MidiValue(1.0));
    rig.block();
    EXPECT_EQ(voiceOf(s, 60), 0);
    EXPECT_EQ(voiceOf(s, 61), 1);
    s.playNote(false, 60, MidiValue(0.5));
    s.playNote(false, 61, MidiValue(0.5));
    // Voices 0 and 1 are released by now, but the next note still moves on to voice 2, which
    // leaves their release tails alone.
    s.playNote(true, 62, MidiValue(1.0));
    rig.block();
    EXPECT_EQ(voiceOf(s, 62), 2);
    s.playNote(false, 62, MidiValue(0.5));
    for (int n = 63; n < 76; ++n) { // voices 3 to 15
        s.playNote(true, n, MidiValue(1.0));
        s.playNote(false, n, MidiValue(0.5));
    }
    rig.block();
    // All 16 voices have had a turn and are released, so the rotation wraps round to voice 0.
    s.playNote(true, 80, MidiValue(1.0));
    rig.block();
    EXPECT_EQ(voiceOf(s, 80), 0);
    s.playNote(true, 81, MidiValue(1.0));
    rig.block();
    EXPECT_EQ(voiceOf(s, 81), 1);
}

TEST(NoteInput, StealingAndRepeatedKeys)
{
    SynthRig rig;
    rig.block();
    AudioOut::ScopedOpenForTest open(true);
    rig.synth->global.samples.push_back(dcSample());
    WaveSynth& s = *rig.synth;
    for (int n = 40; n < 56; ++n)
        s.playNote(true, n, MidiValue(1.0));
    rig.block();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.voices[static_cast<std::size_t>(i)].note, 40 + i);
    s.playNote(true, 70, MidiValue(1.0)); // a 17th note takes the first-pressed key's voice
    rig.block();
    EXPECT_EQ(voiceOf(s, 70), 0);
    EXPECT_EQ(s.voices[0].note, 70);
    EXPECT_TRUE(s.voices[0].keyDown.load());
    s.playNote(false, 40, MidiValue(0.5)); // the replaced key: nothing
    rig.block();
    EXPECT_TRUE(s.voices[0].keyDown.load());
    EXPECT_EQ(voiceOf(s, 70), 0);

    // Release everything, then strike one key twice.
    s.requestNotesOff();
    // requestNotesOff() only leaves a request; the block carries it out.
    rig.block();
    EXPECT_EQ(s.noteCounter, 0u); // the input was reset
    // After the reset allocation begins at slot 0 again. A repeated key does not reuse its voice
    // but takes a second one.
    s.playNote(true, 60, MidiValue(1.0));
    s.playNote(true, 60, MidiValue(1.0));
    rig.block();
    EXPECT_EQ(s.polySlots[0].note, 60);
    EXPECT_EQ(s.polySlots[1].note, 60);
    // One note-off releases one voice, here the lower slot; the second strike needs its own
    // note-off.
    s.playNote(false, 60, MidiValue(0.5));
    s.playNote(false, 99, MidiValue(0.5)); // no voice holds it: nothing
    rig.block();
    // 255 marks a slot that holds no key.
    EXPECT_EQ(s.polySlots[0].note, 255);
    EXPECT_FALSE(s.voices[0].keyDown.load());
    EXPECT_EQ(s.polySlots[1].note, 60);
    EXPECT_TRUE(s.voices[1].keyDown.load());
}

TEST(NoteInput, ParameterChangedWhileStoppedIsAppliedNextBlock)
{
    CoreApp::markGuiThread();
    SynthRig rig;
    rig.block();
    // Set directly, because no audio thread is there to answer stopSynth(). Parameters must still
    // be taken in while the synthesizer is stopped.
    rig.synth->running = false;
    std::vector<std::pair<int, int>> updates;
    Connector conns;
    conns.connect(rig.synth->paramUpdated, [&](int i, int v) { updates.emplace_back(i, v); });
    rig.synth->writeParam(2, 127);
    rig.block();
    EXPECT_EQ(updates, (std::vector<std::pair<int, int>>{{2, 127}}));
    EXPECT_NEAR(rig.synth->global.afterTouch.target, 0.1, 1e-12);
}

namespace {

// The synthesizer as the output's only source on a scripted stream.
struct RunningSynth
{
    // Declared first, so it exists before the constructor opens the output and is destroyed after
    // the synthesizer.
    testsupport::FakeAudioBackend fake;
    std::unique_ptr<WaveSynth> synth = std::make_unique<WaveSynth>();
    IAudioSource* previous = nullptr;
    RunningSynth()
    {
        CoreApp::markGuiThread();
        // The list is filled before the output opens, while no audio thread can be reading it.
        synth->global.samples.push_back(dcSample());
        previous = AudioOut::setAudioSource(synth.get());
        Audio::Settings s;
        s.bufferSize = 128;
        EXPECT_TRUE(AudioOut::open(s));
    }
    ~RunningSynth()
    {
        // The order matters: first no block may be running, then the output is closed and the
        // previous source put back. The queued tasks run last, while the synthesizer whose signals
        // they may emit still exists.
        fake.stopThread();
        AudioOut::close();
        AudioOut::setAudioSource(previous);
        CoreApp::runPendingTasks();
    }
    int sounding() const
    {
        int n = 0;
        // playing is atomic, so the test thread can poll it while the audio thread renders.
        for (const auto& v : synth->voices)
            n += v.playing.load();
        return n;
    }
};

} // namespace

TEST(NoteInput, StopSynthWithNotesSounding)
{
    RunningSynth run;
    run.fake.startThread(128);
    for (int n = 60; n < 76; ++n)
        run.synth->playNote(true, n, MidiValue(1.0));
    // Waits until the audio thread has taken all 16 notes from the queue, one for each voice.
    while (run.sounding() < 16)
        std::this_thread::yield();
    EXPECT_TRUE(run.synth->stopSynth());
    // Checked without waiting: stopSynth() returns only after the audio thread has silenced the
    // voices.
    EXPECT_EQ(run.sounding(), 0);
    EXPECT_FALSE(run.synth->running.load());
    run.synth->playNote(true, 50, MidiValue(1.0)); // discarded while stopped
    // The first block counted may have begun before the note was played; the second has surely
    // begun after it.
    const long blocks = run.fake.blocks.load();
    while (run.fake.blocks.load() < blocks + 2)
        std::this_thread::yield();
    run.fake.stopThread();
    // Equal indices mean an empty queue, so note 50 cannot sound later when the synthesizer starts
    // again.
    EXPECT_EQ(run.synth->readIndex.load(), run.synth->writeIndex.load());
    EXPECT_EQ(run.sounding(), 0);
    // Stopping the synthesizer leaves the stream alone: the backend saw no stop or close.
    EXPECT_EQ(run.fake.calls, (std::vector<std::string>{"open 0", "start"}));
    run.synth->startSynth();
    EXPECT_TRUE(run.synth->running.load());
}

TEST(NoteInput, RequestsWithTheOutputClosedAreWithdrawn)
{
    auto synth = std::make_unique<WaveSynth>();
    ASSERT_FALSE(AudioOut::isOpen());
    // No audio thread can answer, so the call returns false and takes its request back; left
    // standing, it would act on the first block after the output opens.
    EXPECT_FALSE(synth->stopSynth());
    EXPECT_FALSE(synth->stopRequested.load());
    EXPECT_FALSE(synth->soundsOff());
    EXPECT_FALSE(synth->soundsOffRequested.load());
    EXPECT_TRUE(synth->running.load());
}

TEST(NoteInput, NotesOffAndSoundsOffReachTheGuiThroughTheQueue)
{
    RunningSynth run;
    int notesOff = 0;
    std::vector<std::pair<int, int>> updates;
    Connector conns;
    conns.connect(run.synth->notesOff, [&] { ++notesOff; });
    conns.connect(run.synth->paramUpdated, [&](int i, int v) { updates.emplace_back(i, v); });
    run.fake.startThread(128);
    // This call returns at once, and the audio thread clears the flag when it has acted;
    // soundsOff() below does the waiting itself. Unlike stopSynth(), neither leaves the
    // synthesizer stopped.
    run.synth->requestNotesOff();
    while (run.synth->notesOffRequested.load())
        std::this_thread::yield();
    EXPECT_TRUE(run.synth->soundsOff());
    EXPECT_TRUE(run.synth->running.load());
    run.fake.stopThread();
    EXPECT_EQ(notesOff, 0); // not on the audio thread
    // Signals raised on the audio thread wait as tasks until the GUI thread runs them. notesOff
    // comes once, for the first request; soundsOff() adds none.
    CoreApp::runPendingTasks();
    EXPECT_EQ(notesOff, 1);
    EXPECT_EQ(updates.size(), 13u); // the defaults of the first block
}

// ---- Hand-over under load

TEST(WaveSynthHandOver, TwoProducersOneConsumer)
{
    NoteInput input(16);
    constexpr int kPerProducer = 100000;
    std::atomic<bool> done{false};
    std::atomic<int> consumed{0}, broken{0};
    // Runs until every event has arrived, so a lost one shows as a test that does not end.
    // Velocity and on/off can both be worked out from the note, so an event mixed from two writes
    // is noticed: note 5 must be on with velocity 5 / 128.
    std::thread consumer([&] {
        while (consumed.load() < 2 * kPerProducer) {
            input.consumeNotes([&](bool on, int note, MidiValue v) {
                // Producer p sends notes of parity p; velocity and on follow the note.
                if (on != (note % 4 < 2) || v.get() != note / 128.0)
                    ++broken;
                ++consumed;
            });
        }
        done = true;
    });
    auto produce = [&](int parity) {
        for (int i = 0; i < kPerProducer; ++i) {
            // Doubling i keeps the lowest bit free for the producer: parity 1 gives 1, 3, 5 up to
            // 127 and then 1 again.
            const int note = ((i * 2) + parity) % 128;
            // pushNote() returns false when the queue is full; trying again keeps the total exact.
            while (!input.pushNote(note % 4 < 2, note, MidiValue(note / 128.0)))
                std::this_thread::yield();
        }
    };
    std::thread a(produce, 0), b(produce, 1);
    a.join();
    b.join();
    consumer.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(consumed.load(), 2 * kPerProducer);
    EXPECT_EQ(broken.load(), 0);
}

TEST(WaveSynthHandOver, SampleListSwapsWhileNotesSound)
{
    RunningSynth run;
    run.fake.startThread(128);
    for (int k = 0; k < 1000; ++k) {
        if (k == 100 || k == 600)
            run.fake.stallMs = 300; // this swap meets an audio thread that answers late
        // Both zones cover every key, so each note uses two waves of the list, one mono and one
        // stereo, that the next round replaces.
        SynthSamplesOwner list;
        list.push_back(dcSample(0, 127));
        list.push_back(dcSample(0, 127, 0, 127, (k % 10) / 10.0, 2));
        run.synth->replaceSamples(std::move(list));
        // These notes get no note-off, so later rounds keep stealing voices that still sound.
        for (int n = 40; n < 56; ++n)
            run.synth->playNote(true, n, MidiValue(0.9));
        // Most rounds swap again without waiting. Every hundredth waits two blocks, so that the
        // new list is surely rendered from.
        if (k % 100 == 0) {
            const long blocks = run.fake.blocks.load();
            while (run.fake.blocks.load() < blocks + 2)
                std::this_thread::yield();
        }
    }
    run.fake.stopThread();
    EXPECT_TRUE(run.synth->running.load());
    EXPECT_EQ(run.synth->global.samples.size(), 2u);
}

TEST(WaveSynthHandOver, ReplaceWithTheOutputClosedStopsVoicesHere)
{
    SynthRig rig;
    rig.block();
    {
        AudioOut::ScopedOpenForTest open(true);
        rig.synth->global.samples.push_back(dcSample());
        rig.synth->playNote(true, 60, MidiValue(1.0));
        rig.block();
        ASSERT_TRUE(rig.synth->voices[0].playing.load());
    }
    SynthSamplesOwner list;
    // With false the synthesizer stays stopped after the swap. No audio thread runs, so the voices
    // are stopped on this thread, and their wave pointers must be null once the old list is gone.
    rig.synth->replaceSamples(std::move(list), false);
    EXPECT_FALSE(rig.synth->voices[0].playing.load());
    EXPECT_EQ(rig.synth->voices[0].oscillators[0].wave, nullptr);
    EXPECT_FALSE(rig.synth->running.load());
    EXPECT_TRUE(rig.synth->global.samples.empty());
}

TEST(WaveSynth, LongerBuffersRenderInPartsAndUnpreparedRendersNothing)
{
    {
        auto synth = std::make_unique<WaveSynth>();
        AudioBuffer<double> buffer(2, 100);
        synth->getNextBlock(buffer.ref()); // never prepared: parameters only
        // The parameters are taken in even though nothing can be rendered.
        EXPECT_FALSE(synth->params[0].changed.load());
        for (double v : buffer.samples())
            EXPECT_EQ(v, 0.0);
    }
    SynthRig rig(44100.0, 64);
    rig.block();
    AudioOut::ScopedOpenForTest open(true);
    rig.synth->global.samples.push_back(dcSample());
    rig.synth->playNote(true, 60, MidiValue(1.0));
    // 200 frames against a prepared block of 64 make three full parts and one of 8. The frames
    // checked below lie in the first, the third and the last part.
    AudioBuffer<double> buffer(2, 200);
    rig.synth->getNextBlock(buffer.ref());
    rig.synth->getNextBlock(buffer.ref());
    EXPECT_NE(buffer.channel(0)[63], 0.0);
    EXPECT_NE(buffer.channel(0)[150], 0.0);
    EXPECT_NE(buffer.channel(1)[199], 0.0);
    rig.synth->voices[0].doStopVoice();
}
