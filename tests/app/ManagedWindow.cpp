/*
 * Turns a decimal X window id into a snapshot of the frame around it, sends the window manager a
 * toggle request through the root window, and counts the pop-ups among the root's children. The
 * calls that talk to X take their connection from GDK's default display and return an empty result
 * when it isn't an X11 one. The two reading functions work inside a GDK error trap, because a
 * window can vanish between one request and the next.
 */
#include "tests/app/ManagedWindow.h"

#include "tests/support/XProperties.h"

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

} // namespace

ManagedFrame managedFrameOf(const std::string& window)
{
    ManagedFrame f;
    Display* x = xdisplay();
    const ::Window w = idOf(window);
    // strtoul gives 0 for empty or non-numeric text, so such an id ends here with the all-zero
    // frame.
    if (!x || !w)
        return f;
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes a{};
    ::Window root = None, parent = None, child = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    int cx = 0, cy = 0;
    // The attributes give a position relative to the parent, which may be a decoration window, so
    // the client's corner is translated to root coordinates instead.
    if (XGetWindowAttributes(x, w, &a) && XQueryTree(x, w, &root, &parent, &children, &count)
        && XTranslateCoordinates(x, w, root, 0, 0, &cx, &cy, &child)) {
        const std::vector<long> extents = testsupport::propertyValues(x, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        // The property lists left, right, top, bottom. With 5, 5, 30, 5 and a 400x300 client at
        // (105, 130), the frame is 410x335 at (100, 100). Any other number of values counts as no
        // decoration.
        const bool known = extents.size() == 4;
        const long left = known ? extents[0] : 0, right = known ? extents[1] : 0;
        const long top = known ? extents[2] : 0, bottom = known ? extents[3] : 0;
        f.x = cx - static_cast<int>(left);
        f.y = cy - static_cast<int>(top);
        f.width = a.width + static_cast<int>(left + right);
        f.height = a.height + static_cast<int>(top + bottom);
        f.left = static_cast<int>(left);
        f.top = static_cast<int>(top);
        f.framed = known && parent != root;
        const Atom vertical = XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        const Atom horizontal = XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        bool v = false, h = false;
        for (long s : testsupport::propertyValues(x, w, "_NET_WM_STATE", XA_ATOM)) {
            v = v || static_cast<Atom>(s) == vertical;
            h = h || static_cast<Atom>(s) == horizontal;
        }
        f.maximized = v && h;
    }
    if (children)
        XFree(children);
    // An X error inside the trap discards even a filled frame, so a half-read window is never
    // returned.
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

// The manager acts on the message in its own time, so a managedFrameOf call straight after a true
// result may still show the old state.
bool askManagerToToggleMaximized(const std::string& window)
{
    Display* x = xdisplay();
    const ::Window w = idOf(window);
    if (!x || !w)
        return false;
    // Toggled, from a pager.
    return testsupport::sendClientMessage(x, DefaultRootWindow(x), w, "_NET_WM_STATE",
                                          {2, long(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                                           long(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2},
                                          SubstructureRedirectMask | SubstructureNotifyMask);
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
            // A window destroyed since XQueryTree makes this call return 0 and is left out of the
            // count.
            if (XGetWindowAttributes(x, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
                ++shown;
        }
        XFree(children);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return shown;
}

} // namespace ferrotest
