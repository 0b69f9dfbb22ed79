/*
 * Turns mouse, wheel and key input into changes of one integer parameter and draws the result as a
 * dial. User input ends in changeValue, which clamps, shows the value through setValue and then
 * sends it; values taken from outside use setValue or takeReset and are not sent back. A value of
 * -1 means unknown and is drawn without a pointer. A left press starts a drag, moves read the
 * value from m_changer, and stopDragging closes it on button release or loss of focus.
 */
#include "editor/MidiKnob.h"

#include "core/StringUtils.h"
#include "editor/ControlServices.h"
#include "editor/Panel.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"
#include "midi/Sysex.h"
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/InputState.h"
#include "ui/Painter.h"
#include "ui/PointerBackend.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

namespace {
// The pointer counts as shown unless the platform says otherwise.
bool mouseShown()
{
    const auto& visible = ui::GetPointerBackend().mouseVisible;
    return !visible || visible();
}


Color rgba(int r, int g, int b, int a)
{
    Color c;
    c.setRgb(r, g, b);
    c.setAlpha(a);
    return c;
}

// Scales the existing alpha and rounds to nearest: 255 at 0.45 gives 114.75, hence 115.
Color scaledAlpha(Color c, float f)
{
    return c.setAlpha(int(float(c.alpha()) * f + 0.5f));
}

// Step points g + k * d: the smallest strictly above or largest strictly
// below v.
void stepGrid(const ParamInfo& p, int& g, int& d)
{
    d = p.delta;
    g = 0;
    // Without a delta the range is cut into about four steps around its middle. For 0..127, d =
    // 125 / 4 + 1 = 32 and g = 128 / 2 = 64, so the points are 0, 32, 64, 96 and 128; changeValue
    // clamps the last one to 127.
    if (d == 0) {
        d = (p.max - p.min - 2) / 4 + 1;
        g = (p.min + p.max + 1) / 2;
    }
    // Catches a negative delta or a reversed range. The callers divide by d, so it must never be
    // 0.
    if (d <= 0)
        d = 1;
}

} // namespace

// Integer division truncates towards zero, so below g the remainder is negative and q already
// names the point above. With g = 64 and d = 32, 70 gives q 0, r 6 and the result 96; 50 gives q
// 0, r -14 and the result 64; 64 itself moves on to 96.
int StepPageUp(const ParamInfo& p, int v)
{
    int g, d;
    stepGrid(p, g, d);
    const int q = (v - g) / d, r = (v - g) % d;
    return g + d * (q + (r >= 0 ? 1 : 0));
}

// Mirror of StepPageUp: a positive remainder means truncation already landed on the point below,
// while zero or a negative one needs a further step. With g = 64 and d = 32, 70 gives 64, 64 gives
// 32 and 50 gives 32.
int StepPageDown(const ParamInfo& p, int v)
{
    int g, d;
    stepGrid(p, g, d);
    const int q = (v - g) / d, r = (v - g) % d;
    return g + d * (q - (r < 1 ? 1 : 0));
}

MidiKnob::MidiKnob(ui::Window& window, IMidiDeviceClient* client, const KnobInfo& description)
    : MidiValueCtrl(window, client, description)
{
    setTabStop(true);
    updateDisplay();
}

MidiKnob::~MidiKnob() = default;

// A default of -1 means none is defined; the middle rounded up is used then, 64 for 0..127.
int MidiKnob::defaultOrCentre() const
{
    const ParamInfo& p = info.param;
    return p.defaultValue != -1 ? p.defaultValue : p.min + (p.max - p.min + 1) / 2;
}

// Being armed only matters for value_title 2, where it lets the value replace the title; see
// showsValueTitle.
void MidiKnob::arm(bool on)
{
    if (m_armed != on) {
        m_armed = on;
        invalidate();
    }
}

void MidiKnob::updateDisplay()
{
    ui::Widget::setText(info.param.displayValue(m_value));
}

bool MidiKnob::setValue(int v)
{
    if (v == -1 || v == m_value)
        return false;
    // Stored before the panel and the signals are called, so that listeners reading the knob see
    // the new value.
    m_value = v;
    updateDisplay();
    if (Panel* p = panel()) {
        p->onValueUpdated(this, v, 0);
        p->changeEnabling(this);
    }
    valueChanged(v);
    dataChanged(getData());
    return true;
}

