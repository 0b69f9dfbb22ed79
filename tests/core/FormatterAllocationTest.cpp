// Counts the heap allocations of qv::sprintf. The sanitizers that every test
// build uses call a hook for each allocation (operator new included, since it
// ends in malloc); the counter only runs on the thread that switches it on.
#include "core/Formatter.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using testsupport::countAllocations;
const auto installHooks = testsupport::allocationHooksInstalled;

TEST(FormatterAllocationTest, ShortTextAllocatesOnlyTheResult)
{
    if (!installHooks())
        GTEST_SKIP() << "needs a sanitizer build to count allocations";
    ASSERT_EQ(countAllocations([] { std::string s(100, 'x'); }), 1); // the counter works

    const std::string name(150, 'n');
    const char* cname = name.c_str();
    qv::sprintf("%d", 1); // first use on this thread
    std::string text;
    const int allocations =
        countAllocations([&] { text = qv::sprintf("%s: item %05d, code %02X, bank %03d.", cname, 42, 0xAB, 7); });
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(text, name + ": item 00042, code AB, bank 007.");
    EXPECT_GE(text.size(), 180u);
    EXPECT_LE(text.size(), 256u);
}

TEST(FormatterAllocationTest, LongTextGrowsOnce)
{
    if (!installHooks())
        GTEST_SKIP() << "needs a sanitizer build to count allocations";
    const std::string name(250, 'n');
    const char* cname = name.c_str();
    std::string text;
    const int allocations = countAllocations([&] { text = qv::sprintf("%s%s", cname, cname); });
    // One block for the grown buffer, one for the result.
    EXPECT_EQ(allocations, 2);
    EXPECT_EQ(text, name + name);
}

} // namespace
