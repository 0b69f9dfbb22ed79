#include "ui/Drawing.h"

#include "ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace ui {

void DrawSymbol(const std::string&, Painter& painter, Rect rect, Color color)
{
    // The symbol set joins with the vector drawing helpers; until then every
    // symbol is a dot filling its rectangle.
    PainterSaver saver(&painter);
    const Brush brush = painter.brush();
    painter.setFillColor(color);
    painter.fillCircle(rect);
    painter.setBrush(brush);
}

void DrawSelectionBackground(Painter& painter, Rect rect, Color color, bool, bool)
{
    painter.fillRoundedRect(rect, 4, color);
}

void DrawColorMenuItem(Painter& painter, Rect rect, std::string_view title,
                       std::function<Color(std::string_view)> colorOf)
{
    const float side = std::max(0.0f, std::floor(rect.height - 4));
    const Rect swatch{rect.x, rect.y + std::floor((rect.height - side) / 2), side, side};
    if (colorOf) {
        PainterSaver saver(&painter);
        const Brush brush = painter.brush();
        painter.setFillColor(colorOf(title));
        painter.drawRect(swatch, 1);
        painter.setBrush(brush);
    }
    const float x = rect.x + side + 6;
    painter.drawText({x, rect.y, rect.x + rect.width - x, rect.height}, title, Left,
                     {false, EllipsisMiddle});
}

void DrawRoundedRect(Painter& painter, Rect r, float radius)
{
    const float width = static_cast<float>(std::max(1, static_cast<int>(std::lround(painter.scaleUIX()))));
    const float h = width / 2;
    const Rect inset{r.x + h, r.y + h, r.width - width, r.height - width};
    painter.fillRoundedRect(inset, radius);
    painter.drawRoundedRect(inset, width, radius);
}

} // namespace ui
