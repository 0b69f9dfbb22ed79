/*
 * Draws integer values as wedges whose angles are their shares of the sum, walking the entries in
 * order with a running start angle.
 */
#include "ui/PieChart.h"

#include "ui/Painter.h"
#include "ui/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

PieChart::PieChart(Window& window) : Widget(window) {}

PieChart::~PieChart() = default;

void PieChart::draw(Painter& painter, Rect rect)
{
    long long total = 0;
    for (const Entry& e : entries)
        total += e.value;
    if (entries.empty() || total == 0)
        return;
    // Half a scaled pixel, at least 0.5; the shift is undone at the end, so nothing after it may
    // return early.
    const float h = std::max(std::round(painter.scaleUIX()), 1.0f) / 2;
    painter.translate(h, h);
    const Point centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
    const float r = std::min(rect.width, rect.height) / 2;
    double a = 0;
    for (const Entry& e : entries) {
        painter.setVerticalGradient(rect, e.color.brighter(1.05), e.color.brighter(0.95));
        // A value equal to the total needs no wedge edges, so a full circle is filled and the loop
        // ends.
        if (e.value == total) {
            painter.fillCircle(rect.squared());
            break;
        }
        if (e.value <= 0)
            continue;
        // Values 1 and 3 give sweeps of 90 and 270 degrees, the second starting at the top.
        const double sweep = double(e.value) * 360.0 / double(total);
        const double rad = a * std::numbers::pi / 180.0;
        Path path;
        path.begin(centre, PathFilled);
        path.lineTo({centre.x + r * float(std::cos(rad)), centre.y - r * float(std::sin(rad))});
        path.arcTo(float(-sweep), centre);
        path.end(PathClosed);
        painter.drawPath(path, 0, EdgeSquare);
        a += sweep;
    }
    painter.translate(-h, -h);
}

} // namespace ui
