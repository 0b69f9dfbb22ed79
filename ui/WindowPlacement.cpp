/*
 * Keeps the installed screen queries in one function-local object and moves points and frames back
 * onto a screen, testing points through the queries and fitting frames by plain geometry.
 */
#include "ui/WindowPlacement.h"

#include <algorithm>

namespace {
ScreenQueries& queries()
{
    static ScreenQueries q;
    return q;
}
} // namespace

ScreenQueries SetScreenQueries(ScreenQueries q)
{
    ScreenQueries old = std::move(queries());
    queries() = std::move(q);
    return old;
}

const ScreenQueries& GetScreenQueries() { return queries(); }

ui::Point FixOffScreenPoint(WindowId window, ui::Point p)
{
    const auto& q = queries();
    if (!q.isPointOffScreen || !q.workspaceRect || !q.isPointOffScreen(p))
        return p;
    const ui::Rect area = q.workspaceRect(window);
    const ui::Point candidates[] = {{area.x, p.y}, {p.x, area.y}, {area.x, area.y}};
    for (const ui::Point& c : candidates)
        if (!q.isPointOffScreen(c))
            return c;
    return {area.x, area.y};
}

ui::Rect FitRectInside(ui::Rect frame, ui::Rect area)
{
    if (area.width <= 0 || area.height <= 0)
        return frame;
    // Shrinking comes first because std::clamp needs an upper bound not below its lower: a frame
    // 500 wide in an area from 0 to 300 is cut to 300, and both bounds become 0.
    frame.width = std::min(frame.width, area.width);
    frame.height = std::min(frame.height, area.height);
    frame.x = std::clamp(frame.x, area.x, area.x + area.width - frame.width);
    frame.y = std::clamp(frame.y, area.y, area.y + area.height - frame.height);
    return frame;
}
