// Complex vectors in split form: real parts and imaginary parts in two arrays.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include "core/AlignedAllocator.h"

// An owning complex vector of 64-byte aligned halves; both hold n zeros after
// construction with a length n. The halves are released im first, then re.
template <class T>
struct split_complex {
    std::vector<T, qv::aligned_allocator<T, 64>> re;
    std::vector<T, qv::aligned_allocator<T, 64>> im;

    split_complex() = default;
    explicit split_complex(std::size_t n) : re(n), im(n) {}
};

// A non-owning view of a split complex vector. Each half keeps its own length;
// the complex functions of namespace simd process each half over its own length.
// split_complex_ref<const T> reads, split_complex_ref<T> may be written.
template <class T>
struct split_complex_ref {
    using Value = std::remove_const_t<T>;

    std::span<T> re;
    std::span<T> im;

    split_complex_ref() = default;
    split_complex_ref(std::span<T> real, std::span<T> imag) : re(real), im(imag) {}

    // Views over the halves of an owning vector.
    split_complex_ref(split_complex<Value>& c) : re(c.re), im(c.im) {} // NOLINT(google-explicit-constructor)
    split_complex_ref(const split_complex<Value>& c) // NOLINT(google-explicit-constructor)
        requires std::is_const_v<T>
        : re(c.re), im(c.im)
    {
    }

    // A writable view also serves where a read-only one is asked for.
    template <class U>
        requires(!std::is_same_v<U, T> && std::is_convertible_v<U (*)[], T (*)[]>)
    split_complex_ref(split_complex_ref<U> other) : re(other.re), im(other.im) // NOLINT(google-explicit-constructor)
    {
    }
};
