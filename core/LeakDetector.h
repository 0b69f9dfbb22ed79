#pragma once

// Process-wide count of the live objects of a class. A counted class T derives
// publicly from LeakDetector<T>; objects of classes derived from T count under
// T. A construction abandoned by an exception leaves the count unchanged (the
// base is destroyed again on that path).

#include <atomic>
#include <cstdint>

template <class T>
class LeakDetector
{
public:
    using ObjectCounter = std::atomic<std::int32_t>;

    // Zero from the start of the process (constant-initialised).
    static inline constinit ObjectCounter counter{0};

protected:
    LeakDetector() noexcept { counter.fetch_add(1, std::memory_order_relaxed); }
    LeakDetector(const LeakDetector&) noexcept { counter.fetch_add(1, std::memory_order_relaxed); }
    LeakDetector& operator=(const LeakDetector&) noexcept = default;
    ~LeakDetector() { counter.fetch_sub(1, std::memory_order_relaxed); }
};
