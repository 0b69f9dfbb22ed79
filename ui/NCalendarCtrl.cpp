/*
 * Keeps a month calendar's date behind a replaceable native half. A platform installs a maker
 * before calendars are created; the control passes dates through a validity check, and the native
 * half normalises them.
 */
#include "ui/NCalendarCtrl.h"

namespace {
NCalendarPrivate::Maker& maker()
{
    static NCalendarPrivate::Maker m;
    return m;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}
} // namespace

// Month lengths are not checked: 30 February passes and is normalised later.
bool IsCalendarDate(const Date& d) { return d.year > 0 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31; }

// The month must be 1 to 12, as it indexes the length table. 30 February 2023 becomes 2 March.
Date NormalizedCalendarDate(const Date& date)
{
    Date d = date;
    while (d.day > daysIn(d.year, d.month)) {
        d.day -= daysIn(d.year, d.month);
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    return d;
}

void NCalendarPrivate::setDate(const Date& date) { m_date = NormalizedCalendarDate(date); }

// Returns the previous maker so that the caller can restore it.
NCalendarPrivate::Maker NCalendarPrivate::setMaker(Maker m)
{
    Maker old = std::move(maker());
    maker() = std::move(m);
    return old;
}

NCalendarPrivate& NCalendarPrivate::make(ui::NWidget* owner)
{
    // Without a maker, or when it returns null, the base class serves.
    if (maker())
        if (NCalendarPrivate* p = maker()(owner))
            return *p;
    return *new NCalendarPrivate(owner);
}

NCalendarCtrl::NCalendarCtrl(ui::Window& window) : ui::NWidget(NCalendarPrivate::make(this))
{
    // Runs once the base holds the native half.
    native()->build(window);
}

NCalendarCtrl::~NCalendarCtrl() = default;

Date NCalendarCtrl::selectedDate() const { return native()->date(); }

void NCalendarCtrl::setSelectedDate(Date date)
{
    if (!IsCalendarDate(date))
        date = Date::null();
    native()->setDate(date);
}

int NCalendarCtrl::defaultWidth() const { return static_cast<int>(native()->intrinsicSize().width); }
int NCalendarCtrl::defaultHeight() const { return static_cast<int>(native()->intrinsicSize().height); }
