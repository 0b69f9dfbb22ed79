// Start-up and shut-down of the program: from the framework's start-up
// (qv_init) to the first main window mapped on the display (Xvfb), with the
// program's delegate, a fresh configuration folder and ALSA's null output;
// and the framework's shut-down (qv_shutdown) after such a run.
#include "app/AppDelegate.h"
#include "app/StartupServices.h"
#include "core/CoreApp.h"
#include "core/Startup.h"
#include "platform/AppShell.h"
#include "platform/ResourcePath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/Xvfb.h"
#include "ui/Application.h"

#include "bench/support/AppBench.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A configuration folder of its own per run, removed afterwards.
struct FreshConfig
{
    FreshConfig()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "frw-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~FreshConfig()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

struct RunTimes
{
    double toMapped = 0; // seconds from qv_init to the main window mapped
    double shutdown = 0; // seconds of qv_shutdown
    bool mapped = false;
};

// One whole run of the program: start-up, main window, quit, shut-down.
RunTimes runOnce()
{
    RunTimes times;
    FreshConfig config;
    std::string a0 = "ferrowin";
    char* argv[] = {a0.data(), nullptr};
    const auto start = Clock::now();
    qv_init(1, argv);
    {
        Application app;
        app.installDelegate(std::make_unique<AppDelegate>());
        const auto deadline = start + std::chrono::seconds(30);
        apptest::pollOnGuiThread([&] {
            if (!apptest::mappedMainWindow(app) && Clock::now() < deadline)
                return false;
            times.mapped = apptest::mappedMainWindow(app) != nullptr;
            times.toMapped = std::chrono::duration<double>(Clock::now() - start).count();
            app.quit();
            return true;
        });
        app.exec();
    }
    const auto shutdownStart = Clock::now();
    qv_shutdown();
    times.shutdown = std::chrono::duration<double>(Clock::now() - shutdownStart).count();
    return times;
}

// The poll sees the mapped window within 50 ms, so the figure is an upper
// bound by up to that much.
void BM_InitToFirstMainWindowMapped(benchmark::State& state)
{
    if (!benchsupport::appSetUp()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        const RunTimes t = runOnce();
        if (!t.mapped) {
            state.SkipWithError("the main window did not map");
            return;
        }
        state.SetIterationTime(t.toMapped);
    }
}
BENCHMARK(BM_InitToFirstMainWindowMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Shutdown(benchmark::State& state)
{
    if (!benchsupport::appSetUp()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        const RunTimes t = runOnce();
        state.SetIterationTime(t.shutdown);
    }
}
BENCHMARK(BM_Shutdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
