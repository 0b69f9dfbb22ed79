#pragma once
// Dragging a value with a hidden pointer: the pointer's travel across the
// usable area of its screen maps onto the value range; the pointer is put
// back and shown again afterwards. Also the paging to quarter marks that the
// value controls share.
#include "ui/Geometry.h"
#include "ui/PointerBackend.h"

#include <functional>
#include <optional>

namespace ui {


struct ValueChanger
{
    int minimum;
    int maximum;
    int startValue;
    Direction direction;
    Point startPosition;
    int span[2];
    bool firstMove;

    void start(int value, int min, int max, Direction dir, int defaultValue);
    // The value for the pointer's position (given, or read from the pointer).
    int move(std::optional<Point> position);
    // Puts the pointer back (to the position, else where the drag began) and
    // posts its re-showing to the GUI queue.
    void stop(std::optional<Point> position);
};

// The marks are mid + k * step with mid = (lo + hi + 1) / 2 and
// step = (hi - lo - 2) / 4 + 1; a page moves strictly past v to the next
// mark. The result may lie outside lo..hi.
int QuarterPageUp(int lo, int hi, int v);
int QuarterPageDown(int lo, int hi, int v);

} // namespace ui
