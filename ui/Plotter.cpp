/*
 * Builds a new path for each plot, keeps it for the owner and draws it with the scaled line width.
 */
#include "ui/Plotter.h"

#include "ui/Painter.h"

namespace ui {

void Plotter::plot(std::span<const double> values, std::function<double(double)> map)
{
    path.emplace();
    DrawPlot(painter, *path, rect, style, values, std::move(map));
    painter.drawPath(*path, lineWidth * painter.scaleUIX(), EdgeSquare);
}

void Plotter::bi(std::span<const double> values, double gain)
{
    // At gain 1, -1 maps to 0, 0 to 0.5 and 1 to 1.
    plot(values, [gain](double v) { return (v * gain + 1) * 0.5; });
}

} // namespace ui
