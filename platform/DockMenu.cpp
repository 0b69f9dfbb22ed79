/*
 * Holds one menu in a function-local static; each Mac_SetDockMenu call hands that same object to
 * fill, without emptying it first, and then populates it.
 */
#include "platform/DockMenu.h"

#include <cassert>
#include <memory>

namespace {
std::unique_ptr<DockMenu>& dockMenu()
{
    static std::unique_ptr<DockMenu> menu;
    return menu;
}
} // namespace

void DockMenu::populate()
{
}

void Mac_SetDockMenu(std::function<void(ui::Menu&)> fill)
{
    assert(fill && "Mac_SetDockMenu needs a fill function");
    if (!dockMenu())
        dockMenu() = std::make_unique<DockMenu>();
    if (fill)
        fill(*dockMenu());
    dockMenu()->populate();
}

DockMenu* GetDockMenu()
{
    return dockMenu().get();
}
