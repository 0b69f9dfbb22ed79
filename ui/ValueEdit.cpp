/*
 * Holds an integer between two bounds, shown as text with a suffix above a thin bar. Typing,
 * pasting, keys, wheel and mouse all end in setValue, which refuses an unchanged or out-of-range
 * number and otherwise updates the text and emits valueChanged. Typed characters wait in m_entry
 * until they are committed and reach applyTyped, while m_textState separately records whether the
 * number is shown, selected or cut. A left press picks a drag mode that mouse moves follow until
 * stopDragging ends it.
 */
#include "ui/ValueEdit.h"

#include "core/Formatter.h"
#include "ui/Clipboard.h"
#include "ui/ColorSettings.h"
#include "ui/InputState.h"
#include "ui/Painter.h"
#include "ui/ValueFieldText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace ui {

ValueEdit::ValueEdit(Window& window) : Widget(window) {}

ValueEdit::~ValueEdit() = default;

void ValueEdit::setRange(int min, int max, const std::string& suffix)
{
    m_entry.commit();
    m_min = min;
    m_max = max;
    // Neither the value nor the shown text is touched: the value may now lie outside the range,
    // and the new suffix appears with the next updateDisplay.
    m_suffix = suffix;
}

bool ValueEdit::silentSetValue(int value)
{
    // The value starts at -1, so a first 0 counts as new and gets displayed.
    if (!inRangeAndNew(value))
        return false;
    m_value = value;
    updateDisplay();
    return true;
}

bool ValueEdit::setValue(int value)
{
    if (!silentSetValue(value))
        return false;
    // Emitted after the value and text are stored, so a listener that reads value() gets the new
    // number.
    valueChanged(m_value);
    return true;
}

void ValueEdit::updateDisplay()
{
    // Showing a new value also ends the selected and cut states.
    m_textState = TextShown;
    setText(qv::sprintf("%d%s", m_value, m_suffix));
    invalidate();
}

void ValueEdit::setTextState(int state)
{
    if (m_textState == state)
        return;
    m_textState = state;
    invalidate();
}

Rect ValueEdit::sliderRect() const
{
    const float s = scaleUIX();
    const float lw = std::max(1.0f, std::round(s)), px = float(int(2.86f * s)), bh = float(int(2.42f * s));
    const Size size = rect().size();
    // Relative to the widget, so mouse positions compare with it directly. At scale 1 a field of
    // 100 by 20 gives x 3, y 15, width 94 and height 2.
    return {lw + px, size.height - lw - px - bh, size.width - 2 * lw - 2 * px, bh};
}

namespace {

// The typed number up to where it ends, its thousands marks left out: a
// point or comma followed by exactly three digits, and then by the end or
// another point or comma, groups thousands ("44,100", "1.000.000") after a
// first group of one to three digits that does not start with 0, with the
// same mark throughout; any other point or comma ends the number ("12,5" is
// 12, "1,000.5" is 1000, "1,0000" is 1, "0,500" is 0).
std::string typedNumber(std::string_view typed)
{
    const size_t end = std::min(typed.find_first_of(".,"), typed.size());
    std::string number(typed.substr(0, end));
    const std::string_view lead = std::string_view(number).substr(number.starts_with('-') ? 1 : 0);
    if (lead.empty() || lead.size() > 3 || lead[0] == '0' || lead.find('-') != std::string_view::npos)
        return number;
    // `at` stands on a mark and moves on by the mark and its three digits. In "1.000.000" it
    // visits 1 and 5 and gathers 1000000; in "1,000.5" it takes the group at 1 and stops at 5,
    // where the mark differs. Without a mark, `end` is the length and the loop never starts.
    for (size_t at = end; at + 3 < typed.size() && typed[at] == typed[end]; at += 4) {
        const std::string_view group = typed.substr(at + 1, 3);
        if (group.find_first_not_of("0123456789") != std::string_view::npos ||
            (at + 4 < typed.size() && typed[at + 4] != '.' && typed[at + 4] != ','))
            break;
        number += group;
    }
    return number;
}

} // namespace

