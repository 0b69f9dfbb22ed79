/*
 * Computes resized, aligned and sliced rectangles and answers point and bounds questions about
 * polygons. The setters change a Rect in place, while the other Rect methods here return new
 * values. RectIterator sends its slicing methods through take, which cuts at the running offset
 * and moves it on, so the order of calls decides where a slice lies.
 */
#include "ui/Geometry.h"

#include <algorithm>
#include <limits>
#include <numbers>

namespace ui {

Size Size::fittedTo(Size box) const
{
    // The smaller ratio wins: 400 x 200 in a 100 x 100 box gives k = 0.25 and 100 x 50.
    const float k = std::min(box.width / width, box.height / height);
    return {width * k, height * k};
}

namespace {
// The move of the near edge for an alignment: 0, trunc(d / 2), d / 2, d.
float alignedShift(float d, int align)
{
    switch (align) {
    case 1:
        return std::trunc(d * 0.5f);
    case 2:
        return d * 0.5f;
    case 3:
        return d;
    default:
        return 0;
    }
}
} // namespace

void Rect::setHeight(float h, Vertical_Align align)
{
    // Taken before height is overwritten. Bottom alignment from height 20 to 15 moves y down by 5
    // and keeps the bottom edge.
    const float d = height - h;
    height = h;
    y += alignedShift(d, align);
}

void Rect::setWidth(float w, Horizontal_Align align)
{
    const float d = width - w;
    width = w;
    x += alignedShift(d, align);
}

Rect Rect::pixelized() const
{
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    // With x 10.6 and width 5.2 the far edge is 15.8, so the result starts at 10 and is 6 wide.
    return {fx, fy, std::round(x + width - fx), std::round(y + height - fy)};
}

Point Rect::getDegPoint(double degrees, double factor) const
{
    const double a = degrees / 180.0 * std::numbers::pi;
    const double r = std::min(width, height) * 0.5 * factor;
    const double cx = x + width * 0.5;
    const double cy = y + height * 0.5;
    // Sine is subtracted because y grows downwards.
    return {static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy - r * std::sin(a))};
}

Rect Rect::squared() const
{
    const float s = std::min(width, height);
    return {x + static_cast<float>(static_cast<int>((width - s) * 0.5f)),
            y + static_cast<float>(static_cast<int>((height - s) * 0.5f)), s, s};
}

// ---- RectIterator -------------------------------------------------------------

template <Direction D>
RectIterator<D>::RectIterator(Rect r)
{
    const float x = std::max(r.x, 0.0f);
    const float y = std::max(r.y, 0.0f);
    // A rect from -10 with width 100 becomes 0 with width 90; one wholly before 0 gets length 0.
    m_rect = {x, y, std::max(r.x + r.width - x, 0.0f), std::max(r.y + r.height - y, 0.0f)};
}

template <Direction D>
float RectIterator<D>::size() const
{
    return D == Horizontal ? m_rect.width : m_rect.height;
}

template <Direction D>
Rect RectIterator<D>::take(float length) const
{
    Rect r = m_rect;
    if constexpr (D == Horizontal) {
        r.x += m_used;
        r.width = length;
    } else {
        r.y += m_used;
        r.height = length;
    }
    m_used += length;
    return r;
}

template <Direction D>
Rect RectIterator<D>::next(float n) const
{
    return take(std::min(size() - m_used, n));
}

template <Direction D>
Rect RectIterator<D>::rest() const
{
    return take(std::max(size() - m_used, 0.0f));
}

template <Direction D>
Rect RectIterator<D>::advance(float n, bool keepEnd) const
{
    // With 100 long, 30 used and n = 20, this slice is 50 and 20 remain.
    if (keepEnd)
        return take(std::max(size() - m_used - n, 0.0f));
    return take(std::min(n, size() - m_used));
}

template <Direction D>
Rect RectIterator<D>::nextR(float n) const
{
    return advance(n, true);
}

template <Direction D>
Rect RectIterator<D>::advanceBy(float n) const
{
    return take(n);
}

// The header declares these two extern and the template bodies are here, so other files need both
// instantiations to link.
template class RectIterator<Horizontal>;
template class RectIterator<Vertical>;

// ---- Polygons -----------------------------------------------------------------

bool poly_contains(std::span<const Point> points, Point p)
{
    bool inside = false;
    const std::size_t n = points.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point a = points[i];
        const Point b = points[j];
        // Counts crossings of a ray to the right. The two comparisons differ only when the edge
        // spans p.y, which rules out horizontal edges and so a division by zero.
        if ((p.y < a.y) != (p.y < b.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

Rect poly_bounds(std::span<const Point> points)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    float minX = inf, minY = inf;
    float maxX = 0, maxY = 0;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace ui
