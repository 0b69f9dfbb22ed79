/*
 * Paints into a new in-memory cairo surface by making its context current for a ui::Painter, with
 * any background filled first so the callback draws over it.
 */
#include "platform/DrawOnImage.h"

#include "platform/CairoPainter.h"
#include "ui/Painter.h"

#include <algorithm>
#include <cmath>

cairo_surface_t* Mac_DrawOnImage(ui::Size size, std::function<void(ui::Painter&, ui::Rect)> paint,
                                 std::optional<Color> background)
{
    // Rounding up keeps a partial last pixel: a width of 10.2 gives 11, while zero or less gives
    // 1.
    const int w = std::max(1, int(std::ceil(size.width)));
    const int h = std::max(1, int(std::ceil(size.height)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    {
        ui::ScopedDrawContext current(cr);
        ui::Painter painter;
        painter.beginDraw();
        const ui::Rect rect{0, 0, size.width, size.height};
        if (background)
            painter.fillRect(rect, *background);
        if (paint)
            paint(painter, rect);
        painter.endDraw();
    }
    // Drops only the context; the caller's surface reference remains.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}
