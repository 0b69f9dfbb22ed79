// Values to int without undefined behaviour: a value beyond int's range
// gives the nearer end of the range; a floating-point NaN gives 0, and every
// floating-point value inside the range truncates toward zero as a plain cast
// does.
#pragma once

#include <limits>

namespace qv {

inline int saturate_int(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

inline int clamp_int(long long v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

} // namespace qv
