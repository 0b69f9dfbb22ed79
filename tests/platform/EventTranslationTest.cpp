// Key, button, wheel and move translation into the toolkit's event records.
#include "tests/platform/PlatformTestSupport.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"

#include "core/CoreApp.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "ui/InputState.h"
#include "ui/Widget.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

namespace {

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used in the test
// body itself; inside a helper it would end only the helper. The caller's semicolon closes the
// streamed statement.
#define NEED_DISPLAY()                                                                                                 \
    if (!pt::setUp())                                                                                                  \
    GTEST_SKIP() << "no X display"

// Calls the translators directly, without the X server. Press and release carry the same
// modifiers, and the release ends the key's run of repeats before the next case.
void press(ui::Window& w, guint keyval, guint state = 0)
{
    const GdkEventKey e = pt::keyEvent(GDK_KEY_PRESS, keyval, state);
    TranslateKeyDown(w, e);
    TranslateKeyUp(w, pt::keyEvent(GDK_KEY_RELEASE, keyval, state));
}

TEST(EventTranslation, KeyTable)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    struct Case
    {
        guint keyval;
        guint state;
        Log expected;
    };
    // The log holds the typed character first, then the key code with its press count, then the
    // release. Letters report the capital's code, so a and A both give 0x41 and only the char
    // entry tells them apart. Alt, Control and Super suppress the char entry. F1 and F35 pin both
    // ends of the function keys: 0x1000030 + 34 = 0x1000052.
    const Case cases[] = {
        {GDK_KEY_a, 0, {"char a", "key 0x41 1", "keyup 0x41"}},
        {GDK_KEY_a, GDK_SHIFT_MASK, {"char A", "key 0x41 1", "keyup 0x41"}},
        {GDK_KEY_a, GDK_MOD1_MASK, {"key 0x41 1", "keyup 0x41"}},
        {GDK_KEY_a, GDK_CONTROL_MASK, {"key 0x41 1", "keyup 0x41"}},
        {GDK_KEY_a, GDK_SUPER_MASK, {"key 0x41 1", "keyup 0x41"}},
        {GDK_KEY_BackSpace, 0, {"key 0x1000003 1", "keyup 0x1000003"}},
        {GDK_KEY_Delete, 0, {"key 0x1000007 1", "keyup 0x1000007"}},
        {GDK_KEY_Return, 0, {"key 0x1000004 1", "keyup 0x1000004"}},
        {GDK_KEY_KP_Enter, 0, {"key 0x1000005 1", "keyup 0x1000005"}},
        {GDK_KEY_ISO_Left_Tab, 0, {"key 0x1000002 1", "keyup 0x1000002"}},
        {GDK_KEY_F1, 0, {"key 0x1000030 1", "keyup 0x1000030"}},
        {GDK_KEY_F35, 0, {"key 0x1000052 1", "keyup 0x1000052"}},
        {GDK_KEY_Print, 0, {"key 0x1000009 1", "keyup 0x1000009"}},
        {GDK_KEY_Pause, 0, {"key 0x1000008 1", "keyup 0x1000008"}},
        {GDK_KEY_Menu, 0, {"key 0x1000055 1", "keyup 0x1000055"}},
        {GDK_KEY_Help, 0, {"key 0x1000058 1", "keyup 0x1000058"}},
        {GDK_KEY_eacute, 0, {"key 0xE9 1", "keyup 0xE9"}},
    };
    for (const Case& c : cases) {
        // All cases share one window. Five of them press the same key and each expects a count of
        // 1, so a release that failed to end the run would show up here.
        w.log.clear();
        press(w, c.keyval, c.state);
        EXPECT_EQ(w.log, c.expected) << gdk_keyval_name(c.keyval) << " state " << c.state;
    }
}

TEST(EventTranslation, AutoRepeatAndRelease)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    TranslateKeyDown(w, pt::keyEvent(GDK_KEY_PRESS, GDK_KEY_b));
    // A second press with no release between is how a held key arrives. The character is logged
    // again and the count goes from 1 to 2, while the single release ends both.
    TranslateKeyDown(w, pt::keyEvent(GDK_KEY_PRESS, GDK_KEY_b));
    TranslateKeyUp(w, pt::keyEvent(GDK_KEY_RELEASE, GDK_KEY_b));
    EXPECT_EQ(w.log, (Log{"char b", "key 0x42 1", "char b", "key 0x42 2", "keyup 0x42"}));
}

