/*
 * Translates GDK input into the toolkit's key, character, mouse and wheel events. Most go straight
 * to the window's handlers, but moves are queued while a widget holds the mouse, and the context
 * menu after a right release is posted as a task. State shared by all windows links one event to
 * the next: the last key held, one click counter and one wheel scale. While a key or button event
 * is handled, a scoped override holds its modifiers, and the installed input backend reports those
 * in preference to the device's current state.
 */
#include "platform/EventTranslation.h"

#include "core/CoreApp.h"
#include "platform/Screens.h"
#include "platform/NativeWindowGtk.h"
#include "ui/InputState.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<guint, int32_t>;

// Special keys, sorted by key symbol.
const std::vector<Entry>& entries()
{
    // Built and sorted once, on first use. Pairs order by key symbol first, which the binary
    // search in KeyCodeOfKeyval depends on.
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t = {
            {GDK_KEY_BackSpace, Key::Backspace},   {GDK_KEY_Tab, Key::Tab},
            {GDK_KEY_Linefeed, Key::Return},       {GDK_KEY_Return, Key::Return},
            {GDK_KEY_Pause, Key::Pause},           {GDK_KEY_Scroll_Lock, Key::ScrollLock},
            {GDK_KEY_Sys_Req, Key::SysReq},        {GDK_KEY_Escape, Key::Escape},
            {GDK_KEY_Home, Key::Home},             {GDK_KEY_Left, Key::Left},
            {GDK_KEY_Up, Key::Up},                 {GDK_KEY_Right, Key::Right},
            {GDK_KEY_Down, Key::Down},             {GDK_KEY_Page_Up, Key::PageUp},
            {GDK_KEY_Page_Down, Key::PageDown},    {GDK_KEY_End, Key::End},
            {GDK_KEY_Print, Key::Print},           {GDK_KEY_Insert, Key::Insert},
            {GDK_KEY_Menu, Key::Menu},             {GDK_KEY_Help, Key::Help},
            {GDK_KEY_KP_Enter, Key::Enter},        {GDK_KEY_KP_Home, Key::Home},
            {GDK_KEY_KP_Left, Key::Left},          {GDK_KEY_KP_Up, Key::Up},
            {GDK_KEY_KP_Right, Key::Right},        {GDK_KEY_KP_Down, Key::Down},
            {GDK_KEY_KP_Page_Up, Key::PageUp},     {GDK_KEY_KP_Page_Down, Key::PageDown},
            {GDK_KEY_KP_End, Key::End},            {GDK_KEY_KP_Insert, Key::Insert},
            {GDK_KEY_KP_Delete, Key::Delete},      {GDK_KEY_Delete, Key::Delete},
            {GDK_KEY_ISO_Left_Tab, Key::Backtab},
        };
        // The function key symbols are contiguous, so an offset is enough: i = 4 pairs GDK_KEY_F5
        // with Key::F1 + 4.
        for (guint i = 0; i < 35; ++i)
            t.emplace_back(GDK_KEY_F1 + i, Key::F1 + static_cast<int32_t>(i));
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

// The key symbol with Shift (and the lock keys) alone applied.
guint shiftOnlyKeyval(const GdkEventKey& e)
{
    guint keyval = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    // Control and Alt are masked out so they cannot alter the symbol of a shortcut. Mod2 is by
    // convention Num Lock on X11; keeping it lets the keypad yield digits or navigation keys as
    // the user has set it.
    const auto state = static_cast<GdkModifierType>(e.state & (GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_MOD2_MASK));
    // Without a hardware keycode, or when the keymap has no translation, the symbol GDK stored in
    // the event is used.
    if (keymap && e.hardware_keycode
        && gdk_keymap_translate_keyboard_state(keymap, e.hardware_keycode, state, e.group, &keyval, nullptr,
                                               nullptr, nullptr))
        return keyval;
    return e.keyval;
}

// The last key pressed and not yet released: a second press of it is an
// auto-repeat.
guint16 g_heldKeycode = 0;
guint g_heldKeyval = 0;
bool g_keyHeld = false;

// Holds KeyboardFlags of the event in progress. -1 means there is none; 0 is a real value, an
// event without modifiers, so readers must test for >= 0.
int g_eventStateOverride = -1;

ClickCounter& clicks()
{
    static ClickCounter c;
    return c;
}

WheelScale& wheel()
{
    static WheelScale w;
    return w;
}

// GDK button to the platform's button number: 0 left, 1 right, 2 middle,
// 3 and 4 the side buttons; -1 for others.
int buttonNumber(guint button)
{
    switch (button) {
    case 1: return 0;
    case 3: return 1;
    case 2: return 2;
    case 8: return 3;
    case 9: return 4;
    default: return -1;
    }
}

// Only the right button is a right click: Control with the left button is
// a left click with Control held (it adds a row to a list's selection), as
// everywhere on this desktop.
bool isRightClick(guint button) { return buttonNumber(button) == 1; }

MouseEvent mouseEvent(int32_t buttons, double x, double y, float delta = 0)
{
    MouseEvent m;
    m.buttons = buttons;
    m.x = static_cast<int32_t>(x); // truncated toward zero
    m.y = static_cast<int32_t>(y);
    m.wheel = delta;
    return m;
}

// A hovered widget with a cursor of its own keeps it; with no hovered widget the arrow is set.
void setArrowUnlessHoverShowsCursor(ui::Window& w)
{
    ui::Widget* hover = w.hoverWidget();
    if (!hover || !hover->hasCursor())
        SetCursor(ui::ArrowCursor);
}

// The move of the toolkit: queued while a widget holds the mouse.
void toolkitMove(ui::Window& w, double x, double y)
{
    // While a modal child runs, the move is dropped rather than queued, so it is not replayed
    // afterwards.
    if (w.isModalChildRunning())
        return;
    const MouseEvent m = mouseEvent(0, x, y);
    if (w.dragWidget())
        w.d_func()->moveQueue.push(m);
    else
        w.onMouseMove(m);
}

} // namespace

