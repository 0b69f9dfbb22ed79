#pragma once
// A dialog window: it runs modally, as a sheet or modeless and ends with a
// result (1 OK, 2 Cancel). (Running and ending join it with the dialogs.)
#include "ui/Window.h"

namespace ui {

class Dialog : public Window
{
public:
    explicit Dialog(WindowId parent = nullptr) : Window(parent, DialogWindow) {}

    // Whether the dialog may close with the result; true by default.
    virtual bool done(int) { return true; }
};

} // namespace ui
