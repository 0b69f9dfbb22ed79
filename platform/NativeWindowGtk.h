#pragma once
// The native half of a toolkit window on GTK. A GtkWindow holds a vertical
// box: the menu bar (when the window has one) above a GtkFixed that hosts
// the native controls; the fixed's first child, under the controls and
// filling it, is the focusable GtkDrawingArea on which the toolkit paints
// and which receives the input, the tool-tip queries and the drops.
// A view-hosted window puts the box into a given GtkContainer instead.
#include "ui/NativeWindow.h"

#include <gtk/gtk.h>
#include <map>
#include <string>

namespace ui {
class Widget;
class Window;
} // namespace ui

class NativeWindowGtk final : public ui::NativeWindow
{
public:
    NativeWindowGtk(ui::Window& owner, int kind, WindowId parent);
    ~NativeWindowGtk() override;

    WindowId windowId() const override;
    WidgetId widgetId() const override;
    void show(bool show) override;
    bool isVisible() const override;
    bool isActive() const override;
    bool isDecorated() const override;
    ui::Rect frame() const override;
    void setFrame(ui::Rect r) override;
    ui::Rect normalFrame() const override;
    void setClientSize(ui::Size s) override;
    ui::Point fromScreen(ui::Point p) const override;
    ui::Point toScreen(ui::Point p) const override;
    void invalidate(ui::Rect r) override;
    void performClose() override;
    void unregister() override;
    void destroy() override;

    void setPosition(ui::Point p) override;
    void centerOnParent() override;
    void redraw(ui::Rect r) override;
    void takeFocus() override;
    void addToolTipArea(ui::Widget* w, ui::Rect r) override;
    void removeToolTipArea(ui::Widget* w) override;
    void showTip(const std::string& text, ui::Point p) override;
    void setTitle(const std::string& title) override;
    std::string title() const override;
    void setEdited(bool edited) override;
    void removeTitle() override;
    bool isMaximized() const override;
    void bringToTop() override;
    void setResizable(bool resizable) override;
    void setMinimizable(bool minimizable) override;
    void setMinClientSize(ui::Size size) override;
    ui::Size frameSizeForClient(ui::Size client) const override;
    ui::Size clientSize() const override;
    ui::NWidget* focusNWidget() const override;
    void setModal(bool modal) override;
    void setFloating(bool floating) override;
    void modalPass() override;
    std::optional<ui::Point> pointerPosition() const override;
    bool attachMenuBar(ui::Menu& bar) override;

    GtkWidget* window() const { return m_window; }
    GtkWidget* view() const { return m_view; }
    GtkWidget* box() const { return m_box; }
    GtkWidget* controls() const { return m_fixed; }
    ui::Window* owner() const { return m_owner; }
    int kind() const { return m_kind; }
    bool titleRemoved() const { return m_titleRemoved; }

    // Floating and hidden because no window of the program is active.
    bool isHiddenWhileInactive() const { return m_hiddenInactive; }

    // Handlers of the native signals.
    void onSetFocus(GtkWidget* next);
    // The focus of a view-hosted window's host toplevel moved.
    void onHostSetFocus(GtkWidget* next);
    // The view-hosted box moved into another toplevel (or out of one).
    void onHostChanged();
    void onFocusIn();
    void onFocusOut();
    // A mouse button went down in the window, before its widgets see it: a
    // window that is not the active one becomes it.
    void onPressed(guint32 time);
    void onWindowState(GdkWindowState changed, GdkWindowState state);
    void onConfigured();
    void onViewAllocated(int width, int height);
    void onControlsAllocated(GtkAllocation* a);
    void onDraw(cairo_t* cr);
    bool onQueryTooltip(int x, int y, GtkTooltip* tooltip);

