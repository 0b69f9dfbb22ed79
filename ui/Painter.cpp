/*
 * Turns shapes, images and text into calls on the drawing surface that the installed backend made
 * for the painter. Pen and brush live in the painter and travel with each fill or stroke, while
 * clip, transform and dash pattern live in the surface; save and cancelClip therefore leave pen
 * and brush alone. Shapes are first built as paths, then sent on one sub-path at a time. Without a
 * surface the pen and brush setters still work, but nothing reaches a screen or bitmap. Each save,
 * clip or clipInv needs its own cancelClip.
 */
#include "ui/Painter.h"

#include "ui/Image.h"
#include "ui/Path.h"
#include "ui/SVG_Document.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

namespace {

PainterBackend& backend()
{
    // Built on first call, so a backend can be installed even while other files' statics are being
    // initialised.
    static PainterBackend b;
    return b;
}

bool hasArea(Rect r)
{
    // A NaN width or height fails the comparison too and counts as no area.
    return r.width > 0 && r.height > 0;
}

Color opaqueWhite()
{
    Color c;
    c.setRgb(255, 255, 255).setAlpha(255);
    return c;
}

Path rectPath(Rect r)
{
    Path p;
    p.begin({r.x, r.y}, PathFilled);
    p.lineTo({r.x + r.width, r.y});
    p.lineTo({r.x + r.width, r.y + r.height});
    p.lineTo({r.x, r.y + r.height});
    p.end(PathClosed);
    return p;
}

Path roundedRectPath(Rect r, float radius)
{
    // The radius is held to half the shorter side so that neighbouring arcs cannot overlap: a 100
    // x 20 rect asked for radius 15 gets 10. A negative radius becomes 0 and takes the plain
    // rectangle below.
    radius = std::max(0.0f, std::min(radius, std::min(r.width, r.height) / 2));
    if (radius <= 0)
        return rectPath(r);
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    Path p;
    p.begin({x0 + radius, y0}, PathFilled);
    p.lineTo({x1 - radius, y0});
    // Each arc is given by its sweep and the centre of its corner circle, and begins where the
    // line before it ended. The outline runs clockwise on the screen, so the sides and corners
    // must stay in this order.
    p.arcTo(90, {x1 - radius, y0 + radius});
    p.lineTo({x1, y1 - radius});
    p.arcTo(90, {x1 - radius, y1 - radius});
    p.lineTo({x0 + radius, y1});
    p.arcTo(90, {x0 + radius, y1 - radius});
    p.lineTo({x0, y0 + radius});
    p.arcTo(90, {x0 + radius, y0 + radius});
    p.end(PathClosed);
    return p;
}

// Four cubic quarter curves (the usual 0.5523 control distance).
Path ellipsePath(Point c, float rx, float ry)
{
    constexpr float k = 0.5522847f;
    const float kx = rx * k, ky = ry * k;
    Path p;
    p.begin({c.x + rx, c.y}, PathFilled);
    // bezierTo takes the end point first, then the two control points. The four curves go from the
    // rightmost point through the bottom, left and top back to the start.
    p.bezierTo({c.x, c.y + ry}, {c.x + rx, c.y + ky}, {c.x + kx, c.y + ry});
    p.bezierTo({c.x - rx, c.y}, {c.x - kx, c.y + ry}, {c.x - rx, c.y + ky});
    p.bezierTo({c.x, c.y - ry}, {c.x - rx, c.y - ky}, {c.x - kx, c.y - ry});
    p.bezierTo({c.x + rx, c.y}, {c.x + kx, c.y - ry}, {c.x + rx, c.y - ky});
    p.end(PathClosed);
    return p;
}

std::shared_ptr<const Gradient> makeGradient(Point a, Point b, std::vector<GradientStop> stops)
{
    auto g = std::make_shared<Gradient>();
    g->start = a;
    g->end = b;
    g->stops = std::move(stops);
    return g;
}

} // namespace

PainterBackend SetPainterBackend(PainterBackend next)
{
    // Painters that already exist keep the surface they were constructed with; only later ones use
    // the new backend.
    return std::exchange(backend(), std::move(next));
}

Painter::Painter()
{
    // Calling an empty std::function throws, so a missing backend is tested for first and leaves
    // m_d null, which the methods below check.
    if (backend())
        m_d = backend()();
}

