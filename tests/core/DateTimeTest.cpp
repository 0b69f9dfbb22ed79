// Calendar arithmetic, validity and the fixed text forms of dates.
#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <ctime>

namespace {

std::string str(const Date& d)
{
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// Holds TZ at a given value for one scope. The destructor puts back the earlier value, or removes
// the variable if there was none, so later tests see the zone the process started with.
class ScopedTZ
{
public:
    explicit ScopedTZ(const char* tz)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid afterwards. An unset TZ leaves m_old empty, which differs
        // from TZ set to an empty string.
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", tz, 1);
        // The C library keeps its own zone state, and tzset makes it read TZ again.
        tzset();
    }
    ~ScopedTZ()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

} // namespace

TEST(DateTime, DayOfWeekAndDaysTo)
{
    // Sunday counts as 0, so this Thursday is 4.
    EXPECT_EQ(qv::day_of_week({1970, 1, 1}), 4);
    EXPECT_EQ(qv::day_of_week({2026, 12, 12}), 6);
    // This day lies 25567 days before 1970-01-01. In C++ (4 - 25567) % 7 is -6, which has to be
    // folded up to 1, a Monday.
    EXPECT_EQ(qv::day_of_week({1900, 1, 1}), 1);
    EXPECT_EQ(qv::day_of_week({1969, 12, 28}), 0);
    EXPECT_EQ(qv::day_of_week({-1, 12, 31}), 5); // proleptic, before year 1
    // The span starts after 29 February 2024, so it has no leap day. The next one crosses that day
    // and counts 2.
    EXPECT_EQ(qv::days_to({2024, 3, 1}, {2025, 3, 1}), 365);
    EXPECT_EQ(qv::days_to({2024, 2, 28}, {2024, 3, 1}), 2);
    EXPECT_EQ(qv::days_to({2024, 3, 1}, {2024, 2, 28}), -2);
    // Thirty years give 10950 days plus 7 leap days, and January and February 2000 add 60.
    EXPECT_EQ(qv::days_to({1970, 1, 1}, {2000, 3, 1}), 11017);
}

TEST(DateTime, CalendarArithmeticTable)
{
    struct Row { Date in; int n; char op; Date out; };
    // A day beyond the end of the target month is cut to its last day: 31 March 2026 less 13
    // months gives 28 February 2025. Day 0 with no months added also becomes the last day, 31
    // January. The final row adds 146097 days, the full 400-year Gregorian cycle, and so lands on
    // the same day and month.
    const Row rows[] = {
        {{2023, 1, 31}, 1, 'm', {2023, 2, 28}},
        {{2024, 1, 31}, 1, 'm', {2024, 2, 29}},
        {{2026, 1, 15}, -1, 'm', {2025, 12, 15}},
        {{2026, 3, 31}, -13, 'm', {2025, 2, 28}},
        {{2026, 1, 0}, 0, 'm', {2026, 1, 31}},
        {{2024, 2, 29}, 1, 'y', {2025, 2, 28}},
        {{2024, 2, 29}, 4, 'y', {2028, 2, 29}},
        {{2024, 12, 31}, 1, 'd', {2025, 1, 1}},
        {{2024, 3, 1}, -1, 'd', {2024, 2, 29}},
        {{1970, 1, 1}, -719162, 'd', {1, 1, 1}},
        {{2000, 2, 29}, 36524 * 4 + 1, 'd', {2400, 2, 29}},
    };
    for (const Row& r : rows) {
        // Any op other than 'm' or 'y' counts days.
        const Date got = r.op == 'm' ? qv::add_months(r.in, r.n) : r.op == 'y' ? qv::add_years(r.in, r.n) : qv::add_days(r.in, r.n);
        EXPECT_EQ(got, r.out) << str(r.in) << " " << r.op << r.n << " gave " << str(got);
    }
}

TEST(DateTime, Validity)
{
    // 1900 divides by 100 but not by 400, so it has no 29 February; 2000 has one.
    EXPECT_FALSE(qv::is_date_valid({1900, 2, 29}));
    EXPECT_TRUE(qv::is_date_valid({2000, 2, 29}));
    EXPECT_TRUE(qv::is_date_valid({2024, 2, 29}));
    EXPECT_FALSE(qv::is_date_valid({2026, 1, 0}));
    EXPECT_FALSE(qv::is_date_valid({2026, 13, 1}));
    EXPECT_FALSE(qv::is_date_valid({2026, 4, 31}));
    EXPECT_FALSE(qv::is_date_valid({-32768, 1, 1}));
    EXPECT_TRUE(qv::is_date_valid({-32767, 1, 1}));
}

// Overflow carries from seconds upwards. In the 25:61:70 case, 70 seconds leave 10 and carry a
// minute, 62 minutes leave 2 and carry an hour, and 26 hours leave 2 and carry a day.
TEST(DateTime, AddSecondsAndTheNullDateRule)
{
    EXPECT_EQ(qv::add_secs(DateTime(2025, 12, 31, 23, 59, 59), 1), DateTime(2026, 1, 1, 0, 0, 0));
    EXPECT_EQ(qv::add_secs(DateTime(2026, 1, 1, 0, 0, 0), -1), DateTime(2025, 12, 31, 23, 59, 59));
    // Plain arithmetic would give 00:00:05, but the result falls on the null date, 1 January 1900,
    // which keeps no time.
    EXPECT_EQ(qv::add_secs(DateTime(1900, 1, 2, 0, 0, 5), -86400), DateTime(1900, 1, 1, 0, 0, 0));
    // Fields out of range are folded in.
    EXPECT_EQ(qv::add_secs(DateTime(2026, 3, 5, 25, 61, 70), 0), DateTime(2026, 3, 6, 2, 2, 10));
    EXPECT_EQ(qv::add_secs(DateTime(1970, 1, 1, 0, 0, 0), -86401), DateTime(1969, 12, 30, 23, 59, 59));
    // Dates below year 1 keep no time.
    EXPECT_EQ(qv::add_secs(DateTime(1, 1, 1, 0, 0, 0), -1), DateTime(0, 12, 31, 0, 0, 0));
    // The DateTime forms keep the time.
    EXPECT_EQ(qv::add_days(DateTime(2026, 3, 5, 9, 7, 5), 30), DateTime(2026, 4, 4, 9, 7, 5));
    EXPECT_EQ(qv::add_months(DateTime(2024, 1, 31, 9, 7, 5), 1), DateTime(2024, 2, 29, 9, 7, 5));
    EXPECT_EQ(qv::add_years(DateTime(2024, 2, 29, 9, 7, 5), 1), DateTime(2025, 2, 28, 9, 7, 5));
}

TEST(DateTime, TextForms)
{
    EXPECT_EQ(PrintDate({2026, 3, 5}, false), "5 March 2026");
    EXPECT_EQ(PrintDate({2026, 3, 5}, true), "Thursday, 5 March 2026");
    EXPECT_EQ(PrintDate(Date::null(), false), "");
    // The day is not checked against the month, while month 13 or year 0 gives an empty string.
    EXPECT_EQ(PrintDate({2026, 2, 31}, false), "31 February 2026");
    EXPECT_EQ(PrintDate({2026, 13, 1}, true), "");
    EXPECT_EQ(PrintDate({0, 1, 1}, false), "");
    EXPECT_EQ(PrintDate({99, 1, 1}, false), "1 January 0099");
    const DateTime t(2026, 3, 5, 7, 5, 9);
    EXPECT_EQ(PrintTime(t, false), "07:05");
    EXPECT_EQ(PrintTime(t, true), "07:05:09");
    EXPECT_EQ(qv::to_filename(DateTime(2026, 3, 5, 9, 7, 5)), "5-3-2026 09.07.05");
    EXPECT_EQ(qv::to_simple_string(DateTime(2026, 3, 5, 9, 7, 5)), "2026-03-05 09:07:05");
}

TEST(DateTime, FromSimpleString)
{
    EXPECT_EQ(qv::from_simple_string("2026-03-05 09:07:05"), DateTime(2026, 3, 5, 9, 7, 5));
    EXPECT_EQ(qv::from_simple_string("2026-3-5 9:7:5"), DateTime(2026, 3, 5, 9, 7, 5));
    EXPECT_EQ(qv::from_simple_string("yesterday"), DateTime());
    // A date without a time is refused as a whole, not read as midnight.
    EXPECT_EQ(qv::from_simple_string("2026-03-05"), DateTime());
    EXPECT_EQ(qv::from_simple_string(""), DateTime());
    EXPECT_EQ(qv::from_simple_string(nullptr), DateTime());
    EXPECT_EQ(qv::from_simple_string("1900-01-01 10:00:00"), DateTime(1900, 1, 1, 0, 0, 0));
    // An impossible month is kept as read, but the time is dropped.
    EXPECT_EQ(qv::from_simple_string("2026-13-01 10:00:00"), DateTime(2026, 13, 1, 0, 0, 0));
}

TEST(DateTime, SimpleStringRoundTrip)
{
    std::mt19937 rng(12345);
    for (int i = 0; i < 10000; ++i) {
        // The order in which these arguments are evaluated is unspecified, so the fixed seed may
        // give different dates with another compiler. The day starts at 1 because its range
        // depends on the month and year drawn here.
        DateTime x(std::uniform_int_distribution<int>(1, 9999)(rng), std::uniform_int_distribution<int>(1, 12)(rng), 1,
                   std::uniform_int_distribution<int>(0, 23)(rng), std::uniform_int_distribution<int>(0, 59)(rng),
                   std::uniform_int_distribution<int>(0, 59)(rng));
        const int last = x.month == 2 ? (qv::is_date_valid({x.year, 2, 29}) ? 29 : 28)
                                      : (x.month == 4 || x.month == 6 || x.month == 9 || x.month == 11 ? 30 : 31);
        x.day = std::uniform_int_distribution<int>(1, last)(rng);
        // The null date would lose its time when read back, so it cannot make the round trip.
        if (static_cast<const Date&>(x) == Date::null()) continue;
        ASSERT_TRUE(qv::is_date_valid(x));
        const std::string s = qv::to_simple_string(x);
        ASSERT_EQ(qv::from_simple_string(s.c_str()), x) << s;
    }
}

TEST(DateTime, SmtpDateLineUsesTheZoneInForceNow)
{
    const DateTime t(2026, 3, 5, 9, 7, 5);
    {
        ScopedTZ tz("UTC0");
        EXPECT_EQ(qv::to_smtp(t), "Thu, 5 Mar 2026 09:07:05 +0000");
    }
    {
        // POSIX TZ offsets count westwards, so -5:30 means east of Greenwich and prints as +0530.
        ScopedTZ tz("IST-5:30");
        EXPECT_EQ(qv::to_smtp(t), "Thu, 5 Mar 2026 09:07:05 +0530");
    }
    {
        ScopedTZ tz("XYZ+3");
        EXPECT_EQ(qv::to_smtp(t), "Thu, 5 Mar 2026 09:07:05 -0300");
    }
}

TEST(DateTime, NowIsPlausible)
{
    const DateTime n = DateTime::now();
    EXPECT_GE(n.year, 2024);
    EXPECT_TRUE(qv::is_date_valid(n));
    // A second of 60 is let through for a leap second.
    EXPECT_TRUE(n.hour >= 0 && n.hour < 24 && n.minute >= 0 && n.minute < 60 && n.second >= 0 && n.second < 61);
    EXPECT_EQ(Date::null(), (Date{1900, 1, 1}));
    EXPECT_EQ(&Date::null(), &Date::null());
}
