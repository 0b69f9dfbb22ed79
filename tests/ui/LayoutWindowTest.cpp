// Layouts drawn by the cairo painter and driven in real GTK windows under
// Xvfb: separator pixels, run colours, Tab order and a dragged splitter.
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/NativeWindowGtk.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/DrawableCtrl.h"
#include "ui/FlashButton.h"
#include "ui/PieChart.h"
#include "ui/TabCtrl.h"
#include "ui/ValueCombo.h"
#include "ui/Layout.h"
#include "ui/NWidget.h"
#include "ui/Painter.h"
#include "ui/Sizer.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <csignal>
#include <string>
#include <vector>

namespace {

// The cairo painter, installed once for the process.
void installPainter()
{
    // A local static is initialised on the first call only, so each helper and each SetUp may call
    // this without installing the backends again.
    static const bool installed = [] {
        ui::InstallPainterBackends();
        return true;
    }();
    (void)installed;
}

// The layout takes its sizes as callbacks. n is captured by value because the callback outlives
// this call.
ui::DynValue pixels(int n)
{
    return ui::DynValue([n] { return n; });
}

// The colour is copied into the returned function, which a widget keeps as its draw function long
// after the argument is gone.
std::function<void(ui::Painter&, ui::Rect)> filler(Color c)
{
    return [c](ui::Painter& p, ui::Rect r) { p.fillRect(r, c); };
}

const Color kRed(1.0f, 0.0f, 0.0f, 1.0f);
const Color kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const Color kBlue(0.0f, 0.0f, 1.0f, 1.0f);
const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Color kGrey(0.5f, 0.5f, 0.5f, 1.0f);

// ---- Separator pixels on an image surface ------------------------------------------

// The alpha of every row of column 5 of the window's widgets drawn on a
// transparent 20 x 40 surface.
std::vector<int> separatorAlphas(float scale)
{
    installPainter();
    // Declared before the window, so it is destroyed after it: the window needs its native backend
    // to the end.
    testsupport::HeadlessWindows natives;
    ui::Window w;
    w.d_func()->uiScale = scale;
    auto* column = new ui::VLayout(w);
    w.setWindowLayout(column);
    column->addItemFixed(new ui::DrawableCtrl<ui::Widget>(w), pixels(10));
    column->addSeparator(w);
    column->addItemFixed(new ui::DrawableCtrl<ui::Widget>(w), pixels(10));
    // The first fixed item takes rows 0 to 9, so the separator starts at row 10. Nothing is shown
    // here, so the rect is set by hand.
    column->setRect({0, 0, 20, 40});

    ui::Painter painter;
    painter.createMemoryPainter(nullptr, ui::Size{20, 40});
    painter.beginDraw();
    w.d_func()->drawWidgets(painter, {0, 0, 20, 40});
    cairo_surface_t* s = ui::PainterSurface(painter);
    // Cairo may still hold drawing back. The flush has to come before the bytes are read directly,
    // or they could be stale.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<int> alphas;
    for (int y = 0; y < 40; ++y) {
        std::uint32_t px;
        // Row y starts y * stride bytes in, and column 5 is 5 * 4 = 20 bytes further, at four
        // bytes a pixel. Cairo keeps ARGB pixels as native-endian 32-bit words with alpha in the
        // top byte, so the shift by 24 works on either byte order.
        std::memcpy(&px, data + static_cast<std::size_t>(y) * stride + 5 * 4, 4);
        alphas.push_back(static_cast<int>(px >> 24));
    }
    painter.endDraw();
    return alphas;
}

} // namespace

TEST(LayoutPixels, SeparatorRowsAtAlpha60)
{
    for (const float scale : {1.0f, 1.5f}) {
        const std::vector<int> alphas = separatorAlphas(scale);
        // The whole column is compared, so the test also fails if the two plain widgets paint
        // anything or if the separator lies a row too high or too low.
        std::vector<int> expected(40, 0);
        // The fixed item above is 10 rows at both scales, so the separator's first row does not
        // move. Its thickness does follow the scale: 1.5 gives two full rows at alpha 60, not one
        // full row and a fainter one.
        expected[10] = 60;
        if (scale == 1.5f)
            expected[11] = 60;
        EXPECT_EQ(alphas, expected) << "scale " << scale;
    }
}

// ---- Real windows --------------------------------------------------------------------------

