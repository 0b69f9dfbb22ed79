#include "ui/Command.h"

#include <utility>

namespace ui {

Command::Command(std::string title, std::string shortcut, std::string icon, Type type)
    : m_type(type), m_title(std::move(title)), m_shortcut(std::move(shortcut)), m_icon(std::move(icon))
{
}

template <class T>
void Command::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    changed();
}

void Command::setTitle(const std::string& title) { assign(m_title, title); }
void Command::setShortcut(const std::string& shortcut) { assign(m_shortcut, shortcut); }
void Command::setIcon(const std::string& icon) { assign(m_icon, icon); }
void Command::setSuffix(const std::string& suffix) { assign(m_suffix, suffix); }
void Command::setVisible(bool visible) { assign(m_visible, visible); }
void Command::setEnabled(bool enabled) { assign(m_enabled, enabled); }
void Command::setCheckable(bool checkable) { assign(m_checkable, checkable); }
void Command::setChecked(bool checked) { assign(m_checked, checked); }

void Command::setColorFunction(ColorFunction f)
{
    m_colorOf = std::move(f);
    changed();
}

void Command::setDrawFunction(DrawFunction f)
{
    m_draw = std::move(f);
    changed();
}

} // namespace ui
