// Pixel probes of the cairo painter on 64 x 64 memory painters.
#include "tests/platform/PaintFixture.h"

#include "ui/Image.h"
#include "ui/Path.h"

#include <gtest/gtest.h>

using painttest::Canvas;
using painttest::rgb;

namespace {
const Color kRed = rgb(255, 0, 0);
const Color kBlue = rgb(0, 0, 255);
const Color kGreen = rgb(0, 255, 0);
const Color kWhite = rgb(255, 255, 255);
} // namespace

TEST(Painter, NoPenFillsWithoutOutlineAndNoFillOnlyOutlines)
{
    Canvas c;
    c->setFillColor(kRed);
    // An outline of width 3 centred on x = 10.5 would cover 9 to 12 and so fill pixel 9, which the
    // probe finds empty.
    c->drawRect({10.5f, 10.5f, 20, 20}, 3);
    EXPECT_TRUE(c.at(20, 20).near(kRed));
    EXPECT_TRUE(c.at(9, 20).transparent()) << "a pen of NoBrush draws no outline";

    Canvas o;
    o->setColor(kBlue);
    o->setNoFill();
    // Centred on the edge at x = 10, a width of 2 covers 9 to 11: pixels 9 and 10 are blue, pixel
    // 8 stays clear.
    o->drawRect({10, 10, 20, 20}, 2);
    EXPECT_TRUE(o.at(20, 20).transparent()) << "without a brush the inside stays empty";
    EXPECT_TRUE(o.at(9, 20).near(kBlue));
    EXPECT_TRUE(o.at(10, 20).near(kBlue));
    EXPECT_TRUE(o.at(8, 20).transparent());
}

TEST(Painter, ZeroWidthsAndEmptyRectangles)
{
    Canvas c;
    c->setColor(kBlue);
    c->setFillColor(kRed);
    c->drawLine({0, 10.5f}, {64, 10.5f}, 0);
    EXPECT_EQ(c.inkIn(0, 0, 64, 64), 0) << "a line of width 0 draws nothing";

    c->drawRect({10, 20, 20, 20}, 0);
    EXPECT_TRUE(c.at(10, 30).near(kRed)) << "width 0 only fills";
    EXPECT_TRUE(c.at(9, 30).transparent());
    // The fill spans 10 to 30 across and 20 to 40 down, so this is its last pixel.
    EXPECT_TRUE(c.at(29, 39).near(kRed));

    Canvas e;
    e->setColor(kBlue);
    e->setFillColor(kRed);
    // Pen and brush are both set, so only the zero or negative sides keep the canvas empty.
    e->drawRect({10, 10, 0, 20}, 2);
    e->drawRect({10, 10, 20, -5}, 2);
    e->drawCircle(ui::Rect{10, 10, 0, 0}, 2);
    e->fillRect({10, 10, -1, 5});
    EXPECT_EQ(e.inkIn(0, 0, 64, 64), 0);
}

TEST(Painter, RoundedRectTakesWidthBeforeRadius)
{
    Canvas c;
    c->setColor(kBlue);
    c->setFillColor(kRed);
    // Width 1 on y = 10.5 fills exactly row 10. Were the last two arguments swapped, an outline of
    // 4 would reach from 8.5 to 12.5 and tint the probe in row 12.
    c->drawRoundedRect({10.5f, 10.5f, 40, 40}, 1, 4);
    EXPECT_TRUE(c.at(30, 10).near(kBlue)) << c.at(30, 10).dump();
    EXPECT_TRUE(c.at(30, 12).near(kRed)) << "a one-point outline: " << c.at(30, 12).dump();
    EXPECT_TRUE(c.at(10, 10).transparent()) << "corner rounded by 4: " << c.at(10, 10).dump();
}

TEST(Painter, DrawPixelTruncatesOnlyUpToSizeOne)
{
    Canvas c;
    c->setColor(kGreen);
    c->drawPixel({3.7f, 5.2f}, 1);
    EXPECT_TRUE(c.at(3, 5).near(kGreen));
    EXPECT_EQ(c.inkIn(0, 0, 64, 64), 1);

    Canvas d;
    d->setColor(kGreen);
    // At size 2 the fractions count: the square spans 3.7 to 5.7 by 5.2 to 7.2, so pixel (3, 5) is
    // covered by 0.3 * 0.8 = 0.24 and gets a partial alpha.
    d->drawPixel({3.7f, 5.2f}, 2);
    EXPECT_TRUE(d.at(4, 6).near(kGreen)) << "the square (3.7, 5.2, 2, 2) covers pixel (4, 6)";
    EXPECT_GT(d.at(3, 5).a, 0);
    EXPECT_LT(d.at(3, 5).a, 255) << "and part of pixel (3, 5)";
    EXPECT_TRUE(d.at(6, 8).transparent());
}

