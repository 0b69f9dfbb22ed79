#pragma once
// A composite that shows contents larger than itself with a horizontal and a
// vertical scroll bar. The contents sit in a vertical layout inside a
// horizontal one; the bars' windows become the two layouts' scroll
// positions, by which the window shifts painting and hit tests. The contents
// size comes from a function (the contents' default size for setContents).
//
// Layout:  [ horizontal contents layout [ vertical contents layout ] | vertical bar ]
//          [ horizontal bar                                          | 10-unit gap  ]
#include "ui/CompositeWidget.h"
#include "ui/ScrollBar.h"

#include <concepts>
#include <functional>

namespace ui {

class HLayout;
class VLayout;

class ScrollableWidget : public CompositeWidget
{
public:
    explicit ScrollableWidget(Window& window);

    // Places the contents in the inner layout (stretch 1), takes their
    // default size as the contents size and scrolls a widget of theirs that
    // gets the focus into view.
    template <std::derived_from<Widget> T>
    T* setContents(T* contents)
    {
        installContents(contents);
        return contents;
    }
    // Stores the function and updates from it.
    void setContentsSize(std::function<Size()> size);
    // Resets both scrollers to the contents size (window from 0) and the
    // layouts' scroll lengths, then fits the windows to the visible area
    // when the widget has been placed. Without a function: nothing.
    void updateContentsSize();

    HLayout* horizontalContents() const { return m_hcontents; }
    VLayout* verticalContents() const { return m_vcontents; }
    ScrollBar<Horizontal>& horizontalBar() const { return *m_hbar; }
    ScrollBar<Vertical>& verticalBar() const { return *m_vbar; }

    // Lays out, fits both windows to the visible lengths, and lays out again
    // while a bar appears or disappears.
    void onResize(Size size) override;
    void onRescale() override;
    // Vertical; horizontal with Shift held.
    void onMouseWheel(const MouseEvent& e) override;

private:
    void installContents(Widget* contents);
    void fitWindows();

    HLayout* m_hcontents;
    VLayout* m_vcontents;
    ScrollBar<Horizontal>* m_hbar;
    ScrollBar<Vertical>* m_vbar;
    std::function<Size()> m_contentsSize;
};

} // namespace ui
