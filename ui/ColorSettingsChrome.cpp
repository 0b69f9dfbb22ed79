// The themed chrome painting of ColorSettings: buttons, boxes, borders,
// progress bars, sliders, metal, window shadows, captions, panels, headers,
// tabs, spin arrows and deleted items. Every call reads the current theme.
#include "ui/ColorSettings.h"

#include "ui/Drawing.h"
#include "ui/Image.h"
#include "ui/ImageCache.h"
#include "ui/Painter.h"
#include "ui/Path.h"
#include "ui/ThemeList.h"

#include <algorithm>
#include <cmath>

namespace {

using ui::Rect;

// One reading of the theme and scale per draw call, so the choices a method makes from it agree
// with one another. Lengths in it are painter units.
struct Metrics
{
    ui::Theme theme;
    float s;  // UI scale
    float lw; // line width
    float h;  // half line

    bool flat() const { return theme == ui::FlatTheme; }
    bool rounded() const { return theme == ui::RoundedTheme; }
    // True for Glass as well, so code meant for Theme3D alone compares theme directly and Glass
    // details are tested with glass().
    bool threeD() const { return theme == ui::Theme3D || theme == ui::GlassTheme; }
    bool glass() const { return theme == ui::GlassTheme; }
    // Corner radius of buttons.
    float buttonRadius() const { return flat() ? 0 : rounded() ? 3 * s : 1.8f * s; }
};

Metrics metricsOf(const ui::Painter& painter)
{
    const float lw = float(painter.lineWidth());
    return {ui::CurrentTheme(), painter.scaleUIX(), lw, lw * 0.5f};
}

// Moves all four sides in by d: width 10 with d = 1.5 becomes 7. Nothing is clamped, so a
// rectangle narrower than 2d ends up with a negative width.
Rect deflated(Rect r, float d) { return {r.x + d, r.y + d, r.width - 2 * d, r.height - 2 * d}; }

// Cuts off what lies left of or above 0 while the right and bottom edges stay put: x = -5, width
// 100 becomes x = 0, width 95. A rectangle wholly outside gets a negative size, so callers limit
// the heights they derive from it.
Rect clippedToOrigin(Rect r)
{
    const float x = std::max(r.x, 0.0f), y = std::max(r.y, 0.0f);
    return {x, y, r.width - (x - r.x), r.height - (y - r.y)};
}

// Takes the alpha as a 0..255 level; the division and the rounding in BlackAlpha cancel out, so 28
// gives alpha 28.
Color blackAlpha(int n) { return BlackAlpha(float(n) / 255.0f); }

// The face brush of tabs and 3D or Glass buttons.
void setFaceBrush(ui::Painter& painter, const Metrics& m, Rect r, Color face)
{
    // Sets the brush and leaves the pen alone. The gradient is laid over r, so r must already have
    // its final position and size.
    if (m.theme == ui::Theme3D)
        painter.setVerticalGradient(r, face.brighter(1.05), face.brighter(0.975));
    else if (m.glass())
        painter.setVerticalGradient(r, 0.3f, face.brighter(1.1), face.brighter(0.97), face.brighter(0.93),
                                    face.brighter(1.1));
    else
        painter.setFillColor(face);
}

} // namespace

// ---- Control chrome --------------------------------------------------------

