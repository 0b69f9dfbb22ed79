#pragma once
// The desktop's colours as GTK's style context names them, under the names
// of the platform colours this program was designed with.
#include "core/Color.h"
#include "ui/Geometry.h"

#include <string>
#include <utility>
#include <vector>

namespace ui {
class Painter;
}

// The platform colours in display order, then the toolkit's system colour
// settings ("window", "dialog", ... "accent").
std::vector<std::pair<std::string, Color>> SystemColorList();

// One row per colour, int(15 x UI scale) high: "<name> <Color::dump()>" at
// the left and the rest of the row filled with the colour. Clipped to
// non-negative coordinates.
void DrawSystemColors(ui::Painter& painter, ui::Rect rect);
