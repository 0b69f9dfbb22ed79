#pragma once
// A colour theme. Until the themes and appearance styles are in place there
// is one fixed light theme.
#include "core/Color.h"

namespace ui {
class Painter;
}

class ColorSettings
{
public:
    virtual ~ColorSettings() = default;

    // The application's default theme.
    static const ColorSettings& defaultSettings();

    virtual Color windowColor() const;
    virtual Color dialogColor() const;
    virtual Color captionColor() const;
    virtual Color captionTextColor() const;
    virtual Color panelColor() const;
    virtual Color panelTextColor() const;
    // The panel colour merged half and half with the caption colour.
    virtual Color headerColor() const;
    virtual Color headerTextColor() const;
    virtual Color controlColor() const;
    virtual Color controlTextColor() const;
    virtual Color buttonColor() const;
    virtual Color buttonTextColor() const;
    virtual Color textColor() const;
    virtual Color lineColor() const;
    virtual Color symbolColor() const;
    virtual Color accentColor() const;
    virtual Color inactiveColor() const;
    virtual Color inactiveCaptionColor() const;
    virtual Color deletedColor() const;
    virtual Color deletedCaptionColor() const;
    // Black on light backgrounds, white on dark ones.
    virtual Color textColorFor(Color background) const;
    virtual Color selectedItemColor(bool focused) const;
};

// Background and text colours of tips.
Color TooltipColor();
Color TooltipTextColor();
