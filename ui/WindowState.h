#pragma once
// Window geometry kept between runs in the settings section "Windows" under
// keys built from a window's persistence name: "<name>.x", ".y" (the normal
// frame's top-left corner), ".w", ".h" (its size) and ".dpi" (the window's
// device scale when stored). A stored position of (-1, -1) counts as none.
#include "ui/Geometry.h"

#include <optional>
#include <string>

namespace ui {
class Window;
}

// The point (-1, -1) that stands for no stored position.
const ui::Point& InvalidWindowPoint();

// Moves the window to the stored position (or the default) when there is one
// and it lies on the parent's monitor (any point for a window without a
// parent); otherwise centres it on its parent.
void LoadWindowPos(ui::Window& w, const std::string& name, std::optional<ui::Point> def = std::nullopt);
// Sizes the window from the stored size (default: 1024 x 768 UI units), then
// centres it on its parent or, without a parent, cascades it: the run's
// first window cascaded comes back at the stored position, kept on a screen,
// and the windows after it cascade from there.
void LoadWindowSize(ui::Window& w, const std::string& name, std::optional<ui::Size> def = std::nullopt);
// With a stored position: moves there, then sizes; otherwise sizes and
// centres on the parent.
void LoadWindowState(ui::Window& w, const std::string& name, std::optional<ui::Size> def = std::nullopt);
// Writes the normal frame (truncated to whole pixels) and the device scale.
void StoreWindowState(ui::Window& w, const std::string& name);
