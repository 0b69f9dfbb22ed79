/*
 * Places a tree of items: a box layout shares its length among its visible children, and
 * rectangles travel down through setRect until the widgets receive them. Default sizes flow
 * upwards, each box summing lengths along its axis and taking the largest across it. An item owns
 * its children, and a widget item also its widget. Visibility and enabling are one flag per item,
 * and a widget follows the combined flags of its whole parent chain. Changing margins, lengths or
 * items moves nothing by itself; that takes a setRect or a resize.
 */
#include "ui/Layout.h"

#include "core/Saturate.h"
#include "ui/CompositeWidget.h"
#include "ui/DrawableCtrl.h"
#include "ui/NWidget.h"
#include "ui/Painter.h"
#include "ui/Sizer.h"
#include "ui/Widget.h"
#include "ui/Window.h"

#include <algorithm>
#include <cstdint>

namespace ui {

// ---- Lengths ----------------------------------------------------------------

int DynValue::value(float scale) const
{
    // A function's result is taken as pixels and not scaled; a plain number is in units, so 10 at
    // a scale of 1.5 becomes 15.
    if (m_v.index() == 1)
        return std::get<1>(m_v)();
    return qv::saturate_int(static_cast<float>(std::get<0>(m_v)) * scale);
}

// A stretching item reports 0, which the length sums and the placing rely on.
int Grow::fixed(const Scaler& scaler) const { return m_v.index() == 0 ? std::get<0>(m_v).value(scaler) : 0; }

// ---- LayoutItem ---------------------------------------------------------------

LayoutItem::~LayoutItem()
{
    // Resetting one by one fixes the order of destruction, first to last, while the list still
    // exists.
    for (auto& c : m_children)
        c.reset();
    m_children.clear();
}

void LayoutItem::deleteChildren()
{
    // Taken out first: a widget's destructor may look at its parent's list.
    std::vector<std::unique_ptr<LayoutItem>> children = std::move(m_children);
    m_children.clear();
    for (auto& c : children) {
        c->m_parent = nullptr;
        c.reset();
    }
}

float LayoutItem::scaleUIX() const { return m_scaler ? m_scaler->scaleUIX() : 1.0f; }
float LayoutItem::scaleDPI() const { return m_scaler ? m_scaler->scaleDPI() : 1.0f; }

// Takes ownership of a child made with new; nothing else may delete it afterwards.
LayoutItem* LayoutItem::adopt(LayoutItem* child)
{
    child->m_parent = this;
    m_children.emplace_back(child);
    return child;
}

// Puts the new item in the old one's slot, keeping the order of the siblings, and deletes the old
// one. On false nothing has changed and the caller still owns the new item.
bool LayoutItem::replaceChild(LayoutItem* old, LayoutItem* item)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(), [old](const auto& c) { return c.get() == old; });
    if (it == m_children.end())
        return false;
    item->m_parent = this;
    // The new item is in place before the old one goes.
    std::unique_ptr<LayoutItem> gone(it->release());
    it->reset(item);
    gone.reset();
    return true;
}

// Items without a visible leaf drop out here, so they take neither length nor spacing.
qv::vector<LayoutItem*> LayoutItem::visibleItems() const
{
    qv::vector<LayoutItem*> out;
    out.reserve(m_children.size());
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

// The flag is stored first because the items below read it through isItemVisible. Their own flags
// stay as they are, so showing a container again does not reveal a child that was hidden by
// itself.
void LayoutItem::setVisible(bool visible)
{
    m_visible = visible;
    applyVisibility(visible);
}

bool LayoutItem::isItemVisible() const
{
    for (const LayoutItem* i = this; i; i = i->m_parent)
        if (!i->m_visible)
            return false;
    return true;
}

void LayoutItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    applyEnabling(enabled);
}

bool LayoutItem::isItemEnabled() const
{
    for (const LayoutItem* i = this; i; i = i->m_parent)
        if (!i->m_enabled)
            return false;
    return true;
}

// Passes the request on without testing this item's own flag; widget items test the whole parent
// chain themselves.
void LayoutItem::applyVisibility(bool visible)
{
    for (const auto& c : m_children)
        c->applyVisibility(visible);
}

void LayoutItem::applyEnabling(bool enabled)
{
    for (const auto& c : m_children)
        c->applyEnabling(enabled);
}

