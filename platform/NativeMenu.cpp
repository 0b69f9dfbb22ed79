// The GTK part of a ui::Menu: its life, the backend that makes it, and what
// the product menu's items run.
#include "platform/NativeMenuPrivate.h"

#include "platform/AppShell.h"
#include "platform/GuardedCallback.h"
#include "ui/Application.h"

#include <utility>

namespace ui {

MenuServices& menuServices()
{
    static MenuServices s{[] {
                              if (Application* app = Application::instance())
                                  app->about();
                          },
                          [] { AppQuit(); }};
    return s;
}

void quitProduct()
{
    if (menuServices().quit)
        menuServices().quit();
    else if (gtk_main_level() > 0)
        gtk_main_quit();
}

GtkMenuPrivate::GtkMenuPrivate(Menu& menu) : m_menu(menu)
{
    watchPresses();
    m_widget = gtk_menu_new();
    g_object_ref_sink(m_widget);
    g_object_set_data(G_OBJECT(m_widget), kOwnedMenu, this);
    // Every opening tidies the separators anew: commands may have been
    // hidden or shown since the last one.
    g_signal_connect(m_widget, "show", G_CALLBACK(+[](GtkWidget* menu, gpointer) {
                         qv::guarded("CollapseMenuSeparators", [menu] { CollapseMenuSeparators(menu); });
                     }),
                     nullptr);
}

GtkMenuPrivate::~GtkMenuPrivate()
{
    if (m_retry)
        g_source_remove(m_retry);
    forgetWindow();
    clearAccelerators();
    if (m_accel)
        g_object_unref(m_accel);
    destroyItems(GTK_MENU_SHELL(m_widget));
    gtk_widget_destroy(m_widget);
    g_object_unref(m_widget);
    if (m_bar) {
        destroyItems(GTK_MENU_SHELL(m_bar));
        gtk_widget_destroy(m_bar);
        g_object_unref(m_bar);
    }
}

void GtkMenuPrivate::populate()
{
    if (m_bar) {
        // Rebuilding destroys the items of a menu that may be open (the
        // window gets the focus as its menu opens): the menu's grab would
        // then hold a destroyed item and no input would reach any window.
        // The bar is rebuilt once its menus have closed.
        if (anyMenuShown(m_bar)) {
            populateLater();
            return;
        }
        populateBar();
        syncAccelerators();
    } else {
        populateMenu();
    }
}

MenuServices SetMenuServices(MenuServices next)
{
    return std::exchange(menuServices(), std::move(next));
}

void InstallMenuBackend()
{
    watchPresses();
    SetMenuBackend([](Menu& menu) { return std::make_unique<GtkMenuPrivate>(menu); });
}

GtkWidget* NativeMenuWidget(const Menu& menu)
{
    auto* d = dynamic_cast<GtkMenuPrivate*>(menu.priv());
    return d ? static_cast<GtkWidget*>(d->handle()) : nullptr;
}

} // namespace ui
