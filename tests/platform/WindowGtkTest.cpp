// Toolkit windows on GTK under Xvfb: dialogs and their keys, modal loops,
// pop-ups above a modal dialog, native focus, repaint requests from threads,
// the splash screen, lifecycle and window state.
#include "core/CoreApp.h"
#include "core/ResourceBuffer.h"
#include "platform/CairoPainter.h"
#include "platform/AppShell.h"
#include "platform/NativeMenu.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "ui/InputState.h"
#include "platform/SplashScreen.h"
#include "tests/platform/OtherProgramWindow.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/RecordingPainter.h"
#include "tests/ui/AppScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/XProperties.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/Layout.h"
#include "ui/NWidget.h"
#include "ui/PopupWindow.h"
#include "ui/Widget.h"
#include "ui/WindowPrivate.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#define NEED_DISPLAY()                                                                                                 \
    if (!pt::setUp())                                                                                                  \
    GTEST_SKIP() << "no X display"

namespace {

using uitest::AppScope;

NativeWindowGtk& gtkOf(const ui::Window& w) { return dynamic_cast<NativeWindowGtk&>(*w.d_func()->native); }

void pressKey(ui::Window& w, guint keyval)
{
    TranslateKeyDown(w, pt::keyEvent(GDK_KEY_PRESS, keyval));
    TranslateKeyUp(w, pt::keyEvent(GDK_KEY_RELEASE, keyval));
}

bool shown(const ui::Window& w) { return gtk_widget_get_mapped(gtkOf(w).window()); }

} // namespace

TEST(WindowGtk, DialogKeysAndModalRuns)
{
    NEED_DISPLAY();
    AppScope scope;
    {
        ui::Dialog d("Modeless");
        pressKey(d, GDK_KEY_Return); // before the first show
        d.showModeless();
        pt::pumpUntil([&] { return shown(d); }, std::chrono::seconds(2));
        pressKey(d, GDK_KEY_Return);
        EXPECT_FALSE(d.isDismissed());
        pressKey(d, GDK_KEY_Escape);
        EXPECT_TRUE(d.isDismissed());
        EXPECT_FALSE(d.isWindowVisible());
    }
    {
        ui::Dialog d("Modal");
        CoreApp::post([&] { pressKey(d, GDK_KEY_Return); });
        EXPECT_EQ(d.doModal(), 1);
    }
    {
        // A task posted from a worker runs while the dialog is modal.
        ui::Dialog d("Worker");
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            CoreApp::post([&] { d.endModal(3); });
        });
        EXPECT_EQ(d.doModal(), 3);
        worker.join();
    }
    {
        // The close box of a sheet: the completion gets 2, then it ends with 2.
        ui::Window parent;
        parent.showWindow(true);
        auto* d = new ui::Dialog("Sheet", parent.windowId());
        d->setAutoDelete();
        std::vector<int> results;
        d->beginModal([&](int r) { results.push_back(r); });
        EXPECT_TRUE(parent.isModalChildRunning());
        const auto before = LeakDetector<ui::Window>::counter.load();
        gtk_window_close(GTK_WINDOW(gtkOf(*d).window()));
        pt::pumpUntil([&] { return LeakDetector<ui::Window>::counter.load() < before; }, std::chrono::seconds(2));
        CoreApp::runPendingTasks();
        EXPECT_EQ(results, (std::vector<int>{2}));
        EXPECT_EQ(LeakDetector<ui::Window>::counter.load(), before - 1); // deleted by its task
        EXPECT_FALSE(parent.isModalChildRunning());
    }
}

TEST(WindowGtk, PopupTakesClicksAboveARunningModalDialog)
{
    NEED_DISPLAY();
    AppScope scope;
    struct Popup : ui::PopupWindow
    {
        using ui::PopupWindow::PopupWindow;
        int presses = 0;
        void onMouseDown(const MouseEvent& e) override
        {
            ++presses;
            ui::PopupWindow::onMouseDown(e);
        }
    };
    ui::Dialog d("Modal");
    d.setWindowRect({100, 100, 400, 300});
    int presses = -1;
    CoreApp::post([&] {
        Popup popup(d);
        popup.setWindowRect({600, 500, 120, 80});
        popup.showWindow(true);
        pt::pumpUntil([&] { return shown(popup) && shown(d); }, testsupport::kEventLimit);
        pt::pump(std::chrono::milliseconds(100));
        pt::xdotool({"mousemove", "650", "530", "click", "1"});
        pt::pumpUntil([&] { return popup.presses > 0; }, testsupport::kEventLimit);
        presses = popup.presses;
        d.endModal(2);
    });
    EXPECT_EQ(d.doModal(), 2);
    EXPECT_EQ(presses, 1);
}

// The pop-up opens over its shown parent, as pop-ups do. (A pop-up shown
// before its parent loses the keyboard focus to the parent when that shows,
// and a pop-up that loses the focus closes.)
TEST(WindowGtk, LastMainWindowStopsTheLoopWhileAPopupIsOpen)
{
    NEED_DISPLAY();
    AppScope scope;
    struct Delegate : ApplicationDelegate
    {
        ui::PopupWindow* popup = nullptr;
        bool popupActive = false;
        ui::Window* createWindow() override
        {
            auto* w = new ui::Window;
            popup = new ui::PopupWindow(*w);
            CoreApp::post([this, w] {
                pt::pumpUntil([&] { return shown(*w) && w->isWindowActivated(); }, std::chrono::seconds(2));
                popup->showWindow(true);
                pt::pumpUntil([&] { return shown(*popup) && popup->isWindowActivated(); }, testsupport::kEventLimit);
                popupActive = popup->isWindowActivated();
                w->closeWindow();
            });
            return w;
        }
    } delegate;
    const auto before = LeakDetector<ui::Window>::counter.load();
    scope.app->setDelegate(&delegate);
    scope.app->exec();
    ASSERT_NE(delegate.popup, nullptr);
    EXPECT_TRUE(delegate.popupActive);
    EXPECT_TRUE(delegate.popup->isWindowVisible());
    EXPECT_EQ(scope.app->popup(), delegate.popup);
    CoreApp::runPendingTasks(); // the auto-delete main window goes
    EXPECT_EQ(LeakDetector<ui::Window>::counter.load(), before + 1);
    delete delegate.popup;
    EXPECT_EQ(LeakDetector<ui::Window>::counter.load(), before);
    scope.app->setDelegate(nullptr);
}

