#pragma once
// Floating-point geometry of the toolkit, in pixels, origin top left.
// (The slicing iterator, polygons, alignment setters and the scaler metrics
// join these value types as the toolkit grows.)

#include <cmath>

namespace ui {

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
    struct Rect toLocalRect() const;

    friend bool operator==(const Size&, const Size&) = default;
};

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
    // The rectangle with its coordinates rounded down to whole pixels.
    Rect pixelized() const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect Size::toLocalRect() const { return {0, 0, width, height}; }

// 0 top, 1 centre truncated to a whole offset, 2 centre exactly, 3 bottom.
enum Vertical_Align { VAlignTop = 0, VAlignCenterTrunc = 1, VAlignCenter = 2, VAlignBottom = 3 };
// 0 left, 1 centre truncated, 2 centre exactly, 3 right.
enum Horizontal_Align { HAlignLeft = 0, HAlignCenterTrunc = 1, HAlignCenter = 2, HAlignRight = 3 };
// 0 horizontal, 1 vertical.
enum Direction { Horizontal = 0, Vertical = 1 };

inline Rect Rect::pixelized() const
{
    return {std::floor(x), std::floor(y), std::floor(width), std::floor(height)};
}

} // namespace ui