void ColorSettings::drawButton(ui::Painter& painter, Rect rect, Color color, bool onPanel, bool outlined,
                               bool focused, bool hovered, bool pressed, bool enabled) const
{
    const Metrics m = metricsOf(painter);
    const float radius = m.buttonRadius();
    Rect r = rect;
    painter.setNoFill();
    if (outlined) {
        if (m.threeD()) {
            // Two nested frames, one line apart. r stays moved in by one line, as in the other
            // branch, so an outlined button's body is two lines narrower and lower than rect in
            // every theme.
            Color grey = OpaqueGrey(192);
            grey.setAlpha(128);
            Color white = OpaqueGrey(255);
            white.setAlpha(128);
            ui::DrawFrame(painter, r, grey, white);
            r = deflated(r, m.lw);
            ui::DrawFrame(painter, r, grey, white);
        } else {
            if (enabled && !pressed) {
                // A faint outline (alpha 10) below the body. With lw = 1 and a height of 30 its
                // bottom edge is at 29.5, while the body drawn later ends at 28.5, so one line of
                // it shows. Pressed and disabled buttons go without.
                painter.setColor(BlackAlpha(0.039215688f));
                painter.drawRoundedRect({r.x + 2.5f * m.lw, r.y + 1.5f * m.lw, r.width - 5 * m.lw,
                                         r.height - 2 * m.lw},
                                        m.lw, radius);
            }
            r = deflated(r, m.lw);
        }
    }
    // The frame comes from the panel or button role, not from the color argument, so buttons with
    // different faces on the same background share a frame colour.
    Color frame = (onPanel ? panelColor() : buttonColor()).brighter(0.667);
    if (m.threeD())
        frame = frame.brighter(0.85);

    // Disabled is tested first and so overrides pressed, focused and hovered; pressed in turn
    // overrides the last two.
    if (!enabled) {
        // An opaque frame drops to alpha 136 (0.5333 x 255).
        painter.setColor(WithAlphaFactor(frame, 0.53333336f));
        const Color back = onPanel ? panelColor() : MergeColors(panelColor(), windowColor(), 0.71f);
        painter.setFillColor(MergeColors(color, back, 0.56f));
    } else if (pressed) {
        painter.setColor(frame.brighter(0.9));
        const Color face = color.brighter(0.98);
        if (m.theme == ui::Theme3D)
            painter.setVerticalGradient(r, face.brighter(0.97), face.brighter(0.99));
        else if (m.glass())
            painter.setVerticalGradient(r, MergeColors(face.brighter(0.93), face.brighter(1.1), 0.38f),
                                        face.brighter(1.1));
        else
            painter.setFillColor(face.brighter(0.99));
    } else {
        // Focus wins over hover when both are set, giving the darker edge.
        const Color edge = focused ? frame.brighter(0.8) : hovered ? frame.brighter(0.92) : frame;
        // t is the height of the bottom band that holds the round corners, and k is where it
        // starts as a fraction of the height. With radius 1.8 and height 24, t = 3.6 and k = 0.85.
        // Dividing by at least t keeps k from going below 0 on very low buttons.
        const float t = std::max(2 * radius, m.lw);
        const float k = 1 - t / std::max(r.height, t);
        // The edge keeps one colour down to k and darkens over the bottom band.
        painter.setVerticalGradient(r, k, edge, edge, edge, edge.brighter(0.89));
        // The gradient has to be turned into the pen here, before the face takes over the brush
        // below.
        painter.penFromBrush();
        // An idle face is slightly dimmed, so hover and focus show up as the full colour.
        const Color face = focused || hovered ? color : color.brighter(0.98);
        if (m.glass())
            painter.setVerticalGradient(r, 0.48f, face.brighter(1.1), face.brighter(0.97), face.brighter(0.93),
                                        face.brighter(1.1));
        else
            setFaceBrush(painter, m, r, face);
    }
    // The half-line inset keeps the outer side of the stroke on the edge of r.
    painter.drawRoundedRect(deflated(r, m.h), m.lw, radius);
    // Inner highlight for light faces. Brightness weighs a grey by 8, so grey 129 (1032) gets the
    // highlight and grey 128 (1024) does not.
    if (enabled && !pressed && m.threeD() && Brightness(color) >= 1032) {
        painter.setColor(WhiteAlpha(0.078431375f));
        painter.setNoFill();
        painter.drawRoundedRect(deflated(r, m.lw + m.h), m.lw, 1.8f * m.s);
    }
    // Leaves the painter without a brush, so outlines the caller draws next are not filled with
    // the button face.
    painter.setNoFill();
}

void ColorSettings::drawButtonHover(ui::Painter& painter, Rect rect, Color color) const
{
    painter.fillRoundedRect(rect, PanelRadius(painter), color);
}

