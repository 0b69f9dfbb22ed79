// The keys of a window with a menu bar: its own GtkAccelGroup holding the
// product menu's Ctrl+Q and one accelerator per key that a command of the
// window has as its shortcut.
#include "platform/NativeMenuPrivate.h"

#include "core/CoreApp.h"
#include "platform/GuardedCallback.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <algorithm>

namespace ui {

void GtkMenuPrivate::addAcceleratorsTo(GtkWindow* window)
{
    if (!m_accel) {
        m_accel = gtk_accel_group_new();
        // Quit runs after the key has been handled, as from the menu.
        gtk_accel_group_connect(m_accel, kQuitKey, kQuitMods, GtkAccelFlags(0),
                                g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType,
                                                              gpointer) -> gboolean {
                                                   CoreApp::post(quitProduct);
                                                   return TRUE;
                                               }),
                                               nullptr, nullptr));
    }
    gtk_window_add_accel_group(window, m_accel);
}

void GtkMenuPrivate::removeAcceleratorsFrom(GtkWindow* window)
{
    if (m_accel)
        gtk_window_remove_accel_group(window, m_accel);
}

Command* GtkMenuPrivate::acceleratorCommand(guint key, GdkModifierType mods) const
{
    for (const Accelerator& a : m_accelerators)
        if (a.key == key && a.mods == mods && m_menu.window)
            return shortcutCommand(*m_menu.window, key, mods);
    return nullptr;
}

// The accelerator key of a command's shortcut; false when it binds none.
bool GtkMenuPrivate::bindsKey(const Command& command, guint& key, GdkModifierType& mods)
{
    // A shortcut lent to a command only for show binds no key.
    if (command.isShortcutShownOnly() || !ShortcutToAccelerator(command.shortcut(), key, mods))
        return false;
    key = gdk_keyval_to_lower(key);
    return true;
}

// The command that a key runs as the window is now: the lowest-numbered
// shown command bound to it (a hidden command has no key), or null.
Command* GtkMenuPrivate::shortcutCommand(Window& window, guint key, GdkModifierType mods)
{
    for (const auto& [id, command] : window.d_func()->commands) {
        guint k = 0;
        GdkModifierType m = GdkModifierType(0);
        if (command && command->isVisible() && bindsKey(*command, k, m) && k == key && m == mods)
            return command.get();
    }
    return nullptr;
}

gboolean GtkMenuPrivate::onAccelerator(GtkAccelGroup*, GObject* acceleratable, guint, GdkModifierType mods,
                                       gpointer data)
{
    auto* d = static_cast<AcceleratorData*>(data);
    Command* c = shortcutCommand(*d->window, d->key, d->mods);
    if (!c || !c->isEnabled())
        return FALSE;
    // A plain key typed into a text field is text, not a command.
    if (!(mods & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) && GTK_IS_WINDOW(acceleratable)) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(acceleratable));
        if (focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus)))
            return FALSE;
    }
    c->triggered.post();
    return TRUE;
}

void GtkMenuPrivate::clearAccelerators()
{
    for (Accelerator& a : m_accelerators)
        if (m_accel)
            gtk_accel_group_disconnect(m_accel, a.closure);
    m_accelerators.clear();
}

// One accelerator per key that a command of the window has as its
// shortcut; which command it runs is decided when the key comes (the
// lowest number among the shown ones). Rebuilt only when the keys changed.
void GtkMenuPrivate::syncAccelerators()
{
    Window* window = m_menu.window;
    if (!m_accel || !window)
        return;
    std::vector<Accelerator> wanted;
    for (const auto& [id, command] : window->d_func()->commands) {
        guint key = 0;
        GdkModifierType mods = GdkModifierType(0);
        if (!command || !bindsKey(*command, key, mods) || (key == kQuitKey && mods == kQuitMods))
            continue;
        const bool taken = std::any_of(wanted.begin(), wanted.end(),
                                       [&](const Accelerator& a) { return a.key == key && a.mods == mods; });
        if (!taken)
            wanted.push_back({key, mods, nullptr});
    }
    const bool same = wanted.size() == m_accelerators.size()
                      && std::equal(wanted.begin(), wanted.end(), m_accelerators.begin(),
                                    [](const Accelerator& a, const Accelerator& b) {
                                        return a.key == b.key && a.mods == b.mods;
                                    });
    if (same)
        return;
    clearAccelerators();
    for (Accelerator& a : wanted) {
        a.closure = g_cclosure_new(GUARDED_CALLBACK(onAccelerator), new AcceleratorData{window, a.key, a.mods},
                                   +[](gpointer p, GClosure*) { delete static_cast<AcceleratorData*>(p); });
        gtk_accel_group_connect(m_accel, a.key, a.mods, GtkAccelFlags(0), a.closure);
        m_accelerators.push_back(a);
    }
}

Command* WindowAcceleratorCommand(const Menu& bar, std::string_view shortcut)
{
    auto* d = dynamic_cast<GtkMenuPrivate*>(bar.priv());
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    if (!d || !ShortcutToAccelerator(shortcut, key, mods))
        return nullptr;
    return d->acceleratorCommand(gdk_keyval_to_lower(key), mods);
}

} // namespace ui
