// A standard allocator whose blocks start on `Align`-byte boundaries (64 for
// the sample arrays that the vector kernels work on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>

namespace qv {

template <typename T, std::size_t Align = 64>
class aligned_allocator {
    static_assert(Align >= alignof(T) && (Align & (Align - 1)) == 0, "alignment must be a power of two");
    static_assert(Align >= sizeof(void*), "the block's start is kept in front of the aligned address");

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
    //
    // The block comes from malloc, Align bytes longer than asked, and the
    // start of what malloc gave is kept in the pointer-sized slot just before
    // the aligned address. The C library's aligned_alloc asks its heap for
    // more than the block it keeps and gives the rest back, so a freed block
    // never serves the next request of the same size, and repeated long
    // arrays (a sample loaded again and again) would grow the heap with
    // fresh pages each time; malloc reuses the freed block.
    T* allocate(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        constexpr std::size_t limit =
            (static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) - 2 * Align) / sizeof(T);
        if (n > limit)
            throw std::bad_alloc();
        const std::size_t bytes = (n * sizeof(T) + (Align - 1)) & ~(Align - 1);
        void* raw = std::malloc(bytes + Align);
        if (raw == nullptr)
            throw std::bad_alloc();
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(raw) + Align) & ~std::uintptr_t(Align - 1);
        void** slot = reinterpret_cast<void**>(at) - 1;
        *slot = raw;
        return reinterpret_cast<T*>(at);
    }

    void deallocate(T* p, std::size_t) noexcept
    {
        if (p != nullptr)
            std::free(*(reinterpret_cast<void**>(p) - 1));
    }

    template <typename U>
    bool operator==(const aligned_allocator<U, Align>&) const noexcept
    {
        return true;
    }
};

} // namespace qv
