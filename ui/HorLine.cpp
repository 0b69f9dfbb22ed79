/*
 * Both separators pass the rectangle they are given, their fraction and one shared translucent
 * black to a drawing helper; they fix their thickness alone and leave the length to the base
 * class.
 */
#include "ui/HorLine.h"

#include "ui/ColorSettings.h"
#include "ui/Drawing.h"

namespace ui {

namespace {
Color lineColor() { return WithAlphaFactor(OpaqueRgb(0, 0, 0), 0.09803922f); }
} // namespace

HorLine::HorLine(Window& window, int units, double fraction) : Widget(window), m_units(units), m_fraction(fraction)
{
    setTabStop(false);
}

void HorLine::draw(Painter& painter, Rect rect) { DrawHorLine(painter, rect, m_fraction, lineColor()); }

// The product is truncated: 5 units at a scale of 1.5 give 7, not 8.
int HorLine::defaultHeight() const { return int(float(m_units) * scaleUIX()); }

VerLine::VerLine(Window& window, int units, double fraction) : Widget(window), m_units(units), m_fraction(fraction)
{
    setTabStop(false);
}

void VerLine::draw(Painter& painter, Rect rect) { DrawVerLine(painter, rect, m_fraction, lineColor()); }

int VerLine::defaultWidth() const { return int(float(m_units) * scaleUIX()); }

} // namespace ui
