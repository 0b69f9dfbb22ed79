#include "ui/Command.h"

#include <utility>

namespace ui {

Command::Command(Type type) : m_type(type) {}

Command::Command(std::string title, std::string shortcut, std::string iconName)
    : data(title), m_type(Normal), m_title(std::move(title)), m_shortcut(std::move(shortcut)),
      m_iconName(std::move(iconName))
{
}

template <class T>
void Command::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    // On the GUI thread the slots run now; elsewhere the signal posts the
    // emission, which holds the slot list only weakly, so a command destroyed
    // before the queue drains is never reached.
    changed();
}

void Command::setTitle(const std::string& title) { assign(m_title, title); }
void Command::setShortcut(const std::string& shortcut)
{
    m_shortcutShownOnly = false;
    assign(m_shortcut, shortcut);
}

void Command::setShownShortcut(const std::string& shortcut)
{
    m_shortcutShownOnly = true;
    assign(m_shortcut, shortcut);
}
void Command::setSuffix(const std::string& suffix) { assign(m_suffix, suffix); }
void Command::setIcon(const std::string& iconName) { assign(m_iconName, iconName); }
void Command::setVisible(const bool& visible) { assign(m_visible, visible); }
void Command::setEnabled(const bool& enabled) { assign(m_enabled, enabled); }
void Command::setCheckable(const bool& checkable) { assign(m_checkable, checkable); }
void Command::setChecked(const bool& checked) { assign(m_checked, checked); }

std::string RemoveMnemonicMarkers(std::string_view title)
{
    std::string out;
    const size_t n = title.size();
    if (n == 0)
        return out;
    size_t i = 0;
    while (i + 1 < n) {
        if (title[i] == '&') {
            if (title[i + 1] == '&') {
                out += '&';
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        out += title[i++];
    }
    // The last character stays as it is, unless a final "&&" took it.
    if (i == n - 1)
        out += title[n - 1];
    return out;
}

} // namespace ui
