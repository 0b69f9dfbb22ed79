/*
 * Pins the exact byte results of the colour class: how floats become channels, how integers wrap,
 * how the four bytes lie in memory, and what the conversions and derived colours return. The tests
 * build their inputs through rgba() and compare through expectRgba(), which prints the whole
 * colour when one channel differs. Expected values are rounded results worked out by hand, so a
 * change of rounding shows up as a difference of one. Only the HSL and HSV round trips allow that
 * much slack.
 */
#include "core/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// Goes through the integer setters, so out-of-range arguments wrap to their low 8 bits instead of
// saturating. The chained call has to act on c itself, or the alpha would be lost.
Color rgba(int r, int g, int b, int a = 255)
{
    Color c;
    c.setRgb(r, g, b).setAlpha(a);
    return c;
}

void expectRgba(const Color& c, int r, int g, int b, int a)
{
    EXPECT_EQ(c.red(), r) << c.dump();
    EXPECT_EQ(c.green(), g) << c.dump();
    EXPECT_EQ(c.blue(), b) << c.dump();
    EXPECT_EQ(c.alpha(), a) << c.dump();
}

TEST(Color, ConstructionRoundsAndSaturates)
{
    // 0.5 x 255 = 127.5 rounds up to 128.
    expectRgba(Color(1.0f, 0.5f, 0.0f, 1.0f), 255, 128, 0, 255);
    expectRgba(Color(-0.2f, 1.3f, 0.5f, 1.0f), 0, 255, 128, 255);
    expectRgba(Color(0.0f, 0.0f, 0.0f, 0.0f), 0, 0, 0, 0);
    // NaN becomes 0 and huge values stop at the ends of the range; 0.2 x 255 gives 51.
    expectRgba(Color(std::nanf(""), 1e30f, -1e30f, 0.2f), 0, 255, 0, 51);
    EXPECT_EQ(Color(1.0f, 0.5f, 0.0f, 1.0f).dump(), "Color(255,128,0,255)");

    const Color c(0.2f, 0.4f, 0.6f, 0.8f);
    // The getter divides the stored byte, not the original float: 0.6 or 0.2 is first rounded to a
    // byte, here 51, which makes an exact comparison possible.
    EXPECT_EQ(c.redf(), 51.0f / 255.0f);
    EXPECT_EQ(c.alphaf(), 204.0f / 255.0f);
}

TEST(Color, SettersKeepTheLowEightBits)
{
    Color c = rgba(1, 2, 3, 40);
    // 263 - 256 = 7, -1 wraps to 255 and 300 - 256 = 44. The alpha of 40 must survive setRgb.
    c.setRgb(256 + 7, -1, 300);
    expectRgba(c, 7, 255, 44, 40);
    c.setRgbf(0.5f, 1.0f, 2.0f); // 510 keeps its low 8 bits: 254
    expectRgba(c, 128, 255, 254, 40);
    c.setAlphaf(0.5f);
    EXPECT_EQ(c.alpha(), 128);
    c.setAlpha(511);
    EXPECT_EQ(c.alpha(), 255);
}

TEST(Color, WordLayoutIsAlphaRedGreenBlue)
{
    static_assert(sizeof(Color) == 4);
    static_assert(std::is_trivially_copyable_v<Color>);
    std::uint32_t word = 0;
    // A grey shows only that alpha sits in the lowest byte; the order of the other three needs the
    // four different values further down.
    const Color grey = rgba(0xBB, 0xBB, 0xBB);
    std::memcpy(&word, &grey, 4);
    EXPECT_EQ(word, 0xBBBBBBFFu);
    EXPECT_EQ(word >> 8, 0xBBBBBBu);

    const Color c = rgba(0x11, 0x22, 0x33, 0x44);
    std::memcpy(&word, &c, 4);
    // On a little-endian machine the bytes in memory are 44 11 22 33: alpha, red, green, blue.
    EXPECT_EQ(word, 0x33221144u);
    EXPECT_EQ((word >> 8) & 0xFFFFFF, 0x332211u); // read as 0xBBGGRR
}

