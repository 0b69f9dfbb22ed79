#pragma once
// Shared helpers of the platform tests: a display with the platform's
// backends installed, a window that records what reaches it, GLib pumping,
// synthetic GDK events, xdotool and screenshots.
#include "platform/AppShell.h"
#include "platform/EventTranslation.h"
#include "tests/support/EventLimit.h"
#include "ui/Window.h"

#include <chrono>
#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>

// Xlib's display, declared here so that this header brings none of Xlib's
// macros into the tests that include it.
struct _XDisplay;

namespace pt {

// Starts Xvfb if needed and installs the platform's backends; false (the
// test then skips) when there is no display.
bool setUp();

// Runs the GLib main context for the duration.
void pump(std::chrono::milliseconds duration);
// Runs it until done() holds or the limit passes; returns done().
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
// The same with the GUI task queue run as well (CoreApp::processTasks);
// the limit testsupport::kEventLimit unless given.
bool pumpTasksUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = testsupport::kEventLimit);

class RecordingWindow : public ui::Window
{
public:
    explicit RecordingWindow(WindowId parent = nullptr) : ui::Window(parent) {}
    RecordingWindow(WindowId parent, int kind) : ui::Window(parent, kind) {}

    std::vector<std::string> log;
    bool refuseClose = false;
    int closeRequests = 0;

    void onChar(const CharEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onKeyUp(const KeyEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onContextMenu(const MouseEvent& e) override;
    void onInstanceData(const std::string& data) override;
    void onDropText(std::string_view text) override;
    bool onCloseWindow() override;
};

GdkEventKey keyEvent(GdkEventType type, guint keyval, guint state = 0);
GdkEventButton buttonEvent(GdkEventType type, guint button, double x, double y, guint32 time, guint state = 0);

// Runs xdotool with the arguments and waits for it, pumping GLib meanwhile;
// false when it failed or had not ended within testsupport::kEventLimit.
bool xdotool(const std::vector<std::string>& args);

// Starts xdotool and returns at once (for input into a menu or dialog whose
// nested loop the caller is running in).
void xdotoolAsync(const std::vector<std::string>& args);

// Moves the X keyboard focus to the toplevel's native window, or to none
// (no window of the program active), with the time stamp GDK uses itself.
void setKeyboardFocus(GtkWidget* toplevel);

// Gives the keyboard focus to no window: the keys go to the window under
// the pointer, as when the X server starts.
void letKeysFollowThePointer();

// Gives the toplevel the keyboard focus and pumps (GLib and the
// application's tasks) until `active` says the window took it, asking again
// now and then: on a loaded machine the first request may come before the
// server shows the window.
bool focusUntilActive(GtkWidget* toplevel, const std::function<bool()>& active,
                      std::chrono::milliseconds limit = testsupport::kEventLimit);

// The place of a toplevel in the X stacking order (higher is nearer the
// top): of the window itself, or under a window manager of the frame it put
// the window in; -1 when there is no such window.
int stackingPlace(GtkWidget* toplevel);
// The same for an X window of any client.
int stackingPlaceOf(unsigned long xwindow);

// Whether the X input focus is on the toplevel's native window or a window
// inside it.
bool hasInputFocus(GtkWidget* toplevel);

// Asks the window manager, on the connection given, for the frame of a
// window it does not manage yet and waits for its answer: it has then
// handled every request that reached it before (a raise, a close asked of
// it), and sent what they made it send. False when it did not answer.
bool windowManagerCaughtUp(_XDisplay* x);

// Clicks the first row of the tree view with the X pointer, as a user does,
// and again while the tree view has not taken the keyboard focus (a list
// still busy with what it shows may miss the first click); true once it
// has it.
bool clickFirstRow(GtkTreeView* tree);

// Saves the window's pixels as the screenshot <name> (tests/support/Screenshot.h).
void screenshot(GtkWidget* window, const std::string& name);

} // namespace pt
