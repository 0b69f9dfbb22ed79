// Drawing helpers, painting helpers and plots as the painter is asked to draw them.
#include "tests/ui/CairoCanvas.h"
#include "tests/ui/TracePainter.h"

#include "ui/Drawing.h"
#include "ui/Image.h"
#include "ui/Path.h"
#include "ui/Plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace themetest;

namespace {

// Calls the drawing functions on a painter that records requests as text lines, then compares
// those lines, or the points of the last path, with worked-out values. Plot tests mostly skip the
// painter and read the path that DrawPlot fills, using segments() to turn its operations into one
// vertical line per pixel column. One plot test instead paints on a real canvas and reads the
// pixels back. The recorder in the fixture starts empty for each test and keeps adding to its
// record, so a test that needs a second clean record makes a local painter.
class DrawingTest : public ThemeFixture
{
protected:
    TracePainter p;
};

using Op = ui::Path::Op;

// The vertical segments (move, line pairs) of a plot path, after its start.
struct Segment
{
    float x, y1, y2;
};

// Expects one start operation and then pairs, so pair k sits at indexes 1 + 2k and 2 + 2k; 201
// operations give 100 segments. A last operation without a partner is dropped, and at(0) throws if
// the path has no sub-path.
std::vector<Segment> segments(const ui::Path& path)
{
    std::vector<Segment> out;
    const auto& ops = path.subPaths().at(0).ops;
    for (size_t i = 1; i + 1 < ops.size(); i += 2)
        out.push_back({ops[i].p.x, ops[i].p.y, ops[i + 1].p.y});
    return out;
}

// Leaves plot values as fractions of the height: in a rect 100 high, 0.25 ends up at y = 75,
// because y grows downwards.
std::function<double(double)> identity() { return [](double v) { return v; }; }

} // namespace

TEST_F(DrawingTest, LineWidthAndPixelOffsetFollowTheScale)
{
    struct Case
    {
        float scale;
        std::string line;
    };
    for (const Case& c : {Case{1.5f, "line 0,5>11,5 w=2"}, Case{1, "line 1,5.5>11,5.5 w=1"},
                          Case{0.4f, "line 1,5.5>11,5.5 w=1"}}) {
        // A fresh recorder per scale keeps ops[0] the line of this case. The width of 2 at scale
        // 1.5 lies on the whole coordinate 5, while the width of 1 lies on 5.5; a scale of 0.4
        // gives the same line as 1.
        TracePainter q;
        q.scale = c.scale;
        ui::DrawHLine(q, 5, 10, 1);
        ASSERT_EQ(q.ops.size(), 1u);
        // Only the part up to the width is compared, so whatever the recorder writes after it may
        // vary.
        EXPECT_EQ(q.ops[0].substr(0, c.line.size()), c.line) << c.scale;
    }
}

TEST_F(DrawingTest, CheckMarkNeedsRoomForItsLine)
{
    ui::DrawCheck(p, {0, 0, 4, 4});
    EXPECT_EQ(p.only("drawPath").size(), 1u);
    EXPECT_NE(p.ops[0].find(" w=0.52 e=1"), std::string::npos) << p.ops[0];
    TracePainter q;
    // An explicit 10 for a 4 by 4 rect must draw nothing at all, where the default above came out
    // as 0.52.
    ui::DrawCheck(q, {0, 0, 4, 4}, 10.0f, rgb(1, 2, 3));
    EXPECT_TRUE(q.ops.empty());
}

