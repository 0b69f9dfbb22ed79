// The widget base on a headless window.
#include "core/CoreApp.h"
// Included so that the checks below print widget pointers with the debug
// stream's operators in scope (widgets have bases in the global namespace).
#include "core/QvDebug.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using testsupport::FakeNativeWindow;
using testsupport::HeadlessWindows;
using ui::Rect;

namespace {

// Records the resize, show and focus calls a widget receives. Resize and show are passed on to the
// base so that its own handling still runs; the focus handlers only record.
class Probe : public ui::Widget
{
public:
    using ui::Widget::Widget;
    void onResize(ui::Size s) override
    {
        resizes.push_back(s);
        ui::Widget::onResize(s);
    }
    void onShow(bool v) override
    {
        shows.push_back(v);
        ui::Widget::onShow(v);
    }
    void onSetFocus() override { events.push_back("set"); }
    void onKillFocus() override { events.push_back("kill"); }

    std::vector<ui::Size> resizes;
    std::vector<bool> shows;
    std::vector<std::string> events;
};

class WidgetTest : public testing::Test
{
protected:
    WidgetTest() { CoreApp::markGuiThread(); }
    // The order of these members matters: the window is built after the headless backend, and the
    // reference is taken from a finished window. They are destroyed in reverse.
    HeadlessWindows natives;
    ui::Window window;
    FakeNativeWindow& native = HeadlessWindows::of(window);
};

} // namespace

TEST_F(WidgetTest, DefaultSizeFollowsTheScale)
{
    // The scale is read at each call, not stored at construction: the same widget gives 90 x 1.5 =
    // 135 and 22 x 1.5 = 33, then 90 and 22.
    window.d_func()->uiScale = 1.5f;
    ui::Widget w(window);
    EXPECT_EQ(w.defaultWidth(), 135);
    EXPECT_EQ(w.defaultHeight(), 33);
    window.d_func()->uiScale = 1.0f;
    EXPECT_EQ(w.defaultWidth(), 90);
    EXPECT_EQ(w.defaultHeight(), 22);
}

TEST_F(WidgetTest, SetPosAndSetRect)
{
    Probe w(window);
    native.clearRecords();
    // Moving a widget that still has no size neither calls the resize handler nor asks for a
    // repaint.
    w.setPos({5, 6});
    EXPECT_EQ(w.rect(), (Rect{5, 6, 0, 0}));
    EXPECT_TRUE(w.resizes.empty());
    EXPECT_TRUE(native.invalidated.empty());

    w.setRect({10, 20, 30, 40});
    w.setRect({50, 60, 30, 40}); // same size: still a resize call
    EXPECT_EQ(w.resizes, (std::vector<ui::Size>{{30, 40}, {30, 40}}));
    // Only the new rects are repainted, never the old area.
    EXPECT_EQ(native.invalidated, (std::vector<Rect>{{10, 20, 30, 40}, {50, 60, 30, 40}}));

    w.showWidget(false);
    native.clearRecords();
    w.setRect({0, 0, 8, 8});
    EXPECT_TRUE(native.invalidated.empty()); // hidden: no repaint
}

TEST_F(WidgetTest, VisibilityAndEnablingOnlyOnChange)
{
    Probe w(window);
    w.setRect({0, 0, 10, 10});
    native.clearRecords();
    // The second call changes nothing, so the show handler runs once. Hiding this way does not
    // invalidate the area itself.
    w.setVisible(false);
    w.setVisible(false);
    EXPECT_EQ(w.shows, std::vector<bool>{false});
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(native.invalidated.empty());

    w.setEnabled(true);
    EXPECT_TRUE(native.invalidated.empty());
    // Only the real change from enabled to disabled asks for a repaint, and it does so even though
    // the widget is hidden at this point.
    w.setEnabled(false);
    w.setEnabled(false);
    EXPECT_FALSE(w.isEnabled());
    EXPECT_EQ(native.invalidated, (std::vector<Rect>{{0, 0, 10, 10}}));
}

TEST_F(WidgetTest, FocusGoesOnlyToTabStops)
{
    Probe a(window);
    Probe b(window);
    std::vector<bool> signalled;
    a.focusChanged.connect([&](bool f) { signalled.push_back(f); });

    // Without a tab stop the request is dropped: the window's focus stays empty and no handler
    // runs.
    b.setTabStop(false);
    b.setFocused();
    EXPECT_EQ(window.focusWidget(), nullptr);
    EXPECT_TRUE(b.events.empty());

    a.setFocused();
    EXPECT_TRUE(a.isFocused());
    a.setFocused(); // already focused: nothing again
    b.setTabStop(true);
    // Taking the focus also takes it from the previous holder, so one call gives a its "kill" and
    // false signal and b its "set".
    b.setFocused();
    EXPECT_EQ(a.events, (std::vector<std::string>{"set", "kill"}));
    EXPECT_EQ(signalled, (std::vector<bool>{true, false}));
    EXPECT_EQ(b.events, std::vector<std::string>{"set"});
    EXPECT_EQ(window.focusWidget(), &b);
    EXPECT_FALSE(a.isFocused());
}