// Visits hidden widgets as well, and a widget before those in its own layout.
void LayoutItem::visitWidgets(const std::function<void(AnyWidget)>& visitor) const
{
    for (const auto& c : m_children) {
        if (Widget* w = c->widget())
            visitor(AnyWidget(w));
        else if (NWidget* n = c->nwidget())
            visitor(AnyWidget(n));
        c->visitWidgets(visitor);
    }
}

// Reports leaves only: a widget with a layout of its own is passed over in favour of the visible
// widgets inside it.
void LayoutItem::visitVisibleWidgets(const std::function<void(AnyWidget)>& visitor) const
{
    for (LayoutItem* c : visibleItems()) {
        if (c->isLeaf()) {
            if (Widget* w = c->widget())
                visitor(AnyWidget(w));
            else if (NWidget* n = c->nwidget())
                visitor(AnyWidget(n));
            continue;
        }
        c->visitVisibleWidgets(visitor);
    }
}

// Moves the focus in layout order among visible, enabled tab stops and wraps around at both ends.
// If current is empty or no candidate, the first candidate gets the focus, whatever the direction.
void LayoutItem::focusNextItem(std::optional<AnyWidget> current, bool forward)
{
    std::vector<AnyWidget> candidates;
    visitVisibleWidgets([&candidates](AnyWidget a) {
        if (Widget* w = a.widget()) {
            if (w->isEnabled() && w->isVisible() && w->isTabStop())
                candidates.push_back(a);
        } else if (NWidget* n = a.nwidget()) {
            if (n->isVisible() && n->isEnabled() && n->isTabStop())
                candidates.push_back(a);
        }
    });
    if (candidates.empty())
        return;
    const std::size_t n = candidates.size();
    std::size_t chosen = 0;
    const auto it = current ? std::find(candidates.begin(), candidates.end(), *current) : candidates.end();
    if (it != candidates.end() && n > 1) {
        const std::size_t i = static_cast<std::size_t>(it - candidates.begin());
        // Adding n first keeps the unsigned index from passing below 0: backward from 0 of 3 gives
        // (0 + 3 - 1) % 3 = 2.
        chosen = forward ? (i + 1) % n : (i + n - 1) % n;
    }
    const AnyWidget& a = candidates[chosen];
    if (Widget* w = a.widget())
        w->parent()->setFocusWidget(w);
    else if (NWidget* c = a.nwidget())
        c->setFocused();
}

// ---- WidgetItem -----------------------------------------------------------------

WidgetItem::WidgetItem(Widget* w) : LayoutItem(w), m_widget(w)
{
    // A half-made item deletes the widget it was given.
    try {
        w->setLayoutItem(this);
        setVisibleFlag(w->isVisible());
        if (BoxLayout* l = w->widgetLayout())
            adopt(l);
    } catch (...) {
        // The destructor does not run for an item whose constructor threw, so the handler cuts the
        // link and deletes the widget.
        w->setLayoutItem(nullptr);
        delete w;
        throw;
    }
}

WidgetItem::~WidgetItem()
{
    // Both directions of the link are cut before the widget is deleted. The item's children, such
    // as an adopted layout, follow later in the base destructor.
    Widget* w = m_widget;
    m_widget = nullptr;
    w->setLayoutItem(nullptr);
    delete w;
}

bool WidgetItem::isLeaf() const { return !m_widget->widgetLayout(); }
int WidgetItem::defaultWidth() const { return m_widget->defaultWidth(); }
int WidgetItem::defaultHeight() const { return m_widget->defaultHeight(); }
Rect WidgetItem::rect() const { return m_widget->rect(); }

void WidgetItem::setRect(Rect r)
{
    m_rect = r;
    // The origin goes first: Layout::resize keeps the stored origin, so a resize set off by the
    // widget's setRect places the items at the new position.
    if (BoxLayout* l = m_widget->widgetLayout())
        l->setOrigin(r.origin());
    m_widget->setRect(r);
}

void WidgetItem::applyVisibility(bool visible)
{
    // The widget appears only if no item up the chain is hidden; this result, not the request, is
    // passed to the children.
    const bool effective = visible && isItemVisible();
    m_widget->showWidget(effective);
    LayoutItem::applyVisibility(effective);
}

