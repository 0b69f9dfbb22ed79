#pragma once
// The toolkit's backends and hooks as a test found them (native windows,
// input state, screens, cursors, the application shell, window keys, the UI
// base size, the native-events step), put back when the object goes: tests
// that install the platform's own keep no global state behind.
#include "core/CoreApp.h"
#include "platform/AppShell.h"
#include "platform/Screens.h"
#include "ui/Application.h"
#include "ui/InputState.h"
#include "ui/NativeWindow.h"
#include "ui/UIX.h"
#include "ui/PointerBackend.h"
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
          base(BaseSizeUIX()), events(CoreApp::setNativeEventsStep({})), pointer(ui::SetPointerBackend({}))
    {
        restore();
    }
    ~SavedBackends() { restore(); }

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
        CoreApp::setNativeEventsStep(events);
        ui::SetPointerBackend(pointer);
    }

    ui::NativeWindow::Maker maker;
    InputStateBackend input;
    ScreenQueries screens;
    WaitCursor::Backend cursor;
    AppShell shell;
    ui::Window::WindowKeyHook keys;
    ui::Size base;
    CoreApp::NativeEventsStep events;
    ui::PointerBackend pointer;
};

} // namespace uitest
