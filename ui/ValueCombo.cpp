/*
 * Keeps one index into a list of texts, or a free text under index -1, and turns clicks, wheel,
 * keys and typing into changes of that index. User input ends in setValue, which redraws, notifies
 * accessibility and emits both signals on the GUI thread; silentSetValue only stores and redraws.
 * In the radio layout a press is matched against the rectangles stored by the last drawing, so
 * drawing and hit testing must agree on them. The index can lie past the end after the list is
 * replaced, so code that reads an entry checks the bounds first.
 */
#include "ui/ValueCombo.h"

#include "core/CoreApp.h"
#include "core/StringUtils.h"
#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/Drawing.h"
#include "ui/InputState.h"
#include "ui/Menu.h"
#include "ui/Painter.h"
#include "ui/ValueFieldText.h"
#include "ui/ThemeList.h"
#include "ui/ValueChanger.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

ValueCombo::ValueCombo(Window& window, bool radio) : Widget(window), m_radio(radio) {}

ValueCombo::~ValueCombo() = default;

void ValueCombo::setItems(qv::vector<std::string>&& items)
{
    m_items = std::move(items);
    // Keeps one rectangle per entry, so radioHitTest cannot return an index beyond the new list.
    // Added entries have an empty rectangle until drawRadio lays them out.
    if (m_radio)
        m_entryRects.resize(m_items.size(), Rect{0, 0, 0, 0});
}

void ValueCombo::setValue(int index, const std::string& text)
{
    // No comparison here: the free text may differ although the index was -1 before.
    if (index == -1) {
        m_index = -1;
        Widget::setText(text);
    } else {
        if (index == m_index)
            return;
        m_index = index;
        // The widget's own text is shown whenever the index is not valid, so the old free text
        // must not stay behind a selected entry.
        Widget::setText({});
    }
    invalidate();
    accessibilityValueChanged();
    // Copies, so that a posted emission reports this change even if the index moves on before it
    // runs. For index -1 the entry is empty, so textChanged then carries an empty string and not
    // the free text.
    const int current = m_index;
    const std::string entry = itemText(current);
    if (CoreApp::isGuiThread()) {
        indexChanged(current);
        textChanged(entry);
    } else {
        CoreApp::post([this, current, entry] {
            indexChanged(current);
            textChanged(entry);
        });
    }
}

void ValueCombo::silentSetValue(int index, const std::string& text)
{
    m_index = index;
    Widget::setText(index == -1 ? text : std::string());
    invalidate();
}

void ValueCombo::setValidValue(int index)
{
    // std::clamp needs ordered bounds; an empty list would give 0 and -1.
    if (m_items.empty())
        return;
    setValue(std::clamp(index, 0, count() - 1), {});
}

void ValueCombo::selectText(const std::string& text, const std::string& otherwise)
{
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)] == text) {
            setValue(i, {});
            return;
        }
    setValue(-1, otherwise);
}

std::string ValueCombo::itemText(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : std::string();
}

void ValueCombo::selectNext()
{
    if (m_items.empty())
        return;
    // Does not wrap: at the last entry the index stays the same and setValue emits nothing. From
    // -1 it goes to entry 0, and an index left past a shortened list comes back to the last entry.
    setValue(m_index < 0 ? 0 : std::min(m_index + 1, count() - 1), {});
}

void ValueCombo::selectPrevious()
{
    if (m_items.empty())
        return;
    setValue(m_index <= 0 ? 0 : std::min(m_index - 1, count() - 1), {});
}

