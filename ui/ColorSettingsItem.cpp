#include "ui/ColorSettingsItem.h"

#include "ui/ColorSettings.h"

// The fixed light theme until the colour sets are in place.
const ColorSettings& ColorSettingsItem::colorSettings() const { return ColorSettings::defaultSettings(); }
