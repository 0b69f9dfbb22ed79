/*
 * Paints in two layers: the theme's metal over the whole rectangle, then the inner panel on top,
 * which needs both a colour function and a layout.
 */
#include "app/MetalWidget.h"

#include "ui/ColorSettings.h"
#include "ui/Layout.h"
#include "ui/Painter.h"

void MetalWidget::draw(ui::Painter& painter, ui::Rect rect)
{
    colorSettings().drawMetal(painter, rect);
    if (!colorFunction)
        return;
    const ui::BoxLayout* layout = widgetLayout();
    if (!layout)
        return;
    // The layout sits in window coordinates; the painter in the widget's.
    ui::Rect inner = layout->innerRect();
    const ui::Rect own = this->rect();
    inner.x -= own.x;
    inner.y -= own.y;
    painter.fillRoundedRect(inner, ColorSettings::PanelRadius(painter), colorFunction());
}
