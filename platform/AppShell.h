#pragma once
// The application shell on GTK: starts the toolkit, drains the GUI task
// queue every 16 ms while the main loop runs, runs the main loop, turns the
// launch, open-file and terminate requests into calls of the application,
// and keeps the lists of all windows and of the main (document) windows.
#include "core/Vector.h"
#include "ui/WindowId.h"

#include <string>

namespace ui {
class Window;
}

// Opens the display (X11 only) and initialises GTK once; false when there
// is no display.
bool PlatformInitGtk();
// Installs the platform's backends into the toolkit (window maker, input
// state, screen queries, window keys, the application shell hooks) and
// AppProcessNativeEvents as the native-events step of
// CoreApp::repeatProcessEvents. Safe to call more than once.
void InstallPlatformBackends();

// Starts the shell: the GTK set-up, the light theme, the UI unit, the colour
// notice, the 16 ms task timer, the handling of SIGTERM and SIGINT, which
// quit through AppRequestQuit, of the desktop's close requests for main
// windows beneath a background run (kept until the runs have ended, once
// per window; a run whose dialog lies over the window is asked to cancel),
// and of the input into windows beneath a modal dialog (dropped; a key
// press or a click brings the dialog in front).
void AppInit();
// Removes the task timer.
void AppShutdown();
// Runs the main loop until it is stopped (see the launch steps in the source).
void AppModalLoop();
// Asks every main window to close (hides the undecorated ones).
void AppQuit();
// Quit as soon as it can run: at once, or, while the program starts, a
// modal dialog runs or a background run under a progress dialog is under
// way, once that is over; those runs are asked to cancel, as their Cancel
// buttons do.
void AppRequestQuit();
// Runs the main loop once for at most 16 ms: what arrives before then is
// handled, due timers (the task timer among them) fire.
void AppProcessNativeEvents();

qv::vector<ui::Window*> AppWindows();
qv::vector<ui::Window*> AppMainWindows();
// The native window a dialog made without a parent takes as its parent
// (ui::DialogPrivate::autoParent).
WindowId AutoParentWindowId();

// Requests of the desktop, as the shell answers them.
// A file to open: refused (false) when the path holds "-psn_"; stored for
// AppShellFilename while launching; afterwards handed to the current main
// window's onInstanceData by a task (dropped without a main window).
bool AppOpenFileRequest(const std::string& path);
// A request to terminate: quits unless a modal dialog runs. Never ends the
// process by itself.
void AppTerminateRequest();
// True between the start of the main loop and the end of launching.
bool AppIsLaunching();

// Used by the native windows.
void AppRegisterWindow(ui::Window* window, bool mainWindow);
// Takes the window off both lists; taking the last main window off stops
// the main loop.
void AppUnregisterWindow(ui::Window* window);
