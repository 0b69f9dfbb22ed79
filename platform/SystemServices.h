#pragma once
// Small desktop services: icon resource names, the text clipboard, the
// accent and menu colours, the system font, the scroll-bar width, and
// starting and finding other processes.
#include "core/Color.h"
#include "core/Vector.h"

#include <string>

typedef struct _GdkRGBA GdkRGBA;

// True exactly when the name's extension is "icns" (lower case).
bool IsIconResource(const std::string& name);

// The clipboard holds only this text afterwards.
void CopyToClipboard(const std::string& text);
// The clipboard's text as UTF-8, or "" when it holds none. Waits in a native
// loop in which the GUI task queue is not drained.
std::string PasteFromClipboard();

namespace ui {
// A GDK colour as the toolkit's (each channel x 255, rounded).
Color from_gdk(const GdkRGBA& c);
}
// The theme's selection (accent) colour.
Color AccentColor();
// The accent colour brightened by 1.17 with 0.9 of its alpha.
Color SelectedMenuItemColor(bool);
// The theme's selected or normal menu text colour.
Color MenuItemTextColor(bool selected, bool);

// The default face: the application's registered interface face (the
// default font's face once the font map knows it), else the family of the
// desktop's interface font (kept after the first call).
std::string DefaultFontFace();
// The installed font families in the order Pango lists them.
qv::vector<std::string> GetSystemFonts();
// The width of a vertical scroll bar.
int Mac_ScrollerWidth();

// Starts the program at `path` with exactly these arguments (no shell),
// waits for it to end and returns 0. A program that cannot be started is
// logged in three lines; the call still returns 0.
int RunProcess(const std::string& path, const qv::vector<std::string>& args);
// True when a process of the user has exactly this name.
bool IsProcessRunning(const std::string& name);