TEST(EventTranslation, ButtonFlagsAndLiveState)
{
    NEED_DISPLAY();
    // X numbers the middle button 2 and the right one 3, but the flags give right 2 and middle 4,
    // so the two swap. Buttons 8 and 9 take the next bits, and 4, a wheel step in X, is no button
    // at all.
    EXPECT_EQ(MouseButtonFlags(1), 1);
    EXPECT_EQ(MouseButtonFlags(3), 2);
    EXPECT_EQ(MouseButtonFlags(2), 4);
    EXPECT_EQ(MouseButtonFlags(8), 8);
    EXPECT_EQ(MouseButtonFlags(9), 16);
    EXPECT_EQ(MouseButtonFlags(4), 0);

    // This test creates no window, so the state cannot come from translated events. Left and right
    // together read 5 here, where MouseButtonFlags would give 1 | 2 = 3: the two encodings must
    // not be mixed.
    ASSERT_TRUE(pt::xdotool({"mousemove", "600", "600", "mousedown", "1", "mousedown", "3"}));
    EXPECT_EQ(qmouse_state(), 5);
    EXPECT_TRUE(MouseState().lbutton() && MouseState().rbutton());
    // Held buttons and keys stay down in the X server after the test ends. The checks before each
    // release are EXPECT, so a wrong value does not skip it.
    ASSERT_TRUE(pt::xdotool({"mouseup", "1", "mouseup", "3"}));
    EXPECT_EQ(qmouse_state(), 0);
    ASSERT_TRUE(pt::xdotool({"keydown", "ctrl+shift"}));
    EXPECT_EQ(qkeyboard_state(), 5);
    ASSERT_TRUE(pt::xdotool({"keyup", "ctrl+shift"}));
    EXPECT_EQ(qkeyboard_state(), 0);
}

TEST(EventTranslation, ClicksAreCountedHere)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    guint32 t = 100000;
    // Both lambdas read `t` by reference, so raising it between calls spaces the clicks. The
    // position 10.7,20.2 is logged as 10,20: fractions are cut off, not rounded.
    auto down = [&](guint state = 0, GdkEventType type = GDK_BUTTON_PRESS) {
        TranslateMouseDown(w, pt::buttonEvent(type, 1, 10.7, 20.2, t, state));
    };
    auto up = [&](guint state = 0) { TranslateMouseUp(w, pt::buttonEvent(GDK_BUTTON_RELEASE, 1, 10.7, 20.2, t, state)); };
    down();
    up();
    t += 100;
    down();
    // GDK sends this event in addition to the second ordinary press. It must add nothing to the
    // log, because the double click is already counted from the press times: presses at 100000,
    // 100100 and 100200 give down, double, down.
    down(0, GDK_2BUTTON_PRESS);
    up();
    t += 100;
    down();
    up();
    EXPECT_EQ(w.log, (Log{"down 1 10,20", "up 1 10,20", "double 1 10,20", "up 1 10,20", "down 1 10,20", "up 1 10,20"}));

    // Control with the left button is the left button with Control held:
    // two clicks in time are a double click, and no menu follows.
    w.log.clear();
    // The last press above was a single one, so without this gap the first Control click would
    // pair with it and be logged as a double.
    t += 5000;
    down(GDK_CONTROL_MASK);
    up(GDK_CONTROL_MASK);
    t += 100;
    down(GDK_CONTROL_MASK);
    up(GDK_CONTROL_MASK);
    // A context menu would wait in the task queue, so it is drained before the log is compared.
    CoreApp::processTasks();
    EXPECT_EQ(w.log, (Log{"down 1 10,20", "up 1 10,20", "double 1 10,20", "up 1 10,20"}));
}

