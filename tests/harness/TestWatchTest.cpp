// The shared main's watch on a test process (tests/support/TestWatch.h) and the
// summary `make test` prints from its records (scripts/test-summary.sh), tried
// on the probe (probe/ProbeTest.cpp): a skipped test named with its reason, a
// test that hangs stopped and named with what it started ended, and a test
// that crashes named, each with the tests its process did not run.
#include "tests/support/TempDir.h"
#include "tests/support/TestWatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Outcome
{
    std::string output; // output and error output together
    int status = -1;    // as waitpid gives it
    bool closed = false; // every process holding the output ended
};

// Runs a program with this process's environment, less its share's and its
// record's variables and its display, plus `extra` ("NAME=value"). Reads the
// output until every process holding it has ended, two minutes at most (then
// the processes are killed).
Outcome run(std::vector<std::string> args, const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name.rfind("GTEST_", 0) != 0 && name.rfind("FERROWIN_TEST_", 0) != 0 && name != "DISPLAY")
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Outcome result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // A group of its own, so that what it leaves running can be ended.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result.closed = true;
            break;
        }
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (!result.closed)
        kill(-pid, SIGKILL);
    waitpid(pid, &result.status, 0);
    return result;
}

// A number printed after `label` in `text`, or -1.
int printed(const std::string& text, const std::string& label)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(label + " :?([0-9]+)")))
        return -1;
    return std::stoi(m[1]);
}

const std::string kSkipped = "Skipped tests:\n"
                             "  Probe.Skips (test_probe): the probe skips here\n";

class TestWatch : public testing::Test
{
protected:
    // The probe, recording as the CTest entry test_probe would.
    Outcome probe(const std::string& fault, const std::string& limit = "")
    {
        std::vector<std::string> extra{"FERROWIN_TEST_RECORD=" + m_dir.file("records/test_probe"),
                                       "FERROWIN_PROBE_FAULT=" + fault};
        if (!limit.empty())
            extra.push_back("FERROWIN_TEST_TIMEOUT=" + limit);
        return run({HARNESS_PROBE}, extra);
    }

    Outcome summary() { return run({"sh", TEST_SUMMARY, m_dir.file("records")}, {}); }

    testsupport::TempDir m_dir;
};

TEST_F(TestWatch, SkippedTestIsNamedWithItsReason)
{
    // With a limit, as in the suite: a watchdog thread runs beside the tests.
    const Outcome probed = probe("", "60");
    ASSERT_TRUE(WIFEXITED(probed.status) && WEXITSTATUS(probed.status) == 0) << probed.output;

    const Outcome summed = summary();
    EXPECT_EQ(summed.output, kSkipped);
    EXPECT_TRUE(WIFEXITED(summed.status) && WEXITSTATUS(summed.status) == 0);
}

TEST_F(TestWatch, HangingTestIsNamedAndStoppedWithWhatItStarted)
{
    const Outcome probed = probe("hang", "3");
    EXPECT_TRUE(probed.closed) << "a process the probe started kept its output open:\n" << probed.output;
    EXPECT_TRUE(WIFSIGNALED(probed.status) && WTERMSIG(probed.status) == SIGABRT) << probed.output;
    EXPECT_NE(probed.output.find("Probe.Faults has run longer than 3 s: stopping harness_probe and the "
                                 "processes it started ("),
              std::string::npos)
        << probed.output;
    // Its display's server and the process that held the output have ended,
    // the server by itself (it removes its lock when asked to end).
    const int display = printed(probed.output, "probe display");
    const int child = printed(probed.output, "probe child");
    ASSERT_GE(display, 0) << probed.output;
    ASSERT_GT(child, 0) << probed.output;
    EXPECT_NE(probed.output.find(std::to_string(child) + " sleep"), std::string::npos) << probed.output;
    EXPECT_NE(probed.output.find(" Xvfb"), std::string::npos) << probed.output;
    EXPECT_FALSE(testsupport::processRunning(child));
    EXPECT_FALSE(std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock"));

    const Outcome summed = summary();
    EXPECT_EQ(summed.output, kSkipped
                                 + "Test processes that ended before their last test:\n"
                                   "  Probe.Faults (test_probe) ran longer than 3 s and was stopped\n"
                                   "  the tests of test_probe that did not run:\n"
                                   "    Probe.After\n");
    EXPECT_TRUE(WIFEXITED(summed.status) && WEXITSTATUS(summed.status) == 1);
}

TEST_F(TestWatch, CrashingTestIsNamedWithTheTestsNotRun)
{
    const Outcome probed = probe("crash");
    EXPECT_FALSE(WIFEXITED(probed.status) && WEXITSTATUS(probed.status) == 0) << probed.output;

    const Outcome summed = summary();
    EXPECT_EQ(summed.output, kSkipped
                                 + "Test processes that ended before their last test:\n"
                                   "  Probe.Faults (test_probe) did not finish: its process ended inside it\n"
                                   "  the tests of test_probe that did not run:\n"
                                   "    Probe.After\n");
    EXPECT_TRUE(WIFEXITED(summed.status) && WEXITSTATUS(summed.status) == 1);
}

} // namespace
