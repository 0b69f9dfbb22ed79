#pragma once
// The native half of a toolkit window on GTK: a GtkWindow whose client area
// is one drawing area (the content view). The view translates the window's
// input events, takes drops and paints the window's background.
#include "ui/NativeWindow.h"

#include <gtk/gtk.h>

namespace ui {
class Window;
}

class NativeWindowGtk final : public ui::NativeWindow
{
public:
    NativeWindowGtk(ui::Window& owner, int kind, WindowId parent);
    ~NativeWindowGtk() override;

    WindowId windowId() const override;
    WidgetId widgetId() const override;
    void show(bool show) override;
    bool isVisible() const override;
    bool isActive() const override;
    bool isDecorated() const override;
    ui::Rect frame() const override;
    void setFrame(ui::Rect r) override;
    ui::Point fromScreen(ui::Point p) const override;
    ui::Point toScreen(ui::Point p) const override;
    void invalidate(ui::Rect r) override;
    void performClose() override;
    void unregister() override;
    void destroy() override;

    GtkWidget* window() const { return m_window; }
    GtkWidget* view() const { return m_view; }
    ui::Window* owner() const { return m_owner; }

private:
    ui::Window* m_owner;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_view = nullptr;
    bool m_registered = false;
};

// Makes every new toolkit window with a GtkWindow from now on.
void InstallNativeWindowMaker();

// The GtkWindow of a native window handle, and back.
GtkWindow* GtkWindowOf(WindowId id);
WindowId WindowIdOf(GtkWidget* window);
// The toolkit window that owns a native window, or null.
ui::Window* ToolkitWindowOf(WindowId id);
// The content view of a toolkit window (null for a headless one).
GtkWidget* ContentViewOf(const ui::Window& window);
