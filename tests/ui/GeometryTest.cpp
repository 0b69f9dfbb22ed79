// Rectangles, the slicing iterator, polygons, scaler metrics and fonts.
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Scaler.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

using ui::Point;
using ui::Rect;
using ui::Size;

namespace {
// Checks rectangles, the slicing iterator, polygon helpers, scaler metrics and fonts against
// results worked out by hand. FixedScaler feeds a chosen UI scale into the base class's metric and
// line width code and pins the DPI scale to 1, so a result depends on the scale in the table
// alone. The tests share no state. Within an iterator test the order of calls matters, since each
// slice is cut from what the previous call left.
struct FixedScaler : ui::Scaler
{
    explicit FixedScaler(float s) : s(s) {}
    float scaleUIX() const override { return s; }
    float scaleDPI() const override { return 1; }
    float s;
};
} // namespace

TEST(RectTest, SetHeightByAlignment)
{
    // The height shrinks from 25 to 20, which leaves 5 to spread: top adds 0, bottom 5, the centre
    // 2.5, and the truncating centre 2.
    const struct { ui::Vertical_Align align; float y; } cases[] = {
        {ui::VAlignCenterTrunc, 12}, {ui::VAlignCenter, 12.5f}, {ui::VAlignBottom, 15}, {ui::VAlignTop, 10}};
    for (const auto& c : cases) {
        Rect r{0, 10, 30, 25};
        r.setHeight(20, c.align);
        EXPECT_EQ(r, (Rect{0, c.y, 30, 20})) << c.align;
    }
    // A growing rect moves up, truncated toward zero.
    Rect r{0, 10, 30, 25};
    // Here the spare height is 25 - 30 = -5 and half of it, -2.5, truncates to -2, giving 8.
    // Truncating the final 7.5 would give 7.
    r.setHeight(30, ui::VAlignCenterTrunc);
    EXPECT_EQ(r.y, 8);
    Rect w{10, 0, 25, 5};
    // The right edge stays at 10 + 25 = 35, so x becomes 35 - 20 = 15.
    w.setWidth(20, ui::HAlignRight);
    EXPECT_EQ(w, (Rect{15, 0, 20, 5}));
}

TEST(RectTest, PixelizedKeepsFarEdges)
{
    // The origin is floored and the far edge rounded, and the size is their difference: 10.5 goes
    // to 11 here, while 1.25 + 3.2 = 4.45 goes to 4 below, for a width of 3.
    EXPECT_EQ((Rect{0.5f, 0.5f, 10, 10}.pixelized()), (Rect{0, 0, 11, 11}));
    EXPECT_EQ((Rect{1.25f, 2.0f, 3.2f, 4.0f}.pixelized()), (Rect{1, 2, 3, 4}));
    // Negative origins tell floor from truncation: -0.5 becomes -1. The far edges 1.5 and 0.5
    // round to 2 and 1, so both sizes are 3.
    EXPECT_EQ((Rect{-0.5f, -1.5f, 2, 2}.pixelized()), (Rect{-1, -2, 3, 3}));
}

TEST(RectTest, SquaredDegPointAndFitting)
{
    EXPECT_EQ((Rect{0, 0, 10, 4}.squared()), (Rect{3, 0, 4, 4}));
    EXPECT_EQ((Rect{2, 2, 5, 10}.squared()), (Rect{2, 4, 5, 5})); // 2.5 truncated
    // 90 degrees is the top edge although y grows downwards. The comparison is approximate because
    // of the trigonometry.
    const Point p = Rect{0, 0, 10, 10}.getDegPoint(90, 1);
    EXPECT_NEAR(p.x, 5, 1e-5);
    EXPECT_NEAR(p.y, 0, 1e-5);
    const Point q = Rect{0, 0, 10, 20}.getDegPoint(0, 0.5);
    EXPECT_NEAR(q.x, 7.5, 1e-5);
    EXPECT_NEAR(q.y, 10, 1e-5);
    // The smaller ratio wins: 20/100 = 0.2 against 20/50 = 0.4, so 100 x 50 becomes 20 x 10.
    EXPECT_EQ((Size{100, 50}.fittedTo({20, 20})), (Size{20, 10}));
    EXPECT_EQ((Size{10, 40}.toLocalRect()), (Rect{0, 0, 10, 40}));
}

