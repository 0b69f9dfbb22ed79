// The native list view over a virtual model of 100,000 rows: the time of one
// scrolled page (scroll by a page, then the paint of the visible rows) and
// of one refresh of the cells in place (with its paint).
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/NListViewGtk.h"
#include "tests/support/Xvfb.h"
#include "ui/NListView.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <memory>

namespace {

// Stores no rows: each text is computed when asked for, so the row count costs no memory here. Row
// 5 reads "Waveform 5", "10" and "15".
class BigList : public NListView
{
public:
    using NListView::NListView;
    int rows() const override { return 100000; }
    int columns() const override { return 3; }
    std::string headerText(int c) const override { return c == 0 ? "Name" : c == 1 ? "Size" : "Date"; }
    std::string itemText(int row, int column) const override
    {
        return column == 0 ? "Waveform " + std::to_string(row) : std::to_string(row * (column + 1));
    }
};

bool setUp()
{
    // The static initialiser runs on the first call only, and its result is kept: after a failure
    // later calls return false without trying again.
    static const bool ok = [] {
        // The order matters: GTK can only initialise once there is a display to connect to, and
        // the backends are installed only after both succeed.
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            return false;
        InstallPlatformBackends();
        ui::InstallPainterBackends();
        return true;
    }();
    return ok;
}

void drain()
{
    // Passing FALSE keeps an iteration from blocking, so this returns as soon as nothing is
    // pending.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// Paints the widget as a repaint of the window would, into an image.
void paint(GtkWidget* w)
{
    // The image takes the widget's allocated size, so the widget must have been laid out before
    // this is called.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gtk_widget_get_allocated_width(w),
                                                    gtk_widget_get_allocated_height(w));
    cairo_t* cr = cairo_create(s);
    gtk_widget_draw(w, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// A shown window with a filled list, ready to scroll. The list is built on the window and declared
// after it, so it is destroyed first.
struct Rig
{
    ui::Window window;
    std::unique_ptr<BigList> list;
    Rig()
    {
        window.setWindowRect({40, 40, 420, 520});
        window.showWindow(true);
        list = std::make_unique<BigList>(window);
        list->setRect({0, 0, 400, 500});
        list->updateContents(true, true);
        // Events from the display server arrive asynchronously, so one empty queue does not prove
        // that the window has settled; each further pass takes up what has come in since.
        for (int i = 0; i < 20; ++i)
            drain();
    }
};

} // namespace

static void BM_platform_ListScrollPage(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("no display");
        return;
    }
    Rig rig;
    GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(ListTreeViewOf(*rig.list)));
    GtkWidget* view = GTK_WIDGET(ListTreeViewOf(*rig.list));
    for (auto _ : state) {
        double v = gtk_adjustment_get_value(adj) + gtk_adjustment_get_page_size(adj);
        // The highest valid position is the upper bound less one page; past it the scroll starts
        // again at the top. With an upper bound of 1000 and a page of 300 the positions run 0,
        // 300, 600, 0.
        if (v > gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj))
            v = 0;
        gtk_adjustment_set_value(adj, v);
        // Work that the scroll has queued runs before the paint, so its cost falls within the same
        // pass.
        drain();
        paint(view);
    }
}
BENCHMARK(BM_platform_ListScrollPage)->Unit(benchmark::kMicrosecond);

static void BM_platform_ListUpdateContents(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("no display");
        return;
    }
    Rig rig;
    GtkWidget* view = GTK_WIDGET(ListTreeViewOf(*rig.list));
    for (auto _ : state) {
        // The Rig's first fill passes true for both flags; with both false the existing rows are
        // refreshed.
        rig.list->updateContents(false, false);
        drain();
        paint(view);
    }
}
BENCHMARK(BM_platform_ListUpdateContents)->Unit(benchmark::kMicrosecond);
