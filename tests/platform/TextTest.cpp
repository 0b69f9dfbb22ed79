// Fonts and text on Pango at 72 dpi: registration of font data, measuring
// and the placement rules of drawText, probed on memory painters.
#include "tests/platform/PaintFixture.h"

#include "core/CoreApp.h"
#include "platform/Fonts.h"
#include "tests/support/TempDir.h"
#include "ui/TextMeasure.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using painttest::Canvas;
using painttest::rgb;

namespace {

const Color kBlack = rgb(0, 0, 0);
const ui::Font kDejaVu("DejaVu Sans", 12, 400);

Buffer readBytes(const std::string& path)
{
    const auto bytes = testsupport::readFile(path);
    return Buffer(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// FERROWIN_BINARY_DIR has to be set in the environment, since a std::string cannot be made from
// the null that getenv gives otherwise.
std::string interPath()
{
    return std::string(std::getenv("FERROWIN_BINARY_DIR")) + "/resources/Inter-VariableFont_slnt,wght.ttf";
}

const char* const kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Both ends are inclusive: ink touching the right edge of a canvas 200 wide has x1 = 199, and its
// width is x1 - x0 + 1.
struct Ink
{
    int x0, y0, x1, y1;
};

Ink inkOf(Canvas& c)
{
    Ink i;
    c.inkBounds(i.x0, i.y0, i.x1, i.y1);
    return i;
}

} // namespace

TEST(Fonts, SelectFontWritesEachDistinctFontOnce)
{
    // A temporary folder of this process alone: other test processes write
    // their fonts into the shared one at the same time. It lives as long as
    // the process, since the fonts stay registered.
    static testsupport::TempDir ownTemp;
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the string getenv returned; afterwards oldTmp only
    // tells whether the variable was set at all.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", ownTemp.path().c_str(), 1);
    CoreApp app;
    const std::string folder = app.tempFolder();
    // Restored as soon as the folder's path is known. A variable that was unset is removed again
    // rather than left empty.
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    const Buffer inter = readBytes(interPath());
    const Buffer dejavu = readBytes(kDejaVuPath);
    // A font that is absent or cut short stops the test here, before its size is compared with the
    // written file.
    ASSERT_GT(inter.size(), 1000u);
    ASSERT_GT(dejavu.size(), 1000u);

    Canvas c(120, 30);
    c->selectFont(inter, 12, 400);
    const std::string first = folder + "/font_0.ttf";
    ASSERT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(std::filesystem::file_size(first), inter.size());
    struct stat st;
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(c->font().face, "Inter");
    EXPECT_EQ(c->font().size, 12);

    // A new size and weight with the same bytes changes the current font but adds no file, so
    // number 1 stays free for the next distinct font.
    c->selectFont(inter, 14, 700);
    EXPECT_FALSE(std::filesystem::exists(folder + "/font_1.ttf")) << "the same bytes are written once";
    EXPECT_EQ(c->font().weight, 700);

    c->selectFont(dejavu, 12, 400);
    EXPECT_TRUE(std::filesystem::exists(folder + "/font_1.ttf"));
    EXPECT_EQ(c->font().face, "DejaVu Sans");

    c->selectFont(inter, 12, 400);
    c->setColor(kBlack);
    c->drawText({0, 0, 120, 30}, "Registered", ui::Left);
    EXPECT_GT(c.inkIn(0, 0, 120, 30), 50) << "the registered family draws";
}

TEST(Fonts, SeventyTwoDotsPerInch)
{
    painttest::installBackends();
    float ascent = 0, descent = 0;
    ui::nsFontMetrics(ui::to_ns(ui::Font("Inter", 12, 400)).get(), ascent, descent);
    // At 72 dpi a point is a pixel, so a 12 point line is a little over 12 high. At 96 dpi the em
    // alone would be 12 * 96 / 72 = 16, and the line would pass the upper limit.
    EXPECT_GE(ascent + descent, 12);
    EXPECT_LE(ascent + descent, 16);
    EXPECT_GE(GetFontHeight(1, ui::Font("Inter", 12, 400)), 12);
    EXPECT_LE(GetFontHeight(1, ui::Font("Inter", 12, 400)), 16);
    const float w12 = GetTextWidthF(1, kDejaVu, "Sample text");
    const float w24 = GetTextWidthF(1, ui::Font("DejaVu Sans", 24, 400), "Sample text");
    EXPECT_NEAR(w24, 2 * w12, w12 * 0.02);
}

TEST(Fonts, DescriptionsRoundTrip)
{
    painttest::installBackends();
    const ui::Font f("Inter", 13, 700);
    // The temporary that to_ns returns lives until the end of the full expression, so the raw
    // pointer from get() stays valid during from_ns.
    EXPECT_EQ(ui::from_ns(ui::to_ns(f).get()), f);
    EXPECT_EQ(ui::from_ns(nullptr), ui::Font());
    const ui::Font missing = ui::from_ns(ui::to_ns(ui::Font("No Such Family Anywhere", 11, 400)).get());
    EXPECT_NE(missing.face, "No Such Family Anywhere") << "an unknown family falls back to the system's";
    EXPECT_EQ(missing.size, 11);
}

TEST(Fonts, InvalidUtf8MeasuresZeroAndDrawsNothing)
{
    Canvas c(100, 30);
    c->setFont(kDejaVu);
    c->setColor(kBlack);
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so no part of this string can be
    // decoded.
    EXPECT_EQ(c->getTextWidthF("\xff\xfe"), 0);
    EXPECT_EQ(GetTextWidthF(1, kDejaVu, "\xff\xfe"), 0);
    EXPECT_EQ(GetWrapTextSize(1, kDejaVu, "\xff\xfe", 50), (ui::Size{0, 0}));
    c->drawText({0, 0, 100, 30}, "\xff\xfe");
    EXPECT_EQ(c.inkIn(0, 0, 100, 30), 0);
}

TEST(Fonts, WrapSizeIsRoundedUp)
{
    ui::TextMeasureBackend fake;
    // The fractions tell the roundings apart: to the nearest, 101.2 would become 101, and cutting
    // off would turn 29.5 into 29.
    fake.wrapSize = [](const ui::Font&, std::string_view, float) { return ui::Size{101.2f, 29.5f}; };
    const auto previous = ui::SetTextMeasureBackend(fake);
    EXPECT_EQ(GetWrapTextSize(1, kDejaVu, "text", 200), (ui::Size{102, 30}));
    // The backend is shared by the whole process, so later tests would measure with the fake if it
    // stayed.
    ui::SetTextMeasureBackend(previous);
}

TEST(DrawText, NothingForEmptyTextOrRect)
{
    Canvas c(100, 30);
    c->setFont(kDejaVu);
    c->setColor(kBlack);
    c->drawText({0, 0, 100, 30}, "");
    c->drawText({0, 0, 0, 30}, "Text");
    c->drawText({0, 0, 100, 0}, "Text");
    EXPECT_EQ(c.inkIn(0, 0, 100, 30), 0);
}

TEST(DrawText, HorizontalPlacement)
{
    const std::string text = "Hello";
    Canvas c(200, 40);
    c->setFont(kDejaVu);
    c->setColor(kBlack);
    const float w = std::ceil(c->getTextWidthF(text));
    c->drawText({0, 0, 200, 40}, text, ui::HCenter);
    const Ink centred = inkOf(c);
    // With w = 31 the text spans 84.5 to 115.5, so its ink may lie in columns 84 to 116.
    const float left = (200 - w) / 2;
    EXPECT_GE(centred.x0, int(std::floor(left)));
    EXPECT_LE(centred.x1, int(std::ceil(left + w)));
    // Compares the blank left of the ink with the blank right of it; the + 1 turns the inclusive
    // x1 into an edge. The tolerance leaves room for the first and last letters' own side
    // bearings.
    EXPECT_NEAR(centred.x0 - left, left + w - (centred.x1 + 1), 2.5) << "centred within its width";

    Canvas r(200, 40);
    r->setFont(kDejaVu);
    r->setColor(kBlack);
    r->drawText({0, 0, 200, 40}, text, ui::Right);
    const Ink right = inkOf(r);
    EXPECT_LE(right.x1, 199);
    EXPECT_GE(right.x1, 196) << "ends at the right edge";
}

TEST(DrawText, VerticalPlacement)
{
    const std::string text = "Hxg";
    // Gives the first inked row. Each alignment gets its own canvas, so ink from one call cannot
    // hide that of another.
    auto inkTop = [&](ui::TextAlign align) {
        Canvas c(100, 60);
        c->setFont(kDejaVu);
        c->setColor(kBlack);
        c->drawText({0, 0, 100, 60}, text, align);
        return inkOf(c).y0;
    };
    float ascent = 0, descent = 0;
    ui::nsFontMetrics(ui::to_ns(kDejaVu).get(), ascent, descent);
    // The width of 1000 is far more than the text needs, so this is the height of a single line,
    // rounded up.
    const float h = std::ceil(ui::nsWrapTextSizeF(ui::to_ns(kDejaVu).get(), text, 1000).height);
    const int top = inkTop(ui::Top);
    const int none = inkTop(ui::Left);
    const int low = inkTop(ui::TextAlign(ui::Left | ui::VCenterLow));
    const float centred = (60 - h) / 2;
    // Subtracting the Top position cancels the gap between the line's top and its first ink. Left
    // alone names no vertical placement and gets 0.75 of the difference between font height and
    // line height, VCenterLow 0.46. With ascent + descent = 14 and h = 15, the shifts are 22.5 -
    // 0.75 = 21.75 and 22.5 - 0.46 = 22.04. The tolerance allows one pixel of rounding.
    EXPECT_NEAR(none - top, centred + 0.75f * (ascent + descent - h), 1.01);
    EXPECT_NEAR(low - top, centred + 0.46f * (ascent + descent - h), 1.01);
    EXPECT_LE(top, 4) << "Top starts at the top";
    const int bottom = inkTop(ui::Bottom);
    EXPECT_NEAR(bottom - top, 60 - h, 1.01);
}

TEST(DrawText, FadeEndsInsideTheRectangle)
{
    Canvas c(200, 30);
    c->setFont(kDejaVu);
    c->setColor(kBlack);
    const ui::Rect rect{0, 0, 80, 30};
    c->drawText(rect, "A long line of text that does not fit", ui::Left, {false, ui::Fade});
    EXPECT_EQ(c.inkIn(80, 0, 120, 30), 0) << "nothing beyond the rectangle";
    const int h = int(std::ceil(ui::nsWrapTextSizeF(ui::to_ns(kDejaVu).get(), "A", 1000).height));
    // The fade is as wide as the line is high, at most the whole rectangle: with h = 15 it covers
    // columns 65 to 79.
    const int fade = std::min(80, h);
    // Takes the strongest pixel of columns x0 up to but not including x1, because gaps between
    // letters are transparent even where the text is at full colour.
    auto maxAlpha = [&](int x0, int x1) {
        int m = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 30; ++y)
                m = std::max(m, c.at(x, y).a);
        return m;
    };
    EXPECT_GT(maxAlpha(0, 80 - fade), 200) << "full colour before the fade";
    EXPECT_LT(maxAlpha(80 - 4, 80), 80) << "nearly transparent at the end";
    EXPECT_GT(maxAlpha(80 - fade, 80 - fade + 5), maxAlpha(80 - 5, 80));

    Canvas fits(200, 30);
    fits->setFont(kDejaVu);
    fits->setColor(kBlack);
    fits->drawText(rect, "Short", ui::Left, {false, ui::Fade});
    Canvas clip(200, 30);
    clip->setFont(kDejaVu);
    clip->setColor(kBlack);
    clip->drawText(rect, "Short", ui::Left, {false, ui::Clip});
    EXPECT_EQ(fits.inkIn(0, 0, 200, 30), clip.inkIn(0, 0, 200, 30)) << "a text that fits draws as Clip";
}

TEST(DrawText, WrapStaysWithinTheRectangle)
{
    Canvas c(120, 80);
    c->setFont(kDejaVu);
    c->setColor(kBlack);
    // The canvas is larger than the rectangle on both axes, so lines running out below or to the
    // right would leave ink that the bounds show.
    c->drawText({0, 0, 100, 30}, "many words wrapped onto several lines of text here", ui::Left, {false, ui::Wrap});
    const Ink ink = inkOf(c);
    EXPECT_LT(ink.y1, 30);
    EXPECT_LT(ink.x1, 100);
    EXPECT_GT(ink.y1 - ink.y0, 14) << "more than one line";
}

TEST(DrawText, UnderlineInPenColour)
{
    const Color pen = rgb(200, 0, 0);
    // Counts the rows that are almost solid in the pen colour. The letters of "acme" have no
    // descenders and no stroke across the whole word, so only an underline can fill such a row.
    auto fullRows = [&](bool underline) {
        Canvas c(100, 30);
        c->setFont(kDejaVu);
        c->setColor(pen);
        c->drawText({0, 0, 100, 30}, "acme", ui::TextAlign(ui::Left | ui::Top), {underline, ui::Clip});
        const Ink ink = inkOf(c);
        int rows = 0;
        for (int y = ink.y0; y <= ink.y1; ++y) {
            int run = 0;
            bool inPen = true;
            for (int x = ink.x0; x <= ink.x1; ++x) {
                auto p = c.at(x, y);
                // Faint antialiased edge pixels count neither towards the run nor against the
                // colour.
                if (p.a > 128) {
                    ++run;
                    inPen = inPen && p.r > 150 && p.g < 40;
                }
            }
            // Nine tenths of the ink's extent is enough, so the ends of the line may be faint: for
            // x1 - x0 = 30 the run has to reach 27 pixels.
            if (run >= (ink.x1 - ink.x0) * 9 / 10 && inPen)
                ++rows;
        }
        return rows;
    };
    // Shows that the letters alone never reach the threshold, so the rows counted next come from
    // the underline.
    EXPECT_EQ(fullRows(false), 0);
    EXPECT_GE(fullRows(true), 1);
    EXPECT_LE(fullRows(true), 2) << "a single line";
}
