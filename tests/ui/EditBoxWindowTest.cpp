// The edit box's completer and the date edit's calendar in real windows
// under Xvfb, driven by xdotool and synthetic GDK events.
#include "core/CoreApp.h"
#include "core/ResourceBuffer.h"
#include "platform/CairoPainter.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/DateTimeEdit.h"
#include "ui/EditBox.h"
#include "ui/HistoryCombo.h"
#include "ui/Layout.h"
#include "ui/MultiEdit.h"
#include "ui/NCalendarCtrl.h"
#include "ui/NListView.h"
#include "ui/NTreeView.h"
#include "ui/ProfileWidget.h"
#include "ui/StringListView.h"
#include "ui/TextEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Fixture that runs the application on an X display with its configuration folder in a temporary
// directory. The static helpers translate between toolkit windows, GTK and screen positions.
class EditBoxWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the application is created, so that a configuration path looked up from then
        // on leads to the temporary folder.
        configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        saved.emplace();
        // A skip leaves SetUp here, yet TearDown still runs; resetting an application that was
        // never made does nothing.
        if (!pt::setUp())
            GTEST_SKIP() << "no X display";
        ui::InstallPainterBackends();
        if (const char* bin = std::getenv("FERROWIN_BINARY_DIR"))
            SetResourceBufferFolder(std::string(bin) + "/resources");
        app.emplace();
    }
    void TearDown() override
    {
        // The application goes first, then the tasks still queued are run, and only after that do
        // the saved backends and the environment go back.
        app.reset();
        CoreApp::runPendingTasks();
        SetResourceBufferFolder("");
        saved.reset();
        configHome.reset();
    }

    // The frame of a toolkit window's GTK toplevel on the screen.
    static GdkRectangle frameOf(const ui::Window& w)
    {
        // An empty rectangle is the answer while the window has no toplevel or the toplevel is not
        // realized, so callers can poll this before a pop-up has appeared.
        GdkRectangle r{0, 0, 0, 0};
        GtkWidget* top = pt::toplevelOf(w);
        if (!top || !gtk_widget_get_window(top))
            return r;
        // The origin is in root window coordinates, the same ones xdotool clicks in and toScreen
        // is compared with.
        gdk_window_get_origin(gtk_widget_get_window(top), &r.x, &r.y);
        r.width = gdk_window_get_width(gtk_widget_get_window(top));
        r.height = gdk_window_get_height(gtk_widget_get_window(top));
        return r;
    }
    static bool mapped(const ui::Window& w)
    {
        // A pop-up that has no toplevel yet counts as not mapped, so this too can be polled early.
        GtkWidget* top = pt::toplevelOf(w);
        return top && gtk_widget_get_mapped(top);
    }
    // Pumps GLib and the GUI queue until done() holds.
    static bool waitFor(const std::function<bool()>& done)
    {
        return pt::pumpUntil(
            [&] {
                // Commits and other GUI work wait in the toolkit's own queue, which GLib events
                // alone would not empty, so each round runs it before asking done().
                CoreApp::runPendingTasks();
                return done();
            },
            std::chrono::seconds(5));
    }
    // The screen area around the windows, with any pop-ups over them.
    static void screenshotArea(GdkRectangle r, const std::string& name)
    {
        pt::pump(std::chrono::milliseconds(150));
        GdkWindow* root = gdk_get_default_root_window();
        // Taken from the root window, because a pop-up is a toplevel of its own and would be
        // absent from a picture of the main window.
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, r.x, r.y, r.width, r.height);
        testsupport::saveScreenshot(pixbuf, name);
        // The capture may give null, and g_object_unref must not get that. A pixbuf that was
        // returned belongs to this function.
        if (pixbuf)
            g_object_unref(pixbuf);
    }
    static bool clickAt(int x, int y)
    {
        // Move and click are one xdotool command line, so the click follows the move directly. The
        // coordinates are those of the screen.
        return pt::xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }

    // Declared first and so destroyed last: the folder outlives the environment variable and the
    // application that refer to it.
    testsupport::TempDir config;
    std::optional<testsupport::ScopedEnv> configHome;
    std::optional<uitest::SavedBackends> saved;
    std::optional<Application> app;
};

} // namespace

