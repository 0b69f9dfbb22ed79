#include "platform/NativeWindowGtk.h"

#include "core/ScopeGuard.h"
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/ControlsArea.h"
#include "platform/DragDrop.h"
#include "platform/EventTranslation.h"
#include "platform/GuardedCallback.h"
#include "platform/NativeMenu.h"
#include "platform/NativeModal.h"
#include "platform/Screens.h"
#include "platform/XProperty.h"
#include "ui/NWidget.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <vector>

namespace {

const char* const kOwnerKey = "ferrowin-window";
// Marks the box of a view-hosted window inside its host.
const char* const kHostedKey = "ferrowin-hosted-window";

// The floating windows (modeless dialogs), which hide while no window of the
// program is active.
std::vector<NativeWindowGtk*>& floatingWindows()
{
    static std::vector<NativeWindowGtk*> list;
    return list;
}
guint g_activityTimer = 0;
int g_inputOpcode = -1; // of the X input extension, whose focus events GDK reads
// One of the program's windows has had the keyboard since the program started.
bool g_hadKeyboard = false;

NativeWindowGtk* self(gpointer data) { return static_cast<NativeWindowGtk*>(data); }
ui::Window* ownerOf(gpointer data) { return self(data)->owner(); }

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        w->d_func()->closeRequest();
    return TRUE; // the native window is only ever hidden
}

gboolean onKeyPress(GtkWidget*, GdkEventKey* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateKeyDown(*w, *e);
    return TRUE;
}

gboolean onKeyRelease(GtkWidget*, GdkEventKey* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateKeyUp(*w, *e);
    return TRUE;
}

gboolean onButtonPress(GtkWidget* view, GdkEventButton* e, gpointer data)
{
    ui::Window* w = ownerOf(data);
    if (!w)
        return TRUE;
    if (e->type == GDK_BUTTON_PRESS)
        w->d_func()->popup_onWindowClicked();
    if (!gtk_widget_has_focus(view))
        gtk_widget_grab_focus(view);
    // A window without a title moves by a press that no widget takes.
    if (self(data)->titleRemoved() && e->type == GDK_BUTTON_PRESS && e->button == 1
        && !w->hitTest({static_cast<float>(e->x), static_cast<float>(e->y)})) {
        if (GtkWindow* top = GtkWindowOf(w->windowId()))
            gtk_window_begin_move_drag(top, 1, static_cast<int>(e->x_root), static_cast<int>(e->y_root), e->time);
        return TRUE;
    }
    TranslateMouseDown(*w, *e);
    return TRUE;
}

gboolean onButtonRelease(GtkWidget*, GdkEventButton* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateMouseUp(*w, *e);
    return TRUE;
}

gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateMouseMoved(*w, *e);
    return TRUE;
}

gboolean onScroll(GtkWidget*, GdkEventScroll* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateScrollWheel(*w, *e);
    return TRUE;
}

gboolean onDrawSignal(GtkWidget* view, cairo_t* cr, gpointer data)
{
    if (!qv::guarded("onDrawSignal", [&] { self(data)->onDraw(cr); })) {
        // Nothing of a failed paint stays: the window's background as GTK
        // drew it before the view is drawn again over the dirty area.
        GtkWidget* top = gtk_widget_get_toplevel(view);
        int x = 0, y = 0;
        if (top && top != view && gtk_widget_translate_coordinates(view, top, 0, 0, &x, &y))
            gtk_render_background(gtk_widget_get_style_context(top), cr, -x, -y, gtk_widget_get_allocated_width(top),
                                  gtk_widget_get_allocated_height(top));
    }
    return TRUE;
}

void onSetFocusSignal(GtkWindow*, GtkWidget* next, gpointer data) { self(data)->onSetFocus(next); }
void onHostSetFocusSignal(GtkWindow*, GtkWidget* next, gpointer data) { self(data)->onHostSetFocus(next); }
void onHierarchySignal(GtkWidget*, GtkWidget*, gpointer data) { self(data)->onHostChanged(); }

gboolean onFocusInSignal(GtkWidget*, GdkEventFocus*, gpointer data)
{
    self(data)->onFocusIn();
    return FALSE;
}

gboolean onFocusOutSignal(GtkWidget*, GdkEventFocus*, gpointer data)
{
    self(data)->onFocusOut();
    return FALSE;
}

gboolean onWindowStateSignal(GtkWidget*, GdkEventWindowState* e, gpointer data)
{
    self(data)->onWindowState(e->changed_mask, e->new_window_state);
    return FALSE;
}

gboolean onConfigureSignal(GtkWidget*, GdkEventConfigure*, gpointer data)
{
    self(data)->onConfigured();
    return FALSE;
}

void onFixedAllocate(GtkWidget*, GdkRectangle* a, gpointer data) { self(data)->onControlsAllocated(a); }

// Whether a window manager runs on the window's screen: one that names
// itself on the window that _NET_SUPPORTING_WM_CHECK on the root window
// gives (GDK says "unknown" while it finds none). GDK keeps the manager it
// found until that window goes, and asks again while it knows of none, so
// this is cheap enough for every press and follows a manager that starts or
// stops while the program runs. Elsewhere than on X a compositor always
// manages the windows.
bool windowManagerRuns(GdkWindow* gw)
{
    if (!GDK_IS_X11_WINDOW(gw))
        return true;
    const char* name = gdk_x11_screen_get_window_manager_name(gdk_window_get_screen(gw));
    return name && std::strcmp(name, "unknown") != 0;
}

// Where the X keyboard focus is, for a window of the program with no window
// manager running.
enum class KeyboardFocus
{
    Own, // on the window itself or a window inside it
    FollowsPointer, // on no window: the keys go to the window under the pointer (PointerRoot)
    Elsewhere, // on another window, on the root window (as after the window that held it closed), or none
};

// Whether an X window is the toplevel's own or one inside it: a window
// manager that hands the focus over (WM_TAKE_FOCUS), or one that does not
// name itself, has GDK put the focus on its focus window inside the toplevel.
bool XWindowLiesIn(GdkWindow* toplevel, ::Window xwindow)
{
    if (!toplevel || !GDK_IS_X11_WINDOW(toplevel))
        return false;
    ::Display* display = GDK_WINDOW_XDISPLAY(toplevel);
    const ::Window own = GDK_WINDOW_XID(toplevel);
    GdkDisplay* gdisplay = gdk_window_get_display(toplevel);
    gdk_x11_display_error_trap_push(gdisplay);
    bool inside = false;
    for (::Window w = xwindow; w != None && w != PointerRoot && !inside;) {
        inside = w == own;
        ::Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        w = w == root ? None : parent;
    }
    gdk_x11_display_error_trap_pop_ignored(gdisplay);
    return inside;
}

