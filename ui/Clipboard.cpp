/*
 * Routes copy and paste through one backend shared by the whole process; each function is tested
 * first, since calling an empty one would throw.
 */
#include "ui/Clipboard.h"

#include <utility>

namespace ui {

namespace {
ClipboardBackend& backend()
{
    static ClipboardBackend b;
    return b;
}
} // namespace

ClipboardBackend SetClipboardBackend(ClipboardBackend b) { return std::exchange(backend(), std::move(b)); }

void CopyTextToClipboard(const std::string& text)
{
    if (backend().copy)
        backend().copy(text);
}

std::string PasteTextFromClipboard() { return backend().paste ? backend().paste() : std::string(); }

} // namespace ui