void ValueCombo::dropDown()
{
    const Clock::time_point t = now();
    // A call within 50 ms of the mark is refused and moves the mark itself. With the menu closed
    // at 0 ms, calls at 30 and 60 ms are both refused, the second because it is only 30 ms after
    // the first.
    if (t - m_previousDropDown < std::chrono::milliseconds(50)) {
        m_previousDropDown = t;
        return;
    }
    m_previousDropDown = t;
    Menu menu;
    for (int i = 0; i < count(); ++i) {
        auto* c = new Command(m_items[size_t(i)], {}, {});
        c->data = i;
        c->setCheckable(true);
        c->setColorFunction(colorFunction);
        c->setChecked(i == m_index);
        menu.addCommand(c);
    }
    // The list is examined again after the menu returns: the emptiness check and the clamp keep
    // the index valid even if the entries changed while it was open.
    if (Command* chosen = menu.exec(toScreen(Point{0, 0}))) {
        const int* i = std::get_if<int>(&chosen->data);
        if (!m_items.empty())
            setValue(std::clamp(i ? *i : 0, 0, count() - 1), {});
    }
    // The click that closed the menu comes next: it must not open it again.
    m_lastDropDown = m_previousDropDown = now();
}

void ValueCombo::arrowOrDropDown(Point p)
{
    const float s = scaleUIX();
    // Each part is cut to whole pixels separately, exactly as in draw, so the clickable strip is
    // the one the text leaves free. At scale 1 this is 2 + 2 + 4 + 1 = 9, at scale 2 it is 5 + 4 +
    // 9 + 2 = 20.
    const float A = float(int(2.86f * s) + int(2 * s) + int(4.84f * s) + int(s));
    const Size size = rect().size();
    if (p.x >= size.width - A && p.x <= size.width && p.y >= 0 && p.y <= size.height) {
        if (p.y > size.height / 2) {
            m_pressedArrow = 1;
            selectNext();
        } else {
            m_pressedArrow = 2;
            // With a free text shown the upper arrow only looks pressed; selectPrevious would
            // replace the text by entry 0.
            if (m_index != -1 && !m_items.empty())
                selectPrevious();
        }
        invalidate();
        return;
    }
    dropDown();
}

int ValueCombo::radioHitTest(Point p) const
{
    for (int i = 0; i < int(m_entryRects.size()); ++i) {
        const Rect& r = m_entryRects[size_t(i)];
        // The edges count as inside. The line-wide gaps between segments belong to no entry, so a
        // click there gives -1.
        if (p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height)
            return i;
    }
    return -1;
}

void ValueCombo::applyTyped(const std::string& typed)
{
    const int i =
        qv::l_find_typed(typed, m_items.size(), [this](std::size_t k) { return std::string_view(m_items[k]); });
    // Typing that matches no entry leaves the selection as it is.
    if (i >= 0)
        setValue(i, {});
}

void ValueCombo::onMouseMove(const MouseEvent& e)
{
    if (!m_radio || m_pressedEntry < 0 || (e.buttons & 7) == 0)
        return;
    // Leaving the pressed segment cancels the press for good: coming back with the button still
    // held does not restore it, and the release then selects nothing.
    if (radioHitTest({float(e.x), float(e.y)}) != m_pressedEntry) {
        m_pressedEntry = -1;
        invalidate();
    }
}

void ValueCombo::onMouseDown(const MouseEvent& e)
{
    if (m_radio) {
        if (e.buttons & MouseButton::Left) {
            // The radio layout only remembers the segment here; the selection waits for onMouseUp
            // over the same one.
            m_pressedEntry = radioHitTest({float(e.x), float(e.y)});
            invalidate();
        }
        return;
    }
    if (e.buttons & MouseButton::Left)
        arrowOrDropDown({float(e.x), float(e.y)});
    else if (e.buttons & MouseButton::Fourth)
        selectNext();
    else if (e.buttons & MouseButton::Fifth)
        selectPrevious();
}

void ValueCombo::onMouseUp(const MouseEvent& e)
{
    if (m_radio) {
        const int entry = m_pressedEntry;
        if (entry >= 0 && radioHitTest({float(e.x), float(e.y)}) == entry)
            setValue(entry, {});
        m_pressedEntry = -1;
        invalidate();
        return;
    }
    m_pressedArrow = 0;
    invalidate();
}

