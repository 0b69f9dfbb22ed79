#pragma once
// The GTK part of one ui::Menu, private to the platform layer: its GtkMenu
// and, for a menu bar, its GtkMenuBar, the window the bar is attached to and
// that window's accelerators. Its work is spread over files named after
// their concerns:
//   NativeMenu.cpp             the part's life, the backend, the product
//                              menu's services
//   NativeMenuItems.cpp        the items of a menu (custom-drawn ones too)
//                              and its separators
//   NativeMenuBar.cpp          the window's menu bar and its fixed structure
//   NativeMenuPopup.cpp        exec: a pop-up menu run to the user's choice
//   NativeMenuAccelerators.cpp the window's keys for its commands' shortcuts
//   NativeMenuShortcuts.cpp    shortcut texts, accelerators and mnemonics
#include "platform/NativeMenu.h"

#include <optional>
#include <vector>

namespace ui {

// Marks the GtkMenus that belong to a ui::Menu: they outlive the items
// they hang from and are detached before such an item is destroyed.
inline constexpr const char* kOwnedMenu = "ferrowin-menu";
// Marks the GtkWindow whose menu bar a ui::Menu is (the menu's private part).
inline constexpr const char* kWindowMenuBar = "ferrowin-menubar";

// The product menu's Quit: its key works in every window with a menu bar.
inline constexpr guint kQuitKey = GDK_KEY_q;
inline constexpr GdkModifierType kQuitMods = GDK_CONTROL_MASK;

// What the product menu's About and Quit run (SetMenuServices).
MenuServices& menuServices();
// The product menu's Quit.
void quitProduct();

// Destroys the items of a menu or bar, detaching the menus of ui::Menus
// first (they live on with their Menu).
void destroyItems(GtkMenuShell* shell);
void appendSeparator(GtkWidget* menu);
// Starts remembering the last button press of any widget (once per process):
// a pop-up opened from a task posted by a press takes it as its trigger.
void watchPresses();

class GtkMenuPrivate;

struct ItemData
{
    GtkMenuPrivate* owner;
    Command* command;
    gulong handler = 0;
};

class GtkMenuPrivate final : public MenuPrivate
{
public:
    explicit GtkMenuPrivate(Menu& menu);
    ~GtkMenuPrivate() override;

    void* handle() const override { return m_bar ? m_bar : m_widget; }
    GtkWidget* widget() const { return m_widget; }
    Menu& menu() const { return m_menu; }

    // The bar: made on first use and given to the window.
    void attachBar(GtkWidget* window);
    void forgetWindow();

    void populate() override;

    // The command of the accelerator for the key, or null.
    Command* acceleratorCommand(guint key, GdkModifierType mods) const;

    Command* exec(std::optional<Point> at) override;

private:
    struct Accelerator
    {
        guint key;
        GdkModifierType mods;
        GClosure* closure;
    };
    struct AcceleratorData
    {
        Window* window;
        guint key;
        GdkModifierType mods;
    };

    // ---- Pop-up (NativeMenuPopup.cpp) ----
    static GdkEvent* triggerEvent(GdkWindow* root);
    static void onActivate(GtkMenuItem* mi, gpointer data);
    int itemOffset(GtkWidget* target) const;

    // ---- Accelerators (NativeMenuAccelerators.cpp) ----
    // The window's accelerator group, made with the Quit key on first use.
    void addAcceleratorsTo(GtkWindow* window);
    void removeAcceleratorsFrom(GtkWindow* window);
    static bool bindsKey(const Command& command, guint& key, GdkModifierType& mods);
    static Command* shortcutCommand(Window& window, guint key, GdkModifierType mods);
    static gboolean onAccelerator(GtkAccelGroup*, GObject* acceleratable, guint, GdkModifierType mods, gpointer data);
    void clearAccelerators();
    void syncAccelerators();

    // ---- Bar (NativeMenuBar.cpp) ----
    static bool anyMenuShown(GtkWidget* shell);
    void populateLater();
    void populateBar();
    bool refreshBar();

    // ---- Items (NativeMenuItems.cpp) ----
    void clear(GtkWidget* shell);
    void updatePositioning(GtkWidget* item, const Command* c);
    void updateNormal(GtkWidget* item, ItemData* d);
    void updateFolder(GtkWidget* item, const Command* c);
    static gboolean drawCustom(GtkWidget* area, cairo_t* cr, gpointer data);
    void populateMenu();

    Menu& m_menu;
    GtkWidget* m_widget = nullptr;
    GtkWidget* m_bar = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_positioning = nullptr;
    GtkAccelGroup* m_accel = nullptr;
    // The timer of a rebuild waiting for the bar's menus to close.
    guint m_retry = 0;
    std::vector<Accelerator> m_accelerators;
    // The bar's titles as last built.
    std::vector<GtkWidget*> m_barItems;
};

} // namespace ui
