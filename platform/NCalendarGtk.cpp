// The GTK half of the date picker: a GtkCalendar.
#include "platform/NativeControl.h"

#include "platform/GuardedCallback.h"
#include "ui/NCalendarCtrl.h"

#include <gtk/gtk.h>
#include <utility>

namespace {

class NCalendarGtk final : public NCalendarPrivate
{
public:
    explicit NCalendarGtk(ui::NWidget* owner) : NCalendarPrivate(owner) {}
    ~NCalendarGtk() override
    {
        if (m_calendar) {
            g_signal_handlers_disconnect_by_data(m_calendar, this);
            g_object_unref(m_calendar);
        }
    }

    void build(ui::Window& window) override
    {
        m_calendar = gtk_calendar_new();
        g_object_ref_sink(m_calendar);
        gtk_calendar_set_display_options(GTK_CALENDAR(m_calendar),
                                         static_cast<GtkCalendarDisplayOptions>(GTK_CALENDAR_SHOW_HEADING
                                                                                | GTK_CALENDAR_SHOW_DAY_NAMES));
        m_handler = g_signal_connect(m_calendar, "day-selected", GUARDED_CALLBACK(onDaySelected), this);
        m_monthHandler = g_signal_connect(m_calendar, "month-changed", GUARDED_CALLBACK(onMonthChanged), this);
        g_signal_connect(m_calendar, "button-press-event", GUARDED_CALLBACK(onInput), this);
        g_signal_connect(m_calendar, "key-press-event", GUARDED_CALLBACK(onInput), this);
        AttachNativeControl(*owner, window, m_calendar, m_calendar);
        setNWidget(reinterpret_cast<WidgetId>(m_calendar));
        control = reinterpret_cast<WidgetId>(m_calendar);
    }

    void setDate(const Date& date) override
    {
        // GTK refuses a day the month does not have: normalise first. Months
        // are 0-based. The program's own selection reports nothing.
        const Date d = NormalizedCalendarDate(date);
        g_signal_handler_block(m_calendar, m_handler);
        g_signal_handler_block(m_calendar, m_monthHandler);
        gtk_calendar_select_day(GTK_CALENDAR(m_calendar), 1);
        gtk_calendar_select_month(GTK_CALENDAR(m_calendar), static_cast<guint>(d.month - 1),
                                  static_cast<guint>(d.year));
        gtk_calendar_select_day(GTK_CALENDAR(m_calendar), static_cast<guint>(d.day));
        g_signal_handler_unblock(m_calendar, m_monthHandler);
        g_signal_handler_unblock(m_calendar, m_handler);
    }

    Date date() const override
    {
        guint y = 0, m = 0, d = 0;
        gtk_calendar_get_date(GTK_CALENDAR(m_calendar), &y, &m, &d);
        return Date{static_cast<int>(y), static_cast<int>(m) + 1, static_cast<int>(d)};
    }

    ui::Size intrinsicSize() const override
    {
        int w = 0, h = 0;
        gtk_widget_get_preferred_width(m_calendar, nullptr, &w);
        gtk_widget_get_preferred_height(m_calendar, nullptr, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }

private:
    // Turning the month (its arrows, or a click on a day of the month before
    // or after) selects a day of the new month first: that selection is no
    // pick of the user's. A click on a day of another month picks it next.
    static void onMonthChanged(GtkCalendar*, NCalendarGtk* self) { self->m_monthTurned = true; }
    // Every input starts afresh.
    static gboolean onInput(GtkWidget*, GdkEvent*, NCalendarGtk* self)
    {
        self->m_monthTurned = false;
        return FALSE;
    }

    static void onDaySelected(GtkCalendar*, NCalendarGtk* self)
    {
        if (std::exchange(self->m_monthTurned, false))
            return;
        if (!IsRegisteredNativeControl(self->owner))
            return;
        if (auto* c = dynamic_cast<NCalendarCtrl*>(self->owner))
            c->dateChanged();
    }

    GtkWidget* m_calendar = nullptr;
    gulong m_handler = 0;
    gulong m_monthHandler = 0;
    bool m_monthTurned = false;
};

} // namespace

void InstallCalendarMaker()
{
    NCalendarPrivate::setMaker([](ui::NWidget* owner) -> NCalendarPrivate* { return new NCalendarGtk(owner); });
}
