/*
 * Keeps an integer within its range and lets the mouse change it through a knob or a wheel. Both
 * kinds feed each drag step and wheel turn to changeValue, the one place that clamps, stores,
 * repaints and signals, so listeners hear about real changes only. While a drag runs, a
 * ValueChanger started on the press supplies the values, and the dragging flag makes moves and
 * releases without such a press do nothing. Painting reads the value back through fraction.
 */
#include "editor/RangeCtrl.h"

#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace {

Color rgba(int r, int g, int b, int a)
{
    Color c;
    c.setRgb(r, g, b);
    return c.setAlpha(a);
}

// Upper-cases ASCII letters; a text with any other byte stays as it is.
std::string asciiUpper(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        // Bytes from 0x80 up belong to a non-ASCII text, which is returned unchanged instead of
        // half upper-cased.
        if (static_cast<unsigned char>(c) >= 0x80)
            return text;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

} // namespace

// ---- RangeCtrl

RangeCtrl::RangeCtrl(ui::Window& window) : ui::Widget(window) {}

RangeCtrl::~RangeCtrl() = default;

void RangeCtrl::changeValue(int v)
{
    // std::clamp needs its low bound not above the high one; with maximum below minimum the inner
    // max makes the result minimum.
    v = std::clamp(v, minimum, std::max(minimum, maximum));
    if (v == value)
        return;
    // Stored before the signal goes out, so a listener that reads value back sees the new one.
    value = v;
    setText(std::to_string(v));
    invalidate();
    valueChanged(v);
}

float RangeCtrl::fraction() const
{
    const float span = float(maximum - minimum);
    // A range of one value has no span to divide by and counts as full.
    if (std::fabs(span) <= 2.384e-7f)
        return 1.0f;
    return float(value - minimum) / span;
}

// ---- KnobCtrl

KnobCtrl::KnobCtrl(const std::string& label, ui::Window& window) : RangeCtrl(window), name(label)
{
    // A function rather than a stored colour: it is asked at every paint and so follows the
    // current colour settings.
    bodyColor = [this] { return colorSettings().panelColor(); };
    setTabStop(false);
}

KnobCtrl::~KnobCtrl() = default;

void KnobCtrl::displayTip()
{
    setSteadyTip(std::to_string(value));
}

void KnobCtrl::onMouseDown(const MouseEvent& e)
{
    if (e.buttons != MouseButton::Left)
        return;
    e.handled = true;
    dragging = true;
    changer.start(value, minimum, maximum, ui::Horizontal, 0);
    displayTip();
}

void KnobCtrl::onMouseMove(const MouseEvent&)
{
    if (!dragging)
        return;
    changeValue(changer.move(std::nullopt));
    displayTip();
}

void KnobCtrl::onMouseUp(const MouseEvent&)
{
    if (dragging)
        changer.stop(std::nullopt);
    dragging = false;
}

void KnobCtrl::onMouseWheel(const MouseEvent& e)
{
    e.handled = true;
    changeValue(int(float(value) + e.wheel));
    displayTip();
}

void KnobCtrl::draw(ui::Painter& painter, ui::Rect r)
{
    const float s = scaleUIX();
    painter.setFont(font().adjustedf(0.6f));
    const int space = int(3 * s);
    // The circle gets the height the caption leaves: 60 high with a 12 pixel font at scale 1 gives
    // 60 - 12 - 3 = 45.
    const int d = int(r.height - float(painter.getFontHeight()) - float(space));
    if (d < 0)
        return;
    knobRect = {r.x + std::floor((r.width - float(d)) / 2), r.y + 1, float(d), float(d)};
    if (float(d) > r.width)
        return;
    const float captionTop = r.y + 1 + float(d) + float(space);
    const ui::Rect caption{r.x, captionTop, r.width, r.y + r.height - captionTop};
    painter.setColor(name == "Volume" && value == 0 ? rgba(255, 0, 0, 255) : rgba(220, 220, 220, 255));
    painter.drawText(caption, asciiUpper(name), ui::TextAlign(ui::HCenter | ui::VCenter));

    const Color body = bodyColor();
    painter.setVerticalGradient(knobRect, body.brighter(1.1), body.brighter(0.14));
    painter.fillCircle(knobRect);
    painter.setColor(rgba(14, 14, 14, 255));
    painter.setNoFill();
    painter.drawCircle(knobRect, 0.75f * float(painter.lineWidth()));
    if (value == -1)
        return;
    // The marker sweeps 240 degrees clockwise: 210 at the minimum, 90 (straight up) halfway, -30
    // at the maximum.
    const double angle = 210.0 - 240.0 * double(fraction());
    const ui::Point c = knobRect.getDegPoint(angle, 0.47);
    const float radius = 0.12f * knobRect.width;
    painter.setVerticalGradient({c.x - radius, c.y - radius, 2 * radius, 2 * radius}, rgba(0, 0, 0, 215),
                                rgba(208, 208, 208, 215));
    painter.fillCircle(c, radius, radius);
}

// ---- WheelCtrl

WheelCtrl::WheelCtrl(const std::string& label, ui::Window& window) : RangeCtrl(window), name(label)
{
    bodyColor = [this] { return colorSettings().panelColor(); };
    setTabStop(false);
    setTip(name);
}

WheelCtrl::~WheelCtrl() = default;

void WheelCtrl::onMouseDown(const MouseEvent& e)
{
    if (e.buttons != MouseButton::Left)
        return;
    e.handled = true;
    dragging = true;
    changer.start(value, minimum, maximum, ui::Vertical, 64);
}

void WheelCtrl::onMouseMove(const MouseEvent&)
{
    if (dragging)
        changeValue(changer.move(std::nullopt));
}

void WheelCtrl::onMouseUp(const MouseEvent&)
{
    if (!dragging)
        return;
    changer.stop(std::nullopt);
    // The spring-back goes through changeValue, so listeners receive the rest value like a dragged
    // one.
    if (restValue != -1)
        changeValue(restValue);
    dragging = false;
}

void WheelCtrl::onMouseWheel(const MouseEvent& e)
{
    // A springing wheel returns only when a drag ends, so a turn of the mouse wheel would leave it
    // off its rest value.
    if (restValue != -1)
        return;
    e.handled = true;
    changeValue(int(float(value) + e.wheel));
}

void WheelCtrl::draw(ui::Painter& painter, ui::Rect r)
{
    const Color body = bodyColor();
    painter.setColor(rgba(14, 14, 14, 255));
    painter.setVerticalGradient(r, body.brighter(0.9), body.brighter(0.15));
    ui::DrawRect(painter, r);
    if (value == -1)
        return;
    const float lw = float(painter.lineWidth());
    const ui::Rect inner{r.x + lw, r.y + lw, r.width - 2 * lw, r.height - 2 * lw};
    const float f = fraction();
    // The thumb takes 0.18 of the height and travels over the other 0.82. In an inner height of
    // 100 its top is at 82 for the minimum, ending flush with the bottom, and at 0 for the
    // maximum.
    const ui::Rect thumb{inner.x, inner.y + 0.82f * inner.height * (1 - f), inner.width, 0.18f * inner.height};
    painter.setVerticalGradient(thumb, rgba(0, 0, 0, 128), rgba(192, 192, 192, 128));
    painter.fillRect(thumb);
}
