// The painter's costly operations on a memory painter: a line of text, a
// gradient fill and a blurred drop shadow of a control-sized rectangle.
#include "platform/CairoPainter.h"
#include "ui/Painter.h"

#include <benchmark/benchmark.h>

namespace {

Color rgb(int r, int g, int b)
{
    Color c;
    c.setRgb(r, g, b).setAlpha(255);
    return c;
}

// Keeps a memory painter between beginDraw and endDraw for its whole lifetime, so a benchmark may
// draw at any point and neither call falls inside the timed loop.
struct Surface
{
    ui::Painter painter;
    explicit Surface(float w, float h)
    {
        painter.createMemoryPainter(nullptr, ui::Size{w, h});
        painter.beginDraw();
    }
    ~Surface() { painter.endDraw(); }
};

void installOnce()
{
    // Every benchmark here calls this, since a filter may run any one of them alone; the static
    // makes the installation happen once per process.
    static const bool done = [] {
        ui::InstallPainterBackends();
        return true;
    }();
    (void)done;
}

} // namespace

static void BM_platform_DrawText40(benchmark::State& state)
{
    installOnce();
    Surface s(400, 40);
    // Font and colour are set once outside the loop, leaving only the drawing of the text to be
    // timed.
    s.painter.setFont(ui::Font("DejaVu Sans", 12, 400));
    s.painter.setColor(rgb(0, 0, 0));
    const std::string text = "Waveform 0123 Keybank Stereo Loop 44.1k!"; // 40 characters
    for (auto _ : state)
        s.painter.drawText({0, 0, 400, 40}, text, ui::Left);
}
BENCHMARK(BM_platform_DrawText40);

static void BM_platform_GradientFillRect(benchmark::State& state)
{
    installOnce();
    Surface s(200, 40);
    // The gradient spans exactly the rectangle filled below, so each fill runs through the full
    // range of both colours.
    s.painter.setVerticalGradient({0, 0, 200, 40}, rgb(250, 250, 250), rgb(200, 200, 210));
    for (auto _ : state)
        s.painter.fillRect({0, 0, 200, 40});
}
BENCHMARK(BM_platform_GradientFillRect);

static void BM_platform_DropShadow(benchmark::State& state)
{
    installOnce();
    // The 200 by 40 shape at (20, 20) leaves a margin of 20 on all four sides for the shadow to
    // spread into.
    Surface s(240, 80);
    for (auto _ : state)
        s.painter.drawDropShadow([](ui::Painter& p, ui::Rect r) { p.fillRect(r); }, {20, 20, 200, 40}, {0, 2}, 6,
                                 rgb(0, 0, 0));
}
BENCHMARK(BM_platform_DropShadow);
