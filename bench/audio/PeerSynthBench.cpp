// The preview synthesizer beside libfluidsynth, both playing the looping
// organ of the Debian TimGM6mb SoundFont at 44.1 kHz in blocks of 512 frames:
// 0, 16, 64 and 128 sounding voices, fluidsynth with linear interpolation and
// its reverb and chorus off, ours with its effects at their default mix of 0.
// Each iteration renders one second of sound with each; the ratio is our
// time over fluidsynth's (the inverse ratio of the real-time factors).
#include "audio/AudioOut.h"
#include "audio/InstrumentFile.h"
#include "audio/WaveSynth.h"
#include "bench/support/SideBySide.h"

#include <fluidsynth.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kBlock = 512;
constexpr int kBlocksPerSecond = 44100 / kBlock;
constexpr int kOrganProgram = 19; // Church Organ: sustained, looping

// The zones of the SoundFont's first instrument named like the organ, as
// the synthesizer's sample list.
SynthSamplesOwner organSamples()
{
    InstrumentFile file;
    file.fromFile(kSoundFont, false);
    SynthSamplesOwner out;
    for (const Instrument& ins : file.instruments) {
        if (ins.name.find("Organ") == std::string::npos && ins.name.find("organ") == std::string::npos)
            continue;
        for (const Keybank& z : ins.keybanks) {
            if (z.wave < 0 || size_t(z.wave) >= file.waves.size())
                continue;
            Wave w;
            fromAudioWave(w, file.waves[size_t(z.wave)]);
            out.push_back(SynthSample(std::move(w), z));
        }
        if (!out.empty())
            break;
    }
    return out;
}

struct Fluid
{
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

    explicit Fluid(int voices)
    {
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
        fluid_settings_setint(settings, "synth.polyphony", std::max(voices, 16));
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        synth = new_fluid_synth(settings);
        fluid_synth_sfload(synth, kSoundFont, 1);
        fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_LINEAR);
        fluid_synth_program_change(synth, 0, kOrganProgram);
        // Notes until the voice count is reached (a note may sound more
        // than one voice).
        for (int note = 24; note < 128 && fluid_synth_get_active_voice_count(synth) < voices; ++note) {
            fluid_synth_noteon(synth, 0, note, 100);
            render();
        }
    }
    ~Fluid()
    {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    void render() { fluid_synth_write_float(synth, kBlock, left.data(), 0, 1, right.data(), 0, 1); }
};

void BM_Peer_Synth(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    if (!std::filesystem::exists(kSoundFont)) {
        state.SkipWithError("no TimGM6mb SoundFont");
        return;
    }
    const AudioOut::ScopedOpenForTest open(true);
    static SynthSamplesOwner samples = organSamples();
    auto synth = std::make_unique<WaveSynth>(std::max(voices, 1));
    SynthSamplesOwner own;
    for (const SynthSample& s : samples) {
        Wave w = s.wave;
        own.push_back(SynthSample(std::move(w), s.zone));
    }
    synth->global.samples = std::move(own);
    synth->prepareSource(IAudioSource::Rate(44100.0), kBlock);
    AudioBuffer<double> buffer(2, kBlock);
    auto ours = [&] {
        for (double& v : buffer.samples())
            v = 0.0;
        synth->getNextBlock(buffer.ref());
    };
    ours(); // the defaults
    for (int n = 0; n < voices; ++n)
        synth->playNote(true, 36 + n % 72, MidiValue(0.8));
    ours();

    Fluid fluid(voices);
    benchsupport::SideBySide side;
    for (auto _ : state)
        side.iteration(
            state,
            [&] {
                for (int b = 0; b < kBlocksPerSecond; ++b)
                    ours();
                benchmark::DoNotOptimize(buffer.channel(0)[0]);
            },
            [&] {
                for (int b = 0; b < kBlocksPerSecond; ++b)
                    fluid.render();
                benchmark::DoNotOptimize(fluid.left[0]);
            });
    int sounding = 0;
    for (const auto& v : synth->voices)
        sounding += v.playing.load();
    state.counters["voices"] = sounding;
    state.counters["peer_voices"] = fluid_synth_get_active_voice_count(fluid.synth);
    side.report(state);
}

} // namespace

BENCHMARK(BM_Peer_Synth)
    ->Arg(0)
    ->Arg(16)
    ->Arg(64)
    ->Arg(128)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
