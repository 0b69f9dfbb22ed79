// Number to text conversions that never go through the C library's locale:
// fixed-point doubles, decimal integers and zero-filled decimal integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {
namespace detail {

// "00", "01", ..., "99": the pair for v starts at 2 * v.
extern const char dec_digit_pairs[201];
// 10 to the power p for p = 0 .. 9.
extern const int32_t POW10[10];

// Writes the decimal digits of `value` so that they end just before `end`
// and returns the first digit. At most 20 characters are written.
char* write_decimal(uint64_t value, char* end) noexcept;

} // namespace detail

// Writes `value` with `precision` decimals (0 .. 9) into `buffer` (at least 32
// characters) and returns a view over what was written. Halves of the last
// decimal round up in the magnitude; the separator is always '.'. No NUL is
// written.
template <typename Ch>
std::basic_string_view<Ch> ftos(double value, int precision, Ch* buffer);

template <>
std::string_view ftos<char>(double value, int precision, char* buffer);

// Decimal text of an integer.
std::string itos(long long value);

// Decimal text zero-filled on the left to `width` characters, the minus sign
// included in the width; longer texts are never cut.
std::string itos_width(long long value, int width);

} // namespace qv