void ValueEdit::applyTyped(const std::string& typed)
{
    // The number shows again, changed or not.
    setTextState(TextShown);
    const std::string number = typedNumber(typed);
    if (number.empty())
        return;
    int v = 0;
    // A lone minus, or one after the first character as in "5-3", counts as 0, which setValue
    // still checks against the range.
    if (number.find('-', 1) != std::string::npos || number == "-") {
        v = 0;
    } else {
        // The sign is left out of the parsing and applied afterwards; a magnitude that fits an int
        // can be negated without overflow.
        const char* first = number.data() + (number[0] == '-' ? 1 : 0);
        const char* last = number.data() + number.size();
        int magnitude = 0;
        const auto [ptr, ec] = std::from_chars(first, last, magnitude);
        if (ec != std::errc() || ptr != last)
            return; // too many digits for an int: out of any range
        v = number[0] == '-' ? -magnitude : magnitude;
    }
    // A number outside the range is dropped, not clamped: 150 typed into 0..100 leaves the value
    // alone.
    setValue(v);
}

void ValueEdit::onChar(const CharEvent& e)
{
    // Points and commas are let through because typedNumber later decides whether they group
    // thousands or end the number.
    if ((e.ch < '0' || e.ch > '9') && e.ch != '-' && e.ch != '.' && e.ch != ',')
        return;
    // Typed over a selected number, the number goes while the typed one
    // waits to be applied.
    if (m_textState == TextSelected)
        setTextState(TextCut);
    m_entry.add(char(e.ch));
}

bool ValueEdit::editText(const KeyEvent& e)
{
    const KeyboardState keys;
    // Windows reports AltGr as Ctrl with Alt, so that pair is not taken for a shortcut.
    if (!keys.ctrl() || keys.alt())
        return false;
    switch (e.key) {
    case 'A':
    case 'C':
    case 'X':
        // On the number as typed so far.
        m_entry.commit();
        if (e.key != 'A')
            CopyTextToClipboard(qv::sprintf("%d", m_value));
        // Must follow the commit, since applying typed text sets the state back to shown. Cutting
        // only hides the number: the value stays and no signal is emitted.
        setTextState(e.key == 'C' ? m_textState : e.key == 'A' ? TextSelected : TextCut);
        break;
    case 'V': {
        // A number pasted is a number typed, applied at once; other text is
        // not taken.
        std::string pasted = PasteTextFromClipboard();
        const size_t first = pasted.find_first_not_of(" \t\r\n");
        const size_t last = pasted.find_last_not_of(" \t\r\n");
        pasted = first == std::string::npos ? std::string() : pasted.substr(first, last - first + 1);
        // Only digits with an optional leading minus are taken, so a pasted "44,100" is refused
        // although it can be typed. The lone minus needs its own test because nothing after it
        // fails the digit search.
        const bool number = !pasted.empty() && pasted.find_first_not_of("0123456789", pasted[0] == '-' ? 1 : 0) ==
                                                   std::string::npos && pasted != "-";
        if (number) {
            m_entry.clear();
            applyTyped(pasted);
        }
        break;
    }
    default:
        return false;
    }
    // Also set when the pasted text was refused, so the shortcut goes no further.
    e.handled = true;
    return true;
}