KeyboardFocus keyboardFocusOf(GdkWindow* gw)
{
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(GDK_WINDOW_XDISPLAY(gw), &focus, &revert);
    if (focus == PointerRoot)
        return KeyboardFocus::FollowsPointer;
    return XWindowLiesIn(gw, focus) ? KeyboardFocus::Own : KeyboardFocus::Elsewhere;
}

// Whether the X window is another program's: neither one of the program's
// windows nor inside one (as GDK's focus window inside a toplevel is), nor
// the root window. A window that has gone meanwhile (a dialog of the
// program just closed) tells nothing, and counts as none.
bool isAnotherProgramsWindow(GdkDisplay* display, ::Window w, ::Window root)
{
    if (w == None || w == root)
        return false;
    ::Display* x = GDK_DISPLAY_XDISPLAY(display);
    bool other = true;
    gdk_x11_display_error_trap_push(display);
    while (other && w != None && w != root) {
        ::Window top = None, parent = None, *children = nullptr;
        unsigned count = 0;
        other = gdk_x11_window_lookup_for_display(display, w) == nullptr
                && XQueryTree(x, w, &top, &parent, &children, &count);
        if (children)
            XFree(children);
        w = parent;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return other;
}

// Whether the user has gone from the program to another one: the program
// has had the keyboard, none of its windows has it now, and the window
// manager's active window is a window of another program (without a
// manager that names it: the window with the X input focus).
bool userWorksElsewhere(GdkWindow* gw)
{
    if (!g_hadKeyboard || !GDK_IS_X11_WINDOW(gw))
        return false;
    bool active = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !active; l = l->next)
        active = gtk_window_is_active(GTK_WINDOW(l->data));
    g_list_free(tops);
    if (active)
        return false;
    GdkDisplay* display = gdk_window_get_display(gw);
    GdkScreen* screen = gdk_window_get_screen(gw);
    ::Display* x = GDK_DISPLAY_XDISPLAY(display);
    const ::Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(screen));
    ::Window focus = None;
    if (gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
        gdk_x11_display_error_trap_push(display);
        const std::vector<long> active = XPropertyItems(
            x, root, gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW, 1);
        gdk_x11_display_error_trap_pop_ignored(display);
        if (active.size() == 1)
            focus = static_cast<::Window>(active[0]);
    } else {
        int revert = 0;
        XGetInputFocus(x, &focus, &revert);
        if (focus == PointerRoot)
            focus = None;
    }
    return isAnotherProgramsWindow(display, focus, root);
}

// How a window shown while the user works in another program keeps from
// taking the keyboard. Mapped with a user time of 0 it asks the manager not
// to focus it, which metacity and most managers follow, leaving it behind
// the active window. Openbox does not focus it either, but raises it over
// the active window, and its parent with it; a dialog whose parent is not
// active it leaves behind on its own, by the time of the user's last action
// in the program that the dialog carries.
bool asksNotToBeFocused(GtkWindow* window)
{
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gw || !GDK_IS_X11_WINDOW(gw) || !gtk_window_get_transient_for(window))
        return true;
    const char* name = gdk_x11_screen_get_window_manager_name(gdk_window_get_screen(gw));
    return !(name && std::strcmp(name, "Openbox") == 0);
}

// The time of the user's last press or key in the program, for a request to
// activate one of its windows; the server's time now while there has been
// none (as at the start, with the window the user has just asked for).
guint32 userActionTime(GtkWidget* window)
{
    GdkDisplay* display = gtk_widget_get_display(window);
    if (!GDK_IS_X11_DISPLAY(display))
        return gtk_get_current_event_time();
    if (const guint32 time = gdk_x11_display_get_user_time(display))
        return time;
    gtk_widget_realize(window);
    GdkWindow* gw = gtk_widget_get_window(window);
    return gw ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
}

void onWindowPressed(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer data)
{
    GtkGesture* g = GTK_GESTURE(gesture);
    const GdkEvent* e = gtk_gesture_get_last_event(g, gtk_gesture_get_last_updated_sequence(g));
    self(data)->onPressed(e ? gdk_event_get_time(e) : GDK_CURRENT_TIME);
}

gboolean onQueryTooltipSignal(GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip, gpointer data)
{
    return self(data)->onQueryTooltip(x, y, tooltip) ? TRUE : FALSE;
}

} // namespace

