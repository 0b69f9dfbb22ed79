#pragma once
// Screenshots of the toolkit's pixels (a pixbuf grabbed from a window, or a
// cairo surface drawn on), saved with saveScreenshot; for the test binaries
// that link the toolkit. A missing picture is noted like a failed write.
#include "tests/support/Screenshot.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace testsupport {

inline bool saveScreenshot(GdkPixbuf* pixels, const std::string& name)
{
    return saveScreenshot(name, [pixels](const std::string& path) {
        return pixels && gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
    });
}

inline bool saveScreenshot(cairo_surface_t* surface, const std::string& name)
{
    return saveScreenshot(name, [surface](const std::string& path) {
        if (!surface)
            return false;
        cairo_surface_flush(surface);
        return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    });
}

} // namespace testsupport
