#include "ui/ColorSettings.h"

namespace {
Color rgb(int r, int g, int b)
{
    Color c;
    c.setRgb(r, g, b).setAlpha(255);
    return c;
}
} // namespace

const ColorSettings& ColorSettings::defaultSettings()
{
    static const ColorSettings light;
    return light;
}

Color ColorSettings::windowColor() const { return rgb(236, 236, 236); }
Color ColorSettings::dialogColor() const { return rgb(236, 236, 236); }
Color ColorSettings::captionColor() const { return rgb(220, 220, 220); }
Color ColorSettings::captionTextColor() const { return rgb(0, 0, 0); }
Color ColorSettings::panelColor() const { return rgb(245, 245, 245); }
Color ColorSettings::panelTextColor() const { return rgb(0, 0, 0); }
Color ColorSettings::headerColor() const { return MergeColors(panelColor(), captionColor(), 0.5f); }
Color ColorSettings::headerTextColor() const { return rgb(0, 0, 0); }
Color ColorSettings::controlColor() const { return rgb(255, 255, 255); }
Color ColorSettings::controlTextColor() const { return rgb(0, 0, 0); }
Color ColorSettings::buttonColor() const { return rgb(255, 255, 255); }
Color ColorSettings::buttonTextColor() const { return rgb(0, 0, 0); }
Color ColorSettings::textColor() const { return rgb(0, 0, 0); }
Color ColorSettings::lineColor() const { return rgb(200, 200, 200); }
Color ColorSettings::symbolColor() const { return rgb(64, 64, 64); }
Color ColorSettings::accentColor() const { return rgb(10, 100, 210); }
Color ColorSettings::inactiveColor() const { return rgb(128, 128, 128); }
Color ColorSettings::inactiveCaptionColor() const { return rgb(160, 160, 160); }
Color ColorSettings::deletedColor() const { return rgb(255, 224, 224); }
Color ColorSettings::deletedCaptionColor() const { return rgb(192, 128, 128); }

Color ColorSettings::textColorFor(Color background) const
{
    const int grey = Color::grayscale(background.red(), background.green(), background.blue());
    return grey >= 128 ? rgb(0, 0, 0) : rgb(255, 255, 255);
}

Color ColorSettings::selectedItemColor(bool focused) const
{
    return focused ? accentColor() : rgb(220, 220, 220);
}

Color TooltipColor() { return rgb(0xFE, 0xFE, 0xFE); }
Color TooltipTextColor() { return rgb(0, 0, 0); }
