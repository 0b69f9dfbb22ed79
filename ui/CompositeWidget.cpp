/*
 * Keeps a box layout in step with the widget that carries it: size and visibility go down to the
 * layout, default sizes come back up, and without a layout the defaults are 0.
 */
#include "ui/CompositeWidget.h"

#include "ui/Layout.h"

namespace ui {

CompositeWidget::CompositeWidget(Window& window) : CompositeWidget(*new CompositeWidgetPrivate(window, *this)) {}

CompositeWidget::CompositeWidget(CompositeWidgetPrivate& state) : Widget(state)
{
    setTransparent(true);
    setTabStop(false);
}

void CompositeWidget::setWidgetLayout(BoxLayout* layout) { state()->layout = layout; }

BoxLayout* CompositeWidget::widgetLayout() const { return state()->layout; }

void CompositeWidget::onResize(Size size)
{
    Widget::onResize(size);
    if (BoxLayout* l = state()->layout) {
        // Only the size changes: a layout at (10, 20) resized to 300 by 40 gets the rect (10, 20,
        // 300, 40).
        const Rect r = l->rect();
        l->setRect({r.x, r.y, size.width, size.height});
    }
}

void CompositeWidget::onShow(bool visible)
{
    Widget::onShow(visible);
    if (BoxLayout* l = state()->layout)
        l->setVisible(visible);
}

int CompositeWidget::defaultWidth() const { return state()->layout ? state()->layout->defaultWidth() : 0; }

int CompositeWidget::defaultHeight() const { return state()->layout ? state()->layout->defaultHeight() : 0; }

} // namespace ui