int KeyboardFlags(guint state)
{
    int flags = 0;
    // Super may be reported as its virtual bit or as Mod4, its usual real modifier; either one
    // counts as Ctrl.
    if (state & (GDK_CONTROL_MASK | GDK_SUPER_MASK | GDK_MOD4_MASK))
        flags |= 1;
    if (state & GDK_MOD1_MASK)
        flags |= 2;
    if (state & GDK_SHIFT_MASK)
        flags |= 4;
    return flags;
}

// Remembers the previous override instead of resetting to -1, so that if a handler runs a nested
// loop that translates another event, the outer event's modifiers come back when the inner scope
// ends.
CurrentEventState::CurrentEventState(guint state) : m_saved(g_eventStateOverride)
{
    g_eventStateOverride = KeyboardFlags(state);
}

CurrentEventState::~CurrentEventState() { g_eventStateOverride = m_saved; }

int32_t KeyCodeOfKeyval(guint keyval)
{
    const auto& t = entries();
    // INT32_MIN sorts ahead of every real code for the same symbol, so the search lands on that
    // symbol's first entry if it has one.
    const auto it = std::lower_bound(t.begin(), t.end(), Entry{keyval, INT32_MIN});
    if (it != t.end() && it->first == keyval)
        return it->second;
    // Ordinary keys take their Unicode value, so GDK_KEY_a gives 97. A symbol with no character
    // gives 0.
    return static_cast<int32_t>(gdk_keyval_to_unicode(keyval));
}

int32_t get_key(const GdkEventKey& e) { return KeyCodeOfKeyval(shiftOnlyKeyval(e)); }

void TranslateKeyDown(ui::Window& w, const GdkEventKey& e)
{
    if (e.is_modifier)
        return;
    const CurrentEventState scope(e.state);
    // Both keycode and symbol must match. If Shift goes down while A is held, the symbol changes
    // from a to A and the next press counts as a new one. This must be computed before the held
    // key is overwritten below.
    const bool repeat = g_keyHeld && g_heldKeycode == e.hardware_keycode && g_heldKeyval == e.keyval;
    g_keyHeld = true;
    g_heldKeycode = e.hardware_keycode;
    g_heldKeyval = e.keyval;

    int32_t code = get_key(e);
    if (code >= 0x20 && code <= 0x7E) {
        // Built after the scope above, so it reflects the modifiers of this event rather than
        // those held by the time it is handled.
        const KeyboardState keys;
        if (!keys.ctrl() && !keys.alt()) {
            CharEvent c;
            c.ch = static_cast<unsigned char>(code);
            w.onChar(c);
        }
        // The character event keeps its case but the key event is uppercase: pressing a sends
        // character 97, then key 65. Shortcut tests can therefore compare with 'W' whatever the
        // Shift state.
        code = std::toupper(code);
    }
    KeyEvent k;
    k.key = code;
    k.repeat = repeat ? 2 : 1;
    w.onKeyDown(k);
}