TEST_F(EditBoxWindowTest, TypingOpensTheCompleterUnderTheFieldAndReturnCommits)
{
    ui::Window w;
    auto* root = new ui::VLayout(w);
    root->setMargins(10, 10, 10, 10);
    auto* box = new ui::EditBox(w);
    root->addRow(box);
    root->addExpanded(new ui::MultiEdit(w), 1);
    w.setWindowLayout(root);
    box->showClearButton(true);
    box->showArrowButton(true);
    box->setCompleterData([](std::string_view text) {
        qv::vector<std::string> out;
        for (int i = 0; i < 30; ++i) {
            // Gives "gamma 100" to "gamma 124" and "delta 125" to "delta 129". Typing "g" leaves
            // 25 names, more than the twenty rows that fit.
            std::string name = (i < 25 ? "gamma " : "delta ") + std::to_string(100 + i);
            if (text.empty() || name.rfind(std::string(text), 0) == 0)
                out.push_back(std::move(name));
        }
        return out;
    });
    // Typing opens the pop-up through this connection. The commit changes the text as well, but
    // "gamma 100" is then the single candidate equal to the text, so the pop-up does not come
    // back.
    box->textChanged.connect([box](const std::string& text) { box->showCompleter(text); });
    std::vector<std::string> completed;
    box->completed.connect([&](const std::string& s) { completed.push_back(s); });

    ASSERT_TRUE(pt::showAt(w, {60, 60, 320, 120}));
    pt::pump(std::chrono::milliseconds(200));
    GtkWidget* top = pt::toplevelOf(w);
    // There is no window manager to hand out the keyboard focus, so the test sets it before
    // xdotool types.
    pt::setKeyboardFocus(top);
    GtkWidget* entry = reinterpret_cast<GtkWidget*>(box->native()->nativeView());
    GtkAllocation a;
    gtk_widget_get_allocation(entry, &a);
    gint ox = 0, oy = 0;
    // The entry's allocation is relative to this GdkWindow, so a screen position is the window's
    // origin plus the allocation.
    gdk_window_get_origin(gtk_widget_get_window(entry), &ox, &oy);
    ASSERT_TRUE(clickAt(ox + a.x + 10, oy + a.y + a.height / 2));
    ASSERT_TRUE(waitFor([&] { return box->isFocused(); }));

    ASSERT_TRUE(pt::xdotool({"type", "g"}));
    ui::Completer& popup = box->completer();
    ASSERT_TRUE(waitFor([&] { return mapped(popup); }));
    EXPECT_EQ(box->text(), "g");
    const int h = popup.list()->modelRowHeight();
    GdkRectangle p{};
    // The window manager-less server places the pop-up where it was asked.
    ASSERT_TRUE(waitFor([&] {
        // Measured anew in each round, since the pop-up can be mapped before it has its final
        // size; the last measurement is used by the checks below.
        p = frameOf(popup);
        return p.height == 20 * h + 2;
    })) << p.height;
    const ui::Rect field = box->rect();
    // The field's lower left corner, turned into screen coordinates, is where the pop-up's upper
    // left corner must be.
    const ui::Point anchor = w.toScreen(ui::Point{field.x, field.y + field.height});
    EXPECT_EQ(p.x, int(anchor.x));
    EXPECT_EQ(p.y, int(anchor.y));
    // The GTK list's fill column may push its pop-up one pixel wider.
    EXPECT_NEAR(p.width, int(field.width), 1);
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(pt::toplevelOf(popup))));
    // All 25 matches are in the list, although its height shows only twenty.
    EXPECT_EQ(popup.list()->rows(), 25);
    EXPECT_TRUE(box->clearButton()->isEnabled());
    const GdkRectangle main = frameOf(w);
    // The area starts 10 pixels above and left of the window and ends 10 below the pop-up, which
    // is why 20 is added to the height.
    screenshotArea({main.x - 10, main.y - 10, main.width + 20, p.y + p.height - main.y + 20},
                   "editbox-completer");

    ASSERT_TRUE(pt::xdotool({"key", "Down"}));
    // Return without a selected row commits nothing, so the test waits until Down has arrived
    // before it sends Return.
    ASSERT_TRUE(waitFor([&] { return popup.list()->curSel() == 0; }));
    ASSERT_TRUE(pt::xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return !completed.empty(); }));
    EXPECT_EQ(box->text(), "gamma 100");
    EXPECT_EQ(completed, (std::vector<std::string>{"gamma 100"}));
    EXPECT_TRUE(waitFor([&] { return !mapped(popup); }));
    pt::screenshot(top, "editbox-committed");
    w.showWindow(false);
}

