/*
 * Converts colours between RGB, HSL and HSV and builds the colour adjustments on these
 * conversions: a colour's channels go out as floats, are scaled in one of the three spaces and
 * come back as rounded bytes. Hue is a fraction of a full turn, so a third is green and two thirds
 * blue. Floats become bytes in two ways: the constructor and the adjustments limit them to 0..255,
 * while setRgbf and setAlphaf, and with them fromHSL and fromHSV, let them wrap.
 */
#include "core/Color.h"

#include "core/BufferT.h"
#include "core/Formatter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr float kSixth = 1.0f / 6.0f;
// Keeps the divisions in RGB_to_HSV defined for grey and black, and is far too small to alter
// other results.
constexpr float kTiny = 1e-20f;

// p rounded (halves away from zero) and limited to 0..255; NaN gives 0.
unsigned char saturate_byte(float p)
{
    // Negated so that NaN, which fails every ordered comparison, leaves here too and never reaches
    // lround.
    if (!(p > 0.0f)) return 0;
    if (p >= 255.0f) return 255;
    return static_cast<unsigned char>(std::lround(p));
}

// p rounded (halves away from zero), keeping the low 8 bits.
unsigned char wrap_byte(float p)
{
    // A component of 1.01 arrives as 257.55, rounds to 258 and is kept as 2, where saturate_byte
    // gives 255.
    return static_cast<unsigned char>(std::lround(p));
}

float clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

} // namespace

