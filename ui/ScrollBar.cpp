/*
 * Keeps a window over a content of known length and shows it as a draggable bar. Clicks, drags,
 * wheel steps and keys become proposed windows for apply(), which clamps them, updates the thumb
 * and emits the change; the bar passes that on and shows or hides itself. The thumb and the hit
 * tests rest on the geometry set in onResize(). setContents() opens the window to the whole
 * content, so the visible length has to be set again afterwards.
 */
#include "ui/ScrollBar.h"

#include "core/Saturate.h"
#include "ui/ColorSettings.h"
#include "ui/Events.h"
#include "ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The coordinate along the direction and the lengths along and across it.
template <Direction D>
float along(Point p)
{
    return D == Horizontal ? p.x : p.y;
}
template <Direction D>
float start(Rect r)
{
    return D == Horizontal ? r.x : r.y;
}
template <Direction D>
float length(Rect r)
{
    return D == Horizontal ? r.width : r.height;
}
template <Direction D>
float thickness(Rect r)
{
    return D == Horizontal ? r.height : r.width;
}

} // namespace

// ---- Scroller ---------------------------------------------------------------------

template <Direction D>
void Scroller<D>::apply(int first, int last)
{
    // A negative start moves the end by the same amount, which keeps the length: with a total of
    // 100, (-10, 20) becomes (0, 30). An end past the total moves the start back instead: (90,
    // 120) becomes (70, 100). A window longer than the content, such as (0, 150), shrinks to (0,
    // 100).
    const int e = last - std::min(first, 0);
    int s = first;
    if (e > m_total) {
        last = m_total;
        s = std::max(first, 0) + m_total - e;
    } else {
        last = e;
    }
    s = std::max(s, 0);
    // Because an unchanged window emits nothing, a listener may set the same window again without
    // starting a loop.
    if (s == m_first && last == m_last)
        return;
    m_first = s;
    m_last = last;
    updateThumb();
    changed(m_first, m_last);
}

template <Direction D>
void Scroller<D>::updateThumb()
{
    if (m_total == 0)
        return;
    // One thickness of the track is held back as the shortest thumb, and the window is mapped onto
    // the rest. A track from 0, 100 long and 10 thick, leaves 90: with a total of 200 the window
    // (50, 100) puts the thumb at 22.5 with length 10 + 45 - 22.5 = 32.5.
    const float free = length<D>(m_track) - thickness<D>(m_track);
    if (free <= 0)
        return;
    const float t = float(m_total);
    const float s = start<D>(m_track) + float(m_first) / t * free;
    const float l = thickness<D>(m_track) + float(m_last) / t * free + start<D>(m_track) - s;
    if constexpr (D == Horizontal) {
        m_thumb.x = s;
        m_thumb.width = l;
    } else {
        m_thumb.y = s;
        m_thumb.height = l;
    }
}

template <Direction D>
void Scroller<D>::setContents(int total)
{
    // Emits even when the window stays the same, unlike apply().
    m_total = total;
    m_first = 0;
    m_last = total;
    updateThumb();
    changed(m_first, m_last);
}

template <Direction D>
void Scroller<D>::setContentRange(float start, float end)
{
    m_rangeStart = start;
    m_rangeEnd = end;
}

template <Direction D>
void Scroller<D>::setGeometry(Rect area, Rect track)
{
    m_area = area;
    // The thumb takes its crosswise position and size from the track here; updateThumb() changes
    // only the scrolling axis.
    m_track = m_thumb = track;
    updateThumb();
}

template <Direction D>
void Scroller<D>::setVisibleLength(int visible)
{
    apply(m_first, m_first + visible);
}

template <Direction D>
void Scroller<D>::moveTo(int first)
{
    apply(first, first + page());
}

template <Direction D>
void Scroller<D>::onClick(Point p)
{
    const float a = along<D>(p);
    const float t0 = start<D>(m_thumb);
    if (a < t0 - 1)
        apply(m_first - page(), m_first);
    else if (a > t0 + length<D>(m_thumb) + 1)
        apply(m_last, m_last + page());
    else // a grab one pixel before the thumb holds it at its edge (-1 would mean no drag)
        m_anchor = std::max(int(a - t0), 0);
}

template <Direction D>
void Scroller<D>::onDrag(Point p)
{
    const float free = length<D>(m_track) - thickness<D>(m_track);
    if (m_anchor == -1 || m_total <= 0 || free <= 0)
        return;
    // The inverse of updateThumb(): the wanted thumb start within the free track, scaled up to the
    // content. With 90 free pixels and a total of 200, a pos of 45 gives first = 100.
    const double pos = double(along<D>(p)) - double(start<D>(m_track)) - double(m_anchor);
    // A pointer far beyond a short track on a long content: the window
    // stops at the end.
    moveTo(std::clamp(qv::saturate_int(pos * double(m_total) / double(free)), 0, m_total));
}

template <Direction D>
void Scroller<D>::moveSteps(float n)
{
    const float range = m_rangeEnd - m_rangeStart;
    // A step grows with the number of times the page holds the content range: a page of 200 over a
    // range of 50 makes it 4 times as long. A range of 0 gives no movement, and the cast below
    // drops fractions of a unit.
    const float k = range == 0 ? 0.0f : std::trunc(std::max(1.0f, float(page()) / range));
    const int delta = int(k * float(m_step) * n);
    apply(m_first + delta, m_last + delta);
}