// The second press of a quick pair counts as a press of its own, so fast clicks on an arrow step
// every time.
void ValueCombo::onMouseDoubleClick(const MouseEvent& e) { onMouseDown(e); }

void ValueCombo::onMouseWheel(const MouseEvent& e)
{
    setFocused();
    if (m_items.empty())
        return;
    // The two layouts turn in opposite directions: from index 2 a wheel of 1 gives 3 in a row of
    // segments and 1 in the field. Results outside the list are clamped, so turning on at an end
    // changes nothing.
    const float next = m_radio ? float(m_index) + e.wheel : float(m_index) - e.wheel;
    setValue(std::clamp(int(std::trunc(next)), 0, count() - 1), {});
}

void ValueCombo::onKeyDown(const KeyEvent& e)
{
    m_entry.beforeKey(e.key);
    const int mods = qkeyboard_state() & 7;
    if (m_radio) {
        // Space cycles through the segments: from -1 to 0, and from the last entry back to 0.
        if (mods == 0 && e.key == ' ' && !m_items.empty())
            setValue((m_index + 1) % count(), {});
        return;
    }
    // Tested before modifiers are rejected below, since this is the one combination that acts.
    if (e.key == Key::Down && (mods & 2)) {
        dropDown();
        return;
    }
    if (mods != 0)
        return;
    const int last = count() - 1;
    switch (e.key) {
    case Key::Home: setValidValue(0); break;
    case Key::End: setValidValue(last); break;
    case Key::Up:
    case Key::Left:
        selectPrevious();
        e.handled = e.key == Key::Up;
        break;
    case Key::Down:
    case Key::Right:
        selectNext();
        e.handled = e.key == Key::Down;
        break;
    case Key::PageUp:
        // PageUp moves towards the start of the list, hence the function that lowers the index.
        // With 10 entries the marks are 1, 3, 5, 7 and 9: from 4 it goes to 3, and from 1 to -1,
        // which setValidValue clamps to 0.
        if (m_index != 0 && !m_items.empty())
            setValidValue(QuarterPageDown(0, last, m_index));
        break;
    case Key::PageDown:
        if (m_index != last && !m_items.empty())
            setValidValue(QuarterPageUp(0, last, m_index));
        break;
    default: break;
    }
}

void ValueCombo::onChar(const CharEvent& e)
{
    // Only printable ASCII is collected, which also keeps the cast to char free of loss.
    if (e.ch < 0x20 || e.ch >= 0x7F)
        return;
    m_entry.add(char(e.ch));
}


void ValueCombo::drawArrows(Painter& painter)
{
    const float s = scaleUIX();
    const Size size = rect().size();
    const float m = float(int(4 * s)), aw = float(int(4.84f * s)), ah = float((int(aw) + 1) / 2);
    // Without room for the margins and both arrows none is drawn; at scale 1 that means a width or
    // height below 12.
    if (aw > size.width - 2 * m || 2 * ah > size.height - 2 * m)
        return;
    const ColorSettings& cs = colorSettings();
    const bool enabled = isEnabled();
    // The first flag is set where a step has nowhere to go: at the first entry or a free text for
    // the upper arrow, at the last entry or an empty list for the lower one.
    painter.setColor(cs.arrowColor(!enabled || m_index <= 0, m_pressedArrow == 2));
    DrawVerArrow(painter, {size.width - m - aw, m, aw, ah}, false);
    painter.setColor(cs.arrowColor(!enabled || m_items.empty() || m_index == count() - 1, m_pressedArrow == 1));
    DrawVerArrow(painter, {size.width - m - aw, size.height - m - ah, aw, ah}, true);
}