// Defined out of line because PainterPrivate is still incomplete where the class is declared, and
// unique_ptr needs the full type to delete it.
Painter::~Painter() = default;

float Painter::scaleUIX() const
{
    // The scaler is borrowed, not owned: it has to stay alive while the painter may ask it, or be
    // replaced through bindScaler.
    return m_scaler ? m_scaler->scaleUIX() : 1.0f;
}

float Painter::scaleDPI() const
{
    return 1.0f;
}

// ---- Binding ---------------------------------------------------------------

void Painter::beginDraw()
{
    if (m_d)
        m_d->beginDraw();
}

void Painter::endDraw()
{
    if (m_d)
        m_d->endDraw();
}

void Painter::createMemoryPainter(Window* window, std::optional<Size> size)
{
    // Set before the surface check, so that a painter without a backend still scales like its
    // window.
    m_window = window;
    m_scaler = window;
    if (!m_d)
        return;
    // An explicit size wins over the window's content size. A null window is never dereferenced,
    // here or in the translucency test below.
    const Size s = size ? *size : window ? m_d->windowContentSize(*window) : Size{};
    m_d->createMemory(s, window && m_d->isWindowTranslucent(*window));
}

void Painter::blit(Painter& source, Rect r)
{
    if (m_d && source.m_d && source.m_d->isMemory())
        m_d->blit(*source.m_d, r);
}

void Painter::clearMemory(Color color)
{
    if (!m_d || !m_d->isMemory())
        return;
    const Size s = m_d->memorySize();
    const Rect r{0, 0, s.width, s.height};
    // For a translucent bitmap the colour argument is ignored.
    if (m_d->isAcrylic())
        m_d->clearRect(r);
    else
        fillRect(r, color);
}

void Painter::bindScaler(Scaler* scaler)
{
    m_scaler = scaler;
}

void* Painter::handle() const
{
    return m_d ? m_d->handle() : nullptr;
}

// ---- Pen and brush ---------------------------------------------------------

void Painter::setColor(Color color)
{
    m_pen = color;
}

void Painter::setFillColor(Color color)
{
    m_brush = color;
}

void Painter::setNoFill()
{
    m_brush = std::monostate{};
}

void Painter::penFromBrush()
{
    m_pen = m_brush;
}

void Painter::brushFromPen()
{
    m_brush = m_pen;
}

void Painter::setHorizontalGradient(Rect r, Color c1, Color c2)
{
    // The end points come from r, not from the shape filled later: with r at x 10 and 100 wide,
    // the colours run from x 10 to 110 whatever is painted.
    m_brush = makeGradient({r.x, r.y}, {r.x + r.width, r.y}, {{0, c1}, {1, c2}});
}

void Painter::setVerticalGradient(Rect r, Color c1, Color c2)
{
    m_brush = makeGradient({r.x, r.y}, {r.x, r.y + r.height}, {{0, c1}, {1, c2}});
}

void Painter::setVerticalGradient(Rect r, float split, Color c1, Color c2, Color c3, Color c4)
{
    // Two stops at the same location make the hard step. With split 0.4 and r 50 high, c1 blends
    // to c2 over the first 20 points and c3 to c4 over the other 30.
    m_brush = makeGradient({r.x, r.y}, {r.x, r.y + r.height}, {{0, c1}, {split, c2}, {split, c3}, {1, c4}});
}

void Painter::setLineStyle(LineStyle style)
{
    if (!m_d)
        return;
    // Lengths alternate between drawn and skipped: 1 on and 2 off for dotted, 4 on and 2 off for
    // dashed. Any other style passes an empty list, which clears the pattern.
    static const double dotted[] = {1, 2};
    static const double dashed[] = {4, 2};
    if (style == DottedLine)
        m_d->setDash(dotted);
    else if (style == DashedLine)
        m_d->setDash(dashed);
    else
        m_d->setDash({});
}

// ---- Graphics state --------------------------------------------------------

void Painter::save()
{
    if (m_d)
        m_d->save();
}

void Painter::cancelClip()
{
    // Pops one state, so a translate, rotate or dash pattern set since the matching push is undone
    // along with the clip.
    if (m_d)
        m_d->restore();
}

