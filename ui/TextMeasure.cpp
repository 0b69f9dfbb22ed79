/*
 * Forwards text measurements to one shared, replaceable set of functions; a function that is not
 * set gives zero. The unnamed float arguments are ignored.
 */
#include "ui/TextMeasure.h"

#include <cmath>
#include <utility>

namespace {
ui::TextMeasureBackend& backend()
{
    // Built on first use, so even static initialisers elsewhere can call in.
    static ui::TextMeasureBackend b;
    return b;
}
} // namespace

float GetTextWidthF(float, const ui::Font& font, std::string_view text)
{
    if (text.empty() || !backend().textWidth)
        return 0;
    return backend().textWidth(font, text);
}

int GetFontHeight(float, const ui::Font& font)
{
    return backend().fontHeight ? backend().fontHeight(font) : 0;
}

ui::Size GetWrapTextSize(float, const ui::Font& font, std::string_view text, float width)
{
    if (!backend().wrapSize)
        return {};
    const ui::Size s = backend().wrapSize(font, text, width);
    // Rounded up so that whole-pixel layouts do not cut the text: 40.2 by 12.5 becomes 41 by 13.
    return {std::ceil(s.width), std::ceil(s.height)};
}

namespace ui {
TextMeasureBackend SetTextMeasureBackend(TextMeasureBackend next)
{
    return std::exchange(backend(), std::move(next));
}
} // namespace ui