NativeWindowGtk::NativeWindowGtk(ui::Window& owner, int kind, WindowId parent) : m_owner(&owner), m_kind(kind)
{
    ui::WindowPrivate* d = owner.d_func();
    GtkWindow* parentWindow = GtkWindowOf(parent);
    if (kind != ui::ViewHostedWindow) {
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(m_window);
        g_object_set_data(G_OBJECT(m_window), kOwnerKey, this);
        GtkWindow* win = GTK_WINDOW(m_window);
        if (parentWindow)
            gtk_window_set_transient_for(win, parentWindow);
        switch (kind) {
        case ui::PopupWindowKind:
            // A toplevel (not GTK_WINDOW_POPUP) so that it can take the
            // keyboard focus; a group of its own so that a modal dialog's
            // grab does not keep input from it.
            gtk_window_set_decorated(win, FALSE);
            gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_POPUP_MENU);
            gtk_window_set_keep_above(win, TRUE);
            gtk_window_set_skip_taskbar_hint(win, TRUE);
            gtk_window_set_skip_pager_hint(win, TRUE);
            m_group = gtk_window_group_new();
            gtk_window_group_add_window(m_group, win);
            break;
        case ui::SplashWindow:
            gtk_window_set_decorated(win, FALSE);
            gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
            gtk_window_set_keep_above(win, TRUE);
            gtk_window_set_skip_taskbar_hint(win, TRUE);
            gtk_widget_set_opacity(m_window, 0.98);
            break;
        case ui::DialogWindow:
            gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
            break;
        default:
            break;
        }
    }

    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(m_box);
    m_fixed = NewControlsArea();
    gtk_widget_set_hexpand(m_fixed, TRUE);
    gtk_widget_set_vexpand(m_fixed, TRUE);
    m_view = gtk_drawing_area_new();
    gtk_widget_set_can_focus(m_view, TRUE);
    gtk_widget_set_has_tooltip(m_view, TRUE);
    LetPressesThroughToolTips();
    gtk_widget_add_events(m_view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK
                                      | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK
                                      | GDK_KEY_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK
                                      | GDK_FOCUS_CHANGE_MASK);
    gtk_fixed_put(GTK_FIXED(m_fixed), m_view, 0, 0);
    gtk_box_pack_end(GTK_BOX(m_box), m_fixed, TRUE, TRUE, 0);
    gtk_widget_show_all(m_box);

    if (kind == ui::ViewHostedWindow) {
        m_ownsWindow = false;
        g_object_set_data(G_OBJECT(m_box), kHostedKey, this);
        if (GtkWidget* host = reinterpret_cast<GtkWidget*>(d->hostView); host && GTK_IS_CONTAINER(host))
            gtk_container_add(GTK_CONTAINER(host), m_box);
        // The host's toplevel reports the focus moves into and out of the box.
        onHostChanged();
        g_signal_connect(m_box, "hierarchy-changed", GUARDED_CALLBACK(onHierarchySignal), this);
    } else {
        gtk_container_add(GTK_CONTAINER(m_window), m_box);
        gtk_widget_grab_focus(m_view);
        g_signal_connect(m_window, "delete-event", GUARDED_CALLBACK_OR(onDelete, TRUE), this);
        g_signal_connect_after(m_window, "set-focus", GUARDED_CALLBACK(onSetFocusSignal), this);
        g_signal_connect_after(m_window, "focus-in-event", GUARDED_CALLBACK(onFocusInSignal), this);
        g_signal_connect_after(m_window, "focus-out-event", GUARDED_CALLBACK(onFocusOutSignal), this);
        g_signal_connect(m_window, "window-state-event", GUARDED_CALLBACK(onWindowStateSignal), this);
        g_signal_connect(m_window, "configure-event", GUARDED_CALLBACK(onConfigureSignal), this);
        // Sees every press into the window before its widgets do, and lets
        // it go on to them.
        m_press = gtk_gesture_multi_press_new(m_window);
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_press), 0);
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_press), GTK_PHASE_CAPTURE);
        g_signal_connect(m_press, "pressed", GUARDED_CALLBACK(onWindowPressed), this);
    }

    g_signal_connect(m_view, "key-press-event", GUARDED_CALLBACK_OR(onKeyPress, TRUE), this);
    g_signal_connect(m_view, "key-release-event", GUARDED_CALLBACK_OR(onKeyRelease, TRUE), this);
    g_signal_connect(m_view, "button-press-event", GUARDED_CALLBACK_OR(onButtonPress, TRUE), this);
    g_signal_connect(m_view, "button-release-event", GUARDED_CALLBACK_OR(onButtonRelease, TRUE), this);
    g_signal_connect(m_view, "motion-notify-event", GUARDED_CALLBACK_OR(onMotion, TRUE), this);
    g_signal_connect(m_view, "scroll-event", GUARDED_CALLBACK_OR(onScroll, TRUE), this);
    g_signal_connect(m_view, "draw", G_CALLBACK(onDrawSignal), this);
    g_signal_connect(m_view, "query-tooltip", GUARDED_CALLBACK(onQueryTooltipSignal), this);
    g_signal_connect_after(m_fixed, "size-allocate", GUARDED_CALLBACK(onFixedAllocate), this);
    ConnectDropTarget(m_view, owner);

    AppRegisterWindow(m_owner, kind == ui::TopLevelWindow);
    m_registered = true;
}

NativeWindowGtk::~NativeWindowGtk() { destroy(); }

void NativeWindowGtk::destroy()
{
    if (!m_box)
        return;
    unregister();
    setFloating(false);
    g_signal_handlers_disconnect_by_data(m_box, this);
    if (!m_ownsWindow)
        detachHost();
    if (m_focus)
        g_object_remove_weak_pointer(G_OBJECT(m_focus), reinterpret_cast<gpointer*>(&m_focus));
    m_focus = nullptr;
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(m_fixed, this);
    DisconnectDropTarget(m_view);
    m_tips.clear();
    if (m_press) {
        g_signal_handlers_disconnect_by_data(m_press, this);
        g_object_unref(m_press);
        m_press = nullptr;
    }
    endHandOver();
    if (m_ownsWindow && m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_object_set_data(G_OBJECT(m_window), kOwnerKey, nullptr);
        gtk_widget_destroy(m_window);
        g_object_unref(m_window);
    } else if (GtkWidget* host = gtk_widget_get_parent(m_box)) {
        g_object_set_data(G_OBJECT(m_box), kHostedKey, nullptr);
        gtk_container_remove(GTK_CONTAINER(host), m_box);
    }
    g_object_unref(m_box);
    if (m_group)
        g_object_unref(m_group);
    m_group = nullptr;
    m_window = nullptr;
    m_box = nullptr;
    m_fixed = nullptr;
    m_view = nullptr;
    m_owner = nullptr;
}

WindowId NativeWindowGtk::windowId() const { return WindowIdOf(m_window); }
WidgetId NativeWindowGtk::widgetId() const { return reinterpret_cast<WidgetId>(m_view); }

void NativeWindowGtk::show(bool show)
{
    if (!m_window || !m_ownsWindow)
        return;
    // Asked for explicitly: no longer hidden for the program's inactivity.
    m_hiddenInactive = false;
    if (show) {
        gtk_widget_realize(m_window);
        GdkWindow* gw = gtk_widget_get_window(m_window);
        if (gw)
            gdk_window_set_functions(gw, isMinimizable() ? GDK_FUNC_ALL
                                                         : static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MINIMIZE));
        // What comes up while the user works in another program (the note
        // at the end of a background run) leaves the keyboard there.
        if (gw && userWorksElsewhere(gw)) {
            showWaitingForUser();
            return;
        }
        gtk_widget_show(m_window);
        PresentWindow(GTK_WINDOW(m_window));
    } else {
        gtk_widget_hide(m_window);
        stopWaiting();
    }
}

void NativeWindowGtk::showWaitingForUser()
{
    // A window already shown stays where it is, behind the other program.
    if (gtk_widget_get_visible(m_window))
        return;
    GtkWindow* window = GTK_WINDOW(m_window);
    m_waitingForUser = true;
    // The urgency hint has the manager show that the window waits for the
    // user, until the user comes to it.
    gtk_window_set_urgency_hint(window, TRUE);
    if (asksNotToBeFocused(window))
        gtk_window_set_focus_on_map(window, FALSE);
    gtk_widget_show(m_window);
}

