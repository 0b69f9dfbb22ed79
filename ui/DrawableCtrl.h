#pragma once
// A drawn widget (or composite widget) whose painting is a function installed
// from outside: spacers, separators and splitter handles of the layouts,
// framed boxes, bars. Without a function it paints nothing, opaque or not.
#include "ui/CompositeWidget.h"
#include "ui/Geometry.h"
#include "ui/Widget.h"

#include <functional>
#include <utility>

namespace ui {

class Painter;

template <class W>
class DrawableCtrl : public W
{
public:
    using W::W;
    using DrawFunction = std::function<void(Painter&, Rect)>;

    // Called by draw with the painter and (0, 0, width, height); takes
    // effect at the next repaint.
    void setDrawFunction(DrawFunction f) { m_draw = std::move(f); }
    const DrawFunction& drawFunction() const { return m_draw; }

    void draw(Painter& painter, Rect r) override
    {
        if (m_draw)
            m_draw(painter, r);
    }

private:
    DrawFunction m_draw;
};

extern template class DrawableCtrl<Widget>;
extern template class DrawableCtrl<CompositeWidget>;

} // namespace ui
