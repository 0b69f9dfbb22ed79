#pragma once
// The platform services the MIDI controls use, installed at start-up: the
// system clipboard (plain text) and whether the pointer is shown. Without
// them the clipboard is a process-local text and the pointer counts as shown.
#include <functional>
#include <string>

struct ControlServices
{
    std::function<void(const std::string&)> copyText;
    std::function<std::string()> pasteText;
    std::function<bool()> mouseVisible;
    // Sets the pointer shape (a ui::MouseCursor).
    std::function<void(int)> setCursor;
};

// Installs the services (empty members fall back) and returns the previous.
ControlServices SetControlServices(ControlServices services);

void ControlCopyText(const std::string& text);
std::string ControlPasteText();
bool ControlMouseVisible();
void ControlSetCursor(int cursor);