void ColorSettings::drawBox(ui::Painter& painter, Rect rect, Color color, std::optional<Color> border,
                            std::optional<Color> focus, bool focused, bool hovered, bool enabled) const
{
    const Metrics m = metricsOf(painter);
    // Must be tested before the hover change below: a white box that has been through
    // brighter(0.99) would no longer compare equal to white and would get a gradient.
    const bool pure = color == OpaqueRgb(255, 255, 255) || color == OpaqueRgb(0, 0, 0);
    if ((focused || hovered) && enabled)
        color = color.brighter(0.99);
    if (!m.threeD() && pure) {
        painter.setFillColor(color);
    } else {
        // The shading spans 5% either way in the 3D and Glass themes and 1% elsewhere.
        Color c1 = color.luminated(m.threeD() ? 0.95 : 0.99);
        Color c2 = color.luminated(m.threeD() ? 1.05 : 1.01);
        if (!enabled) {
            c1 = WithAlphaFactor(c1, 0.95686275f);
            c2 = WithAlphaFactor(c2, 0.95686275f);
        }
        painter.setVerticalGradient(rect, c1, c2);
    }
    // Derived from color after the hover change, so the default edge shifts along with the face.
    Color edge = color.brighter(0.667);
    if (m.threeD())
        edge = edge.brighter(0.85);
    // drawBorder fills with the brush set above, so nothing in between may replace it. The focus
    // colour is passed resolved, which means drawBorder's own fallback does not apply to boxes.
    drawBorder(painter, rect, border.value_or(edge), focus.value_or(accentColor()), focused, hovered, enabled);
    if (m.threeD()) {
        // Without this the inner line would fill the box a second time. The line has a quarter of
        // the colour's alpha and sits just inside the border.
        painter.setNoFill();
        painter.setColor(WithAlphaFactor(color, 0.2509804f));
        painter.drawRoundedRect(deflated(rect, m.lw + m.h), m.lw, 1.4f * m.s);
    }
}

void ColorSettings::drawBox(ui::Painter& painter, Rect rect, bool focused, bool hovered, bool enabled) const
{
    drawBox(painter, rect, controlColor(), std::nullopt, std::nullopt, focused, hovered, enabled);
}

void ColorSettings::drawBorder(ui::Painter& painter, Rect rect, Color color, std::optional<Color> focus,
                               bool focused, bool hovered, bool enabled) const
{
    const Metrics m = metricsOf(painter);
    // Focus is tested before enabled and hovered, so those two have no effect on a focused frame.
    // Outside the Rounded theme this frame has square corners instead of BoxRadius.
    if (focused) {
        painter.setColor(focus.value_or(color.brighter(0.8)));
        if (m.rounded())
            painter.drawRoundedRect(deflated(rect, m.h), m.lw, 3 * m.s);
        else
            painter.drawRect(deflated(rect, m.h), m.lw);
        return;
    }
    if (enabled && hovered)
        painter.setColor(color.brighter(0.92));
    else if (!enabled)
        painter.setColor(WithAlphaFactor(color, 0.95686275f));
    else
        painter.setColor(color);
    painter.drawRoundedRect(deflated(rect, m.h), m.lw, BoxRadius(painter));
}

void ColorSettings::drawBorder(ui::Painter& painter, Rect rect, bool focused, bool hovered, bool enabled) const
{
    drawBorder(painter, rect, controlBorderColor(), accentColor(), focused, hovered, enabled);
}

// ---- Theme chrome ----------------------------------------------------------

