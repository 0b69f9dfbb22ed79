#pragma once
// Opaque handles of a native window and of a native view, passed between the
// toolkit and the platform layer. Null stands for none.

struct WindowId__;
struct WidgetId__;

using WindowId = WindowId__*;
using WidgetId = WidgetId__*;