void ValueEdit::onKeyDown(const KeyEvent& e)
{
    if (editText(e))
        return;
    // Return applies the typing and still reaches the dialog (its OK).
    if (e.key == Key::Return || e.key == Key::Enter) {
        m_entry.commit();
        return;
    }
    m_entry.beforeKey(e.key);
    if (qkeyboard_state() & 7)
        return;
    switch (e.key) {
    case Key::Home:
        if (m_max >= m_min)
            setValue(m_max);
        break;
    case Key::End:
        if (m_max >= m_min)
            setValue(m_min);
        break;
    case Key::Up:
    case Key::Right:
        // The first test lets a value just below the range step into it, such as the initial -1 to
        // 0 when the minimum is 0.
        if (m_value + 1 >= m_min && m_value < m_max)
            setValue(m_value + 1);
        // Handled even at the bound, where the value does not change.
        e.handled = true;
        break;
    case Key::Down:
    case Key::Left:
        if (m_value > m_min && m_value - 1 <= m_max)
            setValue(m_value - 1);
        e.handled = true;
        break;
    case Key::PageUp:
        if (m_value != m_max)
            setValue(QuarterPageUp(m_min, m_max, m_value));
        break;
    case Key::PageDown:
        if (m_value != m_min)
            setValue(QuarterPageDown(m_min, m_max, m_value));
        break;
    default: break;
    }
}

void ValueEdit::onMouseWheel(const MouseEvent& e)
{
    const double v = std::trunc(double(m_value) + double(e.wheel));
    // Compared as double before the cast, so a large turn cannot overflow an int. A turn past a
    // bound is ignored whole: 99 with a wheel of 3 stays 99 in 0..100.
    if (v >= m_min && v <= m_max)
        setValue(int(v));
}

void ValueEdit::restoreDefault() { setValue(defaultValue); }

void ValueEdit::valueAtX(float x)
{
    const Rect bar = sliderRect();
    const double x0 = bar.x, x1 = bar.x + bar.width;
    // A bar without width counts as its right end, which avoids dividing by zero. Otherwise the
    // position maps linearly: on a bar from 3 to 97, x = 50 gives 0.5, which is 100 in 0..200.
    const double f = x1 == x0 ? 1.0 : (double(x) - x0) / (x1 - x0);
    setValue(int(double(m_min) + (double(m_max) - m_min) * f));
}

void ValueEdit::onMouseDown(const MouseEvent& e)
{
    const int held = qmouse_state();
    // Looks at the buttons held down before the one in the event, so such a press restores the
    // default and starts no drag.
    if ((held & 2) || (held & 5) == 5) {
        restoreDefault();
        return;
    }
    if (e.buttons & MouseButton::Fifth) {
        onKeyDown(KeyEvent{false, false, Key::Up, 1});
    } else if (e.buttons & MouseButton::Fourth) {
        onKeyDown(KeyEvent{false, false, Key::Down, 1});
    } else if (e.buttons & MouseButton::Left) {
        const float s = scaleUIX();
        const Rect bar = sliderRect();
        const float x = float(e.x), y = float(e.y);
        // The band that takes clicks is taller than the thin bar: at scale 1 a bar from 15 to 17
        // is hit from 14 to 19.
        if (x >= bar.x && x <= bar.x + bar.width && y >= bar.y - int(s) && y <= bar.y + bar.height + int(2 * s)) {
            valueAtX(x);
            m_dragMode = 2;
        } else {
            // Elsewhere the press starts a relative drag from the current value. It must be paired
            // with m_changer.stop, which stopDragging calls for this mode only.
            m_changer.start(m_value, m_min, m_max, Horizontal, defaultValue);
            m_dragMode = 1;
        }
    }
}

void ValueEdit::onMouseMove(const MouseEvent& e)
{
    if (m_dragMode == 2)
        valueAtX(float(e.x));
    else if (m_dragMode == 1)
        setValue(m_changer.move(std::nullopt));
}

void ValueEdit::stopDragging()
{
    if (m_dragMode == 1)
        m_changer.stop(std::nullopt);
    // Clearing the mode makes a second call harmless, as when the focus goes after the button was
    // released.
    m_dragMode = 0;
}

void ValueEdit::onMouseUp(const MouseEvent&) { stopDragging(); }

void ValueEdit::onKillFocus()
{
    stopDragging();
    m_entry.commit();
    // Needed besides the commit: a selected or cut number with no typing pending would otherwise
    // stay that way.
    setTextState(TextShown);
}


