/*
 * Draws the small parts of the user interface with a Painter: edge lines and frames, check marks,
 * arrows and crosses, backgrounds, tool images, value bars and filtered text. The pixel-aligned
 * functions read the painter's current line width through lineOf and place strokes so that their
 * edges fall on whole pixels when the rectangle itself does. DrawSymbol picks a shape by name and
 * hands most of them to the functions above it. Nothing is kept between calls except in the
 * painter: many functions leave their pen or fill colour set there, so the order of drawing
 * matters to the caller.
 */
#include "ui/Drawing.h"

#include "core/StringUtils.h"
#include "ui/ColorSettings.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/Path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui {

namespace {

// Width 1 gives h 0.5 and o 0.5, width 2 gives h 1 and o 0: an odd line must be centred in a
// pixel, an even one on the border between two, or its edges fall inside pixels.
struct LineMetrics
{
    int l;   // line width
    float h; // half of it
    float o; // pixel-centre offset
};

LineMetrics lineOf(const Painter& painter)
{
    const int l = painter.lineWidth();
    return {l, float(l) * 0.5f, (l & 1) ? 0.5f : 0.0f};
}

// The size is not clamped: a rectangle narrower than 2 * d comes out with a negative width.
Rect deflated(Rect r, float d) { return {r.x + d, r.y + d, r.width - 2 * d, r.height - 2 * d}; }

// The rectangle cut to non-negative coordinates.
Rect clippedToOrigin(Rect r)
{
    // The right and bottom edges stay where they are, so the size shrinks by what is cut off: x -3
    // with width 10 becomes x 0 with width 7. A rectangle wholly left of the origin gets a
    // negative width.
    const float x = std::max(r.x, 0.0f), y = std::max(r.y, 0.0f);
    return {x, y, r.width - (x - r.x), r.height - (y - r.y)};
}

// Fills a closed triangle with the brush, without outline.
void fillTriangle(Painter& painter, Point a, Point b, Point c)
{
    // The caller sets the brush first, by brushFromPen in this code; the line width of 0 passed to
    // drawPath leaves only the fill.
    Path path;
    path.begin(a, PathFilled);
    path.lineTo(b);
    path.lineTo(c);
    path.end(PathClosed);
    painter.drawPath(path, 0, EdgeSquare);
}

// The horizontal extent of a mark's line (both ends, pixel-aligned).
std::pair<float, float> markSpan(float from, float length, const LineMetrics& ln)
{
    // For an odd width the last pixel is taken off here and given back by h + o below: from 0,
    // length 10, width 1 gives exactly 0 to 10. An even width reaches h past both ends: width 2
    // gives -1 to 11. The min and max keep the ends in order when the length is negative.
    const float far = from + length - float(ln.l % 2);
    return {std::min(from, far) - ln.h + ln.o, std::max(from, far) + ln.h + ln.o};
}

// The y is the centre of the stroke and must already include the pixel offset; just the horizontal
// ends are aligned here.
void markHLine(Painter& painter, Rect r, float y, const LineMetrics& ln)
{
    const auto [x1, x2] = markSpan(r.x, r.width, ln);
    painter.drawLine({x1, y}, {x2, y}, float(ln.l));
}

void markVLine(Painter& painter, Rect r, float x, const LineMetrics& ln)
{
    const auto [y1, y2] = markSpan(r.y, r.height, ln);
    painter.drawLine({x, y1}, {x, y2}, float(ln.l));
}

float valueFraction(int min, int max, int value)
{
    // The difference is a whole number, so this catches just min equal to max, where the division
    // below would be by zero; such a range counts as full.
    if (std::fabs(float(min - max)) <= 2.3841858e-7f)
        return 1.0f;
    // The value is not clamped: 15 in a range of 0 to 10 gives 1.5, so callers that need to stay
    // inside must limit the result themselves.
    return float(value - min) / float(max - min);
}

} // namespace

// ---- Rounded paths ---------------------------------------------------------

