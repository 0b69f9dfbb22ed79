#pragma once
// Image decoding on gdk-pixbuf and the stock icons of the icon theme.
#include "ui/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace ui {

// The pixbuf's pixels as a premultiplied bitmap.
Bitmap BitmapFromPixbuf(const GdkPixbuf* pixbuf);
// Decodes PNG and the other formats gdk-pixbuf reads.
bool DecodeImage(std::span<const unsigned char> bytes, Bitmap& out);
// "folder" or "text-x-generic" of the icon theme (needs a display).
bool LoadStockIconBitmap(Image::Stock stock, int size, Bitmap& out);
// Installs the two above as the toolkit's image backend.
void InstallImageBackend();

} // namespace ui
