/*
 * Lets tests drive the GTK backend and watch what comes of it. Events are handled only while the
 * GLib main loop turns, so the waits here keep iterating it until a condition holds or a limit
 * passes. setUp has to succeed first, as several helpers take the default display for an X11 one.
 * Input is either built by hand as GDK events or sent through the server by xdotool,
 * RecordingWindow turns the handler calls into text to compare, and the focus and stacking helpers
 * ask the X server itself.
 */
#include "tests/platform/PlatformTestSupport.h"

#include "core/CoreApp.h"
#include "platform/NativeWindowGtk.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/Spawn.h"
#include "tests/support/XProperties.h"
#include "tests/support/Xvfb.h"

#include <X11/Xatom.h>

#include <gdk/gdkx.h>
#include <thread>

namespace pt {

bool setUp()
{
    // The file choosers keep their settings in memory, and no accessibility
    // bus is looked for.
    setenv("GSETTINGS_BACKEND", "memory", 0);
    // The final 0 keeps a value already set in the environment. Both variables are set before
    // PlatformInitGtk so that they are in place when GTK starts.
    setenv("NO_AT_BRIDGE", "1", 0);
    if (!testsupport::ensureDisplay() || !PlatformInitGtk())
        return false;
    // Marks the calling thread, so setUp belongs on the thread that later pumps.
    CoreApp::markGuiThread();
    InstallPlatformBackends();
    return true;
}

void pump(std::chrono::milliseconds duration)
{
    // Runs for the whole duration even when nothing happens. The clock is read only between
    // drains, so a slow handler can overrun the end.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // done is asked before the first iteration, so a condition that already holds costs no wait.
    // It is asked once more after the loop, so it must bear repeated calls.
    while (!done() && std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

bool pumpTasksUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // The difference from pumpUntil: tasks queued in CoreApp run too, each round after the
        // GLib events, for conditions that depend on them.
        CoreApp::processTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

namespace {
std::string mouseText(const char* what, const MouseEvent& e)
{
    return std::string(what) + " " + std::to_string(e.buttons) + " " + std::to_string(e.x) + "," + std::to_string(e.y);
}
} // namespace

void RecordingWindow::onChar(const CharEvent& e) { log.push_back("char " + std::string(1, static_cast<char>(e.ch))); }

void RecordingWindow::onKeyDown(const KeyEvent& e)
{
    char text[64];
    snprintf(text, sizeof text, "key 0x%X %d", static_cast<unsigned>(e.key), e.repeat);
    log.push_back(text);
    // Default key handling still runs after logging; the other handlers here do not call the base
    // class.
    ui::Window::onKeyDown(e);
}

void RecordingWindow::onKeyUp(const KeyEvent& e)
{
    char text[64];
    snprintf(text, sizeof text, "keyup 0x%X", static_cast<unsigned>(e.key));
    log.push_back(text);
}

void RecordingWindow::onMouseDown(const MouseEvent& e) { log.push_back(mouseText("down", e)); }
void RecordingWindow::onMouseUp(const MouseEvent& e) { log.push_back(mouseText("up", e)); }
void RecordingWindow::onMouseDoubleClick(const MouseEvent& e) { log.push_back(mouseText("double", e)); }
void RecordingWindow::onMouseMove(const MouseEvent& e) { log.push_back(mouseText("move", e)); }
void RecordingWindow::onMouseWheel(const MouseEvent& e) { log.push_back("wheel " + std::to_string(e.wheel)); }
void RecordingWindow::onContextMenu(const MouseEvent& e) { log.push_back(mouseText("menu", e)); }
void RecordingWindow::onInstanceData(const std::string& data) { log.push_back("open " + data); }
void RecordingWindow::onDropText(std::string_view text) { log.push_back("text " + std::string(text)); }

bool RecordingWindow::onCloseWindow()
{
    // Counted before the answer, so refused requests count as well.
    ++closeRequests;
    return !refuseClose;
}

GdkEventKey keyEvent(GdkEventType type, guint keyval, guint state)
{
    GdkEventKey e{};
    e.type = type;
    e.keyval = keyval;
    e.state = state;
    e.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // Finds a key that produces keyval, so handlers that read the hardware code see a matching
    // one. Level 1 is the shifted level: where 'A' shares a key with 'a', GDK_SHIFT_MASK is added.
    // If the keymap has no such key, code and group stay 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n)
        && n > 0) {
        e.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        e.group = static_cast<guint8>(keys[0].group);
        if (keys[0].level == 1)
            e.state |= GDK_SHIFT_MASK;
    }
    g_free(keys);
    return e;
}

GdkEventButton buttonEvent(GdkEventType type, guint button, double x, double y, guint32 time, guint state)
{
    GdkEventButton e{};
    e.type = type;
    e.button = button;
    e.x = x;
    e.y = y;
    // Root coordinates repeat the window's, as if it stood at the screen's origin.
    e.x_root = x;
    e.y_root = y;
    e.time = time;
    e.state = state;
    return e;
}

bool xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The main loop keeps turning while xdotool runs, so a command that waits for a reaction of
    // this program's windows can finish.
    const bool ran = testsupport::waitForProgram(
        testsupport::startProgram(argv),
        [] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        },
        testsupport::kEventLimit);
    // The program's exit only means that its requests were sent; this gives the resulting events
    // time to arrive and be handled.
    pump(std::chrono::milliseconds(50));
    return ran;
}

