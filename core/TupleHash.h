// Hashing of std::tuple keys for unordered sets and maps: the standard hashes
// of the elements combined in order with the 64-bit combining step of
// MurmurHash64A (as in Boost's hash_combine). qv::tuple_hash is the named
// hasher; the std::hash specialisation below lets a tuple be a key as is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>

namespace qv {
namespace detail {

// Calls f(index, element) for every element in index order; unrolled at
// compile time.
template <typename Tuple, typename F, std::size_t... I>
constexpr void for_tuple_impl(const Tuple& tuple, F&& f, std::index_sequence<I...>)
{
    (f(I, std::get<I>(tuple)), ...);
}

template <typename... Ts, typename F>
constexpr void for_tuple_impl(const std::tuple<Ts...>& tuple, F&& f)
{
    for_tuple_impl(tuple, std::forward<F>(f), std::index_sequence_for<Ts...>());
}

} // namespace detail

// One combining step: mixes the element hash k into the running hash h.
constexpr uint64_t hash_combine(uint64_t h, uint64_t k)
{
    constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
    k *= m;
    k ^= k >> 47;
    k *= m;
    h ^= k;
    h *= m;
    h += 0xe6546b64;
    return h;
}

struct tuple_hash {
    template <typename... Ts>
    std::size_t operator()(const std::tuple<Ts...>& tuple) const
    {
        uint64_t h = 0;
        detail::for_tuple_impl(tuple, [&h](std::size_t, const auto& element) {
            using E = std::remove_cvref_t<decltype(element)>;
            h = hash_combine(h, uint64_t(std::hash<E>()(element)));
        });
        return std::size_t(h);
    }
};

} // namespace qv

// Formally a specialisation of a standard template for standard types only;
// GCC accepts it. Callers that prefer to stay within the rules use
// qv::tuple_hash explicitly.
template <typename... Ts>
struct std::hash<std::tuple<Ts...>> {
    std::size_t operator()(const std::tuple<Ts...>& tuple) const { return qv::tuple_hash()(tuple); }
};
