#pragma once
// The desktop services behind the toolkit's appearance controls: the
// clipboard that colour buttons copy to and paste from (GtkClipboard) and
// the installed font families that the font dialog lists (Pango).

// Installs both; the platform's start-up calls it.
void InstallAppearanceServices();

namespace ui {
struct Font;
}
// Gives the native controls (entries, lists, menus) the font: one CSS rule
// for every widget of the default screen, replaced by the next call. A font
// without a face or size removes the rule. Nothing without a display.
void Mac_ChangeDefaultFont(const ui::Font& font);
