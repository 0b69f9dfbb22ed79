/*
 * Derives a colour set from the platform's accent colour, except for the window, control, button
 * and radio colours, which are fixed white. The text colours all go through the virtual darkColor,
 * so overriding that one method changes them together.
 */
#include "ui/SystemColorSettings.h"

namespace {
Color white() { return OpaqueRgb(255, 255, 255); }
} // namespace

Color SystemColorSettings::lightColor() const { return AccentedLightColor(PlatformAccentColor()); }
Color SystemColorSettings::darkColor() const { return AccentedDarkColor(PlatformAccentColor()); }
Color SystemColorSettings::windowColor() const { return white(); }
Color SystemColorSettings::dialogColor() const { return AccentedDialogColor(PlatformAccentColor()); }

Color SystemColorSettings::captionColor() const
{
    // Takes the same base and luminated step as panelColor, then one more step, so the caption
    // stays related to the panel. Changing 0.92 in only one of the two breaks that relation.
    return AccentedDialogColor(PlatformAccentColor()).luminated(0.92).brighter(0.85);
}

Color SystemColorSettings::captionTextColor() const { return darkColor(); }
Color SystemColorSettings::panelColor() const { return AccentedDialogColor(PlatformAccentColor()).luminated(0.92); }
Color SystemColorSettings::panelTextColor() const { return darkColor(); }
Color SystemColorSettings::headerTextColor() const { return darkColor(); }
Color SystemColorSettings::controlColor() const { return white(); }
Color SystemColorSettings::controlTextColor() const { return darkColor(); }
Color SystemColorSettings::buttonColor() const { return white(); }
Color SystemColorSettings::buttonTextColor() const { return darkColor(); }
Color SystemColorSettings::radioColor() const { return white(); }
Color SystemColorSettings::accentColor() const { return PlatformAccentColor(); }
Color SystemColorSettings::accentedGray(int level) const { return AccentedGray(level, PlatformAccentColor()); }
