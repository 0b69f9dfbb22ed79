// The program binary: it opens its main window, ends cleanly on a terminate
// request and leaves its options in the settings.
#include "core/CoreApp.h"
#include "tests/app/XServerSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Whether the process shows a window of that exact name.
bool windowNamed(pid_t pid, const std::string& name)
{
    const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^" + name +
                                "$' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST(Program, OpensItsWindowAndQuitsOnTerminateStoringItsOptions)
{
    if (!testsupport::ensureDisplay())
        GTEST_SKIP() << "no display";
    testsupport::TempDir config;
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());

    const char* argv[] = {FERROWIN_PROGRAM, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, FERROWIN_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool shown = false;
    int status = 0;
    bool ended = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        // The main window, on a new backup file (the splash is named after the program).
        shown = windowNamed(pid, "ZodoverBackup");
        if (!shown) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    EXPECT_TRUE(shown);
    // The request is repeated until the program has ended.
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && std::chrono::steady_clock::now() < stop) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 10 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    {
        CoreApp settings;
        EXPECT_EQ(settings.readProfileInt("", "OnStart", -99), 2);
        EXPECT_EQ(settings.readProfileInt("", "Color1", -99), 13369344);
        EXPECT_EQ(settings.readProfileInt("", "Volume", -99), 100);
    }
}

TEST(Program, TerminateAtItsFirstWindowEndsIt)
{
    if (!testsupport::ensureDisplay())
        GTEST_SKIP() << "no display";
    testsupport::TempDir config;
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    ferrotest::RootEvents root;
    ASSERT_TRUE(root.ok());
    root.take();

    const char* argv[] = {FERROWIN_PROGRAM, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, FERROWIN_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // One SIGTERM as the program's first window maps (its splash).
    bool mapped = false;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!mapped && !ended && std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : root.take())
            if (e.kind == ferrotest::RootEvents::Event::Map && root.pidOf(e.window) == pid)
                mapped = true;
        if (mapped)
            kill(pid, SIGTERM);
        else if (waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(mapped);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && std::chrono::steady_clock::now() < stop) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the program ran on after the terminate request";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
