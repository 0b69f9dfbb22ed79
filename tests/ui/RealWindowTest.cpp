// Window geometry on real GTK windows under Xvfb (no window manager, so
// positions are exact).
#include "platform/AppShell.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/InputState.h"
#include "ui/NativeWindow.h"
#include "ui/UIX.h"
#include "ui/WaitCursor.h"
#include "ui/Window.h"
#include "ui/WindowPlacement.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

using uitest::SavedBackends;

class RealWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            GTEST_SKIP() << "no X display";
        const char* old = std::getenv("XDG_CONFIG_HOME");
        oldConfig = old ? old : "";
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        saved.emplace();
        InstallPlatformBackends();
        app.emplace();
    }
    void TearDown() override
    {
        app.reset();
        saved.reset();
        if (!oldConfig.empty())
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }

    testsupport::TempDir config;
    std::string oldConfig;
    std::optional<SavedBackends> saved;
    std::optional<Application> app;
};

} // namespace

TEST_F(RealWindowTest, PersistedWindowComesBackWhereItWas)
{
    {
        ui::Window w;
        w.persistWindowState("TestWin");
        w.showWindow(true);
        w.setWindowPos({100, 120});
        w.setWindowSize({640, 480});
        ASSERT_TRUE(pumpUntil([&] { return w.windowRect() == ui::Rect{100, 120, 640, 480}; },
                              std::chrono::seconds(3)))
            << w.windowRect().x << "," << w.windowRect().y << " " << w.windowRect().width << "x"
            << w.windowRect().height;
        w.closeWindow();
        pumpUntil([&] { return w.isDismissed(); }, std::chrono::seconds(2));
    }
    EXPECT_EQ(app->readProfileInt("Windows", "TestWin.x", 0), 100);
    EXPECT_EQ(app->readProfileInt("Windows", "TestWin.y", 0), 120);
    EXPECT_EQ(app->readProfileInt("Windows", "TestWin.w", 0), 640);
    EXPECT_EQ(app->readProfileInt("Windows", "TestWin.h", 0), 480);
    EXPECT_EQ(app->readProfileDouble("Windows", "TestWin.dpi", 0), 1.0);

    ui::Window again;
    again.persistWindowState("TestWin");
    again.showWindow(true);
    EXPECT_TRUE(pumpUntil([&] { return again.windowRect() == ui::Rect{100, 120, 640, 480}; },
                          std::chrono::seconds(3)))
        << again.windowRect().x << "," << again.windowRect().y << " " << again.windowRect().width << "x"
        << again.windowRect().height;
}

TEST_F(RealWindowTest, OffScreenPointsComeBackToTheWorkArea)
{
    ui::Window w;
    EXPECT_EQ(FixOffScreenPoint(w.windowId(), {2000, 100}), (ui::Point{0, 100}));
    EXPECT_EQ(FixOffScreenPoint(w.windowId(), {2000, 2000}), (ui::Point{0, 0}));
    EXPECT_EQ(FixOffScreenPoint(w.windowId(), {300, 200}), (ui::Point{300, 200}));
}

TEST_F(RealWindowTest, ToolkitCursorsReachThePlatform)
{
    SetSizeCursor(ui::Horizontal);
    EXPECT_STREQ(CurrentCursorName(), "col-resize");
    SetSizeCursor(ui::Vertical);
    EXPECT_STREQ(CurrentCursorName(), "row-resize");
    {
        WaitCursor busy(true);
        EXPECT_STREQ(CurrentCursorName(), "default"); // busy shows as the arrow
        SetSizeCursor(ui::Horizontal);
    }
    EXPECT_STREQ(CurrentCursorName(), "default");
}
