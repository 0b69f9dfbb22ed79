#pragma once
// The colour set that follows the platform's accent colour, read anew on
// every call; it holds no state. The application owns one, used for the
// colour-set id -1.
#include "ui/ColorSettings.h"

class SystemColorSettings : public ColorSettings
{
public:
    Color lightColor() const override;
    Color darkColor() const override;
    Color windowColor() const override;
    Color dialogColor() const override;
    Color captionColor() const override;
    Color captionTextColor() const override;
    Color panelColor() const override;
    Color panelTextColor() const override;
    Color headerTextColor() const override;
    Color controlColor() const override;
    Color controlTextColor() const override;
    Color buttonColor() const override;
    Color buttonTextColor() const override;
    Color radioColor() const override;
    Color accentColor() const override;
    Color accentedGray(int level) const override;
};
