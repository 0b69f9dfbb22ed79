// The test-tone voice rendering blocks of 512 frames at 48 kHz with each of
// its eleven oscillator kinds, and the buffering source converting blocks of
// 480 frames from 48 to 44.1 kHz. Reported as nanoseconds per frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "audio/AudioOut.h"
#include "audio/BufferingAudioSource.h"
#include "audio/OscillatorSource.h"

namespace {

void BM_OscillatorSourceBlock(benchmark::State& state)
{
    constexpr int kBlock = 512;
    const AudioOut::ScopedOpenForTest open(true);
    OscillatorSource src;
    src.setKind(static_cast<int>(state.range(0)));
    src.prepareSource(IAudioSource::Rate(48000.0), kBlock);
    src.noteOn(60, MidiValue(0.8));
    AudioBuffer<double> block(2, kBlock);
    for (auto _ : state) {
        src.getNextBlock(block.ref());
        benchmark::DoNotOptimize(block.channel(0)[kBlock - 1]);
    }
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(src.kind()));
}
BENCHMARK(BM_OscillatorSourceBlock)->DenseRange(0, OscillatorSource::kKinds - 1);

void BM_BufferingPush(benchmark::State& state)
{
    constexpr int kFrames = 480;
    BufferingAudioSource src;
    src.prepareSource(IAudioSource::Rate(44100.0), 512);
    AudioBuffer<double> block(2, 512);
    long n = 0;
    for (auto _ : state) {
        auto in = src.bufferRef(kFrames);
        for (int i = 0; i < kFrames; ++i, ++n)
            in.channels[0][i] = in.channels[1][i] = std::sin(0.13 * static_cast<double>(n));
        src.pushBuffer(in, IAudioSource::Rate(48000.0));
        // Keep the rings from filling, as the output would.
        if (src.right.filled() >= 512)
            src.getNextBlock(block.ref());
    }
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BufferingPush);

} // namespace
