#pragma once
// Colours in the settings: an integer with red in the low byte,
// (blue << 16) | (green << 8) | red, read back as opaque.
#include "core/Color.h"

#include <cstdint>
#include <string>

// The stored integer form of a colour (alpha dropped).
std::uint32_t ColorToStored(Color c);
// The opaque colour of a stored integer (its high byte ignored).
Color ColorFromStored(std::uint32_t v);

// The colour stored under (section, key), else the default. Without an
// application core, the default.
Color readProfileColor(const std::string& section, const std::string& key, Color def);
void writeProfileColor(const std::string& section, const std::string& key, Color color);
