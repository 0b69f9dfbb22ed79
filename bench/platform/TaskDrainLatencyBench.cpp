// Latency of a task posted from a worker thread until it runs on the GUI
// thread through the shell's 16 ms drain of the GTK main loop.
#include "core/CoreApp.h"
#include "platform/AppShell.h"
#include "tests/support/Xvfb.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool startShell()
{
    static const bool ready = [] {
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            return false;
        AppInit(); // marks this thread as the GUI thread, starts the drain timer
        return true;
    }();
    return ready;
}

// One task per iteration, posted by a worker at a random moment of the
// timer's period while the GUI thread waits in the main loop.
void BM_platform_PostToRunThroughShellDrain(benchmark::State& state)
{
    if (!startShell()) {
        state.SkipWithError("no X display");
        return;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> phase(0, 15999);
    double worst = 0;
    for (auto _ : state) {
        std::atomic<bool> ran{false};
        Clock::time_point posted, run;
        const int delayUs = phase(random);
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            posted = Clock::now();
            CoreApp::post([&] {
                run = Clock::now();
                ran = true;
            });
        });
        while (!ran)
            g_main_context_iteration(nullptr, TRUE);
        worker.join();
        const double seconds = std::chrono::duration<double>(run - posted).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
}
BENCHMARK(BM_platform_PostToRunThroughShellDrain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// A burst of 1,000 tasks from four workers: from the first post until the
// last task has run.
void BM_platform_BurstThroughShellDrain(benchmark::State& state)
{
    if (!startShell()) {
        state.SkipWithError("no X display");
        return;
    }
    constexpr int kWorkers = 4;
    constexpr int kPerWorker = 250;
    for (auto _ : state) {
        std::atomic<int> left{kWorkers * kPerWorker};
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&] {
                for (int i = 0; i < kPerWorker; ++i)
                    CoreApp::post([&] { --left; });
            });
        while (left > 0)
            g_main_context_iteration(nullptr, TRUE);
        for (std::thread& t : workers)
            t.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWorkers * kPerWorker);
}
BENCHMARK(BM_platform_BurstThroughShellDrain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
