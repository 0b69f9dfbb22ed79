/*
 * Holds one program-wide set of services, through which drags are forwarded; without a startDrag
 * function a drag request does nothing.
 */
#include "editor/ControlServices.h"

#include <utility>

namespace {
ControlServices g_services;
} // namespace

ControlServices SetControlServices(ControlServices services)
{
    return std::exchange(g_services, std::move(services));
}

void ControlStartDrag(ui::Widget* source, ui::Size size, const std::vector<ControlServices::PaintFn>& items,
                      Color background)
{
    if (g_services.startDrag)
        g_services.startDrag(source, size, items, background);
}
