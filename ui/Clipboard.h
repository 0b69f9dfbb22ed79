#pragma once
// The text clipboard as the drawn controls use it. The platform layer
// installs the desktop's clipboard at start-up; without it copying does
// nothing and pasting reads an empty text.
#include <functional>
#include <string>

namespace ui {

struct ClipboardBackend
{
    std::function<void(const std::string&)> copy;
    std::function<std::string()> paste;
};
// Installs the backend (an empty member does nothing) and returns the previous.
ClipboardBackend SetClipboardBackend(ClipboardBackend backend);

// The clipboard holds only the text afterwards.
void CopyTextToClipboard(const std::string& text);
// The clipboard's text, "" when it holds none.
std::string PasteTextFromClipboard();

} // namespace ui