void AddRoundedCorner(Path& path, Point prev, Point corner, Point next, float radius)
{
    // Replaces a corner by a curve that leaves the edge from prev at one point and joins the edge
    // to next at another. The path must already have been begun; the line up to the curve is added
    // here, the line after it by whatever the caller appends next.
    const float lp = std::hypot(prev.x - corner.x, prev.y - corner.y);
    const float ln = std::hypot(next.x - corner.x, next.y - corner.y);
    // The cut is a share of the edge, at most half of it, so that the curves of two corners on one
    // edge cannot overlap. Radius 4 on an edge of 20 gives 0.2, 4 units from the corner; on an
    // edge of 6 it is held to 0.5, 3 units. An edge of length zero would divide by zero, so it
    // gets no cut.
    const float u = lp > 0 ? std::min(radius / lp, 0.5f) : 0.0f;
    const float v = ln > 0 ? std::min(radius / ln, 0.5f) : 0.0f;
    const Point start{corner.x + (prev.x - corner.x) * u, corner.y + (prev.y - corner.y) * u};
    const Point end{corner.x + (next.x - corner.x) * v, corner.y + (next.y - corner.y) * v};
    // The usual factor for drawing a quarter circle as one cubic curve: each control point lies
    // this far along the way from the curve's end to the corner.
    constexpr float k = 0.5522847f;
    path.lineTo(start);
    // The end point comes first in this call, then the two control points.
    path.bezierTo(end, {start.x + (corner.x - start.x) * k, start.y + (corner.y - start.y) * k},
                  {end.x + (corner.x - end.x) * k, end.y + (corner.y - end.y) * k});
}

Path TopRoundedPath(Rect r, float radius)
{
    // The outline runs from the bottom left up, across and down to the bottom right. It is left
    // open, so the bottom edge is not part of it and a row below can join on.
    const Point bl{r.x, r.y + r.height}, tl{r.x, r.y}, tr{r.x + r.width, r.y}, br{r.x + r.width, r.y + r.height};
    Path path;
    path.begin(bl, PathFilled);
    AddRoundedCorner(path, bl, tl, tr, radius);
    AddRoundedCorner(path, tl, tr, br, radius);
    path.lineTo(br);
    path.end(PathOpen);
    return path;
}

Path BottomRoundedPath(Rect r, float radius)
{
    // The same outline turned upside down: it starts and ends at the top, whose edge stays open.
    const Point tl{r.x, r.y}, bl{r.x, r.y + r.height}, br{r.x + r.width, r.y + r.height}, tr{r.x + r.width, r.y};
    Path path;
    path.begin(tl, PathFilled);
    AddRoundedCorner(path, tl, bl, br, radius);
    AddRoundedCorner(path, bl, br, tr, radius);
    path.lineTo(tr);
    path.end(PathOpen);
    return path;
}

// ---- Pixel-aligned drawing -------------------------------------------------

void DrawPixel(Painter& painter, int x, int y) { painter.drawPixel({float(x) + 0.5f, float(y) + 0.5f}, 1); }

void DrawLeftLine(Painter& painter, Rect r)
{
    // The centre of the stroke is moved in by half its width, so the whole line lies inside the
    // rectangle: with x 10 and width 1 it is centred on 10.5 and covers 10 to 11.
    const LineMetrics ln = lineOf(painter);
    painter.drawLine({r.x + ln.h, r.y}, {r.x + ln.h, r.y + r.height}, float(ln.l));
}

void DrawRightLine(Painter& painter, Rect r)
{
    const LineMetrics ln = lineOf(painter);
    // Measured from the right edge inwards: x 10, width 20 and a line of 1 give 29.5, covering 29
    // to 30.
    const float x = r.x + r.width - ln.h;
    painter.drawLine({x, r.y}, {x, r.y + r.height}, float(ln.l));
}

void DrawTopLine(Painter& painter, Rect r)
{
    const LineMetrics ln = lineOf(painter);
    painter.drawLine({r.x, r.y + ln.h}, {r.x + r.width, r.y + ln.h}, float(ln.l));
}

void DrawBottomLine(Painter& painter, Rect r)
{
    const LineMetrics ln = lineOf(painter);
    const float y = r.y + r.height - ln.h;
    painter.drawLine({r.x, y}, {r.x + r.width, y}, float(ln.l));
}

void DrawRect(Painter& painter, Rect r)
{
    // An outline is centred on its rectangle, so pulling it in by half the line keeps the outer
    // edge of the stroke on r.
    const LineMetrics ln = lineOf(painter);
    painter.drawRect(deflated(r, ln.h), float(ln.l));
}