void ColorSettings::drawProgress(ui::Painter& painter, Rect rect, float fraction) const
{
    const Metrics m = metricsOf(painter);
    // Truncated to whole units before it is divided: at scale 1.25, 8.75 becomes 8, giving radius
    // 4 in the Rounded theme and 2.67 in 3D and Glass.
    const float seven = float(int(7 * m.s));
    const float radius = m.flat() ? 0 : m.rounded() ? seven * 0.5f : seven / 3;
    painter.setColor(blackAlpha(28));
    painter.setFillColor(blackAlpha(10));
    painter.drawRoundedRect(deflated(rect, m.h), m.lw, radius);

    const Color accent = accentColor();
    painter.setColor(accent);
    if (m.threeD())
        painter.setVerticalGradient(rect, accent.luminated(1.02), accent.luminated(0.98));
    else
        painter.setFillColor(accent);
    // fraction is expected within 0..1 and is not limited here; 0.25 of a width of 200 fills 50.
    const float fw = fraction * rect.width;
    const Rect filled{rect.x, rect.y, fw, rect.height};
    // Once the filled part is wider than its two round ends, it is drawn as a bar of its own with
    // a round right end.
    if (m.rounded() && fw > 2 * radius) {
        painter.drawRoundedRect(deflated(filled, m.h), m.lw, radius);
        return;
    }
    // Otherwise a full shape is drawn and cut at the filled width. In the Rounded theme with
    // radius 3.5, a fill of 4 shows the left 4 of a pill 7 wide; the other themes cut the whole
    // bar, which leaves a straight right end.
    painter.clip(filled);
    if (m.rounded())
        painter.drawRoundedRect(deflated({rect.x, rect.y, 2 * radius, rect.height}, m.h), m.lw, radius);
    else
        painter.drawRoundedRect(deflated(rect, m.h), m.lw, radius);
    painter.cancelClip();
}

ColorSettings::SliderThumb ColorSettings::drawSlider(ui::Painter& painter, Rect rect, float position, bool focused,
                                                     bool dragging) const
{
    const Metrics m = metricsOf(painter);
    const float trackHeight = 0.2f * rect.height;
    // The track takes a fifth of the height and its offset is cut to whole units: height 24 gives
    // 4.8 and an offset of 9.
    const float top = rect.y + float(int((rect.height - trackHeight) * 0.5f));
    const float tx = std::floor(rect.x), ty = std::floor(top);
    // Left and top are rounded down and the far edges to the nearest unit, so the track starts and
    // ends on whole units. In the example above it runs from 9 to 14 when rect.y is 0.
    const Rect track{tx, ty, std::round(rect.x + rect.width) - tx, std::round(top + trackHeight) - ty};

    const ui::Size half = m.rounded()
                              ? ui::Size{std::floor(0.4f * rect.height), std::floor(0.4f * rect.height)}
                              : ui::Size{std::floor(0.24f * rect.height), std::floor(0.45f * rect.height)};
    // Keeps the thumb inside the track for positions 0..1. With a track of 100 and a half width of
    // 8, positions 0, 0.5 and 1 give 8, 50 and 92.
    const float cx = (track.width - 2 * half.width) * position + half.width;
    const float rr = m.rounded() ? track.height * 0.5f : m.flat() ? 0 : track.height / 2.8f;

    painter.setColor(blackAlpha(20));
    painter.setFillColor(blackAlpha(10));
    painter.drawRoundedRect(deflated(track, m.h), m.lw, rr);
    painter.setColor(accentColor());
    painter.setFillColor(accentColor());
    // The same track shape is painted again in the accent colour and cut at the thumb's centre, so
    // both left ends match and the thumb covers the cut.
    painter.clip({tx, ty, cx, track.height});
    painter.drawRoundedRect(deflated(track, m.h), m.lw, rr);
    painter.cancelClip();

    painter.setColor(buttonColor().brighter(focused ? 0.74 : 0.78));
    painter.setFillColor(buttonColor().brighter(dragging ? 0.95 : 1.0));
    // The thumb's centre in the painter's coordinates: cx runs from the
    // track's left edge.
    const ui::Point centre{tx + cx, ty + track.height / 2};
    if (m.rounded()) {
        // Half a line less on both radii keeps the stroke within the thumb's half size.
        painter.drawCircle(centre, half.width - m.lw / 2, half.height - m.lw / 2, m.lw);
    } else {
        // Snapped to whole units like the track. The returned centre and half size are the values
        // before snapping.
        const float x0 = std::floor(centre.x - half.width), y0 = std::floor(centre.y - half.height);
        const Rect thumb{x0, y0, std::round(centre.x + half.width) - x0, std::round(centre.y + half.height) - y0};
        painter.drawRoundedRect(deflated(thumb, m.h), m.lw, m.flat() ? 0 : 1.8f * m.s);
    }
    return {centre, half};
}

