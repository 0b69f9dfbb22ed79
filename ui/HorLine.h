#pragma once
// Separator lines: a horizontal (HorLine) or vertical (VerLine) line of one
// line width, covering a fraction of the widget's width or height, centred,
// in black at alpha 25/255. They never take the focus.
#include "ui/Widget.h"

namespace ui {

class HorLine : public Widget
{
public:
    // `units`: the widget's height in UI units; `fraction`: the share of the
    // width the line covers (0 to 1).
    HorLine(Window& window, int units, double fraction);

    void draw(Painter& painter, Rect rect) override;
    int defaultHeight() const override;

private:
    int m_units;
    double m_fraction;
};

class VerLine : public Widget
{
public:
    // `units`: the widget's width in UI units; `fraction`: the share of the
    // height the line covers.
    VerLine(Window& window, int units, double fraction);

    void draw(Painter& painter, Rect rect) override;
    int defaultWidth() const override;

private:
    int m_units;
    double m_fraction;
};

} // namespace ui
