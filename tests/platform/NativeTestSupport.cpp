/*
 * Builds synthetic GDK events, feeds them into GTK and reads the outcome back as pixels, row
 * geometry and tool-tip contents. Key events and plain button events enter through
 * gtk_main_do_event, so GTK chooses the receiving widget, while pressOn hands its event straight
 * to one widget. The painting check stacks on the lower helpers: a row or cell is located in
 * toplevel coordinates, then sampled from a grab of the toplevel's GdkWindow. That GdkWindow must
 * exist first, so tests call showAt before the other helpers.
 */
#include "tests/platform/NativeTestSupport.h"

#include "platform/NListViewGtk.h"
#include "platform/NativeWindowGtk.h"
#include "ui/ColorSettings.h"
#include "ui/NListView.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <functional>

namespace pt {

GtkWidget* toplevelOf(const ui::Window& w)
{
    // The cast gives null when the native side is absent or is another implementation, so callers
    // must be ready for a null toplevel.
    auto* n = dynamic_cast<NativeWindowGtk*>(w.d_func()->native.get());
    return n ? n->window() : nullptr;
}

bool showAt(ui::Window& w, ui::Rect r)
{
    w.setWindowRect(r);
    w.showWindow(true);
    GtkWidget* top = toplevelOf(w);
    // Without a GTK toplevel this fails at once; otherwise the loop has to run, because mapping
    // completes through events.
    return top && pumpUntil([&] { return gtk_widget_get_mapped(top) != FALSE; }, std::chrono::seconds(3));
}

namespace {
GdkDevice* keyboard()
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

GdkDevice* pointer()
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

void deliverKey(GtkWidget* toplevel, GdkEventType type, guint keyval, guint state)
{
    GdkEvent* e = gdk_event_new(type);
    // This replaces the whole key struct, so window, send_event and string have to be filled in
    // afterwards.
    e->key = keyEvent(type, keyval, state);
    // gdk_event_free drops a reference on the window, so the event needs one of its own.
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
    e->key.send_event = TRUE;
    // The string is released with g_free along with the event, so it must be heap-allocated and
    // not a literal.
    e->key.string = g_strdup("");
    // GTK 3 warns about input events that carry no device, which a LogCounter would count.
    if (GdkDevice* d = keyboard())
        gdk_event_set_device(e, d);
    gtk_main_do_event(e);
    gdk_event_free(e);
}
} // namespace

void sendKeyDown(GtkWidget* toplevel, guint keyval, guint state) { deliverKey(toplevel, GDK_KEY_PRESS, keyval, state); }

void sendKey(GtkWidget* toplevel, guint keyval, guint state)
{
    deliverKey(toplevel, GDK_KEY_PRESS, keyval, state);
    deliverKey(toplevel, GDK_KEY_RELEASE, keyval, state);
}

namespace {
void deliverButton(GdkWindow* window, GdkEventType type, guint button, double x, double y, guint32 time, guint state)
{
    GdkEvent* e = gdk_event_new(type);
    e->button = buttonEvent(type, button, x, y, time, state);
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.send_event = TRUE;
    int ox = 0, oy = 0;
    // The root position is the window's screen origin plus the local point: origin (40, 60) and
    // point (5, 7) give (45, 67).
    gdk_window_get_origin(window, &ox, &oy);
    e->button.x_root = x + ox;
    e->button.y_root = y + oy;
    if (GdkDevice* d = pointer())
        gdk_event_set_device(e, d);
    gtk_main_do_event(e);
    gdk_event_free(e);
}
} // namespace

void sendPress(GdkWindow* window, guint button, double x, double y, guint32 time, guint state, GdkEventType type)
{
    deliverButton(window, type, button, x, y, time, state);
}

void pressOn(GtkWidget* widget, guint button, double x, double y, guint32 time, guint state, GdkEventType type)
{
    GdkWindow* window = gtk_widget_get_window(widget);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // A widget without its own GdkWindow draws in its parent's, so its allocation offset must be
    // added. Such a widget allocated at (30, 20) and pressed at (5, 5) gets an event at (35, 25).
    const bool own = gtk_widget_get_has_window(widget);
    GdkEvent* e = gdk_event_new(type);
    e->button = buttonEvent(type, button, own ? x : x + a.x, own ? y : y + a.y, time, state);
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.send_event = TRUE;
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    e->button.x_root = e->button.x + ox;
    e->button.y_root = e->button.y + oy;
    if (GdkDevice* d = pointer())
        gdk_event_set_device(e, d);
    // Going directly to the widget skips GTK's lookup by window and its handling of grabs.
    gtk_widget_event(widget, e);
    gdk_event_free(e);
}

void sendRelease(GdkWindow* window, guint button, double x, double y, guint32 time, guint state)
{
    // X reports the state from just before the event, so a release of button 1 still shows that
    // button as held.
    deliverButton(window, GDK_BUTTON_RELEASE, button, x, y, time, state | GDK_BUTTON1_MASK);
}

unsigned pixelAt(GtkWidget* toplevel, int x, int y)
{
    GdkWindow* gw = gtk_widget_get_window(toplevel);
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, x, y, 1, 1);
    // A failed grab yields 0, the same value as a black pixel.
    if (!pb)
        return 0;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    const unsigned v = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
    g_object_unref(pb);
    return v;
}

