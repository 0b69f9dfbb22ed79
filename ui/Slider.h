#pragma once
// A horizontal value slider over an integer range. The handle is where the
// theme last drew it; a press beside it moves the value to the pointer, a
// press on it only starts dragging. Keys, wheel and dragging emit
// `valueChanged`; setRange and setValue do not.
#include "ui/Widget.h"

namespace ui {

class Slider : public Widget
{
public:
    explicit Slider(Window& window);

    qv::signal<int> valueChanged;

    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    int value() const { return m_value; }
    bool isDraggingHandle() const { return m_dragging; }
    // Stores the range and clamps the value into it; no signal.
    void setRange(int minimum, int maximum);
    // Stores the value clamped to the range; no signal.
    void setValue(int value);
    // setValue, then emits the stored value.
    void changeValue(int value);
    // The value for a pointer x in the slider's coordinates.
    int calcValue(int x) const;
    // The handle as last drawn.
    Rect handleRect() const;

    void onKeyDown(const KeyEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void draw(Painter& painter, Rect rect) override;
    int defaultHeight() const override;

private:
    int clamped(int value) const;
    void update(int value);

    int m_min = 0;
    int m_max = 0;
    int m_value = 0;
    bool m_dragging = false;
    Point m_centre;
    Size m_half;
};

} // namespace ui