void TranslateKeyUp(ui::Window& w, const GdkEventKey& e)
{
    if (e.is_modifier)
        return;
    const CurrentEventState scope(e.state);
    const bool repeat = false;
    // Only the keycode is compared, because the symbol may differ on release if Shift changed
    // meanwhile. Releasing an earlier key leaves the later one marked as held.
    if (g_keyHeld && g_heldKeycode == e.hardware_keycode)
        g_keyHeld = false;
    int32_t code = get_key(e);
    if (code >= 0x20 && code <= 0x7E)
        code = std::toupper(code);
    KeyEvent k;
    k.key = code;
    k.repeat = repeat ? 2 : 1;
    w.onKeyUp(k);
}

int32_t MouseButtonFlags(guint button)
{
    const int n = buttonNumber(button);
    // Unknown buttons are caught first, as shifting by -1 is undefined.
    return n < 0 ? 0 : (1 << n);
}

void TranslateMouseDown(ui::Window& w, const GdkEventButton& e)
{
    if (e.type != GDK_BUTTON_PRESS)
        return; // GDK's double- and triple-click events; clicks are counted here
    if (!IsMouseVisible())
        return;
    const CurrentEventState scope(e.state);
    const int count = clicks().press(PressedToplevel(e), static_cast<int>(e.button), e.time, e.x_root, e.y_root);
    const MouseEvent m = mouseEvent(MouseButtonFlags(e.button), e.x, e.y);
    // Only a count of exactly 2 is a double click. A third quick left press counts 3 and arrives
    // as a plain press, and other buttons send onMouseDown at each press.
    if (count == 2 && buttonNumber(e.button) == 0)
        w.onMouseDoubleClick(m);
    else
        w.onMouseDown(m);
}

void TranslateMouseUp(ui::Window& w, const GdkEventButton& e)
{
    const CurrentEventState scope(e.state);
    const MouseEvent m = mouseEvent(MouseButtonFlags(e.button), e.x, e.y);
    w.onMouseUp(m);
    // The hold ends only after onMouseUp, so the handler still sees which widget had the mouse.
    // The cursor is settled next, because moves leave it alone during a hold.
    w.setDragWidget(nullptr);
    setArrowUnlessHoverShowsCursor(w);
    if (isRightClick(e.button)) {
        // The window may be gone before the queue drains.
        const std::weak_ptr<void> alive = w.liveness();
        ui::Window* target = &w;
        const MouseEvent menu = mouseEvent(MouseButton::Right, e.x, e.y);
        // Posted so that the menu opens after the handling of this release has finished.
        CoreApp::post([alive, target, menu] {
            if (!alive.expired())
                target->onContextMenu(menu);
        });
    }
}

void TranslateMouseMoved(ui::Window& w, const GdkEventMotion& e)
{
    if (!w.isWindowVisible())
        return;
    if (!w.dragWidget())
        setArrowUnlessHoverShowsCursor(w);
    toolkitMove(w, e.x, e.y);
}

void TranslateScrollWheel(ui::Window& w, const GdkEventScroll& e)
{
    float dy = 0;
    switch (e.direction) {
    case GDK_SCROLL_UP: dy = 1; break;
    case GDK_SCROLL_DOWN: dy = -1; break;
    // GDK's smooth delta is positive downward; negating it matches the +1 used for up.
    case GDK_SCROLL_SMOOTH: dy = static_cast<float>(-e.delta_y); break;
    default: break; // horizontal
    }
    // A zero must stop here: WheelScale would treat it as magnitude 1 and lower its minimum for
    // good.
    if (dy == 0)
        return;
    w.onMouseWheel(mouseEvent(0, e.x, e.y, wheel().delta(dy)));
}

