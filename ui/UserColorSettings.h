#pragma once
// A colour set of thirteen stored colours (indices and labels in
// ui/ThemeList.h), started from a colour scheme and kept in the settings
// under "Color<id>", keys "color<nn>". All opaque black when constructed.
#include "ui/ColorSettings.h"
#include "ui/ThemeList.h"

#include <array>
#include <string>

class UserColorSettings : public ColorSettings
{
public:
    UserColorSettings();

    Color lightColor() const override;
    Color darkColor() const override;
    Color windowColor() const override;
    Color dialogColor() const override;
    Color captionColor() const override;
    Color captionTextColor() const override;
    Color panelColor() const override;
    Color panelTextColor() const override;
    Color headerTextColor() const override;
    Color controlColor() const override;
    Color controlTextColor() const override;
    Color buttonColor() const override;
    Color buttonTextColor() const override;
    Color radioColor() const override;
    Color accentColor() const override;
    Color accentedGray(int level) const override;

    // Index 0..12; 11 reads colour 9 and 12 reads colour 10, so the thirteen
    // values read in order compare with the scheme table.
    Color getColor(int index) const;
    void setColor(int index, Color color);

    // For each user colour (non-empty label) in index order: the stored value
    // of set `id`, defaulting to the scheme's. A scheme outside 0..14 changes
    // nothing.
    void loadColors(int id, int scheme);
    // Writes each user colour of set `id`.
    void storeColors(int id) const;
    // The thirteen getColor values as "0x%06X" in the stored form, joined by commas.
    std::string toString() const;
    // The thirteen getColor values in the stored form.
    ui::StoredColors storedColors() const;

private:
    std::array<Color, ui::ColorCount> m_colors;
};
