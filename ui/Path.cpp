/*
 * Records an outline as sub-paths, each a list of operations, and tracks the current point from
 * which the next segment starts. begin opens a sub-path; the segment methods append to the newest
 * one through last() and move the current point. Nothing is drawn here: subPaths() hands the
 * recorded operations out for replay.
 */
#include "ui/Path.h"

#include <cassert>
#include <cmath>

namespace ui {

Path::Path() : m_d(std::make_unique<Data>()) {}
Path::~Path() = default;
// A move takes the Data along, so a moved-from path may only be destroyed or assigned to.
Path::Path(Path&&) noexcept = default;
Path& Path::operator=(Path&&) noexcept = default;

Path::SubPath& Path::last()
{
    // Segment operations before begin() start an outlined sub-path at the
    // current point, so nothing is lost and nothing crashes.
    assert(!m_d->subs.empty() && "begin() must come first");
    if (m_d->subs.empty()) {
        m_d->subs.push_back({PathOutlined, {}});
        m_d->subs.back().ops.push_back({Op::MoveTo, m_d->current, {}, {}});
    }
    return m_d->subs.back();
}

void Path::begin(Point p, PathFill fill)
{
    m_d->subs.push_back({fill, {}});
    m_d->subs.back().ops.push_back({Op::MoveTo, p, {}, {}});
    m_d->current = p;
}

void Path::end(PathEnd e)
{
    if (e == PathClosed && !m_d->subs.empty())
        m_d->subs.back().ops.push_back({Op::Close, {}, {}, {}});
}

void Path::moveTo(Point p)
{
    last().ops.push_back({Op::MoveTo, p, {}, {}});
    m_d->current = p;
}

void Path::lineTo(Point p)
{
    last().ops.push_back({Op::LineTo, p, {}, {}});
    m_d->current = p;
}

void Path::bezierTo(Point end, Point control1, Point control2)
{
    last().ops.push_back({Op::CurveTo, end, control1, control2});
    m_d->current = end;
}

void Path::arcTo(float degrees, Point centre)
{
    // Radius and start angle come from the current point: from (10, 0) around (0, 0) by 90
    // degrees, r is 10 and the arc ends at about (0, 10), below the centre on the screen.
    const Point cur = m_d->current;
    const double dx = double(cur.x) - centre.x;
    const double dy = double(cur.y) - centre.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double a0 = std::atan2(dy, dx);
    const double a1 = a0 + double(degrees) * 3.1415927 / 180.0;
    Op op{degrees >= 0 ? Op::Arc : Op::ArcNegative, centre, {}, {}};
    op.radius = float(r);
    op.a0 = float(a0);
    op.a1 = float(a1);
    // Must run before the current point changes, because last() may open a sub-path there.
    last().ops.push_back(op);
    m_d->current = {float(centre.x + r * std::cos(a1)), float(centre.y + r * std::sin(a1))};
}

Point Path::pos() const
{
    return m_d->current;
}

bool Path::isEmpty() const
{
    return m_d->subs.empty();
}

const std::vector<Path::SubPath>& Path::subPaths() const
{
    return m_d->subs;
}

} // namespace ui
