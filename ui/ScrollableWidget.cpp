/*
 * Keeps the contents size, the two bars and the scroll positions of two nested layouts in step.
 * updateContentsSize() loads the size into bars and layouts and starts scrolling from 0;
 * onResize() then narrows the bars' windows to the visible area. Each later change of a window
 * reaches its layout through the scrolled signal connected in the constructor.
 */
#include "ui/ScrollableWidget.h"

#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/Window.h"

namespace ui {

ScrollableWidget::ScrollableWidget(Window& window) : CompositeWidget(window)
{
    setTransparent(false);
    m_hbar = new ScrollBar<Horizontal>(window);
    m_vbar = new ScrollBar<Vertical>(window);
    m_hcontents = new HLayout(window);
    m_vcontents = new VLayout(window);
    m_hcontents->addExpanded(m_vcontents, 1);

    connect(m_hbar->scrolled, [this](int first, int) {
        m_hcontents->setScrollPosition(first);
        invalidate();
    });
    connect(m_vbar->scrolled, [this](int first, int) {
        m_vcontents->setScrollPosition(first);
        invalidate();
    });

    auto* layout = new VLayout(window);
    auto* top = new HLayout(window);
    top->addExpanded(m_hcontents, 1);
    top->addColumn(m_vbar);
    layout->addExpanded(top, 1);
    auto* bottom = new HLayout(window);
    bottom->addExpanded(m_hbar, 1);
    // Matches the default width of the vertical bar, so the horizontal one stops short of the
    // corner.
    bottom->addSpacer(window, 10);
    layout->addRow(bottom);
    setWidgetLayout(layout);
}

void ScrollableWidget::installContents(Widget* contents)
{
    m_vcontents->addExpanded(contents, 1);
    setContentsSize(dyn_size(contents));
    // front() is the item of these contents as long as nothing was added to this layout before.
    LayoutItem* item = m_vcontents->children().front().get();
    connect(item->focusSignal, [this](AnyWidget w) {
        // Measured from the layouts' origins, the left and top edges of the focused widget are the
        // content positions to bring into view.
        const Rect r = w.rect();
        m_hbar->scroller().ensureVisible(int(r.x - m_hcontents->rect().x));
        m_vbar->scroller().ensureVisible(int(r.y - m_vcontents->rect().y));
    });
}

void ScrollableWidget::setContentsSize(std::function<Size()> size)
{
    m_contentsSize = std::move(size);
    updateContentsSize();
}

void ScrollableWidget::updateContentsSize()
{
    if (!m_contentsSize)
        return;
    const Size s = m_contentsSize();
    // This opens the window to the whole content, which hides the bar until fitWindows() narrows
    // the window again.
    m_hbar->scroller().setContents(int(s.width));
    m_hbar->scroller().setContentRange(0, s.width);
    m_hcontents->setScrollLength(int(s.width));
    m_vbar->scroller().setContents(int(s.height));
    m_vbar->scroller().setContentRange(0, s.height);
    m_vcontents->setScrollLength(int(s.height));
    const Rect r = rect();
    // Before the first placement there is no visible area to fit to; the first onResize() does it
    // then.
    if (r.width > 0 && r.height > 0)
        onResize(r.size());
}

void ScrollableWidget::fitWindows()
{
    // The outer layout's rectangle serves both directions, as the vertical layout lies inside it.
    const Rect r = m_hcontents->rect();
    m_hbar->scroller().setVisibleLength(int(r.width));
    m_vbar->scroller().setVisibleLength(int(r.height));
}

void ScrollableWidget::onResize(Size size)
{
    // A bar that appears or disappears takes or gives room: lay out again
    // until both stay as they are (twice at most, one per bar).
    for (int pass = 0; pass < 3; ++pass) {
        // fitWindows() can toggle a bar through its change signal, so the visibility is noted
        // before and compared after.
        const bool h = m_hbar->isVisible(), v = m_vbar->isVisible();
        CompositeWidget::onResize(size);
        fitWindows();
        if (m_hbar->isVisible() == h && m_vbar->isVisible() == v)
            break;
    }
}

// Asks the size function again; scrolling starts over from 0.
void ScrollableWidget::onRescale() { updateContentsSize(); }

void ScrollableWidget::onMouseWheel(const MouseEvent& e)
{
    if (KeyboardState().shift())
        m_hbar->scroller().moveSteps(-e.wheel);
    else
        m_vbar->scroller().moveSteps(-e.wheel);
}

} // namespace ui