// The other order: a pop-up shown before its parent closes when the parent,
// shown next, takes the keyboard focus.
TEST(WindowGtk, PopupClosesWhenItsParentTakesTheFocus)
{
    NEED_DISPLAY();
    AppScope scope;
    ui::Window w;
    w.setWindowRect({100, 100, 300, 200});
    ui::PopupWindow popup(w);
    popup.setWindowRect({150, 150, 100, 60});
    std::vector<bool> shownLog;
    popup.shown.connect([&](bool s) { shownLog.push_back(s); });
    popup.showWindow(true);
    pt::pumpUntil([&] { return popup.isWindowActivated(); }, testsupport::kEventLimit);
    ASSERT_TRUE(popup.isWindowActivated());
    EXPECT_EQ(scope.app->popup(), &popup);
    w.showWindow(true);
    pt::pumpUntil([&] { return !popup.isWindowVisible(); }, testsupport::kEventLimit);
    EXPECT_FALSE(popup.isWindowVisible());
    EXPECT_EQ(scope.app->popup(), nullptr);
    EXPECT_EQ(shownLog, (std::vector<bool>{true, false}));
}

namespace {
// A native widget made of a GtkEntry in the window's controls layer.
class EntryWidget : public ui::NWidget
{
public:
    EntryWidget(ui::Window& w, int flags, std::vector<std::string>& log) : log(&log)
    {
        entry = gtk_entry_new();
        gtk_fixed_put(GTK_FIXED(NativeControlsOf(w)), entry, 10, 10);
        gtk_widget_show(entry);
        d_func()->window = &w;
        d_func()->setNWidget(this, reinterpret_cast<WidgetId>(entry));
        setFlags(flags);
        focusChanged.connect([this](bool f) { this->log->push_back(f ? "focus(true)" : "focus(false)"); });
    }
    void onSetFocus() override { log->push_back("setfocus"); }
    void onKillFocus() override { log->push_back("killfocus"); }
    void onDestroy() override { log->push_back("destroy"); }

    GtkWidget* entry;
    std::vector<std::string>* log;
};

class FocusProbe : public ui::Widget
{
public:
    FocusProbe(ui::Window& w, std::vector<std::string>& log) : ui::Widget(w), log(&log) {}
    void onKillFocus() override { log->push_back("toolkit killfocus"); }
    std::vector<std::string>* log;
};
} // namespace

TEST(WindowGtk, NativeFocusScripts)
{
    NEED_DISPLAY();
    std::vector<std::string> log;
    ui::Window w;
    w.setWindowRect({50, 50, 300, 200});
    w.showWindow(true);
    FocusProbe probe(w, log);
    EntryWidget field(w, 0, log);
    EntryWidget editor(w, ui::NWidget::InPlaceEditor, log);
    pt::pumpUntil([&] { return shown(w); }, std::chrono::seconds(2));

    w.setFocusWidget(&probe);
    log.clear();
    gtk_widget_grab_focus(field.entry); // into the text field
    EXPECT_EQ(log, (std::vector<std::string>{"toolkit killfocus", "setfocus", "focus(true)"}));
    EXPECT_EQ(w.focusWidget(), nullptr);
    EXPECT_TRUE(field.isFocused());
    EXPECT_EQ(w.anyFocusWidget(), std::optional<ui::AnyWidget>(ui::AnyWidget(&field)));

    log.clear();
    gtk_widget_grab_focus(ContentViewOf(w)); // back to the paint view
    EXPECT_EQ(log, (std::vector<std::string>{"killfocus", "focus(false)"}));

    gtk_widget_grab_focus(editor.entry);
    log.clear();
    gtk_widget_grab_focus(ContentViewOf(w)); // the in-place editor ends
    EXPECT_EQ(log, (std::vector<std::string>{"destroy"}));
}

TEST(WindowGtk, ViewHostedWindowsFollowTheFocusOfTheirHost)
{
    NEED_DISPLAY();
    AppScope scope;
    {
        // In a foreign toplevel: the focus moving into the hosted window
        // closes the open pop-up; moves elsewhere in the host do not.
        GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* hostBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* other = gtk_entry_new();
        gtk_box_pack_start(GTK_BOX(hostBox), other, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(top), hostBox);
        gtk_window_move(GTK_WINDOW(top), 420, 60);
        gtk_window_set_default_size(GTK_WINDOW(top), 300, 200);
        gtk_widget_show_all(top);
        {
            ui::ViewWindow v(reinterpret_cast<WidgetId>(hostBox));
            ui::Window owner;
            owner.setWindowRect({50, 50, 300, 200});
            owner.showWindow(true);
            ui::PopupWindow popup(owner);
            popup.setWindowRect({80, 80, 100, 60});
            popup.showWindow(true);
            pt::pumpUntil([&] { return shown(popup); }, testsupport::kEventLimit);
            ASSERT_EQ(scope.app->popup(), &popup);
            gtk_widget_grab_focus(other);
            EXPECT_EQ(scope.app->popup(), &popup);
            gtk_widget_grab_focus(ContentViewOf(v));
            EXPECT_EQ(scope.app->popup(), nullptr);
            EXPECT_FALSE(popup.isWindowVisible());
        }
        gtk_widget_destroy(top);
    }
    {
        // In a toolkit window: a native widget of the hosted window hears of
        // each focus change once, and only the hosted window claims it.
        std::vector<std::string> log;
        ui::Window host;
        host.setWindowRect({50, 50, 300, 200});
        host.showWindow(true);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_size_request(box, 200, 100);
        gtk_fixed_put(GTK_FIXED(NativeControlsOf(host)), box, 0, 0);
        gtk_widget_show(box);
        ui::ViewWindow v(reinterpret_cast<WidgetId>(box));
        EntryWidget field(v, 0, log);
        pt::pumpUntil([&] { return shown(host); }, std::chrono::seconds(2));
        gtk_widget_grab_focus(field.entry);
        EXPECT_EQ(log, (std::vector<std::string>{"setfocus", "focus(true)"}));
        EXPECT_EQ(v.anyFocusWidget(), std::optional<ui::AnyWidget>(ui::AnyWidget(&field)));
        EXPECT_NE(host.anyFocusWidget(), std::optional<ui::AnyWidget>(ui::AnyWidget(&field)));
        log.clear();
        gtk_widget_grab_focus(ContentViewOf(host));
        EXPECT_EQ(log, (std::vector<std::string>{"killfocus", "focus(false)"}));
    }
}