// Returns at once without turning the main loop: the caller has to pump for the input to be
// handled, and learns nothing of a failure.
void xdotoolAsync(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::startDetached(argv);
}

void screenshot(GtkWidget* window, const std::string& name)
{
    GdkWindow* gw = gtk_widget_get_window(window);
    if (!gw)
        return;
    // The picture is copied from the window as it stands, so pending drawing gets time to finish.
    pump(std::chrono::milliseconds(100));
    const int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gw, 0, 0, w, h);
    testsupport::saveScreenshot(pixbuf, name);
    if (pixbuf)
        g_object_unref(pixbuf);
}

namespace {

void setKeyboardFocusAt(GtkWidget* toplevel, bool now)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return;
    ::Display* x = GDK_DISPLAY_XDISPLAY(display);
    GdkWindow* gw = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
    // A focus change stamped later than GDK's own stamps would make the
    // server ignore the program's later focus requests.
    const guint32 time = now ? 0 : gdk_x11_display_get_user_time(display);
    // Under a window manager the window is not viewable until the manager
    // has mapped it: the server then refuses the request, and the caller
    // asks again.
    gdk_x11_display_error_trap_push(display);
    // A null toplevel, or one without a GdkWindow, sets the focus to None, and then no window
    // receives keys.
    XSetInputFocus(x, gw ? GDK_WINDOW_XID(gw) : None, gw ? RevertToParent : RevertToNone,
                   time ? time : CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
    // The popped trap goes on ignoring errors of the requests made inside it, so a flush is enough
    // and no reply is awaited.
    XFlush(x);
}

} // namespace

bool clickFirstRow(GtkTreeView* tree)
{
    GtkWidget* widget = GTK_WIDGET(tree);
    // A click may come before the window can take it, so it is repeated up to five times, each
    // followed by a wait of at most 2 seconds.
    for (int attempt = 0; attempt < 5 && !gtk_widget_has_focus(widget); ++attempt) {
        GdkRectangle cell{};
        GtkTreePath* first = gtk_tree_path_new_first();
        gtk_tree_view_get_cell_area(tree, first, gtk_tree_view_get_column(tree, 0), &cell);
        gtk_tree_path_free(first);
        GdkWindow* bin = gtk_tree_view_get_bin_window(tree);
        if (!bin)
            return false;
        // Cell areas are relative to the bin window, so its origin turns them into screen
        // coordinates: origin (100, 50) and a cell at (0, 0) of height 24 give a click at (120,
        // 62).
        int x = 0, y = 0;
        gdk_window_get_origin(bin, &x, &y);
        xdotool({"mousemove", std::to_string(x + cell.x + 20), std::to_string(y + cell.y + cell.height / 2), "click",
                 "1"});
        pumpUntil([&] { return gtk_widget_has_focus(widget); }, std::chrono::seconds(2));
    }
    return gtk_widget_has_focus(widget);
}

