#include "tests/support/XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace testsupport {

std::vector<long> propertyValues(_XDisplay* x, XWindowId w, const char* name, XAtomId type, long most)
{
    std::vector<long> values;
    if (!x || !w)
        return values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, most, False, type, &actual, &format, &count, &after,
                           &data)
            == Success
        && data && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

std::string propertyText(_XDisplay* x, XWindowId w, const char* name)
{
    std::string text;
    if (!x || !w)
        return text;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1024, False, AnyPropertyType, &actual, &format,
                           &count, &after, &data)
            == Success
        && data && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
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
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), e.xclient.data.l);
    const bool sent = XSendEvent(x, to, False, mask, &e) != 0;
    XFlush(x);
    return sent;
}

} // namespace testsupport
