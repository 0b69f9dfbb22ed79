/*
 * Keeps thirteen colours by index and answers the colour roles of the interface from them. Several
 * roles share one index or are computed from the panel colour, so changing one entry can alter
 * several roles. Loading and storing touch only labelled indices, whereas the exported form covers
 * all thirteen through getColor, which makes it comparable with the scheme table.
 */
#include "ui/UserColorSettings.h"

#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "ui/ProfileColor.h"

#include <cassert>

// Loading skips indices 0 and 7, so they keep this black unless setColor writes them; it matches
// the zeros of the scheme table.
UserColorSettings::UserColorSettings() { m_colors.fill(OpaqueRgb(0, 0, 0)); }

// The light, dark, dialog and gray shades are all computed from colour 3, the panel colour, and
// follow it without being stored.
Color UserColorSettings::lightColor() const { return AccentedLightColor(m_colors[3]); }
Color UserColorSettings::darkColor() const { return AccentedDarkColor(m_colors[3]); }
Color UserColorSettings::windowColor() const { return OpaqueRgb(255, 255, 255); }
Color UserColorSettings::dialogColor() const { return AccentedDialogColor(m_colors[3]); }
Color UserColorSettings::captionColor() const { return m_colors[1]; }
Color UserColorSettings::captionTextColor() const { return m_colors[2]; }
Color UserColorSettings::panelColor() const { return m_colors[3]; }
Color UserColorSettings::panelTextColor() const { return m_colors[4]; }
Color UserColorSettings::headerTextColor() const { return m_colors[4]; }
Color UserColorSettings::controlColor() const { return m_colors[5]; }
Color UserColorSettings::controlTextColor() const { return m_colors[6]; }
Color UserColorSettings::buttonColor() const { return m_colors[9]; }
Color UserColorSettings::buttonTextColor() const { return m_colors[10]; }
Color UserColorSettings::radioColor() const { return m_colors[9]; }
Color UserColorSettings::accentColor() const { return m_colors[8]; }
Color UserColorSettings::accentedGray(int level) const { return AccentedGray(level, m_colors[3]); }

Color UserColorSettings::getColor(int index) const
{
    assert(index >= 0 && index < ui::ColorCount);
    if (index == 11)
        index = 9;
    else if (index == 12)
        index = 10;
    return m_colors[index];
}

void UserColorSettings::setColor(int index, Color color)
{
    assert(index >= 0 && index < ui::ColorCount);
    m_colors[index] = color;
}

namespace {
// Set 2, index 3 is found in section "Color2" under the key "color03". Changing either format
// loses the colours already saved.
std::string sectionOf(int id) { return qv::sprintf("Color%d", id); }
std::string keyOf(int index) { return qv::sprintf("color%02d", index); }
} // namespace

void UserColorSettings::loadColors(int id, int scheme)
{
    // As unsigned, a negative scheme becomes a huge number, so one comparison rejects both ends of
    // the range.
    if (unsigned(scheme) >= unsigned(ui::ColorScheme::Count))
        return;
    const ui::ColorScheme& s = ui::GetColorScheme(scheme);
    // A scheme holds 0 at index 10, so the button text falls back to black when the settings have
    // no value for it.
    for (int i = 0; i < ui::ColorCount; ++i)
        if (!ui::GetColorLabel(i).empty())
            m_colors[i] = readProfileColor(sectionOf(id), keyOf(i), ColorFromStored(s.colors[i]));
}

void UserColorSettings::storeColors(int id) const
{
    for (int i = 0; i < ui::ColorCount; ++i)
        if (!ui::GetColorLabel(i).empty())
            writeProfileColor(sectionOf(id), keyOf(i), m_colors[i]);
}

ui::StoredColors UserColorSettings::storedColors() const
{
    ui::StoredColors out{};
    // Read through getColor so that 11 and 12 repeat 9 and 10 as the scheme table does; the raw
    // entries there are never loaded.
    for (int i = 0; i < ui::ColorCount; ++i)
        out[i] = ColorToStored(getColor(i));
    return out;
}

std::string UserColorSettings::toString() const
{
    std::string text;
    // Each value adds its own comma, which leaves one too many at the end.
    for (std::uint32_t v : storedColors())
        text += qv::sprintf("0x%06X,", v);
    qx<char>::trim(text, ',');
    return text;
}