void NativeWindowGtk::stopWaiting()
{
    if (!m_waitingForUser || !m_window)
        return;
    m_waitingForUser = false;
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_urgency_hint(window, FALSE);
    gtk_window_set_focus_on_map(window, TRUE);
}

bool NativeWindowGtk::isVisible() const
{
    if (!m_ownsWindow)
        return m_box && gtk_widget_is_visible(m_box);
    return m_window && gtk_widget_get_visible(m_window);
}

bool NativeWindowGtk::isActive() const { return m_window && gtk_window_is_active(GTK_WINDOW(m_window)); }

bool NativeWindowGtk::isDecorated() const
{
    return m_ownsWindow && m_window && gtk_window_get_decorated(GTK_WINDOW(m_window));
}

ui::Rect NativeWindowGtk::frame() const
{
    if (!m_ownsWindow) {
        const ui::Point o = m_view ? ClientOrigin(m_view) : ui::Point{};
        const ui::Size s = clientSize();
        return {o.x, o.y, s.width, s.height};
    }
    return GetWindowRect(windowId());
}

void NativeWindowGtk::setFrame(ui::Rect r)
{
    if (!m_ownsWindow) {
        if (m_box)
            gtk_widget_set_size_request(m_box, static_cast<int>(r.width), static_cast<int>(r.height));
        return;
    }
    // The frame that SetWindowRect gives: inside the work area of its
    // screen. A window that cannot be resized takes that size too, so that
    // its content does not ask for more than the screen has.
    r = FitRectInside(r, GetWorkspaceRect(FixOffScreenPoint(windowId(), r.origin())));
    if (!isResizable() && m_fixed) {
        const ui::Size dec = frameSizeForClient({0, 0});
        gtk_widget_set_size_request(m_fixed, std::max(1, static_cast<int>(r.width - dec.width)),
                                    std::max(1, static_cast<int>(r.height - dec.height)));
    }
    SetWindowRect(windowId(), r);
}

ui::Rect NativeWindowGtk::normalFrame() const
{
    const ui::Rect normal = zoomedFromFrame();
    return m_zoomed && normal.width > 0 ? normal : frame();
}

void NativeWindowGtk::setClientSize(ui::Size s)
{
    const ui::Rect f = frame();
    const ui::Size size = m_ownsWindow ? frameSizeForClient(s) : s;
    setFrame({f.x, f.y, size.width, size.height});
}

void NativeWindowGtk::setPosition(ui::Point p)
{
    if (m_ownsWindow)
        SetWindowPoint(windowId(), p);
}

void NativeWindowGtk::centerOnParent()
{
    if (!m_ownsWindow || !m_owner)
        return;
    const WindowId parent = m_owner->parentWindowId();
    const ui::Rect base = GtkWindowOf(parent) ? GetWindowRect(parent) : GetWorkspaceRect(windowId());
    const ui::Rect w = frame();
    SetWindowPoint(windowId(), ui::WindowPrivate::centeredOrigin(base, w.size(), m_owner->scaleDPI()));
}

ui::Point NativeWindowGtk::fromScreen(ui::Point p) const
{
    const ui::Point o = ClientOrigin(m_view);
    return {p.x - o.x, p.y - o.y};
}

ui::Point NativeWindowGtk::toScreen(ui::Point p) const
{
    const ui::Point o = ClientOrigin(m_view);
    return {p.x + o.x, p.y + o.y};
}

void NativeWindowGtk::invalidate(ui::Rect r)
{
    if (m_view && r.width > 0 && r.height > 0)
        gtk_widget_queue_draw_area(m_view, static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                                   static_cast<int>(std::ceil(r.width + r.x - std::floor(r.x))),
                                   static_cast<int>(std::ceil(r.height + r.y - std::floor(r.y))));
}

void NativeWindowGtk::redraw(ui::Rect r)
{
    invalidate(r);
    if (GdkWindow* gw = m_view ? gtk_widget_get_window(m_view) : nullptr) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_updates(gw, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
}

void NativeWindowGtk::performClose()
{
    // The same path as the window manager's close request, at once.
    if (m_owner)
        m_owner->d_func()->closeRequest();
}

void NativeWindowGtk::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    AppUnregisterWindow(m_owner);
}

void NativeWindowGtk::takeFocus()
{
    if (m_view && !gtk_widget_has_focus(m_view))
        gtk_widget_grab_focus(m_view);
}

void NativeWindowGtk::addToolTipArea(ui::Widget* w, ui::Rect r) { m_tips[w] = r; }
void NativeWindowGtk::removeToolTipArea(ui::Widget* w) { m_tips.erase(w); }

void NativeWindowGtk::showTip(const std::string&, ui::Point)
{
    // The toolkit draws its own tip; a native tool tip showing now gives way
    // (the query answers nothing while the toolkit's tip is up).
    if (m_view && gtk_widget_get_realized(m_view))
        gtk_widget_trigger_tooltip_query(m_view);
}

void NativeWindowGtk::applyTitle()
{
    if (m_ownsWindow && m_window)
        gtk_window_set_title(GTK_WINDOW(m_window), (m_edited ? "*" + m_title : m_title).c_str());
}

void NativeWindowGtk::setTitle(const std::string& title)
{
    m_title = title;
    applyTitle();
}

std::string NativeWindowGtk::title() const { return m_title; }

void NativeWindowGtk::setEdited(bool edited)
{
    m_edited = edited;
    applyTitle();
}

void NativeWindowGtk::removeTitle()
{
    m_titleRemoved = true;
    if (m_ownsWindow && m_window)
        gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
}

bool NativeWindowGtk::isMaximized() const
{
    return m_ownsWindow && m_window && gtk_window_is_maximized(GTK_WINDOW(m_window));
}

void NativeWindowGtk::bringToTop() { show(true); }

void NativeWindowGtk::setResizable(bool resizable)
{
    NativeWindow::setResizable(resizable);
    if (!m_ownsWindow || !m_window)
        return;
    if (!resizable) {
        const ui::Size s = clientSize();
        gtk_widget_set_size_request(m_fixed, std::max(1, static_cast<int>(s.width)),
                                    std::max(1, static_cast<int>(s.height)));
    } else {
        gtk_widget_set_size_request(m_fixed, -1, -1);
    }
    gtk_window_set_resizable(GTK_WINDOW(m_window), resizable);
}

