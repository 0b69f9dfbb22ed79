#pragma once
// The base through which widgets and windows reach a colour set: the
// application's system colours for the id -1, else the user colour set of
// that index. Callers must not keep the reference across a change of the
// application's colours.

class ColorSettings;

class ColorSettingsItem
{
public:
    virtual ~ColorSettingsItem() = default;

    // The index of the colour set to use; -1, the system colours, by default.
    virtual int colorSettingsId() const { return -1; }
    // The set chosen by colorSettingsId().
    virtual const ColorSettings& colorSettings() const;
};