TEST_F(DrawingTest, RoundedPolygonCornersAreLimitedToHalfAnEdge)
{
    const ui::Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The radius of 8 does not fit edges of 10, so it is cut to 5. Neighbouring curves then meet
    // at the middle of each edge, which is why the path starts at (5,0) and its first line has no
    // length.
    p.drawRoundedPolygon(square, 1, 8);
    ASSERT_EQ(p.lastPath.size(), 1u);
    const auto& ops = p.lastPath[0].ops;
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[0].kind, Op::MoveTo);
    EXPECT_EQ(ops[0].p, (ui::Point{5, 0}));
    EXPECT_EQ(ops[1].kind, Op::LineTo);
    EXPECT_EQ(ops[1].p, (ui::Point{5, 0}));
    EXPECT_EQ(ops[2].kind, Op::CurveTo);
    EXPECT_EQ(ops[2].p, (ui::Point{10, 5}));
    // A quarter circle as a Bezier curve puts its control points about 0.5523 of the radius along
    // the tangents: 5 + 5 x 0.5523 = 7.7614 here, and 5 - 2.7614 = 2.2386 for the second point.
    EXPECT_FLOAT_EQ(ops[2].c1.x, 7.7614235f);
    EXPECT_FLOAT_EQ(ops[2].c1.y, 0);
    EXPECT_FLOAT_EQ(ops[2].c2.x, 10);
    EXPECT_FLOAT_EQ(ops[2].c2.y, 2.2385765f);
    EXPECT_EQ(ops.back().kind, Op::Close);
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const Op& o) { return o.kind == Op::CurveTo; }), 4);
}

TEST_F(DrawingTest, SwatchBorderContrastsWithItsBackground)
{
    // The two calls differ only in the fifth argument, and only the pen follows it: white gives
    // FFCCCCCC, black gives FF000000. The brush stays white in both.
    ui::DrawColorRect(p, {0, 0, 10, 10}, rgb(255, 255, 255), std::nullopt, rgb(255, 255, 255), 0);
    ui::DrawColorRect(p, {0, 0, 10, 10}, rgb(255, 255, 255), std::nullopt, rgb(0, 0, 0), 0);
    ASSERT_EQ(p.ops.size(), 2u);
    EXPECT_NE(p.ops[0].find("pen=FFCCCCCC brush=FFFFFFFF"), std::string::npos) << p.ops[0];
    EXPECT_NE(p.ops[1].find("pen=FF000000 brush=FFFFFFFF"), std::string::npos) << p.ops[1];
}

// ---- Plots -------------------------------------------------------------------

TEST_F(DrawingTest, FewValuesSpreadOverTheColumns)
{
    const double values[] = {0.25, 0.5, 0.75, 1.0};
    ui::Path columns;
    ui::DrawPlot(p, columns, {0, 0, 100, 100}, ui::PlotStyle::Columns, values, identity());
    const auto segs = segments(columns);
    ASSERT_EQ(segs.size(), 100u);
    // Four values over 100 columns give 25 columns to each. Column 30 has 30 / 25 = 1 in whole
    // numbers, so its top is 100 - 25 x 2 = 50, the value 0.5. Taking the smaller y leaves open in
    // which direction a column is drawn.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(std::min(segs[i].y1, segs[i].y2), float(100 - 25 * (i / 25 + 1))) << i;

    ui::Path line;
    ui::DrawPlot(p, line, {0, 0, 100, 100}, ui::PlotStyle::Line, values, identity());
    const auto& ops = line.subPaths().at(0).ops;
    // One start operation and two for each of the 100 columns. The first of a pair is at 1 + 2i,
    // and its value index is i x 4 / 100 cut to a whole number, so column 30 reads values[1].
    ASSERT_EQ(ops.size(), 201u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ops[1 + 2 * i].p.y, float(100 - 100 * values[i * 4 / 100])) << i;
}

TEST_F(DrawingTest, NarrowPlotsAddAnEmptySubPath)
{
    const double values[] = {0.5};
    for (ui::PlotStyle style : {ui::PlotStyle::Columns, ui::PlotStyle::Bars}) {
        ui::Path path;
        // A width of 0.5 holds no whole pixel column, so just the start operation is added. A
        // width of 0, further down, leaves the path without even that.
        ui::DrawPlot(p, path, {0, 0, 0.5f, 10}, style, values, identity());
        ASSERT_EQ(path.subPaths().size(), 1u);
        EXPECT_EQ(path.subPaths()[0].ops.size(), 1u);
    }
    ui::Path untouched;
    ui::DrawPlot(p, untouched, {0, 0, 0, 10}, ui::PlotStyle::Bars, values, identity());
    EXPECT_TRUE(untouched.isEmpty());
    // No values in a non-empty rect reads nothing.
    ui::Path none;
    ui::DrawPlot(p, none, {0, 0, 10, 10}, ui::PlotStyle::Line, std::span<const double>(), identity());
    EXPECT_EQ(none.subPaths().at(0).ops.size(), 1u);
}

