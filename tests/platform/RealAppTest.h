#pragma once
// A test in real windows with an Application: the display of RealDisplay
// started (the test skips without one) and an application object for the
// test's duration, its queued tasks run and everything put back afterwards
// (the window tests share one process). With the clicks through the X
// server that such tests use; they pump with pt::pumpTasksUntil.
#include "core/CoreApp.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/platform/RealDisplay.h"
#include "ui/Application.h"
#include "ui/Widget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pt {

class RealAppTest : public ::testing::Test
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

    // A click of the first button at a point of the screen, through the X
    // server; false when xdotool is missing.
    static bool clickAt(int x, int y)
    {
        return xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
    }
    // The same at the middle of a widget.
    static bool click(const ui::Widget& widget)
    {
        const ui::Rect r = widget.rect();
        const ui::Point p = widget.toScreen(ui::Point{r.width / 2, r.height / 2});
        return clickAt(static_cast<int>(p.x), static_cast<int>(p.y));
    }

    RealDisplay display;
    // The settings folder, and whether the display started.
    const testsupport::TempDir& config = display.config();
    const RealDisplay& saved = display;
    std::optional<Application> app;
};

} // namespace pt
