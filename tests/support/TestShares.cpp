#include "tests/support/TestShares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {
namespace {

// A variable that holds a whole number from 0 up, else -1.
long numberIn(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return -1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && errno == 0 && value >= 0 ? value : -1;
}

// The table's seconds for the binary's suites and tests, by name.
std::map<std::string, double> costsOf(const std::string& binary)
{
    const char* given = std::getenv("FERROWIN_TEST_COSTS");
    std::ifstream in(given && *given ? given : FERROWIN_SOURCE_DIR "/tests/support/test-costs.txt");
    std::map<std::string, double> costs;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string name, unit;
        double seconds = 0;
        if (fields >> name >> unit >> seconds && name == binary && std::isfinite(seconds) && seconds >= 0)
            costs[unit] = seconds;
    }
    return costs;
}

// Whether a name matches a GoogleTest pattern ('*' any text, '?' any one
// character).
bool matches(const char* name, const char* pattern)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '?' || (*pattern && *pattern != '*' && *pattern == *name)) {
            ++name;
            ++pattern;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool matchesAny(const std::string& name, const std::string& patterns)
{
    std::istringstream list(patterns);
    std::string pattern;
    while (std::getline(list, pattern, ':'))
        if (matches(name.c_str(), pattern.c_str()))
            return true;
    return false;
}

// Whether a test's full name passes a --gtest_filter ("positive-negative").
bool passes(const std::string& name, const std::string& filter)
{
    const size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    if (positive.empty())
        positive.push_back('*'); // not `= "*"`: GCC 12 warns of an overlap that cannot be
    return matchesAny(name, positive) && !matchesAny(name, negative);
}

// Tests that go to one share together, and what they cost in milliseconds.
struct Part
{
    std::vector<std::string> tests;
    std::int64_t cost = 0;
};

std::int64_t milliseconds(double seconds)
{
    return static_cast<std::int64_t>(std::llround(seconds * 1000));
}

// The binary's tests in parts: a test the table names on its own, and the
// rest of each suite. The table's mean seconds per test prices what it does
// not name.
std::vector<Part> partsOf(const testing::UnitTest& unit, const std::map<std::string, double>& costs)
{
    struct Suite
    {
        std::string name;
        std::vector<std::string> tests;
    };
    std::vector<Suite> suites;
    double named = 0;
    int counted = 0;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        Suite s{suite.name(), {}};
        for (int j = 0; j < suite.total_test_count(); ++j)
            s.tests.push_back(s.name + "." + suite.GetTestInfo(j)->name());
        for (const std::string& test : s.tests)
            if (const auto it = costs.find(test); it != costs.end()) {
                named += it->second;
                ++counted;
            }
        if (const auto it = costs.find(s.name); it != costs.end()) {
            named += it->second;
            counted += static_cast<int>(std::count_if(s.tests.begin(), s.tests.end(),
                                                      [&](const std::string& t) { return !costs.count(t); }));
        }
        suites.push_back(std::move(s));
    }
    const double perTest = counted > 0 ? named / counted : 1.0;

    std::vector<Part> parts;
    for (const Suite& s : suites) {
        Part rest;
        for (const std::string& test : s.tests) {
            if (const auto it = costs.find(test); it != costs.end())
                parts.push_back(Part{{test}, milliseconds(it->second)});
            else
                rest.tests.push_back(test);
        }
        if (rest.tests.empty())
            continue;
        const auto it = costs.find(s.name);
        rest.cost = milliseconds(it != costs.end() ? it->second : perTest * double(rest.tests.size()));
        parts.push_back(std::move(rest));
    }
    return parts;
}

} // namespace

void shareTests()
{
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return;
    const long shares = numberIn("GTEST_TOTAL_SHARDS");
    const long index = numberIn("GTEST_SHARD_INDEX");
    if (shares < 2 || index < 0 || index >= shares)
        return;
    const std::map<std::string, double> costs = costsOf(program_invocation_short_name);
    if (costs.empty())
        return;

    // The longest part first, each to the share with the least so far (the
    // first of equals); parts of equal cost in the order they were declared.
    std::vector<Part> parts = partsOf(*testing::UnitTest::GetInstance(), costs);
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.cost > b.cost; });
    std::vector<std::int64_t> loads(static_cast<size_t>(shares), 0);
    const std::string filter = GTEST_FLAG_GET(filter);
    std::string mine;
    for (const Part& part : parts) {
        const auto least = std::min_element(loads.begin(), loads.end());
        *least += part.cost;
        if (least - loads.begin() != index)
            continue;
        for (const std::string& test : part.tests)
            if (passes(test, filter))
                mine += (mine.empty() ? "" : ":") + test;
    }
    // Only these tests run here, and GoogleTest splits them no further; the
    // processes the tests start are no share.
    GTEST_FLAG_SET(filter, mine.empty() ? "-*" : mine);
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
}

} // namespace testsupport
