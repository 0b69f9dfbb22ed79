/*
 * Reads window properties and sends client messages through Xlib. Both readers go through one
 * template, which checks the format, lends the data to a callback and frees it afterwards, so the
 * callbacks must copy what they keep.
 */
#include "tests/support/XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace testsupport {

namespace {

// Calls `take` with a property's data and item count when the window has it
// in the given format.
template <typename Take>
void readProperty(_XDisplay* x, XWindowId w, const char* name, XAtomId type, long most, int wanted, Take take)
{
    if (!x || !w)
        return;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Success alone is not enough: a property the window lacks also returns Success, but with
    // format 0.
    if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, most, False, type, &actual, &format, &count, &after,
                           &data)
            == Success
        && data && format == wanted)
        take(data, count);
    if (data)
        XFree(data);
}

} // namespace

std::vector<long> propertyValues(_XDisplay* x, XWindowId w, const char* name, XAtomId type, long most)
{
    std::vector<long> values;
    readProperty(x, w, name, type, most, 32, [&](unsigned char* data, unsigned long count) {
        // Xlib hands over 32-bit items as an array of long, even where a long has 64 bits.
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    });
    return values;
}

std::string propertyText(_XDisplay* x, XWindowId w, const char* name)
{
    std::string text;
    // The limit counts 32-bit units, so 1024 allows 4096 bytes of text; anything longer is cut.
    readProperty(x, w, name, AnyPropertyType, 1024, 8,
                 [&](unsigned char* data, unsigned long count) { text.assign(reinterpret_cast<char*>(data), count); });
    return text;
}

bool sendClientMessage(_XDisplay* x, XWindowId to, XWindowId about, const char* type, const std::vector<long>& data,
                       long mask)
{
    if (!x || !to)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about;
    e.xclient.message_type = XInternAtom(x, type, False);
    e.xclient.format = 32;
    // The message holds five longs; further values are dropped.
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), e.xclient.data.l);
    const bool sent = XSendEvent(x, to, False, mask, &e) != 0;
    // Without the flush the event could wait in Xlib's output buffer.
    XFlush(x);
    return sent;
}

} // namespace testsupport
