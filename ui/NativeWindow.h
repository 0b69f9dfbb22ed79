#pragma once
// The native half of a toolkit window, made by the platform layer. Until the
// platform layer installs its maker, windows get a headless stand-in that
// keeps a frame and a visible flag and draws nothing.
#include "ui/Geometry.h"
#include "ui/WindowId.h"

#include <functional>
#include <memory>

namespace ui {

class Window;

class NativeWindow
{
public:
    virtual ~NativeWindow() = default;

    virtual WindowId windowId() const = 0;
    // The content view.
    virtual WidgetId widgetId() const = 0;
    virtual void show(bool show) = 0;
    virtual bool isVisible() const = 0;
    // The window has the keyboard focus (is key).
    virtual bool isActive() const = 0;
    // The window has a title bar or other decoration.
    virtual bool isDecorated() const = 0;
    // The frame, title bar included, in screen coordinates.
    virtual Rect frame() const = 0;
    virtual void setFrame(Rect r) = 0;
    // Screen to client coordinates and back.
    virtual Point fromScreen(Point p) const = 0;
    virtual Point toScreen(Point p) const = 0;
    // Repaints the client area (or a part of it).
    virtual void invalidate(Rect r) = 0;
    // The native close request: goes through the window's close handling.
    virtual void performClose() = 0;
    // Takes the window off the application's window lists; taking the last
    // main window off ends the event loop.
    virtual void unregister() = 0;
    // Detaches the native window from its owner before the owner goes away.
    virtual void destroy() = 0;

    // Makes the native half of a window of the given kind.
    using Maker = std::function<std::unique_ptr<NativeWindow>(Window& owner, int kind, WindowId parent)>;
    // Installs the maker (empty: the headless stand-in) and returns the previous.
    static Maker setMaker(Maker maker);
    static std::unique_ptr<NativeWindow> make(Window& owner, int kind, WindowId parent);
};

} // namespace ui
