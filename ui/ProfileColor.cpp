/*
 * Packs colours into the integers kept in the settings and reads or writes them through the
 * application core.
 */
#include "ui/ProfileColor.h"

#include "core/CoreApp.h"

std::uint32_t ColorToStored(Color c)
{
    // Red 0x12, green 0x34 and blue 0x56 give 0x563412.
    return (std::uint32_t(c.blue()) << 16) | (std::uint32_t(c.green()) << 8) | std::uint32_t(c.red());
}

Color ColorFromStored(std::uint32_t v)
{
    Color c;
    c.setRgb(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)).setAlpha(255);
    return c;
}

Color readProfileColor(const std::string& section, const std::string& key, Color def)
{
    const CoreApp* app = CoreApp::instance();
    // The default goes through the stored form too, so it comes back opaque like a stored colour.
    const std::uint32_t stored = ColorToStored(def);
    if (!app)
        return ColorFromStored(stored);
    return ColorFromStored(std::uint32_t(app->readProfileInt(section, key, int(stored))));
}

void writeProfileColor(const std::string& section, const std::string& key, Color color)
{
    if (CoreApp* app = CoreApp::instance())
        app->writeProfileInt(section, key, int(ColorToStored(color)));
}