namespace {

using pt::pump;
using pt::pumpUntil;
using pt::xdotool;

// The cast is to a reference, so a window with another kind of native throws std::bad_cast instead
// of giving a null widget.
GtkWidget* gtkWindowOf(const ui::Window& w)
{
    return dynamic_cast<NativeWindowGtk&>(*w.d_func()->native).window();
}

struct Rgb
{
    int r, g, b;
    // Compares all three channels exactly, so edgeFrom stops at a difference of a single step in
    // one of them.
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The window's pixels, saved as the screenshot <name>.
class Shot
{
public:
    // Events are pumped for 150 ms first, so that pending redraws reach the window before its
    // pixels are copied. The copy can fail and leave a null pixbuf, so tests check valid() before
    // they read a pixel.
    Shot(const ui::Window& w, const std::string& name)
    {
        pump(std::chrono::milliseconds(150));
        GdkWindow* gw = gtk_widget_get_window(gtkWindowOf(w));
        m_pixbuf = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
        testsupport::saveScreenshot(m_pixbuf, name);
    }
    ~Shot()
    {
        if (m_pixbuf)
            g_object_unref(m_pixbuf);
    }
    // The object owns one reference to the pixbuf. A copied Shot would release it a second time.
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    bool valid() const { return m_pixbuf != nullptr; }
    Rgb at(int x, int y) const
    {
        // Rows lie rowstride bytes apart, which can be more than width times channels because of
        // padding. The channel count is asked for since a pixbuf has three or four; a fourth,
        // alpha, is ignored. The point must lie inside the image.
        const guchar* p = gdk_pixbuf_get_pixels(m_pixbuf) + y * gdk_pixbuf_get_rowstride(m_pixbuf)
                          + x * gdk_pixbuf_get_n_channels(m_pixbuf);
        return {p[0], p[1], p[2]};
    }
    // The first column from x on, in row y, whose colour differs from x's.
    int edgeFrom(int x, int y) const
    {
        const Rgb first = at(x, y);
        const int width = gdk_pixbuf_get_width(m_pixbuf);
        while (x < width && at(x, y) == first)
            ++x;
        // When the colour runs on to the right border, this is the image width, which is no valid
        // column for at().
        return x;
    }

private:
    GdkPixbuf* m_pixbuf = nullptr;
};

class LayoutWindowTest : public testing::Test
{
protected:
    // The order matters: the configuration directory is redirected before the application exists,
    // and the current backends are saved before the platform's are installed over them. A skip
    // returns at once and leaves the optionals empty.
    void SetUp() override
    {
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            GTEST_SKIP() << "no X display";
        m_configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        saved.emplace();
        // Installing an empty backend hands back the previous one, which is kept for TearDown.
        nwidgets.emplace(ui::SetNWidgetBackend({}));
        InstallPlatformBackends();
        installPainter();
        app.emplace();
    }
    void TearDown() override
    {
        // Undone in reverse: the application goes first, while its backends and configuration
        // directory are still in place. This also runs after a skipped SetUp, hence the test of
        // nwidgets before it is dereferenced.
        app.reset();
        if (nwidgets)
            ui::SetNWidgetBackend(std::move(*nwidgets));
        nwidgets.reset();
        saved.reset();
        m_configHome.reset();
    }

    // Shows the window at (x, y) with the client size and waits for it.
    static bool show(ui::Window& w, ui::Rect r)
    {
        // White shows wherever no widget paints, which the colour run test uses to find an
        // uncovered column.
        w.setWindowColor([] { return kWhite; });
        w.showWindow(true);
        w.setWindowRect(r);
        // Being mapped is not enough, as the size arrives through later events. The root layout
        // must have the new width too, or a screenshot could show the old arrangement. A layout
        // has to be set before this call, because rootLayout() is dereferenced.
        return pumpUntil(
            [&] {
                return gtk_widget_get_mapped(gtkWindowOf(w)) && w.clientSize() == r.size()
                       && w.rootLayout()->rect().width == r.width;
            },
            std::chrono::seconds(3));
    }
    // The screen point of a client point.
    static std::vector<std::string> at(const ui::Window& w, int x, int y)
    {
        // Fractions are cut off, and the numbers become strings because they are passed on as
        // xdotool arguments.
        const ui::Point p = w.toScreen(ui::Point{static_cast<float>(x), static_cast<float>(y)});
        return {std::to_string(static_cast<int>(p.x)), std::to_string(static_cast<int>(p.y))};
    }

