// A drag source of another program, as a file manager is: a small window at
// the given place whose content starts a drag of the given files, offered
// as text/uri-list only. It says on stdout, one line each, what the drag did:
//   ready          the window is shown at the place asked for
//   begin          a drag began
//   action N       the target's answer selected the action N (0: refused)
//   sent           the target fetched the files
//   end 1|0        the drag ended, dropped and taken (1) or not (0)
// It ends when its stdin closes.
//
//   drag_source X Y FILE...
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_uris;

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void onActionChanged(GdkDragContext*, GdkDragAction action, gpointer)
{
    say("action " + std::to_string(int(action)));
}

void onDragBegin(GtkWidget*, GdkDragContext* context, gpointer)
{
    g_signal_connect(context, "action-changed", G_CALLBACK(onActionChanged), nullptr);
    say("begin");
}

void onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer)
{
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(g_uris.data()), gint(g_uris.size()));
    say("sent");
}

void onDragEnd(GtkWidget*, GdkDragContext* context, gpointer)
{
    say(std::string("end ") + (gdk_drag_drop_succeeded(context) ? "1" : "0"));
}

gboolean onStdin(GIOChannel*, GIOCondition, gpointer)
{
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

gboolean checkPlaced(gpointer window)
{
    static bool told = false;
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
    int x = -1, y = -1;
    if (w && gdk_window_is_viewable(w))
        gdk_window_get_origin(w, &x, &y);
    int wantX = 0, wantY = 0;
    gtk_window_get_position(GTK_WINDOW(window), &wantX, &wantY);
    if (!told && x == wantX && y == wantY) {
        told = true;
        say("ready");
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: drag_source X Y FILE...\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    for (int i = 3; i < argc; ++i) {
        gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
        if (!uri) {
            std::fprintf(stderr, "drag_source: not an absolute path: %s\n", argv[i]);
            return 2;
        }
        g_uris += std::string(uri) + "\r\n";
        g_free(uri);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 1);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_set_target_list(box, targets);
    gtk_target_list_unref(targets);
    g_signal_connect(box, "drag-begin", G_CALLBACK(onDragBegin), nullptr);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(onDragDataGet), nullptr);
    g_signal_connect(box, "drag-end", G_CALLBACK(onDragEnd), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    g_timeout_add(20, checkPlaced, window);

    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onStdin, nullptr);
    gtk_main();
    g_io_channel_unref(in);
    return 0;
}
