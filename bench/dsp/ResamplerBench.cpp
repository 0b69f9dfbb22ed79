// The streaming resampler on 512-frame stereo blocks, 44.1 to 48 kHz, and the
// pitch analysis of one second of audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/PitchDetector.h"
#include "dsp/Resampler.h"

namespace {

using Hz = qv::strong_type<double, qv__strong_Frequency>;

// Feeds the same block to one resampler again and again, so the streaming state carries over
// between calls and its setup is not timed. At these rates 512 input frames correspond to about
// 557 output frames.
void BM_Resampler_Stereo512_44100To48000(benchmark::State& state)
{
    Resampler resampler(2);
    resampler.setRates(Hz(44100), Hz(48000));
    AudioBuffer<double> block(2, 512);
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < 512; ++i)
            block.channel(c)[i] = std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 44100.0);
    for (auto _ : state) {
        const AudioBufferRef<double> out = resampler.resample(block);
        benchmark::DoNotOptimize(out.frames);
        benchmark::ClobberMemory();
    }
    // Counts input frames, not output frames, and a stereo frame counts once.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_Resampler_Stereo512_44100To48000);

// Analyses a steady 440 Hz sine of 44,100 samples, which is one second at the rate passed in. The
// audio is made once, outside the timed loop.
void BM_CalcNote_OneSecond(benchmark::State& state)
{
    std::vector<double> audio(44100);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(CalcNote(Hz(44100), audio));
}
BENCHMARK(BM_CalcNote_OneSecond)->Unit(benchmark::kMillisecond);

} // namespace
