#pragma once
// What the tests read of X windows and send to them on a connection of
// their own or GDK's: a window's 32-bit property values and its text
// properties, and the client messages of the window-manager protocols.
#include <string>
#include <vector>

// Xlib's display, declared here so that this header brings none of Xlib's
// macros (None, Bool, Status) into the tests that include it.
struct _XDisplay;

namespace testsupport {

// Windows and atoms as Xlib has them (XID).
using XWindowId = unsigned long;
using XAtomId = unsigned long;

// A 32-bit property's values (windows, atoms, cardinals) of the given type
// (AnyPropertyType: any), at most `most` of them; none when the window has
// no such property.
std::vector<long> propertyValues(_XDisplay* x, XWindowId w, const char* name, XAtomId type, long most = 4096);

// A text property (UTF8_STRING or STRING) as it stands; "" when unset.
std::string propertyText(_XDisplay* x, XWindowId w, const char* name);

// Sends a 32-bit client message of the named type about `about` (its
// window field) to `to`, with the event mask: to the root window with the
// substructure masks for a request to the window manager, to a client with
// no mask for one of its protocols. Flushes; whether it was sent.
bool sendClientMessage(_XDisplay* x, XWindowId to, XWindowId about, const char* type, const std::vector<long>& data,
                       long mask);

} // namespace testsupport