TEST(Color, HslAndHsvPrimaries)
{
    // Hue is a fraction of a full turn, so 1/3 is green, 2/3 blue and 0.5 cyan.
    expectRgba(Color::fromHSL(0.0f, 1.0f, 0.5f), 255, 0, 0, 255);
    expectRgba(Color::fromHSL(1.0f / 3.0f, 1.0f, 0.5f), 0, 255, 0, 255);
    expectRgba(Color::fromHSL(2.0f / 3.0f, 1.0f, 0.5f), 0, 0, 255, 255);
    expectRgba(Color::fromHSV(0.5f, 1.0f, 1.0f), 0, 255, 255, 255);
    expectRgba(Color::fromHSV(0.0f, 0.0f, 0.5f), 128, 128, 128, 255);
    EXPECT_EQ(Color::fromHSV(std::nanf(""), 1.0f, 1.0f).alpha(), 255); // a NaN hue: no crash, UBSan clean

    // Greys have no hue; both conversions must give exactly 0 for hue and saturation, not a NaN
    // from dividing by a zero range.
    for (int level : {0, 1, 77, 128, 255}) {
        const Color g = rgba(level, level, level);
        const auto [h, s, l] = g.toHSL();
        EXPECT_EQ(h, 0.0f);
        EXPECT_EQ(s, 0.0f);
        EXPECT_FLOAT_EQ(l, static_cast<float>(level) / 255.0f);
        const auto [hv, sv, v] = g.toHSV();
        EXPECT_EQ(hv, 0.0f);
        EXPECT_EQ(sv, 0.0f);
        EXPECT_FLOAT_EQ(v, static_cast<float>(level) / 255.0f);
    }
}

TEST(Color, HslRedBranchWinsTies)
{
    // Red and green equal and above blue: hue = dB - dG (yellow, 1/6).
    float h, s, l;
    RGB_to_HSL(1.0f, 1.0f, 0.0f, h, s, l);
    const float d = 1.0f;
    // Here dB = 1/6 + 1/2 = 2/3 and dG = 1/2, so the hue is 1/6.
    const float dB = ((1.0f - 0.0f) / 6.0f + d / 2.0f) / d;
    const float dG = ((1.0f - 1.0f) / 6.0f + d / 2.0f) / d;
    // The exact comparison repeats the float steps of the red branch. Another branch could reach
    // 1/6 as well, but with different rounding.
    EXPECT_EQ(h, dB - dG);
    EXPECT_NEAR(h, 1.0f / 6.0f, 1e-7f);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(s, 1.0f);
}

TEST(Color, RoundTripsThroughHslHsvAndHtml)
{
    // Steps of 17 hit both 0 and 255 and give 16 levels per channel, 4096 colours in total.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                const Color c = rgba(r, g, b);
                const auto [h, s, l] = c.toHSL();
                const Color viaHsl = Color::fromHSL(h, s, l);
                const auto [hv, sv, v] = c.toHSV();
                const Color viaHsv = Color::fromHSV(hv, sv, v);
                for (const Color& back : {viaHsl, viaHsv}) {
                    EXPECT_LE(std::abs(back.red() - r), 1) << c.dump() << back.dump();
                    EXPECT_LE(std::abs(back.green() - g), 1) << c.dump() << back.dump();
                    EXPECT_LE(std::abs(back.blue() - b), 1) << c.dump() << back.dump();
                    EXPECT_EQ(back.alpha(), 255);
                }
                // The text form holds whole bytes, so this trip is exact. It carries no alpha;
                // equality holds because the colours here are opaque and fromHtml returns alpha
                // 255.
                EXPECT_EQ(Color::fromHtml(c.toHtml()), c) << c.toHtml();
            }
    EXPECT_EQ(rgba(255, 128, 10).toHtml(), "#FF800A");
}

