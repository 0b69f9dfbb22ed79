#pragma once
// The layout tree of a window: items that place widgets (toolkit and native)
// inside rectangles. A box layout stacks its items along one direction;
// fixed items keep their length, expanded items share the free length by
// their stretch, the others take their default length. Items own their
// children; a widget item does not own its widget's window, but deleting the
// item deletes its widget.
#include "core/Signal.h"
#include "ui/AnyWidget.h"
#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class NWidget;
class Widget;
class Window;

// A length in UI units (multiplied by the scale when read), or given by a
// function returning pixels.
class DynValue
{
public:
    DynValue(float units = 0) : m_units(units) {}
    explicit DynValue(std::function<int()> pixels) : m_pixels(std::move(pixels)) {}
    float value(float scale) const { return m_pixels ? static_cast<float>(m_pixels()) : m_units * scale; }

private:
    float m_units = 0;
    std::function<int()> m_pixels;
};

class LayoutItem
{
public:
    LayoutItem() = default;
    virtual ~LayoutItem();
    LayoutItem(const LayoutItem&) = delete;
    LayoutItem& operator=(const LayoutItem&) = delete;

    // The rect in the window's client coordinates (of the contents of the
    // nearest scrolled container above it).
    Rect rect() const { return m_rect; }
    // Places the item (a layout then places its children).
    virtual void setRect(Rect r);
    // The offset by which a scrolled container shifts its contents; zero
    // for every other item.
    virtual Point scrollOffset() const { return {}; }
    // Non-zero for a scrolled container.
    virtual Size scrollSize() const { return {}; }
    // The toolkit widget of a widget item, else null.
    virtual Widget* widget() const { return nullptr; }
    // The native widget of a native item, else null.
    virtual NWidget* nwidget() const { return nullptr; }

    LayoutItem* parentItem() const { return m_parent; }
    const std::vector<std::unique_ptr<LayoutItem>>& children() const { return m_children; }
    // The children whose subtree holds a visible leaf, in order.
    std::vector<LayoutItem*> visibleItems() const;
    // The item is shown and, for a leaf, its widget is visible; a layout
    // holds at least one visible item.
    virtual bool hasVisibleLeaf() const;

    // Stores the state, applies it to every widget below and lays out again.
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // Calls the visitor for every toolkit and native widget below, depth first.
    void visitWidgets(const std::function<void(AnyWidget)>& visitor) const;
    // Moves the focus among the focusable widgets below (see the source).
    void focusNextItem(std::optional<AnyWidget> from, bool forward);
    void selectFirstItem() { focusNextItem(std::nullopt, true); }

    // The preferred size in pixels.
    virtual int defaultWidth() const { return 0; }
    virtual int defaultHeight() const { return 0; }
    // Lays the children out again inside the current rect.
    virtual void reposition() {}

    // Emitted with the widget below this item that got the focus.
    qv::signal<AnyWidget> focusSignal;

    // Layout parameters set by the containing box layout.
    int stretch = 0;
    std::optional<DynValue> fixedLength;

protected:
    // Takes ownership of the child.
    LayoutItem* adopt(LayoutItem* child);
    virtual void applyVisible(bool visible);
    virtual void applyEnabled(bool enabled);

    Rect m_rect{0, 0, 0, 0};

private:
    LayoutItem* m_parent = nullptr;
    std::vector<std::unique_ptr<LayoutItem>> m_children;
    bool m_visible = true;
    bool m_enabled = true;
};

// A leaf holding one toolkit widget; it owns (deletes) the widget.
class WidgetItem : public LayoutItem
{
public:
    explicit WidgetItem(Widget* w);
    ~WidgetItem() override;
    Widget* widget() const override { return m_widget; }
    void setRect(Rect r) override;
    bool hasVisibleLeaf() const override;
    int defaultWidth() const override;
    int defaultHeight() const override;

protected:
    void applyVisible(bool visible) override;
    void applyEnabled(bool enabled) override;

private:
    Widget* m_widget;
};

// A leaf holding one native widget; it records itself as the widget's item.
class NItem : public LayoutItem
{
public:
    explicit NItem(NWidget* w);
    ~NItem() override;
    NWidget* nwidget() const override { return m_widget; }
    void setRect(Rect r) override;
    bool hasVisibleLeaf() const override;
    int defaultWidth() const override;
    int defaultHeight() const override;

protected:
    void applyVisible(bool visible) override;
    void applyEnabled(bool enabled) override;

private:
    NWidget* m_widget;
};

// An empty item that takes the free space when added expanded.
class SpacerItem : public LayoutItem
{
public:
    explicit SpacerItem(Window&) {}
    bool hasVisibleLeaf() const override { return isVisible(); }
};

class Layout : public LayoutItem
{
public:
    // Lays the layout out at the origin with the size; without force
    // nothing happens when the size is unchanged and the layout was placed.
    void resize(Size size, bool force);
};

class BoxLayout : public Layout
{
public:
    BoxLayout(Window& window, Direction direction);

    Direction direction() const { return m_direction; }
    Window& window() const { return *m_window; }

    // Adds an item (a layout, a widget item, a spacer) with the stretch.
    LayoutItem* addExpanded(LayoutItem* item, int stretch);
    LayoutItem* addExpanded(Widget* widget, int stretch);
    // Adds an item of its default length.
    LayoutItem* addItem(LayoutItem* item);
    LayoutItem* addItem(Widget* widget);
    LayoutItem* addItem(NWidget* widget);
    // Adds a widget of a fixed length along the layout.
    LayoutItem* addItemFixed(Widget* widget, DynValue length);

    // Margins (left, top, right, bottom) and spacing in UI units.
    void setMargins(int left, int top, int right, int bottom);
    void setSpacing(int spacing) { m_spacing = spacing; }
    int margin(int side) const { return m_margins[side]; }
    int spacing() const { return m_spacing; }

    int defaultWidth() const override;
    int defaultHeight() const override;
    void reposition() override;

private:
    float scale() const;
    float lengthOf(const LayoutItem& item) const;

    Window* m_window;
    Direction m_direction;
    short m_margins[4] = {0, 0, 0, 0};
    int m_spacing = 0;
};

class VLayout : public BoxLayout
{
public:
    explicit VLayout(Window& window) : BoxLayout(window, Vertical) {}
    LayoutItem* addRow(LayoutItem* item) { return addItem(item); }
};

class HLayout : public BoxLayout
{
public:
    explicit HLayout(Window& window) : BoxLayout(window, Horizontal) {}
    LayoutItem* addColumn(LayoutItem* item) { return addItem(item); }
};

} // namespace ui
