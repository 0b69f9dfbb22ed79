#pragma once
// Turns GDK key, button, motion and scroll events of a window's content view
// into the toolkit's event records and hands them to the window.
#include "ui/Events.h"

#include <cstdint>
#include <gdk/gdk.h>

namespace ui {
class Window;
}

// The toolkit key code of a key event: the key's symbol with Shift alone
// applied, looked up in the table of special keys, else its character.
int32_t get_key(const GdkEventKey& e);
// The toolkit key code of a key symbol (no Shift translation).
int32_t KeyCodeOfKeyval(guint keyval);

// Key press: a CharEvent (printable ASCII, neither Ctrl nor Alt held), then
// the KeyEvent. Modifier keys alone deliver nothing.
void TranslateKeyDown(ui::Window& window, const GdkEventKey& e);
void TranslateKeyUp(ui::Window& window, const GdkEventKey& e);
// Button press: onMouseDown, or onMouseDoubleClick for the second left
// click; GDK's own double- and triple-click events are ignored.
void TranslateMouseDown(ui::Window& window, const GdkEventButton& e);
// Button release: onMouseUp; after a right release a task opens the
// context menu.
void TranslateMouseUp(ui::Window& window, const GdkEventButton& e);
void TranslateMouseMoved(ui::Window& window, const GdkEventMotion& e);
void TranslateScrollWheel(ui::Window& window, const GdkEventScroll& e);

// MouseEvent button flags of a GDK button: 1 left, 3 right: 2, 2 middle: 4,
// 8: 8, 9: 16, others 0. The modifiers held do not change the button.
int32_t MouseButtonFlags(guint button);

// The platform's window-level keys, offered by the window's onKeyDown first:
// Ctrl+W closes the window; plain Space is offered to the menu accelerators.
void Mac_OnWindowKeyDown(ui::Window* window, const KeyEvent& e);

// The X window of the toplevel a press came to (an id the server does not
// give again soon, unlike the address of a GDK window); 0 for an event
// without a window.
unsigned long PressedToplevel(const GdkEventButton& e);

// Counts clicks from press times and positions (the desktop's double-click
// time and distance). A press in another window than the last one starts a
// new count: a window shown under the pointer takes its first click as one.
class ClickCounter
{
public:
    int press(unsigned long window, int button, guint32 time, double x, double y);
    void reset() { m_count = 0; }

private:
    unsigned long m_window = 0;
    int m_button = -1;
    guint32 m_time = 0;
    double m_x = 0;
    double m_y = 0;
    int m_count = 0;
};

// The wheel delta: the magnitude over the smallest magnitude seen so far.
class WheelScale
{
public:
    float delta(float dy);

private:
    float m_min = 1000.0f;
};

// The modifiers of the key or button event being translated (readers of
// qkeyboard_state see them while it is handled).
class CurrentEventState
{
public:
    explicit CurrentEventState(guint state);
    ~CurrentEventState();
    CurrentEventState(const CurrentEventState&) = delete;
    CurrentEventState& operator=(const CurrentEventState&) = delete;

private:
    int m_saved;
};

// qkeyboard_state and qmouse_state from GDK's pointer device.
void InstallInputStateBackend();
// 1 Ctrl (Control or Super), 2 Alt, 4 Shift of a GDK modifier mask.
int KeyboardFlags(guint state);
