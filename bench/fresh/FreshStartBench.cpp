// The program started as a user starts it, on a small file: each timed run
// is a fresh process (this executable started again with "--run start"),
// which runs the program's own start-up (main, qmain) with the file as its
// argument until the main window is mapped with the file loaded. Beside it,
// the program started without a file (its own new document). Every run has
// a home of its own (no settings, no recent files), on a display of its own
// (Xvfb) and ALSA's null output. The row reports the median time of each
// from the process's start to the window, and their ratio (ours / peer).
//
// Rows: a small user file and a small backup (two waveforms of one second,
// made by the program's own import and save).
#include "app/AppDelegate.h"
#include "app/StartupServices.h"
#include "bench/support/FreshProcess.h"
#include "bench/support/UserFiles.h"
#include "core/Startup.h"
#include "platform/ResourcePath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/Xvfb.h"
#include "ui/Application.h"
#include "ui/DocumentWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using benchsupport::RunResult;
using benchsupport::runFresh;
using benchsupport::runTool;
using benchsupport::self;
using Clock = std::chrono::steady_clock;

// ---- The child ------------------------------------------------------------------

// The program's own start (main and qmain) on the file given, or on none
// when the path is empty, until its main window is mapped and holds the
// document loaded. Returns the steady clock's time then (seconds); ends the
// process with status 1 when it did not get there within 30 seconds.
double startProgram(const std::string& path)
{
    SetResourceFolder(FERROWIN_RESOURCES);
    InstallStartupServices();
    std::string a0 = "ferrowin", a1 = path;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    qv_init(path.empty() ? 1 : 2, argv);
    double shown = 0.0;
    {
        Application app;
        app.installDelegate(std::make_unique<AppDelegate>());
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        struct Poll
        {
            Application* app;
            const std::string* path;
            Clock::time_point deadline;
            double* shown;
        } poll{&app, &path, deadline, &shown};
        // Looks every millisecond, from the program's own loop.
        g_timeout_add(
            1,
            [](gpointer data) -> gboolean {
                auto& p = *static_cast<Poll*>(data);
                const auto mains = p.app->mainWindows();
                auto* w = mains.empty() ? nullptr : dynamic_cast<DocumentWindow*>(mains.front());
                const bool done = w && apptest::mappedMainWindow(*p.app) && !w->isLoading() && w->document() &&
                                  (p.path->empty() || w->filePath == *p.path);
                if (!done && Clock::now() < p.deadline)
                    return G_SOURCE_CONTINUE;
                if (!done)
                    _exit(1); // a message box in the way, or a window that never came
                *p.shown = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
                p.app->quit();
                return G_SOURCE_REMOVE;
            },
            &poll);
        app.exec();
    }
    qv_shutdown();
    return shown;
}

// One start; prints "<milliseconds from qv_init to the window> <peak KiB over
// the start> <the steady clock's time at the window, seconds>".
int runChild(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[2], "start") != 0)
        return 2;
    const long long base = benchsupport::statusKiB("VmRSS");
    const auto t0 = Clock::now();
    const double shown = startProgram(std::strcmp(argv[3], "-") == 0 ? std::string() : std::string(argv[3]));
    const double ms = (shown - std::chrono::duration<double>(t0.time_since_epoch()).count()) * 1e3;
    std::printf("%.3f %lld %.6f\n", ms, benchsupport::statusKiB("VmHWM") - base, shown);
    return 0;
}

// ---- The rows -------------------------------------------------------------------

// Once per benchmark process: an X display (a private Xvfb when none is set)
// and ALSA's null output, both inherited by the started processes.
bool startSetUp()
{
    static const bool ok = [] {
        setenv("ALSA_CONFIG_PATH", FERROWIN_SOURCE_DIR "/tests/support/asound-null.conf", 1);
        return testsupport::ensureDisplay();
    }();
    return ok;
}

// HOME and the XDG folders point into a fresh folder while the object
// lives, so that every started program finds no settings and no recent
// files.
class FreshHome
{
public:
    FreshHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "frw-home-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const std::string folder = m_path + "/" + name;
            std::filesystem::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
    }
    ~FreshHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    std::string m_path;
};

// The program started on a small file beside the program started without
// one: the time from the start of the process to its main window mapped
// with the document in place. Each run has a home of its own.
void BM_Fresh_Start(benchmark::State& state, const char* name)
{
    if (!startSetUp()) {
        state.SkipWithError("no display");
        return;
    }
    const std::string path = benchsupport::namedInput(state, benchsupport::smallFiles(), name, "small file not made (sox)");
    if (path.empty())
        return;
    runTool({"cat", path});
    std::vector<double> o, p, ow, pw, peak;
    for (auto _ : state) {
        const bool oursFirst = (o.size() & 1) == 0;
        RunResult a, b;
        for (int k = 0; k < 2; ++k) {
            FreshHome home;
            if ((k == 0) == oursFirst)
                a = runFresh(self("start", path), true);
            else
                b = runFresh(self("start", "-"), true);
        }
        if (!a.ok || !b.ok) {
            state.SkipWithError("a start failed");
            return;
        }
        o.push_back((a.check - a.started) * 1e3);
        p.push_back((b.check - b.started) * 1e3);
        ow.push_back(a.workMs);
        pw.push_back(b.workMs);
        peak.push_back(a.peakKiB);
        state.SetIterationTime(o.back() / 1e3);
    }
    using benchsupport::median;
    state.counters["ours_ms"] = median(o);
    state.counters["peer_ms"] = median(p);
    state.counters["ratio"] = median(p) > 0.0 ? median(o) / median(p) : 0.0;
    // From the framework's start-up (qv_init) on, without the process's own
    // start.
    state.counters["ours_work_ms"] = median(ow);
    state.counters["peer_work_ms"] = median(pw);
    state.counters["ours_peak_MB"] = median(peak) / 1024.0;
}
BENCHMARK_CAPTURE(BM_Fresh_Start, small_X7U_vs_no_file, "user")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);
BENCHMARK_CAPTURE(BM_Fresh_Start, small_X7A_vs_no_file, "backup")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--run") == 0)
        return runChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