void NativeWindowGtk::setMinClientSize(ui::Size size)
{
    if (!m_ownsWindow || !m_window)
        return;
    m_minClient = size;
    // The hints hold for the window's content: the client plus the menu bar
    // above it, which adds height only.
    GdkGeometry hints{};
    // -1: what the content asks for.
    hints.min_width = size.width > 0 ? static_cast<int>(size.width) : -1;
    int above = 0;
    if (size.height > 0 && m_box) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(m_box));
        for (GList* l = children; l; l = l->next) {
            GtkWidget* child = GTK_WIDGET(l->data);
            int low = 0, natural = 0;
            if (child != m_fixed && gtk_widget_get_visible(child)) {
                gtk_widget_get_preferred_height(child, &low, &natural);
                above += natural;
            }
        }
        g_list_free(children);
    }
    hints.min_height = size.height > 0 ? static_cast<int>(size.height) + above : -1;
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void NativeWindowGtk::setMinimizable(bool minimizable)
{
    NativeWindow::setMinimizable(minimizable);
    if (GdkWindow* gw = m_ownsWindow && m_window ? gtk_widget_get_window(m_window) : nullptr)
        gdk_window_set_functions(gw, minimizable ? GDK_FUNC_ALL
                                                 : static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MINIMIZE));
}

ui::Size NativeWindowGtk::clientSize() const
{
    if (!m_view)
        return {};
    const int w = gtk_widget_get_allocated_width(m_view);
    const int h = gtk_widget_get_allocated_height(m_view);
    if (m_width >= 0)
        return {static_cast<float>(w), static_cast<float>(h)};
    if (m_ownsWindow && m_window) {
        int ww = 0, wh = 0;
        gtk_window_get_size(GTK_WINDOW(m_window), &ww, &wh);
        return {static_cast<float>(ww), static_cast<float>(wh)};
    }
    return {};
}

ui::Size NativeWindowGtk::frameSizeForClient(ui::Size client) const
{
    if (!m_window)
        return {};
    if (!m_ownsWindow)
        return client;
    const ui::Rect f = GetWindowRect(windowId());
    return FrameSizeForClient(client, f.size(), clientSize());
}

ui::NWidget* NativeWindowGtk::focusNWidget() const
{
    if (!m_window || !GTK_IS_WINDOW(m_window))
        return nullptr;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(m_window));
    // In a host's toplevel only the focus inside this window's box counts.
    if (!m_ownsWindow && !(focus && gtk_widget_is_ancestor(focus, m_box)))
        return nullptr;
    return nwidgetOf(focus);
}

void NativeWindowGtk::setModal(bool modal)
{
    if (m_ownsWindow && m_window)
        gtk_window_set_modal(GTK_WINDOW(m_window), modal);
}

void NativeWindowGtk::setFloating(bool floating)
{
    if (!m_ownsWindow || !m_window)
        return;
    gtk_window_set_keep_above(GTK_WINDOW(m_window), floating);
    auto& list = floatingWindows();
    const auto it = std::find(list.begin(), list.end(), this);
    if (floating && it == list.end())
        list.push_back(this);
    else if (!floating && it != list.end())
        list.erase(it);
    if (!floating)
        m_hiddenInactive = false;
}

void NativeWindowGtk::scheduleActivityCheck()
{
    if (g_activityTimer || floatingWindows().empty())
        return;
    // Focus leaves one window before it enters the next: decide once both
    // reports have arrived.
    g_activityTimer = g_timeout_add(50,
                                    [](gpointer) -> gboolean {
                                        g_activityTimer = 0;
                                        qv::guarded("checkActivity", checkActivity);
                                        return G_SOURCE_REMOVE;
                                    },
                                    nullptr);
}

void NativeWindowGtk::checkActivity()
{
    bool active = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !active; l = l->next)
        active = gtk_window_is_active(GTK_WINDOW(l->data));
    g_list_free(tops);
    for (NativeWindowGtk* f : std::vector<NativeWindowGtk*>(floatingWindows())) {
        if (!active && !f->m_hiddenInactive && gtk_widget_get_visible(f->m_window)) {
            gtk_widget_hide(f->m_window);
            f->m_hiddenInactive = true;
        } else if (active && f->m_hiddenInactive) {
            f->m_hiddenInactive = false;
            // Shown without taking the focus from the window that has it.
            gtk_widget_show(f->m_window);
        }
    }
}

void NativeWindowGtk::modalPass()
{
    // The GUI task timer leaves the queue to the modal loop meanwhile. When
    // the dialog was opened by a queued task (a menu command), that timer is
    // the source running now and does not fire inside it: the pass wakes
    // itself, so that the loop drains what timers and workers queue (a typed
    // value, a repaint) without waiting for the next input event.
    NativeModal::Scope scope;
    bool woken = false;
    const guint wake = g_timeout_add(
        16,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &woken);
    gtk_main_iteration_do(TRUE);
    if (!woken)
        g_source_remove(wake);
}

bool NativeWindowGtk::attachMenuBar(ui::Menu& bar)
{
    // A view-hosted window lives inside another window's content and has no
    // bar of its own.
    if (m_menuBarAttached || !m_ownsWindow || !m_window)
        return false;
    m_menuBarAttached = ui::AttachMenuBar(bar, m_window) != nullptr;
    // The least height now counts the bar as well.
    if (m_menuBarAttached && m_minClient.height > 0)
        setMinClientSize(m_minClient);
    return m_menuBarAttached;
}

std::optional<ui::Point> NativeWindowGtk::pointerPosition() const
{
    GdkWindow* gw = m_view ? gtk_widget_get_window(m_view) : nullptr;
    if (!gw)
        return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return std::nullopt;
    double x = 0, y = 0;
    gdk_window_get_device_position_double(gw, pointer, &x, &y, nullptr);
    return ui::Point{static_cast<float>(x), static_cast<float>(y)};
}

// ---- Native signals ---------------------------------------------------------------

ui::NWidget* NativeWindowGtk::nwidgetOf(GtkWidget* w) const
{
    ui::NWidget* found = nullptr;
    for (; w && w != m_fixed && w != m_box && w != m_window; w = gtk_widget_get_parent(w)) {
        // Inside the box of a window hosted in this one: that window's
        // business.
        if (g_object_get_data(G_OBJECT(w), kHostedKey))
            return nullptr;
        if (!found)
            found = ui::NWidgetPrivate::getNWidget(reinterpret_cast<WidgetId>(w));
    }
    return found;
}

