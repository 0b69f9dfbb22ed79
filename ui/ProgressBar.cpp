/*
 * Turns a value within a range into the filled share of a bar, which the shared colour settings
 * paint.
 */
#include "ui/ProgressBar.h"

#include "ui/ColorSettings.h"

#include <cmath>

namespace ui {

ProgressBar::ProgressBar(Window& window) : Widget(window) { setTabStop(false); }

void ProgressBar::setRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
    invalidate();
}

void ProgressBar::setValue(int value)
{
    m_value = value;
    invalidate();
}

float ProgressBar::fraction() const
{
    const float lo = float(m_min), hi = float(m_max);
    // Keeps the division below from dividing by zero; a new bar, with all its fields 0, takes this
    // path.
    if (std::fabs(lo - hi) <= 2.3841858e-7f)
        return 1.0f;
    // Range 10 to 30 with value 15 gives 5 / 20 = 0.25.
    return (float(m_value) - lo) / (hi - lo);
}

void ProgressBar::draw(Painter& painter, Rect rect) { colorSettings().drawProgress(painter, rect, fraction()); }

int ProgressBar::defaultHeight() const { return int(7 * scaleUIX()); }

} // namespace ui