void ColorSettings::drawMetal(ui::Painter& painter, Rect rect) const
{
    const ui::Image* metal = CacheImage("metal2.png");
    // With an empty image the tiling is skipped and just the tint below is painted.
    if (!metal->isEmpty())
        painter.drawImageTiled(rect, *metal);
    Color c = MergeColors(panelColor(), windowColor(), 0.71f);
    // Half transparent, so the tiled texture stays visible underneath.
    c.setAlpha(128);
    painter.fillRect(rect, c);
}

void ColorSettings::drawWindowShadow(ui::Painter& painter, Rect rect) const
{
    const Metrics m = metricsOf(painter);
    // Versions from 1100 (11.0) on get no line, nor does the Rounded theme. The others get one
    // line along the top edge of rect.
    if (m.rounded() || ChromePlatformVersion() > 1099)
        return;
    painter.setColor(buttonColor().brighter(0.66));
    painter.drawLine({rect.x, rect.y + m.lw / 2}, {rect.x + rect.width, rect.y + m.lw / 2}, m.lw);
}

void ColorSettings::drawCaption(ui::Painter& painter, Rect rect) const
{
    const Metrics m = metricsOf(painter);
    const Color c = captionColor();
    switch (m.theme) {
    case ui::FlatTheme: painter.fillRect({rect.x, rect.y, rect.width, rect.height - m.lw}, c); break;
    case ui::Theme3D: {
        const Rect band = clippedToOrigin(rect);
        // The gradient takes the upper 78%, cut to whole units: a height of 28 gives 21. The limit
        // to band.height matters when part of the caption lies above the origin.
        const float g = std::min(band.height, float(int(rect.height * 0.78f)));
        const float r = 3.2f * m.s;
        painter.setVerticalGradient({band.x, band.y, band.width, g}, c.brighter(1.1), c.brighter(0.9));
        painter.clip(rect);
        // The shape reaches 2r below the gradient part. The strip filled next paints over that
        // overhang, so this order matters, and the clip holds it inside rect on low captions.
        painter.drawPath(ui::TopRoundedPath({rect.x, rect.y, rect.width, g + 2 * r}, r), 0, ui::EdgeSquare);
        painter.cancelClip();
        // What is left below the gradient is split into a strip and a bottom line: for height 28
        // and lw = 1 that is 6 and 1.
        const float left = band.height - g;
        const float line = std::min(m.lw, std::max(left, 0.0f));
        painter.fillRect({band.x, band.y + g, band.width, left - line}, c.brighter(0.9));
        painter.fillRect({band.x, band.y + band.height - line, band.width, line}, panelColor().brighter(1.05));
        break;
    }
    case ui::GlassTheme: {
        const Rect band = clippedToOrigin({rect.x, rect.y, rect.width, rect.height - 1});
        // Integer division rounds to about an eighth of the height: 28 gives (27 + 5) / 8 = 4.
        const float k = float((int(rect.height - 1) + 5) / 8);
        float y = band.y, rest = band.height;
        // Hands out the next n units from the top and moves y and rest on, so the calls below must
        // stay in top-to-bottom order. When the height runs out, the later bands shrink to 0
        // instead of leaving the caption.
        auto take = [&](float n) {
            const float t = std::max(std::min(n, rest), 0.0f);
            const Rect part{band.x, y, band.width, t};
            y += t;
            rest -= t;
            return part;
        };
        painter.fillGradient(take(k), c.luminated(1.5), c.brighter(0.85), ui::Vertical);
        painter.fillRect(take(1), c.brighter(0.85));
        // rest is read before take changes it, and k + 1 is held back for the two bands that
        // follow. Height 28 is split into 4, 1, 17, 1 and 4, together 27.
        painter.fillGradient(take(std::max(rest - (k + 1), 0.0f)), c.brighter(0.85), c.brighter(1.25), ui::Vertical);
        painter.fillRect(take(1), c.brighter(1.25));
        painter.fillGradient(take(k), c.brighter(1.25), c.brighter(0.85), ui::Vertical);
        const float lineTop = std::max(rect.y + rect.height - m.lw, band.y);
        const float lineBottom = std::min(rect.y + rect.height, band.y + band.height);
        painter.fillRect({band.x, lineTop, band.width, lineBottom - lineTop}, panelColor().brighter(1.1));
        break;
    }
    case ui::RoundedTheme:
        painter.setFillColor(c);
        painter.clip({rect.x, rect.y, rect.width, rect.height - m.lw});
        // The shape is made taller than the caption, so its straight lower edge comes from the
        // clip, one line above the bottom.
        painter.drawPath(ui::TopRoundedPath({rect.x, rect.y, rect.width, rect.height + 2 * 3.2f * m.s}, 4 * m.s), 0,
                         ui::EdgeSquare);
        painter.cancelClip();
        break;
    }
}

