#include "tests/app/XServerSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace ferrotest {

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
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &e) != 0;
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
    if (!m->display)
        return 0;
    const Atom pidAtom = XInternAtom(m->display, "_NET_WM_PID", True);
    if (pidAtom == 0)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(m->display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success
        && data && items == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

std::vector<unsigned long> RootEvents::clientStacking()
{
    std::vector<unsigned long> out;
    const Atom list = m->display ? XInternAtom(m->display, "_NET_CLIENT_LIST_STACKING", True) : 0;
    if (list == 0)
        return out;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m->display, DefaultRootWindow(m->display), list, 0, 4096, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success
        && data && format == 32) {
        const auto* ids = reinterpret_cast<unsigned long*>(data);
        out.assign(ids, ids + items);
    }
    if (data)
        XFree(data);
    return out;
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
    if (!XGetWindowAttributes(m->display, window, &a) || a.map_state != IsViewable)
        return false;
    const Atom state = XInternAtom(m->display, "WM_STATE", True);
    if (state == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(m->display, window, state, 0, 2, False, AnyPropertyType, &type, &format,
                                        &items, &after, &data) == Success
                     && items > 0;
    if (data)
        XFree(data);
    return has;
}

RootEvents::Rect RootEvents::screenRect(unsigned long window)
{
    Rect r;
    XWindowAttributes a{};
    if (!m->display || !XGetWindowAttributes(m->display, window, &a))
        return r;
    ::Window child = 0;
    XTranslateCoordinates(m->display, window, DefaultRootWindow(m->display), 0, 0, &r.x, &r.y, &child);
    r.width = a.width;
    r.height = a.height;
    return r;
}

} // namespace ferrotest