TEST(WindowGtk, ModelessDialogHidesWhileTheProgramIsInactive)
{
    NEED_DISPLAY();
    AppScope scope;
    ui::Window w;
    w.setWindowRect({100, 100, 400, 300});
    w.showWindow(true);
    ASSERT_TRUE(pt::pumpUntil([&] { return shown(w) && w.isWindowActivated(); }, std::chrono::seconds(2)));
    ui::Dialog d("Tools", w.windowId());
    d.setWindowRect({200, 150, 200, 120});
    d.showModeless();
    ASSERT_TRUE(pt::pumpUntil([&] { return shown(d); }, std::chrono::seconds(2)));
    pt::pump(std::chrono::milliseconds(100));

    pt::setKeyboardFocus(nullptr); // another program takes the focus
    EXPECT_TRUE(pt::pumpUntil([&] { return !d.isWindowVisible(); }, std::chrono::seconds(2)));
    EXPECT_TRUE(gtkOf(d).isHiddenWhileInactive());
    EXPECT_FALSE(d.isDismissed());
    pt::setKeyboardFocus(gtkOf(w).window()); // back to the program
    EXPECT_TRUE(pt::pumpUntil([&] { return d.isWindowVisible(); }, std::chrono::seconds(2)));
    pt::pump(std::chrono::milliseconds(100));
    EXPECT_TRUE(w.isWindowActivated()); // shown again without taking the focus

    // An ended dialog stays hidden whatever the focus does.
    d.endModal(2);
    EXPECT_FALSE(gtkOf(d).isHiddenWhileInactive());
    pt::setKeyboardFocus(nullptr);
    pt::pump(std::chrono::milliseconds(150));
    pt::setKeyboardFocus(gtkOf(w).window());
    pt::pump(std::chrono::milliseconds(150));
    EXPECT_FALSE(d.isWindowVisible());
}

namespace {
// Clicks the point of the window's client area with the X pointer.
bool clickAt(const ui::Window& w, ui::Point p)
{
    const ui::Point at = w.toScreen(p);
    return pt::xdotool({"mousemove", std::to_string(static_cast<int>(at.x)), std::to_string(static_cast<int>(at.y)),
                        "click", "1"});
}

int charsIn(const std::vector<std::string>& log)
{
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("char ", 0) == 0; }));
}

std::string textOf(const EntryWidget& field) { return gtk_entry_get_text(GTK_ENTRY(field.entry)); }
} // namespace

// With no window manager the program raises the window clicked and gives it
// the keyboard focus itself. A click into the visible part of a window behind
// another makes it the active window on top, the click does there what it
// does, and the keys typed next reach what was clicked: the window's view, or
// a text field of it while another field had the focus when it was left.
// Also while no window holds the focus (as the server starts) and the keys
// follow the pointer: GTK then counts the window under it active, and the
// click brings it to the top.
TEST(WindowGtk, ClickIntoAWindowBehindMakesItActiveOnTop)
{
    NEED_DISPLAY();
    AppScope scope;
    struct Case
    {
        const char* into;
        bool field; // else the window's view
        ui::Point at; // in the window behind, left of the front window
        bool keysFollowPointer; // no window holds the focus before the click
    };
    for (const Case& c : {Case{"view", false, {40, 250}, false}, Case{"text field", true, {30, 22}, false},
                          Case{"view with the keys following the pointer", false, {40, 250}, true}}) {
        SCOPED_TRACE(c.into);
        std::vector<std::string> fieldLog;
        pt::RecordingWindow back, front;
        back.setWindowRect({100, 100, 400, 300});
        front.setWindowRect({260, 160, 400, 300});
        EntryWidget field(back, 0, fieldLog), other(back, 0, fieldLog);
        gtk_fixed_move(GTK_FIXED(NativeControlsOf(back)), other.entry, 10, 100);
        GtkWidget* backTop = gtkOf(back).window();
        GtkWidget* frontTop = gtkOf(front).window();
        back.showWindow(true);
        ASSERT_TRUE(pt::focusUntilActive(backTop, [&] { return shown(back) && back.isWindowActivated(); }));
        gtk_widget_grab_focus(other.entry);
        front.showWindow(true);
        ASSERT_TRUE(
            pt::focusUntilActive(frontTop, [&] { return front.isWindowActivated() && !back.isWindowActivated(); }));
        ASSERT_GT(pt::stackingPlace(frontTop), pt::stackingPlace(backTop));
        if (c.keysFollowPointer) {
            pt::letKeysFollowThePointer();
            const ui::Point over = back.toScreen(c.at);
            ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(static_cast<int>(over.x)),
                                     std::to_string(static_cast<int>(over.y))}));
            ASSERT_TRUE(pt::pumpTasksUntil([&] { return back.isWindowActivated(); }));
        }
        back.log.clear();

        ASSERT_TRUE(clickAt(back, c.at));
        EXPECT_TRUE(pt::pumpTasksUntil([&] { return back.isWindowActivated(); })) << "the window clicked is not active";
        // With the keys following the pointer the focus stays as it is.
        EXPECT_EQ(pt::hasInputFocus(backTop), !c.keysFollowPointer);
        EXPECT_FALSE(front.isWindowActivated());
        EXPECT_GT(pt::stackingPlace(backTop), pt::stackingPlace(frontTop)) << "the window clicked is not on top";
        if (!c.field) {
            EXPECT_TRUE(std::any_of(back.log.begin(), back.log.end(),
                                    [](const std::string& l) { return l.rfind("down 1 ", 0) == 0; }))
                << "the press did not reach the view";
        }

        ASSERT_TRUE(pt::xdotool({"type", "--delay", "20", "ok"}));
        pt::pumpTasksUntil([&] { return c.field ? textOf(field) == "ok" : charsIn(back.log) == 2; });
        EXPECT_EQ(textOf(field), c.field ? "ok" : "");
        EXPECT_EQ(charsIn(back.log), c.field ? 0 : 2);
        EXPECT_EQ(textOf(other), "");
        EXPECT_EQ(charsIn(front.log), 0);
    }
}