TEST_F(DrawingTest, ManyValuesAreScannedOncePerColumn)
{
    std::vector<double> values(1000, 0.5);
    // With ten values to a column, the odd ones sit close to the border between columns 0 and 1.
    // If column 0 read one value too many, the 1.0 at index 10 would lift its top from 50 to 0.
    values[1] = 0.0;
    values[10] = 1.0;
    values[11] = 0.1;
    ui::Path path;
    ui::DrawPlot(p, path, {0, 0, 100, 100}, ui::PlotStyle::Line, values, identity());
    const auto& ops = path.subPaths().at(0).ops;
    EXPECT_EQ(ops[1].p.y, 50); // column 0: values 0..9
    EXPECT_EQ(ops[2].p.y, 100);
    // The largest value comes first in the pair: 1.0 gives y = 0 and 0.1 gives y = 90. Column 2
    // holds nothing but 0.5, so both of its ends are 50.
    EXPECT_EQ(ops[3].p.y, 0); // column 1: values 10..19
    EXPECT_EQ(ops[4].p.y, 90);
    EXPECT_EQ(ops[5].p.y, 50); // column 2: values 20..29
    EXPECT_EQ(ops[6].p.y, 50);
}

// A steady sine drawn as the wave displays draw it (one minimum-to-maximum
// line per pixel column) reaches from its trough to its crest in every
// column, the first and the last included, whatever the width: every column
// shows all the values it covers.
TEST(PlotPixels, SteadySineIsFlatInEveryColumnAtAnyWidth)
{
    std::vector<double> sine(44100);
    // One period is 44.1 values long. Even the widest plot, 641 columns, has about 68.8 values per
    // column, so every column covers a whole period and must show both crest and trough.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.75 * std::sin(2 * M_PI * 1000 * double(i) / 44100.0);
    for (int width : {97, 150, 233, 400, 641}) {
        SCOPED_TRACE(width);
        cairotest::Canvas canvas(width, 100);
        canvas.painter.fillRect({0, 0, float(width), 100}, Color(1.0f, 1.0f, 1.0f, 1.0f));
        ui::Path path;
        // The mapping moves the sine from -0.75..0.75 to 0.125..0.875, so crest and trough stay
        // clear of the plot's upper and lower edges and cannot be flattened by them.
        ui::DrawPlot(canvas.painter, path, {0, 0, float(width), 99}, ui::PlotStyle::Columns, sine,
                     [](double v) { return (v + 1.0) * 0.5; });
        canvas.painter.setColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
        canvas.painter.drawPath(path, 1, ui::EdgeSquare);
        std::vector<int> tops, bottoms;
        for (int x = 0; x < width; ++x) {
            int top = -1, bottom = -1;
            for (int y = 0; y < 100; ++y)
                if (canvas.at(x, y).r < 128) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            tops.push_back(top);
            bottoms.push_back(bottom);
        }
        const auto [topLow, topHigh] = std::minmax_element(tops.begin(), tops.end());
        const auto [bottomLow, bottomHigh] = std::minmax_element(bottoms.begin(), bottoms.end());
        EXPECT_GE(*topLow, 0) << "a column without ink";
        // One pixel of play is allowed, since the sampled peaks in different columns differ
        // slightly. topHigh is the greatest y, so the message names the column whose crest falls
        // shortest.
        EXPECT_LE(*topHigh - *topLow, 1) << "crest at column " << (topHigh - tops.begin());
        EXPECT_LE(*bottomHigh - *bottomLow, 1) << "trough at column " << (bottomLow - bottoms.begin());
    }
}

TEST_F(DrawingTest, FunctionPlotAndBars)
{
    ui::Path path;
    ui::DrawPlot(p, path, {0, 0, 4, 10}, ui::PlotStyle::Bars, [](double x) { return x; }, identity());
    const auto segs = segments(path);
    ASSERT_EQ(segs.size(), 4u);
    // Column 2 is drawn at its centre, 2.5. The function is given the position as a fraction of
    // the width, 2 / 4 = 0.5, and returns it as the value.
    EXPECT_EQ(segs[2].x, 2.5f);
    EXPECT_EQ(segs[2].y1, 5);  // trunc(10 - 0.5 x 10) - 0.5 + 0.5
    EXPECT_EQ(segs[2].y2, 11); // the base 10 + 0.5 + 0.5
}