void Painter::clip(Rect r)
{
    if (m_d) {
        // The save has to come first: it keeps the wider clip that cancelClip later brings back.
        m_d->save();
        m_d->clip(r);
    }
}

void Painter::clipInv(Rect outer, Rect inner)
{
    if (m_d) {
        m_d->save();
        m_d->clipInv(outer, inner);
    }
}

void Painter::translate(float dx, float dy)
{
    if (m_d)
        m_d->translate(dx, dy);
}

void Painter::rotate(float degrees, Point centre)
{
    // The surface takes radians: 90 degrees become about 1.5708.
    if (m_d)
        m_d->rotate(degrees * 3.1415927f / 180.0f, centre);
}

// ---- Shapes ----------------------------------------------------------------

void Painter::fillShape(const Path& path, const Brush& brush)
{
    // The brush is a parameter so that callers can fill with the pen or a one-off colour without
    // touching m_brush. The fill mode of a sub-path is not looked at here, unlike in drawPath.
    if (m_d)
        for (const auto& sub : path.subPaths())
            m_d->fillPath(sub, brush);
}

void Painter::drawShape(const Path& path, float width)
{
    if (!m_d)
        return;
    for (const auto& sub : path.subPaths()) {
        // Filled before stroked, because the stroke is centred on the outline: with width 4, its
        // inner 2 points would otherwise be covered by the fill.
        m_d->fillPath(sub, m_brush);
        if (width > 0)
            m_d->strokePath(sub, m_pen, width, false);
    }
}

void Painter::drawPixel(Point p, float size)
{
    // Truncation goes toward zero, so 3.7 becomes 3 and -0.5 becomes 0. Larger squares keep their
    // fractional position.
    if (size <= 1) {
        p.x = std::trunc(p.x);
        p.y = std::trunc(p.y);
    }
    if (!hasArea({p.x, p.y, size, size}))
        return;
    PainterSaver saver(this);
    fillShape(rectPath({p.x, p.y, size, size}), m_pen);
}

void Painter::drawLine(Point a, Point b, float width)
{
    if (!m_d || width == 0)
        return;
    Path p;
    p.begin(a, PathOutlined);
    p.lineTo(b);
    // The path has exactly one sub-path, opened by begin, so front() is valid. It is never closed
    // and never filled.
    m_d->strokePath(p.subPaths().front(), m_pen, width, false);
}

void Painter::drawRect(Rect r, float width)
{
    if (hasArea(r))
        drawShape(rectPath(r), width);
}

void Painter::drawRoundedRect(Rect r, float width, float radius)
{
    if (hasArea(r))
        drawShape(roundedRectPath(r, radius), width);
}

void Painter::drawCircle(Rect r, float width)
{
    // The ellipse touches all four sides: a 40 x 20 rect at (10, 10) gives centre (30, 20) and
    // radii 20 and 10.
    if (hasArea(r))
        drawShape(ellipsePath({r.x + r.width / 2, r.y + r.height / 2}, r.width / 2, r.height / 2), width);
}

void Painter::drawCircle(Point c, float rx, float ry, float width)
{
    drawShape(ellipsePath(c, rx, ry), width);
}

void Painter::fillRect(Rect r)
{
    if (hasArea(r))
        fillShape(rectPath(r), m_brush);
}

void Painter::fillRect(Rect r, Color color)
{
    if (!hasArea(r))
        return;
    PainterSaver saver(this);
    // The colour goes in as a temporary brush, so the painter's own brush survives the call.
    fillShape(rectPath(r), Brush(color));
}

void Painter::fillRoundedRect(Rect r, float radius)
{
    if (hasArea(r))
        fillShape(roundedRectPath(r, radius), m_brush);
}

void Painter::fillRoundedRect(Rect r, float radius, Color color)
{
    if (!hasArea(r))
        return;
    PainterSaver saver(this);
    fillShape(roundedRectPath(r, radius), Brush(color));
}

void Painter::fillCircle(Rect r)
{
    if (hasArea(r))
        fillShape(ellipsePath({r.x + r.width / 2, r.y + r.height / 2}, r.width / 2, r.height / 2), m_brush);
}

void Painter::fillCircle(Point c, float rx, float ry)
{
    fillShape(ellipsePath(c, rx, ry), m_brush);
}

