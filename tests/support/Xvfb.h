#pragma once
// Gives a test an X display. When DISPLAY is not set, a private Xvfb server is
// started once for the test process and stopped when the process ends; its
// screen is 1280x1024, or the size FERROWIN_TEST_SCREEN gives ("1600x1000"),
// which also starts a server of its own when DISPLAY is set; so does
// FERROWIN_TEST_WM, which runs a window manager on it
// (tests/support/WindowManager.h).
#include <string>

namespace testsupport {

// Returns true when a display is available (DISPLAY is then set).
bool ensureDisplay();

// The display name in use, empty when there is none.
std::string displayName();

} // namespace testsupport