void MidiKnob::changeValue(int v)
{
    // std::clamp is undefined when the upper bound is below the lower one; the inner max prevents
    // that and turns a reversed range into the single value min. For 0..127, 200 becomes 127.
    v = std::clamp(v, info.param.min, std::max(info.param.min, info.param.max));
    // Pushing against a limit ends here, since the clamped value equals the shown one: nothing is
    // sent or recorded again.
    if (!setValue(v))
        return;
    m_variable = m_value;
    if (Panel* p = panel())
        p->onValueChanged(this, m_value, 0);
    updateSynth();
    // With value_title 0 the title row never shows the value, so the tip has to.
    if (isFocused() && info.value_title == 0)
        setSteadyTip(info.param.displayValue(m_value));
    paramEdited(info.param, m_value);
}

void MidiKnob::changeToDefaultValue()
{
    changeValue(defaultOrCentre());
}

void MidiKnob::displayTip()
{
    if (isFocused() && info.value_title == 0)
        setSteadyTip(info.param.displayValue(m_value));
}

// May be called at any time, also twice for one drag: m_drag ensures that endSynthEdit runs just
// once for the beginSynthEdit made in onMouseDown.
void MidiKnob::stopDragging()
{
    if (m_drag != 0) {
        m_changer.stop(std::nullopt);
        endSynthEdit(info.param.synthParam);
    }
    m_drag = 0;
}

// Bypasses setValue on purpose of its effect: -1 is accepted here, and neither the panel nor the
// signals are told.
void MidiKnob::takeReset(int value)
{
    m_value = value;
    updateDisplay();
    invalidate();
}

void MidiKnob::MidiReceive()
{
    requestParam(info.param);
}

void MidiKnob::setParamsIter(const Iter& iter)
{
    info.param.parseItAddress(iter);
}

void MidiKnob::resetValues()
{
    // Back to unknown, so draw leaves out the pointer and the title row shows the title.
    m_value = -1;
    updateDisplay();
}

int MidiKnob::pageUp() const
{
    return StepPageUp(info.param, m_value);
}

int MidiKnob::pageDown() const
{
    return StepPageDown(info.param, m_value);
}

// ---- Input

void MidiKnob::onMouseDown(const MouseEvent& e)
{
    e.handled = true;
    arm(true);
    // The event carries the button that was pressed, while the polled state shows which are down
    // together. Left plus right, or the middle button, restores the default.
    const MouseState state;
    if ((state.rbutton() && state.lbutton()) || state.mbutton()) {
        changeToDefaultValue();
        return;
    }
    switch (e.buttons) {
    case MouseButton::Left:
        displayTip();
        m_press = ui::Point{float(e.x), float(e.y)};
        m_drag = 1;
        m_changer.start(m_value, info.param.min, info.param.max, ui::Horizontal, defaultOrCentre());
        beginSynthEdit(info.param.synthParam);
        break;
    case MouseButton::Fifth:
        changeValue(m_value + 1);
        break;
    case MouseButton::Fourth:
        changeValue(m_value - 1);
        break;
    default:
        break;
    }
}

void MidiKnob::onMouseMove(const MouseEvent& e)
{
    if (m_drag != 0) {
        // During a drag the value comes from m_changer, not from the event's position.
        changeValue(m_changer.move(std::nullopt));
        return;
    }
    // A move event at the very point of the last press is no real movement. It disarms the knob,
    // so that after a click the title returns, and dropping m_press lets the next move arm it
    // again.
    if (m_press && m_press->x == float(e.x) && m_press->y == float(e.y)) {
        arm(false);
        m_press.reset();
    } else {
        arm(true);
    }
}

void MidiKnob::onMouseUp(const MouseEvent& e)
{
    stopDragging();
    // The final argument 1 sets this notice apart from a value change, for which changeValue
    // passes 0; the value argument is a plain 0 and not the knob's value.
    if (e.buttons == MouseButton::Right)
        if (Panel* p = panel())
            p->onValueChanged(this, 0, 1);
}

