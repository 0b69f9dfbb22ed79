// Bandwidth reference for this area's benchmarks: copying 1 MiB.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

static void BM_instrument_Memcpy1MiB(benchmark::State& state)
{
    std::vector<char> src(1 << 20, 1), dst(1 << 20);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_instrument_Memcpy1MiB);