TEST_F(DrawingTest, GridWithoutStepsDrawsTheEdgeLineOnly)
{
    // With -1 and -2 the only line left runs along the top edge, y = 10, from x = 0 to 50: a start
    // operation and one pair.
    ui::DrawGrid(p, {0, 10, 50, 20}, ui::PlotStyle::Line, 1, rgb(0, 0, 0), -1, -2);
    ASSERT_EQ(p.lastPath.size(), 1u);
    const auto& ops = p.lastPath[0].ops;
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].p, (ui::Point{0, 10}));
    EXPECT_EQ(ops[2].p, (ui::Point{50, 10}));
    TracePainter q;
    ui::DrawGrid(q, {0, 10, 50, 20}, ui::PlotStyle::Columns, 1, rgb(0, 0, 0), -2, 1);
    ASSERT_EQ(q.lastPath.size(), 1u);
    // The start operation and three lines of two operations each. The loop below then looks for
    // infinity or NaN, which a division by zero would leave in the coordinates.
    EXPECT_EQ(q.lastPath[0].ops.size(), 1u + 2 * 3);
    for (const Op& op : q.lastPath[0].ops)
        EXPECT_TRUE(std::isfinite(op.p.x) && std::isfinite(op.p.y));
}

// ---- Painting helpers --------------------------------------------------------

TEST_F(DrawingTest, VerticalArrowPixelsAndTriangles)
{
    ui::DrawVerArrow(p, {0, 0, 4, 4}, true);
    std::map<std::string, int> perColumn;
    for (const std::string& op : p.only("pixel"))
        ++perColumn[op.substr(6, op.find(',') - 6)];
    EXPECT_EQ(perColumn, (std::map<std::string, int>{{"0.5", 1}, {"1.5", 2}, {"2.5", 2}, {"3.5", 1}}));
    TracePainter q;
    // One more unit of width switches from single pixels to a filled triangle with its tip at the
    // middle, x = 2.5.
    ui::DrawVerArrow(q, {0, 0, 5, 4}, true);
    EXPECT_TRUE(q.only("pixel").empty());
    ASSERT_EQ(q.only("drawPath").size(), 1u);
    EXPECT_EQ(q.ops[0].substr(0, 40), "drawPath [F M0,0 L2.5,3 L5,0 Z] w=0 e=0 ");
}

TEST_F(DrawingTest, DottedFillCountsAndRanges)
{
    ui::DottedFill(p, {0, 0, 10, 4}, rgb(1, 1, 1), rgb(2, 2, 2), 0, 100, -1, 50, 1, 1);
    EXPECT_EQ(p.only("fillRect").size(), 5u);
    TracePainter q;
    // A 0 in place of the 1 before the last argument must give exactly the same record, so it acts
    // as 1.
    ui::DottedFill(q, {0, 0, 10, 4}, rgb(1, 1, 1), rgb(2, 2, 2), 0, 100, -1, 50, 0, 1);
    EXPECT_EQ(q.ops, p.ops);
    TracePainter r;
    // A width of 21 gives 11 fills, one for every two units with the odd rest included. The range
    // is given high end first, 80 then 20, and still colours fills 3 to 7.
    ui::DottedFill(r, {0, 0, 21, 4}, rgb(1, 1, 1), rgb(2, 2, 2), 0, 100, 80, 20, 1, 1);
    const auto fills = r.only("fillRect");
    ASSERT_EQ(fills.size(), 11u);
    for (int j = 0; j < 11; ++j)
        EXPECT_EQ(fills[j].substr(fills[j].size() - 8), (j >= 3 && j <= 7) ? "FF010101" : "FF020202") << j;
}

