#pragma once
// Plots: a series of values or a function turned into a path of one segment
// per pixel column, and axis and grid lines.
#include "core/Color.h"
#include "ui/Geometry.h"

#include <functional>
#include <span>

namespace ui {

class Painter;
class Path;

// 0 a line through the columns' extremes; 1 touching vertical columns;
// 2 bars from the bottom edge.
enum class PlotStyle : int { Line = 0, Columns = 1, Bars = 2 };

// Builds into `path` the plot of the values, one column per pixel of the
// rect's width; `map` turns a value into a height fraction (0 bottom, 1
// top). The painter only supplies the line width; the path is not drawn.
void DrawPlot(Painter& painter, Path& path, Rect rect, PlotStyle style, std::span<const double> values,
              std::function<double(double)> map);
// The same for a function: column i shows map(f(i / width)).
void DrawPlot(Painter& painter, Path& path, Rect rect, PlotStyle style, std::function<double(double)> f,
              std::function<double(double)> map);
// A horizontal and a vertical line through the rect's centre.
void DrawAxis(Painter& painter, Rect rect, PlotStyle style, float width, Color color);
// rows + 2 horizontal and columns + 2 vertical evenly spaced lines; -1 gives
// one line at the edge, below -1 none.
void DrawGrid(Painter& painter, Rect rect, PlotStyle style, float width, Color color, int rows, int columns);

} // namespace ui
