// The split of a binary's tests among the processes of its CTest entries
// (tests/support/TestShares.h), tried on the probe (probe/ProbeTest.cpp) run
// as every share of an entry: every test runs in exactly one share, whole
// suites go together as the table of costs deals them out, a --gtest_filter
// still applies, a binary the table does not name keeps GoogleTest's own
// split, and the summary of `make test` names a skipped test once, with the
// share that ran it.
#include "tests/harness/HarnessRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

using harness::Outcome;
using harness::run;

using Tests = std::vector<std::string>;

// The probe's tests in the order they run.
const Tests kAll{"Long.One",       "Long.Two",       "Middle.One",   "Short.One",   "Short.Two",
                 "Short.Three",    "Typed/0.Passes", "Typed/1.Passes", "Probe.ForksAChildThatLeavesThroughExit",
                 "Probe.Passes",   "Probe.Skips",    "Probe.Faults", "Probe.After"};
const Tests kProbe{"Probe.ForksAChildThatLeavesThroughExit", "Probe.Passes", "Probe.Skips", "Probe.Faults",
                   "Probe.After"};

// Seconds for the probe's suites and one of its tests (Short.Three: Short
// then costs the rest), and lines of another binary. The suites Typed/0 and
// Typed/1 are not named: each costs the mean, 106 s / 11 tests.
const std::string kCosts = "# binary, suite or test, seconds\n"
                           "harness_probe Long 40\n"
                           "harness_probe Middle 25  # a comment\n"
                           "harness_probe Short 6\n"
                           "harness_probe Short.Three 30\n"
                           "harness_probe Probe 5\n"
                           "test_other Typed/0 1000\n";

Tests operator+(Tests a, const Tests& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The tests a share's record says ran (done or skipped), in order.
Tests ranIn(const std::filesystem::path& record)
{
    std::ifstream in(record);
    Tests ran;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, name;
        if (words >> word >> name && (word == "done" || word == "skip"))
            ran.push_back(name);
    }
    return ran;
}

struct Row
{
    const char* what;
    int shares;
    std::string costs;
    std::string filter;      // a --gtest_filter, or none
    std::vector<Tests> want; // the tests of each share; empty: any split
};

TEST(TestShares, EveryTestRunsInExactlyOneShare)
{
    // Longest part first, to the share with the least: Long 40, Short.Three
    // 30, Middle 25, Typed/0 and Typed/1 9.64 each, the rest of Short 6,
    // Probe 5.
    const Row rows[] = {
        {"two shares", 2, kCosts, "",
         {Tests{"Long.One", "Long.Two", "Typed/0.Passes", "Typed/1.Passes"} + kProbe,
          {"Middle.One", "Short.One", "Short.Two", "Short.Three"}}},
        {"three shares", 3, kCosts, "",
         {{"Long.One", "Long.Two"},
          Tests{"Short.Three", "Typed/1.Passes"} + kProbe,
          {"Middle.One", "Short.One", "Short.Two", "Typed/0.Passes"}}},
        {"more shares than parts", 12, kCosts, "",
         {{"Long.One", "Long.Two"}, {"Short.Three"}, {"Middle.One"}, {"Typed/0.Passes"}, {"Typed/1.Passes"},
          {"Short.One", "Short.Two"}, kProbe, {}, {}, {}, {}, {}}},
        {"a filter", 2, kCosts, "Short.*:Long.One:Typed/1.*-Short.Two",
         {{"Long.One", "Typed/1.Passes"}, {"Short.One", "Short.Three"}}},
        {"no lines for the binary: GoogleTest's split", 3, "test_other Long 40\n", "", {}},
    };
    testsupport::TempDir dir;
    for (size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.what);
        const std::filesystem::path folder = dir.path() / std::to_string(r);
        std::filesystem::create_directories(folder / "records");
        std::ofstream(folder / "costs.txt") << row.costs;

        std::map<std::string, int> runs;
        std::string skippedIn;
        for (int i = 0; i < row.shares; ++i) {
            const std::string name = "test_probe_" + std::to_string(i);
            std::vector<std::string> args{HARNESS_PROBE};
            if (!row.filter.empty())
                args.push_back("--gtest_filter=" + row.filter);
            const Outcome probed = run(args, {"GTEST_TOTAL_SHARDS=" + std::to_string(row.shares),
                                              "GTEST_SHARD_INDEX=" + std::to_string(i),
                                              "FERROWIN_TEST_COSTS=" + (folder / "costs.txt").string(),
                                              "FERROWIN_TEST_RECORD=" + (folder / "records" / name).string()});
            EXPECT_TRUE(WIFEXITED(probed.status) && WEXITSTATUS(probed.status) == 0) << name << "\n" << probed.output;
            const Tests ran = ranIn(folder / "records" / name);
            if (!row.want.empty()) {
                EXPECT_EQ(ran, row.want[size_t(i)]) << name;
            }
            for (const std::string& test : ran) {
                ++runs[test];
                if (test == "Probe.Skips")
                    skippedIn = name;
            }
        }
        Tests expected = kAll;
        if (!row.want.empty()) {
            expected.clear();
            for (const Tests& share : row.want)
                expected = expected + share;
        }
        for (const std::string& test : expected)
            EXPECT_EQ(runs[test], 1) << test;
        EXPECT_EQ(runs.size(), expected.size());

        const Outcome summed = run({"sh", TEST_SUMMARY, (folder / "records").string()}, {});
        EXPECT_EQ(summed.output, skippedIn.empty() ? "Skipped tests: none\n"
                                                   : "Skipped tests:\n  Probe.Skips (" + skippedIn
                                                         + "): the probe skips here\n");
        EXPECT_TRUE(WIFEXITED(summed.status) && WEXITSTATUS(summed.status) == 0);
    }
}

} // namespace
