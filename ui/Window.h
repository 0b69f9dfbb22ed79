#pragma once
// A toolkit window: a native window whose content view the toolkit owns and
// paints. It owns its root layout and through it its widgets, keeps the
// keyboard focus, hover and mouse-capture state, a tip overlay, an idle
// timer, its commands and its menu model, and can keep its geometry in the
// settings. Every window of the program derives from it.
#include "core/Color.h"
#include "core/LeakDetector.h"
#include "core/Signal.h"
#include "core/Vector.h"
#include "ui/AnyWidget.h"
#include "ui/ColorSettingsItem.h"
#include "ui/Events.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Scaler.h"
#include "ui/WindowId.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct AccelerateEvent;

namespace ui {

class BoxLayout;
class Command;
class LayoutItem;
class Menu;
class NWidget;
class Painter;
class Widget;
class WindowPrivate;

// Window kinds.
enum WindowKind { TopLevelWindow = 0, ViewHostedWindow = 1, PopupWindowKind = 2, SplashWindow = 3, DialogWindow = 4 };

// 0 an opaque background, 1 a translucent one, 2 a dark translucent one.
enum AcrylicStyle : int { AcrylicNone = 0, AcrylicLight = 1, AcrylicDark = 2 };
// Stored and returned only.
using WindowAnimation = int;

class Window : public ColorSettingsItem, public Connector, public Scaler, public LeakDetector<Window>
{
public:
    // A top-level (document) window with the given native parent; not shown.
    explicit Window(WindowId parent = nullptr, AcrylicStyle style = AcrylicNone);
    // For the other kinds: takes ownership of their private part.
    explicit Window(WindowPrivate& d);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Emitted with the new hover widget when the mouse enters a widget.
    qv::signal<Widget*> hovered;
    // Emitted by showWindow, and with false when a pop-up is closed from outside.
    qv::signal<bool> shown;

    // Flag bit 0: never taken as the automatic parent of a new dialog.
    enum Flags : unsigned char { NotAParent = 1 };
    unsigned char flags() const { return m_flags; }
    void setFlags(unsigned char flags) { m_flags = flags; }

    // ---- Virtual operations -----------------------------------------------
    float scaleUIX() const override;
    float scaleDPI() const override;
    // Shows the window; the application calls it once on its first window.
    virtual void startup();
    // Calls openFile with the text and ignores its result.
    virtual void onInstanceData(const std::string& data);
    virtual void onResize(Size) {}
    virtual void onRescale() {}
    virtual void onColorsChanged() {}
    // The window's own drawing, under its widgets; nothing by default.
    virtual void draw(Painter&, Rect) {}
    // Populates the menu, lays out, focuses the first item (see the source).
    virtual void onInitWindow();
    // True: the window may close.
    virtual bool onCloseWindow() { return true; }
    virtual void onPaused() {}
    virtual void onResumed() {}
    virtual void onActivateWindow() {}
    virtual void onDropText(std::string_view) {}
    // Calls onInstanceData for each path in order.
    virtual void onDropFiles(qv::vector<std::string>&& paths);
    virtual void onMouseMove(const MouseEvent& e);
    virtual void onMouseDown(const MouseEvent& e);
    virtual void onMouseUp(const MouseEvent& e);
    virtual void onMouseDoubleClick(const MouseEvent& e);
    virtual void onMouseWheel(const MouseEvent& e);
    virtual void onContextMenu(const MouseEvent& e);
    // The platform's window-level keys first, then Tab, the focus widget and
    // the composites that contain it.
    virtual void onKeyDown(const KeyEvent& e);
    virtual void onKeyUp(const KeyEvent& e);
    virtual void onChar(const CharEvent& e);
    virtual void onDeviceAccelerated(const AccelerateEvent&) {}
    virtual void onCommand(int) {}
    // False: nothing opened.
    virtual bool openFile(const std::string&) { return false; }
    virtual void onIdle() {}
    // Typing into a field of the window began, or ended with the typed
    // value applied or dropped; nothing by default.
    virtual void onTypingChanged(Widget& /*field*/, bool /*typing*/) {}

    // ---- Layout and content ------------------------------------------------
    // The first layout becomes the root; later ones are added to it with
    // stretch 1. The last one is the content layout.
    void setWindowLayout(BoxLayout* layout);
    void setWidget(Widget* w);
    BoxLayout* windowLayout() const;
    BoxLayout* rootLayout() const;
    void updateLayout();
    // The drawn widgets in creation order.
    const std::vector<Widget*>& widgets() const;
    Size clientSize() const;
    void setClientSize(std::function<Size()> f);
    // The root layout's default size.
    void setClientSize();
    void updateClientSize();
    // As setClientSize, then not resizable (and without minimise when it
    // has a parent); a view-hosted window keeps its style.
    void setClientSizeFixed(std::function<Size()> f);
    void setClientSizeFixed();
    // The least client size the user can resize the window to.
    void setMinClientSize(Size size);

    // ---- Painting -----------------------------------------------------------
    void setOverlay(std::function<void(Painter&, Rect)> f);
    void invalidateWindow(bool = true);
    // Marks the rect (client coordinates) for repainting; any thread.
    void invalidateRect(Rect r);
    // invalidateRect, then paints what is dirty at once.
    void redrawRect(Rect r);
    Painter& painter();
    // The tip shown while a mouse button is held.
    void showTip(const std::string& text, Point p);
    void hideTip();