// A modeless dialog floats above the window clicked under it: on a bare
// server and under a window manager that raises the window clicked.
TEST(WindowGtk, ModelessDialogStaysAboveTheWindowClicked)
{
    const bool managed = testsupport::runsUnderWindowManager();
    SCOPED_TRACE(managed ? "under openbox" : "bare X server");
    NEED_DISPLAY();
    AppScope scope;
    pt::RecordingWindow w;
    w.setWindowRect({100, 100, 400, 300});
    GtkWidget* windowTop = gtkOf(w).window();
    w.showWindow(true);
    ASSERT_TRUE(pt::focusUntilActive(windowTop, [&] { return shown(w) && w.isWindowActivated(); }));
    ui::Dialog d("Tools", w.windowId());
    d.setWindowRect({300, 150, 200, 120});
    GtkWidget* dialogTop = gtkOf(d).window();
    d.showModeless();
    ASSERT_TRUE(pt::focusUntilActive(dialogTop, [&] { return shown(d) && d.isWindowActivated(); }));

    ASSERT_TRUE(clickAt(w, {40, 40}));
    EXPECT_TRUE(pt::pumpTasksUntil([&] { return w.isWindowActivated(); })) << "the window clicked is not active";
    EXPECT_GT(pt::stackingPlace(dialogTop), pt::stackingPlace(windowTop));
    EXPECT_TRUE(d.isWindowVisible());
    d.endModal(2);
}

// A click into a window behind a modal dialog or sheet of the program leaves
// the keyboard focus with the dialog, which stays on top.
TEST(WindowGtk, ClickUnderAModalDialogLeavesTheFocusWithIt)
{
    NEED_DISPLAY();
    AppScope scope;
    struct TypedDialog : ui::Dialog
    {
        using ui::Dialog::Dialog;
        std::string typed;
        void onChar(const CharEvent& e) override { typed += static_cast<char>(e.ch); }
    };
    for (const bool sheet : {false, true}) {
        SCOPED_TRACE(sheet ? "sheet" : "modal dialog");
        pt::RecordingWindow main;
        main.setWindowRect({100, 100, 500, 400});
        GtkWidget* mainTop = gtkOf(main).window();
        main.showWindow(true);
        ASSERT_TRUE(pt::focusUntilActive(mainTop, [&] { return shown(main) && main.isWindowActivated(); }));
        TypedDialog d("Modal", main.windowId());
        d.setWindowRect({250, 200, 200, 120});
        GtkWidget* dialogTop = gtkOf(d).window();
        const auto clickBehind = [&] {
            EXPECT_TRUE(pt::focusUntilActive(dialogTop, [&] { return shown(d) && d.isWindowActivated(); }));
            main.log.clear();
            EXPECT_TRUE(clickAt(main, {40, 40}));
            EXPECT_TRUE(pt::xdotool({"type", "k"}));
            EXPECT_TRUE(pt::pumpTasksUntil([&] { return !d.typed.empty(); }))
                << "the key typed after the click did not reach the dialog";
            // Any focus change the click asked the server for has come back.
            gdk_display_sync(gdk_display_get_default());
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            EXPECT_EQ(d.typed, "k");
            EXPECT_TRUE(d.isWindowActivated());
            EXPECT_TRUE(pt::hasInputFocus(dialogTop));
            EXPECT_FALSE(main.isWindowActivated());
            EXPECT_GT(pt::stackingPlace(dialogTop), pt::stackingPlace(mainTop));
            EXPECT_EQ(charsIn(main.log), 0);
            d.endModal(2);
        };
        if (sheet) {
            d.beginModal(nullptr);
            clickBehind();
        } else {
            CoreApp::post(clickBehind);
            EXPECT_EQ(d.doModal(), 2);
        }
    }
}

namespace {
// A dialog that records the keys that reach it before it answers them as
// every dialog does (Return ends a modal dialog or sheet with OK).
struct KeyedDialog : ui::Dialog
{
    using ui::Dialog::Dialog;
    std::vector<std::string> log;
    void onKeyDown(const KeyEvent& e) override
    {
        log.push_back("key " + std::to_string(e.key));
        ui::Dialog::onKeyDown(e);
    }
    void onChar(const CharEvent& e) override
    {
        log.push_back(std::string("char ") + static_cast<char>(e.ch));
        ui::Dialog::onChar(e);
    }
};
} // namespace

