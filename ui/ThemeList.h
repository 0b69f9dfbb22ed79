#pragma once
// The catalogue behind the appearance settings: the visual themes with their
// names and order, the five font schemes, the fifteen colour schemes with the
// labels of their colours.
//
// Colours of the scheme table are stored as the settings store them: red in
// the low byte, (blue << 16) | (green << 8) | red, without alpha.
#include "ui/Application.h"
#include "ui/Font.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// ---- Themes ----------------------------------------------------------------

// Rounded.
Theme DefaultTheme();
// "Flat Theme", "3D Theme", "Glass Theme", "Rounded Theme"; empty for any
// other value.
std::string ThemeName(Theme theme);
// The themes in the order they are offered: Flat, Rounded, 3D, Glass.
std::vector<Theme> ThemeList();
// The application's theme at the moment of the call (the default theme when
// there is no application). Drawing code asks on every call.
Theme CurrentTheme();
// The current theme is Flat or Rounded.
bool ThemeIsFlat();

// ---- Font schemes ----------------------------------------------------------

struct FontScheme
{
    enum Schemes : int { Small = 0, Medium, Large, ExtraLarge, Huge, Count };
    std::string name;
    Font font;
};

// Entry 0..4 ("Small Fonts" 12 pt to "Huge Fonts" 16 pt, default face, 400).
const FontScheme& GetFontScheme(int index);
// The first entry whose face, size and weight equal the font's; -1 for none.
int FindFontScheme(const Font& font);

// The default face as the font schemes use it (the installed source's, or
// the default font's face without one).
const std::string& SchemeFontFace();
// Where the font schemes take the default face from: the platform layer
// installs the desktop's (or the registered UI font's) family. The table is
// built on first use after that, so the registered face is the one compared.
using FontFaceSource = std::function<std::string()>;
FontFaceSource SetDefaultFontFaceSource(FontFaceSource source);

// ---- Colour schemes --------------------------------------------------------

enum { ColorCount = 13 };
using StoredColors = std::array<std::uint32_t, ColorCount>;

struct ColorScheme
{
    enum Schemes : int { Count = 15 };
    const char* name;
    StoredColors colors;
};

// Entry 0..14.
const ColorScheme& GetColorScheme(int index);
// The first scheme whose thirteen values all equal the array's; -1 for none.
int FindColorScheme(const StoredColors& colors);
// The scheme of exactly that name (case matters); -1 for none.
int FindColorScheme(std::string_view name);
// The label of colour index 0..12; empty for the indices that are not user
// colours (0, 7, 11, 12).
std::string GetColorLabel(int index);

} // namespace ui