// Clicks from the X server on a shown window: Control with the left button
// is a left click, the right button a right click followed by the menu.
TEST(EventTranslation, ControlClickIsALeftClickAndTheRightButtonOpensTheMenu)
{
    NEED_DISPLAY();
    // A command without effect on the display, used only to learn whether xdotool can be run.
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    pt::RecordingWindow w;
    ASSERT_TRUE(pt::showAt(w, {60, 60, 300, 200}));
    GtkWidget* top = pt::toplevelOf(w);
    pt::setKeyboardFocus(top);
    int ox = 0, oy = 0;
    // The window manager may place the window elsewhere than asked, so the click point is taken
    // from the real origin on the screen.
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    const std::string x = std::to_string(ox + 100), y = std::to_string(oy + 80);
    // The button events and the menu, without the moves.
    const auto clicks = [&w] {
        Log out;
        // Cuts each entry at its second space, so "down 1 100,80" becomes "down 1". Moves are left
        // out because their number depends on how the pointer travelled.
        for (const std::string& entry : w.log)
            if (entry.rfind("move", 0) != 0)
                out.push_back(entry.substr(0, entry.find(' ', entry.find(' ') + 1)));
        return out;
    };
    struct Case
    {
        std::vector<std::string> keys;
        const char* button;
        Log want;
    };
    // The second field is the X button number, while the log shows the toolkit's flag, so button 3
    // is expected as 2.
    const Case cases[] = {
        {{"keydown", "ctrl"}, "1", {"down 1", "up 1"}},
        {{}, "3", {"down 2", "up 2", "menu 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys.empty() ? "" : "Control and ") + "button " + c.button);
        w.log.clear();
        // Everything goes into one xdotool run, in order: move, Control down, click, Control up.
        // The key is thus held during the click and released by the same command.
        std::vector<std::string> args{"mousemove", x, y};
        args.insert(args.end(), c.keys.begin(), c.keys.end());
        args.insert(args.end(), {"click", c.button});
        if (!c.keys.empty())
            args.insert(args.end(), {"keyup", "ctrl"});
        ASSERT_TRUE(pt::xdotool(args));
        EXPECT_TRUE(pt::pumpUntil(
            [&] {
                // The menu entry comes from the task queue rather than from a GTK event, so each
                // round of the wait drains it.
                CoreApp::processTasks();
                return clicks().size() >= c.want.size();
            },
            testsupport::kEventLimit));
        // The wait ends as soon as enough entries are there. This extra time lets a surplus one,
        // such as a menu after the Control click, arrive and fail the comparison.
        pt::pump(100ms);
        CoreApp::processTasks();
        EXPECT_EQ(clicks(), c.want);
        // Far enough in time from the next case's click not to make a double
        // click of them.
        pt::pump(600ms);
    }
}

// A window shown under the pointer takes its first click as one, however
// soon after a click at the same place in the window that was there before
// (an OK of one box, then at once the OK of the next): only clicks in the
// same window make a double click. The double-click time is made long so
// that a slow machine cannot part the clicks.
TEST(EventTranslation, AWindowShownUnderThePointerTakesItsFirstClickAsOne)
{
    NEED_DISPLAY();
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    GtkSettings* settings = gtk_settings_get_default();
    int interval = 0;
    g_object_get(settings, "gtk-double-click-time", &interval, nullptr);
    g_object_set(settings, "gtk-double-click-time", 60000, nullptr);
    // The settings object is shared by the whole process, so the old interval, read before it is
    // overwritten, is put back by a destructor however the test ends.
    struct Restore
    {
        GtkSettings* settings;
        int interval;
        ~Restore() { g_object_set(settings, "gtk-double-click-time", interval, nullptr); }
    } restore{settings, interval};

    const ui::Rect place{80, 80, 300, 200};
    std::string x, y;
    // Shows the window, clicks at the same point of the screen each time and
    // returns the window's button events.
    auto clickIn = [&](pt::RecordingWindow& w) {
        EXPECT_TRUE(pt::showAt(w, place));
        // Only the first call works out the point. Later windows are clicked at those same
        // coordinates, so distance cannot be what keeps two clicks apart.
        if (x.empty()) {
            int ox = 0, oy = 0;
            gdk_window_get_origin(gtk_widget_get_window(pt::toplevelOf(w)), &ox, &oy);
            x = std::to_string(ox + 100);
            y = std::to_string(oy + 80);
        }
        w.log.clear();
        EXPECT_TRUE(pt::xdotool({"mousemove", x, y, "click", "1"}));
        Log buttons;
        // Rebuilds `buttons` from the whole log on each round, so what clickIn returns is the list
        // as it stood when the first release was seen.
        const auto ups = [&] {
            buttons.clear();
            for (const std::string& entry : w.log)
                if (entry.rfind("move", 0) != 0)
                    buttons.push_back(entry.substr(0, entry.find(' ', entry.find(' ') + 1)));
            return std::count(buttons.begin(), buttons.end(), "up 1");
        };
        EXPECT_TRUE(pt::pumpUntil([&] { return ups() > 0; }, testsupport::kEventLimit));
        return buttons;
    };
    {
        // This window is destroyed at the end of the block, before the second one exists.
        pt::RecordingWindow first;
        EXPECT_EQ(clickIn(first), (Log{"down 1", "up 1"}));
    }
    pt::RecordingWindow second;
    EXPECT_EQ(clickIn(second), (Log{"down 1", "up 1"}));
    // Within one window, two clicks are still a double click.
    EXPECT_EQ(clickIn(second), (Log{"double 1", "up 1"}));
}

TEST(EventTranslation, ContextMenuFollowsRightReleaseFromTheQueue)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    // A release without a press is enough to bring the menu, which carries the release's position.
    // The log is checked before the queue runs to show that the menu is not called from inside the
    // translation.
    TranslateMouseUp(w, pt::buttonEvent(GDK_BUTTON_RELEASE, 3, 30, 40, 1));
    EXPECT_EQ(w.log, (Log{"up 2 30,40"}));
    CoreApp::processTasks();
    EXPECT_EQ(w.log, (Log{"up 2 30,40", "menu 2 30,40"}));

    // The window is gone before the queue drains: nothing is called.
    auto* gone = new pt::RecordingWindow;
    TranslateMouseUp(*gone, pt::buttonEvent(GDK_BUTTON_RELEASE, 3, 1, 1, 2));
    delete gone; // its destructor drains the queue after its liveness ended
    // The log went with the window, so the check is that this call gets through: a menu task still
    // calling the window would use freed memory.
    CoreApp::processTasks();
}

TEST(EventTranslation, HiddenPointerDropsPressesOnly)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    w.showWindow(true);
    pt::pump(50ms);
    // The setting belongs to no single window, so it is turned back on below. The move and the
    // release still pass while the pointer is hidden, so a press taken before hiding gets its
    // release.
    ShowMouse(false);
    TranslateMouseDown(w, pt::buttonEvent(GDK_BUTTON_PRESS, 1, 5, 5, 900000));
    GdkEventMotion m{};
    m.type = GDK_MOTION_NOTIFY;
    m.x = 6;
    m.y = 7;
    TranslateMouseMoved(w, m);
    TranslateMouseUp(w, pt::buttonEvent(GDK_BUTTON_RELEASE, 1, 5, 5, 900001));
    ShowMouse(true);
    EXPECT_EQ(w.log, (Log{"move 0 6,7", "up 1 5,5"}));
}

