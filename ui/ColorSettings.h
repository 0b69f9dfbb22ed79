#pragma once
// A colour set: the colour roles every drawn widget asks for, the colours
// derived from them, and the themed chrome painting (buttons, boxes,
// borders, progress bars, sliders, captions, panels, tabs...). The kinds are
// SystemColorSettings (following the platform accent colour) and
// UserColorSettings (thirteen stored colours).
//
// Theme-dependent results read the application's current theme at every
// call; a colour set keeps no theme state.
#include "core/Color.h"
#include "ui/Geometry.h"
#include "ui/TextOptions.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Painter;
}

class ColorSettings
{
public:
    virtual ~ColorSettings() = default;

    // One shared system colour set: the application's system colours until
    // it installs its own, and the colours used without an application.
    static const ColorSettings& defaultSettings();

    // ---- Colour roles ------------------------------------------------------
    // Text on dark backgrounds.
    virtual Color lightColor() const = 0;
    // Text on light backgrounds.
    virtual Color darkColor() const = 0;
    virtual Color windowColor() const = 0;
    virtual Color dialogColor() const = 0;
    virtual Color captionColor() const = 0;
    virtual Color captionTextColor() const = 0;
    virtual Color panelColor() const = 0;
    virtual Color panelTextColor() const = 0;
    virtual Color headerTextColor() const = 0;
    virtual Color controlColor() const = 0;
    virtual Color controlTextColor() const = 0;
    virtual Color buttonColor() const = 0;
    virtual Color buttonTextColor() const = 0;
    virtual Color radioColor() const = 0;
    virtual Color accentColor() const = 0;
    // A grey of the level (low 8 bits) tinted toward the set's base colour.
    virtual Color accentedGray(int level) const = 0;

    // ---- Derived colours ---------------------------------------------------
    Color textColor() const;
    // darkColor() on a background of brightness 2R + 5G + B >= 1440, else lightColor().
    Color textColorFor(Color background) const;
    Color metalColor() const;
    Color panelBackgroundColor() const;
    // c.brighter(0.667), once more brighter(0.85) in the 3D and Glass themes.
    Color borderColor(Color c) const;
    Color controlBorderColor() const;
    Color buttonBorderColor(bool onPanel) const;
    Color tabBorderColor(bool onPanel) const;
    Color hoverBorderColor(Color c) const;
    Color focusBorderColor(Color c) const;
    Color headerColor() const;
    Color selectedItemColor(bool active) const;
    Color lineColor() const;
    Color arrowColor(bool asLine, bool dimmed) const;
    Color inactiveCaptionColor() const;
    Color inactiveColor() const;
    Color deletedCaptionColor() const;
    Color deletedColor() const;
    Color deletedTextColor() const;
    // The colour of symbols drawn on controls.
    Color symbolColor() const;

    static Color GetHighlightingColor(Color c, bool keep);
    // Corner radii of panels and of boxes and headers for the painter's scale.
    static float PanelRadius(ui::Painter& painter);
    static float BoxRadius(ui::Painter& painter);

    // ---- Control chrome ----------------------------------------------------
    void drawButton(ui::Painter& painter, ui::Rect rect, Color color, bool onPanel, bool outlined, bool focused,
                    bool hovered, bool pressed, bool enabled) const;
    void drawButtonHover(ui::Painter& painter, ui::Rect rect, Color color) const;
    void drawBox(ui::Painter& painter, ui::Rect rect, Color color, std::optional<Color> border,
                 std::optional<Color> focus, bool focused, bool hovered, bool enabled) const;
    // drawBox with controlColor(), no border and no focus colour.
    void drawBox(ui::Painter& painter, ui::Rect rect, bool focused, bool hovered, bool enabled) const;
    // Fills with the painter's brush and strokes the frame of a box.
    void drawBorder(ui::Painter& painter, ui::Rect rect, Color color, std::optional<Color> focus, bool focused,
                    bool hovered, bool enabled) const;
    // drawBorder in controlBorderColor() with the accent as focus colour.
    void drawBorder(ui::Painter& painter, ui::Rect rect, bool focused, bool hovered, bool enabled) const;

    // ---- Theme chrome ------------------------------------------------------
    void drawProgress(ui::Painter& painter, ui::Rect rect, float fraction) const;
    // The slider's thumb: its centre and its half size.
    struct SliderThumb
    {
        ui::Point centre;
        ui::Size halfSize;
    };
    SliderThumb drawSlider(ui::Painter& painter, ui::Rect rect, float position, bool focused, bool dragging) const;
    void drawMetal(ui::Painter& painter, ui::Rect rect) const;
    void drawWindowShadow(ui::Painter& painter, ui::Rect rect) const;
    void drawCaption(ui::Painter& painter, ui::Rect rect) const;
    void drawCaptionText(ui::Painter& painter, ui::Rect rect, const std::string& text, Color color, bool embossed,
                         ui::TextAlign align, ui::DrawTextOptions options) const;
    void drawPanel(ui::Painter& painter, ui::Rect rect, int barHeight, std::function<int()> extra) const;
    void drawHeader(ui::Painter& painter, ui::Rect rect, std::optional<Color> color) const;
    void drawTabBackground(ui::Painter& painter, ui::Rect rect, bool tabsOnTop) const;
    // Returns the tab's outline.
    std::vector<ui::Point> drawTabItem(ui::Painter& painter, ui::Rect rect, bool underline, Color pen,
                                       bool roundedTabs, bool selected, bool hovered,
                                       std::optional<Color> fill) const;
    void drawArrows(ui::Painter& painter, ui::Rect rect, bool upAsLine, bool upDimmed, bool downAsLine,
                    bool downDimmed) const;
    void fillDeleted(ui::Painter& painter, ui::Rect rect) const;
};

// ---- Free colour functions -------------------------------------------------

// The platform accent colour, read anew on every call. The platform layer
// installs its source at start-up (the theme's selection colour); without
// one it is a fixed blue.
Color PlatformAccentColor();
using AccentColorSource = std::function<Color()>;
AccentColorSource SetAccentColorSource(AccentColorSource source);

// The platform version (major x 100 + minor) that the chrome compares with
// 1100; Mac_GetVersion() unless a test installs another source.
int ChromePlatformVersion();
using PlatformVersionSource = std::function<int()>;
PlatformVersionSource SetPlatformVersionSource(PlatformVersionSource source);

Color AccentedGray(int level, Color base);
Color AccentedLightColor(Color base);
Color AccentedDarkColor(Color base);
Color AccentedControlColor(Color base);
Color AccentedDialogColor(Color base);
Color HyperlinkColor();
Color TooltipColor();
Color TooltipTextColor();
Color InlineBorderColor();
Color HeaderColor(Color c);
Color GroupColor();
Color GroupBorderColor();

// Fixed translucent overlays (black at the given alpha).
Color CheckedColor();
Color PressedColor();
Color HoverColor(bool strong);
Color SeparatorColor(int alpha);
Color LightSeparatorColor();
Color DarkSeparatorColor();

// ---- Colour arithmetic of the themes ---------------------------------------

// 2 x red + 5 x green + blue, 0..2040.
int Brightness(Color c);
// The colour with its alpha multiplied by f (rounded half away from zero).
Color WithAlphaFactor(Color c, float f);
// Opaque colours.
Color OpaqueRgb(int red, int green, int blue);
Color OpaqueGrey(int level);
// Black or white whose alpha is f x 255 rounded half away from zero.
Color BlackAlpha(float f);
Color WhiteAlpha(float f);
