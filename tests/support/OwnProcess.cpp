/*
 * Runs the current test again in a child made from the same binary, and builds on that a gate for
 * tests that need a certain window manager. The gate compares the manager asked of this process
 * with the one the settings name. On a match the caller goes on here; when none was asked for, a
 * child is started with that name in its environment.
 */
#include "tests/support/OwnProcess.h"

#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace testsupport {

int runTestInOwnProcess(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v(*e);
        bool keep = true;
        // With the shard variables left in, a filter matching one test could put it in another
        // shard, and the child would pass having run nothing.
        for (const char* name : {"DISPLAY=", "GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=", "GTEST_FILTER="})
            keep = keep && v.rfind(name, 0) != 0;
        // The "=" makes whole names match: setting A drops "A=0" but keeps "AB=2".
        for (const auto& [name, value] : set)
            keep = keep && v.rfind(name + "=", 0) != 0;
        if (keep)
            env.push_back(v);
    }
    for (const auto& [name, value] : set)
        env.push_back(name + "=" + value);
    // These pointers go into the strings of env, which must not change from here on.
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return -1;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool runsUnderWindowManager(const ManagerSettings& settings)
{
    const std::string name = managerName(settings);
    if (askedManager() == name) {
        ensureDisplay();
        EXPECT_TRUE(windowManagerRunning()) << "openbox did not start: is it installed (scripts/install-deps.sh)?";
        return windowManagerRunning();
    }
    // A process of a test's own under other settings runs only the parts
    // of the test for those.
    if (!askedManager().empty())
        return false;
    EXPECT_EQ(runTestInOwnProcess({{kManagerVariable, name}}), 0) << "under " << name;
    return false;
}

} // namespace testsupport
