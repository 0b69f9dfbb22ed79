/*
 * Edits one DateTime through numbered fields, with a calendar pop-up as a second way in. m_value
 * holds the result, and m_segments maps each part to its field, or to -1 when it is not shown. A
 * changed field passes through onFieldChanged, which wraps or clamps it, and validateDate, which
 * reads the fields back, corrects the day and stores the value; a picked date goes to setDateTime
 * directly. The map must exist before a part can be shown, so the constructor sets the format
 * before the value.
 */
#include "ui/DateTimeEdit.h"

#include "core/CoreApp.h"
#include "ui/ColorSettings.h"
#include "ui/Layout.h"
#include "ui/NCalendarCtrl.h"
#include "ui/NComposite.h"

#include <algorithm>

namespace ui {

namespace {
// The remainder in 0 .. n - 1, also for negative values.
int wrap(int v, int n) { return ((v % n) + n) % n; }
} // namespace

// ---- CalendarPopup ---------------------------------------------------------------

CalendarPopup::CalendarPopup(Window& window) : PopupWindow(window, true, true)
{
    setWindowColor([this] { return colorSettings().controlColor(); });
    m_calendar = new NCalendarCtrl(*this);
    auto* layout = new VLayout(*this);
    layout->setMargins(2, 2, 2, 2);
    layout->addItemExpanded(m_calendar, 1);
    setWindowLayout(layout);
    setClientSizeFixed();
    Connector::connect(m_calendar->dateChanged, [this] {
        showWindow(false);
        // The date is copied now and the signal posted, so its slots run after the calendar's own
        // notification has returned. The expired check drops the post when the pop-up is gone by
        // then.
        CoreApp::post([this, alive = liveness(), date = Date(m_calendar->selectedDate())] {
            if (!alive.expired())
                dateSelected(date);
        });
    });
}

CalendarPopup::~CalendarPopup() = default;

void CalendarPopup::setDate(const Date& date) { m_calendar->setSelectedDate(date); }

// ---- DateTimeEdit -------------------------------------------------------------------

DateTimeEdit::DateTimeEdit(Window& window) : BoxWidget(window), m_popup(window)
{
    // The box's horizontal layout has margins and spacing of 2.
    m_edit = boxLayout()->addExpanded(new MultiEdit(window), 1);
    m_button = boxLayout()->addColumn(new ClickWidget("symbol:arrow-down", window));
    Connector::connect(m_edit->valueChanged, [this](int field, int value) { onFieldChanged(field, value); });
    Connector::connect(m_popup.dateSelected, [this](const Date& date) { onDateSelected(date); });
    Connector::connect(m_button->clicked, [this] { onDropDown(); });
    m_popup.setWindowAnimation(1);
    setDisplayFormat(DateTimeDay | DateTimeMonth | DateTimeYear);
    setDateTime(DateTime::now());
}

DateTimeEdit::~DateTimeEdit()
{
    disconnectAll();
    detail::DeleteUnplacedLayout(widgetLayout());
}

void DateTimeEdit::setDisplayFormat(int flags)
{
    m_flags = flags;
    // Parts of the previous format must not keep their old field numbers.
    std::fill(std::begin(m_segments), std::end(m_segments), -1);
    std::string date, time;
    int next = 0;
    // Each test needs its whole group, and the time fields continue the count from the date. Flags
    // 0x66 give month 0, year 1, hour 2, minute 3 and the mask "##/####   ##:##".
    if ((flags & 0x70) == 0x70) {
        date = "##/##/####";
        m_segments[Day] = 0;
        m_segments[Month] = 1;
        m_segments[Year] = 2;
        next = 3;
    } else if ((flags & 0x60) == 0x60) {
        date = "##/####";
        m_segments[Month] = 0;
        m_segments[Year] = 1;
        next = 2;
    }
    if ((flags & 0x07) == 0x07) {
        time = "##:##:##";
        m_segments[Hour] = next;
        m_segments[Minute] = next + 1;
        m_segments[Second] = next + 2;
    } else if ((flags & 0x06) == 0x06) {
        time = "##:##";
        m_segments[Hour] = next;
        m_segments[Minute] = next + 1;
    }
    m_edit->setMask(date.empty() ? time : time.empty() ? date : date + "   " + time);
    static const int ranges[6][2] = {{1, 31}, {1, 12}, {1601, 9999}, {0, 23}, {0, 59}, {0, 59}};
    for (int part = Day; part <= Second; ++part)
        if (m_segments[part] >= 0)
            m_edit->setRange(m_segments[part], ranges[part][0], ranges[part][1]);
    // Fills the new fields from the stored value; parts that are not shown keep theirs in m_value.
    setDateTime(m_value);
}

void DateTimeEdit::setDateTime(const DateTime& value)
{
    m_value = value;
    const int parts[6] = {value.day, value.month, value.year, value.hour, value.minute, value.second};
    for (int part = Day; part <= Second; ++part)
        if (m_segments[part] >= 0)
            m_edit->setNumber(m_segments[part], parts[part]);
}

void DateTimeEdit::validateDate()
{
    // Starts from the stored value, so parts without a field are not lost.
    DateTime d = m_value;
    int* const parts[6] = {&d.day, &d.month, &d.year, &d.hour, &d.minute, &d.second};
    for (int part = Day; part <= Second; ++part)
        if (m_segments[part] >= 0)
            *parts[part] = m_edit->getNumber(m_segments[part]);
    // The search ends at the 1st: a month outside 1..12 has no valid day.
    d.day = std::clamp(d.day, 1, 31);
    // 31 February 2023 steps down through 30 and 29 and stops at 28.
    while (d.day > 1 && !qv::is_date_valid(Date{d.year, d.month, d.day}))
        --d.day;
    const Date date{d.year, d.month, d.day};
    if (d.day < 1 || d.day > 31 || d.month < 1 || d.month > 12 || d.year < 1 || date == Date::null())
        d.hour = d.minute = d.second = 0;
    setDateTime(d);
}

void DateTimeEdit::onFieldChanged(int field, int value)
{
    // Wrapping does not carry into the next part: minute 60 becomes 0 and -1 becomes 59, with the
    // hour unchanged. Months are shifted to start at 0 for the wrap, so 13 becomes 1 and 0 becomes
    // 12. A day has no branch here; validateDate limits it.
    if (field == m_segments[Hour])
        value = wrap(value, 24);
    else if (field == m_segments[Minute] || field == m_segments[Second])
        value = wrap(value, 60);
    else if (field == m_segments[Month])
        value = wrap(value - 1, 12) + 1;
    else if (field == m_segments[Year])
        value = std::clamp(value, 1601, 9999);
    // Must come before validateDate, which takes its numbers from the fields and not from this
    // argument.
    m_edit->setNumber(field, value);
    validateDate();
}

void DateTimeEdit::onDropDown()
{
    setFocused();
    m_popup.setDate(m_value);
    m_popup.setWindowPos(toScreen(Point{0, rect().height}));
    m_popup.showWindow(true);
}

void DateTimeEdit::onDateSelected(const Date& date)
{
    // Only the date parts are replaced, so the time of day survives a pick.
    DateTime d = m_value;
    d.year = date.year;
    d.month = date.month;
    d.day = date.day;
    setDateTime(d);
    const int current = m_edit->currentIndex();
    if (current != m_segments[Day] && current != m_segments[Month] && current != m_segments[Year]) {
        // Reached from a time field: the first date field shown becomes current. In a time-only
        // format this is -1 and the current field stays.
        const int first = m_segments[Day] >= 0 ? m_segments[Day] : m_segments[Month] >= 0 ? m_segments[Month]
                                                                                        : m_segments[Year];
        if (first >= 0) {
            m_edit->dropTyping();
            m_edit->setCurrentIndex(first);
        }
    }
    m_edit->invalidate();
}

// The fraction is cut off: at a scale of 1.25, 27.5 becomes 27.
int DateTimeEdit::defaultHeight() const { return static_cast<int>(22 * scaleUIX()); }

} // namespace ui