void NativeWindowGtk::onSetFocus(GtkWidget* next)
{
    GtkWidget* old = m_focus;
    if (old)
        g_object_remove_weak_pointer(G_OBJECT(old), reinterpret_cast<gpointer*>(&m_focus));
    m_focus = next;
    if (next)
        g_object_add_weak_pointer(G_OBJECT(next), reinterpret_cast<gpointer*>(&m_focus));
    if (!m_owner || old == m_window || next == m_window)
        return;
    m_owner->d_func()->onNativeFocusChanged(nwidgetOf(old), nwidgetOf(next));
}

void NativeWindowGtk::onHostSetFocus(GtkWidget* next)
{
    GtkWidget* old = m_focus;
    if (old)
        g_object_remove_weak_pointer(G_OBJECT(old), reinterpret_cast<gpointer*>(&m_focus));
    m_focus = next;
    if (next)
        g_object_add_weak_pointer(G_OBJECT(next), reinterpret_cast<gpointer*>(&m_focus));
    auto inside = [this](GtkWidget* w) { return w && m_box && (w == m_box || gtk_widget_is_ancestor(w, m_box)); };
    const bool fromHere = inside(old), toHere = inside(next);
    // Focus moves elsewhere in the host belong to the host.
    if (!m_owner || (!fromHere && !toHere))
        return;
    m_owner->d_func()->onNativeFocusChanged(fromHere ? nwidgetOf(old) : nullptr, toHere ? nwidgetOf(next) : nullptr);
}

void NativeWindowGtk::onHostChanged()
{
    GtkWidget* top = m_box ? gtk_widget_get_toplevel(m_box) : nullptr;
    if (!top || !gtk_widget_is_toplevel(top) || !GTK_IS_WINDOW(top))
        top = nullptr;
    if (top == m_window)
        return;
    detachHost();
    m_window = top;
    if (!m_window)
        return;
    g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    g_signal_connect_after(m_window, "set-focus", GUARDED_CALLBACK(onHostSetFocusSignal), this);
    m_focus = gtk_window_get_focus(GTK_WINDOW(m_window));
    if (m_focus)
        g_object_add_weak_pointer(G_OBJECT(m_focus), reinterpret_cast<gpointer*>(&m_focus));
}

void NativeWindowGtk::detachHost()
{
    if (m_focus)
        g_object_remove_weak_pointer(G_OBJECT(m_focus), reinterpret_cast<gpointer*>(&m_focus));
    m_focus = nullptr;
    if (!m_window)
        return;
    g_signal_handlers_disconnect_by_data(m_window, this);
    g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    m_window = nullptr;
}

void NativeWindowGtk::onFocusIn()
{
    g_hadKeyboard = true;
    stopWaiting();
    if (m_owner)
        m_owner->d_func()->onActivate();
    scheduleActivityCheck();
}

void NativeWindowGtk::onFocusOut()
{
    if (m_owner)
        m_owner->d_func()->onDeactivate();
    scheduleActivityCheck();
}

void NativeWindowGtk::onPressed(guint32 time)
{
    // Where a window manager runs, it decides whether a press raises the
    // window and gives it the keyboard focus (it may well only focus it).
    // With none running, the window clicked would stay behind and the keys
    // typed next would go where they went before: the program raises it
    // and gives it the focus itself. While a modal dialog runs, the presses
    // into the other windows do not come here: the application shell drops
    // them and brings the dialog in front.
    if (!m_ownsWindow || !m_window || !gtk_widget_get_mapped(m_window))
        return;
    GdkWindow* gw = gtk_widget_get_window(m_window);
    const bool active = gtk_window_is_active(GTK_WINDOW(m_window));
    if (!windowManagerRuns(gw)) {
        const KeyboardFocus focus = keyboardFocusOf(gw);
        if (active && focus == KeyboardFocus::Own)
            return;
        // Active without holding the focus, while no window holds it (as
        // when the X server starts): the keys follow the pointer into this
        // one. It only comes to the top: taking the focus, it would hear
        // that it was left and entered again, and the edit the click begins
        // would end (GTK would not hear of the focus leaving it later, were
        // that notice dropped). Active while the focus is on the root window
        // (the window that held it closed): it takes the focus without
        // hearing that it was left, so that the keys stay with it when the
        // pointer moves on.
        if (active && focus == KeyboardFocus::FollowsPointer)
            gdk_window_raise(gw);
        else if (active)
            handOverFocus(time);
        else
            PresentWindow(GTK_WINDOW(m_window), time);
        // The floating windows stay above it, as they are kept above every
        // other window.
        const auto& floating = floatingWindows();
        if (std::find(floating.begin(), floating.end(), this) == floating.end())
            for (NativeWindowGtk* f : floating)
                if (gtk_widget_get_mapped(f->m_window))
                    gdk_window_raise(gtk_widget_get_window(f->m_window));
    }
    // The window hears that it is active only once the press has moved the
    // focus (into the list clicked), and would then put back the focus it
    // had when it was left. It puts it back now, as it does when it is
    // activated before the press arrives, and not again then.
    if (active || !m_owner)
        return;
    ui::WindowPrivate* d = m_owner->d_func();
    const ui::NWidget* focused = d->focusNWidget();
    if (!(focused && (focused->flags() & ui::NWidget::InPlaceEditor)))
        d->restoreFocus();
    d->savedFocus.reset();
}

void NativeWindowGtk::handOverFocus(guint32 time)
{
    // The server tells the window that the pointer's focus left it before
    // it tells that the focus came in, and GTK would report both: the
    // window's own notice of the first, which the requests that give it the
    // focus cause, is dropped before GDK reads it.
    endHandOver();
    GdkWindow* gw = gtk_widget_get_window(m_window);
    ::Display* display = GDK_WINDOW_XDISPLAY(gw);
    if (g_inputOpcode < 0) {
        int event = 0, error = 0;
        if (!XQueryExtension(display, "XInputExtension", &g_inputOpcode, &event, &error))
            g_inputOpcode = 0;
    }
    m_handOverFrom = NextRequest(display);
    PresentWindow(GTK_WINDOW(m_window), time);
    m_handOverTo = NextRequest(display);
    m_handOver = GDK_WINDOW(g_object_ref(gw));
    gdk_window_add_filter(m_handOver, filterHandOver, this);
}

