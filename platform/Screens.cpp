#include "platform/Screens.h"
#include "ui/PointerBackend.h"

#include "platform/AppShell.h"
#include "platform/NativeWindowGtk.h"
#include "platform/XProperty.h"
#include "ui/WaitCursor.h"
#include "ui/Window.h"
#include "ui/WindowPlacement.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <array>
#include <chrono>
#include <cmath>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

bool g_mouse_hidden = false;
const char* g_cursor = "default";
ui::Point g_cascadePoint{50, 50};
// Whether a window has been cascaded in this run.
bool g_cascaded = false;
const char* const kNoCursorRects = "ferrowin-no-cursor-rects";

ui::Rect toRect(const GdkRectangle& r)
{
    return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
            static_cast<float>(r.height)};
}

GdkMonitor* monitorAt(ui::Point p)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle g;
        gdk_monitor_get_geometry(m, &g);
        if (toRect(g).contains(p))
            return m;
    }
    return nullptr;
}

GdkMonitor* primaryMonitor()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    if (GdkMonitor* m = gdk_display_get_primary_monitor(display))
        return m;
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

GdkMonitor* monitorOf(WindowId id)
{
    GtkWindow* w = GtkWindowOf(id);
    GdkWindow* gw = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    if (gw)
        if (GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_display_get_default(), gw))
            return m;
    if (w && !gw) {
        int x = 0, y = 0;
        gtk_window_get_position(w, &x, &y);
        if (GdkMonitor* m = monitorAt({static_cast<float>(x), static_cast<float>(y)}))
            return m;
    }
    return primaryMonitor();
}

ui::Rect workArea(GdkMonitor* m)
{
    if (!m)
        return {0, 0, 0, 0};
    GdkRectangle r;
    gdk_monitor_get_workarea(m, &r);
    return toRect(r);
}

GdkDevice* pointer()
{
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
}

// The longest a window manager takes to say the frame it will put around a
// window; one that has not answered by then is taken to put none.
constexpr int kExtentsAnswerMs = 2000;

// Left, right, top and bottom, as _NET_FRAME_EXTENTS holds them.
using Extents = std::array<long, 4>;

struct ExtentsAnswer
{
    ::Window window;
    Atom atom;
    bool seen;
};

// Notes the manager's answer among the queued events and leaves every event
// queued for GDK.
Bool noteExtentsAnswer(Display*, XEvent* e, XPointer data)
{
    auto* a = reinterpret_cast<ExtentsAnswer*>(data);
    if (e->type == PropertyNotify && e->xproperty.window == a->window && e->xproperty.atom == a->atom)
        a->seen = true;
    return False;
}

// The window's _NET_FRAME_EXTENTS, when set.
std::optional<Extents> frameExtentsProperty(Display* x, ::Window window, Atom atom)
{
    const std::vector<long> v = XPropertyItems(x, window, atom, XA_CARDINAL, 4);
    if (v.size() != 4)
        return std::nullopt;
    return Extents{v[0], v[1], v[2], v[3]};
}

