#pragma once
// Scrolling along one direction (0 horizontal, 1 vertical; the vertical form
// swaps x with y and width with height).
//
// Scroller<D> is the model: the content's total length, the visible window
// [first, last] within it, and the geometry of a bar's track and thumb. Every
// move proposes a window, clamps it into [0, total] keeping its length where
// the content allows, and does nothing when the result equals the current
// window; otherwise it stores it, recomputes the thumb and emits `changed`.
//
// ScrollBar<D> is the thin drawn bar that owns a scroller, forwards the mouse
// to it and hides itself (through its layout item when it has one) while the
// window covers the whole content.
#include "core/Signal.h"
#include "ui/Geometry.h"
#include "ui/Widget.h"

namespace ui {

template <Direction D>
class Scroller
{
public:
    // (first, last) after every change of the window.
    qv::signal<int, int> changed;

    int total() const { return m_total; }
    int first() const { return m_first; }
    int last() const { return m_last; }
    int page() const { return m_last - m_first; }
    // Distance from the thumb's leading edge to where it was grabbed; -1
    // while the thumb is not dragged.
    int anchor() const { return m_anchor; }
    void endDrag() { m_anchor = -1; }
    Rect area() const { return m_area; }
    Rect track() const { return m_track; }
    Rect thumb() const { return m_thumb; }
    float rangeStart() const { return m_rangeStart; }
    float rangeEnd() const { return m_rangeEnd; }
    int step() const { return m_step; }
    void setStep(int step) { m_step = step; }

    // A new content: total, the window [0, total], the thumb recomputed and
    // `changed` emitted with (0, total).
    void setContents(int total);
    // The content's extent in pixels (sizes the line steps).
    void setContentRange(float start, float end);
    // The bar's area and track; the thumb starts as the track and follows the
    // window when there is a content.
    void setGeometry(Rect area, Rect track);
    // The window (first, first + visible), clamped.
    void setVisibleLength(int visible);
    // The window (first, first + page), clamped.
    void moveTo(int first);
    // The window (first, last), clamped.
    void setWindow(int first, int last) { apply(first, last); }

    // A page towards a click beyond the thumb (more than one pixel off it);
    // on the thumb, grabs it.
    void onClick(Point p);
    // With a grabbed thumb: the window follows the pointer.
    void onDrag(Point p);
    // Moves by n line steps.
    void moveSteps(float n);
    // Keyboard scrolling: Home, End, Page Up, Page Down and the two arrows of
    // the direction (Left and Right, or Up and Down); true for those keys.
    bool onKey(int key);
    // Pages until p lies in the window; stops when a page changes nothing.
    void ensureVisible(int p);
    // The content position of a pixel of the content range, in [0, total];
    // 0 for an empty range.
    int to_pos(int pixel) const;

private:
    // Clamps and applies a proposed window.
    void apply(int first, int last);
    void updateThumb();

    int m_total = 0;
    int m_first = 0;
    int m_last = 0;
    int m_anchor = -1;
    Rect m_area{0, 0, 0, 0};
    Rect m_track{0, 0, 0, 0};
    Rect m_thumb{0, 0, 0, 0};
    float m_rangeStart = 0;
    float m_rangeEnd = 0;
    int m_step = 1;
};

template <Direction D>
class ScrollBar : public Widget
{
public:
    explicit ScrollBar(Window& window);

    // Re-emits the scroller's (first, last).
    qv::signal<int, int> scrolled;

    Scroller<D>& scroller() { return m_scroller; }
    const Scroller<D>& scroller() const { return m_scroller; }

    // Horizontal: 90 x 10 units; vertical: 10 x 22 units.
    int defaultWidth() const override;
    int defaultHeight() const override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    // The track is the bar inset by twice the scale on every side.
    void onResize(Size size) override;
    // The thumb, rounded, in black at alpha 60/255; no track.
    void draw(Painter& painter, Rect rect) override;

private:
    void onScrolled(int first, int last);

    Scroller<D> m_scroller;
};

extern template class Scroller<Horizontal>;
extern template class Scroller<Vertical>;
extern template class ScrollBar<Horizontal>;
extern template class ScrollBar<Vertical>;

} // namespace ui
