#pragma once
// Watches the tests of one test process, for the shared main.
//
// Record: when FERROWIN_TEST_RECORD names a file, the process writes there,
// as it goes, the tests it is to run ("test <name>"), each test as it starts
// ("start <name>") and ends ("done <name>", or "skip <name> <reason>" with its
// GTEST_SKIP message), a test stopped for its time ("hung <name> <seconds>"),
// and "end" once all have run. Each line is written at once, so a process
// that crashes leaves the test it died in and the tests it did not run;
// scripts/test-summary.sh reads the records after `make test`. The processes
// the tests start (the binary run again on a screen of its own) do not
// inherit the variable.
//
// Limit: a test that runs longer than FERROWIN_TEST_TIMEOUT seconds (unset or
// 0: no limit; each CTest entry gives one) is named on standard error, the
// processes it started (its Xvfb, the program it runs) are ended, and the
// process aborts, so that one test that hangs cannot hold its whole share.

namespace testsupport {

// Installs the watch on this process's tests; call after InitGoogleTest. Does
// nothing in a death test's child process.
void watchTests();

// Whether a process is running: neither gone nor ended and not yet waited for.
bool processRunning(int pid);

} // namespace testsupport