void DrawRoundedRect(Painter& painter, Rect r, float radius)
{
    // The radius applies to the reduced rectangle, that is, to the middle of the stroke.
    const LineMetrics ln = lineOf(painter);
    painter.drawRoundedRect(deflated(r, ln.h), float(ln.l), radius);
}

void DrawPath(Painter& painter, const Path& path, EdgeStyle style)
{
    const LineMetrics ln = lineOf(painter);
    painter.save();
    // Paths given in whole coordinates are moved by half a pixel for odd line widths and not at
    // all for even ones. The move is enclosed by save and cancelClip, so a return added in between
    // must not skip the latter.
    painter.translate(ln.o, ln.o);
    painter.drawPath(path, float(ln.l), style);
    painter.cancelClip();
}

void DrawHLine(Painter& painter, int y, int x1, int x2)
{
    // Both end pixels are included and may come in either order: x1 2 and x2 5 with a line of 1
    // run from 2 to 6, covering pixels 2, 3, 4 and 5.
    const LineMetrics ln = lineOf(painter);
    painter.drawLine({float(std::min(x1, x2)) - ln.h + ln.o, float(y) + ln.o},
                     {float(std::max(x1, x2)) + ln.h + ln.o, float(y) + ln.o}, float(ln.l));
}

void DrawVLine(Painter& painter, int x, int y1, int y2)
{
    // As in DrawHLine, with both end pixels included and their order free.
    const LineMetrics ln = lineOf(painter);
    painter.drawLine({float(x) + ln.o, float(std::min(y1, y2)) - ln.h + ln.o},
                     {float(x) + ln.o, float(std::max(y1, y2)) + ln.h + ln.o}, float(ln.l));
}

// ---- Symbols and swatches --------------------------------------------------

void DrawCheck(Painter& painter, Rect r, std::optional<float> lineWidth, std::optional<Color> color)
{
    // A width of 100 gives a line of 13, a margin of 29.5 and a mark 41 wide. The margin includes
    // half the line, because the stroke spreads to both sides of the path.
    const float lw = lineWidth.value_or(0.13f * r.width);
    const float m = 0.23f * r.width + 0.5f * lw;
    const float s = r.width - 2 * m;
    // Reached by an empty rectangle, or by a given line width of about 0.54 of the rectangle's
    // width or more, which leaves no room for the mark.
    if (s <= 0)
        return;
    // Without a colour the mark takes whatever pen colour the painter has.
    if (color)
        painter.setColor(*color);
    const float x0 = r.x + m, y0 = r.y + 1.06f * m, q = r.height - 2 * 1.06f * m;
    Path path;
    // Starts at the upper right tip, goes down to the low point at 28 percent of the width, then
    // back up to the short left end.
    path.begin({x0 + s, y0}, PathOutlined);
    path.lineTo({x0 + 0.28f * s, y0 + q});
    path.lineTo({x0, y0 + 0.69f * q});
    path.end(PathOpen);
    painter.drawPath(path, lw, EdgeRounded);
}

void DrawHorArrow(Painter& painter, Rect r, bool right)
{
    if (r.width <= 0 || r.height <= 0)
        return;
    // The triangle is filled, not stroked, so the pen colour has to be copied to the brush; the
    // brush keeps it afterwards.
    painter.brushFromPen();
    const int n = int(r.height);
    // The arrow is half as deep as it is high, rounded up, and centred across with a whole-pixel
    // shift: a rectangle 10 wide and 9 high gives a depth of 5, a shift of 2 and a tip at height
    // 4.5.
    const int a = (n + 1) / 2;
    const float x0 = r.x + std::trunc((r.width - float(a)) * 0.5f);
    const float mid = r.y + float(n) * 0.5f;
    if (right)
        fillTriangle(painter, {x0, r.y}, {x0 + float(a), mid}, {x0, r.y + r.height});
    else
        fillTriangle(painter, {x0 + float(a), r.y}, {x0, mid}, {x0 + float(a), r.y + r.height});
}

