// Per-sample table reads against the functions they stand for, over 1 M
// inputs: the tanh clipping table against std::tanh, and the envelope level
// table against its curve evaluated directly.
#include "core/EnvelopeTables.h"
#include "core/StaticTables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kCount = 1 << 20;

// Spreads kCount values evenly over lo to hi, with hi itself excluded, in scattered order. 7919 is
// odd and kCount a power of two, so each step occurs exactly once. For 0 to 1, i = 132 gives about
// 0.997 and i = 133 wraps to about 0.004; neighbouring inputs thus rarely fall on neighbouring
// table entries.
std::vector<double> ramp(double lo, double hi)
{
    std::vector<double> v(kCount);
    for (std::size_t i = 0; i < kCount; ++i) v[i] = lo + (hi - lo) * static_cast<double>((i * 7919) % kCount) / kCount;
    return v;
}

void BM_core_ClipTanhTable(benchmark::State& state)
{
    const auto in = ramp(-6.0, 6.0);
    std::vector<double> out(kCount);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kCount; ++i) out[i] = qv::detail::clip_tanh_table(in[i]);
        benchmark::DoNotOptimize(out.data());
        // Together with the line above, forces the results to be stored in each pass; otherwise
        // the compiler could drop the loop.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kCount));
}
BENCHMARK(BM_core_ClipTanhTable);

void BM_core_StdTanh(benchmark::State& state)
{
    // Same inputs as the table row, so the two times compare directly.
    const auto in = ramp(-6.0, 6.0);
    std::vector<double> out(kCount);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kCount; ++i) out[i] = std::tanh(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kCount));
}
BENCHMARK(BM_core_StdTanh);

void BM_core_EnvelopeLevelTable(benchmark::State& state)
{
    const auto in = ramp(0.0, 1.0);
    std::vector<double> out(kCount);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kCount; ++i) out[i] = p6::aeg_level(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kCount));
}
BENCHMARK(BM_core_EnvelopeLevelTable);

void BM_core_EnvelopeLevelFormula(benchmark::State& state)
{
    const auto in = ramp(0.0, 1.0);
    std::vector<double> out(kCount);
    // The constants are worked out before the loop, so only the two expm1 calls per input are
    // timed.
    const double k1 = qv::bend_to_k(0.0005);
    const double k2 = qv::bend_to_k(0.87);
    const double d1 = std::expm1(k1);
    const double d2 = std::expm1(k2);
    for (auto _ : state) {
        // Two exponential bends, one inside the other, each divided by its value at 1. So 0 maps
        // to 0 and an input of 1 would give d2 / d2 = 1, then d1 / d1 = 1. Both k values must be
        // nonzero, or the divisors vanish.
        for (std::size_t i = 0; i < kCount; ++i) out[i] = std::expm1(k1 * (std::expm1(k2 * in[i]) / d2)) / d1;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kCount));
}
BENCHMARK(BM_core_EnvelopeLevelFormula);

} // namespace
