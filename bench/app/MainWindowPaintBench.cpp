// One paint of the program's main window as it stands after start-up (a
// fresh configuration, ALSA's null output, Xvfb): the window's whole content
// drawn into an image surface of its size through the window's own draw
// handler, as GTK calls it on an expose. The paint asks the theme for its
// colours (accent, menu text) several times; the second benchmark times one
// such question.
#include "app/AppDelegate.h"
#include "app/StartupServices.h"
#include "core/CoreApp.h"
#include "core/Startup.h"
#include "platform/AppShell.h"
#include "platform/NativeWindowGtk.h"
#include "platform/ResourcePath.h"
#include "platform/SystemServices.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/Xvfb.h"
#include "ui/Application.h"
#include "ui/WindowPrivate.h"

#include "bench/support/AppBench.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void BM_MainWindowPaint(benchmark::State& state)
{
    if (!benchsupport::appSetUp()) {
        state.SkipWithError("no display");
        return;
    }
    std::string config = (std::filesystem::temp_directory_path() / "frw-paint-XXXXXX").string();
    if (!mkdtemp(config.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string a0 = "ferrowin";
    char* argv[] = {a0.data(), nullptr};
    qv_init(1, argv);
    bool painted = false;
    {
        Application app;
        app.installDelegate(std::make_unique<AppDelegate>());
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        apptest::pollOnGuiThread([&] {
            GtkWidget* top = apptest::mappedMainWindow(app);
            if (!top && Clock::now() < deadline)
                return false;
            if (top) {
                ui::Window* main = app.mainWindows().front();
                auto* native = dynamic_cast<NativeWindowGtk*>(main->d_func()->native.get());
                GtkWidget* view = ContentViewOf(*main);
                const int w = gtk_widget_get_allocated_width(view), h = gtk_widget_get_allocated_height(view);
                cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
                for (auto _ : state) {
                    cairo_t* cr = cairo_create(surface);
                    native->onDraw(cr);
                    cairo_destroy(cr);
                }
                cairo_surface_destroy(surface);
                state.counters["pixels"] = double(w) * h;
                painted = true;
            }
            app.quit();
            return true;
        });
        app.exec();
    }
    qv_shutdown();
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
    if (!painted)
        state.SkipWithError("the main window did not map");
}
BENCHMARK(BM_MainWindowPaint)->Unit(benchmark::kMicrosecond)->Iterations(200);

// One question for a colour of the theme, as paints ask it (the accent).
void BM_ThemeAccentColour(benchmark::State& state)
{
    if (!benchsupport::appSetUp()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(AccentColor());
}
BENCHMARK(BM_ThemeAccentColour)->Unit(benchmark::kMicrosecond);

} // namespace