void DrawColorRect(Painter& painter, Rect r, Color color, std::optional<Color> border,
                   std::optional<Color> background, float radius)
{
    if (border) {
        painter.setColor(*border);
    } else {
        // With no border given, one is derived: from the colour itself on a bright background,
        // otherwise a grey from the darker of the colour and the background. Brightness 800 behind
        // and 400 in front give min(100, 50) * 0.8, a grey of 40. A missing background counts as
        // white.
        const Color g = background.value_or(OpaqueRgb(255, 255, 255));
        const int bg = Brightness(g);
        if (bg > 1023)
            painter.setColor(color.brighter(0.8));
        else
            painter.setColor(OpaqueGrey(int(0.8 * std::min(bg / 8, Brightness(color) / 8))));
    }
    painter.setFillColor(color);
    DrawRoundedRect(painter, r, radius);
}

void DrawColorMenuItem(Painter& painter, Rect r, std::string_view name,
                       std::function<Color(std::string_view)> colorOf)
{
    // The left and top are held at zero or above while the right and bottom edges stay. A row 100
    // wide and 20 high at the origin gets a square column of 20 for the swatch, and the text
    // starts at 20.
    const float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    const float w0 = std::max(r.x + r.width - x0, 0.0f), h0 = r.y + r.height - y0;
    const float s = std::trunc(r.height);
    const float sw = std::min(w0, s), sh = std::max(h0, 0.0f);
    // The name is drawn before the swatch because DrawColorRect changes the pen colour; this way
    // it appears in the colour the caller set. Without colorOf the column stays blank but the text
    // keeps its indent.
    painter.drawText({x0 + sw, y0, std::max(w0 - sw, 0.0f), sh}, name, Left);
    if (!colorOf)
        return;
    // The swatch is inset by a fifth of the row height, in whole pixels: height 20 gives 4, and a
    // swatch of 12 by 12.
    const float k = std::trunc(s * 0.2f);
    DrawColorRect(painter, {x0, y0 + k, sw - 2 * k, sh - 2 * k}, colorOf(name), std::nullopt, std::nullopt, 0);
}

// ---- Lines and frames ------------------------------------------------------

void DrawHorLine(Painter& painter, Rect rect, double fraction, Color color)
{
    const Rect r = clippedToOrigin(rect);
    const float lw = float(painter.lineWidth());
    // The line is filled as a rectangle at whole offsets, centred both ways, and the pen is left
    // alone. With 100 by 9, a line of 1 and fraction 0.5, dy is 4 and dx is 25, so it covers 25 to
    // 75 across and 4 to 5 down. The last min keeps a thick line inside a low rectangle.
    const float dy = float(int(std::max(r.height - lw, 0.0f) * 0.5f));
    const float dx = float(int((1 - fraction) * r.width * 0.5));
    const float top = std::min(r.height, dy);
    painter.fillRect({r.x + dx, r.y + top, r.width - 2 * dx, std::min(r.height - top, lw)}, color);
}

void DrawVerLine(Painter& painter, Rect rect, double fraction, Color color)
{
    const Rect r = clippedToOrigin(rect);
    const float lw = float(painter.lineWidth());
    // DrawHorLine turned on its side: here the fraction shortens the height.
    const float dx = float(int(std::max(r.width - lw, 0.0f) * 0.5f));
    const float dy = float(int((1 - fraction) * r.height * 0.5));
    const float left = std::min(r.width, dx);
    painter.fillRect({r.x + left, r.y + dy, std::min(r.width - left, lw), r.height - 2 * dy}, color);
}

void DrawFrame(Painter& painter, Rect r, Color topLeft, Color bottomRight)
{
    const LineMetrics ln = lineOf(painter);
    const float w = float(ln.l);
    painter.setColor(topLeft);
    painter.drawLine({r.x + ln.h, r.y}, {r.x + ln.h, r.y + r.height}, w);
    painter.drawLine({r.x, r.y + ln.h}, {r.x + r.width, r.y + ln.h}, w);
    // The second pair is drawn over the first, so the top right and bottom left corners take the
    // bottomRight colour. That colour also stays set as the pen.
    painter.setColor(bottomRight);
    painter.drawLine({r.x + r.width - ln.h, r.y}, {r.x + r.width - ln.h, r.y + r.height}, w);
    painter.drawLine({r.x, r.y + r.height - ln.h}, {r.x + r.width, r.y + r.height - ln.h}, w);
}

void DrawFrame(Painter& painter, Rect r, Color color) { DrawFrame(painter, r, color, color); }