TEST_F(EditBoxWindowTest, TheCalendarDropDownSetsThePickedDay)
{
    ui::Window w;
    auto* root = new ui::VLayout(w);
    root->setMargins(10, 10, 10, 10);
    auto* dt = new ui::DateTimeEdit(w);
    root->addRow(dt);
    root->addExpanded(new ui::TextEdit(w), 1);
    w.setWindowLayout(root);
    dt->setDisplayFormat(0x76);
    // Day 3 differs from the day clicked later, and the time 14:30 must survive the choice of a
    // day.
    dt->setDateTime(DateTime(2024, 6, 3, 14, 30, 0));

    ASSERT_TRUE(pt::showAt(w, {80, 80, 300, 120}));
    pt::pump(std::chrono::milliseconds(200));
    GtkWidget* top = pt::toplevelOf(w);
    pt::setKeyboardFocus(top);
    pt::screenshot(top, "datetimeedit");

    const ui::Rect button = dt->dropButton()->rect();
    const ui::Point b = w.toScreen(ui::Point{button.x + button.width / 2, button.y + button.height / 2});
    ASSERT_TRUE(clickAt(int(b.x), int(b.y)));
    ui::CalendarPopup& popup = dt->popup();
    ASSERT_TRUE(waitFor([&] { return mapped(popup); }));
    EXPECT_EQ(popup.calendar()->selectedDate(), (Date{2024, 6, 3}));
    GtkWidget* calendar = reinterpret_cast<GtkWidget*>(popup.calendar()->nativeView());
    ASSERT_TRUE(GTK_IS_CALENDAR(calendar));
    pt::pump(std::chrono::milliseconds(200));
    GdkRectangle p = frameOf(popup);
    const GdkRectangle main = frameOf(w);
    // The pop-up may reach further right than the window, so the width is the larger of the two
    // reaches.
    screenshotArea({main.x - 10, main.y - 10, std::max(main.width, p.x + p.width - main.x) + 20,
                    p.y + p.height - main.y + 20},
                   "calendar-popup");

    // Turning the month with the header's arrow keeps the pop-up open; so does
    // turning it back.
    gint hx = 0, hy = 0;
    {
        GtkAllocation ca;
        gtk_widget_get_allocation(calendar, &ca);
        gdk_window_get_origin(gtk_widget_get_window(calendar), &hx, &hy);
        hx += ca.x;
        hy += ca.y;
        // The arrows are hit by position: 12 pixels below the calendar's top, at 46 percent of its
        // width for the next month and 4 percent for the previous one.
        const int arrowY = hy + 12;
        ASSERT_TRUE(clickAt(hx + int(ca.width * 0.46), arrowY));
        ASSERT_TRUE(waitFor([&] { return popup.calendar()->selectedDate().month == 7; }));
        pt::pump(std::chrono::milliseconds(200));
        // Time and queue both run on before the check, so a pop-up that closes late is noticed
        // too.
        CoreApp::runPendingTasks();
        EXPECT_TRUE(mapped(popup));
        // Turning the month moves the calendar's own date to July but leaves the edit in June;
        // only picking a day changes the edit.
        EXPECT_EQ(dt->dateTime().month, 6);
        // The calendar has to be back in June, because the click on the 15th further down is
        // worked out for that month's grid.
        ASSERT_TRUE(clickAt(hx + int(ca.width * 0.04), arrowY));
        ASSERT_TRUE(waitFor([&] { return popup.calendar()->selectedDate().month == 6; }));
        pt::pump(std::chrono::milliseconds(200));
        CoreApp::runPendingTasks();
        ASSERT_TRUE(mapped(popup));
    }

    // June 2024 starts on a Saturday: the 15th is the last column of the third
    // week. The day grid fills the calendar below its heading and day names.
    GtkAllocation a;
    gtk_widget_get_allocation(calendar, &a);
    gint cx = 0, cy = 0;
    gdk_window_get_origin(gtk_widget_get_window(calendar), &cx, &cy);
    cx += a.x;
    cy += a.y;
    const double column = a.width / 7.0;
    // The middle of the seventh column: with a width of 210 a column is 30 wide and the click is
    // 195 pixels from the left edge.
    const int x = cx + int(column * 6.5);
    // Probe rows from the bottom: the first click inside the grid picks a day.
    const int y = cy + int(a.height * (4.5 / 8.6));
    ASSERT_TRUE(clickAt(x, y));
    // Waits for any change of day, so a click on the wrong cell fails in the comparison below with
    // the day it hit, and not as a timeout.
    ASSERT_TRUE(waitFor([&] { return dt->dateTime().day != 3; }));
    EXPECT_EQ(dt->dateTime(), DateTime(2024, 6, 15, 14, 30, 0));
    EXPECT_EQ(dt->edit()->getNumber(dt->segment(0)), 15);
    EXPECT_TRUE(waitFor([&] { return !mapped(popup); }));
    w.showWindow(false);
}