TEST(Painter, FillGradientDirections)
{
    for (int dir : {0, 1}) {
        Canvas c;
        c->fillGradient({0, 0, 64, 64}, kRed, kBlue, dir == 0 ? ui::Horizontal : ui::Vertical);
        // first and last are the two ends of the gradient; across and across2 lie on opposite
        // edges halfway along it, where the colour must agree. One pixel is 255 / 64, about 4
        // levels, so 240 leaves room at the ends.
        const auto first = dir == 0 ? c.at(0, 32) : c.at(32, 0);
        const auto last = dir == 0 ? c.at(63, 32) : c.at(32, 63);
        const auto across = dir == 0 ? c.at(32, 0) : c.at(0, 32);
        const auto across2 = dir == 0 ? c.at(32, 63) : c.at(63, 32);
        EXPECT_GT(first.r, 240) << dir;
        EXPECT_GT(last.b, 240) << dir;
        EXPECT_NEAR(across.r, across2.r, 1) << "constant across the direction " << dir;
    }
}

TEST(Painter, GradientBrushIsNotExtended)
{
    Canvas c;
    // The gradient covers columns 16 to 31 while the fill spans the whole canvas; the columns
    // beyond its ends must stay transparent rather than take the end colours.
    c->setHorizontalGradient({16, 0, 16, 64}, kRed, kBlue);
    c->fillRect({0, 0, 64, 64});
    EXPECT_EQ(c.inkIn(0, 0, 16, 64), 0);
    EXPECT_EQ(c.inkIn(32, 0, 32, 64), 0);
    EXPECT_EQ(c.inkIn(16, 0, 16, 64), 16 * 64);
    // Over 16 columns one pixel is about 16 levels, so the bound is looser than for a gradient
    // across 64.
    EXPECT_GT(c.at(16, 10).r, 200);
    EXPECT_GT(c.at(31, 10).b, 200);
}

TEST(Painter, FourStopGradientStepsAtTheSplit)
{
    const Color a = rgb(0, 0, 0), b = rgb(255, 0, 0), cc = rgb(0, 255, 0), d = rgb(0, 0, 255);
    Canvas c;
    // Runs from a to b above the split and from cc to d below it. Half of 64 rows puts the split
    // between rows 31 and 32, so row 31 is nearly b and row 32 nearly cc.
    c->setVerticalGradient({0, 0, 64, 64}, 0.5f, a, b, cc, d);
    c->fillRect({0, 0, 64, 64});
    EXPECT_GT(c.at(10, 31).r, 230) << c.at(10, 31).dump();
    EXPECT_LT(c.at(10, 31).g, 20);
    EXPECT_GT(c.at(10, 32).g, 230) << c.at(10, 32).dump();
    EXPECT_LT(c.at(10, 32).r, 20);
}

TEST(Painter, ClipsAreClosedByOneCancelClip)
{
    Canvas c;
    c->setFillColor(kRed);
    c->clip({10, 10, 20, 20});
    c->fillRect({0, 0, 64, 64});
    EXPECT_EQ(c.inkIn(0, 0, 64, 64), 400);
    EXPECT_TRUE(c.at(10, 10).near(kRed));
    c->cancelClip();
    c->fillRect({0, 0, 64, 64});
    // A clip still in force would leave the count at 400.
    EXPECT_EQ(c.inkIn(0, 0, 64, 64), 64 * 64);

    Canvas i;
    i->setFillColor(kBlue);
    // Only the part of the first rectangle outside the second takes paint: 48 * 48 - 32 * 32 =
    // 1280 pixels.
    i->clipInv({8, 8, 48, 48}, {16, 16, 32, 32});
    i->fillRect({0, 0, 64, 64});
    EXPECT_EQ(i.inkIn(16, 16, 32, 32), 0);
    EXPECT_EQ(i.inkIn(0, 0, 64, 64), 48 * 48 - 32 * 32);
    i->cancelClip();
    // Lies wholly inside the former hole, so its 16 pixels appear only once the inverse clip is
    // gone.
    i->fillRect({20, 20, 4, 4});
    EXPECT_EQ(i.inkIn(16, 16, 32, 32), 16) << "fills go by the non-zero rule again";
}

TEST(Painter, RotateTurnsClockwise)
{
    Canvas c;
    c->setFillColor(kRed);
    c->save();
    // With y growing downwards, a clockwise quarter turn takes an offset (dx, dy) from the centre
    // to (-dy, dx). The square at offsets 10 to 14 by -2 to 2 lands on x 30 to 34, y 42 to 46,
    // around the probe (31, 43).
    c->rotate(90, {32, 32});
    c->fillRect({42, 30, 4, 4}); // right of the centre
    c->cancelClip();
    EXPECT_TRUE(c.at(31, 43).near(kRed)) << "now below the centre";
    EXPECT_EQ(c.inkIn(40, 28, 8, 8), 0);
}

