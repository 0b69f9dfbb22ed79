#pragma once
// A window of another program: a plain X window on a connection of the
// test's own, which a window manager treats as any other client's. It
// counts the keys typed into it, tells whether it has the keyboard, and
// sees the requests to activate a window that programs send to the manager
// (_NET_ACTIVE_WINDOW, which reach every client watching the root window's
// substructure).
#include "ui/Geometry.h"

#include <vector>

struct _XDisplay;

namespace pt {

class OtherProgramWindow
{
public:
    // Maps the window at the screen rectangle; a manager gives it the
    // keyboard focus as it gives it to any new window of a program.
    explicit OtherProgramWindow(ui::Rect r);
    ~OtherProgramWindow();
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

    unsigned long id() const { return m_window; }
    bool viewable() const;
    // The manager's active window is this one (_NET_ACTIVE_WINDOW), and the
    // X input focus is on it.
    bool hasKeyboard() const;
    // The window manager has handled every request that reached it before
    // (windowManagerCaughtUp on the window's connection).
    bool managerCaughtUp();

    // The keys pressed in the window since it was made.
    int keysPressed();

    // A request to activate a window: the window, the source (1: a program,
    // 2: a pager or the user) and the time of the user's action it answers.
    struct Activation
    {
        unsigned long window = 0;
        long source = 0;
        unsigned long time = 0;
    };
    // The requests sent since the window was made, oldest first.
    std::vector<Activation> activations();

private:
    // Reads what has arrived on the connection.
    void read();

    _XDisplay* m_x = nullptr;
    unsigned long m_window = 0;
    int m_keys = 0;
    std::vector<Activation> m_activations;
};

} // namespace pt