void ColorSettings::drawCaptionText(ui::Painter& painter, Rect rect, const std::string& text, Color color,
                                    bool embossed, ui::TextAlign align, ui::DrawTextOptions options) const
{
    // Embossing exists in the 3D and Glass themes; elsewhere the flag is ignored and the text is
    // drawn plainly.
    if (embossed && metricsOf(painter).threeD()) {
        painter.draw3dText(rect, text, align, color, options);
        return;
    }
    painter.setColor(color);
    painter.drawText(rect, text, align, options);
}

void ColorSettings::drawPanel(ui::Painter& painter, Rect rect, int barHeight, std::function<int()> extra) const
{
    const Metrics m = metricsOf(painter);
    const float f = m.threeD() ? 2 : 1;
    // Called once, before the panel is painted. Its result moves the shadow down, but the mere
    // presence of extra also changes the shape and the line below, even when it returns 0.
    const float e = extra ? float(extra()) : 0;
    const float R = PanelRadius(painter);
    // The shadow is cast by a strip 2R high at the bottom, counting the extra height. With R = 4,
    // height 100 and e = 20 it covers 112 to 120 below rect.y.
    painter.drawDropShadow([R](ui::Painter& p, Rect r) { p.fillRoundedRect(r, R); },
                           {rect.x, rect.y + rect.height + e - 2 * R, rect.width, 2 * R}, {0, f * m.s}, f * m.s,
                           0.2f);

    painter.setFillColor(panelColor());
    // With extra, the bottom corners stay square so that the panel can continue below without a
    // notch.
    if (m.rounded() && extra)
        painter.drawPath(ui::TopRoundedPath(rect, 4 * m.s), 0, ui::EdgeSquare);
    else if (m.rounded())
        painter.fillRoundedRect(rect, 4 * m.s);
    else if (m.theme == ui::Theme3D)
        painter.drawPath(ui::TopRoundedPath(rect, 3.2f * m.s), 0, ui::EdgeSquare);
    else
        painter.fillRect(rect);

    // The closing line or shade belongs above the bar: height 100 with a bar of 20 ends the band
    // at 80. With extra the whole height counts and barHeight does not move it.
    const Rect band =
        clippedToOrigin({rect.x, rect.y, rect.width, extra ? rect.height : rect.height - float(barHeight)});
    if (m.threeD()) {
        const float g = std::min(3 * m.lw, band.height);
        painter.fillGradient({band.x, band.y + band.height - g, band.width, g}, blackAlpha(3),
                             blackAlpha(m.glass() ? 72 : 60), ui::Vertical);
    } else if (m.flat() || barHeight != 0 || extra) {
        const float line = std::min(m.lw, band.height);
        painter.fillRect({band.x, band.y + band.height - line, band.width, line},
                         blackAlpha(barHeight != 0 || extra ? 104 : 128));
    }
}

