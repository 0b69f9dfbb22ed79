#pragma once
// The layout tree of a window or composite widget: items that place drawn
// widgets and native controls inside rectangles. A box layout lines its
// children up along one axis (HLayout left to right, VLayout top to bottom);
// each child is either fixed (a length in UI units, or a function returning
// pixels) or expanded (a share of what the fixed children leave, in
// proportion to its stretch factor); across the axis every child gets the
// layout's full inner extent. Items own their children; a widget item owns
// its widget and a native item its control, and deletes it before its
// children (so a composite widget goes before its layout).
#include "core/Color.h"
#include "core/LeakDetector.h"
#include "core/Signal.h"
#include "core/StrongType.h"
#include "core/Vector.h"
#include "ui/AnyWidget.h"
#include "ui/Geometry.h"
#include "ui/Scaler.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace ui {

struct qv__strong_Stretch; // a stretch factor of a layout item

// A stretch factor; factors of 0 or less take no share.
using Stretch = qv::strong_type<int, qv__strong_Stretch>;

class BoxLayout;
class Label;
class NWidget;
class Painter;
class Sizer;
class Widget;
class Window;
template <class W>
class DrawableCtrl;

// A length: a number of UI units (read as the float product with the
// scaler's scaleUIX(), truncated toward zero) or a function returning pixels
// unchanged, called again at every read.
class DynValue
{
public:
    DynValue(int units = 0) : m_v(units) {}
    DynValue(std::function<int()> pixels) : m_v(std::move(pixels)) {}
    template <class F>
        requires(std::is_invocable_r_v<int, F&> && !std::is_arithmetic_v<F>
                 && !std::is_same_v<std::remove_cvref_t<F>, std::function<int()>>
                 && !std::is_same_v<std::remove_cvref_t<F>, DynValue>)
    DynValue(F f) : m_v(std::function<int()>(std::move(f)))
    {
    }

    int value(const Scaler& scaler) const { return value(scaler.scaleUIX()); }
    int value(float scale) const;
    bool isFunction() const { return m_v.index() == 1; }

private:
    std::variant<int, std::function<int()>> m_v;
};

// Lengths that ask an object (a widget or a layout item) for its default
// size whenever they are read.
template <class T>
DynValue dyn_width(const T* object)
{
    return DynValue(std::function<int()>([object] { return object->defaultWidth(); }));
}
template <class T>
DynValue dyn_height(const T* object)
{
    return DynValue(std::function<int()>([object] { return object->defaultHeight(); }));
}
template <class T>
std::function<Size()> dyn_size(const T* object)
{
    return [object] {
        return Size{static_cast<float>(object->defaultWidth()), static_cast<float>(object->defaultHeight())};
    };
}

// How an item takes room along its layout's axis: a fixed length or a
// stretch factor. A new item is fixed at 0 units.
class Grow
{
public:
    Grow() = default;
    Grow(DynValue fixed) : m_v(std::move(fixed)) {}
    Grow(Stretch s) : m_v(s) {}

    // The fixed length in pixels; 0 for a stretch.
    int fixed(const Scaler& scaler) const;
    // The factor; 0 for a fixed length.
    int stretch() const { return m_v.index() == 1 ? std::get<1>(m_v).get() : 0; }
    bool isStretch() const { return m_v.index() == 1; }

private:
    std::variant<DynValue, Stretch> m_v;
};

// Left, top, right, bottom in UI units.
struct Margins
{
    short left = 0;
    short top = 0;
    short right = 0;
    short bottom = 0;
    friend bool operator==(const Margins&, const Margins&) = default;
};

// ---- Items ------------------------------------------------------------------

class LayoutItem : public Scaler, public LeakDetector<LayoutItem>
{
public:
    // The item measures with the scaler (a widget, native control, window or
    // another item); without one its scale is 1.
    explicit LayoutItem(const Scaler* scaler = nullptr) : m_scaler(scaler) {}
    // Deletes the children in order.
    ~LayoutItem() override;
    LayoutItem(const LayoutItem&) = delete;
    LayoutItem& operator=(const LayoutItem&) = delete;

    // Emitted by the window with the widget that received the keyboard
    // focus, on the widget's item and then on every ancestor.
    qv::signal<AnyWidget> focusSignal;