// The frame the running window manager puts around a window of a kind
// (type hint, decorated or not, resizable or not): asked with
// _NET_REQUEST_FRAME_EXTENTS on a window of that kind made for the question
// and never shown, once per kind and manager. Asking on the window itself
// would need it realized, and GTK reads the size of a realized window from
// the server, no longer the one asked for before it is shown.
Extents askedExtents(GdkScreen* screen, GdkWindowTypeHint hint, bool decorated, bool resizable)
{
    static std::map<std::tuple<std::string, int, bool, bool>, Extents> known;
    const auto key = std::make_tuple(std::string(gdk_x11_screen_get_window_manager_name(screen)),
                                     static_cast<int>(hint), decorated, resizable);
    if (const auto it = known.find(key); it != known.end())
        return it->second;
    GdkWindowAttr attributes{};
    attributes.width = attributes.height = 1;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.event_mask = GDK_PROPERTY_CHANGE_MASK;
    GdkWindow* probe = gdk_window_new(gdk_screen_get_root_window(screen), &attributes, 0);
    gdk_window_set_type_hint(probe, hint);
    if (!decorated)
        gdk_window_set_decorations(probe, static_cast<GdkWMDecoration>(0));
    if (!resizable) {
        GdkGeometry fixed{};
        fixed.min_width = fixed.max_width = fixed.min_height = fixed.max_height = 1;
        gdk_window_set_geometry_hints(probe, &fixed,
                                      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    Display* x = GDK_WINDOW_XDISPLAY(probe);
    GdkDisplay* display = gdk_window_get_display(probe);
    ExtentsAnswer answer{GDK_WINDOW_XID(probe), gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS"),
                         false};
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = answer.window;
    request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(x, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(x);
    // The answer comes as a change of the property.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExtentsAnswerMs);
    for (;;) {
        XEvent ignored;
        XCheckIfEvent(x, &ignored, noteExtentsAnswer, reinterpret_cast<XPointer>(&answer));
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (answer.seen || left.count() <= 0)
            break;
        pollfd fd{ConnectionNumber(x), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
    const Extents extents = frameExtentsProperty(x, answer.window, answer.atom).value_or(Extents{});
    gdk_window_destroy(probe);
    // Not asked again when no answer came: a manager that gave none will
    // give none the next time either.
    known[key] = extents;
    return extents;
}

// The decoration the window manager will put around a window it does not
// show yet; without a manager that says it (a bare X server): none, the
// frame is the client.
void expectedDecoration(GtkWindow* w, int& dw, int& dh)
{
    dw = dh = 0;
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(w));
    if (!screen || !GDK_IS_X11_SCREEN(screen) || gtk_window_get_window_type(w) != GTK_WINDOW_TOPLEVEL
        || !gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        return;
    const Extents e = askedExtents(screen, gtk_window_get_type_hint(w), gtk_window_get_decorated(w),
                                   gtk_window_get_resizable(w));
    dw = static_cast<int>(std::max(0L, e[0]) + std::max(0L, e[1]));
    dh = static_cast<int>(std::max(0L, e[2]) + std::max(0L, e[3]));
}

// The window's _NET_WM_STATE holds a maximised or full-screen state.
bool zoomedByManager(Display* x, ::Window window, GdkDisplay* display)
{
    const Atom state = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
    for (const long item : XPropertyItems(x, window, state, XA_ATOM, 64))
        for (const char* name :
             {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN"})
            if (static_cast<Atom>(item) == gdk_x11_get_xatom_by_name_for_display(display, name))
                return true;
    return false;
}

// Decoration added to the client size: the frame's of a shown window, the
// one its manager will put around it otherwise.
void decoration(GtkWindow* w, int& dw, int& dh)
{
    dw = dh = 0;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    if (!gw || !gtk_widget_get_mapped(GTK_WIDGET(w))) {
        expectedDecoration(w, dw, dh);
        return;
    }
    GdkRectangle frame;
    gdk_window_get_frame_extents(gw, &frame);
    dw = std::max(0, frame.width - gdk_window_get_width(gw));
    dh = std::max(0, frame.height - gdk_window_get_height(gw));
}

void applyCursor(GtkWidget* view)
{
    GdkWindow* gw = view ? gtk_widget_get_window(view) : nullptr;
    if (!gw)
        return;
    GtkWidget* top = gtk_widget_get_toplevel(view);
    if (top && g_object_get_data(G_OBJECT(top), kNoCursorRects))
        return;
    GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(gw), g_cursor);
    gdk_window_set_cursor(gw, c);
    if (c)
        g_object_unref(c);
}

} // namespace

int mac_mainScreenHeight()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || gdk_display_get_n_monitors(display) == 0)
        return 0;
    GdkRectangle g;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &g);
    return g.height;
}

bool IsPointOffScreen(ui::Point p) { return monitorAt(p) == nullptr; }

bool IsPointOffMonitor(WindowId window, ui::Point p)
{
    GdkMonitor* m = monitorAt(p);
    return !m || m != monitorOf(window);
}

ui::Rect GetWorkspaceRect(ui::Point p)
{
    GdkMonitor* m = monitorAt(p);
    return workArea(m ? m : primaryMonitor());
}

ui::Rect GetWorkspaceRect(WindowId window) { return workArea(monitorOf(window)); }

ui::Rect GetWindowRect(WindowId id)
{
    GtkWindow* w = GtkWindowOf(id);
    if (!w)
        return {0, 0, 0, 0};
    ui::Rect r;
    if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w)); gw && gtk_widget_get_mapped(GTK_WIDGET(w))) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gw, &frame);
        r = toRect(frame);
    } else {
        // Not shown: the frame it will have, its corner where it was put.
        int x = 0, y = 0, width = 0, height = 0, dw = 0, dh = 0;
        gtk_window_get_position(w, &x, &y);
        gtk_window_get_size(w, &width, &height);
        decoration(w, dw, dh);
        r = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width + dw),
             static_cast<float>(height + dh)};
    }
    return r.pixelized();
}

