/*
 * Connects GTK widgets to the NWidget objects that own them. AttachNativeControl places a control
 * in its window and hooks up its signals; from then on keys are caught at the toplevel, while
 * presses and focus losses are caught at the control itself. Handlers given an NWidget first check
 * that it is still registered for its view, since signals can arrive outside that time. The press
 * counting is shared with controls that handle their own presses. InstallNativeControls has to run
 * before such controls are made, as it registers their makers.
 */
#include "platform/NativeControl.h"

#include "platform/EventTranslation.h"
#include "platform/GuardedCallback.h"
#include "platform/NativeWindowGtk.h"
#include "ui/Application.h"
#include "ui/NWidget.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <cstdio>

void InstallEditMaker();
void InstallListViewMaker();
void InstallTreeViewMaker();
void InstallCalendarMaker();

namespace {

constexpr const char* kProviderKey = "ferrowin-css";
constexpr const char* kKeyHookKey = "ferrowin-native-keys";

// Climbs through the parents, because the focus often sits in an inner widget while the NWidget is
// registered for an outer one.
ui::NWidget* nwidgetOf(GtkWidget* w)
{
    for (; w; w = gtk_widget_get_parent(w))
        if (ui::NWidget* n = ui::NWidgetPrivate::getNWidget(reinterpret_cast<WidgetId>(w)))
            return n;
    return nullptr;
}

// The toplevel sees a key before its focus widget and would run the menu
// accelerators first. With a native control focused, the control (and the
// toolkit through it) gets the key first; what it leaves goes to the
// accelerators, never twice to the control.
gboolean onToplevelKey(GtkWidget* toplevel, GdkEventKey* e, gpointer)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
    if (!focus || !nwidgetOf(focus))
        return FALSE;
    if (gtk_window_propagate_key_event(GTK_WINDOW(toplevel), e))
        return TRUE;
    // Only presses reach the accelerators; with releases let through as well, one keystroke could
    // run a menu command twice.
    if (e->type == GDK_KEY_PRESS)
        gtk_window_activate_key(GTK_WINDOW(toplevel), e);
    // Reported as handled even if nobody used the key, since GTK's default handler would otherwise
    // offer it to the focus widget again.
    return TRUE;
}

void hookToplevel(GtkWidget* widget)
{
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    // A control not yet placed in a window has no window as its toplevel, and onHierarchyChanged
    // tries again later. The mark on the toplevel keeps several controls in one window from
    // connecting the handlers more than once.
    if (!top || !GTK_IS_WINDOW(top) || g_object_get_data(G_OBJECT(top), kKeyHookKey))
        return;
    g_object_set_data(G_OBJECT(top), kKeyHookKey, GINT_TO_POINTER(1));
    g_signal_connect(top, "key-press-event", GUARDED_CALLBACK(onToplevelKey), nullptr);
    g_signal_connect(top, "key-release-event", GUARDED_CALLBACK(onToplevelKey), nullptr);
}

void onHierarchyChanged(GtkWidget* widget, GtkWidget*, gpointer) { hookToplevel(widget); }

ClickCounter& clicks()
{
    // One counter serves every control that goes through NativePress.
    static ClickCounter counter;
    return counter;
}

gboolean onPress(GtkWidget*, GdkEventButton* e, gpointer data)
{
    auto* n = static_cast<ui::NWidget*>(data);
    if (!IsRegisteredNativeControl(n))
        return FALSE;
    int32_t buttons = 0;
    int count = 0;
    if (!NativePress(*e, buttons, count))
        return FALSE;
    const CurrentEventState scope(e->state);
    // The position in the top native view's coordinates, from the screen
    // position (the event's window may be any of the control's windows).
    double x = e->x, y = e->y;
    if (GtkWidget* top = reinterpret_cast<GtkWidget*>(n->nativeView()); top && gtk_widget_get_window(top)) {
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
        // A widget without a window of its own reports its parent's, so its offset inside that has
        // to be added. With a press at screen x 530, a window origin of 500 and an allocation x of
        // 10, the result is 20.
        if (!gtk_widget_get_has_window(top)) {
            GtkAllocation a;
            gtk_widget_get_allocation(top, &a);
            ox += a.x;
            oy += a.y;
        }
        x = e->x_root - ox;
        y = e->y_root - oy;
    }
    return ui::NWidget_onMouseDown(n, buttons, count, {static_cast<float>(x), static_cast<float>(y)});
}