TEST_F(EditBoxWindowTest, ProfileHistoryAndChooserLookRight)
{
    ui::Window w;
    auto* root = new ui::VLayout(w, 8);
    root->setMargins(10, 10, 10, 10);
    auto* profile = new ui::ProfileWidget("Profile", "Test", w);
    root->addRow(profile);
    auto* history = new ui::HistoryCombo(w);
    root->addRow(history);
    auto* chooser = new ui::FileChooser("/tmp/file.syx", "Open", "*.syx", "test.chooser", w);
    root->addRow(chooser);
    auto* multi = new ui::MultiEdit(w);
    // The mask edit gets a fixed height of 24, while the text edit added next takes the space left
    // over.
    root->addItemFixed(multi, 24);
    root->addExpanded(new ui::TextEdit(w), 1);
    w.setWindowLayout(root);
    history->setupHistory("test.history", 5, {"first", "second"});
    history->setItem("typed");
    history->showClearButton(true);
    multi->setMask("##/##/####");
    multi->setNumber(0, 14);
    multi->setNumber(1, 12);
    multi->setPadded(1, true);
    // Replaces the 12 by a single digit after padding is switched on, so the picture shows a
    // padded segment. No check reads this edit; its look is seen in the screenshot only.
    multi->setNumber(1, 2);

    ASSERT_TRUE(pt::showAt(w, {100, 100, 360, 260}));
    pt::pump(std::chrono::milliseconds(300));
    GtkWidget* top = pt::toplevelOf(w);
    // Sizes above zero show that the layout has reached the parts inside the composite widgets,
    // which is why this comes after the window is shown.
    EXPECT_GT(profile->editBox()->rect().height, 0);
    EXPECT_GT(chooser->browseButton()->rect().width, 0);
    EXPECT_EQ(chooser->text(), "/tmp/file.syx");
    EXPECT_FALSE(chooser->browseButton()->icon().isEmpty());
    EXPECT_FALSE(profile->saveButton()->icon().isEmpty());
    pt::screenshot(top, "profile-history-chooser");
    w.showWindow(false);
}