TEST(Painter, DottedLineStyleIsUndoneByCancelClip)
{
    Canvas c;
    c->setColor(kBlue);
    c->save();
    c->setLineStyle(ui::DottedLine);
    c->drawLine({0, 10.5f}, {30, 10.5f}, 1);
    // No clip was set: cancelClip also closes a plain save, and the line style set since then goes
    // with it.
    c->cancelClip();
    // One pixel on, two off: x = 0, 3, 6 and so on carry ink.
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(!c.at(x, 10).transparent(), x % 3 == 0) << x;
    c->drawLine({0, 20.5f}, {30, 20.5f}, 1);
    EXPECT_EQ(c.inkIn(0, 20, 30, 1), 30);
}

namespace {
// A 16 x 16 checkerboard of red and blue 1-pixel squares.
void checkerboard(ui::Image& image)
{
    // The vector starts zeroed and p[1] is not written, so green stays 0.
    std::vector<unsigned char> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            unsigned char* p = &rgba[size_t(y * 16 + x) * 4];
            const bool red = (x + y) % 2 == 0;
            p[0] = red ? 255 : 0;
            p[2] = red ? 0 : 255;
            p[3] = 255;
        }
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a
    // failed load ends the helper but not the calling test.
    ASSERT_TRUE(image.priv().loadRGBA(16, 16, rgba));
}

// Counts pixels that are neither pure red nor pure blue, the trace that interpolation leaves on
// the checkerboard. Transparent pixels count too, because near() compares alpha, so a result of 0
// also shows the area fully painted.
int blendedPixels(Canvas& c, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            auto p = c.at(x, y);
            if (!p.near(kRed) && !p.near(kBlue))
                ++n;
        }
    return n;
}
} // namespace

TEST(Painter, WholeMultipleEnlargementIsNearest)
{
    ui::Image image;
    checkerboard(image);
    EXPECT_EQ(image.imageSize(), (ui::Size{16, 16}));
    Canvas c;
    // Twice the size, each image pixel becomes a 2 x 2 block: (2, 0) shows image pixel (1, 0),
    // which is blue.
    c->drawImage({0, 0, 32, 32}, image, 1);
    EXPECT_EQ(blendedPixels(c, 0, 0, 32, 32), 0);
    EXPECT_TRUE(c.at(0, 0).near(kRed));
    EXPECT_TRUE(c.at(2, 0).near(kBlue));

    Canvas s;
    // 24 / 16 = 1.5 is no whole multiple, so some target pixels straddle two image pixels and come
    // out mixed.
    s->drawImage({0, 0, 24, 24}, image, 1);
    EXPECT_GT(blendedPixels(s, 0, 0, 24, 24), 0);

    Canvas p;
    // Eight image pixels at scale 2 fill 10 to 26 both ways; the transparent probes lie just
    // outside that square.
    p->drawImagePortionAt({10, 10}, image, {4, 4, 8, 8}, 1, 2);
    EXPECT_EQ(blendedPixels(p, 10, 10, 16, 16), 0);
    EXPECT_TRUE(p.at(10, 10).near(kRed)); // image pixel (4, 4)
    EXPECT_TRUE(p.at(12, 10).near(kBlue));
    EXPECT_TRUE(p.at(9, 10).transparent());
    EXPECT_TRUE(p.at(26, 26).transparent());
}