void ColorSettings::drawHeader(ui::Painter& painter, Rect rect, std::optional<Color> color) const
{
    painter.fillRoundedRect(rect, BoxRadius(painter), color.value_or(headerColor()));
}

void ColorSettings::drawTabBackground(ui::Painter& painter, Rect rect, bool tabsOnTop) const
{
    const Metrics m = metricsOf(painter);
    const Color p = panelColor();
    if (m.flat()) {
        painter.fillRect(rect, p);
    } else if (m.rounded()) {
        // The round corners go on the side where the tabs are.
        painter.setFillColor(p);
        painter.drawPath(tabsOnTop ? ui::TopRoundedPath(rect, 4 * m.s) : ui::BottomRoundedPath(rect, 4 * m.s), 0,
                         ui::EdgeSquare);
    } else if (tabsOnTop) {
        painter.fillGradient(rect, p.brighter(0.9), p.brighter(1.1), ui::Vertical);
    } else {
        // The darker shade takes the first 6 units, or the whole height if that is less, so the
        // second gradient never gets a negative height from this split.
        const float t = std::min(rect.height, 6.0f);
        painter.fillGradient({rect.x, rect.y, rect.width, t}, p.brighter(0.87), p.brighter(0.92), ui::Vertical);
        painter.fillGradient({rect.x, rect.y + t, rect.width, rect.height - t}, p.brighter(0.93), p.brighter(1.0),
                             ui::Vertical);
    }
}

std::vector<ui::Point> ColorSettings::drawTabItem(ui::Painter& painter, Rect rect, bool underline, Color pen,
                                                  bool roundedTabs, bool selected, bool hovered,
                                                  std::optional<Color> fill) const
{
    const Metrics m = metricsOf(painter);
    Color face = fill.value_or(buttonColor());
    if (!selected && !hovered)
        face = face.brighter(0.98);

    // The underline style comes first and ignores roundedTabs, pen and fill. It paints nothing for
    // unselected tabs but still returns their full rectangle.
    if (underline) {
        if (selected) {
            const float margin = float(int(4 * m.s));
            painter.fillRect({rect.x + margin, rect.y + rect.height - 2 * m.lw, rect.width - 2 * margin, 2 * m.lw},
                             accentColor());
        }
        return ui::make_rect(rect);
    }

    const bool highlight = m.threeD() && Brightness(face) >= 1032;
    if (roundedTabs) {
        const float lift = float(int(2 * m.s));
        // The half-line shift puts the stroke on whole lines. The width is kept, so the right edge
        // lies lw / 2 past rect and falls on the left edge of a selected tab placed directly after
        // it.
        Rect t{rect.x + m.lw / 2, rect.y + m.lw / 2 + lift, rect.width, rect.height - m.lw / 2 - lift};
        if (!selected) {
            // Unselected tabs are smaller but keep their bottom edge. An odd u gives its spare
            // unit to the left: with s = 1 and lw = 1, u = 3 splits into 2 and 1, so the left,
            // right and top edges each move in by 2.
            const int u = int(3 * m.s);
            const float left = float(u / 2 + u % 2), half = float(u / 2);
            t.x += left;
            t.y += half + m.lw;
            t.width -= left + half + m.lw;
            t.height -= half + m.lw;
        }
        setFaceBrush(painter, m, t, face);
        painter.setColor(pen);
        const float radius = m.rounded() ? 4 * m.s : m.flat() ? 0 : 3.2f * m.s;
        painter.drawPath(ui::TopRoundedPath(t, radius), m.lw, ui::EdgeSquare);
        if (highlight) {
            painter.setColor(WhiteAlpha(20.0f / 255.0f));
            // Points one line inside the outline: up the left side, across the top and down the
            // right. The path stays open, so no highlight runs along the bottom.
            const ui::Point a{t.x + m.lw, t.y + t.height - m.lw}, b{t.x + m.lw, t.y + m.lw},
                c{t.x + t.width - m.lw, t.y + m.lw}, d{t.x + t.width - m.lw, t.y + t.height - m.lw};
            ui::Path path;
            path.begin(a, ui::PathOutlined);
            ui::AddRoundedCorner(path, a, b, c, 3.2f * m.s);
            ui::AddRoundedCorner(path, b, c, d, 3.2f * m.s);
            path.lineTo(d);
            path.end(ui::PathOpen);
            painter.drawPath(path, m.lw, ui::EdgeSquare);
        }
        return ui::make_rect(t);
    }

    // c moves the top edge and a the bottom edge, in line widths. With lw = 1 and height 30, a
    // selected tab runs from -1 to 29.67 and an unselected one from -0.5 to 29.87.
    const float c = selected ? -m.lw : -m.lw / 2;
    const float a = selected ? -0.33f : -0.13f;
    // How far the slanted sides move in, in whole units: 11 for a height of 30.
    const float M = float(int(0.381966f * rect.height));
    const Rect t{rect.x, rect.y + c, rect.width, rect.height + a * m.lw - c};
    std::vector<ui::Point> outline = ui::make_trapezoid(t, 0, M);
    setFaceBrush(painter, m, t, face);
    painter.setColor(pen.brighter(0.85));
    const float radius = m.flat() ? 0 : m.rounded() ? 3 * m.s : 2.5f * m.s;
    // Extends the tab upward by its own height. Widening by M per side and insetting by 2M over
    // twice the height keeps the slope, so the sides meet outline at the top of t while the
    // shape's upper edge and corners lie above it.
    const std::vector<ui::Point> shape =
        ui::make_trapezoid({rect.x - M, t.y - t.height, rect.width + 2 * M, 2 * t.height}, 0, 2 * M);
    painter.drawRoundedPolygon(shape, m.lw, radius);
    if (highlight) {
        painter.setColor(WhiteAlpha(20.0f / 255.0f));
        // Ends the highlight above the round bottom corners, which the straight lines would
        // otherwise cross.
        painter.clip({t.x, t.y + m.lw / 2, t.width, t.height - m.lw - radius});
        painter.drawLine({outline[0].x + m.lw, outline[0].y}, {outline[1].x + m.lw, outline[1].y}, m.lw);
        painter.drawLine({outline[3].x - m.lw, outline[3].y}, {outline[2].x - m.lw, outline[2].y}, m.lw);
        painter.cancelClip();
    }
    return outline;
}

