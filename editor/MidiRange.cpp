/*
 * Holds the two ends of a key or velocity range and keeps screen, bound variables and instrument
 * in step. Mouse, keys, typing and learned notes all lead to userChange, which clamps the value,
 * stores it through setLowValue or setHighValue, then sends it, tells the panel and reports the
 * edit. Data arriving from the instrument goes straight to the setters, so it is shown without
 * being sent back. An end of -1 has no value yet. m_drag says which end the mouse moves, and at
 * most one of m_waitLow and m_waitHigh is set while an end is being learned.
 */
#include "editor/MidiRange.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "editor/MidiKnob.h"
#include "editor/Panel.h"
#include "midi/MidiDevice.h"
#include "midi/Sysex.h"
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/InputState.h"
#include "ui/Painter.h"

#include <algorithm>
#include <chrono>

namespace {

Color rgba(int r, int g, int b, int a)
{
    Color c;
    c.setRgb(r, g, b);
    c.setAlpha(a);
    return c;
}

bool isBlackKey(int k)
{
    // Adding 12 before the second modulo keeps negative keys in 0..11: k = -1 gives 11, a white
    // key.
    switch (((k % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

bool keySelected(int k, int low, int high)
{
    if (low == -1 || high == -1)
        return false;
    // Both ends count as selected. With low 100 and high 20 the test wraps round, selecting 0..20
    // and 100 upwards.
    return low <= high ? (k >= low && k <= high) : (k >= low || k <= high);
}

} // namespace

ui::Rect DrawPianoRange(ui::Painter& painter, ui::Rect rect, int keySize, int low, int high, Color inWhite,
                        Color inBlack, int first, int last, Color outWhite, Color outBlack, bool horizontal)
{
    if (last < first)
        return rect;
    painter.save();
    painter.clip(rect);
    for (int k = first; k <= last; ++k) {
        const bool sel = keySelected(k, low, high);
        const ui::Rect strip = horizontal ? ui::Rect{rect.x + float((k - first) * keySize), rect.y, float(keySize), rect.height}
                                          : ui::Rect{rect.x, rect.y + float((last - k) * keySize), rect.width, float(keySize)};
        // Horizontal strips and keys under 5 pixels get plain fills, with black keys covering 65%
        // of the depth; there is no room for separating lines.
        if (horizontal || keySize < 5) {
            painter.fillRect(strip, sel ? inWhite : outWhite);
            if (isBlackKey(k)) {
                const ui::Rect part = horizontal ? ui::Rect{strip.x, strip.y, strip.width, float(int(strip.height * 0.65f))}
                                                 : ui::Rect{strip.x, strip.y, float(int(strip.width * 0.65f)), strip.height};
                painter.fillRect(part, sel ? inBlack : outBlack);
            }
        } else {
            // A selected black key keeps the unselected white behind it, because that part of the
            // strip belongs to its white neighbours; the key itself is coloured below.
            painter.fillRect(strip, sel && !isBlackKey(k) ? inWhite : outWhite);
            painter.setColor(rgba(200, 200, 200, 255));
            if (!isBlackKey(k)) {
                // Two white keys in a row, such as E and F, meet at the edge of the strip. Where a
                // black key lies between them, they meet at the middle of its strip instead, so
                // the line is drawn there and the black key painted over it.
                if (!isBlackKey(k + 1))
                    ui::DrawTopLine(painter, strip);
            } else {
                ui::DrawTopLine(painter, {strip.x, strip.y + strip.height / 2, strip.width, strip.height / 2});
                painter.fillRect({strip.x, strip.y, float(int(strip.width * 0.65f)), strip.height},
                                 sel ? inBlack : outBlack);
            }
        }
    }
    painter.cancelClip();
    ui::Rect out = rect;
    if (horizontal)
        out.width = float((last - first + 1) * keySize);
    else
        out.height = float((last - first + 1) * keySize);
    return out;
}

MidiRange::MidiRange(ui::Window& window, IMidiDeviceClient* client, const RangeInfo& description)
    : MidiCtrl(window, client, description)
{
    setTabStop(true);
    updateDisplay();
    // The posted repaint may run after the control is gone, so it checks the token before touching
    // this. m_blink is atomic because the timer's thread flips it while the GUI thread reads it in
    // draw.
    std::weak_ptr<void> alive = aliveToken();
    // On the timers' thread: flip the flag and hand the repaint to the GUI.
    m_blinkTimer.callback = [this, alive] {
        m_blink.fetch_xor(1);
        CoreApp::post([this, alive] {
            if (!alive.expired())
                invalidate();
        });
    };
}

MidiRange::~MidiRange()
{
    m_blinkTimer.stop();
    // Drag 2 follows the pointer without m_changer, so the changer runs only for 1 and 3.
    if (m_drag == 1 || m_drag == 3)
        m_changer.stop(std::nullopt);
}

void MidiRange::updateDisplay()
{
    // draw splits this text at the bar character and needs exactly two parts, so a change of
    // separator has to be made in both places.
    ui::Widget::setText(qv::sprintf("%s|%s", info.low.displayValue(m_low), info.high.displayValue(m_high)));
}

// Stores and shows the low end without sending; true means the value changed. -1 is ignored and
// leaves a running wait alone, while a real value ends the wait even if it equals the old one.
// With no_reverse the high end is pushed along: for 40..70, a low of 80 gives 80..80.
bool MidiRange::setLowValue(int v)
{
    if (v == -1)
        return false;
    stopWaiting();
    if (v == m_low)
        return false;
    m_low = v;
    m_lowVar = v;
    if (info.no_reverse && m_high != -1 && m_high < v) {
        m_high = v;
        m_highVar = v;
    }
    updateDisplay();
    return true;
}

// Mirror of setLowValue: with no_reverse, 40..70 and a new high of 30 gives 30..30.
bool MidiRange::setHighValue(int v)
{
    if (v == -1)
        return false;
    stopWaiting();
    if (v == m_high)
        return false;
    m_high = v;
    m_highVar = v;
    if (info.no_reverse && m_low != -1 && m_low > v) {
        m_low = v;
        m_lowVar = v;
    }
    updateDisplay();
    return true;
}

void MidiRange::userChange(bool low, int v)
{
    const ParamInfo& p = param(low);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    v = std::clamp(v, p.min, std::max(p.min, p.max));
    const int other = value(!low);
    // Must be worked out before setValue, which moves the other end too and so hides that it was
    // pushed.
    const bool pushed = info.no_reverse && other != -1 && (low ? v > other : v < other);
    // An unchanged value stops here, so holding a key at the limit or dragging within one step
    // sends nothing.
    if (!setValue(low, v))
        return;
    // Sends: for the high end the pushed low end first.
    auto send = [&](bool end) { updateSynth(end); };
    if (low) {
        send(true);
        if (pushed)
            send(false);
    } else {
        if (pushed)
            send(true);
        send(false);
    }
    // Index 0 is the low end and 1 the high end, the same numbers performValueChange takes. Both
    // ends are already final here, so a handler that reads them sees a consistent pair.
    if (Panel* pn = panel()) {
        if (low) {
            pn->onValueChanged(this, m_low, 0);
            if (pushed)
                pn->onValueChanged(this, m_high, 1);
        } else {
            if (pushed)
                pn->onValueChanged(this, m_low, 0);
            pn->onValueChanged(this, m_high, 1);
        }
    }
    auto edited = [&](bool end) {
        const ParamInfo& q = param(end);
        beginSynthEdit(q.synthParam);
        paramEdited(q, value(end));
        endSynthEdit(q.synthParam);
    };
    edited(low);
    if (pushed)
        edited(!low);
}

void MidiRange::changeLowValue(int v)
{
    userChange(true, v);
}

void MidiRange::changeHighValue(int v)
{
    userChange(false, v);
}

void MidiRange::changeToDefaultValues()
{
    changeLowValue(info.low.min);
    changeHighValue(info.high.max);
}

void MidiRange::performValueChange(int v, int which)
{
    if (which == 0)
        changeLowValue(v);
    else if (which == 1)
        changeHighValue(v);
}

void MidiRange::setVariables(void* low, int lowWidth, void* high, int highWidth)
{
    // Pending typing is applied first, while the old variables and the waiting end are still in
    // place.
    m_entry.commit();
    // Clearing both ends first keeps the new low value from pushing the old high end and writing
    // to the variable bound before. It also makes the loaded values count as changes. With
    // no_reverse, variables holding 70 and 50 end as 50..50, since the high end is loaded last. A
    // null pointer leaves its end at -1.
    m_low = m_high = -1;
    m_lowVar = VarPointer{low, lowWidth};
    if (low)
        setLowValue(int(m_lowVar));
    m_highVar = VarPointer{high, highWidth};
    if (high)
        setHighValue(int(m_highVar));
    updateDisplay();
}

void MidiRange::resetValues()
{
    m_low = m_high = -1;
    updateDisplay();
}

void MidiRange::updateSynth(bool low)
{
    if (device() == nullptr)
        return;
    sendParamChange(param(low), value(low), true);
}

void MidiRange::startWaiting(bool low)
{
    // Ending an earlier wait first keeps the two flags exclusive; the code that takes the learned
    // value looks at m_waitLow alone to pick the end.
    stopWaiting();
    (low ? m_waitLow : m_waitHigh) = true;
    m_blinkTimer.start(std::chrono::milliseconds(333));
    // Zero is the hidden phase, so the waiting text disappears at once and returns after 333 ms.
    m_blink.store(0);
    invalidate();
}

void MidiRange::stopWaiting()
{
    if (!m_waitLow && !m_waitHigh)
        return;
    m_blinkTimer.stop();
    m_waitLow = m_waitHigh = false;
    invalidate();
}

void MidiRange::stopDragging()
{
    if (m_drag == 1 || m_drag == 3)
        m_changer.stop(std::nullopt);
    m_drag = 0;
}

// The bar in the control's own coordinates, with equal margins left and right for the value texts.
// At scale 1 with note names and a line width of 1, dx is 1 + 33 = 34, so a control 324 wide has a
// bar of 256.
ui::Rect MidiRange::sliderRect() const
{
    const float s = scaleUIX();
    const float lw = float(lineWidth());
    const float dx = lw + float(info.low.note ? int(33 * s) : int(27 * s));
    const float dy = lw + float(info.piano ? int(3.52f * s) : int(4.84f * s));
    return {dx, dy, rect().width - 2 * dx, rect().height - 2 * dy};
}

int MidiRange::defaultWidth() const
{
    if (info.piano) {
        const float s = scaleUIX();
        // Matches the note margins of sliderRect, so the bar holds exactly 128 keys: at scale 1
        // that is 128 * 2 + 66 = 322 plus the two line widths.
        return 128 * int(2.42f * s) + 2 * int(33 * s) + 2 * lineWidth();
    }
    return MidiCtrl::defaultWidth();
}

void MidiRange::applyTyped(const std::string& typed)
{
    if (!m_waitLow && !m_waitHigh)
        return;
    const bool low = m_waitLow;
    const ParamInfo& p = param(low);
    // Digits are the note number where the ends show note names.
    const int v = p.parseText(typed, p.numbers < 0);
    // Text that does not parse or lies out of range is dropped rather than clamped, and the end
    // goes on waiting. An accepted value ends the wait through the setter.
    if (v != -1 && v >= p.min && v <= p.max)
        changeValue(low, v);
}

int MidiRange::barValue(const ParamInfo& p, float x) const
{
    const ui::Rect bar = sliderRect();
    // Positions beside the bar give values outside the range, which userChange clamps. With a bar
    // at 34, 256 wide, and a range of 0..127, x = 162 gives 63.5, cut to 63. A bar without width
    // yields the maximum instead of dividing by zero.
    const float f = bar.width <= 0 ? 1.0f : (x - bar.x) / bar.width;
    return int(float(p.min) + float(p.max - p.min) * f);
}

// ---- MIDI

void MidiRange::MidiReceive()
{
    if (device() == nullptr)
        return;
    requestParam(info.low);
    requestParam(info.high);
}

void MidiRange::onReceive(MidiInPort&, MidiMessage m)
{
    // A note-on with velocity 0 is a note-off in MIDI, so releasing a key does not count as the
    // learned note.
    if ((!m_waitLow && !m_waitHigh) || m.type() != 0x90 || m.data2() == 0)
        return;
    const bool low = m_waitLow;
    const ParamInfo& p = param(low);
    if (p.note)
        changeValue(low, m.data1());
    else if (p.velocity)
        changeValue(low, m.data2());
}

void MidiRange::onReceive(MidiInPort&, const Sysex& message)
{
    const int lo = info.low.hasAddress() ? message.getParameterData(info.low) : -1;
    const int hi = info.high.hasAddress() ? message.getParameterData(info.high) : -1;
    // The setters are used instead of changeLowValue and changeHighValue, so nothing is echoed to
    // the instrument. If a message carries 50..60 while 20..40 is shown under no_reverse, the low
    // end first pushes the high one to 50, and the next call sets it to 60.
    if (lo != -1)
        setLowValue(lo);
    if (hi != -1)
        setHighValue(hi);
    if (lo != -1 || hi != -1)
        invalidate();
}

void MidiRange::setParamsIter(const Iter& iter)
{
    info.high.parseItAddress(iter);
    info.low.parseItAddress(iter);
}

// ---- Input

void MidiRange::onMouseDown(const MouseEvent& e)
{
    stopWaiting();
    if (e.buttons != MouseButton::Left)
        return;
    e.handled = true;
    const float s = scaleUIX();
    const ui::Rect bar = sliderRect();
    const float x = float(e.x), y = float(e.y);
    // The hit area reaches a little above and below the bar, which is only a few pixels from the
    // control's edges.
    if (x >= bar.x && x <= bar.x + bar.width && y >= bar.y - float(int(s)) && y <= bar.y + bar.height + float(int(2 * s))) {
        // A press sets the low end, or the high end with Shift, and the drag then moves the high
        // end. Pressing at 40 and pulling to 70 thus selects 40..70 in one gesture.
        const bool low = !KeyboardState().shift();
        changeValue(low, barValue(param(low), x));
        m_drag = 2;
    } else if (x < rect().width / 2) {
        m_drag = 1;
        m_changer.start(m_low, info.low.min, info.low.max, ui::Horizontal, info.low.min);
    } else {
        m_drag = 3;
        m_changer.start(m_high, info.high.min, info.high.max, ui::Horizontal, info.high.max);
    }
}

void MidiRange::onMouseMove(const MouseEvent& e)
{
    switch (m_drag) {
    case 1:
        changeLowValue(m_changer.move(std::nullopt));
        break;
    case 3:
        changeHighValue(m_changer.move(std::nullopt));
        break;
    case 2:
        changeHighValue(barValue(info.high, float(e.x)));
        break;
    default:
        break;
    }
}

void MidiRange::onMouseUp(const MouseEvent&)
{
    stopDragging();
}

void MidiRange::onMouseDoubleClick(const MouseEvent& e)
{
    e.handled = true;
    changeLowValue(info.low.min);
    changeHighValue(info.high.max);
}

void MidiRange::onMouseWheel(const MouseEvent& e)
{
    e.handled = true;
    setFocused();
    // The end under the pointer: the low one (its text at the left) left of
    // the centre, the high one right of it, as for a drag beside the bar.
    const bool low = float(e.x) < rect().width / 2;
    // The sum may leave the range; userChange clamps it.
    changeValue(low, int(float(value(low)) + e.wheel));
}

void MidiRange::onContextMenu(const MouseEvent& e)
{
    if (!learns() || e.x < 0 || e.y < 0 || float(e.x) >= rect().width || float(e.y) >= rect().height)
        return;
    e.handled = true;
    startWaiting(float(e.x) < rect().width / 2);
}

void MidiRange::onKeyDown(const KeyEvent& e)
{
    // Return applies the typing and still reaches the dialog.
    if (m_entry.keyDown(e.key))
        return;
    if (learns()) {
        if (e.key == Key::F1 + 1) {
            e.handled = true;
            // The first press waits for the low end, and further presses switch between high and
            // low. Escape leaves the wait.
            const bool low = !m_waitLow;
            m_waitLow = low;
            m_waitHigh = !low;
            m_blinkTimer.start(std::chrono::milliseconds(333));
            m_blink.store(0);
            invalidate();
            return;
        }
        // Without a wait Escape stays unhandled, so it can still serve whatever contains the
        // control.
        if (e.key == Key::Escape && (m_waitLow || m_waitHigh)) {
            e.handled = true;
            stopWaiting();
            return;
        }
    }
    const KeyboardState keys;
    if (keys.ctrl())
        return;
    const bool low = !keys.shift();
    const ParamInfo& p = param(low);
    const int v = value(low);
    int n;
    switch (e.key) {
    case Key::Home:
        // Home goes to the maximum and End to the minimum.
        n = p.max;
        break;
    case Key::End:
        n = p.min;
        break;
    case Key::Up:
    case Key::Right:
        // Steps past a limit are clamped in userChange, and the key still counts as handled.
        // PageUp and PageDown at their limit return before that and leave the key unhandled.
        n = v + 1;
        break;
    case Key::Left:
    case Key::Down:
        n = v - 1;
        break;
    case Key::PageUp:
        if (v == p.max)
            return;
        n = StepPageUp(p, v);
        break;
    case Key::PageDown:
        if (v == p.min)
            return;
        n = StepPageDown(p, v);
        break;
    default:
        return;
    }
    e.handled = true;
    changeValue(low, n);
}

void MidiRange::onChar(const CharEvent& e)
{
    if ((!m_waitLow && !m_waitHigh) || e.ch < 0x20 || e.ch > 0x7E)
        return;
    e.handled = true;
    m_entry.add(char(e.ch));
}

void MidiRange::onKillFocus()
{
    // The typing belongs to the end that waits; the wait ends after it.
    m_entry.commit();
    stopWaiting();
    stopDragging();
}


// ---- Drawing

void MidiRange::draw(ui::Painter& painter, ui::Rect rect)
{
    const ColorSettings& theme = colorSettings();
    const float s = scaleUIX();
    if (isDeleted()) {
        const float d = float(int(s));
        theme.fillDeleted(painter, {rect.x + d, rect.y + d, rect.width - 2 * d, rect.height - 2 * d});
        return;
    }
    const bool grayed = isGrayed();
    theme.drawBox(painter, rect, isFocused(), isHovered(), !grayed);
    const ui::Rect bar = sliderRect();
    const Color L = theme.lineColor();
    if (info.piano) {
        Color inWhite, inBlack, outWhite = L, outBlack;
        if (!grayed) {
            inWhite = rgba(255, 255, 224, 255);
            inBlack = rgba(0, 0, 0, 255);
            outBlack = L.brighter(0.65);
        } else {
            inWhite = L.brighter(1.15);
            inBlack = L.brighter(0.75).brighter(1.1);
            outBlack = L.brighter(0.75);
        }
        const int key = int(2.42f * s);
        // The strip covers keys 0 to 127 whatever the parameters' limits. At small scales the key
        // width rounds to 0, hence the minimum of one pixel.
        DrawPianoRange(painter, bar, std::max(1, key), m_low, m_high, inWhite, inBlack, 0, 127, outWhite, outBlack,
                       true);
    } else {
        const int dot = int(1.54f * s);
        ui::DottedFill(painter, bar, L, grayed ? theme.inactiveColor() : rgba(200, 190, 242, 255), info.low.min,
                       info.low.max, m_low, m_high, dot, dot);
    }
    const qv::vector<std::string> parts = qx<char>::split(text(), '|');
    // While either end has no value, neither text is drawn.
    if (m_low == -1 || m_high == -1 || parts.size() != 2)
        return;
    ui::Font f = ownFont() ? *ownFont() : font();
    if (info.bold)
        f = f.weighted(300);
    painter.setFont(f);
    painter.setColor(grayed ? theme.inactiveColor() : theme.controlTextColor());
    const float inset = float(int(2.86f * s) + int(2 * s));
    const ui::Rect tr{rect.x + inset, rect.y, rect.width - 2 * inset, rect.height};
    const bool blinkShown = blinkOn();
    // Only the waiting end blinks; the other text stays visible.
    if (!(m_waitLow && !blinkShown))
        painter.drawText(tr, parts[0], ui::TextAlign(ui::Left | ui::VCenter));
    if (!(m_waitHigh && !blinkShown))
        painter.drawText(tr, parts[1], ui::TextAlign(ui::Right | ui::VCenter));
}
