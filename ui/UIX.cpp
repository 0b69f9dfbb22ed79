#include "ui/UIX.h"

#include "ui/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The letters, the grave accent, then the digits and signs; 92 characters.
constexpr std::string_view kSample =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz`1234567890-=[];',.~!@#$%^&*()_+{}|:<>? ";
static_assert(kSample.size() == 92);

// Start value (1, 1), so that a font scale asked before start-up is finite.
ui::Size g_base_font_size{1, 1};

} // namespace

std::string_view SampleTextUIX() { return kSample; }

ui::Size GetSizeUIX(const ui::Font& font)
{
    const float width = GetTextWidthF(1.0f, font, kSample);
    const int height = GetFontHeight(1.0f, font);
    return {std::ceil(width), static_cast<float>(height)};
}

void InitUIX()
{
    // Without a text measurement (no platform layer) the start value stays.
    const ui::Size measured = GetSizeUIX(ui::Font());
    if (measured.width > 0 && measured.height > 0)
        g_base_font_size = measured;
}

ui::Size BaseSizeUIX() { return g_base_font_size; }

float FontFactorUIX(const ui::Font& font)
{
    const ui::Size base = g_base_font_size;
    // A base of one point or less: the UI unit has not been measured yet.
    if (!(base.width > 1 && base.height > 1))
        return 1.0f;
    const ui::Size s = GetSizeUIX(font);
    return std::max({1.0f, s.width * 1.09f / base.width, s.height / base.height});
}

ui::Size SetBaseSizeUIX(ui::Size size) { return std::exchange(g_base_font_size, size); }

int GetTextWidth(float scale, const ui::Font& font, std::string_view text)
{
    return static_cast<int>(std::ceil(GetTextWidthF(scale, font, text)));
}