void ColorSettings::drawArrows(ui::Painter& painter, Rect rect, bool upAsLine, bool upDimmed, bool downAsLine,
                               bool downDimmed) const
{
    const float s = painter.scaleUIX();
    const int m = int(4 * s);
    // Cut to whole units: scale 1 gives margin 4, width 4 and height 2; scale 2 gives 8, 9 and 5.
    // If both arrows do not fit with their margins, neither is drawn; at scale 1 that takes at
    // least 12 x 12.
    const int aw = int(4.84 * double(s));
    if (float(aw) > rect.width - float(2 * m))
        return;
    const int ah = (aw + 1) / 2;
    if (float(2 * ah) > rect.height - float(2 * m))
        return;
    // Right-aligned inside the margin: with width 20 at scale 1 the arrows start at 12.
    const float x = rect.x + float(m) + (rect.width - float(2 * m) - float(aw));
    painter.setColor(arrowColor(upAsLine, upDimmed));
    ui::DrawVerArrow(painter, {x, rect.y + float(m), float(aw), float(ah)}, false);
    painter.setColor(arrowColor(downAsLine, downDimmed));
    // Placed against the bottom margin, mirroring the up arrow: with height 20 at scale 1 it
    // starts at 14.
    ui::DrawVerArrow(painter, {x, rect.y + float(m) + (rect.height - float(2 * m)) - float(ah), float(aw), float(ah)},
                     true);
}

void ColorSettings::fillDeleted(ui::Painter& painter, Rect rect) const
{
    const float s = painter.scaleUIX();
    // Uses its own radii instead of PanelRadius or BoxRadius.
    painter.fillRoundedRect(rect, ui::CurrentTheme() == ui::RoundedTheme ? 3 * s : 2 * s,
                            panelColor().brighter(0.95));
}