void setKeyboardFocus(GtkWidget* toplevel) { setKeyboardFocusAt(toplevel, false); }

void letKeysFollowThePointer()
{
    ::Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // With PointerRoot the server sends keys to whatever window is under the pointer.
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(x);
}

bool windowManagerCaughtUp(::Display* x)
{
    if (!x)
        return false;
    const ::Window root = DefaultRootWindow(x);
    // A manager that takes requests in turn answers this one only after those before it. The probe
    // is new, so no earlier answer can be mistaken for this one, and it needs no mapping, as the
    // request is meant for windows not yet mapped. Without a manager the wait runs to its limit
    // and the result is false.
    const ::Window probe = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
    testsupport::sendClientMessage(x, root, probe, "_NET_REQUEST_FRAME_EXTENTS", {},
                                   SubstructureRedirectMask | SubstructureNotifyMask);
    const bool answered = pumpUntil(
        [&] { return testsupport::propertyValues(x, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4).size() == 4; },
        testsupport::kEventLimit);
    XDestroyWindow(x, probe);
    XFlush(x);
    return answered;
}

int stackingPlace(GtkWidget* toplevel)
{
    GdkWindow* gw = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
    return gw ? stackingPlaceOf(GDK_WINDOW_XID(gw)) : -1;
}

int stackingPlaceOf(unsigned long xwindow)
{
    GdkDisplay* gdisplay = gdk_display_get_default();
    ::Display* display = GDK_DISPLAY_XDISPLAY(gdisplay);
    const ::Window top = DefaultRootWindow(display);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int place = -1;
    gdk_x11_display_error_trap_push(gdisplay);
    // The child of the root window that holds it: itself, or its frame.
    ::Window wanted = xwindow;
    // Climbs one parent at a time: from a client through its frame, wanted ends as the frame when
    // the parent is the root. A parent of 0 means xwindow was the root itself, which has no place.
    // Xlib allocates the child list on each query, so it is freed every round.
    while (wanted && XQueryTree(display, wanted, &root, &parent, &children, &count)) {
        if (children)
            XFree(children);
        children = nullptr;
        if (parent == top || parent == 0)
            break;
        wanted = parent;
    }
    // The server lists children from bottom to top, so a larger index is nearer the top. The place
    // stays -1 if the window is gone.
    if (parent == top && XQueryTree(display, top, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            if (children[i] == wanted)
                place = static_cast<int>(i);
        XFree(children);
    }
    gdk_x11_display_error_trap_pop_ignored(gdisplay);
    return place;
}

bool hasInputFocus(GtkWidget* toplevel)
{
    GdkWindow* gw = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
    return gw && HoldsXKeyboardFocus(gw);
}

bool focusUntilActive(GtkWidget* toplevel, const std::function<bool()>& active, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    bool first = true;
    // A window that is already active gets no request. Otherwise each round asks once and waits up
    // to 250 ms, so a limit of one second allows about four requests.
    while (!active() && std::chrono::steady_clock::now() < end) {
        // GDK's stamp may be older than the last focus change (another
        // window's, or an earlier test's): the server ignores such a
        // request, so a repeated one takes the server's time.
        setKeyboardFocusAt(toplevel, !first);
        first = false;
        pumpTasksUntil(active, std::chrono::milliseconds(250));
    }
    return active();
}

} // namespace pt
