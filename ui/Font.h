#pragma once
// A font description: face name, size in points, weight (100 to 1000; 400
// normal, 700 bold). An empty face stands for the default face.
#include <string>

namespace ui {

struct Font
{
    std::string face;
    int size = 12;
    int weight = 400;

    Font() = default;
    Font(std::string f, int s = 12, int w = 400) : face(std::move(f)), size(s), weight(w) {}

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace ui
