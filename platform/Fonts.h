#pragma once
// Fonts and text on Pango at 72 dots per inch, so that a font of n points is
// n pixels tall at scale 1: the toolkit's font description as a Pango font
// description and back, fonts registered from TrueType bytes, measuring and
// laying out text.
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/TextOptions.h"

#include "core/Color.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>
#include <pango/pango.h>

namespace ui {

struct FontDescriptionDeleter
{
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

// The Pango font of family face at the size (points) and weight; a family
// that no installed or registered font has gives the system family.
FontDescription to_ns(const Font& font);
// The font description as a toolkit font; the default font for none.
Font from_ns(const PangoFontDescription* font);

// The width of one line of text in the font, not rounded; 0 for empty or
// invalid UTF-8.
float nsTextWidthF(const PangoFontDescription* font, std::string_view text);
// The height of the sample "gilkbAIq" in the font, rounded up.
int nsFontHeight(const PangoFontDescription* font);
// The size of the text wrapped at words within `width`; (0, 0) for invalid UTF-8.
Size nsWrapTextSizeF(const PangoFontDescription* font, std::string_view text, float width);
// Ascent and descent (both positive) of the font, in points.
void nsFontMetrics(const PangoFontDescription* font, float& ascent, float& descent);

// Whether the font map knows the family (case ignored); false for "".
bool HasFontFamily(const std::string& face);

// The family of TrueType bytes, registered with fontconfig on first sight:
// the bytes are written once per distinct content to "font_<n>.ttf" in the
// application's private temporary folder (a new file, mode 0600, links never
// followed) and removed at exit. Empty when the bytes cannot be registered.
std::string RegisterFontData(std::span<const unsigned char> ttf);

// Draws text into rect on the context as the painter's drawText does.
void DrawTextOn(cairo_t* cr, PangoContext* context, const PangoFontDescription* font, Rect rect,
                std::string_view text, TextAlign align, DrawTextOptions options, Color pen);

// The texts drawn by DrawTextOn since the last call that showed a glyph no
// font has (Pango's box with the character's code), each once, in the order
// drawn; the record is emptied. Any thread.
std::vector<std::string> TakeTextsWithMissingGlyphs();

// A Pango context at 72 dpi for drawing on cr (pass null for measuring only).
PangoContext* CreateTextContext(cairo_t* cr);
// Installs the Pango measuring functions behind GetTextWidthF and its kin.
void InstallTextMeasureBackend();

} // namespace ui
