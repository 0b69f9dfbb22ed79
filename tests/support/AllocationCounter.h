// Counts the heap allocations made on the calling thread while a function
// runs. The sanitizers of the test build call a hook for each allocation
// (operator new included, since it ends in malloc); without them counting is
// unavailable and the tests that need it skip.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace testsupport {

inline thread_local bool t_countingAllocations = false;
inline thread_local int t_allocations = 0;

inline void onMallocHook(const volatile void*, std::size_t)
{
    if (t_countingAllocations)
        ++t_allocations;
}
inline void onFreeHook(const volatile void*) {}

// True when the hooks are installed and see plain and aligned allocations
// (ThreadSanitizer's runtime accepts the hooks but does not call them for
// every allocation path; counting is then unavailable, as without hooks).
inline bool allocationHooksInstalled()
{
    static const bool installed = [] {
        if (__sanitizer_install_malloc_and_free_hooks == nullptr ||
            __sanitizer_install_malloc_and_free_hooks(onMallocHook, onFreeHook) == 0)
            return false;
        t_allocations = 0;
        t_countingAllocations = true;
        void* volatile plain = std::malloc(64);
        void* volatile aligned = std::aligned_alloc(64, 128);
        t_countingAllocations = false;
        std::free(plain);
        std::free(aligned);
        const bool seen = t_allocations == 2;
        t_allocations = 0;
        return seen;
    }();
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

// The bytes the process holds allocated on the heap (freed blocks that the
// sanitizer still quarantines do not count); none without a sanitizer.
inline std::optional<std::size_t> liveHeapBytes()
{
    if (__sanitizer_get_current_allocated_bytes == nullptr)
        return std::nullopt;
    return __sanitizer_get_current_allocated_bytes();
}

} // namespace testsupport
