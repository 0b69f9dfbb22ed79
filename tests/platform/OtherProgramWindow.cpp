/*
 * Plays a foreign client for the tests on an X connection of its own, so its events never mix with
 * the toolkit's. The constructor selects events, sets the hints and maps the window; the state
 * queries ask the server each time, while key presses and activation requests wait in the
 * connection's queue until read() moves them into the counter and the list. Without a display m_x
 * stays null, and the queries answer false, 0 or an empty list.
 */
#include "tests/platform/OtherProgramWindow.h"

#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pt {

OtherProgramWindow::OtherProgramWindow(ui::Rect r)
{
    m_x = XOpenDisplay(nullptr);
    if (!m_x)
        return;
    const ::Window root = DefaultRootWindow(m_x);
    // Selected on the root before the window exists, so requests made while it is being mapped are
    // seen too.
    XSelectInput(m_x, root, SubstructureNotifyMask);
    m_window = XCreateSimpleWindow(m_x, root, int(r.x), int(r.y), unsigned(r.width), unsigned(r.height), 0,
                                   BlackPixel(m_x, DefaultScreen(m_x)), WhitePixel(m_x, DefaultScreen(m_x)));
    XSelectInput(m_x, m_window, KeyPressMask);
    XStoreName(m_x, m_window, "another program");
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = int(r.x);
    hints.y = int(r.y);
    hints.width = int(r.width);
    hints.height = int(r.height);
    XSetWMNormalHints(m_x, m_window, &hints);
    // Takes the keyboard focus when the manager gives it.
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(m_x, m_window, &wm);
    XMapWindow(m_x, m_window);
    // No event is read here, so the buffered requests need a flush to reach the server.
    XFlush(m_x);
}

OtherProgramWindow::~OtherProgramWindow()
{
    if (m_x)
        XCloseDisplay(m_x);
}

bool OtherProgramWindow::viewable() const
{
    XWindowAttributes a{};
    return m_x && XGetWindowAttributes(m_x, m_window, &a) && a.map_state == IsViewable;
}

bool OtherProgramWindow::hasKeyboard() const
{
    if (!m_x)
        return false;
    const std::vector<long> active =
        testsupport::propertyValues(m_x, DefaultRootWindow(m_x), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(m_x, &focus, &revert);
    // The manager's property and the server's focus can change at different moments, so both must
    // name the window.
    return active.size() == 1 && static_cast<unsigned long>(active[0]) == m_window && focus == m_window;
}

bool OtherProgramWindow::managerCaughtUp() { return windowManagerCaughtUp(m_x); }

int OtherProgramWindow::keysPressed()
{
    read();
    return m_keys;
}

std::vector<OtherProgramWindow::Activation> OtherProgramWindow::activations()
{
    read();
    return m_activations;
}

void OtherProgramWindow::read()
{
    if (!m_x)
        return;
    // The round trip brings in events the server generated earlier, so XPending counts them below.
    XSync(m_x, False);
    const Atom activate = XInternAtom(m_x, "_NET_ACTIVE_WINDOW", False);
    while (XPending(m_x) > 0) {
        XEvent e;
        XNextEvent(m_x, &e);
        if (e.type == KeyPress && e.xkey.window == m_window)
            ++m_keys;
        else if (e.type == ClientMessage && e.xclient.message_type == activate && e.xclient.format == 32)
            m_activations.push_back({e.xclient.window, e.xclient.data.l[0],
                                     static_cast<unsigned long>(e.xclient.data.l[1]) & 0xFFFFFFFFul});
    }
}

} // namespace pt