std::optional<ui::Rect> GetNormalWindowRect(WindowId id)
{
    GtkWindow* w = GtkWindowOf(id);
    GdkWindow* gw = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    if (!gw || !gtk_widget_get_mapped(GTK_WIDGET(w)))
        return std::nullopt;
    const ui::Rect frame = GetWindowRect(id);
    if (!GDK_IS_X11_WINDOW(gw))
        return frame;
    // The size and state are read from the server after the frame: a
    // manager marks the window maximised before it resizes it, so a frame
    // read while the server still says "normal" is the normal one, unless
    // the program has not yet heard of the size the server has.
    Display* x = GDK_WINDOW_XDISPLAY(gw);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x, GDK_WINDOW_XID(gw), &a) || a.width != gdk_window_get_width(gw)
        || a.height != gdk_window_get_height(gw)
        || zoomedByManager(x, GDK_WINDOW_XID(gw), gdk_window_get_display(gw)))
        return std::nullopt;
    return frame;
}

void SetWindowRect(WindowId id, ui::Rect r)
{
    GtkWindow* w = GtkWindowOf(id);
    if (!w)
        return;
    const ui::Point p = FixOffScreenPoint(id, r.origin());
    // The whole frame stays in the work area of the screen it starts on:
    // a window larger than the screen is made to fit rather than reaching
    // past its edges, where its controls could not be reached.
    const ui::Rect f = FitRectInside(ui::Rect{p.x, p.y, r.width, r.height}, GetWorkspaceRect(p)).pixelized();
    int dw = 0, dh = 0;
    decoration(w, dw, dh);
    const int x = static_cast<int>(f.x), y = static_cast<int>(f.y);
    const int width = std::max(1, static_cast<int>(f.width) - dw), height = std::max(1, static_cast<int>(f.height) - dh);
    gtk_window_move(w, x, y);
    gtk_window_resize(w, width, height);
    // Without decoration the native window can take the frame at once.
    if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w)); gw && dw == 0 && dh == 0)
        gdk_window_move_resize(gw, x, y, width, height);
}

namespace {

// Where SetWindowPoint puts the window's corner asked for at p.
ui::Point pointKeptOnScreen(WindowId id, ui::Point p)
{
    const ui::Point q = FixOffScreenPoint(id, p);
    // Moved so that the whole frame stays in the work area (a frame larger
    // than the area keeps its top-left corner in it).
    const ui::Rect frame = GetWindowRect(id);
    const ui::Point fitted = FitRectInside({q.x, q.y, frame.width, frame.height}, GetWorkspaceRect(q)).origin();
    return {std::floor(fitted.x), std::floor(fitted.y)};
}

} // namespace

void SetWindowPoint(WindowId id, ui::Point p)
{
    GtkWindow* w = GtkWindowOf(id);
    if (!w)
        return;
    const ui::Point q = pointKeptOnScreen(id, p);
    gtk_window_move(w, static_cast<int>(q.x), static_cast<int>(q.y));
}

ui::Point Mac_CascadeWindow(WindowId id, std::optional<ui::Point> first)
{
    GtkWindow* w = GtkWindowOf(id);
    if (!w)
        return g_cascadePoint;
    ui::Point at = g_cascadePoint;
    if (first && !g_cascaded) {
        // The place the window was left at in an earlier run, on a screen.
        at = pointKeptOnScreen(id, *first);
    } else {
        // Put the window's top-left corner at the cascade point, starting
        // over at the work area's corner when the window would leave the
        // work area.
        const ui::Rect frame = GetWindowRect(id);
        const ui::Rect area = GetWorkspaceRect(g_cascadePoint);
        if (at.x + frame.width > area.x + area.width || at.y + frame.height > area.y + area.height)
            at = {area.x, area.y};
    }
    g_cascaded = true;
    SetWindowPoint(id, at);
    constexpr float kStep = 22; // about one title bar
    g_cascadePoint = {at.x + kStep, at.y + kStep};
    return g_cascadePoint;
}

ui::Point ClientOrigin(GtkWidget* widget)
{
    if (!widget)
        return {0, 0};
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* gw = top ? gtk_widget_get_window(top) : nullptr;
    int x = 0, y = 0;
    if (gw) {
        gdk_window_get_origin(gw, &x, &y);
    } else if (top && GTK_IS_WINDOW(top)) {
        gtk_window_get_position(GTK_WINDOW(top), &x, &y);
    }
    int dx = 0, dy = 0;
    if (top && top != widget && gtk_widget_get_realized(widget))
        gtk_widget_translate_coordinates(widget, top, 0, 0, &dx, &dy);
    return {static_cast<float>(x + dx), static_cast<float>(y + dy)};
}

