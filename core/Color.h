#pragma once
// Color: the one colour type of the program, four 8-bit channels stored in
// the order alpha, red, green, blue. Passed by value in one 32-bit word: read
// as a little-endian integer, alpha is bits 0-7, red 8-15, green 16-23 and
// blue 24-31 (so word >> 8 reads 0xBBGGRR).
//
// Float forms of a channel are byte / 255. Hue, saturation, lightness and
// value are single-precision fractions in 0..1 (hue is a fraction of the
// circle, not degrees). Byte conversions round halves away from zero; the
// constructor saturates, the float setters and fromHSL/fromHSV keep the low
// 8 bits (their inputs are expected within 0..1).
#include <string>
#include <string_view>
#include <tuple>

void RGB_to_HSL(float r, float g, float b, float& h, float& s, float& l);
void HSL_to_RGB(float h, float s, float l, float& r, float& g, float& b);
void RGB_to_HSV(float r, float g, float b, float& h, float& s, float& v);
void HSV_to_RGB(float h, float s, float v, float& r, float& g, float& b);

class Color
{
public:
    // Transparent black.
    constexpr Color() = default;
    // Each component x 255, rounded and saturated to 0..255.
    Color(float red, float green, float blue, float alpha);

    int alpha() const { return a; }
    int red() const { return r; }
    int green() const { return g; }
    int blue() const { return b; }

    float alphaf() const { return static_cast<float>(a) / 255.0f; }
    float redf() const { return static_cast<float>(r) / 255.0f; }
    float greenf() const { return static_cast<float>(g) / 255.0f; }
    float bluef() const { return static_cast<float>(b) / 255.0f; }

    // Store the low 8 bits of each value; alpha unchanged.
    Color& setRgb(int red, int green, int blue);
    Color& setRgbf(float red, float green, float blue);
    Color& setAlpha(int alpha);
    Color& setAlphaf(float alpha);

    // Opaque colours from the HSL and HSV models.
    static Color fromHSL(float hue, float saturation, float lightness);
    static Color fromHSV(float hue, float saturation, float value);
    std::tuple<float, float, float> toHSL() const;
    std::tuple<float, float, float> toHSV() const;

    // Derived colours; alpha is always kept.
    // Red, green and blue scaled by f, limited to 0..255.
    Color multiplied(float f) const;
    // multiplied(f) up to 1; above 1 the HSV value is raised instead.
    Color brighter(double f) const;
    Color adjustedSV(float saturationFactor, float valueFactor) const;
    Color adjustedSL(float saturationFactor, float lightnessFactor) const;
    // Lightened (f > 1) or darkened (f <= 1), more strongly for dark colours.
    Color luminated(double f) const;
    // Blend of this colour's grey (amount 0) and the colour itself (amount 1).
    Color saturated(float amount) const;
    // The colour with its alpha multiplied by alpha / 255.
    Color blended(int alpha) const;

    // Grey level 0.299 r + 0.587 g + 0.114 b, truncated.
    static int grayscale(int red, int green, int blue);
    // Reads "#RRGGBB" (hexadecimal digits of either case); alpha is 255. A
    // text of one character or none gives opaque black.
    static Color fromHtml(std::string_view text);
    // "#RRGGBB" in upper-case hexadecimal; alpha is not written.
    std::string toHtml() const;
    // "Color(r,g,b,a)" for debug output.
    std::string dump() const;

    bool operator==(const Color&) const = default;

private:
    unsigned char a = 0;
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
};

// Per-channel blend (alpha included) from c1 at t = 0 to c2 at t = 1; t is
// limited to 0..1.
Color MergeColors(Color c1, Color c2, float t);