void ValueEdit::onMouseDoubleClick(const MouseEvent& e)
{
    if (e.buttons & MouseButton::Fifth)
        onKeyDown(KeyEvent{false, false, Key::Up, 1});
    else if (e.buttons & MouseButton::Fourth)
        onKeyDown(KeyEvent{false, false, Key::Down, 1});
    else
        restoreDefault();
}

void ValueEdit::drawSlider(Painter& painter)
{
    const Rect bar = sliderRect();
    if (bar.width < 4 || bar.height < 1)
        return;
    const ColorSettings& cs = colorSettings();
    painter.fillRect(bar, cs.lineColor());
    // Only the empty track is drawn for a value outside the range, and for -1, the initial value.
    if (m_value < m_min || m_value > m_max || m_max < m_min || m_value == -1)
        return;
    const Color c = cs.controlColor();
    // The weights add up to 8, so among greys a channel value of 192 (8 * 192 = 1536) is the first
    // that does not count as dark.
    const bool dark = 2 * c.red() + 5 * c.green() + c.blue() < 1536;
    const float f = m_max == m_min ? 1.0f : float(m_value - m_min) / float(m_max - m_min);
    const Color faded = MergeColors(cs.controlColor(), cs.controlTextColor().saturated(0.33f), 0.3f);
    const Color grey = Color(120 / 255.0f, 120 / 255.0f, 120 / 255.0f, 1);
    if (barStyle == 0) {
        Color a = dark ? Color(1, 192 / 255.0f, 0, 1) : grey, b = dark ? Color(1, 248 / 255.0f, 64 / 255.0f, 1) : grey;
        if (!isEnabled()) {
            a = faded;
            b = faded.brighter(1.1);
        }
        painter.fillGradient(bar, a, b, Horizontal);
        const float u = float(int((bar.width - 1) * (1 - f)));
        // The gradient spans the whole bar and the part beyond the value is painted over, so a
        // place on the bar keeps its colour as the value changes. With a width of 101 and f =
        // 0.25, 75 pixels are covered; at the minimum 100 are, which leaves one visible.
        painter.fillRect({bar.x + bar.width - u, bar.y, u, bar.height}, cs.lineColor());
    } else {
        const Color m = !isEnabled() ? faded : dark ? Color(1, 1, 224 / 255.0f, 1) : grey;
        // Keeps the marker of 2 pixels inside the bar at both ends; the minimum width of 4 tested
        // above keeps the clamp bounds in order.
        const float x = std::clamp(float(int(bar.width * f + bar.x - 1)), bar.x, bar.x + bar.width - 2);
        painter.fillRect({x, bar.y, 2, bar.height}, m);
    }
}

void ValueEdit::draw(Painter& painter, Rect rect)
{
    const float s = scaleUIX();
    const ColorSettings& cs = colorSettings();
    cs.drawBox(painter, rect, isFocused(), isHovered(), isEnabled());
    drawSlider(painter);
    const float px = float(int(2.86f * s));
    const float L = px + float(int(2 * s));
    const Rect area = ValueFieldTextRect(*this, rect, rect.x + L, rect.x + rect.width - px, sliderRect().y);
    // The box and the bar stay visible; only the number is left out.
    if (m_textState == TextCut)
        return;
    if (m_textState == TextSelected && !text().empty() && area.width > 0 && area.height > 0) {
        // The selected number in the theme's accent colour, as a text
        // field shows its selection.
        painter.setFont(font());
        const float w = std::min(area.width, painter.getTextWidthF(text()) + 2 * s);
        const Color accent = cs.accentColor();
        painter.fillRect({area.x - s, area.y, w, area.height}, accent);
        painter.setColor(cs.textColorFor(accent));
        painter.drawText(area, text(), TextAlign(Left | VCenter), DrawTextOptions{false, Fade});
        return;
    }
    DrawValueFieldText(painter, *this, area, text(), isEnabled(), std::nullopt, Left, Fade);
}

} // namespace ui
