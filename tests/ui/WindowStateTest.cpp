// Window geometry in the settings, on headless windows and fake screens; the
// application's appearance state as widgets read it.
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/SystemColorSettings.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowPrivate.h"
#include "ui/WindowState.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <utility>

using testsupport::FakeNativeWindow;
using testsupport::HeadlessWindows;

namespace {

// One screen (0, 0, 1280, 1024) with a work area below a 30-pixel bar; a
// parent's monitor is that screen.
class FakeScreens
{
public:
    // Installs the fake queries and keeps the set that SetScreenQueries returns, so that the
    // destructor can put it back. The cascade query captures this, so the object has to stay where
    // it was built as long as its queries are installed.
    FakeScreens()
    {
        ScreenQueries q;
        q.isPointOffScreen = [](ui::Point p) { return !ui::Rect{0, 0, 1280, 1024}.contains(p); };
        // The work area's origin (0, 30) supplies the replacement coordinates that the
        // FixOffScreenPoint cases expect. 30 + 994 = 1024, so the area reaches down to the
        // screen's bottom edge.
        q.workspaceRect = [](WindowId) { return ui::Rect{0, 30, 1280, 994}; };
        q.isPointOffMonitor = [](WindowId, ui::Point p) { return !ui::Rect{0, 0, 1280, 1024}.contains(p); };
        // Records the request and moves nothing. Both vectors grow together, so the same index in
        // each belongs to one call.
        q.cascadeWindow = [this](WindowId id, std::optional<ui::Point> first) {
            cascaded.push_back(id);
            firsts.push_back(first);
        };
        m_old = SetScreenQueries(std::move(q));
    }
    ~FakeScreens() { SetScreenQueries(std::move(m_old)); }
    std::vector<WindowId> cascaded;
    // The stored place handed with each window cascaded.
    std::vector<std::optional<ui::Point>> firsts;

private:
    ScreenQueries m_old;
};

// Members are built before the constructor body runs, so parentWindow is made with natives and
// screens in place but before the application exists. Keep natives and screens declared ahead of
// it: members go in reverse order, and the window has to go before the fakes it was made under.
class WindowStateTest : public testing::Test
{
protected:
    WindowStateTest()
    {
        // Settings of this test alone, never shared with a parallel run.
        m_configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        // Created only after the variable is set, so that the application finds the temporary
        // folder from its first look at the settings.
        app.emplace();
    }
    // The application goes first, while the variable still names the temporary folder; only then
    // is the old environment restored. The folder itself is a member and outlives this body.
    ~WindowStateTest() override
    {
        app.reset();
        m_configHome.reset();
    }

    // Writes the four keys under which a window's place and size are kept. It leaves out the dpi
    // key on purpose of the scale test, which adds that key itself to see the difference.
    void store(const std::string& name, int x, int y, int w, int h)
    {
        app->writeProfileInt("Windows", name + ".x", x);
        app->writeProfileInt("Windows", name + ".y", y);
        app->writeProfileInt("Windows", name + ".w", w);
        app->writeProfileInt("Windows", name + ".h", h);
    }

    testsupport::TempDir config;
    std::optional<testsupport::ScopedEnv> m_configHome;
    std::optional<Application> app;
    HeadlessWindows natives;
    FakeScreens screens;
    // A window with a parent: the fake native id of another window.
    ui::Window parentWindow;
};

class ChildWindow : public ui::Window
{
public:
    explicit ChildWindow(WindowId parent) : ui::Window(parent) {}
};

} // namespace

// A stored (-1, -1) means that no place is known. The headless window only counts a request to
// centre and keeps its rect, so x stays 5 after LoadWindowPos, and LoadWindowState then changes
// the size alone.
TEST_F(WindowStateTest, InvalidStoredPointCentresOnTheParent)
{
    store("Dlg", -1, -1, 300, 200);
    ChildWindow w(parentWindow.windowId());
    FakeNativeWindow& n = HeadlessWindows::of(w);
    n.rect = {5, 5, 10, 10};
    LoadWindowPos(w, "Dlg");
    EXPECT_EQ(n.centred, 1);
    EXPECT_EQ(n.rect.x, 5);
    LoadWindowState(w, "Dlg");
    EXPECT_EQ(n.centred, 2);
    EXPECT_EQ(n.rect, (ui::Rect{5, 5, 300, 200}));
    EXPECT_EQ(InvalidWindowPoint(), (ui::Point{-1, -1}));
}