TEST(EventTranslation, WheelDeltas)
{
    NEED_DISPLAY();
    // The result depends on earlier calls to the same object. After a first 3 counts as 1, -6
    // gives -2. A first 0.5 also counts as 1 but does not become the unit, since 3 then gives 3
    // and not 6.
    WheelScale a;
    EXPECT_EQ(a.delta(3), 1);
    EXPECT_EQ(a.delta(-6), -2);
    WheelScale b;
    EXPECT_EQ(b.delta(0.5f), 1);
    EXPECT_EQ(b.delta(3), 3);

    pt::RecordingWindow w;
    GdkEventScroll s{};
    // Sideways scrolling, as a direction or as a smooth delta with no vertical part, leaves no
    // entry.
    s.type = GDK_SCROLL;
    s.direction = GDK_SCROLL_RIGHT;
    TranslateScrollWheel(w, s);
    s.direction = GDK_SCROLL_SMOOTH;
    s.delta_x = 4;
    s.delta_y = 0;
    TranslateScrollWheel(w, s);
    EXPECT_TRUE(w.log.empty());
    s.direction = GDK_SCROLL_UP;
    TranslateScrollWheel(w, s);
    ASSERT_EQ(w.log.size(), 1u);
    // Skips the six characters before the number; scrolling up is positive.
    EXPECT_GT(std::stof(w.log[0].substr(6)), 0);
}

TEST(EventTranslation, CaptureMovesAreCoalesced)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    ui::Widget capture(w);
    w.showWindow(true);
    pt::pump(50ms);
    auto moves = [&] {
        // y is twice x, so a logged position tells which of the 200 moves it came from.
        for (int i = 1; i <= 200; ++i) {
            GdkEventMotion m{};
            m.type = GDK_MOTION_NOTIFY;
            m.x = i;
            m.y = 2 * i;
            TranslateMouseMoved(w, m);
        }
    };
    w.setDragWidget(&capture);
    moves();
    // While a drag widget is set, moves are held back instead of being delivered during
    // translation.
    EXPECT_TRUE(w.log.empty());
    pt::pumpUntil(
        [&] {
            CoreApp::processTasks();
            return !w.log.empty();
        },
        testsupport::kEventLimit);
    // Gives a second delivery time to show up, which would break the comparison with a single
    // entry.
    pt::pump(50ms);
    CoreApp::processTasks();
    EXPECT_EQ(w.log, (Log{"move 0 128,256"}));

    w.log.clear();
    // With a modal child running, the same burst is dropped, not postponed: nothing arrives even
    // after the queue is drained.
    w.setModalChildRunning(true);
    moves();
    pt::pump(50ms);
    CoreApp::processTasks();
    EXPECT_TRUE(w.log.empty());
    w.setModalChildRunning(false);
    // `capture` is declared after `w` and so destroyed before it; the window gives up its pointer
    // first.
    w.setDragWidget(nullptr);
}

