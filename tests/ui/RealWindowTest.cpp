// Window geometry on real GTK windows under Xvfb (no window manager, so
// positions are exact).
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/ui/SavedBackends.h"
#include "tests/support/Xvfb.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/InputState.h"
#include "ui/NativeWindow.h"
#include "ui/Painter.h"
#include "ui/RichLabel.h"
#include "ui/TextMeasure.h"
#include "ui/Widget.h"
#include "ui/UIX.h"
#include "ui/WaitCursor.h"
#include "ui/Window.h"
#include "ui/WindowPlacement.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using pt::pumpUntil;
using uitest::SavedBackends;

// Runs each test against a real X display with GTK, or skips it when there is none. SetUp points
// the configuration at a temporary directory, saves the toolkit's global backends, installs the
// platform's and makes the application, and TearDown undoes this in reverse. The tests then drive
// real windows by pumping events until the state they wait for shows, since X answers later than
// the call that asked.
class RealWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            GTEST_SKIP() << "no X display";
        // The variable must be set before the application is made, so that the profile the tests
        // write lands in the temporary directory.
        configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        // Saved before the platform's backends overwrite them; the other way round the destructor
        // would put back the platform's own.
        saved.emplace();
        InstallPlatformBackends();
        app.emplace();
    }
    void TearDown() override
    {
        // The application goes first, while the platform backends it ran on are still installed.
        // After a skip the optionals are empty and these resets do nothing.
        app.reset();
        saved.reset();
        configHome.reset();
    }

    testsupport::TempDir config;
    std::optional<testsupport::ScopedEnv> configHome;
    std::optional<SavedBackends> saved;
    std::optional<Application> app;
};

} // namespace

TEST_F(RealWindowTest, PersistedWindowComesBackWhereItWas)
{
    {
        // The inner scope ends the first window before the second one is made under the same name.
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
    // The default 0 differs from each expected value, so a key that was not written fails the
    // check.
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
    // Each axis is judged alone: x 2000 is off the screen and becomes 0, while y 100 is kept.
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
        // A size cursor asked for while busy leaves no trace: afterwards the arrow is current, not
        // col-resize from here or row-resize from before.
        SetSizeCursor(ui::Horizontal);
    }
    EXPECT_STREQ(CurrentCursorName(), "default");
}

namespace {
// Fills its rect red.
class RedWidget : public ui::Widget
{
public:
    using ui::Widget::Widget;
    void draw(ui::Painter& p, ui::Rect r) override { p.fillRect(r, Color(1.0f, 0.0f, 0.0f, 1.0f)); }
};

// Takes the first three bytes as red, green and blue, with some slack for rounding.
bool isRed(const guchar* px) { return px[0] > 240 && px[1] < 16 && px[2] < 16; }
} // namespace

TEST_F(RealWindowTest, WidgetPaintsItsRectInTheWindow)
{
    // The cairo painter for the window made here only.
    const ui::PainterBackend painter = ui::SetPainterBackend({});
    // Each setter returns the backend it replaces, and these go back at the end of the test, after
    // the inner scope has ended the window.
    const ui::TextMeasureBackend text = ui::SetTextMeasureBackend({});
    const ui::ImageBackend images = ui::SetImageBackend({});
    ui::InstallPainterBackends();
    {
        ui::Window w;
        w.setWindowRect({60, 60, 240, 120});
        RedWidget red(w);
        red.setRect({10, 20, 100, 24});
        RichLabel label(w);
        label.setRect({10, 60, 220, 24});
        label.addText("Tick ");
        label.addText("these", true);
        label.addText(" or ");
        label.addLink("All", "all");
        w.showWindow(true);
        GtkWidget* view = ContentViewOf(w);
        // The pixels are read from the view's GdkWindow, so it has to be mapped and have its size
        // first.
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(view) && w.clientSize().width >= 200; },
                              std::chrono::seconds(3)));
        // The window's pixels once the first paint shows the widget's corner.
        GdkPixbuf* shot = nullptr;
        // Reads whichever grab is current, so shot must not be null here. Rows may be padded,
        // hence the row stride and not width times channels.
        auto at = [&](int x, int y) {
            return gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
        };
        pumpUntil(
            [&] {
                // Each try drops the grab before it; the last one stays owned by the test until
                // the end of this scope.
                if (shot)
                    g_object_unref(shot);
                shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(view), 0, 0,
                                                  gtk_widget_get_allocated_width(view),
                                                  gtk_widget_get_allocated_height(view));
                return shot && isRed(at(10, 20));
            },
            std::chrono::seconds(5));
        ASSERT_NE(shot, nullptr);
        testsupport::saveScreenshot(shot, "red-widget-and-rich-label");
        // The rect covers x 10 to 109 and y 20 to 43, so two opposite corners are red and the
        // pixels just outside are not.
        EXPECT_TRUE(isRed(at(10, 20)));
        EXPECT_TRUE(isRed(at(109, 43)));
        EXPECT_FALSE(isRed(at(110, 20)));
        EXPECT_FALSE(isRed(at(9, 20)));
        EXPECT_FALSE(isRed(at(10, 44)));
        // The link block is drawn in the link colour.
        const ui::Rect link = label.blockRects().back();
        int linkPixels = 0;
        for (int y = 60; y < 84; ++y)
            for (int x = 10 + int(link.x); x < 10 + int(link.x + link.width); ++x) {
                const guchar* q = at(x, y);
                // Bounds around the link colour 0, 102, 204. Smoothed glyph edges mix with the
                // background, so only a handful of matches is asked for.
                linkPixels += q[0] < 60 && q[1] > 70 && q[1] < 130 && q[2] > 170;
            }
        EXPECT_GT(linkPixels, 5);
        g_object_unref(shot);
    }
    ui::SetPainterBackend(painter);
    ui::SetTextMeasureBackend(text);
    ui::SetImageBackend(images);
}