ui::Point FromScreen(WidgetId view, ui::Point p)
{
    const ui::Point o = ClientOrigin(reinterpret_cast<GtkWidget*>(view));
    return {p.x - o.x, p.y - o.y};
}

ui::Point ToScreen(WidgetId view, ui::Point p)
{
    const ui::Point o = ClientOrigin(reinterpret_cast<GtkWidget*>(view));
    return {p.x + o.x, p.y + o.y};
}

ui::Rect FromScreen(WidgetId view, ui::Rect r)
{
    const ui::Point p = FromScreen(view, r.origin());
    return {p.x, p.y, r.width, r.height};
}

ui::Rect ToScreen(WidgetId view, ui::Rect r)
{
    const ui::Point p = ToScreen(view, r.origin());
    return {p.x, p.y, r.width, r.height};
}

ui::Point GetMousePos()
{
    GdkDevice* d = pointer();
    if (!d)
        return {0, 0};
    gint x = 0, y = 0;
    gdk_device_get_position(d, nullptr, &x, &y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

void MoveMouse(ui::Point p)
{
    GdkDevice* d = pointer();
    if (!d)
        return;
    gdk_device_warp(d, gdk_display_get_default_screen(gdk_display_get_default()), static_cast<int>(p.x),
                    static_cast<int>(p.y));
    gdk_display_flush(gdk_display_get_default());
}

void ShowMouse(bool show)
{
    if (show == !g_mouse_hidden)
        return;
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        Display* x = gdk_x11_display_get_xdisplay(display);
        const Window root = DefaultRootWindow(x);
        if (show)
            XFixesShowCursor(x, root);
        else
            XFixesHideCursor(x, root);
        XFlush(x);
    }
    g_mouse_hidden = !show;
}

bool IsMouseVisible() { return !g_mouse_hidden; }

void SetCursor(ui::MouseCursor cursor)
{
    static const char* const names[] = {"default", "default", "text", "col-resize", "row-resize", "pointer", "grabbing"};
    if (cursor < 0 || cursor > 6)
        return;
    g_cursor = names[cursor];
    for (ui::Window* w : AppWindows())
        applyCursor(ContentViewOf(*w));
}

const char* CurrentCursorName() { return g_cursor; }

void Mac_EnableCursorRects(WindowId id, bool enable)
{
    if (GtkWindow* w = GtkWindowOf(id))
        g_object_set_data(G_OBJECT(w), kNoCursorRects, enable ? nullptr : GINT_TO_POINTER(1));
}

void InstallScreenQueries()
{
    ScreenQueries q;
    q.isPointOffScreen = IsPointOffScreen;
    q.workspaceRect = [](WindowId id) { return GetWorkspaceRect(id); };
    q.isPointOffMonitor = IsPointOffMonitor;
    q.cascadeWindow = [](WindowId id, std::optional<ui::Point> first) { Mac_CascadeWindow(id, first); };
    SetScreenQueries(std::move(q));
    // The pointer of the value changer's drags.
    ui::PointerBackend pointer;
    pointer.mousePos = GetMousePos;
    pointer.moveMouse = MoveMouse;
    pointer.showMouse = ShowMouse;
    pointer.mouseVisible = IsMouseVisible;
    pointer.workspaceRect = [](ui::Point p) { return GetWorkspaceRect(p); };
    // Native lists are tree views: the pointer in the coordinates of their rows.
    pointer.pointerInView = [](void* view) -> std::optional<ui::Point> {
        if (!view || !GTK_IS_TREE_VIEW(view))
            return std::nullopt;
        const ui::Point p = FromScreen(reinterpret_cast<WidgetId>(view), GetMousePos());
        int tx = 0, ty = 0;
        gtk_tree_view_convert_widget_to_tree_coords(GTK_TREE_VIEW(view), static_cast<int>(p.x), static_cast<int>(p.y),
                                                    &tx, &ty);
        return ui::Point{static_cast<float>(tx), static_cast<float>(ty)};
    };
    ui::SetPointerBackend(std::move(pointer));
    // The toolkit's cursors (busy, resize, arrow) go to SetCursor.
    WaitCursor::setBackend({[](int cursor) { SetCursor(static_cast<ui::MouseCursor>(cursor)); }});
}
