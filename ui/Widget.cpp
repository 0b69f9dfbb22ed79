#include "ui/Widget.h"

#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <algorithm>

ui::AnyWidget g_src_widget;

namespace ui {

Widget::Widget(Window& window) : m_window(&window)
{
    window.d_func()->widgets.push_back(this);
}

Widget::~Widget()
{
    // A drag source that goes away during its drag must get no more moves.
    if (g_src_widget.widget() == this)
        g_src_widget.clear();
    WindowPrivate* d = m_window->d_func();
    auto& list = d->widgets;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (d->hoverWidget == this)
        d->hoverWidget = nullptr;
    if (d->focusWidget == this)
        d->focusWidget = nullptr;
    if (d->dragWidget == this)
        d->dragWidget = nullptr;
    if (d->dragBeginGuard == this)
        d->dragBeginGuard = nullptr;
}

bool Widget::isHovered() const { return m_window->hoverWidget() == this; }

void Widget::invalidate() { m_window->invalidateRect(m_rect); }

Point Widget::toScreen(Point p) const { return m_window->toScreen({p.x + m_rect.x, p.y + m_rect.y}); }

Point Widget::fromScreen(Point p) const
{
    const Point c = m_window->fromScreen(p);
    return {c.x - m_rect.x, c.y - m_rect.y};
}

float Widget::scaleUIX() const { return m_window->scaleUIX(); }
float Widget::scaleDPI() const { return m_window->scaleDPI(); }

} // namespace ui
