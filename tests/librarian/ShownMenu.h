#pragma once
// Reads the pop-up menu that the program shows, from a GLib timer that runs
// while the menu's own loop runs: its item labels and the screen point of
// its window; then the menu is cancelled.
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace librariantest {

struct ShownMenu
{
    std::vector<std::string> labels;
    int x = -1;
    int y = -1;
    // The screen y of the middle of the checked item, -1 when none is.
    int checkedMiddle = -1;
};

// A GSourceFunc over a ShownMenu: keeps waiting while no menu shows.
inline gboolean closeShownMenu(gpointer data)
{
    auto* shown = static_cast<ShownMenu*>(data);
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* menu = nullptr;
    GtkWidget* popup = nullptr;
    for (GList* w = windows; w && !menu; w = w->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
        if (gtk_widget_get_mapped(GTK_WIDGET(w->data)) && child && GTK_IS_MENU(child)) {
            menu = child;
            popup = GTK_WIDGET(w->data);
            gdk_window_get_origin(gtk_widget_get_window(popup), &shown->x, &shown->y);
        }
    }
    g_list_free(windows);
    if (!menu)
        return G_SOURCE_CONTINUE;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i; i = i->next) {
        GtkWidget* item = GTK_WIDGET(i->data);
        if (!GTK_IS_MENU_ITEM(item) || GTK_IS_SEPARATOR_MENU_ITEM(item) || !gtk_widget_get_visible(item))
            continue;
        shown->labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
        if (GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) {
            int x = 0, y = 0;
            gtk_widget_translate_coordinates(item, popup, 0, gtk_widget_get_allocated_height(item) / 2, &x, &y);
            shown->checkedMiddle = shown->y + y;
        }
    }
    g_list_free(items);
    gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    return G_SOURCE_REMOVE;
}

} // namespace librariantest
