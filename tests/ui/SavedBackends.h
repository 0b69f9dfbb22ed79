#pragma once
// The toolkit's backends and hooks as they were when made, put back when it
// goes: for tests that install the platform's backends in the one test
// process that all window tests share.
#include "ui/Application.h"
#include "ui/InputState.h"
#include "ui/NativeWindow.h"
#include "ui/UIX.h"
#include "ui/WaitCursor.h"
#include "ui/Window.h"
#include "ui/WindowPlacement.h"

namespace uitest {

class SavedBackends
{
public:
    SavedBackends()
        : maker(ui::NativeWindow::setMaker({})), input(SetInputStateBackend({})), screens(SetScreenQueries({})),
          cursor(WaitCursor::setBackend({})), shell(SetAppShell({})), keys(ui::Window::setWindowKeyHook({})),
          base(BaseSizeUIX())
    {
        restore();
    }
    ~SavedBackends() { restore(); }
    SavedBackends(const SavedBackends&) = delete;
    SavedBackends& operator=(const SavedBackends&) = delete;

private:
    void restore()
    {
        ui::NativeWindow::setMaker(maker);
        SetInputStateBackend(input);
        SetScreenQueries(screens);
        WaitCursor::setBackend(cursor);
        SetAppShell(shell);
        ui::Window::setWindowKeyHook(keys);
        SetBaseSizeUIX(base);
    }

    ui::NativeWindow::Maker maker;
    InputStateBackend input;
    ScreenQueries screens;
    WaitCursor::Backend cursor;
    AppShell shell;
    ui::Window::WindowKeyHook keys;
    ui::Size base;
};

} // namespace uitest
