#pragma once
// A toolkit window: a native window whose content view the toolkit owns. It
// receives the translated input events, the dropped files and text, and the
// close request. (Layouts, focus, commands, painting and the persisted state
// join it as the toolkit grows.)
#include "core/Signal.h"
#include "core/Vector.h"
#include "ui/ColorSettingsItem.h"
#include "ui/Events.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Scaler.h"
#include "ui/WindowId.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Widget;
class WindowPrivate;

// Window kinds.
enum WindowKind { TopLevelWindow = 0, ViewHostedWindow = 1, PopupWindowKind = 2, SplashWindow = 3, DialogWindow = 4 };

class Window : public ColorSettingsItem, public Connector, public Scaler
{
public:
    // A top-level (document) window with the given native parent; not shown.
    explicit Window(WindowId parent = nullptr);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Flag bit 0: never taken as the automatic parent of a new dialog.
    enum Flags : unsigned char { NotAParent = 1 };
    unsigned char flags() const { return m_flags; }
    void setFlags(unsigned char flags) { m_flags = flags; }

    WindowId windowId() const;
    WidgetId widgetId() const;
    WindowId parentWindowId() const;
    int windowType() const;

    void showWindow(bool show = true);
    bool isWindowVisible() const;
    bool isWindowActivated() const;
    // The close request: performClose for a decorated window, else hidden.
    void closeWindow();
    // Whether the window has been closed and hidden.
    bool isDismissed() const;
    // The window deletes itself (through a GUI task) once dismissed.
    void setAutoDelete();
    bool isAutoDelete() const;

    Rect windowRect() const;
    void setWindowRect(Rect r);
    // The frame when not maximised.
    Rect normalRect() const;
    // Moves the frame's top-left corner; the size is kept.
    void setWindowPos(Point p);
    // Sizes the client area; the position is kept.
    void setWindowSize(Size s);
    // Centres the window on its parent window (on the screen without one).
    void centerToParent();
    Point fromScreen(Point p) const;
    Point toScreen(Point p) const;
    // Marks the rect (client coordinates) for repainting later; repaints it now.
    void invalidateRect(Rect r);
    void redrawRect(Rect r);

    float scaleUIX() const override;
    float scaleDPI() const override;
    // The UI scale for a font: scaleDPI() x max(1, sample width x 1.09 / base
    // width, sample height / base height), sizes of GetSizeUIX and BaseSizeUIX.
    float fontUIX(const Font& font) const;

    // The drawn widgets in creation order.
    const std::vector<Widget*>& widgets() const;
    // Gives the keyboard focus to the widget (null: none): the old focus
    // widget gets onKillFocus and its focusChanged(false), the new one
    // onSetFocus and focusChanged(true); nothing when it has the focus.
    void setFocusWidget(Widget* w);

    // Tips: the tool-tip area of a widget (the platform asks the widget's
    // tip() when the tip is due), and a tip shown at once at a client point.
    void addToolTipArea(Widget* w, Rect r);
    void removeToolTipArea(Widget* w);
    void showTip(const std::string& text, Point p);

    // Window geometry kept in the settings under the name (see WindowState.h):
    // remembers the name, loads the state; the state is stored when the
    // window closes.
    void persistWindowState(const std::string& name, std::optional<Size> def = std::nullopt);
    void persistWindowPos(const std::string& name, std::optional<Point> def = std::nullopt);
    void persistWindowSize(const std::string& name, std::optional<Size> def = std::nullopt);
    const std::string& persistName() const;

    // Drops.
    void setDragDropEnabled(bool enabled);
    bool isDragDropEnabled() const;
    void setDragAcceptsExtensions(const std::set<std::string>& extensions);
    // True when the extensions of the paths and the accepted extensions have
    // one in common (case-sensitive); false for no paths or no extensions.
    virtual bool dragAcceptsFiles(const qv::vector<std::string>& paths) const;
    void setDragAcceptsText(bool accepts);
    bool dragAcceptsText() const;

    // Input state.
    Widget* dragWidget() const;
    void setDragWidget(Widget* w);
    Widget* hoverWidget() const;
    void setHoverWidget(Widget* w);
    Widget* focusWidget() const;
    // Set while a modal dialog parented to this window runs.
    bool isModalChildRunning() const;
    void setModalChildRunning(bool running);

    // A token that expires when the window is destroyed; tasks that outlive
    // the native event hold it weakly.
    std::weak_ptr<void> liveness() const;

    // Runs the colour-change handling: onColorsChanged, then a full repaint.
    void colorsChanged();

    // The private part (the platform layer's partner).
    WindowPrivate* d_func() const { return d.get(); }

    // ---- Virtual operations -----------------------------------------------
    // Shows the window; the application calls it once on its first window.
    virtual void startup();
    // Calls openFile with the text and ignores its result.
    virtual void onInstanceData(const std::string& data);
    // False: nothing opened.
    virtual bool openFile(const std::string&) { return false; }
    // True: the window may close.
    virtual bool onCloseWindow() { return true; }
    // Calls onInstanceData for each path in order.
    virtual void onDropFiles(qv::vector<std::string>&& paths);
    virtual void onDropText(std::string_view) {}
    virtual void onInitWindow() {}
    virtual void onColorsChanged() {}
    virtual void onResize(Size) {}
    virtual void onPaused() {}
    virtual void onResumed() {}
    virtual void onActivateWindow() {}
    virtual void onIdle() {}
    virtual void onCommand(int) {}

    // The window's key handling first offers the key to the platform's
    // window-level keys.
    virtual void onKeyDown(const KeyEvent& e);
    virtual void onKeyUp(const KeyEvent&) {}
    virtual void onChar(const CharEvent&) {}
    virtual void onMouseDown(const MouseEvent&) {}
    virtual void onMouseUp(const MouseEvent&) {}
    virtual void onMouseDoubleClick(const MouseEvent&) {}
    virtual void onMouseMove(const MouseEvent&) {}
    virtual void onMouseWheel(const MouseEvent&) {}
    virtual void onContextMenu(const MouseEvent&) {}

    // The platform's window-level keys (installed by the platform layer).
    using WindowKeyHook = std::function<void(Window*, const KeyEvent&)>;
    static WindowKeyHook setWindowKeyHook(WindowKeyHook hook);

protected:
    // For the other window kinds.
    Window(WindowId parent, int kind);

private:
    friend class WindowPrivate;
    std::unique_ptr<WindowPrivate> d;
    unsigned char m_flags = 0;
};

} // namespace ui
