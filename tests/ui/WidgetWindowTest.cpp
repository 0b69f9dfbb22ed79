// Drawn widgets in real GTK windows under Xvfb, driven by xdotool: button
// clicks through the GUI queue, a check box's mark on the screen, a
// scrollable image scrolled with Shift and the wheel, the button chrome across
// a theme switch, and a screenshot of a window of widgets.
#include "tests/platform/PlatformTestSupport.h"

#include "core/CoreApp.h"
#include "platform/CairoPainter.h"
#include "platform/NativeWindowGtk.h"
#include "tests/support/EventLimit.h"
#include "tests/ui/AppScope.h"
#include "tests/support/TempDir.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/BoxWidget.h"
#include "ui/Button.h"
#include "ui/ClickWidget.h"
#include "ui/ColorSettings.h"
#include "ui/GroupWidget.h"
#include "ui/HorLine.h"
#include "ui/ImageFrame.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/ProgressBar.h"
#include "ui/Slider.h"
#include "ui/ThemeList.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Returns false when no display can be set up. The painter backends are installed through a
// static, thus once per process, and only after the display is there; a failed attempt leaves them
// to a later call.
bool setUpDisplay()
{
    if (!pt::setUp())
        return false;
    static const bool painters = [] {
        ui::InstallPainterBackends();
        return true;
    }();
    return painters;
}

using uitest::AppScope;

// A display with the platform's backends and an application for each test;
// the backends, hooks and UI base size found before are put back afterwards.
class WidgetWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        // The state is saved before the display setup, which replaces the backends. Skipping
        // leaves the scope empty, and TearDown still runs and restores what was saved.
        saved.emplace();
        if (!setUpDisplay())
            GTEST_SKIP() << "no X display";
        scope.emplace();
    }
    void TearDown() override
    {
        // The application goes first, while the backends it was created with are still installed.
        scope.reset();
        saved.reset();
    }

    std::optional<uitest::SavedBackends> saved;
    std::optional<AppScope> scope;
};

// The cast is to a reference, so a window whose native side is not the GTK one throws
// std::bad_cast instead of giving a null pointer.
GtkWidget* gtkWindowOf(const ui::Window& w) { return dynamic_cast<NativeWindowGtk&>(*w.d_func()->native).window(); }

// Waits up to two seconds for the window to be mapped, then pumps a little longer, because being
// mapped does not yet mean that the contents are painted.
void showAndSettle(ui::Window& w)
{
    w.showWindow(true);
    pt::pumpUntil([&] { return gtk_widget_get_mapped(gtkWindowOf(w)); }, 2s);
    pt::pump(200ms);
}

