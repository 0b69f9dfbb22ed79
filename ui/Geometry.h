#pragma once
// Floating-point geometry of the toolkit, in pixels, origin top left: points,
// sizes, rectangles, the slicing iterator that cuts rows and columns out of a
// rectangle, and two polygon helpers.

#include <cmath>
#include <span>

namespace ui {

struct Rect;

struct Point
{
    float x = 0;
    float y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size
{
    float width = 0;
    float height = 0;

    // The rectangle (0, 0, width, height).
    Rect toLocalRect() const;
    // The largest size of the same proportions that fits in the box. The
    // size must not be empty.
    Size fittedTo(Size box) const;

    friend bool operator==(const Size&, const Size&) = default;
};

// 0 top, 1 centre truncated to a whole offset, 2 centre exactly, 3 bottom.
enum Vertical_Align { VAlignTop = 0, VAlignCenterTrunc = 1, VAlignCenter = 2, VAlignBottom = 3 };
// 0 left, 1 centre truncated, 2 centre exactly, 3 right.
enum Horizontal_Align { HAlignLeft = 0, HAlignCenterTrunc = 1, HAlignCenter = 2, HAlignRight = 3 };
// 0 horizontal, 1 vertical.
enum Direction { Horizontal = 0, Vertical = 1 };

// x, y, width, height in this order; a plain value.
struct Rect
{
    float x;
    float y;
    float width;
    float height;

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    // Whether the point lies inside (left and top edges included).
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }

    // The height becomes h; y moves by 0, trunc(d / 2), d / 2 or d for the
    // alignments top, truncated centre, centre and bottom (d = old height - h).
    void setHeight(float h, Vertical_Align align);
    // The same along the width.
    void setWidth(float w, Horizontal_Align align);
    // Moved to whole pixels with its far edges kept: the origin rounded down,
    // the size rounded (halves away from zero) to reach the old far edges.
    Rect pixelized() const;
    // The point at the angle (degrees, 0 to the right, 90 up) on the circle
    // about the centre whose radius is half the shorter side times the factor.
    Point getDegPoint(double degrees, double factor) const;
    // The largest square centred in the rectangle, its offsets truncated.
    Rect squared() const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect Size::toLocalRect() const { return {0, 0, width, height}; }

// Cuts slices out of a rectangle along a direction, from its near edge on.
// The rectangle is clamped into non-negative coordinates (its far edges kept)
// at construction. Every slice has the full extent across the direction and
// starts where the previous one ended; the slicing operations are const and
// still advance.
template <Direction D>
class RectIterator
{
public:
    explicit RectIterator(Rect r);

    // The length along the direction; no slice is taken.
    float size() const;
    // The length used so far.
    float used() const { return m_used; }
    const Rect& rect() const { return m_rect; }

    // A slice of n, or what is left when that is less.
    Rect next(float n) const;
    // Everything that is left (possibly empty).
    Rect rest() const;
    // keepEnd false: as next(n); keepEnd true: all but n, leaving n at the end.
    Rect advance(float n, bool keepEnd = false) const;
    // All but n (advance(n, true)).
    Rect nextR(float n) const;
    // Exactly n, not clamped to the rectangle.
    Rect advanceBy(float n) const;

private:
    Rect take(float length) const;

    Rect m_rect;
    mutable float m_used = 0;
};

extern template class RectIterator<Horizontal>;
extern template class RectIterator<Vertical>;

// Even-odd rule; false for an empty span.
bool poly_contains(std::span<const Point> points, Point p);
// From the smallest to the largest x and y. The maxima start at 0, so points
// that all lie left of or above the origin give a rect that reaches to 0; an
// empty span gives (+inf, +inf, -inf, -inf).
Rect poly_bounds(std::span<const Point> points);

} // namespace ui
