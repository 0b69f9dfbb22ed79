#pragma once
// A date, a time or both in one line of numeric fields (day / month / year
// and hour : minute : second) with a drop-down button that opens a calendar
// under the field, in the input-box frame. Months, hours, minutes and seconds
// wrap around, the year is clamped and impossible days are corrected.
#include "core/DateTime.h"
#include "core/Signal.h"
#include "ui/BoxWidget.h"
#include "ui/ClickWidget.h"
#include "ui/MultiEdit.h"
#include "ui/PopupWindow.h"

class NCalendarCtrl;

namespace ui {

// The parts shown. Only whole groups count: day, month and year (0x70) or
// month and year (0x60); hours, minutes and seconds (0x07) or hours and
// minutes (0x06).
enum DateTimeFlags : int {
    DateTimeSecond = 0x01,
    DateTimeMinute = 0x02,
    DateTimeHour = 0x04,
    DateTimeDay = 0x10,
    DateTimeMonth = 0x20,
    DateTimeYear = 0x40,
};

// A pop-up holding the native month calendar; a picked day hides it and
// posts dateSelected.
class CalendarPopup : public PopupWindow
{
public:
    explicit CalendarPopup(Window& window);
    ~CalendarPopup() override;

    void setDate(const Date& date);
    NCalendarCtrl* calendar() const { return m_calendar; }

    qv::signal<Date> dateSelected;

private:
    NCalendarCtrl* m_calendar = nullptr;
};

class DateTimeEdit : public BoxWidget
{
public:
    // Day, month and year of the present moment.
    explicit DateTimeEdit(Window& window);
    ~DateTimeEdit() override;

    void setDisplayFormat(int flags);
    int displayFormat() const { return m_flags; }
    // Stores the value and shows its parts; no signal.
    void setDateTime(const DateTime& value);
    const DateTime& dateTime() const { return m_value; }
    // Brings the fields back to a valid date (the time becomes 00:00:00 when
    // no valid date results).
    void validateDate();
    int defaultHeight() const override;

    MultiEdit* edit() const { return m_edit; }
    ClickWidget* dropButton() const { return m_button; }
    CalendarPopup& popup() { return m_popup; }
    // The field of a part (0 day, 1 month, 2 year, 3 hour, 4 minute,
    // 5 second), -1 when it is not shown.
    int segment(int part) const { return m_segments[part]; }

private:
    enum Part { Day, Month, Year, Hour, Minute, Second };

    void onFieldChanged(int field, int value);
    void onDropDown();
    void onDateSelected(const Date& date);

    DateTime m_value;
    int m_flags = 0;
    MultiEdit* m_edit = nullptr;
    ClickWidget* m_button = nullptr;
    CalendarPopup m_popup;
    int m_segments[6] = {-1, -1, -1, -1, -1, -1};
};

} // namespace ui