// With a parent, the stored point has to lie on the parent's monitor, and the window is then moved
// there without being centred.
TEST_F(WindowStateTest, StoredPointOnTheParentsMonitorIsUsed)
{
    store("Dlg", 100, 120, 300, 200);
    ChildWindow w(parentWindow.windowId());
    FakeNativeWindow& n = HeadlessWindows::of(w);
    LoadWindowState(w, "Dlg");
    EXPECT_EQ(n.rect, (ui::Rect{100, 120, 300, 200}));
    EXPECT_EQ(n.centred, 0);

    // x 3000 is beyond the 1280-wide monitor, so the window is centred and keeps the x of 100 from
    // the load before.
    store("Far", 3000, 120, 300, 200);
    LoadWindowPos(w, "Far");
    EXPECT_EQ(n.centred, 1);
    EXPECT_EQ(n.rect.x, 100);
    // A window without a parent takes any stored point on a screen.
    ui::Window top;
    // Only the point is checked, not the whole rect: 1200 is on the screen although 1200 + 300 =
    // 1500 reaches past its right edge.
    store("Right", 1200, 120, 300, 200);
    LoadWindowPos(top, "Right");
    EXPECT_EQ(HeadlessWindows::of(top).rect.x, 1200);
    // Nothing stored and a default point: the default.
    LoadWindowPos(top, "Fresh", ui::Point{7, 8});
    EXPECT_EQ(HeadlessWindows::of(top).rect.origin(), (ui::Point{7, 8}));
}

// Settings edited by hand: a point off every screen is not used, with or
// without a parent; the window is centred instead.
TEST_F(WindowStateTest, StoredPointOffEveryScreenCentres)
{
    // One point each to the right, below, and above left of the screen, then the largest 32-bit
    // int, which has to count as off screen like the others.
    const std::pair<int, int> points[] = {{3000, 120}, {100, 5000}, {-4000, -4000}, {2147483647, 0}};
    for (const auto& [x, y] : points) {
        store("Off", x, y, 300, 200);
        ui::Window top;
        FakeNativeWindow& n = HeadlessWindows::of(top);
        n.rect = {5, 5, 10, 10};
        LoadWindowPos(top, "Off");
        EXPECT_EQ(n.centred, 1) << x << "," << y;
        EXPECT_EQ(n.rect.origin(), (ui::Point{5, 5})) << x << "," << y;
        // The bad point does not spoil the stored size: the window is centred a second time and
        // still becomes 300 by 200.
        LoadWindowState(top, "Off");
        EXPECT_EQ(n.centred, 2) << x << "," << y;
        EXPECT_EQ(n.rect, (ui::Rect{5, 5, 300, 200})) << x << "," << y;
    }
}