// Magnitudes below 1 count as 1, and the minimum only ever falls. Starting fresh, a delta of 3
// returns 1 and a following 6 returns 2. A delta of 1 then lowers the minimum, so the next 6
// returns 6. The sign of dy is kept.
float WheelScale::delta(float dy)
{
    const float m = std::max(std::fabs(dy), 1.0f);
    m_min = std::min(m, m_min);
    return std::copysign(m / m_min, dy);
}

unsigned long PressedToplevel(const GdkEventButton& e)
{
    GdkWindow* top = e.window ? gdk_window_get_toplevel(e.window) : nullptr;
    return top && GDK_IS_X11_WINDOW(top) ? gdk_x11_window_get_xid(top) : 0;
}

int ClickCounter::press(unsigned long window, int button, guint32 time, double x, double y)
{
    // Fallbacks in milliseconds and pixels, used when there are no GTK settings.
    int interval = 400;
    int distance = 5;
    if (GtkSettings* s = gtk_settings_get_default())
        g_object_get(s, "gtk-double-click-time", &interval, "gtk-double-click-distance", &distance, nullptr);
    // Each press is compared with the one before it, not with the first: at 400 ms, presses at
    // 1000, 1300 and 1600 count 1, 2 and 3. Checking time >= m_time first keeps the unsigned
    // subtraction from wrapping. The distance applies to each axis separately.
    const bool again = m_count > 0 && window == m_window && button == m_button && time >= m_time
        && time - m_time <= static_cast<guint32>(interval) && std::fabs(x - m_x) <= distance
        && std::fabs(y - m_y) <= distance;
    m_count = again ? m_count + 1 : 1;
    m_window = window;
    m_button = button;
    m_time = time;
    m_x = x;
    m_y = y;
    return m_count;
}

void Mac_OnWindowKeyDown(ui::Window* w, const KeyEvent& e)
{
    if (!w || w->windowType() == ui::ViewHostedWindow)
        return;
    const KeyboardState keys;
    if (keys.ctrl() && e.key == 'W') {
        // A dialog, with a title bar or without (a progress dialog, a
        // message box), takes the path of its close box: hidden while it
        // runs, it would leave its work and its caller waiting on a window
        // nobody sees.
        if (w->windowType() == ui::DialogWindow)
            w->d_func()->closeRequest();
        else
            w->closeWindow();
        e.handled = true;
        return;
    }
    if (keys.none() && e.key == ' ') {
        GtkWindow* native = GtkWindowOf(w->windowId());
        GtkWidget* view = ContentViewOf(*w);
        if (!native || !view || !gtk_widget_get_realized(view))
            return;
        // Accelerator activation needs a GDK event, which the toolkit's KeyEvent does not carry,
        // so a plain Space press is built here.
        GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
        // gdk_event_free releases the event's window, so the event needs a reference of its own.
        ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
        ev->key.send_event = TRUE;
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.state = 0;
        ev->key.keyval = GDK_KEY_space;
        GdkKeymapKey* found = nullptr;
        gint n = 0;
        // GTK matches accelerators by hardware keycode, so the first key that produces Space in
        // the current keymap is filled in.
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), GDK_KEY_space,
                                              &found, &n) && n > 0)
            ev->key.hardware_keycode = static_cast<guint16>(found[0].keycode);
        g_free(found);
        // Handled is set only if something took the key; otherwise Space stays available to the
        // caller.
        if (gtk_window_activate_key(native, &ev->key))
            e.handled = true;
        gdk_event_free(ev);
    }
}

void InstallInputStateBackend()
{
    // One device query returns both modifier and button bits, so both readers below share it.
    // Without a display it reports nothing held.
    auto pointerMask = []() -> guint {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return 0;
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        GdkModifierType mask = static_cast<GdkModifierType>(0);
        gdk_device_get_state(pointer, gdk_get_default_root_window(), nullptr, &mask);
        return mask;
    };
    InputStateBackend b;
    b.keyboard = [pointerMask] {
        if (g_eventStateOverride >= 0)
            return g_eventStateOverride;
        return KeyboardFlags(pointerMask());
    };
    b.mouse = [pointerMask] {
        const guint mask = pointerMask();
        return ((mask & GDK_BUTTON1_MASK) ? 1 : 0) | ((mask & GDK_BUTTON2_MASK) ? 2 : 0)
            | ((mask & GDK_BUTTON3_MASK) ? 4 : 0);
    };
    SetInputStateBackend(std::move(b));
}
