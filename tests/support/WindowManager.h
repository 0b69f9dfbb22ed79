#pragma once
// A real window manager for the tests of what a manager decides: where a
// window goes, its frame, the stacking order and the focus. Such a test runs
// under openbox (Debian's, with its own default settings): when
// FERROWIN_TEST_WM names the manager, ensureDisplay() starts a server of the
// process's own, starts openbox on it once the server runs, and ends both
// with the process. A test that finds no manager runs again in a process of
// its own that has one (tests/support/OwnProcess.h).
#include <string>

namespace testsupport {

struct ManagerSettings
{
    // Whether a press into a window raises it (openbox's default), or only
    // focuses it (the Client context's press bindings without Raise).
    bool raiseOnClick = true;
};

// The value of FERROWIN_TEST_WM that asks for openbox with these settings.
std::string managerName(const ManagerSettings& settings);

// For a test of what a manager decides: true when the test runs under
// openbox with these settings. Otherwise, in a share's process, the test has
// run again in a process of its own whose display has openbox with these
// settings, and its outcome there is this test's (a failure there fails it
// here); in a process of its own under other settings nothing runs. Either
// way it returns false, and the test skips what needs these settings.
bool runsUnderWindowManager(const ManagerSettings& settings = {});

// Whether this process started a window manager on its display and it
// still runs.
bool windowManagerRunning();

namespace detail {
// Starts the manager FERROWIN_TEST_WM names on the display DISPLAY names,
// once it runs; false when none is asked for or it did not come up. Called
// by ensureDisplay().
bool startAskedManager();
// Whether FERROWIN_TEST_WM asks for a manager.
bool managerAsked();
} // namespace detail

} // namespace testsupport
