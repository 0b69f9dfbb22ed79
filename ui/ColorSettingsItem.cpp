/*
 * Resolves an item's colour set anew per call: id -1 means system colours; without an application,
 * the shared defaults.
 */
#include "ui/ColorSettingsItem.h"

#include "ui/Application.h"
#include "ui/ColorSettings.h"

const ColorSettings& ColorSettingsItem::colorSettings() const
{
    const int id = colorSettingsId();
    if (const Application* app = Application::instance())
        return id == -1 ? app->systemColors() : app->userColors(id);
    return ColorSettings::defaultSettings();
}
