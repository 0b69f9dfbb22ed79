// Cost of the series plot's column reduction and of the button chrome.
#include "ui/ColorSettings.h"
#include "ui/Painter.h"
#include "ui/Path.h"
#include "ui/Plot.h"
#include "ui/SystemColorSettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Draws nothing; counts the shapes it is asked for.
class CountingPainter : public ui::Painter
{
public:
    float scaleUIX() const override { return 1.5f; }
    void drawRoundedRect(ui::Rect, float, float) override { ++shapes; }
    void drawPath(const ui::Path&, float, ui::EdgeStyle) override { ++shapes; }
    long shapes = 0;
};

// A million values go into a plot 1000 wide, about 1000 values per unit of width. The sine stays
// within 0 to 1 and repeats about every 6283 values.
void BM_PlotMillionValues(benchmark::State& state)
{
    std::vector<double> values(1000000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.5 + 0.5 * std::sin(double(i) * 0.001);
    CountingPainter painter;
    for (auto _ : state) {
        // A new path per pass keeps one pass's shapes from piling up in the next; making it is
        // part of the time.
        ui::Path path;
        ui::DrawPlot(painter, path, {0, 0, 1000, 200}, ui::PlotStyle::Columns, values, [](double v) { return v; });
        benchmark::DoNotOptimize(path.subPaths().data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(values.size()));
}
BENCHMARK(BM_PlotMillionValues)->Unit(benchmark::kMillisecond);

void BM_ButtonChrome(benchmark::State& state)
{
    const SystemColorSettings colors;
    CountingPainter painter;
    Color face;
    face.setRgb(240, 240, 240).setAlpha(255);
    for (auto _ : state) {
        // Six button states in turn: remainder 0 leaves the varied flags false and the last
        // argument true, 1, 2, 3 and 5 each set one flag, and 4 only clears the last argument.
        for (int i = 0; i < 10000; ++i)
            colors.drawButton(painter, {2, 3, 80, 24}, face, false, i % 6 == 5, i % 6 == 2, i % 6 == 1, i % 6 == 3,
                              i % 6 != 4);
    }
    // The count is used after the loop, so the compiler must keep the painter's increments.
    benchmark::DoNotOptimize(painter.shapes);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ButtonChrome)->Unit(benchmark::kMillisecond);

} // namespace
