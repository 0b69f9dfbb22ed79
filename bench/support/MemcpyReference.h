// Bandwidth reference that every area's benchmarks are compared with:
// copying 1 MiB.
#pragma once

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace benchsupport {

inline void memcpy1MiB(benchmark::State& state)
{
    std::vector<char> src(1 << 20, 1), dst(1 << 20);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

} // namespace benchsupport
