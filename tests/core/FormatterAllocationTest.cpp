// Counts the heap allocations of qv::sprintf. The sanitizers that every test
// build uses call a hook for each allocation (operator new included, since it
// ends in malloc); the counter only runs on the thread that switches it on.
#include "core/Formatter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace {

thread_local bool t_counting = false;
thread_local int t_allocations = 0;

void onMalloc(const volatile void*, size_t)
{
    if (t_counting)
        ++t_allocations;
}
void onFree(const volatile void*) {}

bool installHooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}

template <typename F>
int countAllocations(F&& f)
{
    t_allocations = 0;
    t_counting = true;
    f();
    t_counting = false;
    return t_allocations;
}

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