    // ---- Virtual operations --------------------------------------------
    float scaleUIX() const override;
    float scaleDPI() const override;
    // The drawn widget of a widget item, else null.
    virtual Widget* widget() const { return nullptr; }
    // The native control of a native item, else null.
    virtual NWidget* nwidget() const { return nullptr; }
    // True for an item that holds no further items.
    virtual bool isLeaf() const { return m_children.empty(); }
    // The preferred size in pixels.
    virtual int defaultWidth() const { return 0; }
    virtual int defaultHeight() const { return 0; }
    // Places the item (a layout then places its children).
    virtual void setRect(Rect r) { m_rect = r; }
    virtual Rect rect() const { return m_rect; }
    // Non-zero along the axis of a scrolled box layout.
    virtual Size scrollSize() const { return {}; }
    // The offset by which a scrolled layout shifts its contents when drawn
    // and hit-tested (layouts place items at content positions).
    virtual Point scrollOffset() const { return {}; }
    // Spacers, separators and sizers: no spacing stands next to them.
    virtual bool isSpace() const { return false; }
    virtual bool isSizer() const { return false; }
    // Pass the effective flag down the subtree.
    virtual void applyVisibility(bool visible);
    virtual void applyEnabling(bool enabled);
    // False when the item is hidden; else whether a child has a visible leaf.
    virtual bool hasVisibleLeaf() const;

    // ---- Tree ---------------------------------------------------------------
    LayoutItem* parentItem() const { return m_parent; }
    // Deletes every child item (and the widgets they hold); the item stays.
    void deleteChildren();
    const std::vector<std::unique_ptr<LayoutItem>>& children() const { return m_children; }
    // The children whose hasVisibleLeaf() is true, in order.
    qv::vector<LayoutItem*> visibleItems() const;
    const Grow& grow() const { return m_grow; }
    void setGrow(Grow g) { m_grow = std::move(g); }
    const Scaler* scaler() const { return m_scaler; }

    // ---- Visibility and enabling -----------------------------------------
    // Stores the own flag and applies it to the subtree (no new layout: the
    // owner repositions afterwards).
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    // The own flag and those of all ancestors.
    bool isItemVisible() const;
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    bool isItemEnabled() const;

    // ---- Visitors and focus -------------------------------------------------
    // Every widget and control below, hidden or not, depth first; a
    // composite widget before its contents.
    void visitWidgets(const std::function<void(AnyWidget)>& visitor) const;
    // The leaves among the visible items below, depth first.
    void visitVisibleWidgets(const std::function<void(AnyWidget)>& visitor) const;
    // Moves the keyboard focus among the visible, enabled tab stops below:
    // the one after (or before) the current one, wrapping; the first when
    // there is no current one or it is not among them.
    void focusNextItem(std::optional<AnyWidget> current, bool forward);
    void selectFirstItem() { focusNextItem(std::nullopt, true); }

protected:
    // Appends the child (owned from now on) and becomes its parent.
    LayoutItem* adopt(LayoutItem* child);
    // Replaces a direct child, deleting it; false (nothing changed, the new
    // item stays the caller's) when old is no direct child.
    bool replaceChild(LayoutItem* old, LayoutItem* item);
    void setVisibleFlag(bool visible) { m_visible = visible; }

    Rect m_rect{0, 0, 0, 0};

private:
    const Scaler* m_scaler;
    Grow m_grow;
    bool m_visible = true;
    bool m_enabled = true;
    LayoutItem* m_parent = nullptr;
    std::vector<std::unique_ptr<LayoutItem>> m_children;
};

// A leaf holding one drawn widget, which it owns. The layout of a composite
// widget becomes the item's only child.
class WidgetItem : public LayoutItem
{
public:
    // Takes the widget's visible flag as the item's own.
    explicit WidgetItem(Widget* w);
    // Deletes the widget first, then the children.
    ~WidgetItem() override;
    Widget* widget() const override { return m_widget; }
    bool isLeaf() const override;
    int defaultWidth() const override;
    int defaultHeight() const override;
    // Moves a composite's layout to the origin, then sets the widget's rect
    // (its onResize lays out a composite).
    void setRect(Rect r) override;
    Rect rect() const override;
    void applyVisibility(bool visible) override;
    void applyEnabling(bool enabled) override;
    bool hasVisibleLeaf() const override { return isVisible(); }

private:
    Widget* m_widget;
};

// A leaf holding one native control, which it owns.
class NItem : public LayoutItem
{
public:
    // Takes the control's visible flag and applies it.
    explicit NItem(NWidget* w);
    ~NItem() override;
    NWidget* nwidget() const override { return m_widget; }
    bool isLeaf() const override { return true; }
    int defaultWidth() const override;
    int defaultHeight() const override;
    void setRect(Rect r) override;
    Rect rect() const override;
    void applyVisibility(bool visible) override;
    void applyEnabling(bool enabled) override;
    bool hasVisibleLeaf() const override { return isVisible(); }

private:
    NWidget* m_widget;
};