void NativeWindowGtk::endHandOver()
{
    if (!m_handOver)
        return;
    gdk_window_remove_filter(m_handOver, filterHandOver, this);
    g_object_unref(m_handOver);
    m_handOver = nullptr;
}

GdkFilterReturn NativeWindowGtk::filterHandOver(GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    NativeWindowGtk* w = self(data);
    const XEvent* e = static_cast<const XEvent*>(xevent);
    if (!w->m_handOver || e->xany.serial < w->m_handOverFrom)
        return GDK_FILTER_CONTINUE;
    // Past the requests: all they caused has come.
    if (e->xany.serial >= w->m_handOverTo) {
        w->endHandOver();
        return GDK_FILTER_CONTINUE;
    }
    bool pointerLeft = false;
    ::Window window = None;
    if (e->type == FocusOut) {
        pointerLeft = e->xfocus.detail == NotifyPointer;
        window = e->xfocus.window;
    } else if (e->type == GenericEvent && e->xcookie.extension == g_inputOpcode && e->xcookie.evtype == XI_FocusOut
               && e->xcookie.data) {
        const auto* f = static_cast<const XIFocusOutEvent*>(e->xcookie.data);
        pointerLeft = f->detail == XINotifyPointer;
        window = f->event;
    }
    return pointerLeft && window == GDK_WINDOW_XID(w->m_handOver) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

void NativeWindowGtk::onWindowState(GdkWindowState changed, GdkWindowState state)
{
    const int zoom = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
    if (!m_owner || !(changed & zoom))
        return;
    m_zoomed = state & zoom;
    if (m_zoomed)
        m_owner->d_func()->onZoomed(zoomedFromFrame());
    else
        m_owner->d_func()->onZoomed(std::nullopt);
}

void NativeWindowGtk::noteNormalFrame()
{
    if (!m_ownsWindow || !m_window || !gtk_widget_get_mapped(m_window) || m_zoomed || isMaximized()
        || (gdk_window_get_state(gtk_widget_get_window(m_window)) & GDK_WINDOW_STATE_FULLSCREEN))
        return;
    const std::optional<ui::Rect> f = GetNormalWindowRect(windowId());
    if (!f)
        return;
    GdkWindow* gw = gtk_widget_get_window(m_window);
    const NotedFrame noted{*f, gdk_window_get_width(gw), gdk_window_get_height(gw)};
    if (noted.clientWidth != m_noted.clientWidth || noted.clientHeight != m_noted.clientHeight)
        m_notedBefore = m_noted;
    m_noted = noted;
}

ui::Rect NativeWindowGtk::zoomedFromFrame() const
{
    // A manager that resizes the window before it marks it maximised
    // (openbox) lets a frame be noted in between, whose client has the
    // maximised size: the one to come back to is the one before. Where the
    // manager marks the window first (metacity), its resize has not come yet
    // as the mark is heard, and comes while the window is maximised.
    GdkWindow* gw = m_window ? gtk_widget_get_window(m_window) : nullptr;
    const bool notedMaximised = gw && m_noted.clientWidth == gdk_window_get_width(gw)
                                && m_noted.clientHeight == gdk_window_get_height(gw);
    return notedMaximised && m_notedBefore.frame.width > 0 ? m_notedBefore.frame : m_noted.frame;
}

void NativeWindowGtk::onConfigured()
{
    // Moved, resized, or framed by the window manager (which moves the
    // window into its frame without resizing it).
    noteNormalFrame();
    if (m_zoomed && m_owner)
        m_owner->d_func()->onZoomed(zoomedFromFrame());
}

void NativeWindowGtk::onViewAllocated(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    noteNormalFrame();
    if (m_owner)
        m_owner->d_func()->onResize({static_cast<float>(width), static_cast<float>(height)});
}

void NativeWindowGtk::onControlsAllocated(GtkAllocation* a)
{
    // The paint view fills the controls' area; the controls lie above it.
    // The area has just given the view its own request (a pixel), as it does
    // to every child, so the view's allocations are not the window's size:
    // only the area's is. Laid out at that passing pixel, every control would
    // shrink and grow back on each allocation of the window (a list's new
    // size ends its in-place editor).
    GtkAllocation full = *a;
    gtk_widget_size_allocate(m_view, &full);
    onViewAllocated(full.width, full.height);
}

void NativeWindowGtk::onDraw(cairo_t* cr)
{
    if (!m_owner)
        return;
    ui::WindowPrivate* d = m_owner->d_func();
    if (d->dismissed)
        return;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const ui::Rect dirty{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                         static_cast<float>(y2 - y1)};
    ui::ScopedDrawContext scope(cr);
    ui::Painter& p = d->painter;
    p.beginDraw();
    // Ended also when the paint throws: the context's saved states are
    // restored and the painter lets go of it.
    const qv::scope_guard end([&p] { p.endDraw(); });
    d->paint(p, dirty);
}

bool NativeWindowGtk::onQueryTooltip(int x, int y, GtkTooltip* tooltip)
{
    if (m_owner && !m_owner->d_func()->tip.text.empty())
        return false;
    // The innermost widget under the point with a tip answers: a panel or
    // tool bar around a button has an area of its own, often without a tip.
    std::string text;
    ui::Rect area{};
    for (const auto& [w, r] : m_tips) {
        if (x < r.x || y < r.y || x > r.x + r.width || y > r.y + r.height)
            continue;
        if (!w->isVisible() || !w->isEnabled())
            continue;
        if (!text.empty() && r.width * r.height >= area.width * area.height)
            continue;
        std::string tip = TrimTipText(w->tip());
        if (tip.empty())
            continue;
        text = std::move(tip);
        area = r;
    }
    if (text.empty())
        return false;
    gtk_tooltip_set_text(tooltip, text.c_str());
    const GdkRectangle rect{static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.width),
                            static_cast<int>(area.height)};
    gtk_tooltip_set_tip_area(tooltip, &rect);
    return true;
}

// ---- Free functions ---------------------------------------------------------------

