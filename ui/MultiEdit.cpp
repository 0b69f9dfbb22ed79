/*
 * Draws and edits a row of numeric fields separated by fixed text. The mask yields a list of parts
 * for drawing and a list of fields for the values, matched by order. Typed digits collect in a
 * pending entry and reach the current field through applyTyped when committed, while keys and the
 * wheel change the value directly through changeValue, which emits valueChanged. Painting records
 * each field's left edge, and mouse handling relies on those positions.
 */
#include "ui/MultiEdit.h"

#include "core/NumberText.h"
#include "core/TextConversions.h"
#include "ui/ColorSettings.h"
#include "ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
Color withAlpha(Color c, int alpha)
{
    c.setAlphaf(static_cast<float>(alpha) / 255.0f);
    return c;
}
} // namespace

MultiEdit::MultiEdit(Window& window) : Widget(window) {}

MultiEdit::~MultiEdit() = default;

void MultiEdit::setMask(std::string_view mask)
{
    // "##/##/####" gives five parts: 2, "/", 2, "/", 4. The integers become three fields; the
    // strings are only drawn.
    m_parts = ParseMaskedString(mask, '#');
    m_fields.clear();
    for (const auto& part : m_parts)
        if (const int* digits = std::get_if<int>(&part)) {
            Item item;
            item.digits = *digits;
            m_fields.push_back(item);
        }
    m_entry.commit();
    m_current = 0;
    invalidate();
}

void MultiEdit::setRange(int field, int min, int max)
{
    Item& item = m_fields[static_cast<std::size_t>(field)];
    item.minimum = min;
    item.maximum = max;
}

void MultiEdit::setPadded(int field, bool padded) { m_fields[static_cast<std::size_t>(field)].padded = padded; }

// Unlike changeValue, this emits no valueChanged, so the owner can set values without hearing them
// back.
void MultiEdit::setNumber(int field, int value)
{
    m_fields[static_cast<std::size_t>(field)].value = value;
    invalidate();
}

int MultiEdit::getNumber(int field) const { return m_fields[static_cast<std::size_t>(field)].value; }

void MultiEdit::setCurrentIndex(int field)
{
    m_entry.commit();
    m_current = field;
    invalidate();
}

void MultiEdit::changeValue(int value)
{
    currentItem().value = value;
    valueChanged(m_current, value);
    invalidate();
}

// A number outside the range is dropped and the field keeps its value: with 1 to 12, typing 13
// changes nothing. The repaint comes first because the typed text must disappear in either case.
void MultiEdit::applyTyped(const std::string& typed)
{
    const int value = StringToIntBase(typed, 10, 0);
    invalidate();
    // setMask commits after rebuilding the fields, so the current index may lie past the end of a
    // shorter list.
    if (m_current < 0 || m_current >= fieldCount())
        return;
    const Item& item = currentItem();
    if ((item.minimum == -1 || value >= item.minimum) && (item.maximum == -1 || value <= item.maximum))
        changeValue(value);
}

void MultiEdit::dropTyping()
{
    m_entry.clear();
    invalidate();
}

// Edges come from the last paint. With edges 4, 30 and 56, x = 40 selects field 1, while x = 4
// selects none because the comparison is strict; the pending entry is then left alone.
bool MultiEdit::selectItemByPosition(int x)
{
    int found = -1;
    for (int i = 0; i < fieldCount(); ++i)
        if (field(i).left < x)
            found = i;
    if (found < 0)
        return false;
    m_entry.commit();
    m_current = found;
    invalidate();
    return true;
}

void MultiEdit::step(int delta) { changeValue(currentItem().value + delta); }

void MultiEdit::onMouseDown(const MouseEvent& e) { selectItemByPosition(e.x); }

void MultiEdit::onMouseWheel(const MouseEvent& e)
{
    setFocused();
    if (m_fields.empty())
        return;
    // Left of the first field nothing is selected, and the wheel changes the field that was
    // already current.
    selectItemByPosition(e.x);
    changeValue(static_cast<int>(std::trunc(static_cast<float>(currentItem().value) + e.wheel)));
}