// An empty gap: a transparent drawable widget that is no tab stop and paints
// only when a function is installed on it (separators).
class SpacerItem : public WidgetItem
{
public:
    explicit SpacerItem(Window& window);
    DrawableCtrl<Widget>* spacer() const;
    int defaultWidth() const override { return 0; }
    int defaultHeight() const override { return 0; }
    bool isSpace() const override { return true; }
};

// The item of a splitter handle.
class SizerItem : public WidgetItem
{
public:
    SizerItem(BoxLayout* layout, const std::string& name, int position, Window& window);
    Sizer* sizer() const;
    bool isSpace() const override { return true; }
    bool isSizer() const override { return true; }
};

// ---- Layouts ----------------------------------------------------------------

class Layout : public LayoutItem
{
public:
    explicit Layout(const Scaler& scaler, int spacing = 0) : LayoutItem(&scaler), m_spacing(spacing) {}

    bool isLeaf() const override { return false; }
    // Stores the rect and lays the children out.
    void setRect(Rect r) override;
    virtual void reposition() = 0;

    // Without force nothing happens when the size is the stored one;
    // otherwise setRect with the stored origin and the size.
    void resize(Size size, bool force);
    // Moves the stored rect without laying out again.
    void setOrigin(Point p);

    void setMargins(int left, int top, int right, int bottom);
    void setMargins(Margins m) { m_margins = m; }
    const Margins& margins() const { return m_margins; }
    // One margin: 0 left, 1 top, 2 right, 3 bottom.
    int margin(int side) const;
    void setSpacing(int units) { m_spacing = units; }
    int spacing() const { return m_spacing; }
    // The margins in pixels (trunc(units x scale) in double, kept as 16 bits).
    Margins pixelMargins() const;
    // The spacing in pixels (trunc(units x scale) in float).
    int pixelSpacing() const;
    // The rect less the margins, and the same relative to the own origin.
    Rect innerRect() const;
    Rect localInnerRect() const;

    // The content length along the axis (pixels) when the layout scrolls,
    // else 0, and the offset by which its contents are scrolled.
    void setScrollLength(int pixels) { m_scrollSize = pixels; }
    int scrollLength() const { return m_scrollSize; }
    void setScrollPosition(int pixels) { m_scrollOffset = pixels; }
    int scrollPosition() const { return m_scrollOffset; }

private:
    Margins m_margins;
    int m_spacing = 0;
    int m_scrollSize = 0;
    int m_scrollOffset = 0;
};

class BoxLayout : public Layout
{
public:
    explicit BoxLayout(const Scaler& scaler, int spacing = 0) : Layout(scaler, spacing) {}

    virtual Direction direction() const = 0;
    Size scrollSize() const override;
    Point scrollOffset() const override;
    int defaultWidth() const override;
    int defaultHeight() const override;
    void reposition() override;

    // ---- Appending items --------------------------------------------------
    // The item (owned from now on) with a fixed length along the axis.
    LayoutItem* addFixed(LayoutItem* item, DynValue length);
    // The item with a stretch factor.
    LayoutItem* addExpanded(LayoutItem* item, Stretch s);
    LayoutItem* addExpanded(LayoutItem* item, int s) { return addExpanded(item, Stretch(s)); }
    // A drawn widget in a new widget item, fixed or expanded.
    template <std::derived_from<Widget> T>
    T* addItemFixed(T* widget, DynValue length)
    {
        addFixed(wrap(widget), std::move(length));
        return widget;
    }
    template <std::derived_from<Widget> T>
    T* addExpanded(T* widget, Stretch s)
    {
        addExpanded(wrap(widget), s);
        return widget;
    }
    template <std::derived_from<Widget> T>
    T* addExpanded(T* widget, int s)
    {
        return addExpanded(widget, Stretch(s));
    }
    // A native control in a new native item, expanded.
    template <std::derived_from<NWidget> T>
    T* addItemExpanded(T* control, Stretch s)
    {
        addExpanded(wrap(control), s);
        return control;
    }
    template <std::derived_from<NWidget> T>
    T* addItemExpanded(T* control, int s)
    {
        return addItemExpanded(control, Stretch(s));
    }
    // An item, widget or control fixed to its default length along the axis
    // (read again at every pass).
    LayoutItem* addItem(LayoutItem* item);
    template <class T>
        requires std::derived_from<T, Widget> || std::derived_from<T, NWidget>
    T* addItem(T* object)
    {
        addItem(wrap(object));
        return object;
    }

