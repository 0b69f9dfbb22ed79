// Restoring a 1 MB text resource from its scrambled zstd form.
#include "core/Compress.h"

#include <benchmark/benchmark.h>

#include <string>

static void BM_core_StringDecompress1MB(benchmark::State& state)
{
    std::string text;
    // The numbers differ from line to line, so the text is repetitive but not one repeated line: i
    // = 270 gives address 9990 % 9973 = 17.
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += "<control name='Param " + std::to_string(i) + "' type='knob' min='0' max='127' address='0x"
                + std::to_string(i * 37 % 9973) + "'/>\n";
    // Cuts the overshoot, possibly in mid-line, to exactly 1 MiB.
    text.resize(1u << 20);
    const auto frame = StringCompress(text);
    for (auto _ : state) {
        std::string out = StringDecompress(frame);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_core_StringDecompress1MB);
