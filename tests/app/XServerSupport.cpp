/*
 * Looks at windows through the X protocol instead of the toolkit. The free functions turn a GTK
 * widget into its toplevel's X id and send a close request over a connection opened for that one
 * call. RootEvents keeps its own connection, selects the root's substructure events in its
 * constructor and lets Xlib queue them until take() drains them, while its other queries ask the
 * server at the moment of the call. Construct it before the action under test, since earlier
 * events are not reported, and check ok() first, because opening the display can fail.
 */
#include "tests/app/XServerSupport.h"

#include "tests/support/XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace ferrotest {

// A widget has no GdkWindow until it is realized, so an unrealized toplevel gives 0, as a null
// widget does.
unsigned long xidNumberOf(GtkWidget* widget)
{
    GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
    return window ? GDK_WINDOW_XID(window) : 0;
}

std::string xidOf(GtkWidget* widget) { return std::to_string(xidNumberOf(widget)); }

bool askToClose(unsigned long window)
{
    Display* display = window ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        return false;
    // An X event sent with an empty mask goes to the client that created the window, so no window
    // manager has to pass it on.
    const bool sent =
        testsupport::sendClientMessage(display, window, window, "WM_PROTOCOLS",
                                       {long(XInternAtom(display, "WM_DELETE_WINDOW", False)), CurrentTime}, NoEventMask);
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

struct RootEvents::Impl
{
    Display* display = nullptr;
};

RootEvents::RootEvents() : m(std::make_unique<Impl>())
{
    m->display = XOpenDisplay(nullptr);
    if (!m->display)
        return;
    XSelectInput(m->display, DefaultRootWindow(m->display), SubstructureNotifyMask);
    // The round trip puts the selection in force before the constructor returns, so a window
    // mapped right afterwards is reported.
    XSync(m->display, False);
}

RootEvents::~RootEvents()
{
    if (m->display)
        XCloseDisplay(m->display);
}

bool RootEvents::ok() const { return m->display != nullptr; }

std::vector<RootEvents::Event> RootEvents::take()
{
    std::vector<Event> out;
    if (!m->display)
        return out;
    // Brings the events the server has already generated into Xlib's queue, which the loop then
    // empties without waiting for more.
    XSync(m->display, False);
    while (XPending(m->display) > 0) {
        XEvent e;
        XNextEvent(m->display, &e);
        Event ev;
        switch (e.type) {
        case MapNotify:
            ev.kind = Event::Map;
            ev.window = e.xmap.window;
            break;
        case ConfigureNotify:
            ev.kind = Event::Configure;
            ev.window = e.xconfigure.window;
            break;
        case ClientMessage: {
            ev.kind = Event::Message;
            ev.window = e.xclient.window;
            if (char* name = XGetAtomName(m->display, e.xclient.message_type)) {
                ev.message = name;
                XFree(name);
            }
            break;
        }
        default:
            break;
        }
        // Events of other types are kept too, as kind Other with window 0.
        out.push_back(ev);
    }
    return out;
}

std::vector<unsigned long> RootEvents::stacking()
{
    std::vector<unsigned long> out;
    if (!m->display)
        return out;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(m->display, DefaultRootWindow(m->display), &root, &parent, &children, &count)) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

long RootEvents::pidOf(unsigned long window)
{
    const std::vector<long> pid = testsupport::propertyValues(m->display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    return pid.size() == 1 ? pid[0] : 0;
}

std::vector<unsigned long> RootEvents::clientStacking()
{
    const std::vector<long> ids = m->display ? testsupport::propertyValues(m->display, DefaultRootWindow(m->display),
                                                                           "_NET_CLIENT_LIST_STACKING", XA_WINDOW)
                                             : std::vector<long>();
    return {ids.begin(), ids.end()};
}

unsigned long RootEvents::transientFor(unsigned long window)
{
    ::Window owner = 0;
    if (!m->display || !XGetTransientForHint(m->display, window, &owner))
        return 0;
    return owner;
}

bool RootEvents::isManaged(unsigned long window)
{
    if (!m->display)
        return false;
    XWindowAttributes a{};
    // IsViewable also requires every ancestor to be mapped, so a window inside a hidden frame does
    // not count.
    if (!XGetWindowAttributes(m->display, window, &a) || a.map_state != IsViewable)
        return false;
    return !testsupport::propertyValues(m->display, window, "WM_STATE", AnyPropertyType, 2).empty();
}

RootEvents::Rect RootEvents::screenRect(unsigned long window)
{
    Rect r;
    XWindowAttributes a{};
    if (!m->display || !XGetWindowAttributes(m->display, window, &a))
        return r;
    ::Window child = 0;
    // The attributes give a position relative to the parent, which may be a manager's frame, so
    // the window's origin is translated to root coordinates instead.
    XTranslateCoordinates(m->display, window, DefaultRootWindow(m->display), 0, 0, &r.x, &r.y, &child);
    r.width = a.width;
    r.height = a.height;
    return r;
}

} // namespace ferrotest