TEST(EventTranslation, WindowKeys)
{
    NEED_DISPLAY();
    // Control+W and Super+W close a decorated window through its close request.
    for (guint mod : {GDK_CONTROL_MASK, GDK_SUPER_MASK}) {
        // A new window for each modifier, because the close request dismisses it.
        pt::RecordingWindow w;
        w.showWindow(true);
        TranslateKeyDown(w, pt::keyEvent(GDK_KEY_PRESS, GDK_KEY_w, mod));
        EXPECT_EQ(w.closeRequests, 1);
        EXPECT_TRUE(w.isDismissed());
    }
    // A borderless window is only hidden.
    {
        pt::RecordingWindow w;
        w.showWindow(true);
        // Changed on the GTK window itself, after showing, so the key handling has to go by the
        // decoration at the time of the key.
        gtk_window_set_decorated(GtkWindowOf(w.windowId()), FALSE);
        TranslateKeyDown(w, pt::keyEvent(GDK_KEY_PRESS, GDK_KEY_w, GDK_CONTROL_MASK));
        EXPECT_EQ(w.closeRequests, 0);
        EXPECT_FALSE(w.isWindowVisible());
    }
    // A view-hosted window is left alone.
    {
        pt::RecordingWindow w(nullptr, ui::ViewHostedWindow);
        w.showWindow(true);
        TranslateKeyDown(w, pt::keyEvent(GDK_KEY_PRESS, GDK_KEY_w, GDK_CONTROL_MASK));
        EXPECT_EQ(w.closeRequests, 0);
        EXPECT_TRUE(w.isWindowVisible());
    }
    // Plain Space goes to the accelerators; Shift+Space does not.
    {
        struct SpaceWindow : pt::RecordingWindow
        {
            bool handled = false;
            void onKeyDown(const KeyEvent& e) override
            {
                // The base handler runs first, so the value kept is the one the event holds after
                // normal handling.
                ui::Window::onKeyDown(e);
                handled = e.handled;
            }
        } w;
        w.showWindow(true);
        pt::pump(100ms);
        int fired = 0;
        GtkAccelGroup* accels = gtk_accel_group_new();
        // The accelerator group takes over the new closure's floating reference, so the test does
        // not release it. Returning TRUE tells GTK that the key was used.
        GClosure* closure = g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer p) -> gboolean {
                                               ++*static_cast<int*>(p);
                                               return TRUE;
                                           }),
                                           &fired, nullptr);
        gtk_accel_group_connect(accels, GDK_KEY_space, static_cast<GdkModifierType>(0), GTK_ACCEL_VISIBLE, closure);
        gtk_window_add_accel_group(GtkWindowOf(w.windowId()), accels);
        TranslateKeyDown(w, pt::keyEvent(GDK_KEY_PRESS, GDK_KEY_space));
        EXPECT_EQ(fired, 1);
        EXPECT_TRUE(w.handled);
        // Ends the first press, so the Shift+Space below is not taken for a repeat.
        TranslateKeyUp(w, pt::keyEvent(GDK_KEY_RELEASE, GDK_KEY_space));
        TranslateKeyDown(w, pt::keyEvent(GDK_KEY_PRESS, GDK_KEY_space, GDK_SHIFT_MASK));
        EXPECT_EQ(fired, 1);
        EXPECT_FALSE(w.handled);
        pt::screenshot(GTK_WIDGET(GtkWindowOf(w.windowId())), "toolkit-window");
        // The closure points at the local `fired`, which goes before the window does, so the group
        // is detached first. The window held its own reference; the next line drops the test's.
        gtk_window_remove_accel_group(GtkWindowOf(w.windowId()), accels);
        g_object_unref(accels);
    }
}

} // namespace
