// The menu bar of a window: the product menu, the bar's menus and the
// Window menu before Help, in the top-level structure that the first bar of
// the process fixed; its titles stay while their menus are filled anew.
#include "platform/NativeMenuPrivate.h"

#include "core/CoreApp.h"
#include "core/Guarded.h"
#include "core/Startup.h"
#include "platform/AppShell.h"
#include "platform/NativeWindowGtk.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

namespace {

// The top-level structure of every menu bar, fixed by the first one: the
// product menu, the bar's menus in order and the Window menu before Help.
enum class TopLevel { Product, Window, Child };
struct TopLevelItem
{
    TopLevel kind;
    size_t child;
};
std::vector<TopLevelItem> g_menubar_items;

// The window whose menu bar holds the item: up from each menu to the item
// it hangs from (the toplevel of an item inside a menu is the menu's own
// pop-up window), then that bar's toplevel; null when a menu is detached.
GtkWidget* barWindowOf(GtkWidget* item)
{
    GtkWidget* w = item;
    while (GtkWidget* parent = gtk_widget_get_parent(w)) {
        if (!GTK_IS_MENU(parent))
            break;
        w = gtk_menu_get_attach_widget(GTK_MENU(parent));
        if (!w)
            return nullptr;
    }
    GtkWidget* top = gtk_widget_get_toplevel(w);
    return top && GTK_IS_WINDOW(top) ? top : nullptr;
}

GtkWidget* actionItem(const std::string& title, std::function<void(GtkWidget*)> action)
{
    GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
    auto* fn = new std::function<void(GtkWidget*)>(std::move(action));
    g_signal_connect_data(
        item, "activate",
        G_CALLBACK(+[](GtkMenuItem* mi, gpointer data) {
            // Menu-bar choices run after the menu has closed, on the window
            // of the bar (when it still exists then).
            auto* f = static_cast<std::function<void(GtkWidget*)>*>(data);
            GtkWidget* top = barWindowOf(GTK_WIDGET(mi));
            if (top)
                g_object_ref(top);
            qv::guarded("actionItem", [f, top] {
                CoreApp::post([f = *f, top] {
                    if (!top || gtk_widget_get_realized(top))
                        f(top);
                    if (top)
                        g_object_unref(top);
                });
            });
        }),
        fn, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(GtkWidget*)>*>(data); },
        GConnectFlags(0));
    gtk_widget_show(item);
    return item;
}

// The titles of the product menu and of the Window menu, in GTK's mnemonic
// form: each takes the first letter that the bar's own menus leave free.
std::pair<std::string, std::string> platformTitles(const std::vector<std::unique_ptr<IMenuItem>>& menus)
{
    std::string taken;
    for (const auto& entry : menus)
        if (const Command* c = entry->command(); c && c->type() == Command::Folder)
            if (const char m = MnemonicOf(c->title()))
                taken += m;
    const std::string window = WithFreeMnemonic("Window", taken);
    taken += MnemonicOf(window);
    const std::string product = WithFreeMnemonic(AppTitle(), taken);
    return {ToGtkMnemonic(product), ToGtkMnemonic(window)};
}

} // namespace

void GtkMenuPrivate::attachBar(GtkWidget* window)
{
    if (!m_bar) {
        m_bar = gtk_menu_bar_new();
        g_object_ref_sink(m_bar);
    }
    if (window == m_window)
        return;
    forgetWindow();
    m_window = window;
    if (m_window) {
        // The window may go first: the pointer then becomes null.
        g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
        g_object_set_data(G_OBJECT(m_window), kWindowMenuBar, this);
        if (GTK_IS_WINDOW(m_window))
            addAcceleratorsTo(GTK_WINDOW(m_window));
    }
}

void GtkMenuPrivate::forgetWindow()
{
    if (!m_window)
        return;
    if (GTK_IS_WINDOW(m_window))
        removeAcceleratorsFrom(GTK_WINDOW(m_window));
    if (g_object_get_data(G_OBJECT(m_window), kWindowMenuBar) == this)
        g_object_set_data(G_OBJECT(m_window), kWindowMenuBar, nullptr);
    g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    m_window = nullptr;
}

// Whether the shell is an active menu bar or a menu under it is shown
// (a menu of the bar may also be shown on its own, as a pop-up).
bool GtkMenuPrivate::anyMenuShown(GtkWidget* shell)
{
    if (GTK_IS_MENU_BAR(shell) && gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(shell)))
        return true;
    bool shown = false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l && !shown; l = l->next) {
        GtkWidget* sub = GTK_IS_MENU_ITEM(l->data) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data)) : nullptr;
        shown = sub && (gtk_widget_get_mapped(sub) || anyMenuShown(sub));
    }
    g_list_free(children);
    return shown;
}