TEST_F(WindowStateTest, SizeLimitsScalesAndDefaults)
{
    // The width of 10 is raised to the minimum of 50, while the height of 600 is left alone.
    store("Narrow", 0, 0, 10, 600);
    ui::Window w;
    FakeNativeWindow& n = HeadlessWindows::of(w);
    LoadWindowSize(w, "Narrow");
    EXPECT_EQ(n.rect.size(), (ui::Size{50, 600}));

    // Sides edited by hand to no pixels or beyond any display: the default.
    for (const auto& [width, height] : {std::pair{-800, 600}, std::pair{0, -1}, std::pair{2147483647, 40000}}) {
        store("Edited", 0, 0, width, height);
        LoadWindowSize(w, "Edited", ui::Size{640, 480});
        // Each side is judged by itself: -800 by 600 gives 640 by 600, whereas 0 by -1 and
        // 2147483647 by 40000 lose both sides and give 640 by 480.
        EXPECT_EQ(n.rect.size(), (ui::Size{width > 0 && width < 32768 ? float(width) : 640.0f,
                                           height > 0 && height < 32768 ? float(height) : 480.0f}))
            << width << "x" << height;
    }

    store("Scaled", 0, 0, 800, 600);
    w.d_func()->dpiScale = 2;
    LoadWindowSize(w, "Scaled");
    EXPECT_EQ(n.rect.size(), (ui::Size{800, 600})); // no dpi key: unscaled
    // With the stored scale known, the size is converted to the window's scale: 800 * 2 / 1 = 1600
    // and 600 * 2 / 1 = 1200.
    app->writeProfileDouble("Windows", "Scaled.dpi", 1.0);
    LoadWindowSize(w, "Scaled");
    EXPECT_EQ(n.rect.size(), (ui::Size{1600, 1200}));
    // A damaged scale counts as absent.
    for (double bad : {-1.0, 0.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        // Used as a divisor, -1 would turn the width of 800 into -1600 and 0 would make it
        // infinite, so such values must not reach the calculation.
        app->writeProfileDouble("Windows", "Scaled.dpi", bad);
        LoadWindowSize(w, "Scaled");
        EXPECT_EQ(n.rect.size(), (ui::Size{800, 600})) << bad;
    }

    w.d_func()->dpiScale = 1;
    w.d_func()->uiScale = 1.25f;
    // With neither a stored size nor a default, the result follows uiScale: 1280 by 960 is 1024 by
    // 768 times 1.25. The default passed in the next call is not scaled, since 400 stays 400, but
    // its height of 30 is still raised to 50.
    LoadWindowSize(w, "Nothing");
    EXPECT_EQ(n.rect.size(), (ui::Size{1280, 960}));
    LoadWindowSize(w, "Nothing", ui::Size{400, 30});
    EXPECT_EQ(n.rect.size(), (ui::Size{400, 50}));
}

// Loading only a size also has to find a place for the window: one without a parent goes to the
// cascade query, one with a parent is centred on it and never reaches the cascade.
TEST_F(WindowStateTest, SizeThenCascadeOrCentre)
{
    ui::Window top;
    LoadWindowSize(top, "Top");
    EXPECT_EQ(screens.cascaded, std::vector<WindowId>{top.windowId()});
    EXPECT_EQ(HeadlessWindows::of(top).centred, 0);

    ChildWindow child(parentWindow.windowId());
    LoadWindowSize(child, "Child");
    EXPECT_EQ(screens.cascaded.size(), 1u);
    EXPECT_EQ(HeadlessWindows::of(child).centred, 1);

    // The place the window was left at goes with it to the cascade, which
    // puts the run's first window there; (-1, -1) is none.
    store("Left", 170, 230, 1130, 797);
    store("Unplaced", -1, -1, 1130, 797);
    ui::Window left, unplaced;
    LoadWindowSize(left, "Left");
    LoadWindowSize(unplaced, "Unplaced");
    // The first entry comes from "Top", which had nothing stored, so the list holds three entries
    // for three windows without a parent.
    EXPECT_EQ(screens.firsts, (std::vector<std::optional<ui::Point>>{std::nullopt, ui::Point{170, 230}, std::nullopt}));
}

// Fractions are cut off, not rounded: 10.7 becomes 10 and 640.9 becomes 640. The scale is written
// beside the size so that a later load can convert between the two scales.
TEST_F(WindowStateTest, StoreWritesWholePixelsAndTheDeviceScale)
{
    ui::Window w;
    w.setWindowRect({10.7f, 20.2f, 640.9f, 480.5f});
    w.d_func()->dpiScale = 2;
    StoreWindowState(w, "Stored");
    EXPECT_EQ(app->readProfileInt("Windows", "Stored.x", 0), 10);
    EXPECT_EQ(app->readProfileInt("Windows", "Stored.y", 0), 20);
    EXPECT_EQ(app->readProfileInt("Windows", "Stored.w", 0), 640);
    EXPECT_EQ(app->readProfileInt("Windows", "Stored.h", 0), 480);
    EXPECT_EQ(app->readProfileDouble("Windows", "Stored.dpi", 0), 2.0);
    // Stored as a double, not as an int.
    EXPECT_EQ(app->readProfileInt("Windows", "Stored.dpi", -7), -7);
}

TEST_F(WindowStateTest, PersistedWindowStoresWhenClosed)
{
    {
        ui::Window w;
        w.persistWindowState("Kept");
        EXPECT_EQ(w.persistName(), "Kept");
        // Set after persistWindowState, because that call also loads a stored state and could
        // replace a rect set earlier. The window's destruction at the end of the block does the
        // storing.
        w.setWindowRect({30, 40, 500, 400});
    }
    EXPECT_EQ(app->readProfileInt("Windows", "Kept.x", 0), 30);
    EXPECT_EQ(app->readProfileInt("Windows", "Kept.h", 0), 400);
    ui::Window again;
    again.persistWindowState("Kept");
    EXPECT_EQ(HeadlessWindows::of(again).rect, (ui::Rect{30, 40, 500, 400}));
}

// The candidates are tried in a fixed order: the point itself, then the work area's x with the
// point's y, then the point's x with the work area's y, and last the work area's corner. For (100,
// 2000) the second candidate (0, 2000) is still off screen, so the third, (100, 30), is taken.
TEST_F(WindowStateTest, FixOffScreenPointTakesTheFirstChoiceOnScreen)
{
    ui::Window w;
    const struct { ui::Point in, out; } cases[] = {
        {{100, 100}, {100, 100}},  // on screen
        {{-50, 100}, {0, 100}},    // (wx, p.y)
        {{100, 2000}, {100, 30}},  // (wx, p.y) off, (p.x, wy) on
        {{2000, 2000}, {0, 30}},   // both off: the corner
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixOffScreenPoint(w.windowId(), c.in), c.out) << c.in.x << "," << c.in.y;
}

// The widget is built before any setting changes, so each later difference shows that it asks the
// application again and keeps no copy.
TEST_F(WindowStateTest, AppearanceIsReadAtEveryCall)
{
    ui::Window w;
    ui::Widget widget(w);
    EXPECT_EQ(app->theme(), ui::RoundedTheme);
    EXPECT_EQ(widget.font(), ui::Font());
    app->setFont(ui::Font("Inter", 14, 700));
    EXPECT_EQ(widget.font(), ui::Font("Inter", 14, 700));
    // A font set on the widget itself takes precedence over the application's.
    widget.setFont(ui::Font("Inter", 9));
    EXPECT_EQ(widget.font(), ui::Font("Inter", 9));

    EXPECT_EQ(&widget.colorSettings(), &ColorSettings::defaultSettings());
    std::vector<std::unique_ptr<ColorSettings>> sets;
    sets.push_back(std::make_unique<SystemColorSettings>());
    // The raw pointer is taken before the vector is moved away, so that identity can be compared
    // once the application owns the set.
    const ColorSettings* user = sets.back().get();
    app->setUserColors(std::move(sets));
    EXPECT_EQ(&app->userColors(0), user);
    // Index 5 is past the single user set, and the lookup falls back to the system colours.
    EXPECT_EQ(&app->userColors(5), &app->systemColors());
    auto system = std::make_unique<SystemColorSettings>();
    const ColorSettings* sys = system.get();
    app->setSystemColors(std::move(system));
    EXPECT_EQ(&widget.colorSettings(), sys);
    app->setTheme(ui::FlatTheme);
    EXPECT_EQ(app->theme(), ui::FlatTheme);
}

namespace {
// Paints its rect in the control colour of its colour set, with a corner
// radius that depends on the application's theme.
class ThemedBox : public ui::Widget
{
public:
    using ui::Widget::Widget;
    // Makes two painter calls in a fixed order, box then text; the paint test relies on it when it
    // reads calls[0] for the colour and calls[1] for the font.
    void draw(ui::Painter& p, ui::Rect r) override
    {
        const auto* app = Application::instance();
        const float radius = app->theme() == ui::FlatTheme ? 0.0f : 4 * p.scaleUIX();
        p.fillRoundedRect(r, radius, colorSettings().controlColor());
        p.drawText(r, font().toString(false), ui::Left, {});
    }
};

// Overrides just the control colour, the one ThemedBox paints with.
class DarkControls : public SystemColorSettings
{
public:
    Color controlColor() const override
    {
        Color c;
        c.setRgb(10, 20, 30).setAlpha(255);
        return c;
    }
};
} // namespace

// The same box is drawn twice without being rebuilt or told of the change, so the second recording
// has to differ through the application's state alone.
TEST_F(WindowStateTest, AppearanceSwitchesBetweenTwoPaints)
{
    ui::Window w;
    ThemedBox box(w);
    box.setRect({10, 20, 30, 40});
    testsupport::RecordingPainter first;
    // Shifts the origin to where the box lies, so that the local rect (0, 0, 30, 40) is recorded
    // at (10, 20) in absolute terms.
    first.translate(10, 20);
    box.draw(first, {0, 0, 30, 40});
    ASSERT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(first.calls[0].absolute, (ui::Rect{10, 20, 30, 40}));
    EXPECT_EQ(first.calls[0].color, ColorSettings::defaultSettings().controlColor());
    EXPECT_EQ(first.calls[1].text, ui::Font().toString(false));

    app->setSystemColors(std::make_unique<DarkControls>());
    app->setFont(ui::Font("Inter", 15, 400));
    testsupport::RecordingPainter second;
    box.draw(second, {0, 0, 30, 40});
    EXPECT_EQ(second.calls[0].color, DarkControls().controlColor());
    EXPECT_EQ(second.calls[1].text, "Inter 15 400");
}
