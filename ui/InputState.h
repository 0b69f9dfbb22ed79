#pragma once
// Snapshots of the modifier keys and mouse buttons held now. The platform
// layer installs the readers at start-up; until then both read 0.
#include <functional>

// Modifiers held now: 1 Ctrl (Control or Super), 2 Alt, 4 Shift.
int qkeyboard_state();
// Mouse buttons pressed now: 1 left, 2 middle, 4 right.
int qmouse_state();

struct InputStateBackend
{
    std::function<int()> keyboard;
    std::function<int()> mouse;
};
// Installs the readers (an empty member reads 0) and returns the previous.
InputStateBackend SetInputStateBackend(InputStateBackend backend);

namespace ui {
// The state read by the latest snapshot, process-wide.
struct KeyboardStatePrivate
{
    static int modifiers;
};
struct MouseStatePrivate
{
    static int buttons;
};
} // namespace ui

// The modifiers held when the object was made. Each object keeps its own
// copy, so a snapshot never changes under its holder.
class KeyboardState
{
public:
    KeyboardState();
    bool ctrl() const { return m_state & 1; }
    bool alt() const { return m_state & 2; }
    bool shift() const { return m_state & 4; }
    // No Ctrl, Alt or Shift (higher bits are ignored).
    bool none() const { return (m_state & 7) == 0; }
    int state() const { return m_state; }

private:
    int m_state;
};

// The mouse buttons pressed when the object was made.
class MouseState
{
public:
    MouseState();
    bool lbutton() const { return m_state & 1; }
    bool mbutton() const { return m_state & 2; }
    bool rbutton() const { return m_state & 4; }
    // No left, middle or right button (higher bits are ignored).
    bool none() const { return (m_state & 7) == 0; }
    int state() const { return m_state; }

private:
    int m_state;
};