void MultiEdit::onKeyDown(const KeyEvent& e)
{
    const int n = fieldCount();
    if (n == 0)
        return;
    // Escape drops the digits typed so far; a step applies them first, so
    // that it starts from the typed value instead of being overwritten by it.
    if (e.key == Key::Escape && m_entry.pending()) {
        dropTyping();
        return;
    }
    m_entry.beforeKey(e.key);
    switch (e.key) {
    case Key::Right:
    case ' ':
        m_entry.commit();
        // Wraps round: with three fields, 2 goes to 0.
        m_current = (m_current + 1) % n;
        invalidate();
        break;
    case Key::Left:
        // Adding n keeps the remainder from going negative: with three fields, 0 goes to (0 - 1 +
        // 3) % 3 = 2.
        m_current = (m_current - 1 + n) % n;
        invalidate();
        break;
    case Key::Up:
        step(1);
        e.handled = true;
        break;
    case Key::Down:
        step(-1);
        e.handled = true;
        break;
    case Key::Home:
        // Home and End do nothing for a field without that limit, since -1 is a marker and not a
        // value to set.
        if (currentItem().minimum != -1)
            changeValue(currentItem().minimum);
        break;
    case Key::End:
        if (currentItem().maximum != -1)
            changeValue(currentItem().maximum);
        break;
    default:
        break;
    }
}

void MultiEdit::onChar(const CharEvent& e)
{
    if (e.ch < '0' || e.ch > '9' || m_fields.empty())
        return;
    // The field's digit count is the limit for the entry. A negative count is raised to 0, as the
    // cast would turn it into a huge size.
    m_entry.add(static_cast<char>(e.ch), static_cast<std::size_t>(std::max(0, currentItem().digits)));
    invalidate();
}

// Pending digits take precedence over the value, but only in the current field. A field without a
// value shows one underscore per digit; a padded one asks for width 2, whatever its digit count.
std::string MultiEdit::fieldText(int i) const
{
    const Item& item = field(i);
    if (i == m_current && m_entry.pending())
        return m_entry.text();
    if (item.value == -1)
        return std::string(static_cast<std::size_t>(item.digits), '_');
    return item.padded ? qv::itos_width(item.value, 2) : qv::itos(item.value);
}

void MultiEdit::draw(Painter& painter, Rect rect)
{
    const float s = scaleUIX();
    const ColorSettings& cs = colorSettings();
    const Color text = cs.controlTextColor();
    const bool enabled = isEnabled();
    painter.save();
    painter.clip(rect);
    painter.setFont(font());
    // Each term is truncated separately to whole pixels: at scale 1.5, 4.29 becomes 4 and 3 stays
    // 3, so the text starts 7 pixels in.
    float x = rect.x + static_cast<float>(static_cast<int>(2.86f * s) + static_cast<int>(2 * s));
    const float inset = static_cast<float>(static_cast<int>(s));
    int index = 0;
    for (const auto& part : m_parts) {
        if (const std::string* literal = std::get_if<std::string>(&part)) {
            const float w = std::ceil(painter.getTextWidthF(*literal));
            painter.setColor(enabled ? text : withAlpha(text, 128));
            painter.drawText({x, rect.y, w, rect.height}, *literal, Left | VCenter);
            x += w;
            continue;
        }
        Item& item = m_fields[static_cast<std::size_t>(index)];
        // Measured from zeros rather than the shown text, so the layout does not shift as the
        // value changes.
        const float w = std::ceil(painter.getTextWidthF(std::string(static_cast<std::size_t>(item.digits), '0'))) +
                        2 * inset;
        // Kept for selectItemByPosition.
        item.left = static_cast<int>(x);
        Color ink = text;
        if (!enabled) {
            ink = withAlpha(text, 128);
        } else if (index == m_current && isFocused()) {
            const Color accent = PlatformAccentColor();
            painter.fillRect({x, rect.y, w, rect.height}, accent);
            ink = Brightness(accent) > 1439 ? cs.darkColor() : cs.lightColor();
        }
        // Fainter ink marks digits not yet committed; dark ink drops to alpha 128, bright ink only
        // to 192.
        if (enabled && index == m_current && m_entry.pending())
            ink = withAlpha(ink, Brightness(ink) < 1440 ? 128 : 192);
        painter.setColor(ink);
        painter.drawText({x + inset, rect.y, w - 2 * inset, rect.height}, fieldText(index), Right | VCenter);
        x += w;
        ++index;
    }
    painter.cancelClip();
}

} // namespace ui
