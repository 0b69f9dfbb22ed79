#pragma once
// The fixture of the application tests in real windows under Xvfb: the
// platform's painter, text, image and native backends with an Application
// for the duration of one test, everything put back afterwards.
#include "core/CoreApp.h"
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeWindowGtk.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/Widget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace apptest {

class RealWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("GSETTINGS_BACKEND", "memory", 0);
        setenv("NO_AT_BRIDGE", "1", 0);
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            GTEST_SKIP() << "no X display";
        const char* old = std::getenv("XDG_CONFIG_HOME");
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
        if (!oldConfig.empty())
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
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

    testsupport::TempDir config;
    std::string oldConfig;
    std::optional<uitest::SavedBackends> saved;
    ui::PainterBackend painter;
    ui::TextMeasureBackend text;
    ui::ImageBackend images;
    std::optional<Application> app;
};

} // namespace apptest