LogCounter::LogCounter()
{
    // A lambda without captures converts to GLogFunc, so the object travels as user data and must
    // stay at one address while installed.
    m_previous = g_log_set_default_handler(
        [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
            auto* self = static_cast<LogCounter*>(data);
            // The level can carry extra flag bits such as fatal or recursion, hence a mask test
            // and not equality.
            if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
                ++self->count;
                self->last = std::string(domain ? domain : "") + ": " + (message ? message : "");
            }
            if (self->m_previous)
                self->m_previous(domain, level, message, self->m_previousData);
        },
        this);
}

// Each counter restores the handler it found, so nested counters must be destroyed in reverse
// order of creation.
LogCounter::~LogCounter() { g_log_set_default_handler(m_previous, m_previousData); }

GdkRectangle listCellOnToplevel(const NListView& list, GtkWidget* toplevel, int row, int column)
{
    GtkTreeView* tree = ListTreeViewOf(list);
    GdkRectangle r{};
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GtkTreeViewColumn* c = column >= 0 ? gtk_tree_view_get_column(tree, column) : nullptr;
    // With a null column GTK fills in only y and height, which is why the whole-row case takes its
    // width from the bin window below.
    gtk_tree_view_get_background_area(tree, path, c, &r);
    gtk_tree_path_free(path);
    if (!c)
        r.width = gdk_window_get_width(gtk_tree_view_get_bin_window(tree));
    int wx = 0, wy = 0, tx = 0, ty = 0;
    // Bin window coordinates start below the column headers. With headers 24 pixels high, a row at
    // bin y 20 lies at widget y 44 before the shift to the toplevel.
    gtk_tree_view_convert_bin_window_to_widget_coords(tree, r.x, r.y, &wx, &wy);
    gtk_widget_translate_coordinates(GTK_WIDGET(tree), toplevel, wx, wy, &tx, &ty);
    r.x = tx;
    r.y = ty;
    return r;
}

bool inkIn(GtkWidget* toplevel, GdkRectangle r, unsigned colour, int tolerance)
{
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gtk_widget_get_window(toplevel), r.x, r.y, r.width, r.height);
    if (!pb)
        return false;
    const guchar* data = gdk_pixbuf_get_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
    bool ink = false;
    for (int y = 0; y < r.height && !ink; ++y)
        for (int x = 0; x < r.width && !ink; ++x) {
            // Rows may be padded and pixels may have an alpha byte, so the address uses the stride
            // and channel count; only the first three channels are compared. Against 0xFFFFFF with
            // tolerance 40, a channel of 214 is ink and 215 is not.
            const guchar* p = data + y * stride + x * channels;
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(p[k]) - int((colour >> (16 - 8 * k)) & 0xFF)) > tolerance)
                    ink = true;
        }
    g_object_unref(pb);
    return ink;
}

