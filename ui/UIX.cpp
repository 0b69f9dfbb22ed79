#include "ui/UIX.h"

#include <cmath>
#include <string>

namespace {

// 92 characters.
constexpr std::string_view kSample =
    "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS 0123456";
static_assert(kSample.size() == 92);

TextMeasurer& measurer()
{
    static TextMeasurer m;
    return m;
}

ui::Size g_base{};

} // namespace

TextMeasurer SetTextMeasurer(TextMeasurer m)
{
    TextMeasurer old = std::move(measurer());
    measurer() = std::move(m);
    return old;
}

ui::Size GetSizeUIX(const ui::Font& font)
{
    ui::Size s;
    if (measurer())
        s = measurer()(font, kSample);
    else
        s = {0.6f * static_cast<float>(font.size) * kSample.size(), std::ceil(1.25f * static_cast<float>(font.size))};
    return {std::ceil(s.width), s.height};
}

void InitUIX()
{
    g_base = GetSizeUIX(ui::Font(std::string(), 12, 400));
}

ui::Size BaseSizeUIX() { return g_base; }
