/*
 * Paints a hover background with the icon over it; the icon asks the widget for its colour through
 * a callback instead of holding a fixed one.
 */
#include "ui/ClickWidget.h"

#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/Painter.h"

#include <cmath>

namespace ui {

ClickWidget::ClickWidget(const std::string& iconName, Window& window) : Widget(window)
{
    setTabStop(false);
    m_icon.loadResource(iconName);
    m_icon.setDrawColor([this] { return tintColor(); });
}

Color ClickWidget::tintColor() const
{
    const ColorSettings& cs = colorSettings();
    const Color c = cs.controlTextColor();
    return Brightness(c) > 735 ? c : MergeColors(cs.controlColor(), c, 0.54f);
}

void ClickWidget::onMouseDown(const MouseEvent&) { clicked(); }

void ClickWidget::draw(Painter& painter, Rect rect)
{
    if (isHovered())
        painter.fillRoundedRect(rect, ColorSettings::PanelRadius(painter), BlackAlpha(0.063f));
    if (rect.width != rect.height)
        return;
    // The margin is 12 % in whole pixels: a width of 18 gives 2 per side and leaves 14 for the
    // icon.
    const float k = std::floor(0.12f * rect.width);
    DrawToolImage(painter, {rect.x + k, rect.y + k, rect.width - 2 * k, rect.height - 2 * k}, m_icon, isEnabled());
}

int ClickWidget::defaultWidth() const
{
    // Each product is truncated on its own: scale 1.25 gives 27 - 2 * 2 = 23.
    const float s = scaleUIX();
    return int(22 * s) - 2 * int(2 * s);
}

} // namespace ui
