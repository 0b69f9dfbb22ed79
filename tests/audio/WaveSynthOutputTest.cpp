// The preview synthesizer's output, bit for bit: a scenario that passes through
// the voices' paths (a pitch that holds still and one that moves, vibrato,
// every envelope stage, a sustain ramp, looping and one-shot zones, mono and
// stereo, two zones under one note, short loops at a wave's end, filter and
// volume ramps, silence before and after, a stop)
// rendered into a hash of every output sample. The hashes were taken from the
// plain rendering, one position and one level per frame; any other path must
// give the same samples.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

#include "audio/AudioOut.h"
#include "core/CoreApp.h"
#include "tests/audio/WaveSynthFixtures.h"

namespace {

// A wave of seeded values in [-1, 1).
Wave noiseWave(int frames, int channels, double rate, std::uint64_t seed)
{
    Wave w;
    w.rate = rate;
    w.channels = channels;
    std::uint64_t s = seed;
    auto next = [&s] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(s >> 11) * 0x1.0p-52 - 1.0;
    };
    for (int i = 0; i < frames; ++i) {
        w.left.push_back(next());
        if (channels == 2)
            w.right.push_back(next());
    }
    return w;
}

SynthSample zone(Wave w, int lowKey, int highKey, int loopMode, int loopStart, int loopEnd, int root, double pan,
                 double level, int coarse, double fine, int start = 0)
{
    Keybank z;
    z.lowKey = static_cast<uint8_t>(lowKey);
    z.highKey = static_cast<uint8_t>(highKey);
    z.loopMode = static_cast<uint8_t>(loopMode);
    z.loopStart = loopStart;
    z.loopEnd = loopEnd;
    z.rootKey = static_cast<uint8_t>(root);
    z.pan = pan;
    z.level = level;
    z.coarseTune = coarse;
    z.fineTune = fine;
    z.start = start;
    return SynthSample(std::move(w), z);
}

std::uint64_t renderScenario(int blockSize)
{
    testsupport::SynthRig rig(44100.0, blockSize);
    const AudioOut::ScopedOpenForTest open(true);
    auto& samples = rig.synth->global.samples;
    // Mono, looping in its middle, at half the output rate.
    samples.push_back(zone(noiseWave(20000, 1, 22050.0, 1), 0, 63, 1, 3000, 17000, 60, 0.3, 0.8, 0, 0.13));
    // Stereo, a loop of 13 frames at the wave's very end, over the first zone.
    samples.push_back(zone(noiseWave(1051, 2, 44100.0, 2), 40, 90, 1, 1034, 1047, 66, 0.7, 1.0, -12, -0.31));
    // Mono one-shot that ends within the scenario.
    samples.push_back(zone(noiseWave(9000, 1, 44100.0, 3), 91, 127, 0, 0, 0, 96, 0.5, 0.9, 0, 0.0, 17));
    // Stereo one-shot over the looping stereo zone, for loud notes.
    samples.push_back(zone(noiseWave(30000, 2, 32000.0, 4), 64, 90, 0, 0, 0, 70, 0.5, 0.6, 2, 0.05));
    samples.back().zone.lowVel = 100;
    // A long mono loop starting at frame 0, so that positions wrap below 1.
    samples.push_back(zone(noiseWave(70000, 1, 48000.0, 5), 20, 35, 1, 0, 70000, 30, 0.5, 1.0, 0, 0.0));

    std::uint64_t hash = 1469598103934665603ull;
    auto block = [&] {
        rig.block();
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < blockSize; ++i) {
                std::uint64_t bits;
                const double v = c == 0 ? rig.left(i) : rig.right(i);
                std::memcpy(&bits, &v, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
        }
    };
    auto play = [&](bool on, int note, double velocity) { rig.synth->playNote(on, note, MidiValue(velocity)); };
    auto blocks = [&](int count) {
        for (int i = 0; i < count; ++i)
            block();
    };
    block();
    rig.synth->writeParam(10, 40); // a decay that can be heard
    rig.synth->writeParam(11, 90); // to a sustain below the peak
    for (const auto& [note, velocity] : {std::pair{30, 0.5}, {45, 0.8}, {60, 0.6}, {70, 0.9}, {80, 0.4},
                                         {95, 0.7}, {120, 1.0}, {24, 0.3}})
        play(true, note, velocity);
    blocks(40);
    rig.synth->writeParam(1, 12000); // a bend up, ramped
    blocks(10);
    rig.synth->writeParam(3, 100); // vibrato
    blocks(15);
    rig.synth->writeParam(3, 0); // back to rest: the vibrato's depth ramps to 0
    blocks(15);
    rig.synth->writeParam(11, 40); // the sustain level ramps down while notes hold
    blocks(10);
    rig.synth->writeParam(7, 70); // the filter closes and resonates, ramped
    rig.synth->writeParam(8, 90);
    rig.synth->writeParam(0, 80); // the volume ramps down
    blocks(10);
    rig.synth->writeParam(1, 8192);
    play(false, 45, 0.5);
    play(false, 70, 0.5);
    blocks(10);
    rig.synth->writeParam(9, 60); // a slow attack for the next notes
    play(true, 52, 0.7);
    play(true, 100, 0.9);
    blocks(30);
    rig.synth->writeParam(4, 127); // the pedal holds what is released now
    play(false, 30, 0.5);
    play(false, 52, 0.5);
    blocks(10);
    rig.synth->writeParam(4, 0);
    blocks(20);
    rig.synth->requestSoundsOff();
    blocks(3);
    return hash;
}

} // namespace

TEST(WaveSynthOutput, ScenarioGivesTheRecordedSamples)
{
    CoreApp::markGuiThread();
    const std::pair<int, std::uint64_t> cases[] = {
        {512, 0x9c709b6998227781ull},
        {100, 0xbe474d774a1e591aull},
        {64, 0x7d5ef2762c09b41bull},
    };
    for (const auto& [blockSize, expected] : cases)
        EXPECT_EQ(renderScenario(blockSize), expected) << std::hex << "block of " << std::dec << blockSize;
}
