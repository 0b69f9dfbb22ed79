#pragma once
// Gives a test an X display. When DISPLAY is not set, a private Xvfb server is
// started once for the test process and stopped when the process ends.
#include <string>

namespace testsupport {

// Returns true when a display is available (DISPLAY is then set).
bool ensureDisplay();

// The display name in use, empty when there is none.
std::string displayName();

} // namespace testsupport
