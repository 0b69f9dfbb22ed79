// A probe of the test harness, run by the harness tests alone: suites of one
// to three tests that pass, for the split among shares, then tests in a row,
// of which one forks a child that leaves through exit() (as some tests' do),
// one is skipped, and one does what FERROWIN_PROBE_FAULT asks.
// "hang": before the tests, the suite starts an Xvfb and a process that keeps
// the output open (as a window test's display and the program it runs do),
// then the test waits for ever; "crash": the test writes through a null
// pointer.
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>

extern char** environ;

namespace {

std::string fault()
{
    const char* text = std::getenv("FERROWIN_PROBE_FAULT");
    return text ? text : "";
}

TEST(Long, One) {}
TEST(Long, Two) {}
TEST(Middle, One) {}
TEST(Short, One) {}
TEST(Short, Two) {}
TEST(Short, Three) {}

// A suite for each type, named "Typed/0" and "Typed/1".
template <typename T>
class Typed : public testing::Test
{
};
using TypedTypes = testing::Types<int, char>;
TYPED_TEST_SUITE(Typed, TypedTypes);
TYPED_TEST(Typed, Passes) {}

class Probe : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (fault() != "hang")
            return;
        if (testsupport::ensureDisplay())
            std::printf("probe display %s\n", testsupport::displayName().c_str());
        char sleep[] = "sleep";
        char hour[] = "3600";
        char* argv[] = {sleep, hour, nullptr};
        pid_t child = -1;
        if (posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ) == 0)
            std::printf("probe child %d\n", static_cast<int>(child));
        std::fflush(stdout);
    }
};

TEST_F(Probe, ForksAChildThatLeavesThroughExit)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::exit(0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Probe, Passes)
{
    // A process the test starts (this binary again, say) writes no record
    // over this one's.
    EXPECT_EQ(std::getenv("FERROWIN_TEST_RECORD"), nullptr);
}

TEST_F(Probe, Skips)
{
    GTEST_SKIP() << "the probe skips\nhere";
}

TEST_F(Probe, Faults)
{
    if (fault() == "hang")
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    if (fault() == "crash") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
}

TEST_F(Probe, After)
{
    SUCCEED();
}

} // namespace
