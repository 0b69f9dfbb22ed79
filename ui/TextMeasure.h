#pragma once
// Measuring text without a painter, for layout code: label and column widths,
// the base UI unit. The caller's UI scale is not used: text is measured in
// points. The platform layer installs the measuring backend at start-up;
// without it every text measures 0.
#include "ui/Font.h"
#include "ui/Geometry.h"

#include <functional>
#include <string_view>

// The width of one line of text, not rounded; 0 for empty or undecodable text.
float GetTextWidthF(float scale, const ui::Font& font, std::string_view text);
// The line height of the font, rounded up to a whole point.
int GetFontHeight(float scale, const ui::Font& font);
// The size of the text wrapped at words within `width`, each component
// rounded up to a whole point.
ui::Size GetWrapTextSize(float scale, const ui::Font& font, std::string_view text, float width);

namespace ui {

struct TextMeasureBackend
{
    std::function<float(const Font&, std::string_view)> textWidth;
    std::function<int(const Font&)> fontHeight;
    // Unrounded wrapped size.
    std::function<Size(const Font&, std::string_view, float width)> wrapSize;
};
// Installs the backend and returns the previous one.
TextMeasureBackend SetTextMeasureBackend(TextMeasureBackend backend);

} // namespace ui