void DrawCorners(Painter& painter, Rect r, int length)
{
    const LineMetrics ln = lineOf(painter);
    const float w = float(ln.l), len = float(length);
    // Full side lines are drawn with the band between the corners clipped out: height 20 and
    // length 5 leave 0 to 5 and 15 to 20. The top and bottom lines need a band running the other
    // way, so this clip is cancelled before the next is set.
    painter.clipInv(r, {r.x, r.y + len, r.width, r.height - 2 * len});
    painter.drawLine({r.x + ln.h, r.y}, {r.x + ln.h, r.y + r.height}, w);
    painter.drawLine({r.x + r.width - ln.h, r.y}, {r.x + r.width - ln.h, r.y + r.height}, w);
    painter.cancelClip();
    painter.clipInv(r, {r.x + len, r.y, r.width - 2 * len, r.height});
    painter.drawLine({r.x, r.y + ln.h}, {r.x + r.width, r.y + ln.h}, w);
    painter.drawLine({r.x, r.y + r.height - ln.h}, {r.x + r.width, r.y + r.height - ln.h}, w);
    painter.cancelClip();
}

// ---- Marks, arrows and gutters ---------------------------------------------

void DrawDash(Painter& painter, Rect r)
{
    const LineMetrics ln = lineOf(painter);
    // The middle is cut to a whole pixel before the offset is added: height 11 with a line of 1
    // gives 5 + 0.5, a sharp line covering 5 to 6.
    markHLine(painter, r, float(int(r.y + r.height * 0.5f)) + ln.o, ln);
}

void DrawMenuLines(Painter& painter, Rect r)
{
    const LineMetrics ln = lineOf(painter);
    const float c = r.y + r.height * 0.5f;
    // A whole distance keeps the three lines evenly spaced: height 12 gives 4, with lines at 2, 6
    // and 10.
    const float t = float(int(r.height / 3 + 0.5f));
    for (float y : {c - t, c, c + t})
        markHLine(painter, r, float(int(y)) + ln.o, ln);
}

void DrawCross(Painter& painter, Rect r)
{
    const LineMetrics ln = lineOf(painter);
    // The arms can be equal only when size and line width are both odd or both even. A size of 10
    // with a line of 1 is cut to 9, which puts the line at 4.5 with 4 pixels on either side. Just
    // the width is tested, so the rectangle should be square.
    if (int(r.width) % 2 != ln.l % 2) {
        r.width -= 1;
        r.height -= 1;
    }
    markHLine(painter, r, float(int(r.y + r.height * 0.5f)) + ln.o, ln);
    markVLine(painter, r, float(int(r.x + r.width * 0.5f)) + ln.o, ln);
}

void DrawX(Painter& painter, Rect r, std::optional<float> width)
{
    const float s = painter.scaleUIX();
    // The inset and the default stroke follow the interface scale, not the size of the rectangle.
    const float d = 0.21f * s;
    Path path;
    path.begin({r.x + d, r.y + d}, PathOutlined);
    path.lineTo({r.x + r.width - d, r.y + r.height - d});
    // Starts the second stroke within the same path, so one drawPath call paints both diagonals.
    path.moveTo({r.x + d, r.y + r.height - d});
    path.lineTo({r.x + r.width - d, r.y + d});
    path.end(PathOpen);
    painter.drawPath(path, width.value_or(2 * s), EdgeSquare);
}

void DrawMenuDots(Painter& painter, Rect r, Color color)
{
    const float radius = r.height / 10;
    const float cx = std::floor(r.x + r.width * 0.5f), cy = std::floor(r.y + r.height * 0.5f);
    // Height 20 gives a radius of 2 and a distance of 7: the dots are centred at 3, 10 and 17.
    const float g = float(int(r.height / 3 + 0.5f));
    painter.setFillColor(color);
    for (float y : {cy - g, cy, cy + g})
        painter.fillCircle({cx, y}, radius, radius);
    // A fill colour the caller had set before is gone after this; it must be set again for further
    // filled shapes.
    painter.setNoFill();
}

void DrawPartialCheck(Painter& painter, Rect r, Color color)
{
    // The inset comes from the width alone and is used on all four sides: a box of 16 by 16 gives
    // 4, leaving a square of 8.
    painter.fillRect(deflated(r, std::floor(0.3f * r.width)), color);
}

