#pragma once
// Painting helpers shared by widgets, lists and menus.
#include "core/Color.h"
#include "ui/Geometry.h"

#include <functional>
#include <string>
#include <string_view>

namespace ui {

class Painter;

// Draws the named vector symbol ("symbol:...") into the rectangle in the colour.
void DrawSymbol(const std::string& name, Painter& painter, Rect rect, Color color);
// The selection highlight of a list or menu row.
void DrawSelectionBackground(Painter& painter, Rect rect, Color color, bool focused, bool rounded);
// A menu entry made of a colour swatch (colorOf(title)) and the title.
void DrawColorMenuItem(Painter& painter, Rect rect, std::string_view title,
                       std::function<Color(std::string_view)> colorOf);

// A rounded rectangle filled with the brush and outlined with the pen, the
// outline max(1, rounded UI scale) wide and the rectangle inset by half of it.
void DrawRoundedRect(Painter& painter, Rect rect, float radius);

} // namespace ui
