/*
 * Reads the input state through installed functions. Making a snapshot object also records its
 * value in a process-wide static, while a direct call of qkeyboard_state or qmouse_state leaves
 * that record as it was.
 */
#include "ui/InputState.h"


namespace {
InputStateBackend& backend()
{
    static InputStateBackend b;
    return b;
}
} // namespace

int qkeyboard_state()
{
    const auto& f = backend().keyboard;
    return f ? f() : 0;
}

int qmouse_state()
{
    const auto& f = backend().mouse;
    return f ? f() : 0;
}

InputStateBackend SetInputStateBackend(InputStateBackend b)
{
    InputStateBackend old = std::move(backend());
    backend() = std::move(b);
    return old;
}

int ui::KeyboardStatePrivate::modifiers = 0;
int ui::MouseStatePrivate::buttons = 0;

KeyboardState::KeyboardState() : m_state(qkeyboard_state())
{
    ui::KeyboardStatePrivate::modifiers = m_state;
}

MouseState::MouseState() : m_state(qmouse_state())
{
    ui::MouseStatePrivate::buttons = m_state;
}