// While a modal dialog or sheet waits, a key pressed or a click made in
// another window of the program (another main window, the window the dialog
// lies over, a dialog beneath a second one) answers nothing, neither in the
// dialog nor in that window, whichever window holds the keyboard: it brings
// the dialog in front with the keyboard, the windows it lies over beneath
// it in their order, so that the user sees what is asked. On a bare server
// and under a window manager, which gives the keyboard to the window
// clicked.
TEST(WindowGtk, InputIntoAWindowBeneathAWaitingDialogBringsTheDialogInFront)
{
    const bool managed = testsupport::runsUnderWindowManager();
    SCOPED_TRACE(managed ? "under openbox" : "bare X server");
    NEED_DISPLAY();
    AppScope scope;
    enum class Into { Other, Owner, Outer };
    const struct
    {
        const char* name;
        bool sheet;
        bool nested; // a second modal dialog over the first
        Into into;
        bool click; // else Return, typed while that window has the keyboard
    } cases[] = {
        {"Return in another window, a modal dialog", false, false, Into::Other, false},
        {"a click into another window, a sheet", true, false, Into::Other, true},
        {"Return in the window beneath, a sheet", true, false, Into::Owner, false},
        {"Return in the dialog beneath a second one", false, true, Into::Outer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pt::RecordingWindow owner, other;
        owner.setWindowRect({100, 100, 500, 400});
        other.setWindowRect({400, 160, 500, 400});
        GtkWidget* ownerTop = gtkOf(owner).window();
        GtkWidget* otherTop = gtkOf(other).window();
        owner.showWindow(true);
        other.showWindow(true);
        ASSERT_TRUE(pt::focusUntilActive(otherTop, [&] { return shown(owner) && other.isWindowActivated(); }));
        KeyedDialog outer("Outer", owner.windowId());
        outer.setWindowRect({0, 0, 300, 200});
        KeyedDialog inner("Inner", outer.windowId());
        inner.setWindowRect({0, 0, 200, 120});
        KeyedDialog& waiting = c.nested ? inner : outer;
        GtkWidget* waitingTop = gtkOf(waiting).window();
        ui::Window& target = c.into == Into::Other ? static_cast<ui::Window&>(other)
                             : c.into == Into::Owner ? static_cast<ui::Window&>(owner)
                                                     : static_cast<ui::Window&>(outer);
        GtkWidget* targetTop = gtkOf(target).window();
        // Bottom to top: the other window, the one the dialogs lie over, the
        // dialogs.
        std::vector<GtkWidget*> order{otherTop, ownerTop, gtkOf(outer).window()};
        if (c.nested)
            order.push_back(waitingTop);
        const auto inOrder = [&] {
            for (size_t i = 1; i < order.size(); ++i)
                if (pt::stackingPlace(order[i]) <= pt::stackingPlace(order[i - 1]))
                    return false;
            return true;
        };
        const auto probe = [&] {
            EXPECT_TRUE(
                pt::focusUntilActive(waitingTop, [&] { return shown(waiting) && waiting.isWindowActivated(); }));
            waiting.log.clear();
            owner.log.clear();
            other.log.clear();
            if (c.click) {
                // The part of the other window that the window beneath leaves free.
                EXPECT_TRUE(clickAt(target, {400, 200}));
            } else {
                EXPECT_TRUE(pt::focusUntilActive(targetTop, [&] { return target.isWindowActivated(); }))
                    << "the window did not take the keyboard";
                EXPECT_TRUE(pt::xdotool({"key", "Return"}));
            }
            EXPECT_TRUE(pt::pumpTasksUntil([&] {
                return waiting.isWindowActivated() && pt::hasInputFocus(waitingTop) && inOrder();
            })) << "the dialog did not come in front with the keyboard over its windows";
            EXPECT_FALSE(waiting.isDismissed()) << "the input answered the dialog";
            EXPECT_TRUE(waiting.log.empty()) << waiting.log.front();
            EXPECT_TRUE(owner.log.empty()) << owner.log.front();
            EXPECT_TRUE(other.log.empty()) << other.log.front();
            // What is typed now is for the dialog in front.
            EXPECT_TRUE(pt::xdotool({"type", "k"}));
            EXPECT_TRUE(pt::pumpTasksUntil([&] {
                return std::find(waiting.log.begin(), waiting.log.end(), "char k") != waiting.log.end();
            })) << "the key typed next did not reach the dialog";
            waiting.endModal(2);
            if (c.nested)
                outer.endModal(2);
        };
        if (c.sheet) {
            waiting.beginModal(nullptr);
            probe();
        } else if (c.nested) {
            CoreApp::post([&] {
                CoreApp::post(probe);
                inner.doModal();
            });
            outer.doModal();
        } else {
            CoreApp::post(probe);
            outer.doModal();
        }
    }
}

// On a bare X server the keyboard focus goes to the root window when the
// window that held it closes, and the keys then follow the pointer. A click
// into a window gives it the keyboard all the same: the keys typed next
// reach what was clicked (its view, or an in-place editor, which the click
// does not end) wherever the pointer goes on to, and the window comes to
// the top.
TEST(WindowGtk, ClickAfterTheFocusedWindowClosedTakesTheKeyboard)
{
    NEED_DISPLAY();
    AppScope scope;
    struct Case
    {
        const char* into;
        bool editor; // else the window's view
        ui::Point at; // in the first window, left of the second
    };
    for (const Case& c : {Case{"view", false, {30, 200}}, Case{"in-place editor", true, {40, 22}}}) {
        SCOPED_TRACE(c.into);
        std::vector<std::string> editorLog;
        pt::RecordingWindow first, second, third;
        first.setWindowRect({100, 100, 400, 300});
        second.setWindowRect({160, 160, 400, 300});
        third.setWindowRect({220, 220, 400, 300});
        EntryWidget editor(first, ui::NWidget::InPlaceEditor, editorLog);
        for (pt::RecordingWindow* w : {&first, &second, &third})
            w->showWindow(true);
        ASSERT_TRUE(pt::focusUntilActive(gtkOf(third).window(),
                                         [&] { return shown(first) && shown(second) && third.isWindowActivated(); }));
        ::Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        const auto focusOnRoot = [x] {
            ::Window focus = None;
            int revert = 0;
            XGetInputFocus(x, &focus, &revert);
            return focus == DefaultRootWindow(x);
        };
        third.closeWindow();
        ASSERT_TRUE(pt::pumpTasksUntil([&] { return !shown(third) && focusOnRoot(); }))
            << "the focus did not go to the root window";
        first.log.clear();
        second.log.clear();
        editorLog.clear();

        ASSERT_TRUE(clickAt(first, c.at));
        EXPECT_TRUE(pt::pumpTasksUntil([&] { return pt::hasInputFocus(gtkOf(first).window()); }))
            << "the window clicked did not take the keyboard focus";
        EXPECT_TRUE(first.isWindowActivated());
        EXPECT_GT(pt::stackingPlace(gtkOf(first).window()), pt::stackingPlace(gtkOf(second).window()))
            << "the window clicked is not on top";
        if (c.editor) {
            EXPECT_TRUE(editor.isFocused());
        }

        // Over the part of the second window that the first leaves free.
        ASSERT_TRUE(pt::xdotool({"mousemove", "540", "440"}));
        ASSERT_TRUE(pt::xdotool({"type", "--delay", "20", "ok"}));
        pt::pumpTasksUntil([&] { return c.editor ? textOf(editor) == "ok" : charsIn(first.log) == 2; });
        EXPECT_EQ(textOf(editor), c.editor ? "ok" : "");
        EXPECT_EQ(charsIn(first.log), c.editor ? 0 : 2);
        EXPECT_EQ(charsIn(second.log), 0) << "the keys went to the window under the pointer";
        EXPECT_TRUE(std::find(editorLog.begin(), editorLog.end(), "destroy") == editorLog.end())
            << "the in-place editor ended";
        EXPECT_FALSE(second.isWindowActivated());
    }
}

// Under a window manager it is the manager that decides whether a click into
// a window raises it. Another program's window lies in front of part of a
// window of the program; a click into the rest of it makes it the active
// window, and with presses that only focus (openbox without Raise in the
// client's press bindings) the other window stays in front, while with
// presses that raise the window clicked comes to the front.
TEST(WindowGtk, TheWindowManagerDecidesWhetherAClickRaises)
{
    for (const bool raise : {false, true}) {
        SCOPED_TRACE(raise ? "presses raise" : "presses only focus");
        if (!testsupport::runsUnderWindowManager({raise}))
            continue;
        NEED_DISPLAY();
        AppScope scope;
        pt::RecordingWindow w;
        w.setWindowRect({100, 100, 400, 300});
        GtkWidget* top = gtkOf(w).window();
        w.showWindow(true);
        ASSERT_TRUE(pt::pumpTasksUntil([&] { return shown(w) && w.isWindowActivated(); }));
        pt::OtherProgramWindow other({300, 150, 400, 300});
        ASSERT_TRUE(pt::pumpTasksUntil([&] {
            return other.viewable() && pt::stackingPlaceOf(other.id()) > pt::stackingPlace(top)
                   && !w.isWindowActivated();
        })) << "the other program's window did not come to the front with the focus";
        w.log.clear();

        ASSERT_TRUE(clickAt(w, {40, 150}));
        const auto seen = [&](const char* what) {
            return std::any_of(w.log.begin(), w.log.end(), [&](const std::string& l) { return l.rfind(what, 0) == 0; });
        };
        EXPECT_TRUE(pt::pumpTasksUntil([&] { return seen("down 1 ") && seen("up 1 ") && w.isWindowActivated(); }))
            << "the click did not make the window active";
        // Whatever the program asked of the server and the manager is done.
        gdk_display_sync(gdk_display_get_default());
        ASSERT_TRUE(other.managerCaughtUp()) << "the window manager did not answer";
        if (raise)
            EXPECT_GT(pt::stackingPlace(top), pt::stackingPlaceOf(other.id())) << "the window clicked is not in front";
        else
            EXPECT_GT(pt::stackingPlaceOf(other.id()), pt::stackingPlace(top))
                << "the window clicked came in front of the other program's window";
    }
}

// A program asks the window manager to activate one of its windows with the
// time of the user's action that led there: by it the manager tells a
// request the user has just made from one that comes after the user went on
// elsewhere, and metacity logs a request without one as a fault of the
// program. A window shown before the user has pressed anything, a dialog
// over it, and the window again as the dialog ends: each request names a
// time.
TEST(WindowGtk, RequestsToActivateAWindowNameATime)
{
    if (!testsupport::runsUnderWindowManager())
        return;
    NEED_DISPLAY();
    AppScope scope;
    pt::OtherProgramWindow other({900, 700, 120, 80});
    ASSERT_TRUE(pt::pumpUntil([&] { return other.viewable() && other.hasKeyboard(); }, testsupport::kEventLimit));
    pt::RecordingWindow w;
    w.setWindowRect({100, 100, 400, 300});
    w.showWindow(true);
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return shown(w) && w.isWindowActivated(); }))
        << "the window shown did not become the active one";
    ui::Dialog d("Dialog", w.windowId());
    d.setWindowRect({150, 150, 200, 120});
    d.beginModal({});
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return shown(d) && d.isWindowActivated(); }))
        << "the dialog did not become the active window";
    d.endModal(ui::ResultOK);
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return w.isWindowActivated(); }))
        << "the window did not become the active one again";

    const unsigned long window = GDK_WINDOW_XID(gtk_widget_get_window(gtkOf(w).window()));
    const unsigned long dialog = GDK_WINDOW_XID(gtk_widget_get_window(gtkOf(d).window()));
    std::vector<pt::OtherProgramWindow::Activation> asked;
    ASSERT_TRUE(pt::pumpUntil(
        [&] {
            asked.clear();
            for (const auto& a : other.activations())
                if (a.window == window || a.window == dialog)
                    asked.push_back(a);
            return asked.size() >= 3;
        },
        testsupport::kEventLimit))
        << asked.size() << " requests";
    for (const auto& a : asked)
        EXPECT_NE(a.time, 0u) << "a request for the " << (a.window == window ? "window" : "dialog");
}

