#pragma once
// The painter's drawing surface on cairo: window painters draw on the
// context of the current "draw" callback, memory painters on an ARGB32 image
// surface of their own.
#include "ui/Painter.h"

#include <cairo.h>

namespace ui {

// Makes cr the context that window painters bind to in beginDraw, for the
// lifetime of the object (nested uses restore the previous context).
class ScopedDrawContext
{
public:
    explicit ScopedDrawContext(cairo_t* cr);
    ~ScopedDrawContext();
    ScopedDrawContext(const ScopedDrawContext&) = delete;
    ScopedDrawContext& operator=(const ScopedDrawContext&) = delete;

private:
    cairo_t* m_previous;
};

// The context window painters bind to now, or null.
cairo_t* CurrentDrawContext();

// The image surface of a memory painter (borrowed), or null.
cairo_surface_t* PainterSurface(const Painter& painter);

// A new cairo image surface holding a copy of the bitmap (caller destroys it).
cairo_surface_t* SurfaceFromBitmap(const Bitmap& bitmap);

// Installs the cairo painter, the Pango text measuring and the gdk-pixbuf
// image decoding as the toolkit's backends, and the painter as the maker of
// drag item images.
void InstallPainterBackends();

} // namespace ui