    testsupport::TempDir config;
    std::optional<uitest::SavedBackends> saved;
    // The native controls' backend as it was.
    std::optional<ui::NWidgetBackend> nwidgets;
    std::optional<Application> app;

private:
    std::optional<testsupport::ScopedEnv> m_configHome;
};

// A focusable widget.
class Field : public ui::DrawableCtrl<ui::Widget>
{
public:
    using DrawableCtrl::DrawableCtrl;
};

} // namespace

TEST_F(LayoutWindowTest, RunOfThreeColours)
{
    ui::Window w;
    auto* row = new ui::HLayout(w);
    w.setWindowLayout(row);
    row->addItemFixed(new ui::DrawableCtrl<ui::Widget>(w), pixels(30))->setDrawFunction(filler(kRed));
    row->addExpanded(new ui::DrawableCtrl<ui::Widget>(w), 1)->setDrawFunction(filler(kGreen));
    // The fixed 30 leave 70 columns to share 1 to 2. The shares of 23.3 and 46.7 are cut to 23 and
    // 46, so green covers 30 to 52, blue 53 to 98, and column 99 keeps the window's white.
    row->addExpanded(new ui::DrawableCtrl<ui::Widget>(w), 2)->setDrawFunction(filler(kBlue));
    ASSERT_TRUE(show(w, {60, 60, 100, 20}));
    Shot shot(w, "layout-run");
    ASSERT_TRUE(shot.valid());
    // The first, a middle and the last row of the 20, so the widgets must fill the whole height.
    for (const int y : {0, 10, 19}) {
        EXPECT_EQ(shot.at(0, y), (Rgb{255, 0, 0})) << y;
        EXPECT_EQ(shot.at(29, y), (Rgb{255, 0, 0})) << y;
        EXPECT_EQ(shot.at(30, y), (Rgb{0, 255, 0})) << y;
        EXPECT_EQ(shot.at(52, y), (Rgb{0, 255, 0})) << y;
        EXPECT_EQ(shot.at(53, y), (Rgb{0, 0, 255})) << y;
        EXPECT_EQ(shot.at(98, y), (Rgb{0, 0, 255})) << y;
        EXPECT_EQ(shot.at(99, y), (Rgb{255, 255, 255})) << y;
    }
}

TEST_F(LayoutWindowTest, TabCyclesOverTheFocusableWidgets)
{
    ui::Window w;
    auto* column = new ui::VLayout(w);
    column->setMargins(4, 4, 4, 4);
    column->setSpacing(4);
    w.setWindowLayout(column);
    std::vector<Field*> fields;
    // With a margin of 4, a height of 20 and a spacing of 4, the fields start at y = 4, 28, 52 and
    // 76.
    for (int i = 0; i < 4; ++i) {
        Field* f = column->addItemFixed(new Field(w), pixels(20));
        // Painting by focus lets the screenshot at the end confirm what focusWidget() reports.
        f->setDrawFunction([f](ui::Painter& p, ui::Rect r) { p.fillRect(r, f->isFocused() ? kBlue : kGrey); });
        fields.push_back(f);
    }
    fields[3]->setEnabled(false);
    ASSERT_TRUE(show(w, {80, 80, 120, 100}));
    ASSERT_TRUE(pumpUntil([&] { return w.focusWidget() == fields[0]; }, std::chrono::seconds(2)))
        << "the first field takes the focus when the window opens";
    {
        std::vector<std::string> move{"mousemove"};
        // Client y 95 is the last row of the disabled field, so the pointer is inside the window
        // but not over a field that can take the focus.
        for (const std::string& s : at(w, 60, 95))
            move.push_back(s);
        ASSERT_TRUE(xdotool(move));
    }
    // From field 0, Tab goes to 1 and 2, then wraps to 0 past the disabled field 3. The fourth
    // step shows that the cycle goes on.
    const std::vector<Field*> order{fields[1], fields[2], fields[0], fields[1]};
    for (Field* expected : order) {
        ASSERT_TRUE(xdotool({"key", "Tab"}));
        // Each key is waited for before the next is sent, so a wrong step is reported where it
        // happens.
        EXPECT_TRUE(pumpUntil([&] { return w.focusWidget() == expected; }, std::chrono::seconds(2)));
    }
    ASSERT_TRUE(xdotool({"key", "shift+Tab"}));
    EXPECT_TRUE(pumpUntil([&] { return w.focusWidget() == fields[0]; }, std::chrono::seconds(2)));
    // Backwards from field 0 the focus wraps to field 2, again passing over field 3.
    ASSERT_TRUE(xdotool({"key", "shift+Tab"}));
    EXPECT_TRUE(pumpUntil([&] { return w.focusWidget() == fields[2]; }, std::chrono::seconds(2)));
    Shot shot(w, "layout-focus");
    ASSERT_TRUE(shot.valid());
    // The third field starts at 4 + 2 * (20 + 4) = 52, and 10 more is its middle.
    EXPECT_EQ(shot.at(10, 4 + 2 * 24 + 10), (Rgb{0, 0, 255})) << "the focused field paints itself blue";
    EXPECT_NE(shot.at(10, 4 + 10), (Rgb{0, 0, 255}));
}

TEST_F(LayoutWindowTest, DraggedSizerMovesTheBoundary)
{
    ui::Window w;
    // At scale 1 a pixel of drag is a unit of position.
    w.d_func()->uiScale = 1.0f;
    auto* row = new ui::HLayout(w);
    w.setWindowLayout(row);
    row->addExpanded(new ui::DrawableCtrl<ui::Widget>(w), 1)->setDrawFunction(filler(kRed));
    // The sizer starts at 80 and is 6 wide, so it covers columns 80 to 85, with red before it and
    // blue from 86.
    ui::Sizer* sizer = row->addSizer(w, "", 80, pixels(6));
    sizer->setDrawFunction(filler(kGrey));
    row->addExpanded(new ui::DrawableCtrl<ui::Widget>(w), 1)->setDrawFunction(filler(kBlue));
    ASSERT_TRUE(show(w, {100, 100, 240, 40}));
    const int boundary = 80;
    {
        Shot before(w, "layout-sizer-before");
        ASSERT_TRUE(before.valid());
        EXPECT_EQ(before.edgeFrom(0, 20), boundary);
        // The strip only has to be neither red nor blue, so the byte that 0.5 grey is rounded to
        // does not matter.
        EXPECT_NE(before.at(boundary, 20), (Rgb{255, 0, 0}));
        EXPECT_NE(before.at(boundary, 20), (Rgb{0, 0, 255}));
        EXPECT_EQ(before.edgeFrom(boundary, 20), boundary + 6);
    }
    std::vector<std::string> press{"mousemove"};
    // Column 83 is inside the 6 pixel strip, so the press grabs the sizer and not a neighbour.
    for (const std::string& s : at(w, boundary + 3, 20))
        press.push_back(s);
    ASSERT_TRUE(xdotool(press));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // The two moves add up to 30 pixels. The "--" ends xdotool's options, so what follows is read
    // as plain numbers.
    ASSERT_TRUE(xdotool({"mousemove_relative", "--", "10", "0"}));
    ASSERT_TRUE(xdotool({"mousemove_relative", "--", "20", "0"}));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    // The sizer moves by the drag distance and does not jump to the pointer: grabbed 3 pixels in
    // and dragged by 30, it starts at 110, not 113.
    EXPECT_TRUE(pumpUntil([&] { return sizer->rect().x == boundary + 30; }, testsupport::kEventLimit))
        << sizer->rect().x;
    Shot after(w, "layout-sizer-after");
    ASSERT_TRUE(after.valid());
    EXPECT_EQ(after.edgeFrom(0, 20), boundary + 30);
    EXPECT_EQ(after.edgeFrom(boundary + 30, 20), boundary + 36);
}

TEST_F(LayoutWindowTest, TabsCombosFlashButtonAndPieInAWindow)
{
    ui::Window w;
    auto* column = new ui::VLayout(w);
    column->setMargins(4, 4, 4, 4);
    column->setSpacing(4);
    w.setWindowLayout(column);
    auto* tabs = column->addItemFixed(new ui::TabCtrl(ui::TabCtrl::Bottom, w), pixels(28));
    tabs->addTabs({"Voice", "Effects", "Arpeggio"});
    tabs->selectTab(1);
    auto* hanging = column->addItemFixed(new ui::TabCtrl(ui::TabCtrl::Top, w), pixels(22));
    hanging->addTabs({"Part 1", "Part 2"});
    hanging->selectTab(0);
    auto* combo = column->addItemFixed(new ui::ValueCombo(w, false), pixels(24));
    combo->setItems({"Blue", "Green Tea"});
    combo->setValue(1, "");
    auto* radio = column->addItemFixed(new ui::ValueCombo(w, true), pixels(24));
    radio->setItems({"Off", "On", "Auto"});
    radio->setValue(2, "");
    auto* flash = column->addItemFixed(new ui::FlashButton(w), pixels(24));
    flash->setText("Flash");
    flash->setCustomColor(Color(1, 0.5f, 0, 1));
    auto* pie = column->addItemFixed(new ui::PieChart(w), pixels(100));
    pie->entries = {{1, kRed}, {1, kGreen}, {2, kBlue}};
    // The height fits exactly: the items add up to 222, the five gaps to 20 and the margins to 8,
    // which makes 250. An added control needs a taller window.
    ASSERT_TRUE(show(w, {60, 60, 300, 250}));
    Shot shot(w, "tabs-combos-pie");
    ASSERT_TRUE(shot.valid());
    // The pie's lower half is blue.
    const ui::Rect r = pie->rect();
    // The blue entry is 2 of 4, half the pie. The point is on the vertical centre line, midway
    // between the centre and the bottom. The limits leave room for shading; the other controls are
    // only saved in the screenshot.
    const Rgb below = shot.at(int(r.x + r.width / 2), int(r.y + r.height * 0.75f));
    EXPECT_GT(below.b, 200) << below.r << "," << below.g << "," << below.b;
    EXPECT_LT(below.r, 60);
}