void WidgetItem::applyEnabling(bool enabled)
{
    const bool effective = enabled && isItemEnabled();
    m_widget->enableWidget(effective);
    LayoutItem::applyEnabling(effective);
}

// ---- NItem ------------------------------------------------------------------------

NItem::NItem(NWidget* w) : LayoutItem(w), m_widget(w)
{
    try {
        w->setLayoutItem(this);
        // The flag must be set before applyVisibility, which reads it through isItemVisible.
        setVisibleFlag(w->isVisible());
        applyVisibility(w->isVisible());
    } catch (...) {
        w->setLayoutItem(nullptr);
        delete w;
        throw;
    }
}

NItem::~NItem()
{
    NWidget* w = m_widget;
    m_widget = nullptr;
    // The back pointer is cleared only if it still names this item; the control is deleted in
    // either case.
    if (w->layoutItem() == this)
        w->setLayoutItem(nullptr);
    delete w;
}

int NItem::defaultWidth() const { return m_widget->defaultWidth(); }
int NItem::defaultHeight() const { return m_widget->defaultHeight(); }
Rect NItem::rect() const { return m_widget->rect(); }

void NItem::setRect(Rect r)
{
    m_rect = r;
    m_widget->setRect(r);
}

void NItem::applyVisibility(bool visible) { m_widget->showNWidget(visible && isItemVisible()); }
void NItem::applyEnabling(bool enabled) { m_widget->enableNWidget(enabled && isItemEnabled()); }

// ---- Spacers and sizers -------------------------------------------------------------

namespace {

// A separate function, so that the widget is set up before the base class WidgetItem receives it.
DrawableCtrl<Widget>* makeSpacerWidget(Window& window)
{
    auto* w = new DrawableCtrl<Widget>(window);
    w->setTransparent(true);
    w->setTabStop(false);
    return w;
}

} // namespace

SpacerItem::SpacerItem(Window& window) : WidgetItem(makeSpacerWidget(window)) {}

DrawableCtrl<Widget>* SpacerItem::spacer() const { return static_cast<DrawableCtrl<Widget>*>(widget()); }

SizerItem::SizerItem(BoxLayout* layout, const std::string& name, int position, Window& window)
    : WidgetItem(new Sizer(layout, name, position, window))
{
}

Sizer* SizerItem::sizer() const { return static_cast<Sizer*>(widget()); }

// ---- Layout ---------------------------------------------------------------------------

void Layout::setRect(Rect r)
{
    m_rect = r;
    reposition();
}

void Layout::resize(Size size, bool force)
{
    // An unchanged size is skipped, so force is needed when something else has changed, such as
    // margins or visibility.
    if (!force && m_rect.width == size.width && m_rect.height == size.height)
        return;
    setRect({m_rect.x, m_rect.y, size.width, size.height});
}

void Layout::setOrigin(Point p)
{
    m_rect.x = p.x;
    m_rect.y = p.y;
}

void Layout::setMargins(int left, int top, int right, int bottom)
{
    m_margins = {static_cast<short>(left), static_cast<short>(top), static_cast<short>(right),
                 static_cast<short>(bottom)};
}

// Sides are numbered 0 left, 1 top and 2 right; any other number gives the bottom.
int Layout::margin(int side) const
{
    switch (side) {
    case 0:
        return m_margins.left;
    case 1:
        return m_margins.top;
    case 2:
        return m_margins.right;
    default:
        return m_margins.bottom;
    }
}

Margins Layout::pixelMargins() const
{
    const double s = scaleUIX();
    // Fractions are cut off: 5 units at a scale of 1.25 are 6.25 and become 6 pixels.
    auto px = [s](short units) { return static_cast<short>(static_cast<int>(units * s)); };
    return {px(m_margins.left), px(m_margins.top), px(m_margins.right), px(m_margins.bottom)};
}

int Layout::pixelSpacing() const { return qv::saturate_int(static_cast<float>(m_spacing) * scaleUIX()); }

Rect Layout::innerRect() const
{
    const Margins m = pixelMargins();
    return {m_rect.x + m.left, m_rect.y + m.top, m_rect.width - m.left - m.right, m_rect.height - m.top - m.bottom};
}

