#pragma once
// Runs the current test again in a process of its own: the same binary,
// filtered to that one test, with the environment changed as given. Used by
// the tests that need an X server set up otherwise than their share's (a
// screen of another size, a window manager): the server and the test's GTK
// belong to one process, so such a test cannot change them in place.
#include "tests/support/WindowManager.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Runs the test now running again in a child process whose environment is
// this one's without DISPLAY and the share variables, without the variables
// named in `set`, then with those of `set` added; waits for it and returns
// its exit status (128 + the signal for one killed, -1 when it could not
// start). Its output goes where this process's goes.
int runTestInOwnProcess(const std::vector<std::pair<std::string, std::string>>& set);

// For a test of what a manager decides: true when the test runs under
// openbox with these settings. Otherwise, in a share's process, the test has
// run again in a process of its own whose display has openbox with these
// settings, and its outcome there is this test's (a failure there fails it
// here); in a process of its own under other settings nothing runs. Either
// way it returns false, and the test skips what needs these settings.
bool runsUnderWindowManager(const ManagerSettings& settings = {});

} // namespace testsupport
