#pragma once
// A drawn widget whose children are laid out by a box layout of its own. The
// layout is not the composite's: it becomes the only child of the widget item
// that holds the composite, which deletes it after the composite. So a
// composite needs its layout before it is placed in a layout. Composites are
// transparent for the mouse and no tab stops themselves (focusing one focuses
// its first focusable widget).
#include "ui/Widget.h"
#include "ui/WidgetPrivate.h"

namespace ui {

class BoxLayout;

class CompositeWidgetPrivate : public WidgetPrivate
{
public:
    using WidgetPrivate::WidgetPrivate;
    BoxLayout* layout = nullptr;
};

class CompositeWidget : public Widget
{
public:
    explicit CompositeWidget(Window& window);
    // Takes over a private state that a subclass built.
    explicit CompositeWidget(CompositeWidgetPrivate& state);

    void setWidgetLayout(BoxLayout* layout);
    BoxLayout* widgetLayout() const override;
    // Sets the layout's rect to its current origin and the size (always).
    void onResize(Size size) override;
    // Stores the flag in the layout's own visible flag and applies it.
    void onShow(bool visible) override;
    // The layout's default size (0 without one).
    int defaultWidth() const override;
    int defaultHeight() const override;

private:
    CompositeWidgetPrivate* state() const { return static_cast<CompositeWidgetPrivate*>(d_func()); }
};

} // namespace ui