struct Rgb
{
    int r, g, b;
    // Sum of the three channel differences, from 0 for equal colours to 765 between black and
    // white. The pixel thresholds in the tests are on this scale.
    int distance(Rgb o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

// The window's pixels as they are on the screen now.
class Shot
{
public:
    // Pumps events first so that pending repaints reach the screen before it is read. The capture
    // can fail and give null, so check valid() before reading pixels.
    explicit Shot(const ui::Window& w)
    {
        pt::pump(100ms);
        GdkWindow* gw = gtk_widget_get_window(gtkWindowOf(w));
        m_pixbuf = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    }
    ~Shot()
    {
        if (m_pixbuf)
            g_object_unref(m_pixbuf);
    }
    // The shot owns one reference to the pixbuf; a copy would release it twice.
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    bool valid() const { return m_pixbuf != nullptr; }
    // Coordinates are window pixels and must lie inside the shot. Rows can be padded, so the row
    // offset uses the stride and not width times channels. A fourth channel, if present, is
    // ignored.
    Rgb at(int x, int y) const
    {
        const int n = gdk_pixbuf_get_n_channels(m_pixbuf);
        const guchar* p = gdk_pixbuf_get_pixels(m_pixbuf) + y * gdk_pixbuf_get_rowstride(m_pixbuf) + x * n;
        return {p[0], p[1], p[2]};
    }
    Rgb at(ui::Point p) const { return at(int(p.x), int(p.y)); }

private:
    GdkPixbuf* m_pixbuf = nullptr;
};

// The screen point of a widget's local point, as xdotool arguments.
std::vector<std::string> moveTo(const ui::Widget& w, ui::Point local)
{
    const ui::Point p = w.toScreen(local);
    return {"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y))};
}

// Joins argument lists, so that a move, a press and a release go to xdotool in a single run and in
// a fixed order.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A PNG of w x h pixels: colour bands across, a darker band every 40 rows.
std::vector<unsigned char> bandsPng(int w, int h)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    for (int x = 0; x < w; x += 40) {
        // Red rises over five bands and starts again, green alternates between 0.4 and 0.8, and
        // blue falls over eight bands. At x = 40 this gives 0.2, 0.8 and 0.7375. Neighbouring
        // bands differ clearly, so a sideways shift can be seen in the pixels.
        cairo_set_source_rgb(cr, (x % 200) / 200.0, 0.4 + 0.4 * ((x / 40) % 2), 0.8 - (x % 320) / 640.0);
        cairo_rectangle(cr, x, 0, 40, h);
        cairo_fill(cr);
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    for (int y = 0; y < h; y += 80) {
        cairo_rectangle(cr, 0, y, w, 40);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    std::vector<unsigned char> png;
    // Cairo hands over the PNG in pieces. The callback appends each to the vector passed as
    // closure; it captures nothing, as it must convert to a plain function pointer.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<unsigned char>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(s);
    return png;
}

// A 100 x 22 widget drawing the theme's button chrome.
class Chrome : public ui::Widget
{
public:
    using ui::Widget::Widget;
    // Colours and shape are taken from the current settings at each draw, so after a theme change
    // a repaint is enough to show the new chrome.
    void draw(ui::Painter& p, ui::Rect r) override
    {
        colorSettings().drawButton(p, r, colorSettings().buttonColor(), false, false, false, false, false, true);
    }
};

} // namespace

TEST_F(WidgetWindow, ButtonClicksAndCheckBoxMark)
{
    ui::Window w;
    auto* layout = new ui::VLayout(w, 10);
    layout->setMargins(10, 10, 10, 10);
    auto* button = layout->addRow(new ui::Button("&Press", w));
    auto* box = layout->addRow(new ui::CheckBox("&Check", w));
    w.setWindowLayout(layout);
    w.setWindowRect({100, 120, 200, 90});
    int clicks = 0;
    button->clicked.connect([&] { ++clicks; });
    showAndSettle(w);
    // The window is 200 wide with margins of 10 on both sides, which leaves 180 for the row.
    ASSERT_EQ(button->rect().width, 180);

    // A click: one `clicked`, from the GUI queue.
    ASSERT_TRUE(pt::xdotool(moveTo(*button, {20, 11}) + std::vector<std::string>{"click", "1"}));
    EXPECT_TRUE(pt::pumpUntil([&] { return clicks == 1; }, testsupport::kEventLimit));
    // Pumps on after the first click, so that a second signal from the same click would still be
    // counted.
    pt::pump(100ms);
    EXPECT_EQ(clicks, 1);

    // Press, leave, release: none.
    ASSERT_TRUE(pt::xdotool(moveTo(*button, {20, 11}) + std::vector<std::string>{"mousedown", "1"} +
                            moveTo(*button, {20, 60}) + std::vector<std::string>{"mouseup", "1"}));
    // An event that should not come cannot be waited for, so this pumps for a fixed time before
    // checking that the count is unchanged.
    pt::pump(200ms);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isPressed());

    // The check box toggles, and its box shows the mark.
    const ui::Rect r = box->rect();
    // The box's side is cut to whole pixels, 16 at scale 1. It stands at the widget's left edge,
    // centred in height: in a row of 22 it starts (22 - 16) / 2 = 3 below the top.
    const float side = float(int(16.06 * double(box->scaleUIX())));
    const ui::Rect mark{r.x, r.y + float(int((r.height - side) / 2)), side, side};
    Shot before(w);
    ASSERT_TRUE(before.valid());
    ASSERT_TRUE(pt::xdotool(moveTo(*box, {8, 11}) + std::vector<std::string>{"click", "1"}));
    EXPECT_TRUE(pt::pumpUntil([&] { return box->isChecked(); }, testsupport::kEventLimit));
    // The pointer leaves the widget before the second shot; otherwise hover colours could be
    // counted as part of the mark.
    pt::xdotool({"mousemove", "0", "0"}); // no hover look
    Shot after(w);
    // Three pixels on each side are left out so that the box's frame does not count. At side 16
    // this compares 10 x 10 pixels, of which at least six must change strongly.
    int changed = 0;
    for (int y = int(mark.y) + 3; y < int(mark.y + mark.height) - 3; ++y)
        for (int x = int(mark.x) + 3; x < int(mark.x + mark.width) - 3; ++x)
            changed += before.at(x, y).distance(after.at(x, y)) > 120;
    EXPECT_GE(changed, 6) << "mark pixels inside the box";
    // Nothing changed beside the box (the text stays).
    EXPECT_EQ(before.at(int(r.x + 60), int(r.y + 2)).distance(after.at(int(r.x + 60), int(r.y + 2))), 0);
    pt::screenshot(gtkWindowOf(w), "button-checkbox");
}

TEST_F(WidgetWindow, ScrolledImageShowsBothBarsAndScrollsRightWithShiftWheel)
{
    ui::Window w;
    auto* layout = new ui::VLayout(w);
    layout->setMargins(10, 10, 10, 10);
    auto* frame = layout->addExpanded(new ImageFrame(w), 1);
    w.setWindowLayout(layout);
    w.setWindowRect({100, 120, 220, 220});
    // The picture is larger than the 200 x 200 frame both ways, so both bars are needed.
    const std::vector<unsigned char> png = bandsPng(640, 480);
    ASSERT_TRUE(frame->viewer().loadBuffer(png));
    showAndSettle(w);
    ASSERT_EQ(frame->rect(), (ui::Rect{10, 10, 200, 200}));
    EXPECT_TRUE(frame->horizontalBar().isVisible());
    EXPECT_TRUE(frame->verticalBar().isVisible());
    auto& h = frame->horizontalBar().scroller();
    auto& v = frame->verticalBar().scroller();
    // Each axis shows 190 of the frame's 200 units; the remaining 10 are the strip where the other
    // bar is drawn.
    EXPECT_EQ(std::pair(h.first(), h.last()), std::pair(0, 190));
    EXPECT_EQ(std::pair(v.first(), v.last()), std::pair(0, 190));

    const ui::Point inside{100, 100};
    Shot before(w);
    ASSERT_TRUE(pt::xdotool(moveTo(*frame, inside) +
                            std::vector<std::string>{"keydown", "shift", "click", "5", "keyup", "shift"}));
    // Button 5 is the wheel turned down, and with Shift held it scrolls sideways: the visible
    // range goes from 0..190 to 20..210 while the vertical position stays at 0.
    EXPECT_TRUE(pt::pumpUntil([&] { return h.first() > 0; }, testsupport::kEventLimit));
    EXPECT_EQ(std::pair(h.first(), h.last()), std::pair(20, 210));
    EXPECT_EQ(v.first(), 0);
    // The picture moved left by one step of 20 pixels.
    Shot after(w);
    const ui::Point p = frame->rect().origin();
    // A point x after scrolling must match x + 20 before it. The loop takes 22 samples, from 10 to
    // 157, and the farthest point compared, 177, is still inside the picture. Two samples may
    // miss, for instance at the edge of a band.
    int same = 0;
    for (int x = 10; x < 160; x += 7)
        same += after.at(int(p.x) + x, int(p.y) + 20).distance(before.at(int(p.x) + x + 20, int(p.y) + 20)) <= 6;
    EXPECT_GE(same, 20);

    // The bars' thumbs are drawn in their places, beside and under the
    // scrolled picture (black at alpha 60 over the window).
    const Rgb white{255, 255, 255};
    // Black at alpha 60 turns white into 195 per channel, a distance of 180, well above the limit
    // of 120. With the first 190 of 480 rows visible, the vertical thumb covers only the upper
    // part of its strip, so y = 180 is still blank.
    EXPECT_GT(after.at(int(p.x) + 195, int(p.y) + 20).distance(white), 120) << "vertical thumb";
    EXPECT_GT(after.at(int(p.x) + 30, int(p.y) + 195).distance(white), 120) << "horizontal thumb";
    EXPECT_LE(after.at(int(p.x) + 195, int(p.y) + 180).distance(white), 6) << "below the vertical thumb";

    // The same wheel button without Shift scrolls down, here by a step of 15 instead of 20.
    ASSERT_TRUE(pt::xdotool(moveTo(*frame, inside) + std::vector<std::string>{"click", "5"}));
    EXPECT_TRUE(pt::pumpUntil([&] { return v.first() > 0; }, testsupport::kEventLimit));
    EXPECT_EQ(v.first(), 15);
    pt::screenshot(gtkWindowOf(w), "image-frame");
}

// The theme chrome in a real window: the corner pixel of a 100 x 22 button
// face is the window's background under the rounded theme and the frame's
// colour under the flat one.
TEST_F(WidgetWindow, ButtonChromeCornerFollowsTheTheme)
{
    scope->app->setTheme(ui::RoundedTheme);
    ui::Window w;
    auto* layout = new ui::VLayout(w);
    layout->setMargins(10, 10, 10, 10);
    auto* chrome = layout->addItemFixed(new Chrome(w), 22);
    w.setWindowLayout(layout);
    // Margins of 10 on every side leave exactly 100 x 22 for the chrome, so its top left corner is
    // the window's pixel (10, 10).
    w.setWindowRect({100, 120, 120, 42});
    showAndSettle(w);
    ASSERT_EQ(chrome->rect(), (ui::Rect{10, 10, 100, 22}));

    Shot rounded(w);
    ASSERT_TRUE(rounded.valid());
    // Pixel (3, 3) lies in the margin and gives the plain background; (60, 11) lies inside the
    // button near its top edge. Both are the references for the shots after the theme changes.
    const Rgb background = rounded.at(3, 3);
    const Rgb face = rounded.at(60, 11);
    EXPECT_LE(rounded.at(10, 10).distance(background), 6) << "rounded corner shows the window";

    scope->app->setTheme(ui::FlatTheme);
    // The repaint is requested explicitly, and the shot pumps events before it reads the screen,
    // so the new theme is drawn by then.
    w.invalidateWindow();
    Shot flat(w);
    EXPECT_GT(flat.at(10, 10).distance(background), 20) << "square corner shows the frame";
    EXPECT_LE(flat.at(3, 3).distance(background), 6);
    EXPECT_LE(flat.at(60, 11).distance(face), 30);

    // Going back to the first theme checks that nothing of the square corner remains after a
    // switch.
    scope->app->setTheme(ui::RoundedTheme);
    w.invalidateWindow();
    Shot again(w);
    EXPECT_LE(again.at(10, 10).distance(background), 6);
}

// Fills one window with many kinds of widget and saves a picture of it. Apart from that picture,
// only the check boxes are compared, so a change to the other rows is not caught by an expectation
// here.
TEST_F(WidgetWindow, GalleryScreenshot)
{
    ui::Window w;
    auto* layout = new ui::VLayout(w, 6);
    layout->setMargins(12, 12, 12, 12);
    layout->addRow(new ui::Label("Drawn widgets", 1.3f, 300, w));
    layout->addItemFixed(new ui::HorLine(w, 9, 1.0), 9);
    auto* buttons = new ui::HLayout(w, 8);
    buttons->addColumn(new ui::Button("&Default", w));
    auto* outlined = buttons->addColumn(new ui::Button("&Outlined", w));
    outlined->setOutlined(true);
    auto* bold = buttons->addColumn(new ui::Button("&Bold", w));
    bold->setBold(true);
    auto* flat = buttons->addColumn(new ui::Button("Flat", w));
    flat->setFlat(true);
    flat->setIcon("symbol:play");
    buttons->addColumn(new ui::VerLine(w, 9, 0.8));
    buttons->addFixedWithSize(new ui::ClickWidget("symbol:play", w), 22, 22);
    layout->addRow(buttons);
    auto* checked = layout->addRow(new ui::CheckBox("Checked check box", w));
    checked->setChecked(true);
    layout->addRow(new ui::CheckBox("Unchecked check box", w));
    auto* slider = layout->addRow(new ui::Slider(w));
    slider->setRange(0, 100);
    slider->setValue(30);
    auto* progress = layout->addRow(new ui::ProgressBar(w));
    progress->setRange(0, 200);
    progress->setValue(120);
    auto* group = layout->addRow(new ui::GroupWidget("&Group", "", 0, w));
    auto* field = group->addRow("Caption above a field", new ui::BoxWidget(w), 200);
    field->boxLayout()->addExpanded(new ui::Label("Text in a box widget", w), 1);
    auto* wrapped = group->contents()->addRow(new ui::Label("A label that wraps its words at 220 units.", w));
    wrapped->setTextMode(ui::Wrap);
    // The width makes the label break its text; it is narrower than the window's 520, so the
    // wrapping does not depend on the layout.
    wrapped->setWrapWidth(220);
    auto* captioned = layout->addRow("Caption", 70, new ui::Slider(w), w);
    captioned->setRange(0, 10);
    captioned->setValue(7);
    w.setWindowLayout(layout);
    w.setWindowRect({100, 120, 520, 400});
    showAndSettle(w);
    pt::screenshot(gtkWindowOf(w), "widgets");
    Shot shot(w);
    ASSERT_TRUE(shot.valid());
    // The checked box shows a mark where the unchecked one shows none.
    const ui::Rect a = checked->rect();
    // Row height 22 plus the layout's spacing of 6: the same point in the unchecked box lies 28
    // lower.
    const float dy = 22 + 6; // the next row
    int differing = 0;
    // Rows 6 to 15 and columns 3 to 12 are the inside of a 16-pixel box centred in a row of 22,
    // without its frame. The labels beside the boxes differ, so the columns must stay within the
    // box.
    for (int y = 6; y < 16; ++y)
        for (int x = 3; x < 13; ++x)
            differing += shot.at(int(a.x) + x, int(a.y) + y).distance(shot.at(int(a.x) + x, int(a.y + dy) + y)) > 120;
    EXPECT_GE(differing, 6);
}
