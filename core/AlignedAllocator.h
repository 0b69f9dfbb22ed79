// A standard allocator whose blocks start on `Align`-byte boundaries (64 for
// the sample arrays that the vector kernels work on).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>

namespace qv {

template <typename T, std::size_t Align = 64>
class aligned_allocator {
    static_assert(Align >= alignof(T) && (Align & (Align - 1)) == 0, "alignment must be a power of two");

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    template <typename U>
    struct rebind {
        using other = aligned_allocator<U, Align>;
    };

    aligned_allocator() noexcept = default;
    template <typename U>
    aligned_allocator(const aligned_allocator<U, Align>&) noexcept
    {
    }

    // Zero elements give a null pointer; an impossible size or an exhausted
    // heap throws std::bad_alloc.
    T* allocate(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        constexpr std::size_t limit = (std::numeric_limits<std::size_t>::max() - (Align - 1)) / sizeof(T);
        if (n > limit)
            throw std::bad_alloc();
        const std::size_t bytes = (n * sizeof(T) + (Align - 1)) & ~(Align - 1);
        void* p = std::aligned_alloc(Align, bytes);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <typename U>
    bool operator==(const aligned_allocator<U, Align>&) const noexcept
    {
        return true;
    }
};

} // namespace qv
