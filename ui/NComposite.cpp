#include "ui/NComposite.h"

namespace ui::detail {

void DrawNCompositeFrame(const NWidget& control, Painter& painter, Rect rect, bool focused, bool hovered,
                         bool enabled)
{
    // Colours are read at every paint: a theme or accent change needs only a
    // repaint.
    const Color background = control.backgroundColor();
    painter.setFillColor(background);
    const ColorSettings& colors = control.colorSettings();
    const Color border = colors.borderColor(background);
    const Color focus = control.accentColorProvider() ? control.accentColorProvider()() : colors.accentColor();
    colors.drawBorder(painter, rect, border, focus, focused, hovered, enabled);
}

void DeleteUnplacedLayout(BoxLayout* layout)
{
    if (layout && !layout->parentItem())
        delete layout;
}

} // namespace ui::detail
