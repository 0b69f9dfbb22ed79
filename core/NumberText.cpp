/*
 * Builds decimal text digit by digit from the right end of a scratch buffer. One digit writer
 * serves everything: the double conversion runs it once for the whole part and once for the
 * fraction, and the integer conversions give it a magnitude and add the sign themselves. The
 * double conversion returns a view into the caller's buffer, so that buffer must outlive the view.
 */
#include "core/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {
namespace detail {

const char dec_digit_pairs[201] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

const int32_t POW10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

char* write_decimal(uint64_t value, char* end) noexcept
{
    char* p = end;
    // Two digits per step, lowest first: 12345 stores 45, then 23, and leaves 1 for the
    // single-digit branch. Zero skips the loop and still writes one digit.
    while (value >= 100) {
        const unsigned pair = unsigned(value % 100) * 2;
        value /= 100;
        *--p = dec_digit_pairs[pair + 1];
        *--p = dec_digit_pairs[pair];
    }
    if (value < 10) {
        *--p = char('0' + value);
    } else {
        const unsigned pair = unsigned(value) * 2;
        *--p = dec_digit_pairs[pair + 1];
        *--p = dec_digit_pairs[pair];
    }
    return p;
}

} // namespace detail

template <>
std::string_view ftos<char>(double value, int precision, char* buffer)
{
    if (precision < 0)
        precision = 0;
    if (precision > 9)
        precision = 9;

    // The integer part must fit a 32-bit integer; larger magnitudes, infinities
    // and NaN are written by the C library (the numeric locale stays "C").
    if (!(std::fabs(value) < 2147483648.0)) {
        int n = std::snprintf(buffer, 32, "%.*f", precision, value);
        if (n < 0 || n >= 32)
            n = std::snprintf(buffer, 32, "%.*e", precision, value);
        return std::string_view(buffer, n > 0 ? size_t(n) : 0);
    }

    char* out = buffer;
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    int64_t whole = int32_t(value);
    const int32_t unit = detail::POW10[precision];
    int32_t fraction = int32_t(double(unit) * (value - double(whole)) + 0.5);
    // 9.999 with two decimals gives whole 9 and fraction int(99.9 + 0.5) = 100, which needs three
    // digits, so it carries over to 10.00.
    if (fraction >= unit) {
        ++whole;
        fraction = 0;
    }
    char digits[32];
    char* end = digits + sizeof digits;
    char* first = detail::write_decimal(uint64_t(whole), end);
    std::memcpy(out, first, size_t(end - first));
    out += end - first;
    if (precision > 0) {
        *out++ = '.';
        first = detail::write_decimal(uint64_t(fraction), end);
        // 3.05 with two decimals has the fraction 5, a single digit, so one zero goes first;
        // without it the text would read 3.5.
        for (int pad = precision - int(end - first); pad > 0; --pad)
            *out++ = '0';
        std::memcpy(out, first, size_t(end - first));
        out += end - first;
    }
    return std::string_view(buffer, size_t(out - buffer));
}

namespace {
uint64_t magnitude(long long value)
{
    // Subtracting in unsigned arithmetic keeps the lowest long long defined, since its positive
    // form does not fit the signed type.
    return value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
}
} // namespace

std::string itos(long long value)
{
    char digits[32];
    char* end = digits + sizeof digits;
    char* first = detail::write_decimal(magnitude(value), end);
    if (value < 0)
        *--first = '-';
    return std::string(first, end);
}

std::string itos_width(long long value, int width)
{
    char digits[32];
    char* end = digits + sizeof digits;
    const char* first = detail::write_decimal(magnitude(value), end);
    const size_t count = size_t(end - first);
    // -5 in width 4 wants three digits and has one, so two zeros follow the sign: -005.
    const size_t wanted = width - (value < 0 ? 1 : 0) > 0 ? size_t(width - (value < 0 ? 1 : 0)) : 0;
    std::string text;
    text.reserve((value < 0 ? 1 : 0) + (wanted > count ? wanted : count));
    if (value < 0)
        text += '-';
    if (wanted > count)
        text.append(wanted - count, '0');
    text.append(first, count);
    return text;
}

} // namespace qv
