/*
 * Gives the key text that belongs to a shortcut value.
 */
#include "ui/Shortcut.h"

std::string GetShortcut(Shortcut shortcut)
{
    return shortcut == CloseWindowShortcut ? "Ctrl+W" : "";
}
