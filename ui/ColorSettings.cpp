/*
 * Derives the colours and corner radii of the drawn controls from a few base colours by mixing,
 * fading and changing brightness. The free functions start from constants, a passed base or the
 * platform accent, while the ColorSettings methods start from the object's own colours, such as
 * panelColor() and controlColor(), and partly build on each other. The last argument of
 * MergeColors is the share of its second colour. Accent colour and platform version come from
 * replaceable sources, each with a fallback while none is installed.
 */
#include "ui/ColorSettings.h"

#include "core/OSServices.h"
#include "ui/Painter.h"
#include "ui/SystemColorSettings.h"
#include "ui/ThemeList.h"

#include <utility>

// ---- Colour arithmetic -----------------------------------------------------

int Brightness(Color c) { return 2 * c.red() + 5 * c.green() + c.blue(); }

// Scales the alpha the colour already has, so a translucent colour becomes fainter still and only
// an opaque one ends at exactly f.
Color WithAlphaFactor(Color c, float f) { return Color(c.redf(), c.greenf(), c.bluef(), c.alphaf() * f); }

Color OpaqueRgb(int red, int green, int blue)
{
    Color c;
    c.setRgb(red, green, blue).setAlpha(255);
    return c;
}

Color OpaqueGrey(int level) { return OpaqueRgb(level, level, level); }

Color BlackAlpha(float f) { return Color(0.0f, 0.0f, 0.0f, f); }

Color WhiteAlpha(float f) { return Color(1.0f, 1.0f, 1.0f, f); }

namespace {

// Unpacks 0xRRGGBB into an opaque colour: 0x3584E4 gives 53, 132 and 228. Bits above the lowest 24
// are ignored.
Color rgb(unsigned v) { return OpaqueRgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)); }

bool threeD(ui::Theme t) { return t == ui::Theme3D || t == ui::GlassTheme; }

AccentColorSource& accentSource()
{
    // Created on the first call, so a source can be installed even while other static objects are
    // being initialised.
    static AccentColorSource source;
    return source;
}

PlatformVersionSource& versionSource()
{
    static PlatformVersionSource source;
    return source;
}

} // namespace

// ---- Platform sources ------------------------------------------------------

Color PlatformAccentColor()
{
    // An empty function would throw when called, hence the test and the fixed colour below.
    if (accentSource())
        return accentSource()();
    return rgb(0x3584E4);
}

AccentColorSource SetAccentColorSource(AccentColorSource source)
{
    // Handing back the previous source lets a caller restore it later.
    return std::exchange(accentSource(), std::move(source));
}

int ChromePlatformVersion()
{
    if (versionSource())
        return versionSource()();
    return Mac_GetVersion();
}

PlatformVersionSource SetPlatformVersionSource(PlatformVersionSource source)
{
    return std::exchange(versionSource(), std::move(source));
}

// ---- Free colour functions -------------------------------------------------

Color AccentedGray(int level, Color base)
{
    // Levels up to 128 take 2 % of the base, lighter ones 1 %.
    return MergeColors(OpaqueGrey(level & 0xFF), base, level < 129 ? 0.02f : 0.01f);
}

Color AccentedLightColor(Color base) { return MergeColors(rgb(0xE9E9E9), base, 0.01f); }
Color AccentedDarkColor(Color base) { return MergeColors(rgb(0x050505), base, 0.02f); }
Color AccentedControlColor(Color) { return rgb(0xFFFFFF); }
Color AccentedDialogColor(Color base) { return MergeColors(rgb(0xF3F3F3), base, 0.01f); }
Color HyperlinkColor() { return rgb(0x0066CC); }
Color TooltipColor() { return rgb(0xFEFEFE); }

Color TooltipTextColor()
{
    // A quarter of the way from the default settings' dark colour to the tooltip background; a
    // widget's own settings play no part.
    return MergeColors(ColorSettings::defaultSettings().darkColor(), rgb(0xFEFEFE), 0.25f);
}

Color InlineBorderColor() { return MergeColors(rgb(0x505050), PlatformAccentColor(), 0.02f); }
Color HeaderColor(Color c) { return c.brighter(1.03); }
// rgb(0) is opaque black, so the factor is the final alpha.
Color GroupColor() { return WithAlphaFactor(rgb(0), 8.0f / 255.0f); }
Color GroupBorderColor() { return WithAlphaFactor(rgb(0), 12.0f / 255.0f); }

Color CheckedColor() { return BlackAlpha(0.0819f); }
Color PressedColor() { return BlackAlpha(0.1071f); }
Color HoverColor(bool strong) { return BlackAlpha(strong ? 0.063f : 0.0378f); }
Color SeparatorColor(int alpha) { return BlackAlpha(float(alpha) / 255.0f); }
Color LightSeparatorColor() { return BlackAlpha(0.09803922f); }
Color DarkSeparatorColor() { return BlackAlpha(0.23529412f); }

