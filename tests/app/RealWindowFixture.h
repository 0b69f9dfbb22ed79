#pragma once
// The fixture of the application tests in real windows under Xvfb: the
// platform's painter, text, image and native backends with an Application
// for the duration of one test, everything put back afterwards.
#include "core/CoreApp.h"
#include "platform/NListViewGtk.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/platform/RealDisplay.h"
#include "ui/Application.h"
#include "ui/Widget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace apptest {

class RealWindowFixture : public ::testing::Test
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
        return pt::xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
    }
    // The same at the middle of a widget.
    static bool click(const ui::Widget& widget)
    {
        const ui::Rect r = widget.rect();
        const ui::Point p = widget.toScreen(ui::Point{r.width / 2, r.height / 2});
        return clickAt(static_cast<int>(p.x), static_cast<int>(p.y));
    }

    pt::RealDisplay display;
    // The settings folder, and whether the display started.
    const testsupport::TempDir& config = display.config();
    const pt::RealDisplay& saved = display;
    std::optional<Application> app;
};

} // namespace apptest
