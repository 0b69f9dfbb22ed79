#pragma once
// The X server seen directly by the tests: window ids as xdotool takes them,
// and the events of the root window's children (maps, stacking changes and
// the requests that programs send to a window manager) read on a connection
// of the test's own, so that they show without any window manager running.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace ferrotest {

// The X window id of a widget's toplevel.
std::string xidOf(GtkWidget* widget);
unsigned long xidNumberOf(GtkWidget* widget);

// Asks the window to close as a window manager does for its close box and
// Alt+F4 (WM_DELETE_WINDOW of WM_PROTOCOLS), from a connection of the
// test's own; false when the message could not be sent.
bool askToClose(unsigned long window);

class RootEvents
{
public:
    struct Event
    {
        enum Kind { Map, Configure, Message, Other } kind = Other;
        unsigned long window = 0;
        std::string message; // the type of a client message ("_NET_WM_STATE")
    };

    RootEvents();
    ~RootEvents();
    bool ok() const;
    // The events that arrived since the last call, oldest first.
    std::vector<Event> take();
    // The root's children, bottom to top.
    std::vector<unsigned long> stacking();
    // The process id that a window's _NET_WM_PID names, or 0.
    long pidOf(unsigned long window);

    // What a window manager made of the program's windows:
    // The clients as the manager stacks them, bottom to top
    // (_NET_CLIENT_LIST_STACKING); empty without a manager.
    std::vector<unsigned long> clientStacking();
    // The window that a window's WM_TRANSIENT_FOR names, or 0.
    unsigned long transientFor(unsigned long window);
    // Whether the manager has taken the window on (its WM_STATE) and shows
    // it.
    bool isManaged(unsigned long window);
    struct Rect
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Where the window's own area lies on the screen.
    Rect screenRect(unsigned long window);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace ferrotest