void Painter::fillGradient(Rect r, Color c1, Color c2, Direction d)
{
    if (!hasArea(r) || !m_d)
        return;
    const Point end = d == Horizontal ? Point{r.x + r.width, r.y} : Point{r.x, r.y + r.height};
    // The early return lies before this push, so every clip made here is matched by the cancelClip
    // below.
    clip(r);
    fillShape(rectPath(r), Brush(makeGradient({r.x, r.y}, end, {{0, c1}, {1, c2}})));
    cancelClip();
}

void Painter::drawPath(const Path& path, float width, EdgeStyle style)
{
    if (!m_d || path.isEmpty())
        return;
    const bool rounded = IsEdgeStyleRounded(style);
    for (const auto& sub : path.subPaths()) {
        // Sub-paths begun as outlined skip the fill, so open lines and closed areas can share one
        // path.
        if (sub.fill == PathFilled)
            m_d->fillPath(sub, m_brush);
        if (width > 0)
            m_d->strokePath(sub, m_pen, width, rounded);
    }
}

void Painter::drawDropShadow(std::function<void(Painter&, Rect)> paint, Rect r, Point offset, float blur,
                             Color color)
{
    if (!m_d || !paint)
        return;
    save();
    Brush pen = m_pen;
    Brush brush = m_brush;
    // The drawing only shapes a mask, so paint starts with solid white for pen and brush; the
    // visible tint is the colour given to endShadow.
    m_pen = opaqueWhite();
    m_brush = opaqueWhite();
    m_d->beginShadow(r, offset, blur);
    paint(*this, r);
    m_d->endShadow(color);
    m_pen = std::move(pen);
    m_brush = std::move(brush);
    // Pops the save made before beginShadow. Only one state is popped, so paint must undo each
    // save or clip it makes itself.
    cancelClip();
}

// ---- Images ----------------------------------------------------------------

void Painter::drawImageContent(Rect r, const Image& image, float opacity, int alter, Color from, Color to)
{
    ImagePrivate& ip = image.priv();
    // An image with a drawer paints itself through this painter, and does so even without a
    // surface. Only alter 2 hands it a colour, namely `to`.
    if (ip.drawer) {
        ip.drawer(*this, r, opacity, alter == 2 ? std::optional<Color>(to) : std::nullopt);
        return;
    }
    if (!m_d)
        return;
    Rect target = r;
    // The rect that render returns replaces r in the area check, the choice of bitmap and the
    // final draw.
    if (ip.svg_ && !ip.svg_->isNull())
        target = ip.svg_->render(r);
    if (!hasArea(target))
        return;
    const Bitmap* bmp = ip.bitmapFor(target.width, target.height);
    if (!bmp)
        return;
    // Declared outside the branches because bmp may point to it until drawBitmap has run.
    Bitmap altered;
    // The public wrappers choose the mode: 0 draws the bitmap as it is, 1 in greyscale, 2 with
    // `from` recoloured to `to`.
    if (alter == 1) {
        altered = GrayscaleBitmap(*bmp);
        bmp = &altered;
    } else if (alter == 2) {
        altered = RecolorBitmap(*bmp, from, to);
        bmp = &altered;
    }
    // Nearest neighbour only for whole-multiple enlargements.
    const long tw = long(target.width), th = long(target.height);
    // A 16 x 16 bitmap drawn at 32 x 32 leaves remainder 0 and uses nearest; at 40 x 40 the
    // remainder is 8 and it does not. Drawing at the bitmap's own size counts as a whole multiple.
    const bool nearest = target.width >= bmp->width && target.height >= bmp->height && tw % bmp->width == 0 &&
                         th % bmp->height == 0;
    m_d->drawBitmap(*bmp, {0, 0, float(bmp->width), float(bmp->height)}, target, opacity, nearest);
}

void Painter::drawImage(Rect r, const Image& image, float opacity)
{
    drawImageContent(r, image, opacity, 0, {}, {});
}

void Painter::drawImageGrayscale(Rect r, const Image& image, float opacity)
{
    drawImageContent(r, image, opacity, 1, {}, {});
}

void Painter::drawImageAltered(Rect r, const Image& image, float opacity, Color from, Color to)
{
    drawImageContent(r, image, opacity, 2, from, to);
}