    // Puts the item in the place of a direct child (deleted) with the grow;
    // false, and nothing changed, when old is no direct child.
    bool replaceItem(LayoutItem* old, LayoutItem* item, DynValue length);
    bool replaceItem(LayoutItem* old, LayoutItem* item, Stretch s);

    // A fixed gap; returns its widget, on which a paint function may be set.
    DrawableCtrl<Widget>* addSpacer(Window& window, DynValue length);
    // A line of one line width (the scale rounded, at least 1 pixel) filled
    // with the colour, by default black at alpha 60.
    DrawableCtrl<Widget>* addSeparator(Window& window);
    DrawableCtrl<Widget>* addSeparator(Window& window, std::function<Color()> colour);
    // A splitter handle of the thickness whose position (UI units, the
    // length of the items before it) is kept under the key in "SizersUIX".
    Sizer* addSizer(Window& window, const std::string& key, int defaultPosition, DynValue thickness);

protected:
    static LayoutItem* wrap(LayoutItem* item) { return item; }
    static LayoutItem* wrap(Widget* widget);
    static LayoutItem* wrap(NWidget* control);
    // A cell: a perpendicular layout holding the object fixed to the cross
    // length, appended to this one fixed to the length along.
    LayoutItem* addCellLayout(LayoutItem* object, DynValue along, DynValue cross);
    // The same with the object aligned by stretched spacers (0 start,
    // 1 or 2 centre, 3 end).
    LayoutItem* addAlignedCell(LayoutItem* object, DynValue along, DynValue cross, int align, Window& window);
    // A cell appended with a stretch factor.
    LayoutItem* addExpandedCell(LayoutItem* object, DynValue cross, Stretch s);
    // A new layout across this one's axis, measuring with the scaler.
    BoxLayout* makeCross(const Scaler& scaler) const;
};

class VLayout : public BoxLayout
{
public:
    explicit VLayout(const Scaler& scaler, int spacing = 0) : BoxLayout(scaler, spacing) {}
    Direction direction() const override { return Vertical; }

    // The object (a widget or a layout) as a row of its default height.
    template <class T>
    T* addRow(T* object)
    {
        LayoutItem* item = wrap(object);
        addFixed(item, dyn_height(item));
        return object;
    }
    // A row holding the object fixed to the width, the row fixed to the height.
    template <class T>
    T* addFixedWithSize(T* object, DynValue width, DynValue height)
    {
        addCellLayout(wrap(object), std::move(height), std::move(width));
        return object;
    }
    // The same with the object aligned across the row (0 left, 1 centre,
    // 3 right); the spacers are made for the window.
    template <class T>
    T* addFixedWithSize(T* object, DynValue width, DynValue height, Horizontal_Align align, Window& window)
    {
        addAlignedCell(wrap(object), std::move(height), std::move(width), align, window);
        return object;
    }
    template <class T>
    T* addRowWithWidth(T* object, DynValue width)
    {
        LayoutItem* item = wrap(object);
        addCellLayout(item, dyn_height(item), std::move(width));
        return object;
    }
    // The object at its default size, left or aligned.
    template <class T>
    T* addCell(T* object)
    {
        LayoutItem* item = wrap(object);
        addCellLayout(item, dyn_height(item), dyn_width(item));
        return object;
    }
    template <class T>
    T* addCell(T* object, Horizontal_Align align, Window& window)
    {
        LayoutItem* item = wrap(object);
        addAlignedCell(item, dyn_height(item), dyn_width(item), align, window);
        return object;
    }
    // A row holding the object fixed to the width, the row expanded.
    template <class T>
    T* addExpandedWithWidth(T* object, DynValue width, Stretch s)
    {
        addExpandedCell(wrap(object), std::move(width), s);
        return object;
    }
    template <class T>
    T* addExpandedWithWidth(T* object, DynValue width, int s)
    {
        return addExpandedWithWidth(object, std::move(width), Stretch(s));
    }

