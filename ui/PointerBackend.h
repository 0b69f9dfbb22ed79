#pragma once
// The pointer services of the toolkit: where the pointer is, on the screen
// and inside a native list's rows, moving, hiding and showing it, and the
// usable area of a screen. The platform layer installs them at start-up;
// tests install fakes. Without them the pointer stays at the origin of an
// empty screen and is over no list.
#include "ui/Geometry.h"

#include <functional>
#include <optional>

namespace ui {

struct PointerBackend
{
    std::function<Point()> mousePos;
    std::function<void(Point)> moveMouse;
    std::function<void(bool)> showMouse;
    // Whether the pointer is shown; shown when the backend cannot say.
    std::function<bool()> mouseVisible;
    // The usable area of the screen holding the point.
    std::function<Rect(Point)> workspaceRect;
    // The pointer in the coordinates of a native list's rows, given the
    // list's viewport handle; no value when it cannot say.
    std::function<std::optional<Point>(void* viewport)> pointerInView;
};
// Installs the backend and returns the previous one.
PointerBackend SetPointerBackend(PointerBackend backend);
const PointerBackend& GetPointerBackend();

} // namespace ui
