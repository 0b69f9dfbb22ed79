/*
 * Gives drawing tests a cairo image surface to paint on and reads its pixels back unpremultiplied.
 * A Canvas stays between beginDraw and endDraw for its whole life; its probes go through pixelAt,
 * which flushes the surface first, so drawing and probing can alternate.
 */
#include "tests/platform/PaintFixture.h"

#include <algorithm>
#include <cstdio>

namespace painttest {

void installBackends()
{
    static bool done = false;
    if (!done) {
        done = true;
        ui::InstallPainterBackends();
    }
}

Color rgb(int r, int g, int b, int a)
{
    Color c;
    c.setRgb(r, g, b).setAlpha(a);
    return c;
}

std::string Pixel::dump() const
{
    char text[64];
    std::snprintf(text, sizeof text, "(a %d r %d g %d b %d)", a, r, g, b);
    return text;
}

Pixel pixelAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return {0, 0, 0, 0};
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Expects four bytes a pixel, a native-endian word with alpha on top; rows are stride bytes
    // apart.
    const std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + size_t(y) * size_t(stride) + size_t(x) * 4);
    const int a = int(px >> 24);
    int r = int((px >> 16) & 0xff), g = int((px >> 8) & 0xff), b = int(px & 0xff);
    // Stored colours are premultiplied, so they are divided by alpha with rounding: a 128 with r
    // 64 gives (64 * 255 + 64) / 128 = 128. Alpha 0 has no colour to restore.
    if (a > 0 && a < 255) {
        r = std::min(255, (r * 255 + a / 2) / a);
        g = std::min(255, (g * 255 + a / 2) / a);
        b = std::min(255, (b * 255 + a / 2) / a);
    }
    return {a, r, g, b};
}

Canvas::Canvas(int w, int h)
{
    installBackends();
    m_painter.createMemoryPainter(nullptr, ui::Size{float(w), float(h)});
    m_painter.beginDraw();
}

Canvas::~Canvas()
{
    m_painter.endDraw();
}

// Parts outside the surface count as empty, since pixelAt returns alpha 0 there.
int Canvas::inkIn(int x, int y, int w, int h)
{
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (!at(i, j).transparent())
                ++n;
    return n;
}

void Canvas::inkBounds(int& x0, int& y0, int& x1, int& y1)
{
    cairo_surface_t* s = surface();
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Starts inverted so that the first inked pixel sets all four. The bounds are inclusive: a
    // lone pixel at (5, 7) gives x0 = x1 = 5.
    x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (!at(i, j).transparent()) {
                x0 = std::min(x0, i);
                y0 = std::min(y0, j);
                x1 = std::max(x1, i);
                y1 = std::max(y1, j);
            }
}

} // namespace painttest
