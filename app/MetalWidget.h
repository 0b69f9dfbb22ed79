#pragma once
// The framed background of the document view's main area and of the sample
// editor: the theme's metal look behind its layout and, with a colour
// function, a rounded inner panel over the layout's rectangle less its
// margins.
#include "core/Color.h"
#include "ui/CompositeWidget.h"

#include <functional>

class MetalWidget : public ui::CompositeWidget
{
public:
    explicit MetalWidget(ui::Window& window) : ui::CompositeWidget(window) {}

    // Empty: the metal look only.
    std::function<Color()> colorFunction;

    void draw(ui::Painter& painter, ui::Rect rect) override;
};