TEST(WindowGtk, NativeToolTipsGiveWayToTheToolkitTip)
{
    NEED_DISPLAY();
    ui::Window w;
    w.setWindowRect({50, 50, 300, 200});
    w.showWindow(true);
    pt::pumpUntil([&] { return shown(w); }, std::chrono::seconds(2));
    ui::Widget probe(w);
    probe.setTip("Level\r\n");
    probe.setRect({10, 10, 60, 20});
    NativeWindowGtk& n = gtkOf(w);
    GtkTooltip* tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    EXPECT_TRUE(n.onQueryTooltip(20, 15, tooltip));
    EXPECT_FALSE(n.onQueryTooltip(200, 150, tooltip));
    probe.setEnabled(false);
    EXPECT_FALSE(n.onQueryTooltip(20, 15, tooltip));
    probe.setEnabled(true);

    const InputStateBackend previous = SetInputStateBackend({{}, [] { return 1; }}); // left button held
    w.showTip("-3 dB", {40, 40});
    EXPECT_FALSE(n.onQueryTooltip(20, 15, tooltip));
    w.hideTip();
    EXPECT_TRUE(n.onQueryTooltip(20, 15, tooltip));
    SetInputStateBackend(previous);
    g_object_unref(tooltip);
}

TEST(WindowGtk, RepaintRequestsFromThreads)
{
    NEED_DISPLAY();
    const GLogLevelFlags oldFatal = g_log_set_always_fatal(
        static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));
    std::vector<ui::Rect> painted;
    {
        ui::Window w;
        w.setWindowRect({50, 50, 200, 100});
        w.setOverlay([&](ui::Painter&, ui::Rect dirty) { painted.push_back(dirty); });
        w.showWindow(true);
        pt::pumpUntil([&] { return shown(w) && !painted.empty(); }, std::chrono::seconds(2));
        painted.clear();
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&w, t] {
                for (int i = 0; i < 1000; ++i)
                    w.invalidateRect({static_cast<float>(i % 100), static_cast<float>(t * 10), 1, 1});
            });
        for (auto& t : threads)
            t.join();
        CoreApp::runPendingTasks();
        pt::pump(std::chrono::milliseconds(200));
        for (int t = 0; t < 8; ++t)
            for (int i = 0; i < 100; ++i) {
                const ui::Point p{static_cast<float>(i) + 0.5f, static_cast<float>(t * 10) + 0.5f};
                bool covered = false;
                for (const ui::Rect& r : painted)
                    covered = covered || (p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height);
                ASSERT_TRUE(covered) << p.x << "," << p.y;
            }
    }
    {
        // Requests queued for a window destroyed meanwhile do nothing.
        auto* w = new ui::Window;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([w] {
                for (int i = 0; i < 1000; ++i)
                    w->invalidateRect({0, 0, 5, 5});
            });
        for (auto& t : threads)
            t.join();
        CoreApp::markGuiThread();
        // The destructor drains the queue itself; requests posted after it
        // would find the liveness token expired.
        delete w;
        CoreApp::runPendingTasks();
    }
    g_log_set_always_fatal(oldFatal);
}

