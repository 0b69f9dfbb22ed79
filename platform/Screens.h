#pragma once
// Screens, window frames, the pointer and cursor shapes. Screen coordinates
// are X11's: origin at the top-left corner of the whole screen, y downward,
// so they need no conversion for the toolkit.
#include "ui/Geometry.h"
#include "ui/MouseCursor.h"
#include "ui/WindowId.h"

#include <gtk/gtk.h>
#include <optional>

// The height of the first monitor; 0 without one.
int mac_mainScreenHeight();
// No monitor holds the point.
bool IsPointOffScreen(ui::Point p);
// The monitor holding the point (none counts) is not the window's.
bool IsPointOffMonitor(WindowId window, ui::Point p);
// The work area of the monitor holding the point, else of the primary one;
// empty at the origin without monitors.
ui::Rect GetWorkspaceRect(ui::Point p);
// The work area of the window's monitor; the primary one's for a null window.
ui::Rect GetWorkspaceRect(WindowId window);

// The frame, decoration included, rounded down to whole pixels.
ui::Rect GetWindowRect(WindowId window);
// The frame of a shown window that its manager holds neither maximised nor
// full screen; none while the server's size of the window is not yet the
// one this program has been told of (a change under way).
std::optional<ui::Rect> GetNormalWindowRect(WindowId window);
// Places the frame: its top-left corner kept on a screen, pixel-aligned.
void SetWindowRect(WindowId window, ui::Rect r);
// Moves the frame's top-left corner (kept on a screen).
void SetWindowPoint(WindowId window, ui::Point p);
// Places the window at the cascade point and returns the next one. The
// run's first window cascaded goes to `first` instead, when given (kept on
// a screen as SetWindowPoint keeps it), and the next one cascades from
// there.
ui::Point Mac_CascadeWindow(WindowId window, std::optional<ui::Point> first = std::nullopt);

// Screen coordinates into a view's coordinates and back.
ui::Point FromScreen(WidgetId view, ui::Point p);
ui::Point ToScreen(WidgetId view, ui::Point p);
// The same for a rect: its corner is converted, its size kept.
ui::Rect FromScreen(WidgetId view, ui::Rect r);
ui::Rect ToScreen(WidgetId view, ui::Rect r);
// The top-left corner of a widget's area in screen coordinates.
ui::Point ClientOrigin(GtkWidget* widget);

ui::Point GetMousePos();
void MoveMouse(ui::Point p);
// Hides or shows the pointer on the whole screen; repeated calls with the
// same value do nothing (no nesting). While it is hidden, presses are not
// dispatched.
void ShowMouse(bool show);
bool IsMouseVisible();
// Sets the cursor of the toolkit windows; values above 6 set nothing.
void SetCursor(ui::MouseCursor cursor);
// The name of the cursor set last ("default" at start).
const char* CurrentCursorName();
// While disabled, the window's cursor is left as it is.
void Mac_EnableCursorRects(WindowId window, bool enable);

// The screen queries of the toolkit's window placement, and SetCursor as
// the toolkit's cursor backend.
void InstallScreenQueries();
