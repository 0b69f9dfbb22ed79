#pragma once
// Lends a command a shortcut text for as long as the object lives: menus that
// show the command show the lent text (no key is bound to it), and the
// command's own shortcut comes back when the object goes.
#include <string>

namespace ui {
class Command;
}

class CommandShortcutChanger
{
public:
    // A null command lends nothing.
    CommandShortcutChanger(ui::Command* command, const std::string& shortcut);
    ~CommandShortcutChanger();
    CommandShortcutChanger(const CommandShortcutChanger&) = delete;
    CommandShortcutChanger& operator=(const CommandShortcutChanger&) = delete;

private:
    ui::Command* m_command;
    std::string m_saved;
};
