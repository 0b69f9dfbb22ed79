#pragma once
// Cairo memory surfaces to paint on and read pixels from, through the
// platform's painter.
#include "platform/CairoPainter.h"
#include "ui/Painter.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace cairotest {

struct Pixel
{
    int r, g, b, a;
};

// The cairo painter, installed before the first painter is made.
struct CairoBackends
{
    CairoBackends()
    {
        static const bool installed = [] {
            ui::InstallPainterBackends();
            return true;
        }();
        (void)installed;
    }
};

// A memory painter of w x h pixels (one per point); its scale is 1
// unless a scaler is bound to it.
class Canvas : CairoBackends
{
public:
    Canvas(int w, int h)
    {
        painter.createMemoryPainter(nullptr, ui::Size{float(w), float(h)});
        painter.beginDraw();
    }
    ~Canvas() { painter.endDraw(); }

    // Unpremultiplied.
    Pixel at(int x, int y)
    {
        cairo_surface_t* s = ui::PainterSurface(painter);
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        std::uint32_t px;
        std::memcpy(&px, data + size_t(y) * size_t(cairo_image_surface_get_stride(s)) + size_t(x) * 4, 4);
        const int a = int(px >> 24);
        int r = int((px >> 16) & 0xFF), g = int((px >> 8) & 0xFF), b = int(px & 0xFF);
        if (a > 0 && a < 255) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
        }
        return {r, g, b, a};
    }

    ui::Painter painter;
};

inline void expectPixel(Pixel p, int r, int g, int b, int a, const char* what)
{
    EXPECT_NEAR(p.r, r, 1) << what;
    EXPECT_NEAR(p.g, g, 1) << what;
    EXPECT_NEAR(p.b, b, 1) << what;
    EXPECT_NEAR(p.a, a, 1) << what;
}

} // namespace cairotest
