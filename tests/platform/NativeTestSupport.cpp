#include "tests/platform/NativeTestSupport.h"

#include "platform/NativeWindowGtk.h"
#include "ui/WindowPrivate.h"

namespace pt {

GtkWidget* toplevelOf(const ui::Window& w)
{
    auto* n = dynamic_cast<NativeWindowGtk*>(w.d_func()->native.get());
    return n ? n->window() : nullptr;
}

bool showAt(ui::Window& w, ui::Rect r)
{
    w.setWindowRect(r);
    w.showWindow(true);
    GtkWidget* top = toplevelOf(w);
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
    e->key = keyEvent(type, keyval, state);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
    e->key.send_event = TRUE;
    e->key.string = g_strdup("");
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
    gtk_widget_event(widget, e);
    gdk_event_free(e);
}

void sendRelease(GdkWindow* window, guint button, double x, double y, guint32 time, guint state)
{
    deliverButton(window, GDK_BUTTON_RELEASE, button, x, y, time, state | GDK_BUTTON1_MASK);
}

unsigned pixelAt(GtkWidget* toplevel, int x, int y)
{
    GdkWindow* gw = gtk_widget_get_window(toplevel);
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, x, y, 1, 1);
    if (!pb)
        return 0;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    const unsigned v = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
    g_object_unref(pb);
    return v;
}

} // namespace pt
