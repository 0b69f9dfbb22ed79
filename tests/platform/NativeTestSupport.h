#pragma once
// Helpers of the native-control tests: a shown toolkit window and GDK key
// and button events delivered as the X server would (keys to the toplevel,
// presses to a widget's own GDK window).
#include "tests/platform/PlatformTestSupport.h"

#include <gtk/gtk.h>
#include <memory>
#include <string>

class NListView;

namespace pt {

// The GtkWindow of a toolkit window.
GtkWidget* toplevelOf(const ui::Window& w);
// Shows the window at the rect and waits until it is mapped.
bool showAt(ui::Window& w, ui::Rect r);
// A key press and release through the toplevel (as GTK routes real keys).
void sendKey(GtkWidget* toplevel, guint keyval, guint state = 0);
void sendKeyDown(GtkWidget* toplevel, guint keyval, guint state = 0);
// A button press (type GDK_BUTTON_PRESS or GDK_2BUTTON_PRESS) at a point of
// the GdkWindow, delivered to the widget that owns it.
void sendPress(GdkWindow* window, guint button, double x, double y, guint32 time, guint state = 0,
               GdkEventType type = GDK_BUTTON_PRESS);
// A press at a point of the widget (its own coordinates) handed to the
// widget's event signals.
void pressOn(GtkWidget* widget, guint button, double x, double y, guint32 time, guint state = 0,
             GdkEventType type = GDK_BUTTON_PRESS);
void sendRelease(GdkWindow* window, guint button, double x, double y, guint32 time, guint state = 0);
// The colour of a pixel of a window's screenshot (r, g, b packed as 0xRRGGBB).
unsigned pixelAt(GtkWidget* toplevel, int x, int y);
// Counts GLib warnings and criticals (GTK's failed checks, bad casts) while
// it lives.
class LogCounter
{
public:
    LogCounter();
    ~LogCounter();
    LogCounter(const LogCounter&) = delete;
    LogCounter& operator=(const LogCounter&) = delete;
    int count = 0;
    std::string last;

private:
    GLogFunc m_previous = nullptr;
    gpointer m_previousData = nullptr;
};

// A list's cell (column -1: the whole row) in its toplevel's coordinates.
GdkRectangle listCellOnToplevel(const NListView& list, GtkWidget* toplevel, int row, int column);
// Whether some pixel inside the rectangle differs from the colour by more
// than the tolerance in a channel.
bool inkIn(GtkWidget* toplevel, GdkRectangle r, unsigned colour, int tolerance = 40);
// The tool-tip window GTK shows on screen (mapped), or null.
GtkWidget* shownToolTipWindow();
// The text of the tool tip on screen, "" when none shows.
std::string shownToolTip();
// The screen rectangle of the tool tip on screen, empty when none shows.
GdkRectangle shownToolTipFrame();
// Checks a list's painting in its window: the odd row's band over the even
// row, the selected row in the selection colour (focused or not), and text
// ink inside the first two cells of the even row.
void expectListPainting(const NListView& list, GtkWidget* toplevel, int even, int odd, int selected, bool focused);

} // namespace pt
