#pragma once
// Draws a series of values as a curve into a rectangle: the path is built by
// DrawPlot (one segment per pixel column) and stroked with the line width
// (UI units) times the painter's scale, filled with the painter's brush.
#include "ui/Geometry.h"
#include "ui/Path.h"
#include "ui/Plot.h"

#include <functional>
#include <optional>
#include <span>

namespace ui {

class Painter;

struct Plotter
{
    Painter& painter;
    Rect rect;
    // The path of the last plot; empty until the first.
    std::optional<Path> path;
    PlotStyle style = PlotStyle::Line;
    float lineWidth = 1;

    // `map` turns a value into a height fraction (0 bottom, 1 top).
    void plot(std::span<const double> values, std::function<double(double)> map);
    // Bipolar values: -1 .. 1 (at gain 1) onto 0 .. 1.
    void bi(std::span<const double> values, double gain = 1);
};

} // namespace ui