template <Direction D>
bool Scroller<D>::onKey(int key)
{
    constexpr int back = D == Horizontal ? Key::Left : Key::Up;
    constexpr int forward = D == Horizontal ? Key::Right : Key::Down;
    switch (key) {
    case Key::Home: apply(0, std::min(page(), m_total)); return true;
    case Key::End: apply(std::max(0, m_total - page()), m_total); return true;
    case back: moveSteps(-1); return true;
    case forward: moveSteps(1); return true;
    case Key::PageUp: apply(m_first - page(), m_first); return true;
    case Key::PageDown: apply(m_last, m_last + page()); return true;
    // The arrows of the other direction end here too, so the caller can still use them. The keys
    // above count as used even when the window is already at its end.
    default: return false;
    }
}

template <Direction D>
void Scroller<D>::ensureVisible(int p)
{
    if (p < m_first) {
        while (p < m_first) {
            const int before = m_first;
            apply(m_first - page(), m_first);
            // At an end of the content the window stops changing; without this check a p outside
            // the content would loop for ever.
            if (m_first == before)
                break;
        }
    } else if (p > m_last) {
        // For the window (0, 50), a total of 200 and p = 120 this goes to (50, 100) and then (100,
        // 150).
        while (m_last < p) {
            const int before = m_first;
            apply(m_last, m_last + page());
            if (m_first == before)
                break;
        }
    }
}

template <Direction D>
int Scroller<D>::to_pos(int pixel) const
{
    if (m_rangeStart == m_rangeEnd)
        return 0;
    // Maps the pixel range onto the visible window, not onto the total: with the window (50, 100)
    // and the range 0 to 200, pixel 100 gives 75.
    const double v = double(m_first)
        + double(m_last - m_first) * (double(pixel) - double(m_rangeStart)) / (double(m_rangeEnd) - double(m_rangeStart));
    // The max keeps the bounds of the clamp in order should the total be negative.
    return std::clamp(qv::saturate_int(v), 0, std::max(m_total, 0));
}

template class Scroller<Horizontal>;
template class Scroller<Vertical>;

// ---- ScrollBar ----------------------------------------------------------------------

template <Direction D>
ScrollBar<D>::ScrollBar(Window& window) : Widget(window)
{
    setTabStop(false);
    connect(m_scroller.changed, *this, &ScrollBar::onScrolled);
}

template <Direction D>
void ScrollBar<D>::onScrolled(int first, int last)
{
    // Listeners hear of the new window before the bar's own visibility changes.
    scrolled(first, last);
    const bool needed = last - first < m_scroller.total();
    // Through the layout item when there is one; the owner lays out again.
    setVisible(needed);
    invalidate();
}

template <Direction D>
int ScrollBar<D>::defaultWidth() const
{
    return int((D == Horizontal ? 90.0f : 10.0f) * scaleUIX());
}

template <Direction D>
int ScrollBar<D>::defaultHeight() const
{
    return int((D == Horizontal ? 10.0f : 22.0f) * scaleUIX());
}

template <Direction D>
void ScrollBar<D>::onMouseDown(const MouseEvent& e)
{
    const Rect a = m_scroller.area();
    const float x = float(e.x), y = float(e.y);
    if (x >= a.x && y >= a.y && x <= a.x + a.width && y <= a.y + a.height)
        m_scroller.onClick({x, y});
}

template <Direction D>
void ScrollBar<D>::onMouseDoubleClick(const MouseEvent& e)
{
    // The second press of a quick pair has to page or grab just like the first.
    onMouseDown(e);
}

template <Direction D>
void ScrollBar<D>::onMouseMove(const MouseEvent& e)
{
    if (m_scroller.anchor() != -1)
        m_scroller.onDrag({float(e.x), float(e.y)});
}

template <Direction D>
void ScrollBar<D>::onMouseUp(const MouseEvent&)
{
    m_scroller.endDrag();
}

template <Direction D>
void ScrollBar<D>::onMouseWheel(const MouseEvent& e)
{
    // A positive wheel value moves towards the start of the content.
    m_scroller.moveSteps(-e.wheel);
}

template <Direction D>
void ScrollBar<D>::onResize(Size size)
{
    // The inset is cut to whole pixels: 2 at scale 1.25, not 2.5.
    const float p = float(int(2 * scaleUIX()));
    m_scroller.setGeometry({0, 0, size.width, size.height}, {p, p, size.width - 2 * p, size.height - 2 * p});
    Widget::onResize(size);
}

template <Direction D>
void ScrollBar<D>::draw(Painter& painter, Rect)
{
    const Rect a = m_scroller.area();
    if (a.width <= 0 || a.height <= 0)
        return;
    const Rect t = m_scroller.thumb();
    const int radius = int(thickness<D>(t)) / 2;
    painter.fillRoundedRect(t, float(radius), BlackAlpha(60.0f / 255.0f));
}

template class ScrollBar<Horizontal>;
template class ScrollBar<Vertical>;

} // namespace ui
