#pragma once
// Keeping windows on the screens. The screen queries come from the platform
// layer (SetScreenQueries); until it installs them every point counts as on
// a screen.
#include "ui/Geometry.h"
#include "ui/WindowId.h"

#include <functional>
#include <optional>

struct ScreenQueries
{
    std::function<bool(ui::Point)> isPointOffScreen;  // IsPointOffScreen
    std::function<ui::Rect(WindowId)> workspaceRect;  // GetWorkspaceRect of a window
    std::function<bool(WindowId, ui::Point)> isPointOffMonitor; // IsPointOffMonitor
    // Mac_CascadeWindow: the run's first window cascaded goes to the point
    // when one is given, and the cascade goes on from there.
    std::function<void(WindowId, std::optional<ui::Point>)> cascadeWindow;
};
// Installs the queries and returns the previous.
ScreenQueries SetScreenQueries(ScreenQueries queries);
// The installed queries (empty members: every point on screen and on the
// window's monitor, no cascading).
const ScreenQueries& GetScreenQueries();

// The point unchanged when some screen holds it; otherwise its x, or its y,
// or both replaced by the left or top edge of the usable area of the
// window's screen, the first of these that lies on a screen.
ui::Point FixOffScreenPoint(WindowId window, ui::Point p);

// The frame moved and, where it must, shrunk so that it lies whole inside
// the area: no side longer than the area's, no edge past the area's. An
// empty area (no screen) leaves the frame as it is.
ui::Rect FitRectInside(ui::Rect frame, ui::Rect area);
