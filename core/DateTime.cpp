/*
 * Does calendar arithmetic by turning a date into a count of days from 1 January 1970 and back, so
 * that day steps, differences, weekdays and steps in seconds become integer sums. Month and year
 * steps work on the fields instead and shorten the day to fit the new month. The DateTime forms of
 * the day, month and year steps replace the date part and keep the time of day.
 */
#include "core/DateTime.h"

#include "core/Formatter.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace qv {

const char* const m_en[12] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};
const char* const d_en[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const smtp_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const smtp_days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

} // namespace qv

namespace {

// C++ division cuts towards zero, which would misplace dates before 1970 or before an era's start.
// Here -1 by 12 gives -1, and floorMod gives 11.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t floorMod(int64_t a, int64_t b)
{
    return a - floorDiv(a, b) * b;
}

// Days since 1 January 1970 (March-based years, 400-year eras of 146097
// days). Month and day out of range carry over arithmetically.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Month 14 of 2025 adds one year and becomes month 2 of 2026.
    y += floorDiv(m - 1, 12);
    m = floorMod(m - 1, 12) + 1;
    // January and February count as the end of the previous year, which makes a leap day the last
    // day of its year.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;                                 // [0, 399]
    // The fraction gives the days before a month counted from March: 0 for March, 155 / 5 = 31 for
    // April, 308 / 5 = 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1; // [0, 365] for valid days
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;        // [0, 146096]
    // 1 January 1970 has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

Date civilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365, or the last day of a leap year would fall
    // into the next one. With doe 1460, 1459 / 365 gives year 3 and doy becomes 365, the leap day.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Reverses the month formula: doy 31 gives 157 / 153 = 1, April, and then day 31 - 31 + 1 = 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    return Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

int64_t dayNumber(const Date& d)
{
    return daysFromCivil(d.year, d.month, d.day);
}

bool isLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12 because it indexes the table; callers reduce or check it first.
int lastDay(int64_t y, int m)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

int clampInt(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

// Looser than is_date_valid: 31 February passes, since the month's length is not looked at.
bool plausible(const Date& d)
{
    return d.year >= 1 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && !(d == Date::null());
}

// The time of day belongs to a usable date only.
DateTime withPlausibleTime(DateTime dt)
{
    if (!plausible(dt)) dt.hour = dt.minute = dt.second = 0;
    return dt;
}

DateTime withDate(const DateTime& dt, const Date& d)
{
    DateTime r = dt;
    static_cast<Date&>(r) = d;
    return r;
}

} // namespace

const Date& Date::null()
{
    static const Date n{1900, 1, 1};
    return n;
}

DateTime DateTime::now()
{
    // localtime_r need not read the time zone setting itself, so tzset runs before it.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::tzset();
    if (!::localtime_r(&t, &tm)) return DateTime();
    return withPlausibleTime(DateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
}

namespace qv {

int day_of_week(const Date& date)
{
    // Day 0 was a Thursday.
    return static_cast<int>(floorMod(dayNumber(date) + 4, 7));
}

int days_to(const Date& from, const Date& to)
{
    return clampInt(dayNumber(to) - dayNumber(from));
}

Date add_days(const Date& date, int days)
{
    return civilFromDays(dayNumber(date) + days);
}

Date add_months(const Date& date, int months)
{
    // Months are counted from 0 so that the carry is a floor division: January less one month is
    // index -1, December of the year before. 31 January 2026 plus one month has last day 28 and
    // becomes 28 February.
    const int64_t index = int64_t(date.month) - 1 + months;
    const int64_t year = int64_t(date.year) + floorDiv(index, 12);
    const int month = static_cast<int>(floorMod(index, 12)) + 1;
    const int last = lastDay(year, month);
    const int day = (date.day == 0 || date.day > last) ? last : date.day;
    return Date{clampInt(year), month, day};
}

Date add_years(const Date& date, int years)
{
    const int64_t year = int64_t(date.year) + years;
    Date r{clampInt(year), date.month, date.day};
    // A month out of range is left alone, as it has no length to look up. 29 February 2024 plus
    // one year becomes 28 February 2025.
    if (r.month >= 1 && r.month <= 12) {
        const int last = lastDay(year, r.month);
        if (r.day == 0 || r.day > last) r.day = last;
    }
    return r;
}

bool is_date_valid(const Date& date)
{
    if (date.year < -32767 || date.year > 32767) return false;
    if (date.month < 1 || date.month > 12) return false;
    return date.day >= 1 && date.day <= lastDay(date.year, date.month);
}

DateTime add_secs(const DateTime& dt, int seconds)
{
    // Computed in 64 bits, because seconds since 1970 outgrow an int. One second before 1 January
    // 1970 00:00:00 is total -1: day -1 with rest 86399, so 31 December 1969 23:59:59.
    const int64_t total =
        ((dayNumber(dt) * 24 + dt.hour) * 60 + dt.minute) * 60 + int64_t(dt.second) + int64_t(seconds);
    const int64_t days = floorDiv(total, 86400);
    const int64_t rest = total - days * 86400; // 0 .. 86399
    DateTime r = withDate(dt, civilFromDays(days));
    r.hour = static_cast<int>(rest / 3600);
    r.minute = static_cast<int>(rest / 60 % 60);
    r.second = static_cast<int>(rest % 60);
    return withPlausibleTime(r);
}

DateTime add_days(const DateTime& dt, int days)
{
    return withDate(dt, add_days(static_cast<const Date&>(dt), days));
}

DateTime add_months(const DateTime& dt, int months)
{
    return withDate(dt, add_months(static_cast<const Date&>(dt), months));
}

DateTime add_years(const DateTime& dt, int years)
{
    return withDate(dt, add_years(static_cast<const Date&>(dt), years));
}

std::string to_simple_string(const DateTime& dt)
{
    return qv::sprintf("%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
}

DateTime from_simple_string(const char* text)
{
    int f[6] = {};
    // Text after the sixth number is ignored. A failed read gives a date of zeros, which is not
    // equal to Date::null().
    if (!text || std::sscanf(text, "%d-%d-%d %d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) != 6)
        return DateTime();
    return withPlausibleTime(DateTime(f[0], f[1], f[2], f[3], f[4], f[5]));
}

std::string to_filename(const DateTime& dt)
{
    return qv::sprintf("%d-%d-%04d %02d.%02d.%02d", dt.day, dt.month, dt.year, dt.hour, dt.minute, dt.second);
}

std::string to_smtp(const DateTime& dt)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    char zone[16] = "+0000";
    ::tzset();
    if (::localtime_r(&t, &tm)) std::strftime(zone, sizeof zone, "%z", &tm);
    // A month out of range prints as nothing instead of indexing past the table; the weekday needs
    // no such test, as day_of_week stays within 0 to 6.
    const char* month = dt.month >= 1 && dt.month <= 12 ? smtp_months[dt.month - 1] : "";
    return qv::sprintf("%s, %d %s %04d %02d:%02d:%02d %s", smtp_days[day_of_week(dt)], dt.day, month, dt.year,
                       dt.hour, dt.minute, dt.second, zone);
}

} // namespace qv

std::string PrintDate(const Date& date, bool with_day_name)
{
    // These tests also guard the month index below. 31 February 2026 passes and gets the weekday
    // of 3 March, to which its day number carries over.
    if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12 || date.year < 1 || date == Date::null())
        return {};
    std::string text;
    if (with_day_name) text = qv::sprintf("%s, ", qv::d_en[qv::day_of_week(date)]);
    text += qv::sprintf("%d %s %04d", date.day, qv::m_en[date.month - 1], date.year);
    return text;
}

std::string PrintTime(const DateTime& dt, bool with_seconds)
{
    return with_seconds ? qv::sprintf("%02d:%02d:%02d", dt.hour, dt.minute, dt.second)
                        : qv::sprintf("%02d:%02d", dt.hour, dt.minute);
}