namespace {

GtkWidget* asWidget(WidgetId id) { return reinterpret_cast<GtkWidget*>(id); }

void installNWidgetBackend()
{
    ui::NWidgetBackend b;
    b.focus = [](WidgetId v) { gtk_widget_grab_focus(asWidget(v)); };
    b.invalidate = [](WidgetId v) { gtk_widget_queue_draw(asWidget(v)); };
    b.show = [](WidgetId v, bool s) { gtk_widget_set_visible(asWidget(v), s); };
    b.enable = [](WidgetId v, bool e) { gtk_widget_set_sensitive(asWidget(v), e); };
    b.setFrame = [](WidgetId v, ui::Rect r) {
        GtkWidget* w = asWidget(v);
        if (GtkWidget* parent = gtk_widget_get_parent(w); parent && GTK_IS_FIXED(parent))
            gtk_fixed_move(GTK_FIXED(parent), w, static_cast<int>(r.x), static_cast<int>(r.y));
        gtk_widget_set_size_request(w, std::max(1, static_cast<int>(r.width)), std::max(1, static_cast<int>(r.height)));
        // Placed from inside the window's own allocation (the layout follows
        // the paint view's size), the queued resize would come too late: the
        // controls' area has already allocated its children. Allocate the
        // control in place as well.
        if (GtkWidget* parent = gtk_widget_get_parent(w);
            parent && GTK_IS_FIXED(parent) && gtk_widget_get_visible(w) && gtk_widget_get_realized(parent)) {
            GtkAllocation area;
            gtk_widget_get_allocation(parent, &area);
            int minWidth = 0, minHeight = 0, natural = 0;
            gtk_widget_get_preferred_width(w, &minWidth, &natural);
            gtk_widget_get_preferred_height(w, &minHeight, &natural);
            GtkAllocation a{static_cast<int>(r.x), static_cast<int>(r.y),
                            std::max({1, minWidth, static_cast<int>(r.width)}),
                            std::max({1, minHeight, static_cast<int>(r.height)})};
            if (!gtk_widget_get_has_window(parent)) {
                a.x += area.x;
                a.y += area.y;
            }
            gtk_widget_size_allocate(w, &a);
        }
    };
    b.detach = [](WidgetId v) {
        GtkWidget* w = asWidget(v);
        if (GtkWidget* parent = gtk_widget_get_parent(w))
            gtk_container_remove(GTK_CONTAINER(parent), w);
    };
    ui::SetNWidgetBackend(std::move(b));
}

} // namespace

void InstallNativeWindowMaker()
{
    ui::NativeWindow::setMaker([](ui::Window& owner, int kind, WindowId parent) -> std::unique_ptr<ui::NativeWindow> {
        if (!PlatformInitGtk())
            return nullptr;
        return std::make_unique<NativeWindowGtk>(owner, kind, parent);
    });
    installNWidgetBackend();
}

bool HoldsXKeyboardFocus(GdkWindow* toplevel)
{
    if (!toplevel || !GDK_IS_X11_WINDOW(toplevel))
        return false;
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(GDK_WINDOW_XDISPLAY(toplevel), &focus, &revert);
    return XWindowLiesIn(toplevel, focus);
}

void PresentWindow(GtkWindow* window, guint32 time)
{
    if (!window)
        return;
    gtk_window_present_with_time(window, time ? time : userActionTime(GTK_WIDGET(window)));
}

GtkWindow* GtkWindowOf(WindowId id)
{
    GtkWidget* w = reinterpret_cast<GtkWidget*>(id);
    return w && GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
}

WindowId WindowIdOf(GtkWidget* window) { return reinterpret_cast<WindowId>(window); }

ui::Window* ToolkitWindowOf(WindowId id)
{
    GtkWindow* w = GtkWindowOf(id);
    auto* native = w ? static_cast<NativeWindowGtk*>(g_object_get_data(G_OBJECT(w), kOwnerKey)) : nullptr;
    return native ? native->owner() : nullptr;
}

GtkWidget* ContentViewOf(const ui::Window& window) { return reinterpret_cast<GtkWidget*>(window.widgetId()); }

namespace {
NativeWindowGtk* nativeOf(const ui::Window& window)
{
    return dynamic_cast<NativeWindowGtk*>(window.d_func()->native.get());
}
} // namespace

GtkWidget* NativeControlsOf(const ui::Window& window)
{
    NativeWindowGtk* n = nativeOf(window);
    return n ? n->controls() : nullptr;
}

GtkWidget* MenuBarBoxOf(const ui::Window& window)
{
    NativeWindowGtk* n = nativeOf(window);
    return n ? n->box() : nullptr;
}

ui::Size FrameSizeForClient(ui::Size client, ui::Size frame, ui::Size window)
{
    const float dw = std::max(0.0f, frame.width - window.width);
    const float dh = std::max(0.0f, frame.height - window.height);
    return {client.width + dw, client.height + dh};
}

std::string TrimTipText(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

namespace {

// GTK makes its tool-tip windows itself. Each one gets an empty input shape
// as it is realized, so that the X server hands presses and motion over a
// shown tip to the window beneath it; GTK gives a window of its own
// decoration its whole area back as input shape on every size allocation,
// so the shape is emptied again after each one and when it is mapped.
void dropInputShape(GtkWidget* window)
{
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(window, none);
    cairo_region_destroy(none);
}

// A tool-tip window from now on keeps no input shape (once per window).
void keepWithoutInput(GObject* object)
{
    static const char* const kDone = "ferrowin-tip-without-input";
    if (!object || !GTK_IS_WINDOW(object) || g_object_get_data(object, kDone))
        return;
    GtkWindow* window = GTK_WINDOW(object);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP
        || gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP)
        return;
    g_object_set_data(object, kDone, GINT_TO_POINTER(1));
    g_signal_connect_after(object, "size-allocate", G_CALLBACK(+[](GtkWidget* w, GdkRectangle*, gpointer) {
                               dropInputShape(w);
                           }),
                           nullptr);
    g_signal_connect_after(object, "map", G_CALLBACK(+[](GtkWidget* w, gpointer) { dropInputShape(w); }), nullptr);
    dropInputShape(GTK_WIDGET(window));
}

gboolean onRealizeHook(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0]))
        keepWithoutInput(static_cast<GObject*>(g_value_get_object(&values[0])));
    return TRUE;
}

} // namespace

void LetPressesThroughToolTips()
{
    static const bool installed = [] {
        gpointer widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
        g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, onRealizeHook, nullptr, nullptr);
        g_type_class_unref(widgetClass);
        // A tip window GTK realized before now.
        GList* windows = gtk_window_list_toplevels();
        for (GList* i = windows; i; i = i->next)
            if (gtk_widget_get_realized(GTK_WIDGET(i->data)))
                keepWithoutInput(G_OBJECT(i->data));
        g_list_free(windows);
        return true;
    }();
    (void)installed;
}
