// Helpers shared by the vector-function tests: seeded values, bit comparison,
// distance in units in the last place, and running a check on every target.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

namespace simdtest {

// Value number i of stream `seed`: uniform in [lo, hi), the same for every
// array length, so element i never depends on how long the array is.
inline double seededValue(std::uint64_t seed, std::uint64_t i, double lo = -4.0, double hi = 4.0)
{
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + i + 1;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const double unit = static_cast<double>(z >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * unit;
}

template <class T>
std::vector<T> seededVector(std::uint64_t seed, std::size_t n, double lo = -4.0, double hi = 4.0)
{
    std::vector<T> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<T>(seededValue(seed, i, lo, hi));
    return v;
}

template <class T>
auto bitsOf(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<std::uint32_t>(v);
    else
        return std::bit_cast<std::uint64_t>(v);
}

template <class T>
bool sameBits(T a, T b)
{
    return bitsOf(a) == bitsOf(b);
}

// Distance between two finite doubles in units in the last place.
inline std::uint64_t ulpDistance(double a, double b)
{
    auto ordered = [](double v) {
        const auto bits = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(v));
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t x = ordered(a), y = ordered(b);
    return x > y ? static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y)
                 : static_cast<std::uint64_t>(y) - static_cast<std::uint64_t>(x);
}

// Whether the target's multiply-add is fused.
inline bool fusedTarget(std::int64_t target)
{
    return target == HWY_AVX2 || target == HWY_AVX3 || target == HWY_AVX3_DL;
}

// Runs check(target) with the dispatch forced to each target that both the
// build and this processor support, then lifts the forcing again.
inline void forEachTarget(const std::function<void(std::int64_t)>& check)
{
    const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    for (const std::int64_t target : targets) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        check(target);
    }
    hwy::SetSupportedTargetsForTest(0);
}

} // namespace simdtest
