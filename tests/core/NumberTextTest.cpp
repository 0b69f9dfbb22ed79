/*
 * Compares number-to-text routines with literal strings, so any change of rounding, sign or
 * padding shows up as a text difference. The floating-point tests pass their own 32-byte buffer
 * and compare the result before the buffer is used again, while the integer tests need none. The
 * last test reads the lookup tables directly.
 */
#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

struct FtosCase {
    double value;
    int precision;
    const char* expected;
};

TEST(NumberTextTest, FtosRoundsTheScaledFractionHalfUp)
{
    // The fraction is scaled, then rounded half up: 0.125 gives 12.5, so 13. The double for 1.005
    // lies just below it, so its fraction scales to 0.4999 and rounds to 0. A carry reaches the
    // integer part, as 0.999 becomes "1.00".
    const FtosCase cases[] = {
        {3.14159, 2, "3.14"}, {0.125, 2, "0.13"},  {0.999, 2, "1.00"},  {1.005, 2, "1.00"},
        {3.0, 2, "3.00"},     {-0.001, 2, "-0.00"}, {-0.0, 2, "0.00"},   {2.5, 0, "3"},
        {-2.5, 0, "-3"},      {0.4, 0, "0"},        {0.15, 1, "0.2"},    {0.25, 1, "0.3"},
        {-1.25, 1, "-1.3"},   {9.96, 1, "10.0"},    {2.675, 2, "2.67"},  {0.5, 9, "0.500000000"},
        {2147483647.0, 9, "2147483647.000000000"},  {-12.0625, 4, "-12.0625"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        EXPECT_EQ(qv::ftos(c.value, c.precision, buffer), c.expected) << c.value << " / " << c.precision;
    }
}

TEST(NumberTextTest, FtosOutsideTheIntegerRangeStaysInsideTheBuffer)
{
    const double values[] = {2147483648.0, -1e300, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::nan("")};
    for (double v : values) {
        char buffer[32];
        const auto text = qv::ftos(v, 9, buffer);
        // 31 characters leave one of the 32 bytes for a terminating NUL.
        EXPECT_LE(text.size(), 31u) << v;
        EXPECT_FALSE(text.empty()) << v;
    }
    char buffer[32];
    EXPECT_EQ(qv::ftos(2147483648.0, 2, buffer), "2147483648.00");
    EXPECT_EQ(qv::ftos(std::numeric_limits<double>::infinity(), 2, buffer), "inf");
}

TEST(NumberTextTest, ItosAndItosWidth)
{
    EXPECT_EQ(qv::itos(0), "0");
    EXPECT_EQ(qv::itos(-1), "-1");
    EXPECT_EQ(qv::itos(99), "99");
    EXPECT_EQ(qv::itos(100), "100");
    // LLONG_MIN has no positive counterpart in its type, so plain negation would overflow.
    EXPECT_EQ(qv::itos(LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ(qv::itos(LLONG_MAX), "9223372036854775807");

    // The width includes the sign and is only a minimum: -7 at width 3 gets one zero, and 1234 at
    // width 2 stays whole.
    EXPECT_EQ(qv::itos_width(7, 3), "007");
    EXPECT_EQ(qv::itos_width(-7, 3), "-07");
    EXPECT_EQ(qv::itos_width(1234, 2), "1234");
    EXPECT_EQ(qv::itos_width(0, 0), "0");
    EXPECT_EQ(qv::itos_width(-5, 1), "-5");
    EXPECT_EQ(qv::itos_width(LLONG_MIN, 25), "-000009223372036854775808");
    EXPECT_EQ(qv::itos_width(5, 40), std::string(39, '0') + "5");
}

TEST(NumberTextTest, DigitPairTable)
{
    for (int v = 0; v < 100; ++v) {
        EXPECT_EQ(qv::detail::dec_digit_pairs[2 * v], char('0' + v / 10));
        EXPECT_EQ(qv::detail::dec_digit_pairs[2 * v + 1], char('0' + v % 10));
    }
    EXPECT_EQ(qv::detail::POW10[9], 1000000000);
}

} // namespace
