// The drawing vocabulary of the painter and the pixel-aligned segments of
// paths, built on the painter's and the path's own operations.
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/Path.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct ArcGeometry
{
    Point centre;
    Point start;
};

// Angles are degrees counter-clockwise from three o'clock; the sine is subtracted because y grows
// downward. The circle is centred and limited by the shorter side: a 100 by 60 rect at the origin
// with start 90 gives radius 30, centre (50, 30) and start point (50, 0).
ArcGeometry arcGeometry(Rect r, float start)
{
    const float radius = std::min(r.width, r.height) * 0.5f;
    const Point c{r.x + r.width / 2, r.y + r.height / 2};
    const double a = double(start) * kPi / 180.0;
    return {c, {float(c.x + radius * std::cos(a)), float(c.y - radius * std::sin(a))}};
}

// A line of odd width covers whole pixels only when centred on a pixel's middle, so width 1 gives
// 0.5 and width 2 gives 0.
float pixelOffset(int lineWidth) { return (lineWidth & 1) ? 0.5f : 0.0f; }

} // namespace

void Painter::drawHLine(float y, float x1, float x2, float width) { drawLine({x1, y}, {x2, y}, width); }

void Painter::drawVLine(float x, float y1, float y2, float width) { drawLine({x, y1}, {x, y2}, width); }

void Painter::drawArc(Rect rect, float start, float sweep, float width, EdgeStyle style)
{
    const ArcGeometry g = arcGeometry(rect, start);
    Path path;
    path.begin(g.start, PathOutlined);
    // arcTo counts positive degrees clockwise, so the counter-clockwise sweep is negated. The
    // radius is not passed: arcTo takes it from the current point, which begin has put on the
    // circle.
    path.arcTo(-sweep, g.centre);
    path.end(PathOpen);
    drawPath(path, width, style);
}

void Painter::drawPolygon(std::span<const Point> points, float width)
{
    if (points.empty())
        return;
    Path path;
    path.begin(points[0], PathFilled);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.end(PathClosed);
    drawPath(path, width, EdgeSquare);
}

void Painter::drawRoundedPolygon(std::span<const Point> points, float width, float radius)
{
    const size_t n = points.size();
    if (n < 2)
        return;
    const Point p0 = points[0], p1 = points[1];
    const float len = std::hypot(p0.x - p1.x, p0.y - p1.y);
    // The outline starts on the edge before p1, `radius` away from it but no further than the
    // edge's middle: radius 10 on an edge of length 15 gives 0.5, not 0.67. Coincident points also
    // take 0.5, which avoids a division by zero.
    const float u = len > 0 ? std::min(radius / len, 0.5f) : 0.5f;
    Path path;
    path.begin({p1.x + (p0.x - p1.x) * u, p1.y + (p0.y - p1.y) * u}, PathFilled);
    // Goes round the corners from points[1] to points[0], wrapping by modulo; three points give
    // the triples 0 1 2, 1 2 0 and 2 0 1.
    for (size_t i = 1; i <= n; ++i)
        AddRoundedCorner(path, points[i - 1], points[i % n], points[(i + 1) % n], radius);
    path.end(PathClosed);
    drawPath(path, width, EdgeSquare);
}

void Painter::drawPie(Rect rect, float start, float sweep, float width)
{
    const ArcGeometry g = arcGeometry(rect, start);
    Path path;
    path.begin(g.centre, PathFilled);
    // The line to the rim must come before the arc, since an arc started at the centre would have
    // radius zero. Closing the path draws the second straight edge.
    path.lineTo(g.start);
    path.arcTo(-sweep, g.centre);
    path.end(PathClosed);
    drawPath(path, width, EdgeSquare);
}

void Painter::draw3dText(Rect rect, std::string_view text, TextAlign align, Color color, DrawTextOptions options)
{
    // Whole pixels only: scale 1.5 shifts the shadow by 1. The shadow is drawn first so that the
    // text covers it, and `color` stays set on the painter afterwards.
    const float d = std::trunc(scaleUIX());
    setColor(BlackAlpha(0.5019608f));
    drawText({rect.x + d, rect.y + d, rect.width, rect.height}, text, align, options);
    setColor(color);
    drawText(rect, text, align, options);
}

void Painter::drawTextAt(Point p, std::string_view text)
{
    const float w = std::ceil(getTextWidthF(text));
    drawText({p.x, p.y, w, float(getFontHeight())}, text, TextAlign(Left | Top));
}

int Painter::getTextWidth(std::string_view text) { return int(std::ceil(getTextWidthF(text))); }

void Painter::drawImageAt(Point p, const Image& image, float opacity, float scale)
{
    const Size s = image.imageSize();
    drawImage({p.x, p.y, s.width * scale, s.height * scale}, image, opacity);
}

void Painter::drawDropShadow(std::function<void(Painter&, Rect)> paint, Rect r, Point offset, float blur,
                             float opacity)
{
    drawDropShadow(std::move(paint), r, offset, blur, BlackAlpha(opacity));
}

void Path::addHLine(const Scaler& scaler, int y, int x1, int x2)
{
    const int l = scaler.lineWidth();
    const float h = float(l) * 0.5f, o = pixelOffset(l);
    // Both end pixels are covered and the order of x1 and x2 does not matter: width 1 with y 5 and
    // x from 2 to 8 runs from (2, 5.5) to (9, 5.5).
    moveTo({float(std::min(x1, x2)) - h + o, float(y) + o});
    lineTo({float(std::max(x1, x2)) + h + o, float(y) + o});
}

void Path::addVLine(const Scaler& scaler, int x, int y1, int y2)
{
    const int l = scaler.lineWidth();
    const float h = float(l) * 0.5f, o = pixelOffset(l);
    moveTo({float(x) + o, float(std::min(y1, y2)) - h + o});
    lineTo({float(x) + o, float(std::max(y1, y2)) + h + o});
}

} // namespace ui
