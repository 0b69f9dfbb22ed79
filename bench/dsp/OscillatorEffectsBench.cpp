// The oversampled distortion, the six-line chorus, the phaser and the plate
// reverb on 512-frame stereo blocks at 48 kHz as real-time factors; the
// band-limited saw in ticks per second; the 81-tap block FIR on 512 samples.
//
// "realtime" is seconds of audio rendered per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/BlepOsc.h"
#include "dsp/Chorus.h"
#include "dsp/Distortion.h"
#include "dsp/MVerb.h"
#include "dsp/Phaser.h"
#include "dsp/SimdFIR.h"

namespace {

// Measures effects, an oscillator and a filter on blocks of 512 samples. RunEffect() drives the
// three effects that share the prepareEffect, setMix and processBuffer interface, while the plate
// reverb has its own benchmark because it takes interleaved frames. These four report a real-time
// factor, and the other two report samples per second. Each processor is created before its timed
// loop, so its state runs on across iterations.
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;
using Hz = qv::strong_type<double, qv__strong_Frequency>;

// A block is 512 / 48000 = 0.01067 s of audio. Processing it in 0.05 ms gives a factor of about
// 213.
void setRealtime(benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter(
        kBlock / kRate * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The sine has a peak of 0.5 and a period of about 126 samples, or 382 Hz at 48 kHz.
std::vector<double> sine()
{
    std::vector<double> x(kBlock);
    for (int i = 0; i < kBlock; ++i)
        x[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.05 * i);
    return x;
}

template <class Fx>
void RunEffect(benchmark::State& state)
{
    Fx fx;
    fx.prepareEffect(Hz(kRate), kBlock);
    fx.setMix(0.5);
    AudioBuffer<double> buffer(2, kBlock);
    const std::vector<double> input = sine();
    for (auto _ : state) {
        // processBuffer() overwrites the buffer, so both channels are restored first. Without this
        // the effect would process its own output again and again.
        std::copy(input.begin(), input.end(), buffer.channel(0).begin());
        std::copy(input.begin(), input.end(), buffer.channel(1).begin());
        fx.processBuffer(buffer.ref());
        benchmark::DoNotOptimize(buffer.channel(0).data());
        benchmark::ClobberMemory();
    }
    setRealtime(state);
}
BENCHMARK(RunEffect<Distortion>)->Name("Distortion");
BENCHMARK(RunEffect<Chorus>)->Name("Chorus");
BENCHMARK(RunEffect<Phaser>)->Name("Phaser");

void MVerbBlock(benchmark::State& state)
{
    MVerb reverb;
    reverb.sampleRate = kRate;
    reverb.clear();
    qv::smoothed_value<double> wet;
    wet.retarget(0.5, 0);
    const std::vector<double> input = sine();
    std::vector<double> frames(2 * kBlock);
    for (auto _ : state) {
        // Interleaves the mono input into both channels: sample 3 goes to positions 6 and 7. It is
        // repeated for each block because process() writes its output over its input.
        for (int i = 0; i < kBlock; ++i)
            frames[static_cast<std::size_t>(2 * i)] = frames[static_cast<std::size_t>(2 * i + 1)] =
                input[static_cast<std::size_t>(i)];
        reverb.process(frames.data(), frames.data(), kBlock, wet);
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    setRealtime(state);
}
BENCHMARK(MVerbBlock)->Name("MVerb");

void BlepSawTicks(benchmark::State& state)
{
    BlepOsc<VAOscType::Saw, blep::Tovan<32, 64>> osc;
    osc.setSampleRate(kRate);
    osc.setFrequency(440.0);
    double sum = 0.0;
    for (auto _ : state) {
        // The sum goes on growing across iterations and is handed to DoNotOptimize, so the
        // compiler can't drop the ticks.
        for (int i = 0; i < kBlock; ++i)
            sum += osc.tick(nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BlepSawTicks);

void Fir81Taps(benchmark::State& state)
{
    SimdFIR<2> fir;
    fir.setLowPass(81, 0.0625);
    const std::vector<double> input = sine();
    std::vector<double> output(kBlock);
    for (auto _ : state) {
        // Input and output are separate arrays, so nothing has to be restored between iterations.
        // Only channel 0 is filtered.
        fir.channelProcess(0, output, input);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(Fir81Taps);

} // namespace
