#pragma once
// Calendar values: Date and DateTime with day arithmetic, validity tests and
// the fixed English text forms in which they are shown, stored, used in file
// names and sent in mail headers. Dates are local proleptic Gregorian dates;
// times are local wall-clock times without a zone.
//
// The null date, 1 January 1900, stands for no date at all. Whenever now(),
// from_simple_string or add_secs produce an implausible date (year below 1,
// month outside 1..12, day outside 1..31) or the null date, the time of day
// is set to 00:00:00.
#include <string>

struct Date
{
    int year = 0;
    int month = 0;
    int day = 0;

    static const Date& null();
    bool operator==(const Date&) const = default;
};

struct DateTime : Date
{
    int hour = 0;
    int minute = 0;
    int second = 0;

    DateTime() = default;
    DateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) : Date{y, mo, d}, hour(h), minute(mi), second(s) {}

    // The current local date and time.
    static DateTime now();
    bool operator==(const DateTime&) const = default;
};

namespace qv {

// English month and day names ("January", "Sunday") and their mail-header
// abbreviations ("Jan", "Sun"), indexed from 0.
extern const char* const m_en[12];
extern const char* const d_en[7];
extern const char* const smtp_months[12];
extern const char* const smtp_days[7];

// 0 = Sunday .. 6 = Saturday; 1 January 1970 is a Thursday (4).
int day_of_week(const Date& date);
// Days from `from` to `to`, negative when `to` is earlier.
int days_to(const Date& from, const Date& to);
Date add_days(const Date& date, int days);
// Month (or year) plus the count; a day of 0 or past the end of the new
// month becomes the month's last day.
Date add_months(const Date& date, int months);
Date add_years(const Date& date, int years);
// The day exists in that month of that year (years -32767..32767).
bool is_date_valid(const Date& date);

DateTime add_secs(const DateTime& dt, int seconds);
DateTime add_days(const DateTime& dt, int days);
DateTime add_months(const DateTime& dt, int months);
DateTime add_years(const DateTime& dt, int years);

// "2026-03-05 09:07:05", the stored form.
std::string to_simple_string(const DateTime& dt);
// Reads "%d-%d-%d %d:%d:%d"; all fields 0 unless all six numbers are read.
DateTime from_simple_string(const char* text);
// "5-3-2026 09.07.05", for file names.
std::string to_filename(const DateTime& dt);
// "Thu, 5 Mar 2026 09:07:05 +0100": the date line of a mail header; the zone
// is the one in force now.
std::string to_smtp(const DateTime& dt);

} // namespace qv

// "5 March 2026", or "Thursday, 5 March 2026"; empty for the null date and
// for fields out of range (the month's length is not checked).
std::string PrintDate(const Date& date, bool with_day_name);
// "07:05" or "07:05:09".
std::string PrintTime(const DateTime& dt, bool with_seconds);
