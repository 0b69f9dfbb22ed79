// The clip functions on every target that this build and processor support
// (the two table shapes map their positions through a dispatched kernel too).
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/clip.h"

namespace {

// Times each clip function once for each instruction set that is both compiled in and supported by
// the processor. A static initializer pairs the entries of kShapes with those targets and
// registers one benchmark for each pair. Each benchmark calls run(), which forces the dispatch to
// its target, clips a block of 4096 samples in place, and then lifts the restriction.
struct Shape {
    const char* name;
    simd::ClipFunction fn;
};

const Shape kShapes[] = {
    {"clip_square", simd::clip_square}, {"clip_cubic", simd::clip_cubic}, {"clip_parab", simd::clip_parab},
    {"clip_tanhx", simd::clip_tanhx},   {"clip_vox1", simd::clip_vox1},   {"clip_vox2", simd::clip_vox2},
    {"clip_vox3", simd::clip_vox3},     {"clip_tarvx", simd::clip_tarvx}, {"clip_sqrt", simd::clip_sqrt},
    {"clip_hyper", simd::clip_hyper},   {"clip_tanh", simd::clip_tanh},   {"clip_exp", simd::clip_exp},
};

void run(benchmark::State& state, std::int64_t target, simd::ClipFunction fn)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> source(n), block(n);
    for (std::size_t i = 0; i < n; ++i)
        source[i] = 4.0 * std::sin(0.013 * static_cast<double>(i));
    hwy::SetSupportedTargetsForTest(target);
    for (auto _ : state) {
        state.PauseTiming();
        // The function overwrites its block, so without this refill later iterations would clip
        // samples already clipped. The pause keeps the copy out of the result.
        block = source;
        state.ResumeTiming();
        fn(block);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // Zero lifts the restriction, which is process-wide and would otherwise carry over into the
    // next benchmark.
    hwy::SetSupportedTargetsForTest(0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

const bool registered = [] {
    for (const Shape& s : kShapes)
        for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
            benchmark::RegisterBenchmark((std::string(s.name) + "/" + hwy::TargetName(target)).c_str(),
                                         [fn = s.fn, target](benchmark::State& state) { run(state, target, fn); })
                ->Arg(4096);
    return true;
}();

} // namespace