TEST(Color, DerivedColours)
{
    const Color c = rgba(200, 100, 0, 77);
    EXPECT_EQ(c.brighter(1.0), c);
    expectRgba(c.brighter(0.5), 100, 50, 0, 77);
    expectRgba(rgba(255, 0, 0).brighter(1.5), 255, 0, 0, 255);
    // Brightening raises the HSV value, keeping the hue.
    expectRgba(rgba(100, 50, 0).brighter(2.0), 200, 100, 0, 255);
    // 200 x 3 and 100 x 3 both stop at 255, negative products stop at 0, and the alpha is not
    // multiplied.
    expectRgba(c.multiplied(3.0f), 255, 255, 0, 77);
    expectRgba(c.multiplied(-1.0f), 0, 0, 0, 77);

    expectRgba(rgba(255, 255, 255).luminated(0.5), 128, 128, 128, 255);
    // A dark colour is darkened by a further 0.96: 50 x 0.5 x 0.96 = 24.
    expectRgba(rgba(50, 50, 50, 9).luminated(0.5), 24, 24, 24, 9);
    // A factor of exactly 1 takes the darkening branch: unchanged when bright,
    // x 0.96 when dark.
    expectRgba(rgba(255, 255, 255).luminated(1.0), 255, 255, 255, 255);
    // 8 x 90 = 720 still counts as dark, so 90 x 0.96 = 86.4 becomes 86. With the next case this
    // fixes the limit between grey 90 and grey 92.
    expectRgba(rgba(90, 90, 90).luminated(1.0), 86, 86, 86, 255);
    expectRgba(rgba(92, 92, 92).luminated(1.0), 92, 92, 92, 255); // 8 x 92 = 736 counts as bright
    // Lightening goes through HSL and is stronger for a dark colour.
    const Color darkUp = rgba(50, 50, 50).luminated(1.5);
    const Color plainUp = rgba(50, 50, 50).adjustedSL(1.0f, 1.5f);
    EXPECT_GT(darkUp.red(), plainUp.red());
    expectRgba(plainUp, 75, 75, 75, 255);

    expectRgba(rgba(0, 0, 255, 10).adjustedSV(0.0f, 1.0f), 255, 255, 255, 10);
    expectRgba(rgba(255, 0, 0).adjustedSL(0.0f, 1.0f), 128, 128, 128, 255);

    // Factor 0 gives the level that grayscale() returns for the same channels, 118. Factors above
    // 1 act as 1.
    expectRgba(rgba(200, 100, 0, 77).saturated(0.0f), 118, 118, 118, 77);
    EXPECT_EQ(rgba(200, 100, 0, 77).saturated(1.0f), rgba(200, 100, 0, 77));
    EXPECT_EQ(rgba(200, 100, 0, 77).saturated(5.0f), rgba(200, 100, 0, 77));

    expectRgba(rgba(10, 20, 30, 255).blended(128), 10, 20, 30, 128);
    expectRgba(rgba(10, 20, 30, 128).blended(0), 10, 20, 30, 0);
}

TEST(Color, Grayscale)
{
    EXPECT_EQ(Color::grayscale(255, 255, 255), 255);
    EXPECT_EQ(Color::grayscale(100, 100, 100), 100);
    // One less than the input, while 100 and 255 come back unchanged: these values pin the
    // rounding of the weighted sum.
    EXPECT_EQ(Color::grayscale(128, 128, 128), 127);
    EXPECT_EQ(Color::grayscale(0, 0, 0), 0);
    EXPECT_EQ(Color::grayscale(1000, 1000, 1000), 255);
    EXPECT_EQ(Color::grayscale(-5, 0, 0), 0);
    EXPECT_EQ(Color::grayscale(200, 100, 0), 118);
}

TEST(Color, FromHtml)
{
    expectRgba(Color::fromHtml("#"), 0, 0, 0, 255);
    expectRgba(Color::fromHtml(""), 0, 0, 0, 255);
    expectRgba(Color::fromHtml("#80FF00"), 128, 255, 0, 255);
    expectRgba(Color::fromHtml("#FF8000"), 255, 128, 0, 255);
    // Three digits are not expanded to six: the text is read as the number 0x000FFF, giving 0, 15,
    // 255.
    expectRgba(Color::fromHtml("#fff"), 0, 15, 255, 255);
    EXPECT_EQ(Color::fromHtml("#a0b1c2"), Color::fromHtml("#A0B1C2"));
    // The letters z add nothing to the value, which leaves 0x12 = 18 in blue.
    expectRgba(Color::fromHtml("#zz12"), 0, 0, 18, 255);
    // No length limit: the value keeps its last 32 bits.
    expectRgba(Color::fromHtml("#123456789ABC"), 0x78, 0x9A, 0xBC, 255);
}

TEST(Color, MergeColors)
{
    const Color a = rgba(10, 0, 200, 255);
    const Color b = rgba(250, 100, 50, 128);
    EXPECT_EQ(MergeColors(a, b, 0.0f), a);
    EXPECT_EQ(MergeColors(a, b, 1.0f), b);
    EXPECT_EQ(MergeColors(a, b, -1.0f), a);
    EXPECT_EQ(MergeColors(a, b, 2.0f), b);
    // A NaN weight falls back to the first colour, as a weight below 0 does.
    EXPECT_EQ(MergeColors(a, b, std::nanf("")), a);
    expectRgba(MergeColors(a, b, 0.5f), 130, 50, 125, 192);
    // Blue is 200 - 0.25 x 150 = 162.5, rounded to 163; alpha is 255 - 0.25 x 127 = 223.25,
    // rounded to 223.
    expectRgba(MergeColors(a, b, 0.25f), 70, 25, 163, 223);
}

} // namespace