gboolean onFocusOut(GtkWidget* widget, GdkEventFocus*, gpointer data)
{
    // A focus move inside the window is the window's set-focus; only the
    // window losing the keyboard keeps this control as its saved focus.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (IsRegisteredNativeControl(static_cast<ui::NWidget*>(data)) && top && GTK_IS_WINDOW(top) && gtk_window_get_focus(GTK_WINDOW(top)) == widget
        && !gtk_window_has_toplevel_focus(GTK_WINDOW(top))) {
        auto* n = static_cast<ui::NWidget*>(data);
        if (ui::Window* w = n->parent())
            w->d_func()->onWindowKillFocusFromNWidget(n);
    }
    // GTK must still do its own focus-out work, such as hiding the text cursor, so the event is
    // never stopped here.
    return FALSE;
}

// Scrolled controls take the focus in their document view.
GtkWidget* focusTarget(GtkWidget* w)
{
    if (GTK_IS_SCROLLED_WINDOW(w))
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w)))
            return GTK_IS_VIEWPORT(child) ? gtk_bin_get_child(GTK_BIN(child)) : child;
    return w;
}

} // namespace

bool IsRegisteredNativeControl(const ui::NWidget* w)
{
    // Checks both directions: the widget has a view, and that view is still registered for this
    // same widget.
    return w && w->nativeView() && ui::NWidgetPrivate::getNWidget(w->nativeView()) == w;
}

bool NativePress(const GdkEventButton& e, int32_t& buttons, int& clickCount)
{
    // GDK's extra double and triple click events are refused, as the counter works out the click
    // count from plain presses. The outputs stay untouched then.
    if (e.type != GDK_BUTTON_PRESS)
        return false;
    buttons = MouseButtonFlags(e.button);
    clickCount = clicks().press(PressedToplevel(e), static_cast<int>(e.button), e.time, e.x_root, e.y_root);
    return true;
}

void AttachNativeControl(ui::NWidget& w, ui::Window& window, GtkWidget* top, GtkWidget* events, bool offerPresses)
{
    w.d_func()->window = &window;
    if (GtkWidget* fixed = NativeControlsOf(window))
        gtk_fixed_put(GTK_FIXED(fixed), top, 0, 0);
    else
        g_object_ref_sink(top);
    gtk_widget_show_all(top);
    if (offerPresses)
        g_signal_connect(events, "button-press-event", GUARDED_CALLBACK(onPress), &w);
    g_signal_connect(events, "focus-out-event", GUARDED_CALLBACK(onFocusOut), &w);
    hookToplevel(top);
    g_signal_connect(top, "hierarchy-changed", GUARDED_CALLBACK(onHierarchyChanged), nullptr);
}

void SetWidgetCss(GtkWidget* widget, const std::string& css)
{
    auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), kProviderKey));
    // The provider is made once per widget and then reloaded, so a new style replaces the last one
    // instead of piling up beside it. The widget's data holds the reference and releases it with
    // the widget.
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_set_data_full(G_OBJECT(widget), kProviderKey, provider, g_object_unref);
    }
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
}

std::string CssColor(const Color& c)
{
    char text[64];
    snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", c.red(), c.green(), c.blue(), c.alphaf());
    return text;
}

std::string CssFont(float scale)
{
    const Application* app = Application::instance();
    const ui::Font font = app ? app->font() : ui::Font();
    char text[256];
    // Cut to whole pixels and never below 1: size 13 at scale 1.5 gives 19px.
    snprintf(text, sizeof text, "font-family: \"%s\"; font-size: %dpx; font-weight: %d;", font.face.c_str(),
             std::max(1, static_cast<int>(static_cast<float>(font.size) * scale)), font.weight);
    return text;
}

int NativeKeyCode(const GdkEventKey& e) { return get_key(e); }

void InstallNativeControls()
{
    // Takes the present backend out, wraps its focus call and puts it back below. The old call is
    // copied into the lambda, because b.focus itself is about to be overwritten.
    ui::NWidgetBackend b = ui::SetNWidgetBackend({});
    if (b.focus) {
        auto focus = b.focus;
        b.focus = [focus](WidgetId v) {
            focus(reinterpret_cast<WidgetId>(focusTarget(reinterpret_cast<GtkWidget*>(v))));
        };
    }
    ui::SetNWidgetBackend(std::move(b));
    InstallEditMaker();
    InstallListViewMaker();
    InstallTreeViewMaker();
    InstallCalendarMaker();
}
