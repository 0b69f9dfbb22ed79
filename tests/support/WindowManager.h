#pragma once
// A real window manager for the tests of what a manager decides: where a
// window goes, its frame, the stacking order and the focus. Such a test runs
// under openbox (Debian's, with its own default settings): when
// FERROWIN_TEST_WM names the manager, ensureDisplay() starts a server of the
// process's own, starts openbox on it once the server runs, and ends both
// with the process. A test that finds no manager runs again in a process of
// its own that has one (runsUnderWindowManager, tests/support/OwnProcess.h).
// Without GoogleTest, like the X server runner that starts it: the window
// benchmarks link both.
#include <string>

namespace testsupport {

struct ManagerSettings
{
    // Whether a press into a window raises it (openbox's default), or only
    // focuses it (the Client context's press bindings without Raise).
    bool raiseOnClick = true;
};

// The variable that asks for a window manager on the process's display.
inline constexpr const char* kManagerVariable = "FERROWIN_TEST_WM";

// The value of FERROWIN_TEST_WM that asks for openbox with these settings.
std::string managerName(const ManagerSettings& settings);

// The manager FERROWIN_TEST_WM asks for in this process, "" when none.
std::string askedManager();

// Whether this process started a window manager on its display and it
// still runs.
bool windowManagerRunning();

namespace detail {
// Starts the manager FERROWIN_TEST_WM names on the display DISPLAY names,
// once it runs; false when none is asked for or it did not come up. Called
// by ensureDisplay().
bool startAskedManager();
} // namespace detail

} // namespace testsupport
