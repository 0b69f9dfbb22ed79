/*
 * Installs the layout once, in the constructor, and leaves all painting to the colour settings.
 */
#include "ui/BoxWidget.h"

#include "ui/ColorSettings.h"
#include "ui/Layout.h"
#include "ui/Window.h"

namespace ui {

BoxWidget::BoxWidget(Window& window) : CompositeWidget(window)
{
    setTransparent(false);
    auto* layout = new HLayout(window, 2);
    layout->setMargins(2, 2, 2, 2);
    setWidgetLayout(layout);
}

// The cast relies on the layout still being the constructor's HLayout.
HLayout* BoxWidget::boxLayout() const { return static_cast<HLayout*>(widgetLayout()); }

void BoxWidget::draw(Painter& painter, Rect rect)
{
    colorSettings().drawBox(painter, rect, isFocused(), isHovered(), isEnabled());
}

} // namespace ui
