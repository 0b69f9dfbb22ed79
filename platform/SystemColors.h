#pragma once
// The desktop's colours as GTK's style context names them, under the names
// of the platform colours this program was designed with.
#include "core/Color.h"
#include "ui/Geometry.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class Painter;
}

// A named colour of the GTK theme ("theme_selected_bg_color"), nothing when
// the theme has none or GTK is not running. Each is looked up once per
// theme: a change of the theme (or of its dark variant) forgets them, as
// RefreshThemeColors does.
std::optional<Color> ThemeColor(const std::string& name);
// The text colour of a menu item, normal or under the pointer; kept the
// same way.
Color ThemeMenuItemTextColor(bool selected);
void RefreshThemeColors();

// The platform colours in display order, then the toolkit's system colour
// settings ("window", "dialog", ... "accent").
std::vector<std::pair<std::string, Color>> SystemColorList();

// One row per colour, int(15 x UI scale) high: "<name> <Color::dump()>" at
// the left and the rest of the row filled with the colour. Clipped to
// non-negative coordinates.
void DrawSystemColors(ui::Painter& painter, ui::Rect rect);
