#pragma once
// Images painted by the toolkit's painter, for drag images and list rows.
#include "core/Color.h"
#include "ui/Geometry.h"

#include <cairo.h>
#include <functional>
#include <optional>

namespace ui {
class Painter;
}

// A new ARGB32 image surface of size points (one pixel per point, at least
// 1 x 1), filled with the background when one is given, then drawn by
// paint(painter, (0, 0, width, height)). The caller destroys the surface.
cairo_surface_t* Mac_DrawOnImage(ui::Size size, std::function<void(ui::Painter&, ui::Rect)> paint,
                                 std::optional<Color> background);
