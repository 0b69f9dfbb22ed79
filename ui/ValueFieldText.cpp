/*
 * Works out which part of a field's box may hold its text, and draws the text there in the field's
 * colours. Boxes that are too small give sizes of zero instead of negative ones, and drawing skips
 * those.
 */
#include "ui/ValueFieldText.h"

#include "ui/ColorSettings.h"
#include "ui/Painter.h"
#include "ui/Widget.h"

#include <algorithm>
#include <string>

namespace ui {

Rect ValueFieldInnerRect(const Widget& field, Rect box)
{
    // Two line widths on each side: with a line of 1, a box of 100 by 20 leaves 96 by 16.
    const float inset = 2.0f * float(field.lineWidth());
    return {box.x + inset, box.y + inset, std::max(0.0f, box.width - 2 * inset),
            std::max(0.0f, box.height - 2 * inset)};
}

Rect ValueFieldTextRect(const Widget& field, Rect box, float left, float right, std::optional<float> barTop)
{
    const Rect inner = ValueFieldInnerRect(field, box);
    // The given edges can only narrow the inner area, and barTop can only lower its bottom limit.
    const float x0 = std::max(left, inner.x);
    const float x1 = std::min(right, inner.x + inner.width);
    float y1 = inner.y + inner.height;
    if (barTop)
        y1 = std::min(y1, *barTop);
    return {x0, inner.y, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - inner.y)};
}

void DrawValueFieldText(Painter& painter, const Widget& field, Rect area, std::string_view text, bool active,
                        std::optional<Font> font, TextAlign horizontal, int overflow)
{
    if (text.empty() || area.width <= 0 || area.height <= 0)
        return;
    const ColorSettings& cs = field.colorSettings();
    painter.setFont(font ? *font : field.font());
    painter.setColor(active ? cs.controlTextColor() : cs.inactiveColor());
    painter.drawText(area, text, TextAlign(horizontal | VCenter), DrawTextOptions{false, overflow});
}

} // namespace ui
