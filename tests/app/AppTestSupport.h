#pragma once
// Helpers of the application tests that run the real event loop.
#include "platform/NativeWindowGtk.h"
#include "ui/Application.h"
#include "ui/Window.h"

#include <functional>
#include <gtk/gtk.h>

namespace apptest {

// Calls `check` on the GUI thread every 50 ms (a GLib timeout of its own)
// until it returns true.
inline void pollOnGuiThread(std::function<bool()> check)
{
    auto* held = new std::function<bool()>(std::move(check));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        [](gpointer p) -> gboolean {
            return (*static_cast<std::function<bool()>*>(p))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        held, [](gpointer p) { delete static_cast<std::function<bool()>*>(p); });
}

// The GTK toplevel of the application's first main window once it is
// mapped, else null.
inline GtkWidget* mappedMainWindow(const Application& app)
{
    const auto mains = app.mainWindows();
    GtkWidget* view = mains.empty() ? nullptr : ContentViewOf(*mains.front());
    GtkWidget* top = view ? gtk_widget_get_toplevel(view) : nullptr;
    return top && gtk_widget_get_mapped(top) ? top : nullptr;
}

} // namespace apptest
