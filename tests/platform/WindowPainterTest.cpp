// The painter joined to the shell's windows: memory painters made for a
// window, and the images of a toolkit drag drawn by the items' painting.
#include "tests/platform/PaintFixture.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/PixelScreenshot.h"

#include "platform/DragDrop.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "ui/Application.h"
#include "ui/Widget.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

using namespace std::chrono_literals;
using painttest::pixelAt;
using painttest::rgb;

namespace {

// Has to stand directly in a test body: GTEST_SKIP returns from the function it is written in, so
// in a helper it would leave only the helper. It expands to more than one statement, and the
// backends are installed only once the display is known to be there.
#define NEED_DISPLAY()                                                                                                 \
    if (!pt::setUp())                                                                                                  \
    GTEST_SKIP() << "no X display";                                                                                    \
    painttest::installBackends()

// Paints the left half of the item in the colour.
DragSession::PaintFn leftHalf(Color c)
{
    // The colour is captured by value because the session calls the function after leftHalf() has
    // returned. For a 20 by 10 item it fills columns 0 to 9 and leaves 10 to 19 to the background.
    return [c](ui::Painter& p, ui::Rect r) { p.fillRect({r.x, r.y, r.width / 2, r.height}, c); };
}

// The drag icon GTK shows: the DND window of the running drag.
GtkWidget* dragIconWindow()
{
    // Stays null while no visible drag window exists, which lets a caller poll; with several
    // matches the last one in the list wins.
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
        if (gtk_window_get_type_hint(GTK_WINDOW(l->data)) == GDK_WINDOW_TYPE_HINT_DND &&
            gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    // Frees only the list. The windows still belong to GTK, so the returned pointer is borrowed
    // and must not be unreferenced.
    g_list_free(tops);
    return found;
}

TEST(DragImages, ItemImagesAreDrawnByTheItemsPainting)
{
    NEED_DISPLAY();
    // The maker installed with the painter: take it out and put it back.
    DragSession::ItemImageMaker maker = DragSession::setItemImageMaker({});
    // Put back before the first assertion, so that a failure here cannot leave later tests without
    // a maker. A copy is passed, which keeps the local one callable.
    DragSession::setItemImageMaker(maker);
    ASSERT_TRUE(maker);
    // The test owns the returned surface and has to destroy it.
    cairo_surface_t* s = maker({20, 10}, leftHalf(rgb(255, 0, 0)), rgb(255, 255, 255));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(s), 20);
    EXPECT_EQ(cairo_image_surface_get_height(s), 10);
    EXPECT_TRUE(pixelAt(s, 2, 5).near(rgb(255, 0, 0))) << pixelAt(s, 2, 5).dump();
    EXPECT_TRUE(pixelAt(s, 17, 5).near(rgb(255, 255, 255))) << "background: " << pixelAt(s, 17, 5).dump();
    cairo_surface_destroy(s);
}

TEST(DragImages, TwoItemsComposeOneIcon)
{
    NEED_DISPLAY();
    Application app;
    pt::RecordingWindow win;
    win.setWindowRect({100, 100, 300, 200});
    win.showWindow(true);
    gtk_window_present(GtkWindowOf(win.windowId()));
    // Activation arrives as an event from the X server, so it has to be pumped for rather than
    // read straight after presenting.
    ASSERT_TRUE(pt::pumpUntil([&] { return app.activeWindow() == &win; }, 2s)) << "no window became active";
    // The point lies inside the window, which spans 100 to 400 across and 100 to 300 down.
    ASSERT_TRUE(pt::xdotool({"mousemove", "200", "180"}));
    pt::pump(50ms);

    ui::Widget source(win);
    {
        // The session ends with this block, while the checks below expect the drag to be still
        // running: the drag must outlive the object that started it.
        DragSession session(&source, {20, 10});
        session.addItem(leftHalf(rgb(255, 0, 0)), rgb(255, 255, 255));
        session.addItem(leftHalf(rgb(0, 0, 255)), rgb(0, 255, 0));
        session.doDrag(GetMousePos(), {0, 0});
    }
    ASSERT_TRUE(IsToolkitDragRunning()) << "the drag did not start";
    GtkWidget* icon = nullptr;
    // The condition also stores the window it found. It is an EXPECT, so that a missing icon still
    // reaches the Escape below and the drag does not run on into the next test.
    EXPECT_TRUE(pt::pumpUntil([&] { return (icon = dragIconWindow()) != nullptr; }, testsupport::kEventLimit))
        << "no drag icon";
    if (icon) {
        // GTK nests the widget that paints the icon in the drag window.
        GtkWidget* image = icon;
        // Goes down to the innermost child; the loop stops at a widget that is no container of
        // this kind or has nothing in it.
        while (GTK_IS_BIN(image) && gtk_bin_get_child(GTK_BIN(image)))
            image = gtk_bin_get_child(GTK_BIN(image));
        // Two items of 20 by 10 stacked on each other make 20 by 20.
        EXPECT_EQ(gtk_widget_get_allocated_width(image), 20);
        EXPECT_EQ(gtk_widget_get_allocated_height(image), 20);
        // What the screen shows where the icon is.
        pt::pump(200ms);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(image), &x, &y);
        // Reads the root window, so the pixels are those on the screen and not the widget's own
        // drawing. The result can be null, which the code below has to survive.
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 20, 20);
        EXPECT_NE(pixbuf, nullptr);
        // Created even without a pixbuf: the probes then fail on an empty image instead of
        // crashing, and the drag is still cancelled.
        cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
        if (pixbuf) {
            cairo_t* cr = cairo_create(shot);
            gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            g_object_unref(pixbuf);
        }
        // Column 3 is in the painted half and column 15 in the background. Rows 9 and 10 are the
        // seam: the last row of the first item and the first row of the second.
        const struct
        {
            int x, y;
            Color c;
        } probes[] = {{3, 3, rgb(255, 0, 0)},  {15, 3, rgb(255, 255, 255)}, {3, 15, rgb(0, 0, 255)},
                      {15, 15, rgb(0, 255, 0)}, {3, 9, rgb(255, 0, 0)},      {3, 10, rgb(0, 0, 255)}};
        for (const auto& p : probes)
            EXPECT_TRUE(pixelAt(shot, p.x, p.y).near(p.c, 3)) << p.x << "," << p.y << " " << pixelAt(shot, p.x, p.y).dump();
        testsupport::saveScreenshot(shot, "drag-icon-two-items");
        cairo_surface_destroy(shot);
    }
    // Escape cancels the drag without a drop; the end arrives as an event, hence the wait that
    // follows.
    ASSERT_TRUE(pt::xdotool({"key", "Escape"}));
    EXPECT_TRUE(pt::pumpUntil([] { return !IsToolkitDragRunning(); }, testsupport::kEventLimit));
    EXPECT_TRUE(g_src_widget.empty());
}

