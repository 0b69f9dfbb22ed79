// The preview synthesizer rendering 1, 4 and 16 voices of 1 and 4 stereo
// zones at 44.1 kHz in blocks of 512, global section on. Reported as a
// real-time factor: seconds of sound rendered per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "audio/AudioOut.h"
#include "audio/WaveSynth.h"

namespace {

SynthSample stereoZone(int k)
{
    Wave w;
    w.rate = 44100.0;
    w.channels = 2;
    for (int i = 0; i < 44100; ++i) {
        const double v = std::sin(2.0 * std::numbers::pi * (220.0 + 10 * k) * i / 44100.0);
        w.left.push_back(v);
        w.right.push_back(-v);
    }
    Keybank z;
    z.rootKey = 60;
    z.loopMode = 1;
    z.loopEnd = 44100;
    z.pan = 0.25 * k;
    return SynthSample(std::move(w), z);
}

void BM_WaveSynth(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int zones = static_cast<int>(state.range(1));
    constexpr int kBlock = 512;
    const AudioOut::ScopedOpenForTest open(true);
    auto synth = std::make_unique<WaveSynth>();
    for (int k = 0; k < zones; ++k)
        synth->global.samples.push_back(stereoZone(k));
    synth->prepareSource(IAudioSource::Rate(44100.0), kBlock);
    synth->writeParam(5, 40); // reverb and chorus audible
    synth->writeParam(6, 40);
    synth->writeParam(3, 30);
    for (int n = 0; n < voices; ++n)
        synth->playNote(true, 48 + n, MidiValue(0.8));
    AudioBuffer<double> buffer(2, kBlock);
    long blocks = 0;
    for (auto _ : state) {
        for (double& v : buffer.samples())
            v = 0.0;
        synth->getNextBlock(buffer.ref());
        benchmark::DoNotOptimize(buffer.channel(0)[0]);
        ++blocks;
    }
    int sounding = 0;
    for (const auto& v : synth->voices)
        sounding += v.playing.load();
    state.counters["voices"] = sounding;
    // Seconds of sound per second of work.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(blocks) * kBlock / 44100.0, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_WaveSynth)->ArgsProduct({{1, 4, 16}, {1, 4}})->Unit(benchmark::kMicrosecond);
