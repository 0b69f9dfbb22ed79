#pragma once
// A vector outline: sub-paths of straight segments, circular arcs and cubic
// Bezier curves, each either filled and outlined or only outlined. The path
// keeps its own list of operations; the painter replays them onto its
// drawing surface. Coordinates are points, y downward.
#include "ui/Geometry.h"

#include <memory>
#include <vector>

namespace ui {

class Scaler;

// 0: the sub-path is filled with the brush and outlined with the pen;
// 1: it is only outlined.
enum PathFill : int { PathFilled = 0, PathOutlined = 1 };
// 0: the sub-path stays open; 1: it is closed back to its first point.
enum PathEnd : int { PathOpen = 0, PathClosed = 1 };

class Path
{
public:
    // One drawing operation. Arcs are stored in their resolved form: centre,
    // radius and the start and end angles in radians (increasing angles turn
    // clockwise on the y-down screen).
    struct Op
    {
        enum Kind : unsigned char { MoveTo, LineTo, CurveTo, Arc, ArcNegative, Close };
        Kind kind;
        Point p;      // MoveTo, LineTo, CurveTo end; Arc centre
        Point c1, c2; // CurveTo control points
        float radius = 0;
        float a0 = 0, a1 = 0;
    };
    struct SubPath
    {
        PathFill fill = PathFilled;
        std::vector<Op> ops;
    };

    Path();
    ~Path();
    Path(Path&&) noexcept;
    Path& operator=(Path&&) noexcept;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    // Appends a new, empty sub-path starting at p.
    void begin(Point p, PathFill fill);
    // Closes the last sub-path back to its first point when e is PathClosed.
    void end(PathEnd e);
    // Starts a new figure at p inside the last sub-path.
    void moveTo(Point p);
    void lineTo(Point p);
    // Cubic curve from the current point to `end`; the end point comes first.
    void bezierTo(Point end, Point control1, Point control2);
    // Circular arc around `centre` from the current point, sweeping by
    // `degrees` (positive: clockwise on the screen).
    void arcTo(float degrees, Point centre);
    // The end of the last segment, or the last point moved to.
    Point pos() const;

    // Pixel-aligned segments for the scaler's line width L (offset O = 0.5
    // for an odd L): from (min(x1, x2) - L/2 + O, y + O) to
    // (max(x1, x2) + L/2 + O, y + O), and the vertical counterpart.
    void addHLine(const Scaler& scaler, int y, int x1, int x2);
    void addVLine(const Scaler& scaler, int x, int y1, int y2);

    bool isEmpty() const;
    const std::vector<SubPath>& subPaths() const;

private:
    struct Data
    {
        std::vector<SubPath> subs;
        Point current;
    };
    std::unique_ptr<Data> m_d;
    SubPath& last();
};

} // namespace ui
