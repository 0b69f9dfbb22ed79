// A framed text field in a real window under Xvfb: clicking into it focuses
// the field, the frame shows the focus ring and the field selects its text;
// Tab moves on and the ring goes.
#include "core/CoreApp.h"
#include "platform/CairoPainter.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Layout.h"
#include "ui/NComposite.h"
#include "ui/NEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs on the real toolkit: input goes through the X server or the GTK window, and results are
// read from widget state and from pixels. Events arrive with a delay, which is why the test pumps
// the loop between its steps.
class NCompositeWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The environment is changed before the application is created, so whatever it reads or
        // writes in its configuration goes to the temporary folder.
        configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        saved.emplace();
        // Passing an empty maker is the way to read the current one, because the setter returns
        // the old value. The next line puts it straight back, so the field stays a real one. The
        // widget backend below is read in the same way.
        edits = ui::NEditPrivate::setMaker({});
        ui::NEditPrivate::setMaker(edits);
        nwidgets = ui::SetNWidgetBackend({});
        ui::SetNWidgetBackend(nwidgets);
        // TearDown() also runs after a skip, so everything it restores has to be saved above this
        // point. The application does not exist yet then, and resetting an empty optional does
        // nothing.
        if (!pt::setUp())
            GTEST_SKIP() << "no X display";
        ui::InstallPainterBackends();
        app.emplace();
        app->setTheme(ui::RoundedTheme);
    }
    void TearDown() override
    {
        // The application goes while the backends and the temporary configuration folder are still
        // in place; the environment is restored last.
        app.reset();
        ui::NEditPrivate::setMaker(std::move(edits));
        ui::SetNWidgetBackend(std::move(nwidgets));
        saved.reset();
        configHome.reset();
    }

    testsupport::TempDir config;
    std::optional<testsupport::ScopedEnv> configHome;
    std::optional<uitest::SavedBackends> saved;
    ui::NEditPrivate::Maker edits;
    ui::NWidgetBackend nwidgets;
    std::optional<Application> app;
};

// Compares the red, green and blue bytes of a 0xRRGGBB pixel one by one and ignores the top byte.
// With a tolerance of 2, 0xACAAAA still matches a grey of 170, since 0xAC is 172, while 0xADAAAA
// does not.
bool near(unsigned px, Color c, int tolerance)
{
    const int r = int(px >> 16) & 0xFF, g = int(px >> 8) & 0xFF, b = int(px) & 0xFF;
    return std::abs(r - c.red()) <= tolerance && std::abs(g - c.green()) <= tolerance &&
           std::abs(b - c.blue()) <= tolerance;
}

} // namespace

TEST_F(NCompositeWindowTest, ClickFocusesTheFieldAndTabMovesOn)
{
    ui::Window w;
    auto* root = new ui::VLayout(w);
    root->setMargins(10, 10, 10, 10);
    auto* row = new ui::HLayout(w, 8);
    root->addFixed(row, 30);
    auto* field = row->addExpanded(new ui::NComposite<ui::NEdit>(w), 1);
    auto* button = row->addItemFixed(new ui::Button("Next", w), 80);
    w.setWindowLayout(root);
    field->setText("hello");
    std::vector<bool> focus;
    field->focusChanged.connect([&](bool f) { focus.push_back(f); });

    ASSERT_TRUE(pt::showAt(w, {60, 60, 320, 60}));
    w.invalidateWindow();
    pt::pump(std::chrono::milliseconds(300));
    GtkWidget* top = pt::toplevelOf(w);
    pt::setKeyboardFocus(top);
    pt::pump(std::chrono::milliseconds(20));

    const ui::Rect frame = field->rect();
    const ui::Rect entry = field->native()->rect();
    // The frame's margin of 2 at the window's scale, cut to whole pixels; a scale of 1.5 gives 3.
    const int inset = static_cast<int>(2 * w.scaleUIX());
    EXPECT_EQ(entry, (ui::Rect{frame.x + inset, frame.y + inset, frame.width - 2 * inset, frame.height - 2 * inset}));
    GtkWidget* gtkEntry = reinterpret_cast<GtkWidget*>(field->native()->nativeView());
    GtkAllocation a;
    gtk_widget_get_allocation(gtkEntry, &a);
    // GTK allocates in whole pixels, so the field's rect is cut to integers before comparing.
    EXPECT_EQ(a.x, int(entry.x));
    EXPECT_EQ(a.y, int(entry.y));
    EXPECT_EQ(a.width, int(entry.width));
    EXPECT_EQ(a.height, int(entry.height));

    // Showing focused the first control: start from the button.
    w.setFocusWidget(button);
    pt::pump(std::chrono::milliseconds(20));
    // Drops the reports caused by showing the window and by moving to the button; from here on
    // only the click counts.
    focus.clear();
    gint ox = 0, oy = 0;
    // The allocation is relative to the GDK window that the entry is drawn in. Adding that
    // window's origin gives the screen position of the entry's centre, which the pointer needs.
    gdk_window_get_origin(gtk_widget_get_window(gtkEntry), &ox, &oy);
    ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(ox + a.x + a.width / 2),
                             std::to_string(oy + a.y + a.height / 2), "click", "1"}));
    // The click travels through the X server, so the test waits for its effect. The short pump
    // after it leaves time for a second, unwanted report, which the exact comparison would show.
    ASSERT_TRUE(pt::pumpUntil([&] { return !focus.empty(); }, testsupport::kEventLimit));
    pt::pump(std::chrono::milliseconds(30));
    EXPECT_EQ(focus, (std::vector<bool>{true}));
    EXPECT_TRUE(field->isFocused());
    pt::pump(std::chrono::milliseconds(16));
    // The field selects its text from a queued task, not within the focus event, so the queue has
    // to run before the selection is read.
    CoreApp::runPendingTasks();
    pt::pump(std::chrono::milliseconds(200));

    const Color accent = field->colorSettings().accentColor();
    // The middle of the top edge avoids the rounded corners.
    const int topEdgeX = int(frame.x + frame.width / 2);
    EXPECT_TRUE(near(pt::pixelAt(top, topEdgeX, int(frame.y)), accent, 2))
        << std::hex << pt::pixelAt(top, topEdgeX, int(frame.y));
    // The real entry gives the end as a position: 5 is the length of "hello".
    EXPECT_EQ(field->native()->native()->selection(), (std::pair<int, int>{0, 5}));
    pt::screenshot(top, "composite-focused");

    pt::sendKey(top, GDK_KEY_Tab);
    // Waits for the second report; the first is the true from the click, so together they must
    // read true, false.
    ASSERT_TRUE(pt::pumpUntil([&] { return focus.size() >= 2; }, std::chrono::seconds(2)));
    EXPECT_EQ(focus, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.focusWidget(), button);
    pt::pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(near(pt::pixelAt(top, topEdgeX, int(frame.y)), OpaqueRgb(170, 170, 170), 2))
        << std::hex << pt::pixelAt(top, topEdgeX, int(frame.y));
    pt::screenshot(top, "composite-unfocused");
    w.showWindow(false);
}