// ---- ColorSettings ---------------------------------------------------------

const ColorSettings& ColorSettings::defaultSettings()
{
    // Built on the first call and shared from then on, so the returned reference stays valid while
    // the program runs.
    static const SystemColorSettings system;
    return system;
}

Color ColorSettings::textColor() const { return darkColor(); }

Color ColorSettings::textColorFor(Color background) const
{
    // Brightness runs from 0 to 8 * 255 = 2040. Grey 180 gives exactly 1440 and gets dark text,
    // grey 179 gives 1432 and gets light text.
    return Brightness(background) >= 1440 ? darkColor() : lightColor();
}

Color ColorSettings::metalColor() const { return MergeColors(panelColor(), windowColor(), 0.71f); }

Color ColorSettings::panelBackgroundColor() const { return panelColor().adjustedSL(0.92f, 1.25f); }

Color ColorSettings::borderColor(Color c) const
{
    const Color b = c.brighter(0.667);
    // The 3D and glass themes apply a second step on top of the common one; every border colour
    // that goes through here follows.
    return threeD(ui::CurrentTheme()) ? b.brighter(0.85) : b;
}

Color ColorSettings::controlBorderColor() const { return borderColor(controlColor()); }

Color ColorSettings::buttonBorderColor(bool onPanel) const
{
    return borderColor(onPanel ? panelColor() : buttonColor());
}

Color ColorSettings::tabBorderColor(bool onPanel) const
{
    return borderColor(onPanel ? panelColor() : controlColor());
}

Color ColorSettings::hoverBorderColor(Color c) const { return c.brighter(0.92); }
Color ColorSettings::focusBorderColor(Color c) const { return c.brighter(0.8); }
Color ColorSettings::headerColor() const { return MergeColors(panelColor(), captionColor(), 0.5f); }

Color ColorSettings::selectedItemColor(bool active) const
{
    const Color a = accentColor();
    // Fades by alpha instead of mixing with a background, so what shows depends on what is painted
    // beneath.
    return active ? WithAlphaFactor(a, 0.15f) : WithAlphaFactor(a.saturated(0.1f), 0.1f);
}

Color ColorSettings::lineColor() const
{
    const Color text = controlTextColor();
    // Light text gets twice the share: grey 92 has brightness 736 and mixes 22 %, grey 91 has 728
    // and mixes 11 %.
    return MergeColors(controlColor(), text.saturated(0.2f), Brightness(text) > 735 ? 0.22f : 0.11f);
}

Color ColorSettings::arrowColor(bool asLine, bool dimmed) const
{
    // The line form ignores the dimmed flag.
    if (asLine)
        return lineColor();
    const Color n = symbolColor();
    return dimmed ? MergeColors(n, controlColor(), 0.46f) : n;
}

Color ColorSettings::inactiveCaptionColor() const { return MergeColors(panelColor(), captionColor(), 0.72f); }

Color ColorSettings::inactiveColor() const
{
    return MergeColors(controlColor(), controlTextColor().saturated(0.33f), 0.3f);
}

Color ColorSettings::deletedCaptionColor() const { return MergeColors(panelColor(), captionColor(), 0.4f); }
Color ColorSettings::deletedColor() const { return panelColor().brighter(0.95); }

Color ColorSettings::deletedTextColor() const
{
    return MergeColors(panelTextColor(), panelColor().brighter(0.95), 0.43f);
}

Color ColorSettings::symbolColor() const
{
    const Color text = controlTextColor();
    // The same rule as ClickWidget::tintColor, so both kinds of symbol match. Black text on a
    // white control gives a grey of about 117, as 46 % of the white remains.
    return Brightness(text) > 735 ? text : MergeColors(controlColor(), text, 0.54f);
}

Color ColorSettings::GetHighlightingColor(Color c, bool keep) { return keep ? c : c.brighter(0.98); }

float ColorSettings::PanelRadius(ui::Painter& painter)
{
    // Radii follow the painter's scale: at 1.25 the rounded theme gives 5 and the default branch,
    // which also serves the 3D and glass themes, gives 4. Zero means square corners.
    switch (ui::CurrentTheme()) {
    case ui::FlatTheme: return 0;
    case ui::RoundedTheme: return 4 * painter.scaleUIX();
    default: return 3.2f * painter.scaleUIX();
    }
}

float ColorSettings::BoxRadius(ui::Painter& painter)
{
    // The same cases as PanelRadius with smaller values, for swatches and similar boxes: at scale
    // 2 they are 0, 6 and 2.8.
    switch (ui::CurrentTheme()) {
    case ui::FlatTheme: return 0;
    case ui::RoundedTheme: return 3 * painter.scaleUIX();
    default: return 1.4f * painter.scaleUIX();
    }
}
