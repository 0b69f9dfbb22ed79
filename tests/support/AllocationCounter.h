// Counts the heap allocations made on the calling thread while a function
// runs. The sanitizers of the test build call a hook for each allocation
// (operator new included, since it ends in malloc); without them counting is
// unavailable and the tests that need it skip.
#pragma once

#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace testsupport {

inline thread_local bool t_countingAllocations = false;
inline thread_local int t_allocations = 0;

inline void onMallocHook(const volatile void*, std::size_t)
{
    if (t_countingAllocations)
        ++t_allocations;
}
inline void onFreeHook(const volatile void*) {}

inline bool allocationHooksInstalled()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(onMallocHook, onFreeHook) != 0;
    return installed;
}

template <typename F>
int countAllocations(F&& f)
{
    t_allocations = 0;
    t_countingAllocations = true;
    f();
    t_countingAllocations = false;
    return t_allocations;
}

} // namespace testsupport
