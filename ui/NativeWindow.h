#pragma once
// The native half of a toolkit window, made by the platform layer. Until the
// platform layer installs its maker, windows get a headless stand-in that
// keeps a frame and a visible flag and draws nothing.
#include "ui/Geometry.h"
#include "ui/WindowId.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Menu;

class NWidget;
class Widget;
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

    // The frame when not maximised.
    virtual Rect normalFrame() const { return frame(); }
    // Moves the frame's top-left corner to the screen point, size kept.
    virtual void setPosition(Point p)
    {
        const Rect r = frame();
        setFrame({p.x, p.y, r.width, r.height});
    }
    // Sizes the client area, position kept.
    virtual void setClientSize(Size s)
    {
        const Rect r = frame();
        setFrame({r.x, r.y, s.width, s.height});
    }
    // Centres the window on its parent window, or on its screen without one.
    virtual void centerOnParent() {}
    // Repaints the rect at once.
    virtual void redraw(Rect r) { invalidate(r); }
    // The content view takes the keyboard focus.
    virtual void takeFocus() {}
    // The tool-tip area of a widget; when the tip is due its tip() is asked.
    virtual void addToolTipArea(Widget*, Rect) {}
    virtual void removeToolTipArea(Widget*) {}
    // Shows a tip at a client point until a mouse button goes down.
    virtual void showTip(const std::string&, Point) {}

    // ---- Window style and state (defaults: a window without decoration
    // manager, which only keeps what it is told) ----------------------------
    virtual void setTitle(const std::string& title) { m_title = title; }
    virtual std::string title() const { return m_title; }
    // Shows the document-modified mark.
    virtual void setEdited(bool) {}
    // Undecorated; moved by dragging the background.
    virtual void removeTitle() {}
    virtual bool isMaximized() const { return false; }
    // Raises the window above the others and activates it.
    virtual void bringToTop() { show(true); }
    virtual void setResizable(bool resizable) { m_resizable = resizable; }
    virtual bool isResizable() const { return m_resizable; }
    virtual void setMinimizable(bool minimizable) { m_minimizable = minimizable; }
    // The least client size the user can give the window.
    virtual void setMinClientSize(Size) {}
    virtual bool isMinimizable() const { return m_minimizable; }
    // The frame size of a client size: the client plus the decoration.
    virtual Size frameSizeForClient(Size client) const { return client; }
    // The size of the content view.
    virtual Size clientSize() const { return frame().size(); }
    // The native widget that holds the keyboard focus, or null.
    virtual NWidget* focusNWidget() const { return nullptr; }
    // Modal for (transient on) the parent's native window; input reaches the
    // window and the pop-ups put in its group.
    virtual void setModal(bool) {}
    // Floats above the program's windows and hides while none is active.
    virtual void setFloating(bool) {}
    // Handles native events once, waiting for one when none is pending.
    virtual void modalPass() {}
    // The pointer's position in client coordinates, when known.
    virtual std::optional<Point> pointerPosition() const { return std::nullopt; }
    // Shows the window's menu bar in the native window the first time it is
    // asked; true when it did so (and filled the bar), false when the bar was
    // already there or the native side has no menu bars.
    virtual bool attachMenuBar(Menu&) { return false; }

    // Makes the native half of a window of the given kind.
    using Maker = std::function<std::unique_ptr<NativeWindow>(Window& owner, int kind, WindowId parent)>;
    // Installs the maker (empty: the headless stand-in) and returns the previous.
    static Maker setMaker(Maker maker);
    static std::unique_ptr<NativeWindow> make(Window& owner, int kind, WindowId parent);

private:
    std::string m_title;
    bool m_resizable = true;
    bool m_minimizable = true;
};

} // namespace ui