Rect Layout::localInnerRect() const
{
    const Rect r = innerRect();
    return {r.x - m_rect.x, r.y - m_rect.y, r.width, r.height};
}

// ---- BoxLayout -----------------------------------------------------------------------

Size BoxLayout::scrollSize() const
{
    const float n = static_cast<float>(scrollLength());
    return direction() == Horizontal ? Size{n, 0} : Size{0, n};
}

Point BoxLayout::scrollOffset() const
{
    const float n = static_cast<float>(scrollPosition());
    return direction() == Horizontal ? Point{n, 0} : Point{0, n};
}

namespace {

// The default size of a box layout along its axis: the items' fixed lengths
// (their default lengths where that is 0) with the spacing between two
// neighbours that are no space items.
long long lengthAlong(const BoxLayout& l, bool horizontal)
{
    const auto items = l.visibleItems();
    const int spacing = l.pixelSpacing();
    long long sum = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LayoutItem* c = items[i];
        const int fixed = c->grow().fixed(*c);
        // With a spacing of 8, lengths of 100, 0 (default 40) and 60 add up to 100 + 8 + 40 + 8 +
        // 60 = 216. A stretching item counts with its default length, as its fixed length is 0.
        sum += fixed != 0 ? fixed : (horizontal ? c->defaultWidth() : c->defaultHeight());
        if (spacing > 0 && i + 1 < items.size() && !c->isSpace() && !items[i + 1]->isSpace())
            sum += spacing;
    }
    return sum;
}

long long largestAcross(const BoxLayout& l, bool horizontal)
{
    int most = 0;
    for (const LayoutItem* c : l.visibleItems())
        most = std::max(most, horizontal ? c->defaultWidth() : c->defaultHeight());
    return most;
}

} // namespace

int BoxLayout::defaultWidth() const
{
    const Margins m = pixelMargins();
    const bool along = direction() == Horizontal;
    // The length is summed in 64 bits and clamped only here, so many long items cannot overflow an
    // int on the way.
    return qv::clamp_int(m.left + (along ? lengthAlong(*this, true) : largestAcross(*this, true)) + m.right);
}

int BoxLayout::defaultHeight() const
{
    const Margins m = pixelMargins();
    const bool along = direction() == Vertical;
    return qv::clamp_int(m.top + (along ? lengthAlong(*this, false) : largestAcross(*this, false)) + m.bottom);
}

void BoxLayout::reposition()
{
    const Margins m = pixelMargins();
    const bool horizontal = direction() == Horizontal;
    Rect inner{m_rect.x + m.left, m_rect.y + m.top, 0, 0};
    if (horizontal) {
        // Along the axis the items get at least the scroll length and may extend past the layout's
        // rectangle; across it they get the exact inner size. The scroll position is not applied
        // here.
        inner.width = static_cast<float>(std::max(qv::saturate_int(m_rect.width - m.left - m.right), scrollLength()));
        inner.height = m_rect.height - m.top - m.bottom;
    } else {
        inner.height = static_cast<float>(std::max(qv::saturate_int(m_rect.height - m.top - m.bottom), scrollLength()));
        inner.width = m_rect.width - m.left - m.right;
    }
    const auto items = visibleItems();
    if (horizontal)
        reposition_items<Horizontal>(inner, items, pixelSpacing());
    else
        reposition_items<Vertical>(inner, items, pixelSpacing());
}

LayoutItem* BoxLayout::addFixed(LayoutItem* item, DynValue length)
{
    item->setGrow(Grow(std::move(length)));
    return adopt(item);
}

LayoutItem* BoxLayout::addExpanded(LayoutItem* item, Stretch s)
{
    item->setGrow(Grow(s));
    return adopt(item);
}

LayoutItem* BoxLayout::addItem(LayoutItem* item)
{
    return addFixed(item, direction() == Horizontal ? dyn_width(item) : dyn_height(item));
}

LayoutItem* BoxLayout::wrap(Widget* widget) { return new WidgetItem(widget); }
LayoutItem* BoxLayout::wrap(NWidget* control) { return new NItem(control); }

// The length is set only once the new item is in place; on false the item is untouched and stays
// with the caller.
bool BoxLayout::replaceItem(LayoutItem* old, LayoutItem* item, DynValue length)
{
    if (!replaceChild(old, item))
        return false;
    item->setGrow(Grow(std::move(length)));
    return true;
}

