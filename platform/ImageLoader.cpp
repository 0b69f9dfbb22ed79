/*
 * Turns encoded images and theme icons into the toolkit's bitmaps, by way of gdk-pixbuf. Both
 * routes end in BitmapFromPixbuf, whose empty bitmap is the sign of failure that they report as
 * false. InstallImageBackend hands the two routes to the toolkit.
 */
#include "platform/ImageLoader.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace ui {

Bitmap BitmapFromPixbuf(const GdkPixbuf* pixbuf)
{
    Bitmap bmp;
    if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return bmp;
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    if (w <= 0 || h <= 0 || channels < 3 || !pixels)
        return bmp;
    bmp.width = w;
    bmp.height = h;
    bmp.pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        // Rows may be padded, so they are stepped by the stride and not by width times channels.
        const guchar* row = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < w; ++x) {
            const guchar* p = row + size_t(x) * size_t(channels);
            const unsigned a = alpha ? p[3] : 255u;
            // Adding 127 rounds to the nearest value: 200 at alpha 128 becomes 25727 / 255 = 100.
            auto pm = [a](unsigned v) { return a == 255 ? v : (v * a + 127) / 255; };
            bmp.pixels[size_t(y) * size_t(w) + size_t(x)] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
        }
    }
    return bmp;
}

bool DecodeImage(std::span<const unsigned char> bytes, Bitmap& out)
{
    if (bytes.empty())
        return false;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    // Closing comes first in the expression because a loader must be closed even after a failed
    // write.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    if (ok) {
        // The pixbuf belongs to the loader, so it is converted before the loader is released.
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        out = BitmapFromPixbuf(pixbuf);
        ok = !out.isEmpty();
    }
    g_object_unref(loader);
    return ok;
}

bool LoadStockIconBitmap(Image::Stock stock, int size, Bitmap& out)
{
    const char* name = stock == Image::Folder ? "folder" : stock == Image::Document ? "text-x-generic" : nullptr;
    if (!name || !gdk_display_get_default())
        return false;
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (!theme)
        return false;
    GdkPixbuf* pixbuf =
        gtk_icon_theme_load_icon(theme, name, std::max(16, size), GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
    if (!pixbuf)
        return false;
    out = BitmapFromPixbuf(pixbuf);
    // This reference is ours, and the bitmap holds its own copy of the pixels.
    g_object_unref(pixbuf);
    return !out.isEmpty();
}

void InstallImageBackend()
{
    ImageBackend b;
    b.decode = DecodeImage;
    b.stockIcon = LoadStockIconBitmap;
    SetImageBackend(std::move(b));
}

} // namespace ui