    // Hides the floating windows while no window of the program is active
    // and shows them again when one is (checked once focus changes settled).
    static void scheduleActivityCheck();
    static void checkActivity();

private:
    void applyTitle();
    // Keeps the frame as the one to come back to, unless maximised or full
    // screen.
    void noteNormalFrame();
    // The frame to come back to from maximised or full screen.
    ui::Rect zoomedFromFrame() const;
    void detachHost();
    // Gives the window the keyboard focus, and raises it, while the keys
    // follow the pointer into it from the root window; endHandOver stops
    // looking at its events for the notice that the pointer's focus left.
    void handOverFocus(guint32 time);
    void endHandOver();
    // Shows the window without taking the keyboard from the program the
    // user works in, asking for the user's attention instead; stopWaiting
    // ends that once the window has the keyboard or hides.
    void showWaitingForUser();
    void stopWaiting();
    static GdkFilterReturn filterHandOver(GdkXEvent* xevent, GdkEvent* event, gpointer data);
    // The native widget that holds a focus widget of this window, walking up
    // its parents; null for the window's own views and for the widgets of a
    // window hosted inside this one.
    ui::NWidget* nwidgetOf(GtkWidget* w) const;

    ui::Window* m_owner;
    int m_kind;
    GtkWidget* m_window = nullptr; // owned (or the host's toplevel for a view-hosted window)
    GtkWidget* m_box = nullptr;
    GtkWidget* m_fixed = nullptr;
    GtkWidget* m_view = nullptr;
    GtkWidget* m_focus = nullptr; // the window's focus widget, as last reported
    GtkWindowGroup* m_group = nullptr;
    GtkGesture* m_press = nullptr; // the window's presses, before its widgets see them
    GdkWindow* m_handOver = nullptr; // the native window while its focus is handed over
    unsigned long m_handOverFrom = 0, m_handOverTo = 0; // the X requests that hand it over
    std::map<ui::Widget*, ui::Rect> m_tips;
    std::string m_title;
    bool m_edited = false;
    bool m_titleRemoved = false;
    bool m_menuBarAttached = false;
    // The least client size asked for (0: none).
    ui::Size m_minClient{};
    bool m_registered = false;
    bool m_ownsWindow = true;
    bool m_hiddenInactive = false;
    // Shown while the user worked in another program: asks for the user's
    // attention until it has the keyboard.
    bool m_waitingForUser = false;
    bool m_zoomed = false; // maximised or full screen, as last reported
    // A frame noted while the window was neither maximised nor full screen,
    // with the size its client had then.
    struct NotedFrame
    {
        ui::Rect frame{0, 0, 0, 0};
        int clientWidth = 0;
        int clientHeight = 0;
    };
    NotedFrame m_noted; // the newest
    NotedFrame m_notedBefore; // the newest at another client size than m_noted's
    int m_width = -1;
    int m_height = -1;
};

// Makes every new toolkit window with a GtkWindow from now on.
void InstallNativeWindowMaker();

// Whether the X keyboard focus lies on the toplevel or on a window inside it.
bool HoldsXKeyboardFocus(GdkWindow* toplevel);

// Brings the window in front with the keyboard focus, or shows it first,
// as the user asked at `time`: the time of the event that asks for it (a
// press, a key), or 0 for the user's last press or key in the program (the
// server's time now while there has been none). A window manager weighs the
// request by that time against what the user did since.
void PresentWindow(GtkWindow* window, guint32 time = 0);

// The GtkWindow of a native window handle, and back.
GtkWindow* GtkWindowOf(WindowId id);
WindowId WindowIdOf(GtkWidget* window);
// The toolkit window that owns a native window, or null.
ui::Window* ToolkitWindowOf(WindowId id);
// The content view (the drawing area) of a toolkit window; null for a
// headless one.
GtkWidget* ContentViewOf(const ui::Window& window);
// The GtkFixed that hosts the native controls of a toolkit window.
GtkWidget* NativeControlsOf(const ui::Window& window);
// The vertical box whose first child the menu bar becomes.
GtkWidget* MenuBarBoxOf(const ui::Window& window);

// The frame size of a client size with the decoration measured on a window:
// client + (frame - window), the decoration never negative.
ui::Size FrameSizeForClient(ui::Size client, ui::Size frame, ui::Size window);
// A tip text without its trailing carriage returns and line feeds.
std::string TrimTipText(std::string text);
// From now on every tool-tip window of the program takes no pointer input:
// a press on a shown tip goes to the window under it (the tip then hides as
// on any press there). Called by whatever shows tool tips; runs once.
void LetPressesThroughToolTips();
