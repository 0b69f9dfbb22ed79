#pragma once
// Reading the properties X clients set on windows (the window manager's
// _NET_ hints), for what GDK does not read for the program.
#include <X11/Xlib.h>
#include <vector>

// The 32-bit items of a window's property of the type, at most `most` of
// them (Xlib hands them as longs); none when it is not set so.
std::vector<long> XPropertyItems(Display* x, ::Window window, Atom property, Atom type, long most);