void MidiKnob::onKillFocus()
{
    // A drag must not outlive the focus, and a number still being typed is applied rather than
    // lost.
    stopDragging();
    m_entry.commit();
}


void MidiKnob::onMouseDoubleClick(const MouseEvent& e)
{
    if (e.buttons == MouseButton::Left) {
        e.handled = true;
        changeToDefaultValue();
    } else {
        // The second of two quick clicks arrives as a double click; handling it as a press keeps
        // fast stepping with the side buttons from losing every other step.
        onMouseDown(e);
    }
}

void MidiKnob::onMouseWheel(const MouseEvent& e)
{
    e.handled = true;
    setFocused();
    changeValue(int(float(m_value) + e.wheel));
}

void MidiKnob::onKeyDown(const KeyEvent& e)
{
    // Return applies the typing and still reaches the dialog.
    if (m_entry.keyDown(e.key) || !KeyboardState().none())
        return;
    // Reached only when the number entry did not take the key and no modifier is down.
    const ParamInfo& p = info.param;
    int v;
    switch (e.key) {
    case Key::Home:
        v = p.max;
        break;
    case Key::End:
        v = p.min;
        break;
    case Key::Up:
    case Key::Right:
        v = m_value + 1;
        break;
    case Key::Left:
    case Key::Down:
        v = m_value - 1;
        break;
    case Key::PageUp:
        // At the limit the key stays unhandled, because the return comes before e.handled is set.
        // PageDown does the same at the minimum.
        if (m_value == p.max)
            return;
        v = pageUp();
        break;
    case Key::PageDown:
        if (m_value == p.min)
            return;
        v = pageDown();
        break;
    default:
        return;
    }
    e.handled = true;
    changeValue(v);
}

void MidiKnob::onChar(const CharEvent& e)
{
    typeChar(e);
}

// ---- Drawing

bool MidiKnob::showsValueTitle() const
{
    if (m_value == -1)
        return false;
    if (info.value_title == 1)
        return true;
    // Mode 2 shows the value only while the user works with the knob. The drag is tested
    // separately because the pointer is hidden then and mouseShown would be false.
    return info.value_title == 2 && m_armed && ((isHovered() && mouseShown()) || m_drag != 0);
}