    // ---- Captioned rows (they make a ui::Label; defined beside it) --------
    // The caption as a row of its own (size factor 1, weight step 0) followed
    // by a spacer of 4 units.
    Label* addVerticalLabel(const std::string& text, Window& window);
    Label* addVerticalLabel(Label* label);
    // A row: the caption fixed to labelWidth units, then the object expanded
    // with stretch 1.
    template <class T>
        requires std::derived_from<T, Widget> || std::derived_from<T, NWidget>
    T* addRow(const std::string& caption, int labelWidth, T* object, Window& window)
    {
        addCaptionBefore(caption, labelWidth, wrap(object), window);
        return object;
    }
    // The caption above (addVerticalLabel), then a row holding the object
    // fixed to the width.
    template <class T>
        requires std::derived_from<T, Widget> || std::derived_from<T, NWidget>
    T* addRow(const std::string& caption, T* object, DynValue width, Window& window)
    {
        addCaptionAbove(caption, wrap(object), std::move(width), window);
        return object;
    }
    // A row of the given spacing (units): the caption right-aligned and fixed
    // to labelWidth units, then the object fixed to width units.
    template <class T>
        requires std::derived_from<T, Widget> || std::derived_from<T, NWidget>
    T* addRow(const std::string& caption, int labelWidth, int spacing, T* object, int width, Window& window)
    {
        addCaptionRight(caption, labelWidth, spacing, wrap(object), width, window);
        return object;
    }

private:
    void addCaptionBefore(const std::string& caption, int labelWidth, LayoutItem* object, Window& window);
    void addCaptionAbove(const std::string& caption, LayoutItem* object, DynValue width, Window& window);
    void addCaptionRight(const std::string& caption, int labelWidth, int spacing, LayoutItem* object, int width,
                         Window& window);
};

class HLayout : public BoxLayout
{
public:
    explicit HLayout(const Scaler& scaler, int spacing = 0) : BoxLayout(scaler, spacing) {}
    Direction direction() const override { return Horizontal; }

    // The object (a widget or a layout) as a column of its default width.
    template <class T>
    T* addColumn(T* object)
    {
        LayoutItem* item = wrap(object);
        addFixed(item, dyn_width(item));
        return object;
    }
    // A column holding the object fixed to the height, the column fixed to
    // the width.
    template <class T>
    T* addFixedWithSize(T* object, DynValue width, DynValue height)
    {
        addCellLayout(wrap(object), std::move(width), std::move(height));
        return object;
    }
    // The same with the object aligned in the column (0 top, 1 centre,
    // 3 bottom); the spacers are made for the window.
    template <class T>
    T* addFixedWithSize(T* object, DynValue width, DynValue height, Vertical_Align align, Window& window)
    {
        addAlignedCell(wrap(object), std::move(width), std::move(height), align, window);
        return object;
    }
    template <class T>
    T* addColumnWithHeight(T* object, DynValue height)
    {
        LayoutItem* item = wrap(object);
        addCellLayout(item, dyn_width(item), std::move(height));
        return object;
    }
    template <class T>
    T* addCell(T* object)
    {
        LayoutItem* item = wrap(object);
        addCellLayout(item, dyn_width(item), dyn_height(item));
        return object;
    }
    template <class T>
    T* addCell(T* object, Vertical_Align align, Window& window)
    {
        LayoutItem* item = wrap(object);
        addAlignedCell(item, dyn_width(item), dyn_height(item), align, window);
        return object;
    }
    // A column holding the object fixed to the height, the column expanded.
    template <class T>
    T* addExpandedWithHeight(T* object, DynValue height, Stretch s)
    {
        addExpandedCell(wrap(object), std::move(height), s);
        return object;
    }
    template <class T>
    T* addExpandedWithHeight(T* object, DynValue height, int s)
    {
        return addExpandedWithHeight(object, std::move(height), Stretch(s));
    }
};

// ---- Placing ----------------------------------------------------------------

// Places the items one after another in the iterator's rect from its
// running offset: fixed lengths first, the rest shared by the positive
// stretch factors (integer shares, the lost pixels left empty at the end);
// when nothing is left, lengths go out in order until the room is used up.
// The spacing (pixels) stands between two neighbours that are no space
// items. Every item gets exactly one setRect with the rect's full extent
// across.
template <Direction D>
void place_items(RectIterator<D>& it, const qv::vector<LayoutItem*>& items, int spacing);
// Places the items in the rect, split at every sizer: the items before a
// sizer get the sizer's position, the sizer its thickness, the items after
// it the rest.
template <Direction D>
void reposition_items(Rect rect, const qv::vector<LayoutItem*>& items, int spacing);

extern template void place_items<Horizontal>(RectIterator<Horizontal>&, const qv::vector<LayoutItem*>&, int);
extern template void place_items<Vertical>(RectIterator<Vertical>&, const qv::vector<LayoutItem*>&, int);
extern template void reposition_items<Horizontal>(Rect, const qv::vector<LayoutItem*>&, int);
extern template void reposition_items<Vertical>(Rect, const qv::vector<LayoutItem*>&, int);

} // namespace ui