TEST_F(DrawingTest, FilterMatchIsHighlightedOnce)
{
    const auto [hue, s, l] = accent.toHSL();
    const Color highlight = Color::fromHSL(hue, 1, 0.41f);
    // The match ignores case and only the first one is marked: the second "bc" stays inside the
    // plain rest. Each character is 10 wide, so the pieces start at 0, 10 and 30, and the rect
    // shrinks from the left by the same amounts.
    ui::DrawItemWithFilter(p, {0, 0, 200, 20}, "abcabc", "BC", true, rgb(9, 9, 9));
    EXPECT_EQ(p.ops, (std::vector<std::string>{"text 'a' 0,0,200,20 a=1 pen=FF090909",
                                               "text 'bc' 10,0,190,20 a=1 pen=" + hex(highlight),
                                               "text 'abc' 30,0,170,20 a=1 pen=FF090909"}));
    TracePainter q;
    q.setColor(rgb(7, 7, 7));
    // Without a match the text is drawn in one piece, and with false the painter's own pen is kept
    // instead of the colour passed in.
    ui::DrawItemWithFilter(q, {0, 0, 200, 20}, "abc", "zz", false, rgb(9, 9, 9));
    EXPECT_EQ(q.ops, (std::vector<std::string>{"text 'abc' 0,0,200,20 a=1 pen=FF070707"}));
}

TEST_F(DrawingTest, SliderValueBar)
{
    // Three equal numbers leave a range of zero to divide by. The gradient then fills the whole
    // width, and the rest is still drawn as a rect 0 wide at x = 50.
    ui::DrawSlider(p, {0, 0, 50, 6}, rgb(1, 0, 0), rgb(2, 0, 0), rgb(3, 0, 0), 5, 5, 5, false);
    EXPECT_EQ(p.ops, (std::vector<std::string>{"fillGradient 0,0,50,6 FF010000>FF020000 h", "fillRect 50,0,0,6 FF030000"}));
    TracePainter q;
    ui::DrawSlider(q, {0, 0, 50, 6}, rgb(1, 0, 0), rgb(2, 0, 0), rgb(3, 0, 0), 0, 10, -1, false);
    EXPECT_TRUE(q.ops.empty());
}

TEST_F(DrawingTest, UnknownSymbolOnlySetsThePen)
{
    ui::DrawSymbol("symbol:unknown", p, {0, 0, 10, 10}, rgb(4, 5, 6));
    EXPECT_TRUE(p.ops.empty());
    EXPECT_EQ(describe(p.pen()), "FF040506");
    // The pen is set before the name is looked up, so the unknown name above changed it without
    // drawing. A stop sign in a 10 by 20 rect is a square of side 10, centred by (20 - 10) / 2 =
    // 5.
    ui::DrawSymbol("symbol:stop", p, {0, 0, 10, 20}, rgb(4, 5, 6));
    EXPECT_EQ(p.ops, (std::vector<std::string>{"fillRect 0,5,10,10 FF040506"}));
}

TEST_F(DrawingTest, SelectionBackgroundShapes)
{
    p.scale = 2;
    ui::DrawSelectionBackground(p, {0, 0, 100, 20}, rgb(1, 2, 3), false, false);
    ui::DrawSelectionBackground(p, {0, 0, 100, 20}, rgb(1, 2, 3), true, true);
    ui::DrawSelectionBackground(p, {0, 0, 100, 20}, rgb(1, 2, 3), true, false);
    ASSERT_EQ(p.ops.size(), 3u);
    EXPECT_EQ(p.ops[0], "fillRect 0,0,100,20 FF010203");
    EXPECT_EQ(p.ops[1], "fillRoundedRect 0,0,100,20 r=8.4 FF010203");
    // The path begins exactly in the lower left corner, (0,20), so that corner is not rounded in
    // this form.
    EXPECT_EQ(p.ops[2].substr(0, 20), "drawPath [F M0,20 L0");
}

TEST_F(DrawingTest, DisabledToolImageIsGreyAtQuarterOpacity)
{
    ui::Image image;
    // The origin goes down to 0,0, while the far edges 16.4 and 16.6 go to the nearest pixel, 16
    // and 17. That makes the image 17 high.
    ui::DrawToolImage(p, {0.4f, 0.6f, 16, 16}, image, false);
    // The second colour of the pair turns grey as well: 200 x 0.299, the usual luma weight of red,
    // is 59.8, cut to 59 or hex 3B.
    ui::DrawToolImage(p, {0, 0, 16, 16}, image, false, std::pair{rgb(0, 0, 0), rgb(200, 0, 0)});
    EXPECT_EQ(p.ops, (std::vector<std::string>{"imageGray 0,0,16,17 o=0.25",
                                               "imageAltered 0,0,16,16 o=0.25 FF000000>FF3B3B3B"}));
}
