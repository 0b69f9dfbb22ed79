/*
 * Holds the state and default behaviour of a drawn widget and keeps its window's records in step
 * with it. Making the private state appends the widget to the window's list, and destroying the
 * widget takes it out of the window's pointers and list, so the window must outlive its widgets.
 * setVisible() and setEnabled() go to the layout item when there is one, and the flag is then
 * stored by showWidget() and enableWidget().
 */
#include "ui/Widget.h"

#include "ui/Application.h"
#include "ui/Layout.h"
#include "ui/MouseCursor.h"
#include "ui/WaitCursor.h"
#include "ui/WidgetPrivate.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <algorithm>

ui::AnyWidget g_src_widget;

namespace ui {

// ---- WidgetPrivate ----------------------------------------------------------

WidgetPrivate::WidgetPrivate(Window& w, Widget& owner, std::string t) : widget(&owner), window(&w), text(std::move(t))
{
    // The place in this list is what index() returns; a new widget is last.
    w.d_func()->widgets.push_back(&owner);
}

WidgetPrivate::~WidgetPrivate()
{
    WindowPrivate* w = window->d_func();
    auto& list = w->widgets;
    const auto it = std::find(list.begin(), list.end(), widget);
    if (it != list.end())
        list.erase(it);
    // No handler, tip request or saved focus may reach a deleted widget.
    w->forgetWidget(widget);
}

// ---- Widget ---------------------------------------------------------------

Widget::Widget(Window& window, const std::string& text) : d(new WidgetPrivate(window, *this, text)) {}

// The widget owns the state from here on: its destructor deletes it.
Widget::Widget(WidgetPrivate& state) : d(&state) {}

Widget::~Widget()
{
    // A drag source that goes away during its drag must get no more moves.
    if (g_src_widget.widget() == this)
        g_src_widget.clear();
    // The window holds these four pointers without owning the widget, so they are cleared while d
    // still leads to the window.
    WindowPrivate* w = d->window->d_func();
    if (w->hoverWidget == this)
        w->hoverWidget = nullptr;
    if (w->focusWidget == this)
        w->focusWidget = nullptr;
    if (w->dragWidget == this)
        w->dragWidget = nullptr;
    if (w->dragBeginGuard == this)
        w->dragBeginGuard = nullptr;
    d->window->removeToolTipArea(this);
    m_font.reset();
    // Comes after the last use of d->window; ~WidgetPrivate() then takes the widget out of the
    // window's list.
    delete d;
    d = nullptr;
    disconnectAll();
}

int Widget::colorSettingsId() const { return d->window->colorSettingsId(); }

// An own font replaces the window's scale altogether, so the default sizes and the steady tip's
// distance follow that font.
float Widget::scaleUIX() const { return m_font ? d->window->fontUIX(*m_font) : d->window->scaleUIX(); }

float Widget::scaleDPI() const { return d->window->scaleDPI(); }

void Widget::setText(const std::string& text)
{
    d->text = text;
    invalidate();
    accessibilityValueChanged();
}

std::string Widget::text() const { return d->text; }

void Widget::onMouseLeave()
{
    if (hasCursor())
        WaitCursor::setCursor(ArrowCursor);
}

void Widget::onResize(Size) { renewToolTipArea(); }

void Widget::onShow(bool) { renewToolTipArea(); }

void Widget::renewToolTipArea()
{
    // The old area goes first in any case, so a widget that was hidden or has shrunk to nothing is
    // left without one.
    d->window->removeToolTipArea(this);
    if (d->visible && d->rect.width > 0 && d->rect.height > 0)
        d->window->addToolTipArea(this, d->rect);
}

// The cast cuts the fraction off: at scale 1.25 the width is 112, from 112.5.
int Widget::defaultWidth() const { return static_cast<int>(scaleUIX() * 90); }

int Widget::defaultHeight() const { return static_cast<int>(static_cast<float>(getMetric(5)) * scaleUIX()); }

std::string Widget::accessibilityName() const
{
    std::string t = text();
    return t.empty() ? tip() : t;
}

Window* Widget::parent() const { return d->window; }

Rect Widget::rect() const { return d->rect; }

void Widget::setRect(Rect r)
{
    // Stored before onResize(), whose tool-tip renewal reads d->rect.
    d->rect = r;
    onResize(r.size());
    if (d->visible)
        invalidate();
}

void Widget::setPos(Point p)
{
    d->rect.x = p.x;
    d->rect.y = p.y;
}

void Widget::invalidate() { d->window->invalidateRect(d->rect); }

void Widget::redraw() { d->window->redrawRect(d->rect); }

bool Widget::isVisible() const { return d->visible; }
bool Widget::isEnabled() const { return d->enabled; }
bool Widget::isTransparent() const { return d->transparent; }
bool Widget::isTabStop() const { return d->tabStop; }

void Widget::setVisible(bool visible)
{
    // A widget in a layout is shown and hidden through its item, whose
    // subtree then follows (showWidget reaches this widget).
    if (m_item)
        m_item->setVisible(visible);
    else
        showWidget(visible);
}

void Widget::showWidget(bool visible)
{
    // Lets onShow() run on a real change only; a repeated call with the same value costs nothing.
    if (d->visible == visible)
        return;
    d->visible = visible;
    onShow(visible);
}

void Widget::setEnabled(bool enabled)
{
    if (m_item)
        m_item->setEnabled(enabled);
    else
        enableWidget(enabled);
}

void Widget::enableWidget(bool enabled)
{
    if (d->enabled == enabled)
        return;
    d->enabled = enabled;
    invalidate();
}

void Widget::setTransparent(bool transparent) { d->transparent = transparent; }
void Widget::setTabStop(bool tabStop) { d->tabStop = tabStop; }

void Widget::setFocused()
{
    // A widget that is not a tab stop hands the request to its item, with no starting widget and
    // in the forward direction.
    if (d->tabStop)
        d->window->setFocusWidget(this);
    else if (m_item)
        m_item->focusNextItem(std::nullopt, true);
}

bool Widget::isFocused() const
{
    return d->window->focusWidget() == this || (m_item && d->window->isItemFocused(m_item));
}

bool Widget::isHovered() const
{
    return d->window->hoverWidget() == this || (m_item && d->window->isItemHovered(m_item));
}

bool Widget::isDragging() const { return d->window->dragWidget() == this; }

int Widget::index() const
{
    const auto& list = d->window->widgets();
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The widget's origin is added first: point (3, 4) in a widget at (10, 20) is (13, 24) in the
// window.
Point Widget::toScreen(Point p) const { return d->window->toScreen(Point{p.x + d->rect.x, p.y + d->rect.y}); }

Point Widget::fromScreen(Point p) const
{
    const Point c = d->window->fromScreen(p);
    return {c.x - d->rect.x, c.y - d->rect.y};
}

Rect Widget::toScreen(Rect r) const
{
    // Only the corner is converted; the size is taken over as it is.
    const Point p = toScreen(r.origin());
    return {p.x, p.y, r.width, r.height};
}

Rect Widget::fromScreen(Rect r) const
{
    const Point p = fromScreen(r.origin());
    return {p.x, p.y, r.width, r.height};
}

void Widget::setTip(const std::string& tip)
{
    // The closure keeps its own copy of the text, so the caller's string may go away.
    d->tip = [tip] { return tip; };
}

void Widget::setTip(std::function<std::string()> tip) { d->tip = std::move(tip); }

std::string Widget::tip() const { return d->tip ? d->tip() : std::string(); }

void Widget::setSteadyTip(const std::string& tip)
{
    const Rect& r = d->rect;
    // Cut to whole pixels: at scale 1.5 the gap is 9, so a widget at (10, 20) of 100 x 22 shows
    // its tip at (60, 51).
    const float below = static_cast<float>(static_cast<int>(scaleUIX() * 6));
    d->window->showTip(tip, {r.x + r.width * 0.5f, r.y + r.height + below});
}

Font Widget::font() const
{
    // The order of choice is the own font, the application's font, then a default Font while no
    // application exists.
    if (m_font)
        return *m_font;
    if (const Application* app = Application::instance())
        return app->font();
    return Font();
}

} // namespace ui
