#pragma once
// Drags driven from outside the toolkit for the drop tests: xdotool moves the
// X pointer in steps that let the process catch up, and a plain GTK drag
// source offers files (text/uri-list) and text as another program does.
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/EventLimit.h"

#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <utility>

namespace pt {

using namespace std::chrono_literals;

// Drives a drag with xdotool in steps, letting this process catch up between
// them: a GTK drag source cancels a release that it handles before the
// target has answered the pointer's last position, which a busy machine
// would otherwise make happen.
class XdoDrag
{
public:
    // Watches the drags that `source` (a GTK widget) begins.
    explicit XdoDrag(GtkWidget* source) : m_source(source)
    {
        m_id = g_signal_connect(source, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, gpointer p) {
                                    auto* self = static_cast<XdoDrag*>(p);
                                    self->reset();
                                    self->m_context = GDK_DRAG_CONTEXT(g_object_ref(c));
                                }),
                                this);
    }
    ~XdoDrag()
    {
        g_signal_handler_disconnect(m_source, m_id);
        reset();
    }

    // Presses at `from` and moves a few pixels until the drag has begun.
    bool begin(int x, int y)
    {
        reset();
        const auto text = [](int v) { return std::to_string(v); };
        return pt::xdotool({"mousemove", text(x), text(y), "sleep", "0.1", "mousedown", "1", "sleep", "0.1",
                            "mousemove", text(x + 20), text(y + 5)})
            && pt::pumpUntil([&] { return m_context != nullptr; }, testsupport::kEventLimit);
    }
    // Moves over the target in three steps; waits until the source knows
    // the target window, and, when `accepted`, until the target has taken
    // the drag.
    bool moveTo(int x, int y, bool accepted)
    {
        const auto text = [](int v) { return std::to_string(v); };
        if (!pt::xdotool({"mousemove", text(x - 250), text(y - 10), "sleep", "0.1", "mousemove", text(x - 10),
                          text(y - 10), "sleep", "0.1", "mousemove", text(x), text(y)}))
            return false;
        const bool ok = pt::pumpUntil(
            [&] {
                return m_context && gdk_drag_context_get_dest_window(m_context)
                    && (!accepted || gdk_drag_context_get_selected_action(m_context) != 0);
            },
            testsupport::kEventLimit);
        pt::pump(100ms);
        return ok;
    }
    bool release() { return pt::xdotool({"mouseup", "1"}); }
    bool cancel() { return pt::xdotool({"key", "Escape", "sleep", "0.1", "mouseup", "1"}); }

private:
    void reset()
    {
        if (m_context)
            g_object_unref(m_context);
        m_context = nullptr;
    }

    GtkWidget* m_source;
    gulong m_id = 0;
    GdkDragContext* m_context = nullptr;
};

// A plain GTK drag source of another kind than the toolkit's: it offers
// files (text/uri-list) and text, or text alone, as a file manager or an
// editor does.
struct ForeignSource
{
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    std::string uris;
    std::string text;

    ForeignSource(bool offerFiles, std::string uriList, std::string plain) : uris(std::move(uriList)), text(std::move(plain))
    {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
        box = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(window), box);
        GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
        if (offerFiles)
            gtk_target_list_add_uri_targets(targets, 1);
        gtk_target_list_add_text_targets(targets, 2);
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
        gtk_drag_source_set_target_list(box, targets);
        gtk_target_list_unref(targets);
        g_signal_connect(box, "drag-data-get",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint,
                                        gpointer p) {
                             auto* self = static_cast<ForeignSource*>(p);
                             if (info == 1)
                                 gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                                        reinterpret_cast<const guchar*>(self->uris.data()),
                                                        static_cast<gint>(self->uris.size()));
                             else
                                 gtk_selection_data_set_text(data, self->text.c_str(), -1);
                         }),
                         this);
        gtk_window_move(GTK_WINDOW(window), 100, 500);
        gtk_widget_show_all(window);
    }
    // Shown where the drags start.
    bool placed() const
    {
        GdkWindow* w = gtk_widget_get_window(window);
        int x = -1, y = -1;
        if (w && gdk_window_is_viewable(w))
            gdk_window_get_origin(w, &x, &y);
        return x == 100 && y == 500;
    }
    ~ForeignSource() { gtk_widget_destroy(window); }
};

} // namespace pt
