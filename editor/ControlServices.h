#pragma once
// The platform services the MIDI controls use beyond the toolkit's own
// (clipboard and pointer live in ui/Clipboard.h and ui/PointerBackend.h):
// the toolkit drags of panel captions, installed at start-up.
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
    // Starts a toolkit drag from the source widget with items of `size`,
    // each painted by its function on the background colour.
    using PaintFn = std::function<void(ui::Painter&, ui::Rect)>;
    std::function<void(ui::Widget* source, ui::Size size, const std::vector<PaintFn>& items, Color background)>
        startDrag;
};

// Installs the services (empty members fall back) and returns the previous.
ControlServices SetControlServices(ControlServices services);

void ControlStartDrag(ui::Widget* source, ui::Size size, const std::vector<ControlServices::PaintFn>& items,
                      Color background);
