// A tool bar over a status bar in a real GTK window under Xvfb: the progress
// strip asked from a worker thread on the screen, and an xdotool click on a
// tool button reaching the window's onCommand.
#include "tests/platform/PlatformTestSupport.h"

#include "platform/CairoPainter.h"
#include "platform/NativeWindowGtk.h"
#include "tests/platform/RealAppTest.h"
#include "tests/support/EventLimit.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/RichLabel.h"
#include "ui/StatusBar.h"
#include "ui/ToolBar.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using ToolBarWindow = pt::RealAppTest;

// Keeps each id that reaches onCommand, in order of arrival, so a command delivered twice shows up
// as two entries.
struct CommandWindow : ui::Window
{
    std::vector<int> ids;
    void onCommand(int id) override { ids.push_back(id); }
};

// The cast is to a reference, so a native of another kind ends in std::bad_cast and not in a null
// pointer. The window must already have its native.
GtkWidget* gtkWindowOf(const ui::Window& w) { return dynamic_cast<NativeWindowGtk&>(*w.d_func()->native).window(); }

// Takes the largest difference over red, green and blue; alpha is left out. A pixel 10,20,30
// against a colour 12,20,29 gives 2, which the test below still counts as a match.
int channelDistance(const guchar* p, Color c)
{
    return std::max({std::abs(p[0] - c.red()), std::abs(p[1] - c.green()), std::abs(p[2] - c.blue())});
}

} // namespace

TEST_F(ToolBarWindow, ProgressStripAndButtonClick)
{
    CommandWindow w;
    w.addCommand(11, "&Open...", "Ctrl+O", "symbol:play");
    w.addCommand(12, "&Save", "Ctrl+S", "symbol:stop");
    w.addCommand(13, "Load && Go", "", "symbol:cross");
    ui::Menu menu;
    menu.addCommand("First");
    auto* root = new ui::VLayout(w);
    ToolBar* bar = root->addRow(new ToolBar(w, ToolBar::Large));
    bar->addCommands(w, 11, 12);
    bar->addSeparator();
    bar->addCommand(w, 13);
    bar->addDropDown("More", "symbol:menu-dots", menu);
    root->addExpanded(new ui::Widget(w), 1);
    StatusBar* status = root->addRow(new StatusBar(w));
    status->addPane(1);
    status->setPaneText(0, "<b>&amp; MIDI: none");
    status->addReady(2);
    status->addPane(1);
    status->setPaneText(2, "44.1 kHz");
    w.setWindowLayout(root);
    w.setWindowRect({100, 120, 480, 220});
    w.showWindow(true);
    // Later steps read the GdkWindow and its pixels, so the window has to be mapped first.
    ASSERT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_mapped(gtkWindowOf(w)); }, 2s));
    pt::pump(200ms);

    // The GUI thread is blocked in join while showProgress runs, so a showProgress that waited for
    // the GUI thread would hang here. Its effect can appear only in the pump that follows.
    std::thread([bar] { bar->showProgress(3, 4); }).join();
    pt::pump(200ms); // the 16 ms queue drain, then the paint
    pt::screenshot(gtkWindowOf(w), "toolbar-statusbar");

    GdkWindow* gw = gtk_widget_get_window(gtkWindowOf(w));
    // Returns a new reference, or null on failure; it is released once the pixels have been
    // counted.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    ASSERT_NE(shot, nullptr);
    // A row may be padded beyond width times channels, so pixels are addressed as y * stride + x *
    // n. There are 3 or 4 channels, depending on alpha.
    const int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    const ui::Rect r = bar->rect();
    const Color accent = PlatformAccentColor();
    const int bottom = int(r.y + r.height);
    // Progress 3 of 4 fills three quarters of the width: for a bar 480 wide the strip ends at 360.
    const int end = int(r.width * 3 / 4);
    int wrongInside = 0, accentOutside = 0;
    // The strip is the lowest two rows of the bar. Column end is in neither count, because a
    // fractional width can leave it partly covered and so blended.
    for (int y = bottom - 2; y < bottom; ++y) {
        for (int x = int(r.x); x < end; ++x)
            wrongInside += channelDistance(pixels + y * stride + x * n, accent) > 2;
        for (int x = end + 1; x < int(r.x + r.width); ++x)
            accentOutside += channelDistance(pixels + y * stride + x * n, accent) <= 2;
    }
    // The row above the strip is the bar's own background.
    int accentAbove = 0;
    for (int x = int(r.x); x < end; ++x)
        accentAbove += channelDistance(pixels + (bottom - 3) * stride + x * n, accent) <= 2;
    // The pixels pointer belongs to shot and is dead from here on; only the counts are used below.
    g_object_unref(shot);
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(accentOutside, 0);
    EXPECT_EQ(accentAbove, 0);

    // A click on the second button: onCommand once, with its id.
    ui::Button* second = bar->getButton(w.command(12));
    ASSERT_NE(second, nullptr);
    // A point 14 by 14 inside the button, turned into the screen coordinates that xdotool moves
    // to.
    const ui::Point p = second->toScreen(ui::Point{14, 14});
    ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y)), "click", "1"}));
    EXPECT_TRUE(pt::pumpUntil([&] { return !w.ids.empty(); }, testsupport::kEventLimit));
    // Leaves time for a second, unwanted command to arrive before the list is compared as a whole.
    pt::pump(100ms);
    EXPECT_EQ(w.ids, std::vector<int>{12});
    pt::xdotool({"mousemove", "0", "0"});
    bar->showProgress(0, 0);
}
