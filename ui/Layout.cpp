#include "ui/Layout.h"

#include "ui/NWidget.h"
#include "ui/Widget.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

// ---- LayoutItem -------------------------------------------------------------

LayoutItem::~LayoutItem()
{
    // Children first, the last added first.
    while (!m_children.empty())
        m_children.pop_back();
}

void LayoutItem::setRect(Rect r)
{
    m_rect = r;
    reposition();
}

LayoutItem* LayoutItem::adopt(LayoutItem* child)
{
    child->m_parent = this;
    m_children.emplace_back(child);
    return child;
}

std::vector<LayoutItem*> LayoutItem::visibleItems() const
{
    std::vector<LayoutItem*> out;
    for (const auto& c : m_children)
        if (c->hasVisibleLeaf())
            out.push_back(c.get());
    return out;
}

bool LayoutItem::hasVisibleLeaf() const
{
    if (!m_visible)
        return false;
    for (const auto& c : m_children)
        if (c->hasVisibleLeaf())
            return true;
    return false;
}

void LayoutItem::setVisible(bool visible)
{
    m_visible = visible;
    applyVisible(visible);
    LayoutItem* top = this;
    while (top->m_parent)
        top = top->m_parent;
    top->reposition();
}

void LayoutItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    applyEnabled(enabled);
}

void LayoutItem::applyVisible(bool visible)
{
    for (const auto& c : m_children)
        c->applyVisible(visible && c->m_visible);
}

void LayoutItem::applyEnabled(bool enabled)
{
    for (const auto& c : m_children)
        c->applyEnabled(enabled && c->m_enabled);
}

void LayoutItem::visitWidgets(const std::function<void(AnyWidget)>& visitor) const
{
    if (Widget* w = widget())
        visitor(AnyWidget(w));
    if (NWidget* n = nwidget())
        visitor(AnyWidget(n));
    for (const auto& c : m_children)
        c->visitWidgets(visitor);
}

namespace {

void collectCandidates(const LayoutItem& item, std::vector<AnyWidget>& out)
{
    for (LayoutItem* c : item.visibleItems()) {
        if (Widget* w = c->widget()) {
            if (w->isVisible() && w->isEnabled() && w->isTabStop())
                out.emplace_back(w);
        } else if (NWidget* n = c->nwidget()) {
            if (n->isVisible() && n->isEnabled())
                out.emplace_back(n);
        }
        collectCandidates(*c, out);
    }
}

void giveFocus(const AnyWidget& w)
{
    if (Widget* t = w.widget())
        t->setFocused();
    else if (NWidget* n = w.nwidget())
        n->setFocused();
}

} // namespace

void LayoutItem::focusNextItem(std::optional<AnyWidget> from, bool forward)
{
    std::vector<AnyWidget> candidates;
    collectCandidates(*this, candidates);
    if (candidates.empty())
        return;
    const auto it = from ? std::find(candidates.begin(), candidates.end(), *from) : candidates.end();
    if (it == candidates.end()) {
        giveFocus(candidates.front());
        return;
    }
    const std::size_t n = candidates.size();
    const std::size_t i = static_cast<std::size_t>(it - candidates.begin());
    giveFocus(candidates[forward ? (i + 1) % n : (i + n - 1) % n]);
}

// ---- WidgetItem / NItem -----------------------------------------------------

WidgetItem::WidgetItem(Widget* w) : m_widget(w) { w->setLayoutItem(this); }

WidgetItem::~WidgetItem()
{
    m_widget->setLayoutItem(nullptr);
    delete m_widget;
}

void WidgetItem::setRect(Rect r)
{
    m_rect = r;
    m_widget->setRect(r);
}

bool WidgetItem::hasVisibleLeaf() const { return isVisible() && m_widget->isVisible(); }
int WidgetItem::defaultWidth() const { return m_widget->defaultWidth(); }
int WidgetItem::defaultHeight() const { return m_widget->defaultHeight(); }
void WidgetItem::applyVisible(bool visible) { m_widget->showWidget(visible); }
void WidgetItem::applyEnabled(bool enabled) { m_widget->enableWidget(enabled); }

NItem::NItem(NWidget* w) : m_widget(w) { w->setLayoutItem(this); }

NItem::~NItem()
{
    if (m_widget->layoutItem() == this)
        m_widget->setLayoutItem(nullptr);
}

void NItem::setRect(Rect r)
{
    m_rect = r;
    m_widget->setRect(r);
}

bool NItem::hasVisibleLeaf() const { return isVisible() && m_widget->isVisible(); }
int NItem::defaultWidth() const { return m_widget->defaultWidth(); }
int NItem::defaultHeight() const { return m_widget->defaultHeight(); }
void NItem::applyVisible(bool visible) { m_widget->showNWidget(visible); }
void NItem::applyEnabled(bool enabled) { m_widget->enableNWidget(enabled); }