void RGB_to_HSL(float r, float g, float b, float& h, float& s, float& l)
{
    const float mn = std::min({r, g, b});
    const float mx = std::max({r, g, b});
    l = (mn + mx) / 2.0f;
    // Grey has no hue, and its zero spread would be a divisor below.
    if (r == g && g == b) {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    const float d = mx - mn;
    // Each term is the channel's distance from the maximum, in sixths of a turn, plus a half that
    // cancels in the differences below. Pure green has dR = dB = 2/3, so its hue is 1/3.
    const float dR = ((mx - r) / 6.0f + d / 2.0f) / d;
    const float dG = ((mx - g) / 6.0f + d / 2.0f) / d;
    const float dB = ((mx - b) / 6.0f + d / 2.0f) / d;
    if (r >= g && r >= b) h = dB - dG;
    else if (g >= r && g >= b) h = kThird + dR - dB;
    else h = kTwoThirds + dG - dR;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -1/12, which becomes 11/12.
    if (h < 0.0f) h += 1.0f;
    else if (h > 1.0f) h -= 1.0f;
    // Divides by the widest spread possible at this lightness. For channels in 0..1 the divisor
    // cannot be 0, because black and white have returned as grey.
    s = l < 0.5f ? d / (mn + mx) : d / (2.0f - mx - mn);
}

void HSL_to_RGB(float h, float s, float l, float& r, float& g, float& b)
{
    if (s == 0.0f) {
        r = g = b = l;
        return;
    }
    // The largest and smallest channel, whose mean is l: l = 0.25 with s = 1 gives 0.5 and 0.
    const float high = l < 0.5f ? l * (1.0f + s) : (l + s) - s * l;
    const float low = 2.0f * l - high;
    // One wave read at three points a third of a turn apart: it rises during the first sixth,
    // stays high to the half, falls until two thirds and then stays low. A single correction by 1
    // is enough only while h lies in 0..1.
    const auto channel = [low, high](float t) {
        if (t < 0.0f) t += 1.0f;
        else if (t > 1.0f) t -= 1.0f;
        if (6.0f * t < 1.0f) return low + (high - low) * 6.0f * t;
        if (2.0f * t < 1.0f) return high;
        if (3.0f * t < 2.0f) return low + (high - low) * (kTwoThirds - t) * 6.0f;
        return low;
    };
    r = channel(h + kThird);
    g = channel(h);
    b = channel(h - kThird);
}

void RGB_to_HSV(float r, float g, float b, float& h, float& s, float& v)
{
    // The swaps bring the largest channel into r, while k collects the hue offset they cause. Pure
    // blue swaps twice, k going from -1 to 2/3, which is its hue. Pure green swaps once and leaves
    // k at -1/3, which fabs below turns into 1/3.
    float k = 0.0f;
    if (g < b) {
        std::swap(g, b);
        k = -1.0f;
    }
    if (r < g) {
        std::swap(r, g);
        k = -kThird - k;
    }
    const float chroma = r - std::min(g, b);
    h = std::fabs(k + (g - b) / (6.0f * chroma + kTiny));
    s = chroma / (r + kTiny);
    v = r;
}

void HSV_to_RGB(float h, float s, float v, float& r, float& g, float& b)
{
    if (s == 0.0f) {
        r = g = b = v;
        return;
    }
    // Whole turns are dropped, so hue 1 equals hue 0; the rest is counted in sixths.
    const float x = (h - std::trunc(h)) / kSixth;
    // A NaN hue has no sector; it must not reach the integer conversion.
    const int i = std::isnan(x) ? 0 : static_cast<int>(x);
    // f is the way through the sector, p the lowest channel, q the falling one and t the rising
    // one. Hue 0.25 with s = v = 1 gives x = 1.5, so sector 1 with f = 0.5 and the colour (0.5, 1,
    // 0).
    const float f = x - static_cast<float>(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - s * f) * v;
    const float t = (1.0f - s * (1.0f - f)) * v;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
}

Color::Color(float red, float green, float blue, float alpha)
    : a(saturate_byte(alpha * 255.0f)), r(saturate_byte(red * 255.0f)), g(saturate_byte(green * 255.0f)),
      b(saturate_byte(blue * 255.0f))
{
}

Color& Color::setRgb(int red, int green, int blue)
{
    // The casts keep the low 8 bits, so 256 is stored as 0. Alpha is left as it was.
    r = static_cast<unsigned char>(red);
    g = static_cast<unsigned char>(green);
    b = static_cast<unsigned char>(blue);
    return *this;
}

Color& Color::setRgbf(float red, float green, float blue)
{
    r = wrap_byte(red * 255.0f);
    g = wrap_byte(green * 255.0f);
    b = wrap_byte(blue * 255.0f);
    return *this;
}

Color& Color::setAlpha(int alpha)
{
    a = static_cast<unsigned char>(alpha);
    return *this;
}

Color& Color::setAlphaf(float alpha)
{
    a = wrap_byte(alpha * 255.0f);
    return *this;
}

Color Color::fromHSL(float hue, float saturation, float lightness)
{
    float red, green, blue;
    HSL_to_RGB(hue, saturation, lightness, red, green, blue);
    Color c;
    c.setRgbf(red, green, blue);
    // setRgbf does not touch alpha, so opacity is set here.
    c.a = 255;
    return c;
}

Color Color::fromHSV(float hue, float saturation, float value)
{
    float red, green, blue;
    HSV_to_RGB(hue, saturation, value, red, green, blue);
    Color c;
    c.setRgbf(red, green, blue);
    c.a = 255;
    return c;
}

std::tuple<float, float, float> Color::toHSL() const
{
    float h, s, l;
    RGB_to_HSL(redf(), greenf(), bluef(), h, s, l);
    return {h, s, l};
}

std::tuple<float, float, float> Color::toHSV() const
{
    float h, s, v;
    RGB_to_HSV(redf(), greenf(), bluef(), h, s, v);
    return {h, s, v};
}

Color Color::multiplied(float f) const
{
    Color c = *this;
    c.r = saturate_byte(clamp01(redf() * f) * 255.0f);
    c.g = saturate_byte(clamp01(greenf() * f) * 255.0f);
    c.b = saturate_byte(clamp01(bluef() * f) * 255.0f);
    return c;
}

Color Color::brighter(double f) const
{
    // Beyond 1, scaling each channel could clip one and shift the hue: (200, 100, 0) doubled would
    // be (255, 200, 0). Scaling the HSV value limits the whole colour instead and keeps green at
    // about half of red.
    if (f <= 1.0) return multiplied(static_cast<float>(f));
    return adjustedSV(1.0f, static_cast<float>(f));
}

Color Color::adjustedSV(float saturationFactor, float valueFactor) const
{
    const auto [h, s, v] = toHSV();
    float red, green, blue;
    HSV_to_RGB(h, clamp01(s * saturationFactor), clamp01(v * valueFactor), red, green, blue);
    Color c = *this;
    c.r = saturate_byte(red * 255.0f);
    c.g = saturate_byte(green * 255.0f);
    c.b = saturate_byte(blue * 255.0f);
    return c;
}

Color Color::adjustedSL(float saturationFactor, float lightnessFactor) const
{
    const auto [h, s, l] = toHSL();
    float red, green, blue;
    HSL_to_RGB(h, clamp01(s * saturationFactor), clamp01(l * lightnessFactor), red, green, blue);
    Color c = *this;
    c.r = saturate_byte(red * 255.0f);
    c.g = saturate_byte(green * 255.0f);
    c.b = saturate_byte(blue * 255.0f);
    return c;
}

Color Color::luminated(double f) const
{
    // A weighted brightness with weights adding up to 8, so the limit is a mean of 92. Full green
    // (1275) counts as bright, full red (510) and full blue (255) do not.
    const bool bright = 5 * g + 2 * r + b >= 736;
    // Colours that are not bright get a stronger change: 1.5 acts as 1.8 here, and 0.5 as 0.48
    // below.
    if (f > 1.0) return adjustedSL(1.0f, static_cast<float>(bright ? f : f * static_cast<double>(1.2f)));
    return multiplied(static_cast<float>(bright ? f : f * static_cast<double>(0.96f)));
}

Color Color::saturated(float amount) const
{
    const int grey = grayscale(r, g, b);
    Color c = *this;
    c.setRgb(grey, grey, grey);
    // Mixes from the grey of equal brightness towards this colour. MergeColors limits the amount
    // to 0..1, so saturation can only fall or stay; alpha is the same at both ends and survives.
    return MergeColors(c, *this, amount);
}

Color Color::blended(int alpha) const
{
    // The given alpha scales the present one: 128 applied to an alpha of 128 gives 64.
    return Color(redf(), greenf(), bluef(), static_cast<float>(alpha) / 255.0f * alphaf());
}

int Color::grayscale(int red, int green, int blue)
{
    const double grey = 0.299 * red + 0.587 * green + 0.114 * blue;
    if (!(grey > 0.0)) return 0;
    if (grey >= 255.0) return 255;
    // The fraction is cut off, not rounded: full green gives 149.685 and so 149.
    return static_cast<int>(grey);
}

Color Color::fromHtml(std::string_view text)
{
    std::uint32_t value = 0;
    // The first character is skipped whatever it is. Short forms are not expanded: "#0F8" reads as
    // 0x0000F8, a blue.
    if (text.size() > 1) {
        for (const char ch : text.substr(1))
            value = value * 16u + qv::detail::hex_values[static_cast<unsigned char>(ch)];
    }
    Color c;
    c.setRgb(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
             static_cast<int>(value & 0xFF));
    c.a = 255;
    return c;
}

std::string Color::toHtml() const
{
    return qv::sprintf("#%02X%02X%02X", red(), green(), blue());
}

std::string Color::dump() const
{
    return qv::sprintf("Color(%d,%d,%d,%d)", red(), green(), blue(), alpha());
}

Color MergeColors(Color c1, Color c2, float t)
{
    t = t > 1.0f ? 1.0f : (t >= 0.0f ? t : 0.0f); // a NaN position counts as 0
    const auto mix = [t](int v1, int v2) {
        const float x1 = static_cast<float>(v1);
        const float x2 = static_cast<float>(v2);
        float x;
        // With a zero end the plain weighted sum is used. Otherwise the step form is used, with x2
        // returned exactly at t = 1 and the result held at x2, so that float rounding cannot
        // overshoot it.
        if (x1 == 0.0f || x2 == 0.0f) x = t * x2 + (1.0f - t) * x1;
        else if (t == 1.0f) x = x2;
        else {
            x = x1 + t * (x2 - x1);
            x = x2 >= x1 ? std::min(x, x2) : std::max(x, x2);
        }
        // Values are not negative here, so adding a half and truncating rounds halves up: 10 to 20
        // at 0.25 gives 12.5 and so 13.
        return static_cast<int>(x + 0.5f);
    };
    Color c;
    c.setRgb(mix(c1.red(), c2.red()), mix(c1.green(), c2.green()), mix(c1.blue(), c2.blue()));
    c.setAlpha(mix(c1.alpha(), c2.alpha()));
    return c;
}
