#pragma once
// Mouse and key events as the platform hands them to a widget, for tests
// that drive widgets by their handlers.
#include "ui/Events.h"

#include <cstdint>

namespace uitest {

inline MouseEvent mouse(int buttons, int x, int y, float wheel = 0)
{
    MouseEvent e;
    e.buttons = buttons;
    e.x = x;
    e.y = y;
    e.wheel = wheel;
    return e;
}

inline KeyEvent key(int32_t code, int repeat = 1)
{
    KeyEvent e;
    e.key = code;
    e.repeat = repeat;
    return e;
}

} // namespace uitest
