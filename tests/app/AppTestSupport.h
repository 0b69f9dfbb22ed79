#pragma once
// Helpers of the application tests that run the real event loop.
#include "platform/NativeWindowGtk.h"
#include "tests/support/EventLimit.h"
#include "ui/Application.h"
#include "ui/Window.h"

#include <chrono>
#include <functional>
#include <gtk/gtk.h>
#include <memory>

namespace apptest {

// Calls `check` on the GUI thread every 50 ms (a GLib timeout of its own)
// until it returns true; the source's id, for removing it sooner.
inline guint pollOnGuiThread(std::function<bool()> check)
{
    auto* held = new std::function<bool()>(std::move(check));
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        [](gpointer p) -> gboolean {
            return (*static_cast<std::function<bool()>*>(p))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        held, [](gpointer p) { delete static_cast<std::function<bool()>*>(p); });
}

// Calls `act` from the GUI thread's loop (also inside the menu's own loop)
// once the GTK menu shows, when it does within the limit; the flag tells
// whether it has.
inline std::shared_ptr<bool> whenMenuShows(GtkWidget* menu, std::function<void()> act,
                                           std::chrono::seconds limit = testsupport::kEventLimit)
{
    auto shown = std::make_shared<bool>(false);
    const std::shared_ptr<GtkWidget> held(GTK_WIDGET(g_object_ref(menu)), g_object_unref);
    const auto until = std::chrono::steady_clock::now() + limit;
    pollOnGuiThread([held, act = std::move(act), until, shown] {
        if (!gtk_widget_get_mapped(held.get()))
            return std::chrono::steady_clock::now() > until;
        *shown = true;
        act();
        return true;
    });
    return shown;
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