void GtkMenuPrivate::populateLater()
{
    if (m_retry)
        return;
    m_retry = g_timeout_add(
        100,
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<GtkMenuPrivate*>(data);
            if (anyMenuShown(self->m_bar))
                return G_SOURCE_CONTINUE;
            self->m_retry = 0;
            self->m_menu.populate();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkMenuPrivate::populateBar()
{
    const auto& children = m_menu.items();
    if (g_menubar_items.empty()) {
        g_menubar_items.push_back({TopLevel::Product, 0});
        for (size_t i = 0; i < children.size(); ++i) {
            const Command* c = children[i]->command();
            if (c && (c->title() == "Help" || c->title() == "&Help"))
                g_menubar_items.push_back({TopLevel::Window, 0});
            g_menubar_items.push_back({TopLevel::Child, i});
        }
    }
    // The titles stay as they are, with their menus filled anew: the
    // bar is filled each time its window is activated, and a title
    // destroyed then would be gone under the click that activated the
    // window.
    if (refreshBar())
        return;
    clear(m_bar);
    m_barItems.clear();
    const auto [productTitle, windowTitle] = platformTitles(children);
    for (const TopLevelItem& top : g_menubar_items) {
        GtkWidget* item = nullptr;
        if (top.kind == TopLevel::Product) {
            const std::string product = AppTitle();
            item = gtk_menu_item_new_with_mnemonic(productTitle.c_str());
            GtkWidget* menu = gtk_menu_new();
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), actionItem("About " + product, [](GtkWidget*) {
                                      if (menuServices().about)
                                          menuServices().about();
                                  }));
            appendSeparator(menu);
            GtkWidget* quit = actionItem("Quit " + product, [](GtkWidget*) { quitProduct(); });
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(quit))), kQuitKey, kQuitMods);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        } else if (top.kind == TopLevel::Window) {
            item = gtk_menu_item_new_with_mnemonic(windowTitle.c_str());
            GtkWidget* menu = gtk_menu_new();
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), actionItem("Minimize", [](GtkWidget* w) {
                                      if (GTK_IS_WINDOW(w))
                                          gtk_window_iconify(GTK_WINDOW(w));
                                  }));
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), actionItem("Zoom", [](GtkWidget* w) {
                                      if (!GTK_IS_WINDOW(w))
                                          return;
                                      if (gtk_window_is_maximized(GTK_WINDOW(w)))
                                          gtk_window_unmaximize(GTK_WINDOW(w));
                                      else
                                          gtk_window_maximize(GTK_WINDOW(w));
                                  }));
            appendSeparator(menu);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), actionItem("Bring All to Front", [](GtkWidget* w) {
                                      // Every main window comes up, this one last (on top).
                                      const guint32 time = gtk_get_current_event_time();
                                      for (Window* main : AppMainWindows())
                                          if (GtkWindow* native = GtkWindowOf(main->windowId());
                                              native && GTK_WIDGET(native) != w
                                              && gtk_widget_get_visible(GTK_WIDGET(native)))
                                              PresentWindow(native, time);
                                      if (w && GTK_IS_WINDOW(w))
                                          PresentWindow(GTK_WINDOW(w), time);
                                  }));
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        } else {
            auto* child = top.child < children.size() ? dynamic_cast<Menu*>(children[top.child].get()) : nullptr;
            if (!child)
                continue;
            item = gtk_menu_item_new_with_mnemonic(ToGtkMnemonic(child->title()).c_str());
            if (GtkWidget* native = NativeMenuWidget(*child))
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), native);
            child->populate();
        }
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_bar), item);
        m_barItems.push_back(item);
    }
}

// Fills the menus of the bar's titles built before, the titles relabelled;
// false when the bar no longer holds those titles or a menu of the bar
// has changed.
bool GtkMenuPrivate::refreshBar()
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_bar));
    bool same = !m_barItems.empty();
    size_t n = 0;
    for (GList* l = children; l && same; l = l->next, ++n)
        same = n < m_barItems.size() && l->data == m_barItems[n];
    g_list_free(children);
    if (!same || n != m_barItems.size() || n != g_menubar_items.size())
        return false;
    const auto& menus = m_menu.items();
    std::vector<Menu*> childMenus;
    for (const TopLevelItem& top : g_menubar_items) {
        if (top.kind != TopLevel::Child)
            continue;
        auto* child = top.child < menus.size() ? dynamic_cast<Menu*>(menus[top.child].get()) : nullptr;
        if (child)
            childMenus.push_back(child);
    }
    size_t next = 0;
    for (GtkWidget* item : m_barItems) {
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
        if (!sub || !g_object_get_data(G_OBJECT(sub), kOwnedMenu))
            continue;
        if (next >= childMenus.size() || NativeMenuWidget(*childMenus[next]) != sub)
            return false;
        ++next;
    }
    if (next != childMenus.size())
        return false;
    auto relabel = [](GtkWidget* item, const std::string& label) {
        const char* now = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        if (!now || label != now)
            gtk_menu_item_set_label(GTK_MENU_ITEM(item), label.c_str());
    };
    if (g_menubar_items.front().kind == TopLevel::Product)
        relabel(m_barItems.front(), platformTitles(menus).first);
    next = 0;
    for (GtkWidget* item : m_barItems) {
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
        if (!sub || !g_object_get_data(G_OBJECT(sub), kOwnedMenu))
            continue;
        Menu* child = childMenus[next++];
        relabel(item, ToGtkMnemonic(child->title()));
        child->populate();
    }
    return true;
}

void ForgetMenuBarStructure()
{
    g_menubar_items.clear();
}

GtkWidget* AttachMenuBar(Menu& bar, GtkWidget* window)
{
    auto* d = dynamic_cast<GtkMenuPrivate*>(bar.priv());
    if (!d)
        return nullptr;
    bar.menuBar = true;
    d->attachBar(window);
    GtkWidget* widget = static_cast<GtkWidget*>(d->handle());
    if (window && GTK_IS_BIN(window) && !gtk_widget_get_parent(widget)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (child && GTK_IS_BOX(child)) {
            gtk_box_pack_start(GTK_BOX(child), widget, FALSE, FALSE, 0);
            gtk_box_reorder_child(GTK_BOX(child), widget, 0);
        }
    }
    gtk_widget_show(widget);
    bar.populate();
    return widget;
}

} // namespace ui
