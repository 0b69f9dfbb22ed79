// The GUI task queue and signal emission.
#include "core/CoreApp.h"
#include "core/Signal.h"

#include <benchmark/benchmark.h>

// Posting 10,000 tasks and running them in one drain.
static void BM_core_Post10000TasksAndDrain(benchmark::State& state)
{
    CoreApp::markGuiThread();
    int counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            CoreApp::post([&counter] { ++counter; });
        benchmark::DoNotOptimize(CoreApp::processTasks());
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_core_Post10000TasksAndDrain);

// One direct emission on the GUI thread, per connected slot.
static void BM_core_DirectEmissionPerSlot(benchmark::State& state)
{
    CoreApp::markGuiThread();
    qv::signal<int> sig;
    Connector connector;
    int sum = 0;
    const auto slots = state.range(0);
    for (int64_t i = 0; i < slots; ++i)
        connector.connect(sig, [&sum](int v) { sum += v; });
    for (auto _ : state) {
        sig(1);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * slots);
}
BENCHMARK(BM_core_DirectEmissionPerSlot)->Arg(1)->Arg(8)->Arg(64);
