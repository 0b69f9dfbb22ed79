/*
 * Lets the user drag the boundary between the items of a box layout. The position lives in the
 * private part in UI units, independent of the scale; a drag converts pointer pixels to units,
 * stores the clamped result and has the layout place its items again. setPosition() only stores,
 * so a new layout is up to its caller.
 */
#include "ui/Sizer.h"

#include "ui/Layout.h"
#include "ui/SizerPrivate.h"
#include "ui/WaitCursor.h"
#include "ui/Window.h"

#include <algorithm>

namespace ui {

Sizer::Sizer(BoxLayout* layout, const std::string& key, int position, Window& window)
    : DrawableCtrl<Widget>(*new SizerPrivate(layout, key, position, window, this))
{
    setTabStop(false);
    // A negative position (from the settings) would give the run before the
    // handle a negative length.
    if (state().position < 0)
        state().position = 0;
}

// The cast holds because the constructor hands a SizerPrivate to the base class.
SizerPrivate& Sizer::state() const { return *static_cast<SizerPrivate*>(d_func()); }

BoxLayout* Sizer::layout() const { return state().layout; }
Direction Sizer::dir() const { return state().direction; }
int Sizer::position() const { return state().position; }
void Sizer::setPosition(int units) { state().position = std::max(0, units); }

int Sizer::sizerPosition() const { return static_cast<int>(static_cast<float>(state().position) * scaleUIX()); }

void Sizer::onMouseDown(const MouseEvent& e)
{
    SetSizeCursor(dir());
    m_anchor = dir() == Horizontal ? e.x : e.y;
}

void Sizer::onMouseDoubleClick(const MouseEvent& e) { onMouseDown(e); }

void Sizer::onMouseMove(const MouseEvent& e)
{
    SetSizeCursor(dir());
    Window* w = parent();
    BoxLayout* l = layout();
    // Without a grab, moving over the handle only sets the cursor.
    if (!l || w->dragWidget() != this)
        return;
    const bool horizontal = dir() == Horizontal;
    const float s = scaleUIX();
    const int delta = (horizontal ? e.x : e.y) - m_anchor;
    // The pointer is measured inside the handle, which moves along with the layout, so each event
    // adds only the new distance: 15 pixels at scale 1.5 turn 100 into 110.
    int pos = static_cast<int>(static_cast<float>(state().position) + static_cast<float>(delta) / s);
    // The far bound: the layout's inner length less the handle.
    const Margins m = l->pixelMargins();
    const Rect lr = l->rect();
    const Rect own = rect();
    const float inner = horizontal ? lr.width - m.left - m.right : lr.height - m.top - m.bottom;
    const int handle = static_cast<int>(horizontal ? own.width : own.height);
    const int bound = static_cast<int>((inner - static_cast<float>(handle)) / s);
    // A layout shorter than the handle gives a negative bound; the max keeps the clamp's range
    // valid.
    pos = std::clamp(pos, 0, std::max(0, bound));
    state().position = pos;
    l->reposition();
    w->invalidateWindow(false);
}

void Sizer::onMouseUp(const MouseEvent&) {}

} // namespace ui
