#pragma once
// The platform services the MIDI controls use, installed at start-up: the
// system clipboard (plain text) and whether the pointer is shown. Without
// them the clipboard is a process-local text and the pointer counts as shown.
#include "core/Color.h"
#include "ui/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {
class Painter;
class Widget;
}

struct ControlServices
{
    std::function<void(const std::string&)> copyText;
    std::function<std::string()> pasteText;
    std::function<bool()> mouseVisible;
    // Sets the pointer shape (a ui::MouseCursor).
    std::function<void(int)> setCursor;
    // Starts a toolkit drag from the source widget with items of `size`,
    // each painted by its function on the background colour.
    using PaintFn = std::function<void(ui::Painter&, ui::Rect)>;
    std::function<void(ui::Widget* source, ui::Size size, const std::vector<PaintFn>& items, Color background)>
        startDrag;
};

// Installs the services (empty members fall back) and returns the previous.
ControlServices SetControlServices(ControlServices services);

void ControlCopyText(const std::string& text);
std::string ControlPasteText();
bool ControlMouseVisible();
void ControlSetCursor(int cursor);
void ControlStartDrag(ui::Widget* source, ui::Size size, const std::vector<ControlServices::PaintFn>& items,
                      Color background);
