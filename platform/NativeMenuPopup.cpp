// exec: a menu popped up at a point and run until it closes, returning the
// command chosen in it. The event that opens it is the press that asked for
// it, so that the release of that press does not close it again.
#include "platform/NativeMenuPrivate.h"

#include "platform/NativeModal.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "ui/Application.h"
#include "ui/Widget.h"
#include "ui/Window.h"

#include <gdk/gdkx.h>

#include <cmath>
#include <memory>

namespace ui {

namespace {

// The pop-up being tracked by exec and the command chosen in it.
struct ContextMenuState
{
    bool active = false;
    Command* chosen = nullptr;
};
ContextMenuState g_context;

// The last button press any widget received: a menu opened from a task posted
// by that press takes it as the press that opened it.
struct LastPress
{
    guint32 time = 0;
    guint button = 0;
};
LastPress g_lastPress;

gboolean rememberPress(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count >= 2 && G_VALUE_HOLDS(&values[1], GDK_TYPE_EVENT))
        if (const auto* e = static_cast<const GdkEvent*>(g_value_get_boxed(&values[1])); e && e->type == GDK_BUTTON_PRESS)
            g_lastPress = {e->button.time, e->button.button};
    return TRUE;
}

// Before a pop-up opens: the active window's hover widget is left and no
// widget keeps the mouse; the arrow shows unless the owner window still has
// a widget holding the mouse or one under it showing its own cursor.
void releaseMouseOf(Window& window)
{
    if (Widget* hover = window.hoverWidget()) {
        hover->onMouseLeave();
        hover->invalidate();
    }
    window.setHoverWidget(nullptr);
    window.setDragWidget(nullptr);
    Window* owner = nullptr;
    if (Application* app = Application::instance())
        for (Window* w : app->windows())
            if (w != &window && window.parentWindowId() && w->windowId() == window.parentWindowId())
                owner = w;
    const bool ownerKeepsCursor =
        owner && (owner->dragWidget() || (owner->hoverWidget() && owner->hoverWidget()->hasCursor()));
    if (!ownerKeepsCursor)
        SetCursor(ArrowCursor);
}

} // namespace

void watchPresses()
{
    static const bool watching = [] {
        g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
        g_signal_add_emission_hook(g_signal_lookup("button-press-event", GTK_TYPE_WIDGET), 0, rememberPress, nullptr,
                                   nullptr);
        return true;
    }();
    (void)watching;
}

Command* GtkMenuPrivate::exec(std::optional<Point> at)
{
    Point p;
    if (at) {
        p = *at;
    } else {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        int x = 0, y = 0;
        if (pointer)
            gdk_device_get_position(pointer, nullptr, &x, &y);
        p = {float(x), float(y)};
    }
    g_context = {true, nullptr};
    m_menu.populate();
    // The active window as the menu opens (the pop-up takes the focus
    // from it while it runs).
    Application* app = Application::instance();
    Window* active = app ? app->activeWindow() : nullptr;
    const std::weak_ptr<void> activeAlive = active ? active->liveness() : std::weak_ptr<void>();
    if (active)
        releaseMouseOf(*active);

    GdkWindow* root = gdk_get_default_root_window();
    if (root && !m_menu.items().empty()) {
        int dx = 0, dy = 0;
        if (m_positioning) {
            // The positioning item opens under the pointer.
            const int offset = itemOffset(m_positioning);
            int h = 0;
            gtk_widget_get_preferred_height(m_positioning, nullptr, &h);
            dy = -(offset + h / 2);
            dx = -8;
        }
        g_object_set(m_widget, "rect-anchor-dx", dx, "rect-anchor-dy", dy, "anchor-hints",
                     GdkAnchorHints(GDK_ANCHOR_FLIP | GDK_ANCHOR_SLIDE | GDK_ANCHOR_RESIZE), nullptr);
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        const gulong done = g_signal_connect_swapped(m_widget, "deactivate", G_CALLBACK(g_main_loop_quit), loop);
        const GdkRectangle rect{int(std::floor(p.x)), int(std::floor(p.y)), 1, 1};
        GdkEvent* trigger = triggerEvent(root);
        gtk_menu_popup_at_rect(GTK_MENU(m_widget), root, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                               trigger);
        gdk_event_free(trigger);
        if (gtk_widget_get_visible(m_widget)) {
            const NativeModal::Scope modal;
            g_main_loop_run(loop);
        }
        g_signal_handler_disconnect(m_widget, done);
        g_main_loop_unref(loop);
        g_main_context_iteration(nullptr, FALSE);
    }
    Command* chosen = g_context.chosen;
    g_context = {};
    // The choice may have changed what the active window's bar shows.
    if (active && !activeAlive.expired())
        if (GtkWindow* native = GtkWindowOf(active->windowId()))
            if (auto* bar = static_cast<GtkMenuPrivate*>(g_object_get_data(G_OBJECT(native), kWindowMenuBar)))
                bar->menu().populate();
    return chosen;
}

// The event that opens the menu: the one being handled, or, for a menu
// opened from a posted task, a press made of the last press seen (or the
// pointer's state and the time of the user's last action). Without it the
// menu would take the release of the button that asked for it as a click
// beside it and close at once.
GdkEvent* GtkMenuPrivate::triggerEvent(GdkWindow* root)
{
    // The event being handled may be an older one around a nested loop
    // (the key that opened a dialog runs that dialog's loop): a press
    // seen since is the one that asked for the menu.
    if (GdkEvent* current = gtk_get_current_event()) {
        if (g_lastPress.time == 0 || gdk_event_get_time(current) >= g_lastPress.time)
            return current;
        gdk_event_free(current);
    }
    GdkDisplay* display = gdk_window_get_display(root);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    GdkModifierType state = GdkModifierType(0);
    if (pointer)
        gdk_device_get_state(pointer, root, nullptr, &state);
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(root));
    e->button.send_event = TRUE;
    e->button.state = state;
    if (g_lastPress.time != 0) {
        e->button.time = g_lastPress.time;
        e->button.button = g_lastPress.button;
    } else {
        e->button.time = GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_user_time(display) : GDK_CURRENT_TIME;
        e->button.button = (state & GDK_BUTTON3_MASK) ? 3 : (state & GDK_BUTTON1_MASK) ? 1 : 0;
    }
    if (pointer)
        gdk_event_set_device(e, pointer);
    return e;
}

// An item chosen: in a pop-up run by exec it is the choice, anywhere else
// its command is posted.
void GtkMenuPrivate::onActivate(GtkMenuItem* mi, gpointer data)
{
    auto* d = static_cast<ItemData*>(data);
    if (GTK_IS_CHECK_MENU_ITEM(mi)) {
        // The command decides the check mark, not the click.
        g_signal_handler_block(mi, d->handler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mi), d->command->isChecked());
        g_signal_handler_unblock(mi, d->handler);
    }
    if (g_context.active)
        g_context.chosen = d->command;
    else
        d->command->triggered.post();
}

// Distance from the menu's top to the item.
int GtkMenuPrivate::itemOffset(GtkWidget* target) const
{
    GtkStyleContext* style = gtk_widget_get_style_context(m_widget);
    GtkBorder padding, border;
    gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
    int offset = padding.top + border.top;
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_widget));
    for (GList* l = children; l && l->data != target; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(w))
            continue;
        int h = 0;
        gtk_widget_get_preferred_height(w, nullptr, &h);
        offset += h;
    }
    g_list_free(children);
    return offset;
}

} // namespace ui