bool BoxLayout::replaceItem(LayoutItem* old, LayoutItem* item, Stretch s)
{
    if (!replaceChild(old, item))
        return false;
    item->setGrow(Grow(s));
    return true;
}

// The returned widget belongs to the new item and so to this layout; callers must not delete it.
DrawableCtrl<Widget>* BoxLayout::addSpacer(Window& window, DynValue length)
{
    auto* item = new SpacerItem(window);
    addFixed(item, std::move(length));
    return item->spacer();
}

DrawableCtrl<Widget>* BoxLayout::addSeparator(Window& window)
{
    return addSeparator(window, [] { return Color(0.0f, 0.0f, 0.0f, 60.0f / 255.0f); });
}

DrawableCtrl<Widget>* BoxLayout::addSeparator(Window& window, std::function<Color()> colour)
{
    // As a function, the thickness is asked for at each measuring and placing and used as pixels
    // without scaling. It captures this layout, which owns the item.
    DrawableCtrl<Widget>* line = addSpacer(window, DynValue(std::function<int()>([this] { return lineWidth(); })));
    line->setDrawFunction([colour = std::move(colour)](Painter& p, Rect r) { p.fillRect(r, colour()); });
    return line;
}

Sizer* BoxLayout::addSizer(Window& window, const std::string& key, int defaultPosition, DynValue thickness)
{
    auto* item = new SizerItem(this, key, defaultPosition, window);
    addFixed(item, std::move(thickness));
    return item->sizer();
}

BoxLayout* BoxLayout::makeCross(const Scaler& s) const
{
    if (direction() == Horizontal)
        return new VLayout(s);
    return new HLayout(s);
}

// Wraps the object in a box of the other direction, which fixes its length on both axes. This
// layout must have a scaler, since the pointer is dereferenced.
LayoutItem* BoxLayout::addCellLayout(LayoutItem* object, DynValue along, DynValue cross)
{
    BoxLayout* cell = makeCross(*scaler());
    cell->addFixed(object, std::move(cross));
    return addFixed(cell, std::move(along));
}

LayoutItem* BoxLayout::addAlignedCell(LayoutItem* object, DynValue along, DynValue cross, int align, Window& window)
{
    // The cell measures with the window's scale.
    BoxLayout* cell = makeCross(window);
    // Values 1 and 2 centre the object between equal stretches, 3 puts it at the far end, others
    // at the start. Across 100 pixels, an object of 40 leaves 60: 30 on each side when centred, or
    // 60 before it for 3.
    if (align == 1 || align == 2 || align == 3)
        cell->addExpanded(new SpacerItem(window), Stretch(1));
    cell->addFixed(object, std::move(cross));
    if (align == 1 || align == 2)
        cell->addExpanded(new SpacerItem(window), Stretch(1));
    return addFixed(cell, std::move(along));
}

LayoutItem* BoxLayout::addExpandedCell(LayoutItem* object, DynValue cross, Stretch s)
{
    BoxLayout* cell = makeCross(*scaler());
    cell->addFixed(object, std::move(cross));
    return addExpanded(cell, s);
}

// ---- Placing ---------------------------------------------------------------------------

namespace {

template <Direction D>
float lengthOf(const Rect& r)
{
    return D == Horizontal ? r.width : r.height;
}

} // namespace

