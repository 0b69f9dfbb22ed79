// Display and typed texts of a divided, offset parameter, and the model of a
// 128-value menu.
#include "editor/ParamInfo.h"
#include "editor/ParamMenu.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

ParamInfo dividedOffset()
{
    ParamInfo p;
    p.min = 0;
    p.max = 16383;
    p.offset = -8192;
    p.divide = 100;
    p.metric = "dB";
    return p;
}

// 10^6 display texts per iteration.
void BM_DisplayValue(benchmark::State& state)
{
    const ParamInfo p = dividedOffset();
    for (auto _ : state) {
        std::size_t total = 0;
        for (int k = 0; k < 1000000; ++k)
            total += p.displayValue(k & 16383).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_DisplayValue)->Unit(benchmark::kMillisecond);

// 10^6 typed texts read back per iteration.
void BM_ParseText(benchmark::State& state)
{
    const ParamInfo p = dividedOffset();
    std::vector<std::string> texts;
    for (int v = 0; v <= 16383; ++v)
        texts.push_back(p.displayValue(v));
    for (auto _ : state) {
        long total = 0;
        for (int k = 0; k < 1000000; ++k)
            total += p.parseText(texts[std::size_t(k & 16383)], false);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);

// Filling the model of a 128-value menu (no native menu).
void BM_FillParamMenu(benchmark::State& state)
{
    ParamInfo p;
    p.min = 0;
    p.max = 127;
    p.offset = -64;
    for (auto _ : state) {
        ParamMenu menu;
        menu.init(p, 64);
        benchmark::DoNotOptimize(menu.items().size());
    }
}
BENCHMARK(BM_FillParamMenu)->Unit(benchmark::kMicrosecond);

} // namespace