void Painter::drawImagePortionAt(Point p, const Image& image, Rect portion, float opacity, float scale)
{
    // Two equal colours fail the recolouring test in the called method, so the bitmap is drawn
    // unaltered.
    drawImagePortionAlteredAt(p, image, portion, opacity, Color(), Color(), scale);
}

void Painter::drawImagePortionAlteredAt(Point p, const Image& image, Rect portion, float opacity, Color from,
                                        Color to, float scale)
{
    const ImagePrivate& ip = image.priv();
    // Portions are cut from the first bitmap only, so an image that has just a drawer paints
    // nothing here. The empty() test must precede front().
    if (!m_d || ip.bitmaps.empty() || ip.bitmaps.front().isEmpty() || !hasArea(portion))
        return;
    const Bitmap* bmp = &ip.bitmaps.front();
    Bitmap altered;
    // Recolouring needs a fully opaque `from` that differs from `to`; otherwise the copy is
    // skipped.
    if (from.alpha() == 255 && !(from == to)) {
        altered = RecolorBitmap(*bmp, from, to);
        bmp = &altered;
    }
    // The portion is in image points; the bitmap may hold more pixels.
    const float sx = ip.size.width > 0 ? bmp->width / ip.size.width : 1;
    const float sy = ip.size.height > 0 ? bmp->height / ip.size.height : 1;
    // For an image 16 points wide with a 32-pixel bitmap, sx is 2, so a portion at x 4 and 8 wide
    // reads 16 pixels from x 8. An image size of 0 gives a factor of 1.
    const Rect source{portion.x * sx, portion.y * sy, portion.width * sx, portion.height * sy};
    // The target is measured in points from the portion and scale alone, so a denser bitmap adds
    // detail, not size.
    const Rect target{p.x, p.y, portion.width * scale, portion.height * scale};
    // A whole scale such as 2 uses nearest neighbour; 1.5 does not.
    m_d->drawBitmap(*bmp, source, target, opacity, scale == std::floor(scale));
}

void Painter::drawImageTiled(Rect r, const Image& image)
{
    const ImagePrivate& ip = image.priv();
    if (!m_d || ip.bitmaps.empty() || ip.bitmaps.front().isEmpty() || !hasArea(r))
        return;
    m_d->drawBitmapTiled(ip.bitmaps.front(), r);
}

// ---- Text ------------------------------------------------------------------

void Painter::setFont(const Font& font)
{
    if (m_d)
        m_d->setFont(font);
}

void Painter::selectFont(const Buffer& ttf, int size, int weight)
{
    // The span only views the bytes of ttf, which must stay unchanged during the call.
    if (m_d)
        m_d->selectFont(std::span<const unsigned char>(ttf.data(), ttf.size()), size, weight);
}

Font Painter::font() const
{
    return m_d ? m_d->font() : Font();
}

float Painter::getTextWidthF(std::string_view text)
{
    if (!m_d || text.empty())
        return 0;
    // Measured with the surface's current font, so the font has to be set before the text is
    // measured.
    return m_d->textWidth(text);
}

int Painter::getFontHeight()
{
    return m_d ? m_d->fontHeight() : 0;
}

void Painter::drawText(Rect rect, std::string_view text, TextAlign align, DrawTextOptions options)
{
    if (!m_d || text.empty() || !hasArea(rect))
        return;
    // Text takes the pen's colour; without a solid pen, black.
    Color color;
    color.setAlpha(255);
    // get_if yields null for a gradient pen as well as for an empty one, and both keep the black
    // set above.
    if (const Color* c = std::get_if<Color>(&m_pen))
        color = *c;
    m_d->drawText(rect, text, align, options, color);
}

// ---- Edge styles -----------------------------------------------------------

namespace {
// Shared by all painters in the program; a change shows only in what is drawn afterwards.
int g_edge_style_value = 0;
}

void SetEdgeStyleValue(int value)
{
    g_edge_style_value = value;
}

bool IsEdgeStyleRounded(EdgeStyle style)
{
    if (style == EdgeRounded)
        return true;
    // The shared value decides for this style only: 1 and 3 mean rounded, any other number does
    // not.
    if (style == EdgeByStyle)
        return g_edge_style_value == 1 || g_edge_style_value == 3;
    return false;
}

} // namespace ui