// A window manager maximises a window by resizing it and marking it
// maximised (_NET_WM_STATE), in either order: openbox resizes first, metacity
// marks first. Here the test's own connection does what the manager does, on
// the bare server. The frame the window comes back to is the one it had
// before, whichever came first: a quit while maximised stores it.
TEST(WindowGtk, AWindowMaximisedComesBackToItsFrameWhateverTheManagersOrder)
{
    NEED_DISPLAY();
    ::Display* x = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(x, nullptr);
    const Atom state = XInternAtom(x, "_NET_WM_STATE", False);
    const Atom maximised[] = {XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                              XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
    for (const bool resizeFirst : {true, false}) {
        SCOPED_TRACE(resizeFirst ? "resized, then marked" : "marked, then resized");
        ui::Window w;
        w.setWindowRect({60, 70, 320, 240});
        bool mapHeard = false;
        const gulong handler = g_signal_connect_after(
            gtkOf(w).window(), "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer heard) {
                *static_cast<bool*>(heard) = true;
                return FALSE;
            }),
            &mapHeard);
        w.showWindow(true);
        ASSERT_TRUE(pt::pumpUntil([&] { return mapHeard; }, testsupport::kEventLimit));
        g_signal_handler_disconnect(gtkOf(w).window(), handler);
        GdkWindow* gw = gtk_widget_get_window(gtkOf(w).window());
        const ui::Rect normal = w.windowRect();
        ASSERT_EQ(normal, (ui::Rect{60, 70, 320, 240}));
        const ::Window xid = GDK_WINDOW_XID(gw);
        const auto resize = [&] {
            XMoveResizeWindow(x, xid, 0, 0, 900, 700);
            XSync(x, False);
            ASSERT_TRUE(pt::pumpUntil([&] { return w.clientSize().width == 900; }, testsupport::kEventLimit));
        };
        const auto mark = [&] {
            XChangeProperty(x, xid, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(maximised), 2);
            XSync(x, False);
            ASSERT_TRUE(pt::pumpUntil([&] { return gtkOf(w).isMaximized(); }, testsupport::kEventLimit));
        };
        if (resizeFirst) {
            resize();
            mark();
        } else {
            mark();
            resize();
        }
        EXPECT_EQ(w.normalRect(), normal) << "back to " << w.normalRect().x << "," << w.normalRect().y << " "
                                          << w.normalRect().width << "x" << w.normalRect().height;
        XDeleteProperty(x, xid, state);
        XSync(x, False);
        ASSERT_TRUE(pt::pumpUntil([&] { return !gtkOf(w).isMaximized(); }, testsupport::kEventLimit));
    }
    XCloseDisplay(x);
}

