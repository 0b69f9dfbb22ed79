#pragma once
// The private part of a toolkit window: its input state, its queue of
// coalesced capture moves, its flags and its native half.
#include "core/Timer.h"
#include "ui/Events.h"
#include "ui/NativeWindow.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui {

class Widget;
class Window;

class WindowPrivate
{
public:
    WindowPrivate(Window& owner, int kind, WindowId parent);
    virtual ~WindowPrivate();

    // Moves that arrive while a widget holds the mouse: up to 128 are queued
    // (later ones dropped until the queue drains); a 0 ms shot then hands the
    // newest to the window's onMouseMove.
    class MouseMoveHelper
    {
    public:
        explicit MouseMoveHelper(Window& owner);
        void push(const MouseEvent& e);
        // Drains the queue; the newest move reaches the window.
        void drain();
        std::size_t pending() const { return write - read; }

        static constexpr std::size_t kSize = 128;
        static constexpr std::size_t kMask = kSize - 1;

    private:
        Window& owner;
        SingleShotTimer timer;
        std::array<MouseEvent, kSize> ring{};
        std::size_t write = 0;
        std::size_t read = 0;
    };

    // Close request from the native side or closeWindow(): ignored until the
    // window was shown; asks onCloseWindow, then dismisses.
    void closeRequest();
    // Hides the window, marks it dismissed, and posts its deletion when it
    // deletes itself.
    void dismiss();
    // Clears the input state and takes the window off the window lists.
    void cleanupWindow();

    Window& owner;
    MouseMoveHelper moveQueue;
    Widget* hoverWidget = nullptr;
    Widget* focusWidget = nullptr;
    Widget* dragWidget = nullptr;
    Widget* dragBeginGuard = nullptr;
    bool modalChild = false;
    bool dropEnabled = true;
    std::set<std::string> acceptedExtensions;
    bool acceptsText = false;
    bool dismissed = false;
    bool cleanedUp = false;
    WindowId parent = nullptr;
    int kind = 0;
    bool initialised = false;
    bool autoDelete = false;
    std::vector<Widget*> widgets;
    float uiScale = 1.0f;
    // The device scale of the window's screen, set by the platform layer.
    float dpiScale = 1.0f;
    // The name under which the window's geometry is kept; empty: not kept.
    std::string persistName;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::unique_ptr<NativeWindow> native;
};

} // namespace ui
