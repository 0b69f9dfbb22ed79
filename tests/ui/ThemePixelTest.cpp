// Chrome and helpers drawn through the cairo painter on memory surfaces, and
// SVG documents rendered by librsvg.
#include "tests/ui/TracePainter.h"
#include "tests/ui/CairoCanvas.h"

#include "platform/CairoPainter.h"
#include "platform/RsvgDocument.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/TempDir.h"
#include "ui/Drawing.h"
#include "ui/SVG_Document.h"
#include "ui/SystemColorSettings.h"
#include "ui/ThemeList.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace themetest;
using cairotest::Canvas;
using cairotest::expectPixel;
using cairotest::Pixel;

namespace {

// `sys` is built before a test picks its theme, so what it draws has to follow the theme set later
// through theme().
class ThemePixelTest : public ThemeFixture
{
protected:
    SystemColorSettings sys;
};

} // namespace

TEST_F(ThemePixelTest, ProgressBarOnRounded)
{
    theme(ui::RoundedTheme);
    {
        Canvas c(100, 7);
        sys.drawProgress(c.painter, {0, 0, 100, 7}, 1);
        expectPixel(c.at(50, 3), 0, 100, 200, 255, "full");
    }
    {
        Canvas c(100, 7);
        sys.drawProgress(c.painter, {0, 0, 100, 7}, 0);
        expectPixel(c.at(50, 3), 0, 0, 0, 10, "empty");
    }
    {
        Canvas c(100, 7);
        sys.drawProgress(c.painter, {0, 0, 100, 7}, 0.5f);
        // At 0.5 the fill ends near x = 50. The probes at 25 and 75 keep well away from that edge,
        // where blending could change the colour.
        expectPixel(c.at(25, 3), 0, 100, 200, 255, "half, filled part");
        expectPixel(c.at(75, 3), 0, 0, 0, 10, "half, trough");
    }
}

TEST_F(ThemePixelTest, VerticalArrowPixels)
{
    Canvas c(10, 10);
    c.painter.setColor(rgb(0, 0, 0));
    ui::DrawVerArrow(c.painter, {2, 2, 4, 4}, true);
    // Counts the fully opaque pixels in each of the arrow's four columns, x = 2 to 5. Blended edge
    // pixels have an alpha below 255 and do not count, so 1, 2, 2, 1 describes the solid shape:
    // wide at the top and narrowing downwards.
    int columns[4] = {};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 10; ++y)
            columns[x] += c.at(2 + x, y).a == 255;
    EXPECT_EQ(columns[0], 1);
    EXPECT_EQ(columns[1], 2);
    EXPECT_EQ(columns[2], 2);
    EXPECT_EQ(columns[3], 1);
    EXPECT_EQ(c.at(2, 3).a, 255); // t = 1: the top row of the arrow
    // A larger arrow from the origin is a filled triangle pointing down: the point near its middle
    // is solid and the bottom left corner stays empty.
    Canvas t(10, 10);
    t.painter.setColor(rgb(0, 0, 0));
    ui::DrawVerArrow(t.painter, {0, 0, 5, 4}, true);
    expectPixel(t.at(2, 1), 0, 0, 0, 255, "inside the filled triangle");
    EXPECT_EQ(t.at(0, 3).a, 0);
}

// ---- SVG documents ---------------------------------------------------------

namespace {

// Gives a view of the string without copying it. A temporary passed here lives to the end of the
// calling statement, so the view must not be kept longer. The length comes from size(), without a
// terminator.
std::span<const unsigned char> bytes(const std::string& s)
{
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Builds a document with the given width and height, which need not be equal. `body` goes in as
// raw markup, so the caller has to write valid elements.
std::string square(int w, int h, const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h) + "\">" + body + "</svg>";
}

// Gives each test a document whose callback records every size it is called with and keeps the
// latest pixels. The callback writes to members declared after `doc`, so it may run only once the
// whole fixture is built.
class SVGDocumentTest : public ::testing::Test
{
protected:
    // Set after `doc` has been constructed, so the document must find the backend when it loads,
    // not when it is built. TearDown restores the earlier one even when a test has put in a null
    // backend.
    void SetUp() override { previous = SVG_Document::setBackend(ui::CreateRsvgDocument); }
    void TearDown() override { SVG_Document::setBackend(previous); }

