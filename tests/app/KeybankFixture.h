#pragma once
// A real display for the keybank dialog and list tests: the platform's
// backends installed over the toolkit's, an application object with its
// settings in a temporary configuration folder, and everything put back
// afterwards (the app tests share one process).
#include "core/CoreApp.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/platform/RealDisplay.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <chrono>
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
        if (!display.start())
            GTEST_SKIP() << "no X display";
        app.emplace();
        CoreApp::markGuiThread();
    }
    void TearDown() override
    {
        if (!display)
            return;
        CoreApp::runPendingTasks();
        app.reset();
        display.stop();
    }

    pt::RealDisplay display;
    // The settings folder, and whether the display started.
    const testsupport::TempDir& config = display.config();
    const pt::RealDisplay& saved = display;
    std::optional<Application> app;
};

} // namespace kbtest
