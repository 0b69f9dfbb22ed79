#pragma once
// A horizontal progress bar over a range; a range whose ends meet shows a
// full bar.
#include "ui/Widget.h"

namespace ui {

class ProgressBar : public Widget
{
public:
    explicit ProgressBar(Window& window);

    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    int value() const { return m_value; }
    // Each repaints the bar.
    void setRange(int minimum, int maximum);
    void setValue(int value);
    // (value - minimum) / (maximum - minimum); 1 when the two ends meet.
    float fraction() const;

    void draw(Painter& painter, Rect rect) override;
    int defaultHeight() const override;

private:
    int m_min = 0;
    int m_max = 0;
    int m_value = 0;
};

} // namespace ui
