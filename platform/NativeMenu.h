#pragma once
// The native side of the toolkit's menus on GTK: GtkMenu for pop-ups and
// submenus, one GtkMenuBar per window with the top-level structure that the
// first bar of the process fixed, items that follow their commands while the
// menu exists, custom-drawn items (suffix column, colour swatch, drawing),
// and exec, which returns the chosen command synchronously.
#include "ui/Font.h"
#include "ui/Menu.h"

#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace ui {

// The accelerator of a shortcut text ("Ctrl+S", "Shift+E", "F5", "Del", ...):
// one modifier at most (Ctrl is Control); false when the text names no key.
bool ShortcutToAccelerator(std::string_view shortcut, guint& key, GdkModifierType& modifiers);

// Font and height of custom-drawn items, computed once per process.
struct MenuItemMetrics
{
    Font font;
    int height = 0;
};
const MenuItemMetrics& GetMenuItemMetrics();

// What the product menu's items do: About shows the application's About
// box (Application::about), Quit asks the main windows to close (AppQuit).
// Tests replace them; empty members do nothing.
struct MenuServices
{
    std::function<void()> about;
    std::function<void()> quit;
};
MenuServices SetMenuServices(MenuServices services);

// Installs the GTK menus as the toolkit's menu backend.
void InstallMenuBackend();

// Makes `bar` the menu bar of the native window: a new GtkMenuBar, packed at
// the top of the window's child when that is a GtkBox, populated now and
// whenever one of its menus opens. The bar stays the window's menu bar
// (re-populated after every exec while the window is active) until either
// is destroyed or another bar is attached. Returns the GtkMenuBar.
GtkWidget* AttachMenuBar(Menu& bar, GtkWidget* window);

// Lets the next menu bar fix the top-level structure anew (tests build bars
// of different structures in one process).
void ForgetMenuBarStructure();

// The GtkMenu or GtkMenuBar of a menu (null without the GTK backend).
GtkWidget* NativeMenuWidget(const Menu& menu);

} // namespace ui