// ---- Layout -------------------------------------------------------------------

void Layout::resize(Size size, bool force)
{
    const Rect r{0, 0, size.width, size.height};
    if (!force && r == m_rect && r.width > 0)
        return;
    setRect(r);
}

BoxLayout::BoxLayout(Window& window, Direction direction) : m_window(&window), m_direction(direction) {}

float BoxLayout::scale() const { return m_window->scaleUIX(); }

LayoutItem* BoxLayout::addExpanded(LayoutItem* item, int s)
{
    item->stretch = s;
    return adopt(item);
}

LayoutItem* BoxLayout::addExpanded(Widget* widget, int s) { return addExpanded(new WidgetItem(widget), s); }
LayoutItem* BoxLayout::addItem(LayoutItem* item) { return adopt(item); }
LayoutItem* BoxLayout::addItem(Widget* widget) { return adopt(new WidgetItem(widget)); }
LayoutItem* BoxLayout::addItem(NWidget* widget) { return adopt(new NItem(widget)); }

LayoutItem* BoxLayout::addItemFixed(Widget* widget, DynValue length)
{
    LayoutItem* item = adopt(new WidgetItem(widget));
    item->fixedLength = std::move(length);
    return item;
}

void BoxLayout::setMargins(int left, int top, int right, int bottom)
{
    m_margins[0] = static_cast<short>(left);
    m_margins[1] = static_cast<short>(top);
    m_margins[2] = static_cast<short>(right);
    m_margins[3] = static_cast<short>(bottom);
}

float BoxLayout::lengthOf(const LayoutItem& item) const
{
    if (item.fixedLength)
        return item.fixedLength->value(scale());
    if (item.stretch > 0)
        return 0;
    return static_cast<float>(m_direction == Horizontal ? item.defaultWidth() : item.defaultHeight());
}

int BoxLayout::defaultWidth() const
{
    const float s = scale();
    float along = 0;
    float cross = 0;
    const auto items = visibleItems();
    for (LayoutItem* c : items) {
        const float w = m_direction == Horizontal && c->fixedLength ? c->fixedLength->value(s)
                                                                     : static_cast<float>(c->defaultWidth());
        along += w;
        cross = std::max(cross, w);
    }
    float result = m_direction == Horizontal ? along + (items.empty() ? 0 : (items.size() - 1) * m_spacing * s) : cross;
    return static_cast<int>(std::ceil(result + (m_margins[0] + m_margins[2]) * s));
}

int BoxLayout::defaultHeight() const
{
    const float s = scale();
    float along = 0;
    float cross = 0;
    const auto items = visibleItems();
    for (LayoutItem* c : items) {
        const float h = m_direction == Vertical && c->fixedLength ? c->fixedLength->value(s)
                                                                   : static_cast<float>(c->defaultHeight());
        along += h;
        cross = std::max(cross, h);
    }
    float result = m_direction == Vertical ? along + (items.empty() ? 0 : (items.size() - 1) * m_spacing * s) : cross;
    return static_cast<int>(std::ceil(result + (m_margins[1] + m_margins[3]) * s));
}

void BoxLayout::reposition()
{
    const float s = scale();
    const Rect inner{m_rect.x + m_margins[0] * s, m_rect.y + m_margins[1] * s,
                     std::max(0.0f, m_rect.width - (m_margins[0] + m_margins[2]) * s),
                     std::max(0.0f, m_rect.height - (m_margins[1] + m_margins[3]) * s)};
    const auto items = visibleItems();
    if (items.empty())
        return;
    const bool horizontal = m_direction == Horizontal;
    const float total = horizontal ? inner.width : inner.height;
    const float gap = std::floor(m_spacing * s);
    float used = gap * static_cast<float>(items.size() - 1);
    int stretches = 0;
    for (LayoutItem* c : items) {
        used += lengthOf(*c);
        if (!c->fixedLength)
            stretches += std::max(0, c->stretch);
    }
    const float freeLength = std::max(0.0f, total - used);
    float pos = horizontal ? inner.x : inner.y;
    for (LayoutItem* c : items) {
        float len = lengthOf(*c);
        if (!c->fixedLength && c->stretch > 0 && stretches > 0)
            len += std::floor(freeLength * static_cast<float>(c->stretch) / static_cast<float>(stretches));
        const Rect r = horizontal ? Rect{pos, inner.y, len, inner.height} : Rect{inner.x, pos, inner.width, len};
        c->setRect(r);
        pos += len + gap;
    }
}

} // namespace ui
