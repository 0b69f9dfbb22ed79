#pragma once
// An opaque composite with the input-box look: a horizontal layout with
// margins and spacing of 2 units, framed by the theme's control box.
#include "ui/CompositeWidget.h"

namespace ui {

class HLayout;

class BoxWidget : public CompositeWidget
{
public:
    explicit BoxWidget(Window& window);

    HLayout* boxLayout() const;
    void draw(Painter& painter, Rect rect) override;
};

} // namespace ui
