#include "platform/NativeWindowGtk.h"

#include "platform/AppShell.h"
#include "platform/DragDrop.h"
#include "platform/EventTranslation.h"
#include "platform/Screens.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <cmath>

namespace {

const char* const kOwnerKey = "ferrowin-window";

ui::Window* ownerOf(gpointer data) { return static_cast<NativeWindowGtk*>(data)->owner(); }

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        w->d_func()->closeRequest();
    return TRUE; // the native window is only ever hidden
}

gboolean onKeyPress(GtkWidget*, GdkEventKey* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateKeyDown(*w, *e);
    return TRUE;
}

gboolean onKeyRelease(GtkWidget*, GdkEventKey* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateKeyUp(*w, *e);
    return TRUE;
}

gboolean onButtonPress(GtkWidget* view, GdkEventButton* e, gpointer data)
{
    if (!gtk_widget_has_focus(view))
        gtk_widget_grab_focus(view);
    if (ui::Window* w = ownerOf(data))
        TranslateMouseDown(*w, *e);
    return TRUE;
}

gboolean onButtonRelease(GtkWidget*, GdkEventButton* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateMouseUp(*w, *e);
    return TRUE;
}

gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateMouseMoved(*w, *e);
    return TRUE;
}

gboolean onScroll(GtkWidget*, GdkEventScroll* e, gpointer data)
{
    if (ui::Window* w = ownerOf(data))
        TranslateScrollWheel(*w, *e);
    return TRUE;
}

gboolean onDraw(GtkWidget* view, cairo_t* cr, gpointer)
{
    // The window background until the toolkit paints its widgets here.
    GtkStyleContext* style = gtk_widget_get_style_context(view);
    gtk_render_background(style, cr, 0, 0, gtk_widget_get_allocated_width(view),
                          gtk_widget_get_allocated_height(view));
    return FALSE;
}

} // namespace

NativeWindowGtk::NativeWindowGtk(ui::Window& owner, int kind, WindowId parent) : m_owner(&owner)
{
    const bool popup = kind == ui::PopupWindowKind;
    m_window = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(m_window);
    g_object_set_data(G_OBJECT(m_window), kOwnerKey, this);
    if (kind == ui::ViewHostedWindow || kind == ui::SplashWindow)
        gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
    if (GtkWindow* p = GtkWindowOf(parent))
        gtk_window_set_transient_for(GTK_WINDOW(m_window), p);

    m_view = gtk_drawing_area_new();
    gtk_widget_set_can_focus(m_view, TRUE);
    gtk_widget_add_events(m_view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK
                                      | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK
                                      | GDK_KEY_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    gtk_container_add(GTK_CONTAINER(m_window), m_view);
    gtk_widget_show(m_view);
    gtk_widget_grab_focus(m_view);

    g_signal_connect(m_window, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(m_view, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(m_view, "key-release-event", G_CALLBACK(onKeyRelease), this);
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(m_view, "button-release-event", G_CALLBACK(onButtonRelease), this);
    g_signal_connect(m_view, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(m_view, "scroll-event", G_CALLBACK(onScroll), this);
    g_signal_connect(m_view, "draw", G_CALLBACK(onDraw), this);
    ConnectDropTarget(m_view, owner);

    AppRegisterWindow(m_owner, kind == ui::TopLevelWindow);
    m_registered = true;
}

NativeWindowGtk::~NativeWindowGtk() { destroy(); }

void NativeWindowGtk::destroy()
{
    if (!m_window)
        return;
    unregister();
    g_signal_handlers_disconnect_by_data(m_window, this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    DisconnectDropTarget(m_view);
    g_object_set_data(G_OBJECT(m_window), kOwnerKey, nullptr);
    gtk_widget_destroy(m_window);
    g_object_unref(m_window);
    m_window = nullptr;
    m_view = nullptr;
    m_owner = nullptr;
}

WindowId NativeWindowGtk::windowId() const { return WindowIdOf(m_window); }
WidgetId NativeWindowGtk::widgetId() const { return reinterpret_cast<WidgetId>(m_view); }

void NativeWindowGtk::show(bool show)
{
    if (!m_window)
        return;
    if (show) {
        gtk_widget_show(m_window);
        gtk_window_present(GTK_WINDOW(m_window));
    } else {
        gtk_widget_hide(m_window);
    }
}

bool NativeWindowGtk::isVisible() const { return m_window && gtk_widget_get_visible(m_window); }
bool NativeWindowGtk::isActive() const { return m_window && gtk_window_is_active(GTK_WINDOW(m_window)); }

bool NativeWindowGtk::isDecorated() const
{
    return m_window && gtk_window_get_window_type(GTK_WINDOW(m_window)) == GTK_WINDOW_TOPLEVEL
        && gtk_window_get_decorated(GTK_WINDOW(m_window));
}

ui::Rect NativeWindowGtk::frame() const { return GetWindowRect(windowId()); }
void NativeWindowGtk::setFrame(ui::Rect r) { SetWindowRect(windowId(), r); }

ui::Point NativeWindowGtk::fromScreen(ui::Point p) const
{
    const ui::Point o = ClientOrigin(m_view);
    return {p.x - o.x, p.y - o.y};
}

ui::Point NativeWindowGtk::toScreen(ui::Point p) const
{
    const ui::Point o = ClientOrigin(m_view);
    return {p.x + o.x, p.y + o.y};
}

void NativeWindowGtk::invalidate(ui::Rect r)
{
    if (m_view)
        gtk_widget_queue_draw_area(m_view, static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                                   static_cast<int>(std::ceil(r.width)), static_cast<int>(std::ceil(r.height)));
}

void NativeWindowGtk::performClose()
{
    // The same path as the window manager's close request, at once.
    if (m_owner)
        m_owner->d_func()->closeRequest();
}

void NativeWindowGtk::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    AppUnregisterWindow(m_owner);
}

void InstallNativeWindowMaker()
{
    ui::NativeWindow::setMaker([](ui::Window& owner, int kind, WindowId parent) -> std::unique_ptr<ui::NativeWindow> {
        if (!PlatformInitGtk())
            return nullptr;
        return std::make_unique<NativeWindowGtk>(owner, kind, parent);
    });
}

GtkWindow* GtkWindowOf(WindowId id)
{
    GtkWidget* w = reinterpret_cast<GtkWidget*>(id);
    return w && GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
}

WindowId WindowIdOf(GtkWidget* window) { return reinterpret_cast<WindowId>(window); }

ui::Window* ToolkitWindowOf(WindowId id)
{
    GtkWindow* w = GtkWindowOf(id);
    auto* native = w ? static_cast<NativeWindowGtk*>(g_object_get_data(G_OBJECT(w), kOwnerKey)) : nullptr;
    return native ? native->owner() : nullptr;
}

GtkWidget* ContentViewOf(const ui::Window& window) { return reinterpret_cast<GtkWidget*>(window.widgetId()); }
