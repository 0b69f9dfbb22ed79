#pragma once
// The toolkit's menu of the open document windows: one numbered entry per
// window (the active one checked) that brings it to the front, then "Close
// All Windows" and "Close All Other Windows". Its entries hold window
// pointers, so it is rebuilt every time it is populated (exec does that for
// a pop-up; a menu bar's owner repopulates it when the window list changes).
#include "core/Signal.h"
#include "ui/Menu.h"

class WindowMenu : public ui::Menu, public Connector
{
public:
    WindowMenu() = default;
    ~WindowMenu() override;

    void populate() override;
};
