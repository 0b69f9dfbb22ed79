#pragma once
// The native side of the toolkit's menus on GTK: GtkMenu for pop-ups and
// submenus, one GtkMenuBar per window with the top-level structure that the
// first bar of the process fixed, items that follow their commands while the
// menu exists, custom-drawn items (suffix column, colour swatch, drawing),
// and exec, which returns the chosen command synchronously.
//
// Titles keep their mnemonics ("&" marks become GTK's "_"). Each time a
// menu opens, separators at its start or end and separators that follow
// another separator or hidden entries are hidden. A window with a menu bar
// has its own GtkAccelGroup holding the product menu's Ctrl+Q and one
// accelerator per key that a command of the window has as its shortcut
// (whether or not it stands in a menu); the key runs the lowest-numbered
// shown command bound to it, a disabled or hidden command lets its key
// through, and an accelerator without Ctrl or Alt leaves the key to a
// focused text field.
#include "ui/Font.h"
#include "ui/Menu.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

namespace ui {

// The accelerator of a shortcut text ("Ctrl+S", "Shift+E", "F5", "Del", ...):
// one modifier at most (Ctrl is Control); false when the text names no key.
bool ShortcutToAccelerator(std::string_view shortcut, guint& key, GdkModifierType& modifiers);
// The shortcut text of an accelerator ("Ctrl+O", "Space", "F1", "Del"), the
// form ShortcutToAccelerator reads; "" for no key.
std::string AcceleratorToShortcut(guint key, GdkModifierType modifiers);

// A title in GTK's mnemonic form: "&x" gives "_x", "&&" a literal "&", a
// literal "_" is doubled, a final lone "&" stays.
std::string ToGtkMnemonic(std::string_view title);
// The mnemonic letter of a title ("Save &As..." gives 'a'), in lower case;
// 0 when it has none.
char MnemonicOf(std::string_view title);
// The title with a mnemonic before its first letter or digit that `taken`
// (lower case) does not hold; unchanged when every one is taken.
std::string WithFreeMnemonic(std::string_view title, const std::string& taken);

// Hides the separators of an opening menu that would show at its start or
// end or after another separator or hidden entries, and shows the others.
void CollapseMenuSeparators(GtkWidget* menu);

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

// For tests of code that does not see GTK: one native menu entry as the
// menu (or menu bar) shows it, depth first, submenus after their entry.
struct NativeMenuEntry
{
    int depth = 0;          // 0 for the entries of the menu itself
    bool separator = false;
    bool visible = false;   // the item's own visibility
    bool sensitive = false;
    bool submenu = false;
    std::string label;      // GTK's form ("_Open...")
    std::string shortcut;   // the accelerator shown, as AcceleratorToShortcut gives it
};
// The entries of the menu's native tree. With `asOpened`, each GtkMenu first
// gets the separator rule of an opening menu.
std::vector<NativeMenuEntry> NativeMenuEntries(const Menu& menu, bool asOpened);
// The command that the window's accelerator for the shortcut text would
// trigger, or null (for tests).
Command* WindowAcceleratorCommand(const Menu& bar, std::string_view shortcut);

} // namespace ui