void ValueCombo::draw(Painter& painter, Rect rect)
{
    if (m_radio) {
        drawRadio(painter, rect);
        return;
    }
    const float s = scaleUIX();
    const ColorSettings& cs = colorSettings();
    cs.drawBox(painter, rect, cs.controlColor(), std::nullopt, std::nullopt, isFocused(), isHovered(), isEnabled());
    drawArrows(painter);
    const bool valid = m_index >= 0 && m_index < count();
    float L = float(int(2.86f * s) + int(2 * s));
    const float A = float(int(2.86f * s) + int(2 * s) + int(4.84f * s) + int(s));
    // The swatch is a square of 0.62 of the height, centred vertically: 12 pixels at 4 from the
    // top for a height of 20. The text start moves right by its side and a small gap.
    if (colorFunction && valid) {
        const float side = float(int(0.62f * rect.height));
        const Rect swatch{rect.x + int(5 * s), rect.y + int((rect.height - side) * 0.5f), side, side};
        DrawColorRect(painter, swatch, colorFunction(m_items[size_t(m_index)]), std::nullopt, cs.controlColor(), 0);
        L += float(int(s)) + side;
    }
    // Free text and a disabled combo show faded (the inactive colour).
    DrawValueFieldText(painter, *this, ValueFieldTextRect(*this, rect, rect.x + L, rect.x + rect.width - A),
                       valid ? m_items[size_t(m_index)] : text(), isEnabled() && valid, std::nullopt, Left, Fade);
}

void ValueCombo::drawRadio(Painter& painter, Rect rect)
{
    const float s = scaleUIX();
    const float lw = std::max(1.0f, std::round(s));
    const ColorSettings& cs = colorSettings();
    const Color shade = Color(0, 0, 0, 0.063f);
    cs.drawBox(painter, rect, shade, shade, shade, false, false, isEnabled());
    const int n = count();
    if (n == 0)
        return;
    m_entryRects.resize(size_t(n), Rect{0, 0, 0, 0});
    const Rect inner{rect.x, rect.y + lw, rect.width, rect.height - 2 * lw};
    // Rounded widths need not add up, so the last segment takes what is left. For 3 entries in a
    // width of 100 with lines of 1, each is 33, the segments start at 0, 34 and 68, and the last
    // is 32 wide.
    const float each = std::round((inner.width - float(n - 1) * lw) / float(n));
    const bool focused = isFocused();
    Color outline = cs.panelColor().brighter(0.667);
    if (!ThemeIsFlat())
        outline = outline.brighter(0.85);
    if (focused)
        outline = outline.brighter(0.8);
    Color fill = cs.radioColor();
    if (!isEnabled())
        fill = MergeColors(cs.radioColor(), cs.panelColor(), 0.85f);
    else if (!focused && !isHovered())
        fill = fill.brighter(0.98);
    float x = inner.x;
    painter.setFont(font());
    for (int i = 0; i < n; ++i) {
        const float w = i == n - 1 ? std::max(0.0f, inner.x + inner.width - x) : each;
        const Rect r{x, inner.y, w, inner.height};
        m_entryRects[size_t(i)] = r;
        // While a button is held the pressed segment looks raised together with the current one.
        const bool raised = i == m_index || i == m_pressedEntry;
        if (raised) {
            painter.setColor(outline);
            painter.setBrush(fill);
            const float radius = std::max(0.0f, ColorSettings::BoxRadius(painter) - lw / 2);
            // Inset by half a line so that the outline stays within the segment; the radius
            // shrinks by the same amount.
            painter.drawRoundedRect({r.x + lw / 2, r.y + lw / 2, r.width - lw, r.height - lw}, lw, radius);
        }
        Color text = raised ? cs.buttonTextColor() : cs.controlTextColor();
        if (!isEnabled())
            text.setAlpha(raised ? 80 : 96);
        painter.setColor(text);
        painter.drawText(r, m_items[size_t(i)], TextAlign(HCenter | VCenter));
        x += w + lw;
    }
}

} // namespace ui
