#pragma once
// One user command as menus and tool bars show it: type, title ("&" marks a
// mnemonic, "&&" a literal "&"), shortcut text ("Ctrl+S", one modifier at
// most), suffix (shown right-aligned in a menu, such as a file size), data
// handed back when chosen, icon name and image, the flags visible, enabled,
// checkable and checked, and optional colour and drawing functions for custom
// menu entries.
//
// `changed` is emitted when a shown property really changes: at once on the
// GUI thread, posted to the GUI task queue from any other thread (a posted
// emission of a command destroyed meanwhile does nothing). `triggered` is
// emitted when the user chose the command.
#include "core/Color.h"
#include "core/LeakDetector.h"
#include "core/Signal.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace ui {

class Painter;

class Command : public LeakDetector<Command>
{
public:
    enum Type : int { MenuBreak = -2, Folder = -1, Separator = 0, Normal = 1 };

    // The payload of an entry: nothing, an int, a string or a pointer.
    using Data = std::variant<std::monostate, int, std::string, void*>;

    // Every text empty, no data, visible and enabled, not checkable.
    explicit Command(Type type);
    // A Normal command whose data is its title.
    Command(std::string title, std::string shortcut = {}, std::string iconName = {});
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    qv::signal<> changed;
    qv::signal<> triggered;

    Type type() const { return m_type; }
    const std::string& title() const { return m_title; }
    const std::string& shortcut() const { return m_shortcut; }
    const std::string& suffix() const { return m_suffix; }
    const std::string& iconName() const { return m_iconName; }
    bool isVisible() const { return m_visible; }
    bool isEnabled() const { return m_enabled; }
    bool isCheckable() const { return m_checkable; }
    bool isChecked() const { return m_checked; }
    // The shortcut is only shown next to the command's entries (lent to it
    // for a while): no key is bound to it.
    bool isShortcutShownOnly() const { return m_shortcutShownOnly; }

    // Each setter stores the value and emits `changed` only when it differs.
    void setTitle(const std::string& title);
    void setShortcut(const std::string& shortcut);
    // A shortcut text to show only; the next setShortcut binds keys again.
    void setShownShortcut(const std::string& shortcut);
    void setSuffix(const std::string& suffix);
    // Stores the icon's name only; nothing is loaded.
    void setIcon(const std::string& iconName);
    void setVisible(const bool& visible);
    void setEnabled(const bool& enabled);
    void setCheckable(const bool& checkable);
    void setChecked(const bool& checked);

    using ColorFunction = std::function<Color(std::string_view)>;
    using DrawFunction = std::function<void(Painter&, Rect)>;
    const ColorFunction& colorFunction() const { return m_colorOf; }
    const DrawFunction& drawFunction() const { return m_draw; }
    // Set by the owner before the entry is shown; no notification.
    void setColorFunction(ColorFunction f) { m_colorOf = std::move(f); }
    void setDrawFunction(DrawFunction f) { m_draw = std::move(f); }

    // Assigned directly by the owner before the entry is shown.
    Data data;
    // The image slot of the command (tool buttons load their own icons).
    Image icon;

private:
    template <class T>
    void assign(T& field, const T& value);

    Type m_type;
    std::string m_title;
    std::string m_shortcut;
    std::string m_suffix;
    std::string m_iconName;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_checkable = false;
    bool m_checked = false;
    bool m_shortcutShownOnly = false;
    ColorFunction m_colorOf;
    DrawFunction m_draw;
};

// The title as shown: "&x" shows x, "&&" shows one "&", a final lone "&"
// stays; the empty title stays empty. Buttons and labels store their texts
// this way.
std::string RemoveMnemonicMarkers(std::string_view title);

} // namespace ui