TEST(Painter, DropShadowDrawsOnlyTheShadowAndKeepsState)
{
    Canvas c;
    c->fillRect({0, 0, 64, 64}, kWhite);
    c->setColor(kBlue);
    c->setFillColor(kGreen);
    c->clip({0, 0, 64, 60});
    // The handle is the cairo context itself, so clip and operator can be compared around the call
    // without going through the painter.
    auto* cr = static_cast<cairo_t*>(c->handle());
    double before[4], after[4];
    cairo_clip_extents(cr, &before[0], &before[1], &before[2], &before[3]);
    const cairo_operator_t op = cairo_get_operator(cr);

    const float blur = 4;
    // The callback gives the shape that casts the shadow. The shape covers y 16 to 28; moved down
    // by 6, its shadow covers 22 to 34 before blurring, so rows 31 and 33 are shadow below the
    // shape.
    c->drawDropShadow([](ui::Painter& p, ui::Rect r) { p.fillRect(r); }, {16, 16, 32, 12}, {0, 6}, blur,
                      rgb(0, 0, 0, 200));

    cairo_clip_extents(cr, &after[0], &after[1], &after[2], &after[3]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(before[i], after[i]);
    EXPECT_EQ(cairo_get_operator(cr), op);
    EXPECT_EQ(c->pen(), ui::Brush(kBlue));
    EXPECT_EQ(c->brush(), ui::Brush(kGreen));
    c->cancelClip();

    EXPECT_LT(c.at(32, 31).r, 200) << "the band below is darkened: " << c.at(32, 31).dump();
    EXPECT_LT(c.at(32, 33).r, 200);
    EXPECT_EQ(c.at(32, 31).g, c.at(32, 31).r) << "a grey shadow, no green shape";
    // Rows 39 and 16 lie just beyond the blur on either side. Row 16 is also the first row of the
    // shape, so white there shows that the shape itself is not painted.
    for (int x = 0; x < 64; ++x) {
        EXPECT_TRUE(c.at(x, 28 + 6 + int(blur) + 1).near(kWhite)) << x;
        EXPECT_TRUE(c.at(x, 16 + 6 - int(blur) - 2).near(kWhite)) << x;
    }
    EXPECT_TRUE(c.at(16 - int(blur) - 1, 30).near(kWhite)) << c.at(16 - int(blur) - 1, 30).dump();
}

TEST(Painter, ClearMemoryOnlyForMemoryPainters)
{
    painttest::installBackends();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    {
        // A painter without a memory surface draws on the current context, and clearMemory must
        // leave the blue there alone. The block ends both painter and scope before cr is
        // destroyed.
        ui::ScopedDrawContext current(cr);
        ui::Painter window;
        window.beginDraw();
        window.clearMemory(kRed);
        window.endDraw();
    }
    EXPECT_TRUE(painttest::pixelAt(s, 4, 4).near(kBlue));
    cairo_destroy(cr);
    cairo_surface_destroy(s);

    Canvas m(8, 8);
    m->clearMemory(kRed);
    EXPECT_TRUE(m.at(7, 7).near(kRed));
}

TEST(Painter, WindowPainterDrawsOnTheCurrentContextAndBlitsMemory)
{
    Canvas source(4, 4);
    source->fillRect({0, 0, 4, 4}, kGreen);
    Canvas target(16, 16);
    // The 4 x 4 source is stretched to 8 x 8 and covers pixels 4 to 11; the probes at both corners
    // show that scaling does not fade the edges.
    target->blit(source.painter(), {4, 4, 8, 8});
    EXPECT_TRUE(target.at(4, 4).near(kGreen)) << target.at(4, 4).dump() << source.at(0, 0).dump();
    EXPECT_TRUE(target.at(11, 11).near(kGreen));
    EXPECT_TRUE(target.at(3, 4).transparent());
    EXPECT_TRUE(target.at(12, 12).transparent());
}

TEST(Painter, WithoutBackendNothingCrashes)
{
    // The backend is shared state, so the previous one must be put back at the end:
    // installBackends works only once per process and would not restore it for later tests.
    const auto previous = ui::SetPainterBackend({});
    ui::Painter p;
    p.beginDraw();
    p.setColor(kRed);
    p.drawRect({0, 0, 10, 10}, 1);
    p.drawText({0, 0, 10, 10}, "x");
    EXPECT_EQ(p.getTextWidthF("abc"), 0);
    // The painter itself remembers the pen, even with no backend to draw with.
    EXPECT_EQ(p.pen(), ui::Brush(kRed));
    p.endDraw();
    ui::SetPainterBackend(previous);
}

#include "platform/DrawOnImage.h"

TEST(Painter, DrawOnImagePaintsOverTheBackground)
{
    painttest::installBackends();
    // The caller owns the returned surface and has to destroy it.
    cairo_surface_t* s = Mac_DrawOnImage({20, 10}, [](ui::Painter& p, ui::Rect r) {
        EXPECT_EQ(r, (ui::Rect{0, 0, 20, 10}));
        p.fillRect({0, 0, 5, 10}, kBlue);
    }, kRed);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(s), 20);
    EXPECT_EQ(cairo_image_surface_get_height(s), 10);
    EXPECT_TRUE(painttest::pixelAt(s, 2, 5).near(kBlue));
    EXPECT_TRUE(painttest::pixelAt(s, 10, 5).near(kRed)) << "red under what paint draws";
    EXPECT_TRUE(painttest::pixelAt(s, 19, 9).near(kRed));
    cairo_surface_destroy(s);

    // An empty callback and a missing background are both accepted and leave the image
    // transparent.
    cairo_surface_t* clear = Mac_DrawOnImage({3, 3}, {}, std::nullopt);
    EXPECT_TRUE(painttest::pixelAt(clear, 1, 1).transparent());
    cairo_surface_destroy(clear);
}
