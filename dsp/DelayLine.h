// Delay lines read at fractional positions: the interpolation kinds, the ring
// sizing rule, and the Lagrange-interpolated line with its multichannel set.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/AlignedAllocator.h"

enum class InterpolationType : std::int32_t {
    Cubic = 3,    // four-point cubic
    Lagrange = 5, // four-point third-order Lagrange
};

namespace delay_detail {

using Buffer = std::vector<double, qv::aligned_allocator<double, 64>>;

// The smallest power of two not below n, for n >= 1.
inline std::int64_t powerOfTwoSize(std::int32_t n)
{
    std::int64_t m = static_cast<std::int64_t>(n) - 1;
    m |= m >> 1;
    m |= m >> 2;
    m |= m >> 4;
    m |= m >> 8;
    m |= m >> 16;
    m |= m >> 32;
    return m + 1;
}

// Wraps a position once into [0, size).
inline double wrapPosition(double r, double size)
{
    if (r < 0.0)
        r += size;
    if (r >= size)
        r -= size;
    return r;
}

// Four-point Lagrange read at r in [0, size); the factor 0.1666666667 stands
// as written.
inline double lagrangeRead(const double* buffer, std::int32_t mask, double r)
{
    const auto i = static_cast<std::int32_t>(r);
    const double f = r - i;
    const double xm1 = buffer[(i - 1) & mask];
    const double x0 = buffer[i & mask];
    const double x1 = buffer[(i + 1) & mask];
    const double x2 = buffer[(i + 2) & mask];
    const double a = f * (f - 1.0) * 0.1666666667;
    const double b = (f + 1.0) * (f - 2.0) * 0.5;
    return b * ((f - 1.0) * x0 - f * x1) + a * ((f + 1.0) * x2 - (f - 2.0) * xm1);
}

} // namespace delay_detail

template <InterpolationType Interpolation>
struct DelayLine;

// A ring read `delay` samples behind its write position with Lagrange
// interpolation.
template <>
struct DelayLine<InterpolationType::Lagrange>
{
    std::int32_t writePos = 0;
    std::int32_t mask = 0; // size − 1
    delay_detail::Buffer buffer = delay_detail::Buffer(1, 0.0);

    // Sizes the ring for `length` samples (>= 1) and clears it.
    void init(std::int32_t length)
    {
        const std::int64_t size = delay_detail::powerOfTwoSize(length);
        mask = static_cast<std::int32_t>(size - 1);
        buffer.assign(static_cast<std::size_t>(size), 0.0);
        writePos = 0;
    }

    void clear()
    {
        std::fill(buffer.begin(), buffer.end(), 0.0);
        writePos = 0;
    }

    // Reads `delay` samples back, then writes x.
    double step(double x, double delay)
    {
        const double size = static_cast<double>(mask) + 1.0;
        const double r = delay_detail::wrapPosition(writePos - delay, size);
        const double y = delay_detail::lagrangeRead(buffer.data(), mask, r);
        buffer[static_cast<std::size_t>(writePos)] = x;
        writePos = (writePos + 1) & mask;
        return y;
    }
};

template <InterpolationType Interpolation, int N>
struct DelayLines
{
    std::array<DelayLine<Interpolation>, N> lines;

    void initLines(std::int32_t length)
    {
        for (auto& line : lines)
            line.init(length);
    }

    void clear()
    {
        for (auto& line : lines)
            line.clear();
    }

    DelayLine<Interpolation>& operator[](int i) { return lines[static_cast<std::size_t>(i)]; }
};
