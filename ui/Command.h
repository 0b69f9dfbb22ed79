#pragma once
// One user command as menus and tool bars show it: type, title ("&" marks a
// mnemonic, "&&" a literal "&"), shortcut text ("Ctrl+S", one modifier at
// most), icon, suffix (shown right-aligned in a menu, such as a file size),
// the flags visible, enabled, checkable and checked, and optional colour and
// drawing functions for custom menu entries. `changed` is emitted after any of
// these changes; `triggered` when the user chose the command.
#include "core/Color.h"
#include "core/Signal.h"
#include "ui/Geometry.h"

#include <functional>
#include <string>
#include <string_view>

namespace ui {

class Painter;
class Command;

// An entry of a menu.
class IMenuItem
{
public:
    virtual ~IMenuItem() = default;
    // The command the entry shows.
    virtual Command* command() = 0;
    // Submenus answer whether they are full.
    virtual bool isFull() { return false; }
};

class Command : public IMenuItem
{
public:
    // -1 a submenu, 0 a separator, 1 an ordinary command.
    enum Type : int { Submenu = -1, Separator = 0, Normal = 1 };

    // Visible and enabled, not checkable, not checked.
    Command(std::string title = {}, std::string shortcut = {}, std::string icon = {}, Type type = Normal);

    Command* command() override { return this; }

    Type type() const { return m_type; }
    const std::string& title() const { return m_title; }
    const std::string& shortcut() const { return m_shortcut; }
    const std::string& icon() const { return m_icon; }
    const std::string& suffix() const { return m_suffix; }
    bool isVisible() const { return m_visible; }
    bool isEnabled() const { return m_enabled; }
    bool isCheckable() const { return m_checkable; }
    bool isChecked() const { return m_checked; }

    // Each setter stores the value and emits `changed` when it differs.
    void setTitle(const std::string& title);
    void setShortcut(const std::string& shortcut);
    void setIcon(const std::string& icon);
    void setSuffix(const std::string& suffix);
    void setVisible(bool visible);
    void setEnabled(bool enabled);
    void setCheckable(bool checkable);
    void setChecked(bool checked);

    using ColorFunction = std::function<Color(std::string_view)>;
    using DrawFunction = std::function<void(Painter&, Rect)>;
    const ColorFunction& colorFunction() const { return m_colorOf; }
    const DrawFunction& drawFunction() const { return m_draw; }
    void setColorFunction(ColorFunction f);
    void setDrawFunction(DrawFunction f);

    qv::signal<> changed;
    qv::signal<> triggered;

private:
    template <class T>
    void assign(T& field, const T& value);

    Type m_type;
    std::string m_title;
    std::string m_shortcut;
    std::string m_icon;
    std::string m_suffix;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_checkable = false;
    bool m_checked = false;
    ColorFunction m_colorOf;
    DrawFunction m_draw;
};

} // namespace ui