TEST(RectIteratorTest, SlicesAlongWidth)
{
    // The part left of the origin is cut off and the right edge stays at 15, so the width drops
    // from 20 to 15.
    ui::RectIterator<ui::Horizontal> it(Rect{-5, 0, 20, 10});
    EXPECT_EQ(it.rect(), (Rect{0, 0, 15, 10}));
    EXPECT_EQ(it.size(), 15);
    EXPECT_EQ(it.next(10), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(it.next(10), (Rect{10, 0, 5, 10}));
    EXPECT_EQ(it.rest(), (Rect{15, 0, 0, 10}));

    ui::RectIterator<ui::Horizontal> keep(Rect{0, 0, 15, 10});
    // With the flag set, the number is what to leave over: 15 - 4 = 11 is taken.
    EXPECT_EQ(keep.advance(4, true), (Rect{0, 0, 11, 10}));
    EXPECT_EQ(keep.rest(), (Rect{11, 0, 4, 10}));

    ui::RectIterator<ui::Horizontal> over(Rect{0, 0, 15, 10});
    // advanceBy does not clip to the 15 available, and the rest is then 0 wide at 30, not -15.
    EXPECT_EQ(over.advanceBy(30), (Rect{0, 0, 30, 10}));
    EXPECT_EQ(over.rest(), (Rect{30, 0, 0, 10}));
}

TEST(RectIteratorTest, SlicesAlongHeight)
{
    ui::RectIterator<ui::Vertical> it(Rect{3, 2, 8, 20});
    EXPECT_EQ(it.next(5), (Rect{3, 2, 8, 5}));
    // nextR leaves 5 at the end: of the 15 remaining it takes 10. The advance by 100 is then
    // clipped to those last 5.
    EXPECT_EQ(it.nextR(5), (Rect{3, 7, 8, 10}));
    EXPECT_EQ(it.advance(100), (Rect{3, 17, 8, 5}));
    // A rect entirely above the origin clamps to nothing.
    ui::RectIterator<ui::Vertical> gone(Rect{0, -30, 8, 20});
    EXPECT_EQ(gone.rect(), (Rect{0, 0, 8, 0}));
}

TEST(PolygonTest, ContainsAndBounds)
{
    const std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(ui::poly_contains(square, {5, 5}));
    EXPECT_FALSE(ui::poly_contains(square, {15, 5}));
    EXPECT_FALSE(ui::poly_contains({}, {0, 0}));

    const std::vector<Point> negative{{-5, -5}, {-1, -2}};
    EXPECT_EQ(ui::poly_bounds(negative), (Rect{-5, -5, 5, 5}));
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Without points the corner is infinite and the size negative infinity, so a caller must
    // handle an empty list before using the bounds.
    EXPECT_EQ(ui::poly_bounds({}), (Rect{inf, inf, -inf, -inf}));
    EXPECT_EQ(ui::poly_bounds(square), (Rect{0, 0, 10, 10}));
}

TEST(ScalerTest, UixMetricsOverScales)
{
    // Products are truncated: metric 9 is 20 at scale 2 and 12 at 1.25, from 12.5. Indices -1 and
    // 23 answer 0.
    const struct { float s; int metric; int pixels; } cases[] = {
        {1.5f, 0, 42}, {1.5f, 1, 33}, {1.5f, 7, 7}, {1.5f, 9, 15}, {1.5f, 14, 5}, {1.5f, 19, 24},
        {1.25f, 0, 35}, {1.25f, 9, 12}, {1.25f, 13, 41}, {2.0f, 9, 20}, {1.0f, 22, 16}, {1.0f, 4, 5},
        {1.0f, 23, 0}, {1.0f, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixedScaler(c.s).uixMetric(c.metric), c.pixels) << c.s << " metric " << c.metric;
    // getMetric numbers its values differently from uixMetric: index 4 is 620 here and 5 there at
    // scale 1.
    EXPECT_EQ(ui::Scaler::getMetric(13), 0);
    EXPECT_EQ(ui::Scaler::getMetric(5), 22);
    EXPECT_EQ(ui::Scaler::getMetric(4), 620);
}

TEST(ScalerTest, LineWidthRoundsHalfAwayInSinglePrecision)
{
    // 2.5 gives 3, where rounding half to even would give 2. A scale of 0.4 still gives a line one
    // pixel wide.
    const struct { float s; int width; } cases[] = {{1, 1}, {1.5f, 2}, {0.4f, 1}, {2.5f, 3}, {2.49f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FixedScaler(c.s).lineWidth(), c.width) << c.s;
}

TEST(FontTest, AdjustWeightAndText)
{
    const ui::Font f("Inter", 12, 400);
    // Sizes are truncated, not rounded: 12 * 0.9 = 10.8 becomes 10.
    EXPECT_EQ(f.adjustedf(1.1f).size, 13);
    EXPECT_EQ(f.adjustedf(0.9f).size, 10);
    EXPECT_EQ(f.adjustedf(1.0f), f);
    EXPECT_EQ(f.adjustedf(2.0f), ui::Font("Inter", 24, 400));
    // The sum is held between 100 and 1000: 900 + 300 stops at 1000, and 400 - 400 is raised to
    // 100.
    EXPECT_EQ(ui::Font("Inter", 12, 900).weighted(300).weight, 1000);
    EXPECT_EQ(f.weighted(-400).weight, 100);
    EXPECT_EQ(f.weighted(300), ui::Font("Inter", 12, 700));

    EXPECT_EQ(ui::Font(".AppleSystemUIFont", 13).toString(true), "System Font 13pt");
    EXPECT_EQ(f.toString(false), "Inter 12 400");
    EXPECT_EQ(f.toString(true), "Inter 12pt");
    EXPECT_EQ(WebFontName(ui::Font(".SF NS", 12)), "-apple-system, BlinkMacSystemFont");
    EXPECT_EQ(WebFontName(f), "Inter");
    EXPECT_EQ(DefaultFontSize(), 12);
    EXPECT_EQ(MaxFontSize(), 48);

    const ui::Font def;
    EXPECT_EQ(def, ui::Font(ui::Font::defaultFace(), 12, 400));
    EXPECT_EQ(ui::Font::defaultFace(), "Inter");
}
