#pragma once
// The private part of a toolkit window: its input state, its queue of
// coalesced capture moves, its flags, its layout, its painter and its native
// half. The window kinds derive from it.
#include "core/Timer.h"
#include "ui/AnyWidget.h"
#include "ui/Events.h"
#include "ui/NativeWindow.h"
#include "ui/Painter.h"
#include "ui/Window.h"

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class BoxLayout;
class Command;
class LayoutItem;
class Menu;
class NWidget;
class Widget;

// The tip overlay: a short text centred on a point, drawn above everything.
struct SteadyTip
{
    Window* owner = nullptr;
    std::string text;
    Point position;

    // The text rect and the box around it at the scale (text width measured
    // by the caller).
    static Rect textRect(Point position, float textWidth, float lineHeight, float scale);
    static Rect boxRect(Rect textRect, float scale);
    void draw(Painter& painter) const;
};

class WindowPrivate
{
public:
    using Clock = std::chrono::steady_clock;

    WindowPrivate(Window* owner, WindowId parent, AcrylicStyle style, int kind = TopLevelWindow);
    virtual ~WindowPrivate();
    WindowPrivate(const WindowPrivate&) = delete;
    WindowPrivate& operator=(const WindowPrivate&) = delete;

    // Creates the native window of the kind.
    virtual void createWindow();
    // Native window, scale, the window list, background, timers.
    void init();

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

    // ---- Closing and lifetime -------------------------------------------------
    // Close request from the native side or closeWindow(): ignored until the
    // window was shown; asks onCloseWindow; a dialog ends with 2, any other
    // window is dismissed.
    void closeRequest();
    // Cleans up, hides, marks dismissed and posts the deletion of an
    // auto-delete window.
    void dismissWindow();
    // Stops the idle timer, drops the connections, stores the state (once),
    // clears hover and focus and takes the window off the window lists.
    void cleanupWindow();
    // Clears every reference to a widget that goes away.
    void forgetWidget(Widget* w);
    void forgetNWidget(NWidget* n);

    // ---- Input ----------------------------------------------------------------
    Widget* hitTest(Point p) const;
    // The hover widget for the point (the pointer's position when none).
    void checkHoveredWidget(std::optional<Point> point);
    void killWidgetHover();
    void killWidgetFocus();
    void storeFocus();
    void restoreFocus();
    void onWindowSetFocus();
    void onWindowKillFocus();
    void onWindowKillFocusFromNWidget(NWidget* n);
    void resetFocus();
    NWidget* focusNWidget() const;
    void endDragging();
    void updateCursor();
    // The native focus moved from the view of old to the view of next (null:
    // the window's own views).
    void onNativeFocusChanged(NWidget* old, NWidget* next);
    // The window became key / stopped being key.
    void onActivate();
    void onDeactivate();
    // Maximised or full-screen: stores the frame it had before; back to
    // normal (nullopt): clears it.
    void onZoomed(std::optional<Rect> normalFrame);
    void onResize(Size size);

    // ---- Pop-ups ----------------------------------------------------------------
    // Closes the application's pop-up when it is not this window.
    void popup_onWindowClicked();
    // Closes the application's pop-up (records its toggle time).
    static void closeAppPopup();
    // The steady clock of the pop-up toggle rule (replaceable for tests).
    static std::function<Clock::time_point()> setClock(std::function<Clock::time_point()> clock);
    static Clock::time_point now();

    // ---- Painting -----------------------------------------------------------------
    // The paint cycle for a dirty rect: background, draw, widgets, overlay, tip.
    void paint(Painter& painter, Rect dirty);
    void drawWidgets(Painter& painter, Rect dirty);
    // Renews a widget's native tool-tip area.
    void updateTip(Widget* w);
    // Recomputes the UI scale.
    void updateUIX();
    // The window colour of the acrylic style.
    void checkAcrylic();
    // The top-left corner that centres a frame of size w on base, 31 points
    // (times the display scale) above the middle.
    static Point centeredOrigin(Rect base, Size w, float dpiScale);
    // Applies the client-size provider.
    void applyClientSize();
    // Sets the arrow cursor on the window.
    void setArrowCursor();

    Window& owner;
    SteadyTip tip;
    MouseMoveHelper moveQueue;
    Timer idleTimer;
    WindowAnimation animation = 0;
    std::unique_ptr<Menu> menu;
    std::map<int, std::unique_ptr<Command>> commands;
    Widget* hoverWidget = nullptr;
    Widget* focusWidget = nullptr;
    Widget* dragWidget = nullptr;
    Widget* dragBeginGuard = nullptr;
    std::optional<AnyWidget> savedFocus;
    std::function<Color()> windowColor;
    bool modalChild = false;
    // Files and text may be dropped (setDragDropEnabled); off until asked for.
    bool dropEnabled = false;
    std::set<std::string> acceptedExtensions;
    bool acceptsText = false;
    bool dismissed = false;
    bool cleanedUp = false;
    std::string persistName;
    Rect normalRect{0, 0, 0, 0};
    WindowId parent = nullptr;
    WidgetId hostView = nullptr;
    std::function<Size()> clientSizeProvider;
    Painter painter;
    AcrylicStyle acrylic = AcrylicNone;
    int kind = 0;
    bool initialised = false;
    bool documentModified = false;
    bool autoDelete = false;
    bool titleRemoved = false;
    std::vector<Widget*> widgets;
    std::unique_ptr<BoxLayout> rootLayout;
    BoxLayout* contentLayout = nullptr;
    std::function<void(Painter&, Rect)> overlay;
    Clock::time_point toggleTime{};
    Clock::time_point previousToggleTime{};
    float uiScale = 1.0f;
    // The device scale of the window's screen, set by the platform layer.
    float dpiScale = 1.0f;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::unique_ptr<NativeWindow> native;
};

// Native tool-tip registry: widget to the tag of its registered area.
extern std::unordered_map<Widget*, int> g_tooltips;

} // namespace ui

// The focus moved in `window` (null: a window stopped being key): closes the
// application's open pop-up, unless `window` is itself a pop-up or none is
// open.
void Popup_onNativeFocusChanged(ui::Window* window);