void MidiKnob::draw(ui::Painter& painter, ui::Rect rect)
{
    const ColorSettings& theme = colorSettings();
    const float s = scaleUIX();
    const bool grayed = isGrayed();
    ui::Rect area = rect;
    const Panel* p = panel();
    if (p != nullptr && p->direction() == ui::Vertical && !info.title.empty()) {
        ui::Rect r = rect;
        // Cuts off the part left of or above the origin: x -5 with width 60 becomes x 0 with width
        // 55.
        if (r.x < 0) {
            r.width += r.x;
            r.x = 0;
        }
        if (r.y < 0) {
            r.height += r.y;
            r.y = 0;
        }
        ui::RectIterator<ui::Vertical> it(r);
        const float row = float(int(22 * s)), gap = float(int(s * float(info.spacing_y)));
        ui::Rect title;
        if (info.bottom) {
            area = it.advance(row + gap, true);
            it.next(gap);
            title = it.rest();
        } else {
            title = it.next(row);
            it.next(gap);
            area = it.rest();
        }
        ui::Font f = ownFont() ? *ownFont() : font();
        if (info.bold)
            f = f.weighted(300);
        Color c = isOnPanel() ? theme.panelTextColor() : theme.textColor();
        if (grayed)
            c = scaledAlpha(c, 96.0f / 255.0f);
        painter.setFont(f);
        painter.setColor(c);
        painter.drawText(title, showsValueTitle() ? text() : info.title, ui::TextAlign(ui::HCenter | ui::VCenter));
    }

    // R1 is the track's width and R2 the gap between circle and track, in the golden ratio unless
    // a scaled minimum applies. At height 60 and scale 1, R1 is 5.64, R2 about 3.49 and the margin
    // m 9.
    const float R1 = std::max(2.5f * s, 0.094f * area.height);
    const float R2 = std::max(R1 / 1.618034f, 1.5f * s);
    const int m = int(R1 + R2 + 0.5f);
    // Only R2 is kept free below, since the track is open at the bottom.
    ui::Rect inner{area.x + float(m), area.y + float(m), area.width - 2.0f * float(m), area.height - R2 - float(m)};
    const float side = std::min(inner.width, inner.height);
    ui::Rect circle = inner;
    circle.setWidth(side, ui::HAlignCenter);
    circle.setHeight(side, ui::VAlignCenter);
    m_circle = circle;
    // An area too small for the circle draws nothing more, but m_circle is already updated for
    // circleRect.
    if (circle.x < 0 || side < 0)
        return;
    if (isDeleted()) {
        painter.fillRect({circle.x - R2, circle.y - R2, circle.width + 2 * R2, circle.height + 2 * R2},
                         theme.deletedColor());
        return;
    }
    const Color c = theme.controlColor();
    painter.drawDropShadow([](ui::Painter& pt, ui::Rect r) {
        pt.setFillColor(Color(0, 0, 0, 1));
        pt.fillCircle(r);
    }, circle,
                           {0, 0.46f * R2}, 0.67f * R2, 0.35f);
    painter.setVerticalGradient(circle, c.luminated(1.05), c.luminated(0.84));
    painter.fillCircle(circle);
    // Bevel.
    painter.setVerticalGradient(circle, rgba(255, 255, 255, 11), rgba(0, 0, 0, 11));
    painter.penFromBrush();
    painter.setNoFill();
    const float b = R1 / 4;
    painter.drawCircle(ui::Rect{circle.x + b, circle.y + b, circle.width - 2 * b, circle.height - 2 * b}, R1 / 2);
    // Track.
    const float e = R2 + R1 / 2;
    // The stroke is centred on this rectangle's arc, so R2 plus half of R1 puts its inner edge
    // exactly R2 away from the circle.
    const ui::Rect arc{circle.x - e, circle.y - e, circle.width + 2 * e, circle.height + 2 * e};
    painter.setColor(scaledAlpha(c, 0.45f));
    painter.drawArc(arc, -45, 270, R1, ui::EdgeByStyle);

    const ParamInfo& prm = info.param;
    // Unknown or out-of-range values leave the bare track.
    if (m_value != -1 && m_value >= prm.min && m_value <= prm.max) {
        const float span = float(prm.max - prm.min);
        const float f = span == 0 ? 1.0f : float(m_value - prm.min) / span;
        // Angles run from 225 degrees at the minimum down to -45 at the maximum. In 0..127 the
        // value 64 gives f = 0.504 and about 89 degrees, almost straight up. An empty span counts
        // as full, which avoids dividing by zero.
        const float a = 225 - 270 * f;
        painter.setColor(rgba(250, 250, 250, grayed ? 96 : 255));
        painter.drawLine(circle.getDegPoint(a, 0.4), circle.getDegPoint(a, 0.92), 1.3f * s);
        const Color red = rgba(255, 0, 0, 191);
        if (info.spot) {
            painter.setColor(grayed ? rgba(250, 250, 250, 96) : red);
            painter.drawArc(arc, a - 4, 8, R1, ui::EdgeSquare);
        } else if (prm.offset != 0) {
            // The coloured arc starts where value plus offset is 0. With offset -64 in 0..127 that
            // is 64: lower values get a red arc, higher ones a green arc, and 64 itself none.
            const float f0 = span == 0 ? 1.0f : float(-prm.offset - prm.min) / span;
            const float a0 = 225 - 270 * f0;
            if (a > a0) {
                painter.setColor(red);
                painter.drawArc(arc, a0, a - a0, R1, ui::EdgeSquare);
            } else if (a < a0) {
                painter.setColor(rgba(0, 255, 0, 191));
                painter.drawArc(arc, a, a0 - a, R1, ui::EdgeSquare);
            }
        } else {
            painter.setColor(grayed ? rgba(140, 140, 140, 96) : red);
            painter.drawArc(arc, a, 225 - a, R1, ui::EdgeSquare);
        }
    }
    if (isFocused()) {
        painter.setColor(theme.accentColor());
        painter.setNoFill();
        const int k = int(std::lround(R1 + R2));
        ui::DrawCorners(painter,
                        ui::Rect{circle.x - float(k), area.y, circle.width + 2.0f * float(k), area.height}.pixelized(),
                        int(4 * s));
    }
}
