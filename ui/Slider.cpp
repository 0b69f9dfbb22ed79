/*
 * Turns keys, wheel and pointer positions into an integer value within a range. Drawing is part of
 * the logic: draw() stores the thumb's centre and half size as the colour settings return them,
 * and calcValue() and the hit test read them, so mouse input relies on an earlier draw. Input that
 * sets the value emits valueChanged, while setRange() and setValue() stay silent.
 */
#include "ui/Slider.h"

#include "ui/ColorSettings.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr float kTiny = 2.3841858e-7f;
} // namespace

Slider::Slider(Window& window) : Widget(window) {}

int Slider::clamped(int value) const
{
    if (value < m_min)
        return m_min;
    if (value > m_max)
        return m_max;
    return value;
}

void Slider::setRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
    m_value = clamped(m_value);
    invalidate();
}

void Slider::setValue(int value)
{
    m_value = clamped(value);
    invalidate();
}

void Slider::changeValue(int value)
{
    setValue(value);
    valueChanged(m_value);
}

// Stores the value as it is, repaints and emits.
void Slider::update(int value)
{
    m_value = value;
    invalidate();
    valueChanged(m_value);
}

int Slider::calcValue(int x) const
{
    const float w = float(int(rect().width));
    const float r = m_half.width;
    float px = float(x);
    if (x < int(r))
        px = float(int(r));
    else
        px = std::min(px, float(int(w - r)));
    // The thumb's centre travels from r to w - r: with width 200, r = 10 and the range 0 to 100, x
    // = 100 gives 90 / 180 and the value 50. With no room to travel the fraction is 1, the
    // maximum.
    const float l = w - 2 * r;
    const float f = std::fabs(l) <= kTiny ? 1.0f : (px - r) / l;
    return clamped(int(float(m_max - m_min) * f + float(m_min)));
}

Rect Slider::handleRect() const
{
    return {m_centre.x - m_half.width, m_centre.y - m_half.height, 2 * m_half.width, 2 * m_half.height};
}

void Slider::onKeyDown(const KeyEvent& e)
{
    switch (e.key) {
    case Key::Home: update(std::min(m_min, m_max)); break;
    case Key::End: update(std::max(m_min, m_max)); break;
    case Key::Up:
    case Key::Right: update(clamped(m_value + 1)); break;
    case Key::Left:
    case Key::Down: update(clamped(m_value - 1)); break;
    // Other keys stay unmarked, so they remain free for another handler.
    default: return;
    }
    e.handled = true;
}

void Slider::onMouseWheel(const MouseEvent& e) { update(clamped(int(float(m_value) + e.wheel))); }

void Slider::onMouseDown(const MouseEvent& e)
{
    m_dragging = true;
    const Rect h = handleRect();
    const float x = float(e.x), y = float(e.y);
    // A press on the thumb leaves the value alone, so grabbing it off centre does not change the
    // value at once.
    if (x >= h.x && y >= h.y && x <= h.x + h.width && y <= h.y + h.height) {
        invalidate();
        return;
    }
    changeValue(calcValue(e.x));
}

void Slider::onMouseMove(const MouseEvent& e)
{
    // Emits on each move of a drag, even when the value stays the same.
    if (m_dragging)
        update(calcValue(e.x));
}

void Slider::onMouseUp(const MouseEvent&)
{
    m_dragging = false;
    invalidate();
}

void Slider::draw(Painter& painter, Rect rect)
{
    const float lo = float(m_min), hi = float(m_max);
    // Equal bounds would divide by zero, so the fraction is 1 then.
    const float f = std::fabs(lo - hi) <= kTiny ? 1.0f : (float(m_value) - lo) / (hi - lo);
    const ColorSettings::SliderThumb thumb = colorSettings().drawSlider(painter, rect, f, isFocused(), m_dragging);
    m_centre = thumb.centre;
    m_half = thumb.halfSize;
}

int Slider::defaultHeight() const { return int(24 * scaleUIX()); }

} // namespace ui
