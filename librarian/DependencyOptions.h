#pragma once
// How the item lists colour items that other items use. The application
// owns one record, filled from its settings at start-up.
#include "core/Color.h"

#include <cstdint>

struct DependencyOptions
{
    uint8_t colorize = 0; // 1: on
    Color color1;         // used by others
    Color color2;         // uses others, none uses it
    Color color3;         // both
};