    SVG_Document doc{[this](int w, int h, std::span<const unsigned char> rgba) {
        calls.push_back({float(w), float(h)});
        pixels.assign(rgba.begin(), rgba.end());
    }};
    std::vector<ui::Size> calls;
    std::vector<unsigned char> pixels;
    SVG_Document::Backend previous;
};

} // namespace

TEST(SVGDetectTest, LooksForTheLowerCaseTag)
{
    // The tag may follow an XML declaration, while upper case and a cut-off tag are refused.
    EXPECT_TRUE(SVG_Document::isSVG(bytes("<?xml version=\"1.0\"?><svg/>")));
    EXPECT_FALSE(SVG_Document::isSVG(bytes("<SVG/>")));
    EXPECT_FALSE(SVG_Document::isSVG(bytes("<sv")));
}

TEST_F(SVGDocumentTest, RenderSizesAndReturnedRects)
{
    ASSERT_TRUE(doc.loadBuffer(bytes(square(24, 24, ""))));
    // Loading alone already calls back once, at the document's own size.
    EXPECT_EQ(calls, (std::vector<ui::Size>{{24, 24}}));
    // A square fits into 48 x 24 as 24 x 24 and is centred at x = (48 - 24) / 2 = 12. The pixels
    // are made at twice the drawn size, hence 48 x 48 in the callback.
    EXPECT_EQ(doc.render({0, 0, 48, 24}), (ui::Rect{12, 0, 24, 24}));
    EXPECT_EQ(calls.back(), (ui::Size{48, 48}));
    doc.render({0, 0, 48, 24});
    // The same rectangle again reuses the pixels, so the count stays at the load and the first
    // render.
    EXPECT_EQ(calls.size(), 2u);
    doc.render({0, 0, 30, 30});
    EXPECT_EQ(calls.back(), (ui::Size{60, 60}));

    ASSERT_TRUE(doc.loadBuffer(bytes(square(100, 50, ""))));
    // 100 x 50 shrinks by 0.2 to 20 x 10 and is centred at y = 10 + (20 - 10) / 2 = 15. The last
    // size reported stays the natural 100 x 50, although twice the drawn size would be only 40 x
    // 20.
    EXPECT_EQ(doc.render({10, 10, 20, 20}), (ui::Rect{10, 15, 20, 10}));
    EXPECT_EQ(calls.back(), (ui::Size{100, 50}));
}

TEST_F(SVGDocumentTest, FailedLoadsLeaveNoDocument)
{
    ASSERT_TRUE(doc.loadBuffer(bytes(square(24, 24, ""))));
    EXPECT_FALSE(doc.loadBuffer(bytes("<svg this is not xml")));
    // A failed load also drops the document loaded before it. A zero width counts as a failure
    // just like broken markup or a missing file.
    EXPECT_TRUE(doc.isNull());
    EXPECT_FALSE(doc.loadBuffer(bytes(square(0, 24, ""))));
    EXPECT_FALSE(doc.loadFile("/nonexistent/file.svg"));
    EXPECT_TRUE(doc.isNull());
    // Only a view box: its size.
    ASSERT_TRUE(doc.loadBuffer(bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 10\"/>")));
    EXPECT_EQ(calls.back(), (ui::Size{30, 10}));
}

TEST_F(SVGDocumentTest, PixelsAreStraightRGBARowsFromTheTop)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("red.svg");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // loadFile reads it.
    std::ofstream(path) << square(4, 4, "<rect width=\"4\" height=\"4\" fill=\"#FF0000\"/>");
    ASSERT_TRUE(doc.loadFile(path));
    // 4 x 4 pixels of 4 bytes each.
    ASSERT_EQ(pixels.size(), 64u);
    EXPECT_EQ(std::vector<unsigned char>(pixels.begin(), pixels.begin() + 4), (std::vector<unsigned char>{255, 0, 0, 255}));

    ASSERT_TRUE(doc.loadBuffer(bytes(square(4, 4, "<rect width=\"4\" height=\"4\" fill=\"red\" fill-opacity=\"0.5\"/>"))));
    // Straight alpha keeps red at 255 under half opacity; premultiplied it would be about 128. The
    // alpha itself is 0.5 * 255 = 127.5, so either rounding is accepted.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_NEAR(pixels[3], 128, 1);

    ASSERT_TRUE(doc.loadBuffer(bytes(square(4, 4, "<rect width=\"4\" height=\"1\" fill=\"red\"/>"
                                                  "<rect y=\"1\" width=\"4\" height=\"3\" fill=\"blue\"/>"))));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 0);
    // A row takes 4 * 4 = 16 bytes, so row 3 starts at 48 and its blue byte is at 50. Rows stored
    // from the bottom would put blue first and fail the checks above.
    EXPECT_EQ(pixels[4 * 4 * 3 + 2], 255); // row 3 is blue
}

