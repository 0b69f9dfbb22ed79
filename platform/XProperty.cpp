/*
 * Copies a window property's 32-bit items into a vector and frees the buffer Xlib allocated.
 */
#include "platform/XProperty.h"

std::vector<long> XPropertyItems(Display* x, ::Window window, Atom property, Atom type, long most)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(x, window, property, 0, most, False, type, &actual, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        // Format 32 data arrives as an array of C longs, even where long has 64 bits.
        const auto* v = reinterpret_cast<const long*>(data);
        items.assign(v, v + count);
    }
    if (data)
        XFree(data);
    return items;
}