// Lays the items out one after another. Stretching items share what fixed items and gaps leave; if
// nothing is left or nothing stretches, the fixed items are served in order until the length runs
// out.
template <Direction D>
void place_items(RectIterator<D>& it, const qv::vector<LayoutItem*>& items, int spacing)
{
    const std::size_t n = items.size();
    const float W = it.size();
    auto gapAfter = [&](std::size_t i) {
        return spacing > 0 && i + 1 < n && !items[i]->isSpace() && !items[i + 1]->isSpace();
    };
    long long F = 0;
    long long T = 0;
    int G = 0;
    for (std::size_t i = 0; i < n; ++i) {
        F += items[i]->grow().fixed(*items[i]);
        // Only positive factors share the rest (a factor of 0 or less counts
        // as a fixed length of 0).
        T += std::max(0, items[i]->grow().stretch());
        if (gapAfter(i))
            ++G;
    }
    const long long L = std::max(0, qv::saturate_int(W));
    const long long R = std::max(0LL, L - F - static_cast<long long>(G) * spacing);
    // A slice of at most s from the running offset, never past the end.
    auto slice = [&](float s) { return it.advanceBy(std::max(0.0f, std::min(W - it.used(), s))); };
    if (R == 0 || T == 0) {
        // With 100 pixels, no spacing and fixed lengths of 60, 30 and 40, the items get 60, 30 and
        // 10; stretching items get 0 here.
        long long B = L;
        for (std::size_t i = 0; i < n; ++i) {
            const int fixed = items[i]->grow().fixed(*items[i]);
            const long long s = fixed >= 1 ? std::min<long long>(fixed, B) : 0;
            B -= s;
            items[i]->setRect(slice(static_cast<float>(s)));
            if (gapAfter(i)) {
                const long long g = std::min<long long>(B, spacing);
                B -= g;
                slice(static_cast<float>(g));
            }
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int factor = items[i]->grow().stretch();
        // For 100 pixels, spacing 5 and items of fixed 20, stretch 1 and stretch 2, the rest is
        // 100 - 20 - 10 = 70, shared as 70 / 3 = 23 and 140 / 3 = 46. Division cuts off, so one
        // pixel stays free at the end.
        const long long s = factor > 0 ? factor * R / T : items[i]->grow().fixed(*items[i]);
        items[i]->setRect(slice(static_cast<float>(s)));
        if (gapAfter(i))
            slice(static_cast<float>(spacing));
    }
}

// The first sizer splits the run: items before it fill the part up to its position, the others
// follow behind it. Spacing applies within a part, not beside the sizer.
template <Direction D>
void reposition_items(Rect rect, const qv::vector<LayoutItem*>& items, int spacing)
{
    // Runs never reach into negative coordinates.
    rect = RectIterator<D>(rect).rect();
    const auto sizerAt = std::find_if(items.begin(), items.end(), [](LayoutItem* i) { return i->isSizer(); });
    if (sizerAt == items.end()) {
        RectIterator<D> it(rect);
        place_items<D>(it, items, spacing);
        return;
    }
    LayoutItem* item = *sizerAt;
    const auto* sizer = static_cast<const Sizer*>(item->widget());
    const float length = lengthOf<D>(rect);
    const int P = sizer->sizerPosition();
    const int T = item->grow().fixed(*item);
    const long long W = qv::saturate_int(length);
    // In a length of 300, a sizer 6 thick at position 100 leaves 194 after it. If the length
    // shrinks to 80, it is placed at 80 - 6 = 74; the stored position stays 100 and applies again
    // once there is room.
    float first = static_cast<float>(W - T - P >= 0 ? P : std::max(0LL, W - T));
    first = std::max(0.0f, std::min(first, length));
    auto region = [&rect](float from, float len) {
        Rect r = rect;
        if constexpr (D == Horizontal) {
            r.x += from;
            r.width = len;
        } else {
            r.y += from;
            r.height = len;
        }
        return r;
    };
    {
        const qv::vector<LayoutItem*> before(items.begin(), sizerAt);
        RectIterator<D> it(region(0, first));
        place_items<D>(it, before, spacing);
    }
    const float thickness = std::max(0.0f, std::min(static_cast<float>(T), length - first));
    {
        // Clipped to non-negative coordinates as every run is.
        RectIterator<D> it(region(first, thickness));
        item->setRect(it.rest());
    }
    const float end = first + thickness;
    const qv::vector<LayoutItem*> after(sizerAt + 1, items.end());
    // Further sizers are handled by recursion, which ends because each call gets at least one item
    // less. Their positions count from the end of the sizer before them.
    reposition_items<D>(region(end, std::max(0.0f, length - end)), after, spacing);
}

// The template bodies are in this source file, so other files can link only to these instances for
// the two axes.
template void place_items<Horizontal>(RectIterator<Horizontal>&, const qv::vector<LayoutItem*>&, int);
template void place_items<Vertical>(RectIterator<Vertical>&, const qv::vector<LayoutItem*>&, int);
template void reposition_items<Horizontal>(Rect, const qv::vector<LayoutItem*>&, int);
template void reposition_items<Vertical>(Rect, const qv::vector<LayoutItem*>&, int);

} // namespace ui
