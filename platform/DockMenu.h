#pragma once
// The Dock menu of the platform this program comes from. Linux desktops have
// no such menu: the model is kept (and populated) but nothing native is
// built from it.
#include "ui/Menu.h"

#include <functional>

class DockMenu : public ui::Menu
{
public:
    DockMenu() : ui::Menu(ModelOnly{}) {}
    // Only the model: no native menu is made.
    void populate() override;
};

// Creates the process-wide Dock menu at the first call and lets `fill` add
// its items. An empty `fill` is a programming error (asserted) and adds
// nothing.
void Mac_SetDockMenu(std::function<void(ui::Menu&)> fill);
// The process-wide Dock menu, or null before the first Mac_SetDockMenu.
DockMenu* GetDockMenu();
