#pragma once
// The native month calendar in which the user picks a day.
#include "core/DateTime.h"
#include "ui/NWidget.h"

#include <functional>

// The native half of the calendar; without a platform maker a headless
// stand-in keeps the date.
class NCalendarPrivate : public ui::NWidgetPrivate
{
public:
    explicit NCalendarPrivate(ui::NWidget* owner) : ui::NWidgetPrivate(owner) {}
    virtual void build(ui::Window& window) { this->window = &window; }
    // Shows the date (valid by the calendar's rule), normalised as the
    // platform calendar does (an overlong day runs into the next month);
    // reports no change.
    virtual void setDate(const Date& date);
    virtual Date date() const { return m_date; }
    virtual ui::Size intrinsicSize() const { return {0, 0}; }

    using Maker = std::function<NCalendarPrivate*(ui::NWidget* owner)>;
    static Maker setMaker(Maker maker);
    static NCalendarPrivate& make(ui::NWidget* owner);

private:
    Date m_date = Date::null();
};

class NCalendarCtrl : public ui::NWidget
{
public:
    explicit NCalendarCtrl(ui::Window& window);
    ~NCalendarCtrl() override;

    Date selectedDate() const;
    // Shows the date; an invalid one (year <= 0, month outside 1..12, day
    // outside 1..31) shows 1900-01-01. Emits no dateChanged.
    void setSelectedDate(Date date);
    int defaultWidth() const override;
    int defaultHeight() const override;
    void onRescale() override {}
    void onColorsChanged() override { updateBackground(); }

    // The user picked another day.
    qv::signal<> dateChanged;

private:
    NCalendarPrivate* native() const { return static_cast<NCalendarPrivate*>(d_func()); }
};

// Whether the calendar takes the date: year > 0, month 1..12, day 1..31.
bool IsCalendarDate(const Date& date);
// The date with an overlong day carried into the following month(s).
Date NormalizedCalendarDate(const Date& date);
