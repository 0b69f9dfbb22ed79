/*
 * Serves lookups for the appearance settings from two tables: colour schemes fixed at compile time
 * and font schemes built on first use. The font table takes its face from a replaceable source;
 * installing another source marks the table stale and the next lookup refills it. The searches
 * walk a table in index order and return the first match or -1, while access by index only asserts
 * its range. The current theme is not cached here but read from the application on each query.
 */
#include "ui/ThemeList.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <utility>

namespace ui {

// ---- Themes ----------------------------------------------------------------

Theme DefaultTheme() { return RoundedTheme; }

std::string ThemeName(Theme theme)
{
    switch (theme) {
    case FlatTheme: return "Flat Theme";
    case Theme3D: return "3D Theme";
    case GlassTheme: return "Glass Theme";
    case RoundedTheme: return "Rounded Theme";
    }
    // There is no default case, so a theme added to the enumeration ends up here with an empty
    // name until it gets a case of its own.
    return {};
}

std::vector<Theme> ThemeList() { return {FlatTheme, RoundedTheme, Theme3D, GlassTheme}; }

Theme CurrentTheme()
{
    if (const Application* app = Application::instance())
        return app->theme();
    return DefaultTheme();
}

bool ThemeIsFlat()
{
    const Theme t = CurrentTheme();
    return t == FlatTheme || t == RoundedTheme;
}

// ---- Font schemes ----------------------------------------------------------

namespace {

FontFaceSource& faceSource()
{
    static FontFaceSource source;
    return source;
}

struct FontSchemes
{
    std::array<FontScheme, FontScheme::Count> entries;
    bool built = false;
};

// The flag, not the construction of the static, decides whether to build, so the table can be
// refilled later. Entries are assigned in place: references handed out by GetFontScheme and
// SchemeFontFace stay valid across a rebuild but then show the new face.
FontSchemes& fontSchemes()
{
    static FontSchemes schemes;
    if (!schemes.built) {
        schemes.built = true;
        const std::string face = faceSource() ? faceSource()() : Font::defaultFace();
        static const char* const names[FontScheme::Count] = {"Small Fonts", "Medium Fonts", "Large Fonts",
                                                             "Extra Large Fonts", "Huge Fonts"};
        // The size follows the index: entry 2, "Large Fonts", gets 12 + 2 = 14.
        for (int i = 0; i < FontScheme::Count; ++i)
            schemes.entries[i] = {names[i], Font(face, 12 + i, 400)};
    }
    return schemes;
}

} // namespace

FontFaceSource SetDefaultFontFaceSource(FontFaceSource source)
{
    // This call may itself build the table from the old source; clearing the flag afterwards
    // discards that result.
    fontSchemes().built = false; // built again with the new face on next use
    return std::exchange(faceSource(), std::move(source));
}

// All entries are built with the same face, so the first one stands for the table.
const std::string& SchemeFontFace() { return fontSchemes().entries[0].font.face; }

const FontScheme& GetFontScheme(int index)
{
    assert(index >= 0 && index < FontScheme::Count);
    return fontSchemes().entries[index];
}

int FindFontScheme(const Font& font)
{
    const auto& entries = fontSchemes().entries;
    for (int i = 0; i < FontScheme::Count; ++i)
        if (entries[i].font == font)
            return i;
    return -1;
}

// ---- Colour schemes --------------------------------------------------------

namespace {

// 0xRRGGBB as stored: red in the low byte.
constexpr std::uint32_t S(std::uint32_t rgb)
{
    // 0x41504B becomes 0x4B5041: 0x41 moves down to the low byte, 0x50 stays and 0x4B moves up.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Caption, caption text, panel, panel text, control, control text, selected
// border, button; indices 0, 7, 10 and 12 are 0 and 11 repeats the button.
constexpr ColorScheme scheme(const char* name, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3,
                             std::uint32_t c4, std::uint32_t c5, std::uint32_t c6, std::uint32_t c8,
                             std::uint32_t c9)
{
    // Index 11 repeats 9 and index 12 equals 10 because UserColorSettings::getColor reads them
    // that way; its stored colours could not match a scheme otherwise.
    return {name, {0, S(c1), S(c2), S(c3), S(c4), S(c5), S(c6), 0, S(c8), S(c9), 0, S(c9), 0}};
}

// The position of a row is its scheme index. Raising Count without adding a row still compiles but
// leaves a null name, which the search by name would read.
constexpr ColorScheme kColorSchemes[ColorScheme::Count] = {
    scheme("Green", 0x41504B, 0xFFFFE0, 0xA0A9A7, 0xFFFFE0, 0x4A5550, 0xF8FFFF, 0xFFFF00, 0xE7EBE9),
    scheme("Sage Green", 0x3C5360, 0xEDFFB0, 0x9FADB3, 0xFEFEDE, 0x394A57, 0xFFFFFF, 0xFFFF80, 0xF1F1ED),
    scheme("Blue", 0x41507A, 0xF4EFAA, 0x93A4CC, 0xFFFFF0, 0x7A88AF, 0xF8FFFF, 0xCBFF2B, 0xE9EAF0),
    scheme("Deep Blue", 0x414B5C, 0xFBF9CA, 0x828BA6, 0xFEFEDE, 0x383E49, 0xFEFDEB, 0xFFFF80, 0xE9EAF1),
    scheme("Blue Gray", 0x494F61, 0xFBF9CA, 0x858AA0, 0xFEFEDE, 0x383E49, 0xFEFDEB, 0xFFFF80, 0xE9EAF1),
    scheme("Deep Blue Gray", 0x2E3443, 0xF4EFAA, 0x747B94, 0xEFEFD0, 0x393D46, 0xFCFCDB, 0x9BCFFF, 0xE4E4E7),
    scheme("Deep Purple", 0x35374D, 0xFBF9CA, 0x7E86A8, 0xFEFEDE, 0x35374D, 0xFEFDEB, 0xFFFF40, 0xE2E1EC),
    scheme("Cyan", 0x2C4358, 0xF4FAFB, 0x8E9FB0, 0xF5FBFC, 0x384954, 0xD6EBEF, 0xD5FFFF, 0xE8ECF0),
    scheme("Rose", 0x46434B, 0xFEE9A9, 0xAFABB1, 0xFFFFFB, 0x4A4248, 0xFFFFFF, 0xFFFF00, 0xF9F7F7),
    scheme("Brown", 0x544F49, 0xFFF8BF, 0xB4AFA9, 0xFFFFE2, 0x4F493E, 0xFFF8EE, 0xC8FF34, 0xF8F6F2),
    scheme("Dark Brown", 0x3A3227, 0xFFDF92, 0x9B9490, 0xEBEBD7, 0x32322E, 0xF0F0E5, 0xFFFF00, 0xEFF1EE),
    scheme("Light Gray", 0x454B54, 0xEFEFB4, 0xA3A8B5, 0xF4F4E9, 0x505662, 0xFAFDF7, 0xC8FF34, 0xEEEEF0),
    scheme("Gray", 0x3C4050, 0xF4EFAA, 0x969AA8, 0xEBEBEB, 0x424751, 0xF8FCED, 0xC8FF34, 0xEEEEF0),
    scheme("Dark Gray", 0x363947, 0xF4EFAA, 0x8D91A1, 0xEFEFD0, 0x424751, 0xFCFCDB, 0x9BCFFF, 0xEEEEF0),
    scheme("Black", 0x2C2E3A, 0xF4EFAA, 0x707585, 0xEFEFD0, 0x393C44, 0xFCFCDB, 0x9BCFFF, 0xE3E4E8),
};

// An empty label is also a marker: UserColorSettings neither loads nor stores such an index.
// Giving one a label makes it a settings key.
const char* const kColorLabels[ColorCount] = {"",        "Caption", "Caption Text",    "Panel",  "Panel Text",
                                              "Control", "Control Text", "", "Selected Border", "Button",
                                              "Button Text", "", ""};

} // namespace

const ColorScheme& GetColorScheme(int index)
{
    assert(index >= 0 && index < ColorScheme::Count);
    return kColorSchemes[index];
}

int FindColorScheme(const StoredColors& colors)
{
    // The colours are plain 32-bit integers without padding, so comparing bytes is the same as
    // comparing all thirteen values.
    for (int i = 0; i < ColorScheme::Count; ++i)
        if (std::memcmp(kColorSchemes[i].colors.data(), colors.data(), sizeof(StoredColors)) == 0)
            return i;
    return -1;
}

int FindColorScheme(std::string_view name)
{
    for (int i = 0; i < ColorScheme::Count; ++i)
        if (name == kColorSchemes[i].name)
            return i;
    return -1;
}

std::string GetColorLabel(int index)
{
    assert(index >= 0 && index < ColorCount);
    return kColorLabels[index];
}

} // namespace ui
