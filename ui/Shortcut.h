#pragma once
// The named keyboard shortcuts of the toolkit.
#include <string>

enum Shortcut : int { CloseWindowShortcut = 0 };

// "Ctrl+W" for closing a window; an empty text for any other value.
std::string GetShortcut(Shortcut shortcut);
