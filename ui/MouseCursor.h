#pragma once

namespace ui {

// The toolkit's cursor shapes; values above 6 set no cursor.
enum MouseCursor : int {
    ArrowCursor = 0,
    BusyCursor = 1,
    TextCursor = 2,
    ResizeLeftRightCursor = 3,
    ResizeUpDownCursor = 4,
    PointingHandCursor = 5,
    ClosedHandCursor = 6,
};

} // namespace ui