TEST(WindowMemoryPainter, TakesTheWindowsSizeScaleAndTranslucency)
{
    NEED_DISPLAY();
    pt::RecordingWindow win;
    win.setWindowRect({100, 100, 240, 160});
    win.showWindow(true);
    GtkWidget* view = ContentViewOf(win);
    ASSERT_NE(view, nullptr);
    // GTK reports a width of 1 until a widget has been laid out, so anything larger means that the
    // real size is known.
    ASSERT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_allocated_width(view) > 1; }, 2s));
    // Measured on the content view, not taken from the rectangle set above, because the memory has
    // to match what the view was really given.
    const ui::Size content{float(gtk_widget_get_allocated_width(view)), float(gtk_widget_get_allocated_height(view))};

    ui::Painter painter;
    painter.createMemoryPainter(&win, std::nullopt);
    cairo_surface_t* s = ui::PainterSurface(painter);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(s), int(content.width));
    EXPECT_EQ(cairo_image_surface_get_height(s), int(content.height));
    EXPECT_EQ(painter.scaleUIX(), win.scaleUIX());
    // An opaque window's memory is filled, not cleared.
    painter.beginDraw();
    painter.clearMemory(rgb(255, 0, 0));
    painter.endDraw();
    EXPECT_TRUE(pixelAt(s, 5, 5).near(rgb(255, 0, 0))) << pixelAt(s, 5, 5).dump();

    // A given size wins over the window's.
    painter.createMemoryPainter(&win, ui::Size{30, 20});
    // The surface is asked for again after each createMemoryPainter(), since the earlier pointer
    // belongs to the memory made before.
    EXPECT_EQ(cairo_image_surface_get_width(ui::PainterSurface(painter)), 30);
    // No window: no scaler and no size.
    painter.createMemoryPainter(nullptr, std::nullopt);
    EXPECT_EQ(painter.scaleUIX(), 1.0f);
    EXPECT_EQ(cairo_image_surface_get_width(ui::PainterSurface(painter)), 0);
}

TEST(WindowMemoryPainter, TranslucentWindowIsClearedToTransparency)
{
    NEED_DISPLAY();
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !gdk_screen_get_rgba_visual(screen))
        GTEST_SKIP() << "the display has no RGBA visual";
    pt::RecordingWindow win;
    GtkWidget* native = GTK_WIDGET(GtkWindowOf(win.windowId()));
    ASSERT_NE(native, nullptr);
    // The visual can be chosen only before the window is realized: a
    // window realized on creation could never be translucent.
    ASSERT_FALSE(gtk_widget_get_realized(native)) << "the window is realized before it is shown";
    // Has to come before showWindow(), which realizes the window with the visual it has by then.
    gtk_widget_set_visual(native, gdk_screen_get_rgba_visual(screen));
    win.setWindowRect({100, 100, 120, 80});
    win.showWindow(true);
    GtkWidget* view = ContentViewOf(win);
    ASSERT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_allocated_width(view) > 1; }, 2s));

    ui::Painter painter;
    painter.createMemoryPainter(&win, std::nullopt);
    painter.beginDraw();
    // Painted first so that the check proves something: fresh memory may already be transparent,
    // but (5, 5) lies in this blue square and becomes transparent only if clearMemory() really
    // wipes it.
    painter.fillRect({0, 0, 10, 10}, rgb(0, 0, 255));
    painter.clearMemory(rgb(255, 0, 0));
    painter.endDraw();
    EXPECT_TRUE(pixelAt(ui::PainterSurface(painter), 5, 5).transparent());
}

} // namespace
