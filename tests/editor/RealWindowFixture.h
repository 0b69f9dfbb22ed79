#pragma once
// A GTK application under Xvfb for the tests of the audio set-up dialog and
// the synthesizer panel: the platform's backends installed for the test and
// put back afterwards, event pumping with deadlines, xdotool, screenshots and
// pixel probes.
#include "core/CoreApp.h"
#include "core/Timer.h"
#include "core/ResourceBuffer.h"
#include "platform/NativeWindowGtk.h"
#include "tests/platform/RealDisplay.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/Spawn.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/WindowPrivate.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace realwin {

using namespace std::chrono_literals;

inline void pumpOnce()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    CoreApp::runPendingTasks();
}

inline void pumpFor(std::chrono::milliseconds d)
{
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
        pumpOnce();
        std::this_thread::sleep_for(2ms);
    }
}

inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        pumpOnce();
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

// Runs xdotool with the arguments (no shell); true when it succeeded.
inline bool xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::runProgram(argv);
}

inline GtkWidget* toplevelOf(const ui::Window& w)
{
    auto* n = dynamic_cast<NativeWindowGtk*>(w.d_func()->native.get());
    return n ? n->window() : nullptr;
}

inline bool isMapped(const ui::Window& w)
{
    GtkWidget* top = toplevelOf(w);
    return top && gtk_widget_get_mapped(top);
}

// The window's content as drawn, in device pixels (unref the result).
inline GdkPixbuf* grab(const ui::Window& w)
{
    GtkWidget* view = ContentViewOf(w);
    GdkWindow* gw = view ? gtk_widget_get_window(view) : nullptr;
    if (gw == nullptr)
        return nullptr;
    return gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
}

inline void saveShot(GdkPixbuf* pixbuf, const std::string& name)
{
    testsupport::saveScreenshot(pixbuf, name);
}

inline std::array<int, 3> pixelOf(GdkPixbuf* pixbuf, int x, int y)
{
    const int n = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * n;
    return {p[0], p[1], p[2]};
}

// Runs the dialog modally. `step` is called on the GUI thread every 20 ms
// while the loop runs; a dialog still open after 15 s is ended with 0.
inline int runModal(ui::Dialog& dialog, std::function<void()> step)
{
    SingleShotTimer timer;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    timer.callback = [&] {
        if (std::chrono::steady_clock::now() > deadline) {
            dialog.endModal(0);
            return;
        }
        if (step)
            step();
        timer.restart(20ms);
    };
    timer.restart(20ms);
    const int result = dialog.doModal();
    timer.cancel();
    return result;
}

class RealWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_display.start())
            GTEST_SKIP() << "no X display";
        if (const char* bin = std::getenv("FERROWIN_BINARY_DIR"))
            SetResourceBufferFolder(std::string(bin) + "/resources");
        app.emplace();
    }
    void TearDown() override
    {
        if (!app)
            return;
        pumpFor(20ms);
        app.reset();
        SetResourceBufferFolder({});
        m_display.stop();
    }

    std::optional<Application> app;

private:
    pt::RealDisplay m_display;
};

} // namespace realwin