TEST(WindowGtk, MaximisingKeepsTheNormalRectAndFrameArithmetic)
{
    NEED_DISPLAY();
    ui::Window w;
    w.setWindowRect({60, 70, 320, 240});
    w.showWindow(true);
    pt::pumpUntil([&] { return shown(w); }, std::chrono::seconds(2));
    pt::pump(std::chrono::milliseconds(50));
    const ui::Rect normal = w.windowRect();
    NativeWindowGtk& n = gtkOf(w);
    n.onWindowState(GDK_WINDOW_STATE_MAXIMIZED, GDK_WINDOW_STATE_MAXIMIZED);
    w.setWindowRect({0, 0, 800, 600});
    pt::pumpUntil([&] { return w.clientSize().width > 700; }, std::chrono::seconds(2));
    EXPECT_EQ(w.normalRect(), normal);
    EXPECT_EQ(n.normalFrame(), normal); // the allocation did not replace it
    n.onWindowState(GDK_WINDOW_STATE_MAXIMIZED, static_cast<GdkWindowState>(0));
    EXPECT_EQ(w.normalRect(), w.windowRect());
    EXPECT_EQ(n.normalFrame(), n.frame());

    // Client size plus the decoration (fake extents: 10 and 30).
    EXPECT_EQ(FrameSizeForClient({300, 200}, {330, 250}, {320, 220}), (ui::Size{310, 230}));
    EXPECT_EQ(FrameSizeForClient({300, 200}, {300, 200}, {310, 210}), (ui::Size{300, 200}));
    EXPECT_EQ(TrimTipText("x\r\n"), "x");
    EXPECT_EQ(TrimTipText("a\nb\n\n"), "a\nb");

    w.setDocumentTitle("/tmp/song.X7U");
    w.setDocumentModified(true);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(n.window())), "*song.X7U");
    EXPECT_EQ(w.windowTitle(), "song.X7U");
}

TEST(WindowGtk, DialogWithButtonsScreenshot)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    ui::Dialog d("Export");
    auto* layout = new ui::VLayout(d);
    layout->setMargins(12, 12, 12, 12);
    d.setWindowLayout(layout);
    layout->addExpanded(new ui::SpacerItem(d), 1);
    d.addButtons(layout, ui::ResultOK | ui::ResultCancel);
    d.setWindowRect({200, 200, 420, 160});
    CoreApp::post([&] {
        pt::pumpUntil([&] { return shown(d); }, std::chrono::seconds(2));
        pt::pump(std::chrono::milliseconds(200));
        pt::screenshot(gtkOf(d).window(), "dialog");
        const ui::Rect ok = d.getButton(1)->rect();
        const ui::Rect cancel = d.getButton(2)->rect();
        EXPECT_GT(ok.x, cancel.x);
        EXPECT_NEAR(ok.x + ok.width, d.clientSize().width - 12 * d.scaleUIX(), 1.0);
        d.getButton(1)->clicked();
    });
    EXPECT_EQ(d.doModal(), 1);
}

TEST(WindowGtk, SplashScreen)
{
    NEED_DISPLAY();
    ui::InstallPainterBackends();
    SetResourceBufferFolder(std::string(std::getenv("FERROWIN_BINARY_DIR")) + "/resources");
    {
        SplashScreen missing("no-such-picture.png");
        EXPECT_EQ(missing.image().imageSize(), (ui::Size{0, 0}));
        testsupport::RecordingPainter p;
        missing.draw(p, {0, 0, 0, 0});
        EXPECT_TRUE(p.calls.empty());
    }
    SplashScreen splash("metal2.png");
    const ui::Size s = splash.image().imageSize();
    ASSERT_GT(s.width, 0);
    pt::pumpUntil([&] { return shown(splash); }, std::chrono::seconds(2));
    pt::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(splash.clientSize(), s);
    splash.addLabel("MMMM", {4, 4}, ui::Font("", 14, 700), Color(1.0f, 0.0f, 0.0f, 1.0f));
    splash.addLabel("MMMM", {4, 4}, ui::Font("", 14, 700), Color(0.0f, 0.0f, 1.0f, 1.0f));
    pt::screenshot(gtkOf(splash).window(), "splash");
    // The later label covers the earlier one: blue glyphs, no red ones.
    GdkWindow* gw = gtk_widget_get_window(gtkOf(splash).window());
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, 60, 24);
    ASSERT_NE(pb, nullptr);
    int red = 0, blue = 0;
    const int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < gdk_pixbuf_get_height(pb); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pb); ++x) {
            const guchar* q = px + y * stride + x * channels;
            red += q[0] > 180 && q[1] < 80 && q[2] < 80;
            blue += q[2] > 180 && q[0] < 80 && q[1] < 80;
        }
    g_object_unref(pb);
    EXPECT_EQ(red, 0);
    EXPECT_GT(blue, 10);
    SetResourceBufferFolder("");
}

TEST(WindowGtk, MenuBarStandsAboveTheContentOnce)
{
    NEED_DISPLAY();
    const ui::MenuBackend previous = ui::SetMenuBackend({});
    ui::InstallMenuBackend();
    {
        ui::Window w;
        ui::Menu* file = w.addMenu("&File");
        file->addCommand("Open...", "Ctrl+O");
        w.setWindowRect({50, 50, 300, 200});
        w.showWindow(true);
        pt::pumpUntil([&] { return shown(w); }, std::chrono::seconds(2));
        w.populateMenu(); // a second time: still one bar

        GList* children = gtk_container_get_children(GTK_CONTAINER(MenuBarBoxOf(w)));
        std::vector<GtkWidget*> kids;
        for (GList* l = children; l; l = l->next)
            kids.push_back(GTK_WIDGET(l->data));
        g_list_free(children);
        ASSERT_FALSE(kids.empty());
        EXPECT_TRUE(GTK_IS_MENU_BAR(kids.front()));
        EXPECT_EQ(std::count_if(kids.begin(), kids.end(), [](GtkWidget* k) { return GTK_IS_MENU_BAR(k); }), 1);

        // The client area below the bar takes the size asked for.
        gtkOf(w).setClientSize({320, 180});
        EXPECT_TRUE(pt::pumpUntil([&] { return w.clientSize() == ui::Size{320, 180}; }, std::chrono::seconds(2)))
            << w.clientSize().width << " x " << w.clientSize().height;
        EXPECT_GT(w.windowRect().height, 180);

        // Screen and client rects: the corner moves, the size stays.
        const ui::Rect local{5, 6, 30, 40};
        const ui::Rect screen = ToScreen(w.widgetId(), local);
        EXPECT_EQ(screen, w.toScreen(local));
        EXPECT_EQ(screen.size(), local.size());
        EXPECT_EQ(FromScreen(w.widgetId(), screen), local);
    }
    ui::SetMenuBackend(previous);
}