    // ---- Native window ------------------------------------------------------
    WindowId windowId() const;
    WidgetId widgetId() const;
    WindowId parentWindowId() const;
    int windowType() const;
    // The toolkit window of a native window, or null.
    static Window* getWindow(WindowId id);
    void setWindowTitle(std::string_view title);
    std::string windowTitle() const;
    void setDocumentTitle(const std::string& path);
    virtual void setDocumentModified(bool modified);
    bool isDocumentModified() const;
    void removeWindowTitle();
    void showWindow(bool show = true);
    bool isWindowVisible() const;
    void activateWindow();
    bool isWindowActivated() const;
    void bringWindowToTop();
    bool isMaximized() const;
    // The close request: performClose for a decorated window, else hidden.
    void closeWindow();
    // The content view takes the native focus.
    void setFocused();
    // Whether the window has been closed and hidden.
    bool isDismissed() const;
    // The window deletes itself (through a GUI task) once dismissed.
    void setAutoDelete();
    bool isAutoDelete() const;
    void setWindowColor(std::function<Color()> f);
    void setWindowAnimation(WindowAnimation a);
    WindowAnimation windowAnimation() const;
    Menu* menu() const;
    Menu* addMenu(const std::string& title);
    void populateMenu();

    // ---- Geometry (screen coordinates; window rects are frames) -------------
    Rect windowRect() const;
    void setWindowRect(Rect r);
    void setWindowPos(Point p);
    void setWindowSize(Size s);
    void centerToParent();
    // The frame before maximising when there is one, else the current frame.
    Rect normalRect() const;
    Point fromScreen(Point p) const;
    Point toScreen(Point p) const;
    Rect fromScreen(Rect r) const;
    Rect toScreen(Rect r) const;

    // ---- Scale and colours --------------------------------------------------
    // The UI scale for a font: scaleDPI() x max(1, sample width x 1.09 / base
    // width, sample height / base height).
    float fontUIX(const Font& font) const;
    void uixChanged();
    void rescaleContents();
    // onColorsChanged of the window and its widgets, then a full repaint.
    void colorsChanged();

    // ---- Persisted state ----------------------------------------------------
    void persistWindowState(const std::string& key, std::optional<Size> size = std::nullopt);
    void persistWindowPos(const std::string& key, std::optional<Point> pos = std::nullopt);
    void persistWindowSize(const std::string& key, std::optional<Size> size = std::nullopt);
    const std::string& persistName() const;

    // ---- Drops --------------------------------------------------------------
    void setDragDropEnabled(bool enabled);
    bool isDragDropEnabled() const;
    void setDragAcceptsExtensions(const std::set<std::string>& extensions);
    // True when the extensions of the paths and the accepted extensions have
    // one in common (case-sensitive); false for no paths or no extensions.
    virtual bool dragAcceptsFiles(const qv::vector<std::string>& paths) const;
    void setDragAcceptsText(bool accepts);
    bool dragAcceptsText() const;

    // ---- Input, focus, commands, idle ---------------------------------------
    Widget* hitTest(Point p) const;
    Widget* hoverWidget() const;
    void setHoverWidget(Widget* w);
    Widget* focusWidget() const;
    // Moves the toolkit focus (see the source).
    void setFocusWidget(Widget* w);
    // finishTyping of the focused widget, the only one typing reaches; an
    // in-place editor in the focus ends (committed when apply).
    void finishTyping(bool apply);
    // The native focus widget, else the toolkit focus widget, else nothing.
    std::optional<AnyWidget> anyFocusWidget() const;
    Widget* dragWidget() const;
    void setDragWidget(Widget* w);
    bool isItemFocused(LayoutItem* item) const;
    bool isItemHovered(LayoutItem* item) const;
    void selectFirstItem();
    void selectNextItem();
    void selectPreviousItem();
    // Forgets the focus widget and the saved focus without calling handlers.
    void invalidateWidgets();
    Command* addCommand(int id, const std::string& title, const std::string& shortcut = {},
                        const std::string& icon = {});
    Command* command(int id) const;
    void enableCommand(int id, bool enable = true);
    void disableCommand(int id, bool disable = true);
    void showCommand(int id, bool show = true);
    void hideCommand(int id, bool hide = true);
    void enableCommands(int first, int last, bool enable);
    void showCommands(int first, int last, bool show);
    void startIdle(std::chrono::milliseconds period);
    void stopIdle();

    // Set while a modal dialog parented to this window runs.
    bool isModalChildRunning() const;
    void setModalChildRunning(bool running);

    // A token that expires when the window is destroyed; tasks that outlive
    // the native event hold it weakly.
    std::weak_ptr<void> liveness() const;

    // Tool-tip areas of widgets (kept by the native window).
    void addToolTipArea(Widget* w, Rect r);
    void removeToolTipArea(Widget* w);

    // The private part (the platform layer's partner).
    WindowPrivate* d_func() const { return d.get(); }

    // The platform's window-level keys (installed by the platform layer).
    using WindowKeyHook = std::function<void(Window*, const KeyEvent&)>;
    static WindowKeyHook setWindowKeyHook(WindowKeyHook hook);

protected:
    // A window of the kind with a plain private part.
    Window(WindowId parent, int kind);

private:
    friend class WindowPrivate;
    std::unique_ptr<WindowPrivate> d;
    unsigned char m_flags = 0;
};

} // namespace ui
