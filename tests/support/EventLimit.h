#pragma once
// How long a window test waits for what its pointer moves, clicks, drags and
// menus set going (a row selected, a tip or a pop-up shown or gone, a drop
// taken) before it gives up. Each of those passes through the X server, GTK's
// own timers (a tip shows half a second after the pointer rests) and the test
// process, all sanitized and sharing a loaded two-core machine with the other
// tests; a few seconds is not enough there. A wait ends as soon as its
// condition holds, so the limit costs a passing test nothing.
#include <chrono>

namespace testsupport {

inline constexpr std::chrono::seconds kEventLimit{30};

} // namespace testsupport
