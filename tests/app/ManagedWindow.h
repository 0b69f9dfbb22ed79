#pragma once
// A program's window as its window manager keeps it, read and driven from
// the test's process: the frame the manager put around it, whether it is
// maximised, the request to toggle that state that a pager or a task bar
// sends, and the pop-up menus shown on the screen. Reads through GDK's
// connection (GTK started in the test), with X errors of a window that has
// gone meanwhile caught.
#include <string>

namespace ferrotest {

struct ManagedFrame
{
    // The frame: the client and the decoration the manager says it put
    // around it (_NET_FRAME_EXTENTS), in screen coordinates.
    int x = 0, y = 0, width = 0, height = 0;
    // The decoration's width left of the client and its height above it
    // (the title bar): the client's corner is (x + left, y + top).
    int left = 0, top = 0;
    // The manager has put the window into a frame of its own and said its
    // extents.
    bool framed = false;
    // _NET_WM_STATE holds both maximised states.
    bool maximized = false;
};

// The window as its manager keeps it now (all zero when it is gone). The
// window is a decimal X id, as xdotool gives it.
ManagedFrame managedFrameOf(const std::string& window);

// Within a pixel of each other, in place and size.
bool sameFrame(const ManagedFrame& a, const ManagedFrame& b);

// The frame as "x,y widthxheight" for a failure message.
std::string describe(const ManagedFrame& f);

// Asks the manager to maximise the window or to bring it back
// (_NET_WM_STATE, both directions toggled), as a pager does; false when the
// request could not be sent.
bool askManagerToToggleMaximized(const std::string& window);

// The override-redirect windows shown on the screen now (menus, tips).
int shownPopups();

} // namespace ferrotest
