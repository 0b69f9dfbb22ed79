#include "tests/app/ManagedWindow.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <cstdlib>
#include <vector>

namespace ferrotest {
namespace {

Display* xdisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

::Window idOf(const std::string& window) { return static_cast<::Window>(std::strtoul(window.c_str(), nullptr, 10)); }

// A 32-bit property's values (none when it is not set).
std::vector<long> longs(Display* x, ::Window w, const char* name, Atom type)
{
    std::vector<long> values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 64, False, type, &actual, &format, &count, &after,
                           &data)
            == Success
        && data && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

} // namespace

ManagedFrame managedFrameOf(const std::string& window)
{
    ManagedFrame f;
    Display* x = xdisplay();
    const ::Window w = idOf(window);
    if (!x || !w)
        return f;
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes a{};
    ::Window root = None, parent = None, child = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    int cx = 0, cy = 0;
    if (XGetWindowAttributes(x, w, &a) && XQueryTree(x, w, &root, &parent, &children, &count)
        && XTranslateCoordinates(x, w, root, 0, 0, &cx, &cy, &child)) {
        const std::vector<long> extents = longs(x, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        const bool known = extents.size() == 4;
        const long left = known ? extents[0] : 0, right = known ? extents[1] : 0;
        const long top = known ? extents[2] : 0, bottom = known ? extents[3] : 0;
        f.x = cx - static_cast<int>(left);
        f.y = cy - static_cast<int>(top);
        f.width = a.width + static_cast<int>(left + right);
        f.height = a.height + static_cast<int>(top + bottom);
        f.top = static_cast<int>(top);
        f.framed = known && parent != root;
        const Atom vertical = XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        const Atom horizontal = XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        bool v = false, h = false;
        for (long s : longs(x, w, "_NET_WM_STATE", XA_ATOM)) {
            v = v || static_cast<Atom>(s) == vertical;
            h = h || static_cast<Atom>(s) == horizontal;
        }
        f.maximized = v && h;
    }
    if (children)
        XFree(children);
    if (gdk_x11_display_error_trap_pop(display) != 0)
        return {};
    return f;
}

bool sameFrame(const ManagedFrame& a, const ManagedFrame& b)
{
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1
           && std::abs(a.height - b.height) <= 1;
}

std::string describe(const ManagedFrame& f)
{
    return std::to_string(f.x) + "," + std::to_string(f.y) + " " + std::to_string(f.width) + "x"
           + std::to_string(f.height) + (f.maximized ? " maximized" : "");
}

bool askManagerToToggleMaximized(const std::string& window)
{
    Display* x = xdisplay();
    const ::Window w = idOf(window);
    if (!x || !w)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // toggle
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 2; // from a pager
    const bool sent = XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e)
                      != 0;
    XFlush(x);
    return sent;
}

int shownPopups()
{
    Display* x = xdisplay();
    if (!x)
        return 0;
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    int shown = 0;
    ::Window root = None, parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(x, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
                ++shown;
        }
        XFree(children);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return shown;
}

} // namespace ferrotest
