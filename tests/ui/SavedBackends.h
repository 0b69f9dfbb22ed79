#pragma once
// The toolkit's backends and hooks as a test found them (native windows,
// input state, screens, cursors, the application shell, window keys, the UI
// base size, the native-events step, the clipboard), put back when the object goes: tests
// that install the platform's own keep no global state behind. The makers of
// the native controls (text fields, lists, trees, calendars) and the
// native-widget backend are put back as well.
#include "core/CoreApp.h"
#include "platform/AppShell.h"
#include "platform/Screens.h"
#include "ui/Application.h"
#include "ui/Clipboard.h"
#include "ui/InputState.h"
#include "ui/NCalendarCtrl.h"
#include "ui/NEdit.h"
#include "ui/NListView.h"
#include "ui/NTreeView.h"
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
          base(BaseSizeUIX()), events(CoreApp::setNativeEventsStep({})), pointer(ui::SetPointerBackend({})),
          edits(ui::NEditPrivate::setMaker({})), lists(NListViewPrivate::setMaker({})),
          trees(NTreeViewPrivate::setMaker({})), calendars(NCalendarPrivate::setMaker({})),
          nwidgets(ui::SetNWidgetBackend({})), scroller(NListViewScrollerWidth()),
          clipboard(ui::SetClipboardBackend({}))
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
        ui::NEditPrivate::setMaker(edits);
        NListViewPrivate::setMaker(lists);
        NTreeViewPrivate::setMaker(trees);
        NCalendarPrivate::setMaker(calendars);
        ui::SetNWidgetBackend(nwidgets);
        NListViewScrollerWidth() = scroller;
        ui::SetClipboardBackend(clipboard);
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
    ui::NEditPrivate::Maker edits;
    NListViewPrivate::Maker lists;
    NTreeViewPrivate::Maker trees;
    NCalendarPrivate::Maker calendars;
    ui::NWidgetBackend nwidgets;
    std::function<int()> scroller;
    ui::ClipboardBackend clipboard;
};

} // namespace uitest
