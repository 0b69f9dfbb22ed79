#pragma once
// Memory painters with pixel probes for the drawing tests.
#include "core/Color.h"
#include "platform/CairoPainter.h"
#include "ui/Painter.h"

#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <string>

namespace painttest {

// Installs the cairo backends (once).
void installBackends();

// Opaque colour from bytes.
Color rgb(int r, int g, int b, int a = 255);

struct Pixel
{
    int a, r, g, b; // unpremultiplied

    bool near(Color c, int tolerance = 2) const
    {
        return std::abs(a - c.alpha()) <= tolerance && std::abs(r - c.red()) <= tolerance &&
               std::abs(g - c.green()) <= tolerance && std::abs(b - c.blue()) <= tolerance;
    }
    bool transparent() const { return a == 0; }
    std::string dump() const;
};

Pixel pixelAt(cairo_surface_t* surface, int x, int y);

// A memory painter of w x h points, bound for drawing from construction on.
class Canvas
{
public:
    explicit Canvas(int w = 64, int h = 64);
    ~Canvas();

    ui::Painter& painter() { return m_painter; }
    ui::Painter* operator->() { return &m_painter; }
    cairo_surface_t* surface() { return ui::PainterSurface(m_painter); }
    Pixel at(int x, int y) { return pixelAt(surface(), x, y); }
    // Number of non-transparent pixels in the rectangle.
    int inkIn(int x, int y, int w, int h);
    // Bounding box of non-transparent pixels; width 0 when there are none.
    void inkBounds(int& x0, int& y0, int& x1, int& y1);

private:
    struct Installer
    {
        Installer() { installBackends(); }
    } m_installer;
    ui::Painter m_painter;
};

} // namespace painttest
