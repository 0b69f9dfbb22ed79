/*
 * Turns a series of values or a function into a path, pixel column by pixel column, and strokes
 * axis and grid lines. For values, ColumnReducer finds each column's extent and the style decides
 * whether it becomes part of a line, a joined column or a bar; a function is sampled once per
 * column and shares the column and bar helpers. Columns must be added from left to right, because
 * ColumnJoiner remembers the previous one. Both DrawPlot forms leave the stroking to the caller,
 * while DrawAxis and DrawGrid build and draw their own path.
 */
#include "ui/Plot.h"

#include "ui/Painter.h"
#include "ui/Path.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ui {

namespace {

// One column's extent in screen coordinates; y grows downward, so yHigh, the larger fraction, is
// the smaller number.
struct ColumnSegment
{
    float x;
    float yHigh;
    float yLow;
};

// Reduces the values to one column at a time: a column shows the minimum
// and maximum of all the values it covers, from its first value up to the
// next column's first, so the picture does not depend on where the column
// edges fall. With fewer values than columns a value covers the columns from
// its first one (`positions`) up to the next value's.
class ColumnReducer
{
public:
    // Keeps references to `positions` and `map` and a view of the values, so all three must
    // outlive the reducer. column() needs at least one value and a width of at least one pixel.
    ColumnReducer(Rect rect, std::span<const double> values, const std::vector<int>& positions,
                  const std::function<double(double)>& map)
        : m_rect(rect), m_values(values), m_positions(positions), m_map(map), m_width(int(rect.width))
    {
    }

    ColumnSegment column(int a)
    {
        const long long count = static_cast<long long>(m_values.size());
        long long first, last;
        if (m_positions.empty()) {
            // Ten values over four columns give the ranges 0-1, 2-4, 5-6 and 7-9, without gap or
            // overlap. With fewer values than columns the end can fall before the start, and max
            // then keeps one value: two values over four columns give 0 to -1 for column 0, which
            // becomes 0 to 0.
            first = static_cast<long long>(a) * count / m_width;
            last = std::max(first, (static_cast<long long>(a) + 1) * count / m_width - 1);
        } else {
            // Finds the last value that starts at or before this column. Three values over eight
            // columns start at 0, 2 and 5, so column 4 shows value 1.
            first = last = (std::upper_bound(m_positions.begin(), m_positions.end(), a) - m_positions.begin()) - 1;
        }
        first = std::clamp(first, 0LL, count - 1);
        last = std::clamp(last, first, count - 1);
        // Neighbouring columns often cover the same values, and then the previous extremes are
        // reused without another scan or call of the map. The initial -1 forces the first
        // computation.
        if (first != m_first || last != m_last) {
            // The extremes are taken before mapping, so the map runs only twice per range. This
            // relies on the map being monotonic; the swap below serves a decreasing one.
            const auto [mn, mx] = std::minmax_element(m_values.begin() + first, m_values.begin() + (last + 1));
            m_low = m_map(*mn);
            m_high = m_map(*mx);
            if (m_low > m_high)
                std::swap(m_low, m_high);
            m_first = first;
            m_last = last;
        }
        const float bottom = m_rect.y + m_rect.height;
        // Fraction 0 lies on the bottom edge and 1 on the top: with y 10 and height 100, 0.25
        // lands at 85.
        return {m_rect.x + float(a), float(bottom - m_high * m_rect.height), float(bottom - m_low * m_rect.height)};
    }

private:
    Rect m_rect;
    std::span<const double> m_values;
    const std::vector<int>& m_positions;
    const std::function<double(double)>& m_map;
    int m_width;
    long long m_first = -1;
    long long m_last = -1;
    double m_low = 0;
    double m_high = 0;
};

// Half the line width and the offset that puts odd widths on pixel centres; width 3 gives 1.5 and
// 0.5.
struct Pixel
{
    float h;
    float o;
};

Pixel pixelOf(const Painter& painter)
{
    const int l = painter.lineWidth();
    return {float(l) * 0.5f, (l & 1) ? 0.5f : 0.0f};
}

// Neighbouring columns always touch: a column is stretched to reach the
// previous one.
class ColumnJoiner
{
public:
    // The whole rect stands in for the previous column, so a first column inside it is not
    // stretched.
    explicit ColumnJoiner(Rect r) : m_top(r.y), m_bottom(r.y + r.height) {}
    void add(Path& path, float x, float top, float bottom, Pixel px)
    {
        // After a column from 10 to 20, one from 30 to 40 becomes 20 to 40; in the opposite order
        // the bottom is pulled down to 30 instead.
        if (top > m_bottom)
            top = m_bottom;
        else if (m_top > bottom)
            bottom = m_top;
        // The stretched extent is kept, before truncation, so the next column joins what is really
        // there and rounding does not add up.
        m_top = top;
        m_bottom = bottom;
        const float t = std::trunc(top), b = std::trunc(bottom);
        const float X = std::trunc(x) + px.o;
        // Extending by half the width keeps a flat column visible: at 20 with width 1 it runs from
        // 20 to 21.
        path.moveTo({X, std::min(t, b) - px.h + px.o});
        path.lineTo({X, std::max(t, b) + px.h + px.o});
    }

private:
    float m_top;
    float m_bottom;
};

// Spans from the bottom edge to y; min and max also allow a y below that edge.
void addBar(Path& path, Rect r, float x, float y, Pixel px)
{
    const float base = std::trunc(r.y + r.height);
    const float v = std::trunc(y);
    const float X = std::trunc(x) + px.o;
    path.moveTo({X, std::min(v, base) - px.h + px.o});
    path.lineTo({X, std::max(v, base) + px.h + px.o});
}

} // namespace

