#pragma once
// Programs the tests start (xdotool above all, called hundreds of times by a
// window test binary). They start without a copy of the test process: a
// fork copies the page tables of a process that runs under the address
// sanitizer with hundreds of megabytes in use, and every page the test then
// writes faults once more, which made each xdotool call cost the test
// thousands of page faults. posix_spawnp starts the child in this process's
// memory until it executes the program.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Starts `argv[0]`, looked up on PATH, with the rest of `argv` as its
// arguments: the child's pid, to be waited for, or -1 when it did not start.
pid_t startProgram(const std::vector<std::string>& argv);

// Starts a server the tests run beside them (an X server, a window
// manager), looked up on PATH, with its standard input and output on
// /dev/null, so that it never holds the test's output open (CTest would wait
// for it). It gets SIGTERM when the thread that started it ends, so that a
// test process that crashes or aborts leaves none running. `closeInChild`
// (when not -1) is a descriptor the server does not inherit. The pid, or -1.
pid_t startServerProcess(const std::vector<std::string>& argv, int closeInChild = -1);

// Waits for the end of a program startProgram started, calling `pump`
// between looks (a window test keeps its events flowing meanwhile), and
// kills it once `limit` has passed: true when it exited with status 0, or
// when something else in the process (a child watch) reaped it and its
// status is lost; false when it did not start, failed or ran too long.
bool waitForProgram(pid_t pid, const std::function<void()>& pump, std::chrono::milliseconds limit);

// Starts it and waits for its end (the test's own limit stops a test that
// hangs): true when it exited with status 0.
bool runProgram(const std::vector<std::string>& argv);

// Starts it and leaves it to end on its own: a thread of its own waits for
// it, so that it leaves no zombie behind.
bool startDetached(const std::vector<std::string>& argv);

} // namespace testsupport