void DrawVerArrow(Painter& painter, Rect r, bool down, std::optional<bool> filled)
{
    if (r.width <= 0 || r.height <= 0)
        return;
    const int m = int(r.width);
    // The arrow is half as high as it is wide, rounded up, and centred vertically by whole pixels:
    // 9 wide and 15 high gives a height of 5 and an offset of 5.
    const int ah = (m + 1) / 2;
    const float t = float(int((r.height - float(ah)) * 0.5f));
    // Unless the caller decides, arrows up to 4 pixels wide are set pixel by pixel below, and
    // wider ones are filled as a triangle.
    if (filled.value_or(m > 4)) {
        painter.brushFromPen();
        const float mid = r.x + float(m) * 0.5f;
        if (down)
            fillTriangle(painter, {r.x, r.y + t}, {mid, r.y + t + float(ah)}, {r.x + r.width, r.y + t});
        else
            fillTriangle(painter, {r.x, r.y + t + float(ah)}, {mid, r.y + t}, {r.x + r.width, r.y + t + float(ah)});
        return;
    }
    for (int i = 0; i < m; ++i) {
        // The number of pixels in column i, rising to the middle and falling again: 1, 2, 1 for a
        // width of 3 and 1, 2, 2, 1 for 4. A down arrow stacks them from its top row, an up arrow
        // from its bottom row.
        const int n = i < m / 2 ? i + 1 : m - i;
        const float x = float(int(float(i) + r.x)) + 0.5f;
        for (int k = 0; k < n; ++k) {
            const float y = down ? r.y + t + float(k) : r.y + t + float(ah - 1 - k);
            painter.drawPixel({x, y}, 1);
        }
    }
}

void DrawHorGutter(Painter& painter, Rect r, bool right, std::optional<float> width)
{
    // The size comes from the width alone; the height is ignored. Width 16 gives b 8 and q 4, so a
    // right arrow has its open ends at x 4 and its tip at 12, over a height of 16. For left, the
    // two x positions change places.
    const int b = int(r.width * 0.5f), q = b / 2;
    const float w = width.value_or(0.8f * painter.scaleUIX());
    const float outer = float(int(right ? r.x + float(q) : r.x + float(q + b)));
    const float tip = float(int(right ? r.x + float(q + b) : r.x + float(q)));
    const float y0 = float(int(r.y)), y1 = float(int(r.y + float(2 * b))), ym = float(int(r.y + float(b)));
    painter.drawLine({outer, y0}, {tip, ym}, w);
    painter.drawLine({outer, y1}, {tip, ym}, w);
}

void DrawVerGutter(Painter& painter, Rect r, bool down, std::optional<float> width)
{
    // The same figure as DrawHorGutter turned by a quarter, again sized by the width alone.
    const int b = int(r.width * 0.5f), q = b / 2;
    const float w = width.value_or(0.8f * painter.scaleUIX());
    const float x0 = float(int(r.x)), x1 = float(int(r.x + float(2 * b))), xm = float(int(r.x + float(b)));
    const float outer = float(int(down ? r.y + float(q) : r.y + float(q + b)));
    const float tip = float(int(down ? r.y + float(q + b) : r.y + float(q)));
    painter.drawLine({x0, outer}, {xm, tip}, w);
    painter.drawLine({x1, outer}, {xm, tip}, w);
}

// ---- Backgrounds and images ------------------------------------------------

void DrawSelectionBackground(Painter& painter, Rect r, Color color, bool first, bool last)
{
    painter.setFillColor(color);
    const float radius = 4.2f * painter.scaleUIX();
    // Only the outer ends of a run of selected rows are rounded: the first row at its top, the
    // last at its bottom, a single row all round. Rows between them are plain, so that the run
    // looks like one block.
    if (ChromePlatformVersion() < 1100 || radius == 0 || (!first && !last)) {
        painter.fillRect(r);
    } else if (first && last) {
        painter.fillRoundedRect(r, radius);
    } else {
        painter.drawPath(first ? TopRoundedPath(r, radius) : BottomRoundedPath(r, radius), 0, EdgeSquare);
    }
}

