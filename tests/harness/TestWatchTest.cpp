// The shared main's watch on a test process (tests/support/TestWatch.h) and the
// summary `make test` prints from its records (scripts/test-summary.sh), tried
// on the probe (probe/ProbeTest.cpp): a skipped test named with its reason, a
// test that hangs stopped and named with what it started ended, and a test
// that crashes named, each with the tests its process did not run.
#include "tests/harness/HarnessRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestWatch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

using harness::Outcome;
using harness::printed;
using harness::run;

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
