#pragma once
// A drawn combo that picks one entry of a list of texts: the current entry in
// a field with up and down arrows, a menu of all entries on a click; in the
// radio layout every entry is a segment of one row. With the index -1 it
// shows a free text (the widget's own text).
#include "core/Color.h"
#include "ui/TypedEntry.h"
#include "core/Vector.h"
#include "ui/Widget.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace ui {

class ValueCombo : public Widget
{
public:
    using Clock = std::chrono::steady_clock;

    ValueCombo(Window& window, bool radio);
    ~ValueCombo() override;

    qv::signal<int> indexChanged;
    qv::signal<std::string> textChanged;

    // The entry's colour swatch; assigned directly by the owner.
    std::function<Color(std::string_view)> colorFunction;
    // The time source of the drop-down guard (replaceable in tests).
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    // Moves the entries in; the index stays, nothing is emitted.
    void setItems(qv::vector<std::string>&& items);
    const qv::vector<std::string>& items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    // -1 shows `text` as free text (always emitting); another index is
    // selected when it differs from the current one.
    void setValue(int index, const std::string& text);
    void silentSetValue(int index, const std::string& text);
    // The index clamped into the list; nothing for an empty list.
    void setValidValue(int index);
    // The first entry equal to text, else `otherwise` as free text.
    void selectText(const std::string& text, const std::string& otherwise);
    // The entry's text, empty outside the list.
    std::string itemText(int index) const;
    // The current index, -1 for none.
    int value() const { return m_index; }
    bool isRadio() const { return m_radio; }

    void dropDown();
    void arrowOrDropDown(Point p);
    int radioHitTest(Point p) const;
    void drawArrows(Painter& painter);
    // Applies the type-ahead text at once.
    void onTextEntry() { m_entry.commit(); }

    void onMouseMove(const MouseEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onChar(const CharEvent& e) override;
    void onKillFocus() override { m_entry.commit(); }
    void finishTyping(bool apply) override { m_entry.finish(apply); }
    void draw(Painter& painter, Rect rect) override;
    int accessibilityId() const override { return 4; }
    std::string accessibilityValue() const override { return itemText(m_index); }

private:
    void selectNext();
    void selectPrevious();
    void drawRadio(Painter& painter, Rect rect);
    void applyTyped(const std::string& typed);

    int m_index = -1;
    qv::vector<std::string> m_items;
    int m_pressedArrow = 0;
    Clock::time_point m_lastDropDown{};
    Clock::time_point m_previousDropDown{};
    bool m_radio;
    qv::vector<Rect> m_entryRects;
    int m_pressedEntry = -1;
    TypedEntry m_entry{*this, [this](const std::string& typed) { applyTyped(typed); }};
};

} // namespace ui
