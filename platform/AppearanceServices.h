#pragma once
// The desktop services behind the toolkit's appearance controls: the
// clipboard that colour buttons copy to and paste from (GtkClipboard) and
// the installed font families that the font dialog lists (Pango).

// Installs both; the platform's start-up calls it.
void InstallAppearanceServices();
