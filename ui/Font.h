#pragma once
// A font description: face name, size in points, weight (100 to 1000; 400
// normal, 700 bold). The default font is the default face at 12 points,
// weight 400. An empty face also stands for the default face when drawn.
#include <string>

namespace ui {

struct Font
{
    std::string face;
    int size = 12;
    int weight = 400;

    // The default face, 12, 400.
    Font();
    Font(std::string f, int s = 12, int w = 400) : face(std::move(f)), size(s), weight(w) {}

    // The size scaled by f: exactly 1 gives a copy; above 1 rounded
    // (trunc(size x f + 0.5)), below 1 truncated. Face and weight kept.
    Font adjustedf(float f) const;
    // The weight moved by d, at most 1000 and at least 100.
    Font weighted(int d) const;
    // display false: "face size weight"; display true: "face sizept", where
    // a face beginning with "." shows as "System Font".
    std::string toString(bool display) const;

    // The face of the default font. Starts as the bundled UI face "Inter";
    // the application replaces it with the family it registered at start-up.
    static const std::string& defaultFace();
    static void setDefaultFace(std::string face);

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace ui

// 12 points.
int DefaultFontSize();
// 48 points.
int MaxFontSize();
// The font-family text of the font for rendered HTML: the system stack for a
// face that contains a "." (the platform's internal faces), else the face.
std::string WebFontName(const ui::Font& font);
