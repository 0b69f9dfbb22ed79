// The wave display's preview voice rendering blocks of 512 frames at 48 kHz
// from a looping stereo 44.1 kHz zone, as the mixer calls it. Reported as
// nanoseconds per frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "audio/SampleSource.h"

namespace {

void BM_SampleSourceBlock(benchmark::State& state)
{
    constexpr int kBlock = 512;
    constexpr int kFrames = 44100;
    SampleSource src;
    src.wave.rate = 44100.0;
    src.wave.channels = 2;
    for (int i = 0; i < kFrames; ++i) {
        src.wave.left.push_back(std::sin(0.031 * i));
        src.wave.right.push_back(std::cos(0.029 * i));
    }
    src.osc.zone.loopMode = 1;
    src.attachWave();
    src.prepareSource(IAudioSource::Rate(48000.0), kBlock);
    src.setStart(0);
    src.setLoop(kFrames / 4);
    src.setEnd(kFrames);
    src.note = src.osc.zone.rootKey;
    src.velocity = MidiValue(0.8);
    src.onNoteOn(src.velocity);
    src.keyDown.store(true);
    src.playing.store(true);
    AudioBuffer<double> block(2, kBlock);
    for (auto _ : state) {
        src.getNextBlock(block.ref());
        benchmark::DoNotOptimize(block.channel(0)[kBlock - 1]);
    }
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampleSourceBlock);

} // namespace
