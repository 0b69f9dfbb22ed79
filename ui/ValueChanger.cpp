/*
 * Turns pointer movement into a value by mapping the work area, less a small margin, onto the
 * value range. A drag is start, then move for each movement, then stop; the first move puts the
 * pointer where the start value lies. Pointer functions the backend does not supply are skipped.
 */
#include "ui/ValueChanger.h"

#include "core/CoreApp.h"

#include <algorithm>
#include <utility>

namespace ui {

namespace {
const PointerBackend& pointer() { return GetPointerBackend(); }

Point mousePos() { return pointer().mousePos ? pointer().mousePos() : Point{}; }
void showMouse(bool show)
{
    if (pointer().showMouse)
        pointer().showMouse(show);
}
void moveMouse(Point p)
{
    if (pointer().moveMouse)
        pointer().moveMouse(p);
}
} // namespace


void ValueChanger::start(int value, int min, int max, Direction dir, int defaultValue)
{
    startValue = value >= min && value <= max ? value : defaultValue;
    minimum = min;
    maximum = max;
    direction = dir;
    startPosition = mousePos();
    const Rect area = pointer().workspaceRect ? pointer().workspaceRect(startPosition) : Rect{0, 0, 0, 0};
    if (dir == Horizontal) {
        // A work area from 0 with width 1920 gives the span 5 to 1914.
        span[0] = int(area.x + 5);
        span[1] = int(area.x + area.width - 5 - 1);
    } else {
        span[0] = int(area.y + 5);
        span[1] = int(area.y + area.height - 5 - 1);
    }
    showMouse(false);
    firstMove = true;
}

int ValueChanger::move(std::optional<Point> position)
{
    showMouse(false);
    const double lo = span[0], hi = span[1];
    // Taken in double, because the difference of two extreme ints would overflow.
    const double range = double(maximum) - double(minimum);
    Point p = position ? *position : mousePos();
    if (firstMove) {
        // For 25 in 0..100 on the span 5 to 1914, the pointer goes to 482, which the formula below
        // turns back into 25. Vertically the maximum is at the top.
        const double f = range == 0 ? 1.0 : (double(startValue) - minimum) / range;
        if (direction == Horizontal)
            p.x = float(int(lo + (hi - lo) * f + 0.5));
        else
            p.y = float(int(hi + (lo - hi) * f + 0.5));
        moveMouse(p);
        firstMove = false;
    }
    const double c = direction == Horizontal ? p.x : p.y;
    const double t = hi == lo ? 1.0 : (c - lo) / (hi - lo);
    const double v = direction == Horizontal ? minimum + range * t + 0.5 : maximum - range * t + 0.5;
    // The pointer can enter the margins outside the span. The bounds are sorted because std::clamp
    // needs them in order.
    const double clamped = std::clamp(v, double(std::min(minimum, maximum)), double(std::max(minimum, maximum)));
    return int(clamped);
}

void ValueChanger::stop(std::optional<Point> position)
{
    moveMouse(position ? *position : startPosition);
    // The lambda captures nothing, so it does not need this object when it runs.
    CoreApp::post([] { showMouse(true); });
}

// Goes to the next grid line above v, with the grid centred on the middle. For 0..100 the middle
// is 50 and the step 25: 60 and 50 give 75, 40 gives 50. Division truncates towards zero, so a
// negative remainder means q is already the line above. The result is not limited to hi: 100 gives
// 125.
int QuarterPageUp(int lo, int hi, int v)
{
    const int mid = (lo + hi + 1) / 2, step = (hi - lo - 2) / 4 + 1;
    const int d = v - mid, q = d / step, r = d % step;
    return r >= 0 ? (q + 1) * step + mid : q * step + mid;
}

// The mirror image: for 0..100, 60 gives 50, while 50 and 40 give 25.
int QuarterPageDown(int lo, int hi, int v)
{
    const int mid = (lo + hi + 1) / 2, step = (hi - lo - 2) / 4 + 1;
    const int d = v - mid, q = d / step, r = d % step;
    return r <= 0 ? (q - 1) * step + mid : q * step + mid;
}

} // namespace ui