TEST_F(SVGDocumentTest, WithoutBackendNothingLoads)
{
    // The null backend replaces the one from SetUp: the load reports failure and the callback is
    // not run.
    SVG_Document::setBackend(nullptr);
    EXPECT_FALSE(doc.loadBuffer(bytes(square(4, 4, ""))));
    EXPECT_TRUE(calls.empty());
}

// Every theme's chrome on one sheet, saved as a screenshot for looking at.
TEST_F(ThemePixelTest, ChromeSheetOfEveryTheme)
{
    // Room for four rows of 120. A fifth theme would start at y = 480, below the sheet, and needs
    // a taller canvas.
    Canvas c(460, 4 * 120);
    c.painter.fillRect({0, 0, 460, 480}, sys.windowColor());
    int row = 0;
    for (ui::Theme t : ui::ThemeList()) {
        // The theme has to be switched before the colours and shapes of its row are asked for.
        theme(t);
        ui::Painter& p = c.painter;
        const float y = float(row++ * 120);
        sys.drawPanel(p, {4, y + 4, 452, 112}, 20, nullptr);
        sys.drawCaption(p, {4, y + 4, 452, 20});
        sys.drawCaptionText(p, {10, y + 4, 300, 20}, ui::ThemeName(t), sys.captionTextColor(), true, ui::Left, {});
        sys.drawButton(p, {10, y + 30, 80, 24}, sys.buttonColor(), true, false, false, false, false, true);
        sys.drawButton(p, {95, y + 30, 80, 24}, sys.buttonColor(), true, false, true, false, false, true);
        sys.drawButton(p, {180, y + 30, 80, 24}, sys.buttonColor(), true, true, false, false, true, true);
        sys.drawButton(p, {265, y + 30, 80, 24}, sys.buttonColor(), true, false, false, false, false, false);
        sys.drawBox(p, {350, y + 30, 100, 22}, true, false, true);
        sys.drawProgress(p, {10, y + 62, 160, 7}, 0.6f);
        sys.drawSlider(p, {180, y + 58, 160, 16}, 0.3f, false, false);
        sys.drawTabItem(p, {350, y + 56, 50, 22}, false, sys.tabBorderColor(true), false, true, false, std::nullopt);
        sys.drawTabItem(p, {400, y + 56, 50, 22}, false, sys.tabBorderColor(true), true, false, false, std::nullopt);
        sys.drawHeader(p, {10, y + 78, 200, 16}, std::nullopt);
        sys.drawArrows(p, {215, y + 76, 20, 22}, false, false, false, true);
        p.setColor(sys.symbolColor());
        ui::DrawCheck(p, {245, y + 78, 16, 16}, 2.0f);
        ui::DrawSymbol("symbol:play", p, {270, y + 78, 16, 16}, sys.symbolColor());
        ui::DrawSymbol("symbol:menu-dots", p, {290, y + 78, 16, 16}, sys.symbolColor());
        ui::DrawColorRect(p, {310, y + 78, 16, 16}, rgb(200, 40, 40), std::nullopt, sys.panelColor(), 3);
    }
    // A single probe in a test meant mainly for the eye: (12, 42) lies in the first button of the
    // first row, which spans 10 to 90 by 30 to 54.
    EXPECT_EQ(c.at(12, 42).a, 255);
    testsupport::saveScreenshot(ui::PainterSurface(c.painter), "theme-chrome");
}