void DrawToolImage(Painter& painter, Rect r, const Image& image, bool enabled,
                   std::optional<std::pair<Color, Color>> colors)
{
    const float x = std::floor(r.x), y = std::floor(r.y);
    // The edges are snapped, not the size: x 1.6 with width 16 starts at 1, and its right edge
    // 17.6 becomes 18, giving a width of 17.
    const Rect snapped{x, y, std::round(r.x + r.width) - x, std::round(r.y + r.height) - y};
    if (!colors) {
        if (enabled)
            painter.drawImage(snapped, image, 1.0f);
        else
            painter.drawImageGrayscale(snapped, image, 0.25f);
        return;
    }
    Color second = colors->second;
    // Just the second colour is turned to grey for a disabled image; the first is passed on
    // unchanged.
    if (!enabled) {
        const int grey = Color::grayscale(second.red(), second.green(), second.blue());
        second.setRgb(grey, grey, grey);
    }
    painter.drawImageAltered(snapped, image, enabled ? 1.0f : 0.25f, colors->first, second);
}

// ---- Value displays --------------------------------------------------------

void DrawSlider(Painter& painter, Rect r, Color start, Color end, Color empty, int min, int max, int value,
                bool reversed)
{
    // A value of -1 means there is none and leaves the rectangle unpainted, even if the range
    // contains -1.
    if (max < min || value == -1 || r.height <= 0)
        return;
    const float f = valueFraction(min, max, value);
    const float l = r.width - 1;
    // The length of the empty part. With width 101 and a value halfway, it is 50 of 100; at the
    // minimum it is 100, so one unit of the gradient still shows.
    const float k = float(int(l - f * l));
    // The gradient spans the whole bar and the empty part is painted over it, so a colour keeps
    // its place as the value moves. This order must stay.
    painter.fillGradient(r, reversed ? end : start, reversed ? start : end, Horizontal);
    if (reversed)
        painter.fillRect({r.x, r.y, k, r.height}, empty);
    else
        painter.fillRect({r.x + r.width - k, r.y, k, r.height}, empty);
}

void DrawSpot(Painter& painter, Rect r, Color color, int min, int max, int value, int size)
{
    if (size <= 0 || max < min)
        return;
    const float f = valueFraction(min, max, value);
    // Centres the spot on the value's position, then pushes it back inside: width 100, size 9 at
    // the maximum gives 96, which is moved to 91. The left limit is applied last, so a spot wider
    // than the bar starts at its left edge.
    float left = float(int((r.x + r.width - r.x) * f + r.x - float(unsigned(size) / 2)));
    const float right = r.x + r.width;
    if (left + float(size) > right)
        left -= left + float(size) - right;
    if (left < r.x)
        left = r.x;
    painter.fillRect({left, r.y, float(size), r.height}, color);
}

void DottedFill(Painter& painter, Rect r, Color outside, Color inside, int min, int max, int from, int to,
                int dot, int gap)
{
    const int d = dot < 2 ? 1 : dot;
    const int step = gap < 1 ? d : d + gap;
    // Rounded up, so a part step at the end still gets a dot: dot 3 and gap 1 make a step of 4,
    // and a width of 21 gives 6 dots.
    const int n = (step + int(r.width) - 1) / step;
    if (n < 1)
        return;
    // A -1 at either end means no range, and every dot takes the outside colour.
    const bool ranged = from != -1 && to != -1;
    // The value becomes a dot index, rounded down: the middle of the range with 5 dots gives 0.5 *
    // 4, dot 2.
    const int k1 = ranged ? int(valueFraction(min, max, from) * float(n - 1)) : 0;
    const int k2 = ranged ? int(valueFraction(min, max, to) * float(n - 1)) : 0;
    for (int j = 0; j < n; ++j) {
        bool in = false;
        // With from above to, the range wraps round the ends: k1 4 and k2 1 mark dots 0 and 1 and
        // those from 4 on, leaving 2 and 3 outside.
        if (ranged)
            in = from <= to ? (k1 <= j && j <= k2) : !(k2 < j && j < k1);
        painter.fillRect({r.x + float(j * step), r.y, float(d), r.height}, in ? inside : outside);
    }
}

// ---- Text ------------------------------------------------------------------

