#pragma once
// A real display for the keybank dialog and list tests: the platform's
// backends installed over the toolkit's, an application object with its
// settings in a temporary configuration folder, and everything put back
// afterwards (the app tests share one process).
#include "core/CoreApp.h"
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/NativeWindowGtk.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kbtest {

using namespace std::chrono_literals;

// Runs GLib and the GUI task queue until done() holds or the limit passes.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        CoreApp::processTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

class DisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("GSETTINGS_BACKEND", "memory", 0);
        setenv("NO_AT_BRIDGE", "1", 0);
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            GTEST_SKIP() << "no X display";
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig = old != nullptr;
        oldConfig = old ? old : "";
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        saved.emplace();
        painter = ui::SetPainterBackend({});
        text = ui::SetTextMeasureBackend({});
        images = ui::SetImageBackend({});
        ui::InstallPainterBackends();
        InstallPlatformBackends();
        app.emplace();
        CoreApp::markGuiThread();
    }
    void TearDown() override
    {
        if (!saved)
            return;
        CoreApp::runPendingTasks();
        app.reset();
        ui::SetPainterBackend(painter);
        ui::SetTextMeasureBackend(text);
        ui::SetImageBackend(images);
        saved.reset();
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    testsupport::TempDir config;
    bool hadConfig = false;
    std::string oldConfig;
    std::optional<uitest::SavedBackends> saved;
    ui::PainterBackend painter;
    ui::TextMeasureBackend text;
    ui::ImageBackend images;
    std::optional<Application> app;
};

} // namespace kbtest
