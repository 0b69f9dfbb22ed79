/*
 * Turns mouse input on a painted keyboard into note signals and selection edits. The handlers ask
 * the Piano member which key lies under the pointer; playNote and releaseKey keep that member's
 * velocities in step with noteChanged, and draw paints from the same state. mouseKey is the key
 * held by the pointer, and anchorKey the last one pressed or clicked, where a Shift selection
 * starts. playNote and releaseKey do not repaint, so the handlers call invalidate after them.
 */
#include "editor/PianoCtrl.h"

#include "ui/InputState.h"
#include "ui/Painter.h"

#include <algorithm>

PianoCtrl::PianoCtrl(int whiteWidthUnits, float ratio, ui::Window& window)
    : ui::Widget(window), piano(*this, 0, 127), heightRatio(ratio)
{
    pianoColor.setRgb(185, 183, 180);
    pianoColor.setAlpha(255);
    piano.whiteWidth = ui::DynValue(whiteWidthUnits);
    setTransparent(false);
    setTabStop(false);
}

PianoCtrl::~PianoCtrl() = default;

// Moves the rectangle to the origin, because the handlers hit-test with coordinates relative to
// the widget.
ui::Rect PianoCtrl::localArea() const
{
    const ui::Rect r = rect();
    return {0, 0, r.width, r.height};
}

int PianoCtrl::defaultWidth() const
{
    return piano.pianoWidth();
}

int PianoCtrl::defaultHeight() const
{
    return int(float(piano.whiteKeyWidth()) * heightRatio);
}

void PianoCtrl::setPianoColor(Color color)
{
    pianoColor = color;
    invalidate();
}

void PianoCtrl::releaseKey(int key)
{
    if (piano.keyVelocity(key) > 0) {
        piano.setKeyVelocity(key, MidiValue(0.0));
        noteChanged(false, key, MidiValue(0.5));
    }
}

void PianoCtrl::playNote(int key, MidiValue velocity)
{
    if (!Piano::IsKeyValid(key))
        return;
    // A key struck again is first reported off, so listeners get off and on in pairs.
    releaseKey(key);
    if (velocity.get() > 0) {
        piano.setKeyVelocity(key, velocity);
        noteChanged(true, key, velocity);
    }
}

MidiValue PianoCtrl::calcVelocity(int key, int y) const
{
    const float h = piano.keyHeight(key, rect().height);
    // On a key 100 high, y = 50 gives 0.6, y = 5 gives 0.06 and is raised to 0.1, and y = 90 gives
    // 1.08 and is cut to 1.
    double v = 1.2 * double(y);
    if (h > 0)
        v /= double(h);
    return MidiValue(std::clamp(v, 0.1, 1.0));
}

void PianoCtrl::extendSelection(int key)
{
    piano.clearSelection();
    const int from = std::max(anchorKey, 0);
    for (int k = std::min(from, key); k <= std::max(from, key); ++k)
        piano.selectKey(k);
    invalidate();
}

void PianoCtrl::onMouseDown(const MouseEvent& e)
{
    const int key = piano.hitTest(localArea(), {float(e.x), float(e.y)});
    if (key == -1)
        return;
    e.handled = true;
    playNote(key, calcVelocity(key, e.y));
    mouseKey = key;
    if (selectable) {
        const KeyboardState keys;
        if (keys.ctrl()) {
            // The first Control click also takes in the key clicked before it: click 60, then
            // Control-click 64, and both are selected. When both clicks hit the same key this is
            // skipped, or the toggle would unselect it again.
            if (key != anchorKey && piano.selectedKeys().empty())
                piano.selectKey(anchorKey);
            piano.toggleKeySelection(key);
        } else if (keys.shift()) {
            extendSelection(key);
        } else if (keys.none()) {
            piano.clearSelection();
        }
    }
    invalidate();
    anchorKey = key;
}

void PianoCtrl::onMouseDoubleClick(const MouseEvent& e)
{
    onMouseDown(e);
}

void PianoCtrl::onMouseMove(const MouseEvent& e)
{
    if (mouseKey == -1)
        return;
    const int key = piano.hitTest(localArea(), {float(e.x), float(e.y)});
    if (key == -1 || key == mouseKey)
        return;
    const int previous = mouseKey;
    mouseKey = key;
    releaseKey(previous);
    playNote(key, calcVelocity(key, e.y));
    invalidate();
}

void PianoCtrl::onMouseUp(const MouseEvent& e)
{
    if (mouseKey != -1) {
        releaseKey(mouseKey);
        invalidate();
        mouseKey = -1;
    }
    const int key = piano.hitTest(localArea(), {float(e.x), float(e.y)});
    if (key != -1) {
        anchorKey = key;
        keyClicked(key);
    }
}

void PianoCtrl::draw(ui::Painter& painter, ui::Rect r)
{
    painter.clip(r);
    painter.fillRect(r, pianoColor);
    piano.draw(painter, r);
    painter.cancelClip();
}
