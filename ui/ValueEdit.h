#pragma once
// A drawn integer field within a range: the number with a unit suffix and a
// value bar along the bottom; keys, wheel, typing, clicks on the bar and a
// drag with the hidden pointer change it.
#include "ui/TypedEntry.h"
#include "ui/ValueChanger.h"
#include "ui/Widget.h"

#include <string>

namespace ui {

class ValueEdit : public Widget
{
public:
    explicit ValueEdit(Window& window);
    ~ValueEdit() override;

    qv::signal<int> valueChanged;

    // Restored by the middle button and a double click; assigned directly.
    int defaultValue = 0;
    // 0: the bar fills up to the value; 1: a marker at the value.
    int barStyle = 0;

    // Applies a value still being typed (in the old range) first.
    void setRange(int min, int max, const std::string& suffix);
    // False, and nothing happens, for an unchanged value or one outside the range.
    bool setValue(int value);
    bool silentSetValue(int value);
    int value() const { return m_value; }
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    void updateDisplay();
    Rect sliderRect() const;
    void drawSlider(Painter& painter);
    void stopDragging();
    // Applies the typed text at once.
    void onTextEntry() { m_entry.commit(); }
    bool isTyping() const { return m_entry.pending(); }
    // The number is shown selected (Ctrl+A) or cut away (Ctrl+X, or typing
    // over the selection) until a value is applied or the focus leaves.
    bool isTextSelected() const { return m_textState == TextSelected; }
    bool isTextCut() const { return m_textState == TextCut; }

    void onMouseMove(const MouseEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onChar(const CharEvent& e) override;
    void onKillFocus() override;
    void finishTyping(bool apply) override { m_entry.finish(apply); }
    void draw(Painter& painter, Rect rect) override;
    int accessibilityId() const override { return 8; }

private:
    bool inRangeAndNew(int v) const { return v >= m_min && v <= m_max && v != m_value; }
    void valueAtX(float x);
    void restoreDefault();
    void applyTyped(const std::string& typed);
    // Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V on the field's text; false for
    // other keys.
    bool editText(const KeyEvent& e);
    void setTextState(int state);

    int m_value = -1;
    int m_min = 0;
    int m_max = 0;
    std::string m_suffix;
    int m_dragMode = 0;
    enum { TextShown, TextSelected, TextCut };
    int m_textState = TextShown;
    ValueChanger m_changer{};
    TypedEntry m_entry{*this, [this](const std::string& typed) { applyTyped(typed); }};
};

} // namespace ui
