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

class KeyboardState
{
public:
    KeyboardState() : m_state(qkeyboard_state()) {}
    bool ctrl() const { return m_state & 1; }
    bool alt() const { return m_state & 2; }
    bool shift() const { return m_state & 4; }
    bool none() const { return (m_state & 7) == 0; }
    int state() const { return m_state; }

private:
    int m_state;
};

class MouseState
{
public:
    MouseState() : m_state(qmouse_state()) {}
    bool lbutton() const { return m_state & 1; }
    bool mbutton() const { return m_state & 2; }
    bool rbutton() const { return m_state & 4; }
    bool none() const { return (m_state & 7) == 0; }
    int state() const { return m_state; }

private:
    int m_state;
};