void DrawItemWithFilter(Painter& painter, Rect r, std::string_view text, std::string_view filter, bool setColors,
                        Color color)
{
    // An empty filter is treated as no match, so the text is drawn in one piece.
    const int p = filter.empty() ? -1 : qv::l_ifind(text, filter);
    if (setColors)
        painter.setColor(color);
    if (p < 0) {
        painter.drawText(r, text, Left);
        return;
    }
    const auto [hue, saturation, lightness] = PlatformAccentColor().toHSL();
    (void)saturation;
    (void)lightness;
    // Only the hue follows the platform's accent colour; saturation and lightness are fixed.
    const Color highlight = Color::fromHSL(hue, 1.0f, 0.41f);
    const size_t at = size_t(p);
    const size_t len = std::min(filter.size(), text.size() - at);
    // Filter "Note" in "Blue Note" is found at 5 and gives "Blue ", "Note" and an empty last
    // piece.
    const std::string_view pieces[3] = {text.substr(0, at), text.substr(at, len), text.substr(at + len)};
    float x = r.x;
    for (int i = 0; i < 3; ++i) {
        // When setColors is false, all pieces keep the caller's pen colour and the match does not
        // stand out.
        if (setColors)
            painter.setColor(i == 1 ? highlight : color);
        painter.drawText({x, r.y, r.x + r.width - x, r.height}, pieces[i], Left);
        // Each piece starts where the measured width of the one before ends, and gets just the
        // space left in the rectangle.
        x += painter.getTextWidthF(pieces[i]);
    }
}

// ---- Named symbols ---------------------------------------------------------

void DrawSymbol(const std::string& name, Painter& painter, Rect r, Color color)
{
    // Set before the name is looked at, because most shapes draw with the pen or copy it to the
    // brush. An unknown name paints nothing but still leaves this colour set.
    painter.setColor(color);
    const float s = painter.scaleUIX();
    if (name == "symbol:arrow-up") {
        DrawVerArrow(painter, r, false);
    } else if (name == "symbol:arrow-down") {
        DrawVerArrow(painter, r, true);
    } else if (name == "symbol:arrow-left" || name == "symbol:arrow-right") {
        if (r.width <= 0 || r.height <= 0)
            return;
        painter.brushFromPen();
        // The same geometry as DrawHorArrow; a change to one should be made in both to keep the
        // arrows alike.
        const int k = int(r.height);
        const int a = (k + 1) / 2;
        const float x0 = r.x + float(int((r.width - float(a)) * 0.5f));
        const float mid = r.y + float(k) * 0.5f;
        if (name == "symbol:arrow-left")
            fillTriangle(painter, {x0 + float(a), r.y}, {x0, mid}, {x0 + float(a), r.y + r.height});
        else
            fillTriangle(painter, {x0, r.y}, {x0 + float(a), mid}, {x0, r.y + r.height});
    } else if (name == "symbol:gutter-up") {
        DrawVerGutter(painter, r.squared(), false, 0.8f * s);
    } else if (name == "symbol:gutter-down") {
        DrawVerGutter(painter, r.squared(), true);
    } else if (name == "symbol:cross") {
        // DrawCross corrects both sides after testing just the width, so it is given a square.
        DrawCross(painter, r.squared());
    } else if (name == "symbol:dash") {
        DrawDash(painter, r);
    } else if (name == "symbol:menu-lines") {
        DrawMenuLines(painter, r);
    } else if (name == "symbol:menu-dots") {
        DrawMenuDots(painter, r, color);
    } else if (name == "symbol:x") {
        DrawX(painter, r.squared());
    } else if (name == "symbol:record") {
        painter.brushFromPen();
        painter.fillCircle(r.squared());
    } else if (name == "symbol:play") {
        const Rect q = r.squared();
        painter.brushFromPen();
        fillTriangle(painter, {q.x, q.y}, {q.x + q.width, q.y + q.height * 0.5f}, {q.x, q.y + q.height});
    } else if (name == "symbol:stop") {
        painter.fillRect(r.squared(), color);
    }
}

// ---- Point lists -----------------------------------------------------------

std::vector<Point> make_rect(Rect r)
{
    // Clockwise on screen from the top left, with y growing downwards; the first point is not
    // repeated at the end.
    return {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
}

std::vector<Point> make_trapezoid(Rect r, float top, float bottom)
{
    // The insets apply at both sides of their edge: width 100 with top 10 and bottom 0 gives a top
    // edge from 10 to 90 and a full bottom edge. The points run down the left side first, the
    // opposite way round to make_rect.
    return {{r.x + top, r.y}, {r.x + bottom, r.y + r.height}, {r.x + r.width - bottom, r.y + r.height},
            {r.x + r.width - top, r.y}};
}

} // namespace ui