void DrawPlot(Painter& painter, Path& path, Rect rect, PlotStyle style, std::span<const double> values,
              std::function<double(double)> map)
{
    if (rect.width == 0)
        return;
    // The first column of each value when there are fewer values than
    // columns; kept per thread so that its storage is reused.
    thread_local std::vector<int> positions;
    const int W = int(rect.width);
    const int N = int(values.size());
    // The storage survives from the previous call, and a leftover list would make the reducer use
    // that call's positions. Left empty, it selects the proportional ranges, as the Line style
    // does even with few values.
    positions.clear();
    if (style != PlotStyle::Line && N < W && W > 0) {
        positions.resize(size_t(N));
        for (int j = 0; j < N; ++j)
            positions[size_t(j)] = int(static_cast<long long>(j) * W / N);
    }
    if (rect.width <= 0 || rect.height <= 0)
        return;
    assert(map);
    // The move to the origin adds no visible segment, since each style moves to its own start
    // first.
    path.begin({0, 0}, PathOutlined);
    if (N > 0 && map) {
        const Pixel px = pixelOf(painter);
        ColumnReducer reducer(rect, values, positions, map);
        ColumnJoiner joiner(rect);
        for (int i = 0; i < W; ++i) {
            const ColumnSegment c = reducer.column(i);
            switch (style) {
            case PlotStyle::Line:
                if (i == 0)
                    path.moveTo({c.x, c.yHigh});
                else
                    path.lineTo({c.x, c.yHigh});
                // Going from the high to the low point inside the column keeps short peaks visible
                // when many values share it.
                path.lineTo({c.x, c.yLow});
                break;
            case PlotStyle::Columns: joiner.add(path, c.x, c.yHigh, c.yLow, px); break;
            case PlotStyle::Bars: addBar(path, rect, c.x, c.yLow, px); break;
            }
        }
    }
    path.end(PathOpen);
}

void DrawPlot(Painter& painter, Path& path, Rect rect, PlotStyle style, std::function<double(double)> f,
              std::function<double(double)> map)
{
    if (rect.width == 0 || rect.width < 0 || rect.height <= 0)
        return;
    assert(f && map);
    path.begin({0, 0}, PathOutlined);
    if (f && map) {
        const Pixel px = pixelOf(painter);
        const int W = int(rect.width);
        const double bottom = double(rect.y) + rect.height;
        ColumnJoiner joiner(rect);
        for (int i = 0; i < W; ++i) {
            // The function's argument runs from 0 to just below 1: column 50 of width 200 samples
            // 0.25.
            const float y = float(bottom - map(f(double(i) / rect.width)) * rect.height);
            const float x = rect.x + float(i);
            switch (style) {
            case PlotStyle::Line:
                if (i == 0) {
                    // A single sample has no separate high and low, so the two points that the
                    // values form would add coincide.
                    path.moveTo({x, y});
                    path.lineTo({x, y});
                } else {
                    path.lineTo({x, y});
                    path.lineTo({x, y});
                }
                break;
            // The sample is both top and bottom; the joiner stretches it to meet its neighbour,
            // which closes the gaps on steep slopes.
            case PlotStyle::Columns: joiner.add(path, rect.x + float(i), y, y, px); break;
            case PlotStyle::Bars: addBar(path, rect, x, y, px); break;
            }
        }
    }
    path.end(PathOpen);
}

namespace {

void gridHLine(Path& path, const Painter& painter, Rect r, PlotStyle style, float y)
{
    if (style == PlotStyle::Line) {
        path.moveTo({r.x, y});
        path.lineTo({r.x + r.width, y});
    } else {
        path.addHLine(painter, int(y), int(r.x), int(r.x + r.width));
    }
}

void gridVLine(Path& path, const Painter& painter, Rect r, PlotStyle style, float x)
{
    if (style == PlotStyle::Line) {
        path.moveTo({x, r.y});
        path.lineTo({x, r.y + r.height});
    } else {
        path.addVLine(painter, int(x), int(r.y), int(r.y + r.height));
    }
}

void strokeLines(Painter& painter, const Path& path, float width, Color color)
{
    painter.setColor(color);
    painter.drawPath(path, width, EdgeSquare);
}

} // namespace

void DrawAxis(Painter& painter, Rect rect, PlotStyle style, float width, Color color)
{
    Path path;
    path.begin({rect.x, rect.y}, PathOutlined);
    gridHLine(path, painter, rect, style, rect.y + rect.height / 2);
    gridVLine(path, painter, rect, style, rect.x + rect.width / 2);
    path.end(PathOpen);
    strokeLines(painter, path, width, color);
}

void DrawGrid(Painter& painter, Rect rect, PlotStyle style, float width, Color color, int rows, int columns)
{
    Path path;
    path.begin({rect.x, rect.y}, PathOutlined);
    // Line 0 sits on the edge itself, also when there is no step (-1).
    if (rows >= -1) {
        const float step = rect.height / float(rows + 1);
        const int n = std::max(rows + 2, 1);
        for (int i = 0; i < n; ++i)
            gridHLine(path, painter, rect, style, i == 0 ? rect.y : rect.y + float(i) * step);
    }
    if (columns >= -1) {
        const float step = rect.width / float(columns + 1);
        const int n = std::max(columns + 2, 1);
        for (int i = 0; i < n; ++i)
            gridVLine(path, painter, rect, style, i == 0 ? rect.x : rect.x + float(i) * step);
    }
    path.end(PathOpen);
    strokeLines(painter, path, width, color);
}

} // namespace ui