TEST_F(WidgetTest, IndexHoverAndCapture)
{
    auto first = std::make_unique<ui::Widget>(window);
    ui::Widget second(window);
    ui::Widget third(window);
    // The index is the zero-based place in the window's list, in order of creation. Destroying the
    // first widget moves the others down, so an index must not be kept across a deletion.
    EXPECT_EQ(third.index(), 2);
    EXPECT_EQ(window.widgets().size(), 3u);
    window.setHoverWidget(&second);
    window.setDragWidget(&third);
    EXPECT_TRUE(second.isHovered());
    EXPECT_TRUE(third.isDragging());
    EXPECT_FALSE(second.isDragging());
    first.reset();
    EXPECT_EQ(third.index(), 1);
    EXPECT_EQ(window.widgets(), (std::vector<ui::Widget*>{&second, &third}));
}

TEST_F(WidgetTest, TextTipsAndAccessibility)
{
    ui::Widget cancel(window, "Cancel");
    EXPECT_EQ(cancel.text(), "Cancel");
    EXPECT_EQ(cancel.accessibilityName(), "Cancel");
    EXPECT_EQ(cancel.accessibilityValue(), "Cancel");

    // With no text of its own, a widget is announced by its tip. Once a text is set it takes
    // precedence, as "Shut" does below.
    ui::Widget close(window);
    EXPECT_EQ(close.tip(), "");
    close.setTip("Close");
    EXPECT_EQ(close.accessibilityName(), "Close");

    int asked = 0;
    // A tip given as a function is asked again at each read, so its text can follow the state; the
    // counter shows there is no caching.
    close.setTip([&] { return "n" + std::to_string(++asked); });
    EXPECT_EQ(close.tip(), "n1");
    EXPECT_EQ(close.tip(), "n2");

    close.setRect({0, 0, 5, 5});
    native.clearRecords();
    close.setText("Shut");
    EXPECT_EQ(close.accessibilityName(), "Shut");
    EXPECT_EQ(native.invalidated, (std::vector<Rect>{{0, 0, 5, 5}}));
}

TEST_F(WidgetTest, SteadyTipStandsUnderTheWidget)
{
    ui::Widget w(window);
    w.setRect({10, 20, 100, 24});
    w.setSteadyTip("Hint");
    window.d_func()->uiScale = 1.5f;
    w.setSteadyTip("Hint");
    ASSERT_EQ(native.tips.size(), 2u);
    // The tip point is the middle of the lower edge plus a gap of 6 scaled units: x = 10 + 50 =
    // 60, y = 20 + 24 + 6 = 50. At scale 1.5 the gap is 9 and y is 53.
    EXPECT_EQ(native.tips[0], (std::pair<std::string, ui::Point>{"Hint", {60, 50}}));
    EXPECT_EQ(native.tips[1].second, (ui::Point{60, 53}));
}

TEST_F(WidgetTest, ToolTipAreaOnlyWhileVisibleWithASize)
{
    Probe w(window);
    // A zero width registers no tip area. Later a negative height removes an area that was already
    // registered, so both sides must be positive.
    w.setRect({0, 0, 0, 10});
    EXPECT_TRUE(native.tipAreas.empty());
    w.setRect({1, 2, 30, 10});
    EXPECT_EQ(native.tipAreas.at(&w), (Rect{1, 2, 30, 10}));
    w.setVisible(false);
    EXPECT_TRUE(native.tipAreas.empty());
    w.setVisible(true);
    EXPECT_EQ(native.tipAreas.size(), 1u);
    w.setRect({1, 2, 30, -1});
    EXPECT_TRUE(native.tipAreas.empty());
}

TEST_F(WidgetTest, ScreenCoordinates)
{
    window.setWindowRect({100, 200, 400, 300});
    ui::Widget w(window);
    w.setRect({10, 20, 30, 40});
    // The window's origin and the widget's origin are both added: 100 + 10 + 1 = 111 and 200 + 20
    // + 2 = 222. Rectangles shift in the same way and keep their size.
    EXPECT_EQ(w.toScreen(ui::Point{1, 2}), (ui::Point{111, 222}));
    EXPECT_EQ(w.fromScreen(ui::Point{111, 222}), (ui::Point{1, 2}));
    EXPECT_EQ(w.toScreen(Rect{1, 2, 3, 4}), (Rect{111, 222, 3, 4}));
    EXPECT_EQ(w.fromScreen(Rect{111, 222, 3, 4}), (Rect{1, 2, 3, 4}));
}

TEST_F(WidgetTest, LiveCountReturnsToStart)
{
    // The counter is compared with its starting value, not with zero, so widgets alive elsewhere
    // do not matter. The derived probe counts as one widget.
    const int start = LeakDetector<ui::Widget>::counter.load();
    {
        Probe a(window);
        ui::Widget b(window, "x");
        EXPECT_EQ(LeakDetector<ui::Widget>::counter.load(), start + 2);
    }
    EXPECT_EQ(LeakDetector<ui::Widget>::counter.load(), start);
}

TEST_F(WidgetTest, DestroyedWidgetLeavesTheWindowState)
{
    auto w = std::make_unique<Probe>(window);
    w->setRect({0, 0, 10, 10});
    w->setFocused();
    window.setHoverWidget(w.get());
    window.setDragWidget(w.get());
    // The destructor has to clear the window's focus, hover and drag pointers and the tip area;
    // otherwise the window would go on using a deleted widget.
    w.reset();
    EXPECT_EQ(window.focusWidget(), nullptr);
    EXPECT_EQ(window.hoverWidget(), nullptr);
    EXPECT_EQ(window.dragWidget(), nullptr);
    EXPECT_TRUE(native.tipAreas.empty());
}
