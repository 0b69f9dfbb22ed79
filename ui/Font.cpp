/*
 * Builds font values, derives changed copies of them and renders them as text, around one shared
 * default face that default-constructed fonts copy, so replacing it affects only fonts built
 * later.
 */
#include "ui/Font.h"

#include "core/Formatter.h"

#include <algorithm>

namespace ui {

namespace {
std::string& defaultFaceSlot()
{
    static std::string face = "Inter";
    return face;
}
} // namespace

Font::Font() : face(defaultFaceSlot()) {}

const std::string& Font::defaultFace() { return defaultFaceSlot(); }

void Font::setDefaultFace(std::string f) { defaultFaceSlot() = std::move(f); }

Font Font::adjustedf(float f) const
{
    Font copy = *this;
    if (f == 1.0f)
        return copy;
    const float scaled = static_cast<float>(size) * f;
    // With size 12, a factor of 1.3 gives 15.6 and so 16, while 0.9 gives 10.8 and so 10.
    copy.size = static_cast<int>(f > 1.0f ? scaled + 0.5f : scaled);
    return copy;
}

Font Font::weighted(int d) const
{
    Font copy = *this;
    copy.weight = std::min(weight + d, 1000);
    if (copy.weight < 101)
        copy.weight = 100;
    return copy;
}

std::string Font::toString(bool display) const
{
    if (!display)
        return qv::sprintf("%s %d %d", face, size, weight);
    // The front() call needs the empty test before it.
    const std::string shown = !face.empty() && face.front() == '.' ? std::string("System Font") : face;
    return qv::sprintf("%s %dpt", shown, size);
}

} // namespace ui

int DefaultFontSize() { return 12; }
int MaxFontSize() { return 48; }

std::string WebFontName(const ui::Font& font)
{
    if (font.face.find('.') != std::string::npos)
        return "-apple-system, BlinkMacSystemFont";
    return font.face;
}