GtkWidget* shownToolTipWindow()
{
    GtkWidget* shown = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* i = windows; i && !shown; i = i->next) {
        GtkWidget* w = GTK_WIDGET(i->data);
        // GTK keeps a hidden tool-tip window for reuse, so existing is not enough: it must be
        // mapped.
        if (gtk_widget_get_mapped(w) && gtk_window_get_window_type(GTK_WINDOW(w)) == GTK_WINDOW_POPUP
            && gtk_window_get_type_hint(GTK_WINDOW(w)) == GDK_WINDOW_TYPE_HINT_TOOLTIP)
            shown = w;
    }
    // The list itself belongs to the caller but the windows in it do not, so only the list is
    // freed.
    g_list_free(windows);
    return shown;
}

std::string shownToolTip()
{
    std::string text;
    // A std::function lets the lambda call itself, and its address passes through the C callback
    // as user data. The walk uses forall to reach internal children too; if several labels are
    // visible, the last one visited wins.
    std::function<void(GtkWidget*)> find = [&](GtkWidget* c) {
        if (GTK_IS_LABEL(c) && gtk_widget_get_visible(c))
            text = gtk_label_get_text(GTK_LABEL(c));
        else if (GTK_IS_CONTAINER(c))
            gtk_container_forall(
                GTK_CONTAINER(c), [](GtkWidget* child, gpointer f) { (*static_cast<decltype(find)*>(f))(child); },
                &find);
    };
    if (GtkWidget* tip = shownToolTipWindow())
        find(tip);
    return text;
}

GdkRectangle shownToolTipFrame()
{
    GdkRectangle r{};
    GtkWidget* tip = shownToolTipWindow();
    if (GdkWindow* gw = tip ? gtk_widget_get_window(tip) : nullptr) {
        gdk_window_get_origin(gw, &r.x, &r.y);
        r.width = gdk_window_get_width(gw);
        r.height = gdk_window_get_height(gw);
    }
    return r;
}

void expectListPainting(const NListView& list, GtkWidget* toplevel, int even, int odd, int selected, bool focused)
{
    // A point in the empty right part of a row, halfway down.
    auto at = [&](int row) {
        const GdkRectangle r = listCellOnToplevel(list, toplevel, row, -1);
        return pixelAt(toplevel, r.x + r.width - 12, r.y + r.height / 2);
    };
    const unsigned e = at(even), o = at(odd), s = at(selected);
    EXPECT_NE(e, o) << "odd rows have the separator band";
    // Only blue is compared, and the band must be darker by 1 to 8 levels: 255 on the even row and
    // 250 on the odd one give 5.
    const int shade = int(e & 0xFF) - int(o & 0xFF);
    EXPECT_GE(shade, 1);
    EXPECT_LE(shade, 8);
    const Color want = list.colorSettings().selectedItemColor(focused);
    const float a = want.alphaf();
    // Blends the selection colour over the even row's sample, rounding to nearest. Channel 100
    // over 200 at alpha 0.25 gives 25 + 150 = 175.
    auto over = [&](int c, unsigned base) { return int(float(c) * a + float(base) * (1 - a) + 0.5f); };
    EXPECT_NEAR(int((s >> 16) & 0xFF), over(want.red(), (e >> 16) & 0xFF), 12) << "the selection colour";
    EXPECT_NEAR(int((s >> 8) & 0xFF), over(want.green(), (e >> 8) & 0xFF), 12);
    EXPECT_NEAR(int(s & 0xFF), over(want.blue(), e & 0xFF), 12);
    for (int column = 0; column < 2; ++column) {
        GdkRectangle cell = listCellOnToplevel(list, toplevel, even, column);
        // The two-pixel inset on each side keeps colours at the cell's edges from passing as text.
        cell.x += 2;
        cell.y += 2;
        cell.width -= 4;
        cell.height -= 4;
        EXPECT_TRUE(inkIn(toplevel, cell, e)) << "the text of cell " << even << "," << column << " is drawn inside it";
    }
}

} // namespace pt
