#include "platform/AppShell.h"

#include "platform/NativeControl.h"

#include "core/CoreApp.h"
#include "core/Startup.h"
#include "platform/AppearanceServices.h"
#include "platform/EventTranslation.h"
#include "platform/GuardedCallback.h"
#include "platform/NativeModal.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/ProgressDlg.h"
#include "ui/UIX.h"
#include "ui/Window.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

guint g_taskTimer = 0;
qv::vector<ui::Window*> g_windows;
qv::vector<ui::Window*> g_main_windows;
bool g_before_open_file = false;
bool g_colour_notice = false;

gboolean drainTasks(gpointer)
{
    // GLib timeouts also fire inside native modal loops; the queue is
    // drained only in the normal loop.
    if (NativeModal::depth() == 0)
        CoreApp::processTasks();
    return G_SOURCE_CONTINUE;
}

void stopMainLoop()
{
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

void onThemeChanged(GObject*, GParamSpec*, gpointer)
{
    CoreApp::post([] {
        if (Application* app = Application::instance())
            for (ui::Window* w : app->windows())
                w->colorsChanged();
    });
}

// True from the start of the main loop until the end of launching has run
// (the splash and the first main window's start-up included).
bool g_starting = false;
// The timer that serves the requests kept for later: a quit asked for when
// it could not run yet, and the closes of main windows asked for beneath a
// background run.
guint g_pendingTimer = 0;
bool g_pendingQuit = false;
std::vector<std::pair<ui::Window*, std::weak_ptr<void>>> g_pendingCloses;

// Whether Quit can run now: the program has started, it has a main window,
// no modal dialog or native modal loop runs and no background run under a
// progress dialog is under way (its done function, which records what the
// run did to a document, is still to come).
bool canQuitNow()
{
    Application* app = Application::instance();
    return app && !g_starting && !g_main_windows.empty() && !app->activeDialogId() && NativeModal::depth() == 0
           && !Progress::underWay();
}

void dropPendingRequests()
{
    if (g_pendingTimer)
        g_source_remove(g_pendingTimer);
    g_pendingTimer = 0;
    g_pendingQuit = false;
    g_pendingCloses.clear();
}

gboolean servePendingRequests(gpointer)
{
    if (Application::instance() && !canQuitNow())
        return G_SOURCE_CONTINUE;
    g_pendingTimer = 0;
    const bool quit = std::exchange(g_pendingQuit, false);
    const auto closes = std::exchange(g_pendingCloses, {});
    Application* app = Application::instance();
    if (!app)
        return G_SOURCE_REMOVE;
    if (quit) {
        app->quit();
        return G_SOURCE_REMOVE;
    }
    for (const auto& [window, alive] : closes)
        if (!alive.expired())
            window->closeWindow();
    return G_SOURCE_REMOVE;
}

// Serves the requests kept for later once Quit can run.
void servePendingLater()
{
    if (!g_pendingTimer)
        g_pendingTimer = g_timeout_add(50, servePendingRequests, nullptr);
}

// Keeps a quit for the moment it can run. The background runs under way are
// asked to cancel, as their Cancel buttons do: the quit waits for their
// ends, not for the rest of their work.
void keepForLater()
{
    Progress::cancelAll();
    servePendingLater();
}

// SIGTERM and SIGINT quit as the Quit command does (asking about unsaved
// changes), through AppRequestQuit. With no application they end the
// process.
gboolean onTerminateSignal(gpointer data)
{
    if (!Application::instance()) {
        const int sig = GPOINTER_TO_INT(data);
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    AppRequestQuit();
    return G_SOURCE_CONTINUE;
}

// The watches of SIGTERM and SIGINT, while the event loop handles them.
guint g_signalWatches[2] = {0, 0};

void watchTerminateSignals()
{
    const int signals[2] = {SIGTERM, SIGINT};
    for (int i = 0; i < 2; ++i)
        if (!g_signalWatches[i])
            g_signalWatches[i] = g_unix_signal_add(signals[i], GUARDED_SOURCE(onTerminateSignal, G_SOURCE_CONTINUE),
                                                   GINT_TO_POINTER(signals[i]));
}

// Once the event loop has ended nothing dispatches the watches: the signals
// get their default action back (GLib restores it with the last watch of
// a signal), so that they end the process during its exit, whatever holds
// that up.
void unwatchTerminateSignals()
{
    for (guint& watch : g_signalWatches)
        if (watch)
            g_source_remove(std::exchange(watch, 0));
}

// The desktop's close request for a main window beneath a modal dialog,
// which GTK drops, is kept while a background run is under way: the window
// is asked to close once the runs have ended, asking about unsaved changes
// as every close does, and once however often it was asked meanwhile. A
// close of the window a run's dialog lies over ends that run, as its Cancel
// does, as a quit ends them all; the runs over other windows go on.
bool keptCloseBeneathRun(GdkEvent* event)
{
    if (!Progress::underWay() || !Application::instance())
        return false;
    GtkWidget* widget = gtk_get_event_widget(event);
    if (!widget || !GTK_IS_WINDOW(widget))
        return false;
    GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(widget)));
    if (!grab || gtk_widget_get_toplevel(grab) == widget)
        return false;
    ui::Window* window = ToolkitWindowOf(WindowIdOf(widget));
    const auto mains = AppMainWindows();
    if (!window || std::find(mains.begin(), mains.end(), window) == mains.end())
        return false;
    const bool kept = std::any_of(g_pendingCloses.begin(), g_pendingCloses.end(), [window](const auto& close) {
        return close.first == window && !close.second.expired();
    });
    if (!kept)
        g_pendingCloses.emplace_back(window, window->liveness());
    Progress::cancelOver(window->windowId());
    servePendingLater();
    return true;
}

bool isInput(GdkEventType type)
{
    switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        return true;
    default:
        return false;
    }
}

// The modal dialog or chooser that waits while an input event comes into a
// window of the program that lies beneath it, or null. GTK hands such an
// event to the dialog that holds the input of the window's group, as if it
// had come into the dialog: keys typed into a window the window manager
// gave the keyboard to would answer a question the user may not even see.
// A window that belongs above the dialog (its pop-ups, the lists of its
// fields, a dialog it opened) and what holds the input for a while of its
// own (a menu, a drag) get their events as always.
GtkWindow* modalWaitingBeneath(GdkEvent* event)
{
    GtkWidget* widget = gtk_get_event_widget(event);
    GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    if (!top || !GTK_IS_WINDOW(top))
        return nullptr;
    GtkWindowGroup* group = gtk_window_get_group(GTK_WINDOW(top));
    GtkWidget* grab = nullptr;
    if (GdkDevice* device = gdk_event_get_device(event))
        grab = gtk_window_group_get_current_device_grab(group, device);
    if (!grab)
        grab = gtk_window_group_get_current_grab(group);
    if (!grab || !GTK_IS_WINDOW(grab) || !gtk_window_get_modal(GTK_WINDOW(grab)) || widget == grab
        || gtk_widget_is_ancestor(widget, grab))
        return nullptr;
    // A chain of transient windows is short; the bound only keeps a loop
    // from running on.
    GtkWindow* w = GTK_WINDOW(top);
    for (int depth = 0; w && depth < 16; ++depth, w = gtk_window_get_transient_for(w))
        if (GTK_WIDGET(w) == grab)
            return nullptr;
    return GTK_WINDOW(grab);
}

// Brings the modal window in front with the keyboard focus, over the
// windows it lies over (its parent, and that one's), which come in front
// beneath it in their order: the user sees what is asked and of which
// window. `time` is that of the user's event that asks for it (0, as a
// synthetic event has it: the user's last press or key in the program).
void presentWaiting(GtkWindow* modal, guint32 time)
{
    std::vector<GtkWindow*> chain;
    for (GtkWindow* w = gtk_window_get_transient_for(modal); w && chain.size() < 16;
         w = gtk_window_get_transient_for(w))
        chain.insert(chain.begin(), w);
    for (GtkWindow* w : chain)
        if (GdkWindow* gw = gtk_widget_get_mapped(GTK_WIDGET(w)) ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr)
            gdk_window_raise(gw);
    PresentWindow(modal, time);
}

// A key pressed or a click made in a window beneath a modal dialog is not
// an answer to the dialog, nor for the window's own controls: it brings the
// dialog in front and is dropped, as is the rest of the input that comes
// there meanwhile (releases, the wheel). True when the event was taken.
bool heldForWaitingDialog(GdkEvent* event)
{
    if (!isInput(event->type))
        return false;
    GtkWindow* modal = modalWaitingBeneath(event);
    if (!modal)
        return false;
    const bool asks = (event->type == GDK_KEY_PRESS && !event->key.is_modifier) || event->type == GDK_BUTTON_PRESS
                      || event->type == GDK_TOUCH_BEGIN;
    if (asks)
        presentWaiting(modal, gdk_event_get_time(event));
    return true;
}

void onEvent(GdkEvent* event, gpointer)
{
    bool taken = false;
    if (event->type == GDK_DELETE)
        qv::guarded("keptCloseBeneathRun", [&] { taken = keptCloseBeneathRun(event); });
    else
        qv::guarded("heldForWaitingDialog", [&] { taken = heldForWaitingDialog(event); });
    if (!taken)
        gtk_main_do_event(event);
}

gboolean launchFinished(gpointer)
{
    g_before_open_file = false;
    Application* app = Application::instance();
    ApplicationDelegate* delegate = app ? app->delegate() : nullptr;
    if (delegate) {
        if (!delegate->appInit()) {
            stopMainLoop();
        } else if (ui::Window* w = delegate->createWindow()) {
            w->setAutoDelete();
            w->startup();
        }
    }
    g_starting = false;
    return G_SOURCE_REMOVE;
}

} // namespace

bool PlatformInitGtk()
{
    static int state = -1;
    if (state < 0) {
        gdk_set_allowed_backends("x11");
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    return state == 1;
}

void InstallPlatformBackends()
{
    InstallNativeWindowMaker();
    InstallNativeControls();
    InstallInputStateBackend();
    InstallScreenQueries();
    InstallAppearanceServices();
    ui::Window::setWindowKeyHook(Mac_OnWindowKeyDown);
    // Waits of the GUI thread keep the windows alive.
    CoreApp::setNativeEventsStep(AppProcessNativeEvents);
    AppShell shell;
    shell.init = AppInit;
    shell.modalLoop = AppModalLoop;
    shell.quit = AppQuit;
    shell.requestQuit = AppRequestQuit;
    shell.shutdown = AppShutdown;
    shell.windows = AppWindows;
    shell.mainWindows = AppMainWindows;
    SetAppShell(std::move(shell));
}

void AppInit()
{
    CoreApp::markGuiThread();
    PlatformInitGtk();
    // Light theme only, whatever the desktop prefers.
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
        if (!g_colour_notice) {
            g_colour_notice = true;
            g_signal_connect(settings, "notify::gtk-theme-name", GUARDED_CALLBACK(onThemeChanged), nullptr);
        }
    }
    InitUIX();
    static const bool events = [] {
        gdk_event_handler_set(onEvent, nullptr, nullptr);
        return true;
    }();
    (void)events;
    watchTerminateSignals();
    if (g_taskTimer)
        g_source_remove(g_taskTimer);
    g_taskTimer = g_timeout_add(16, GUARDED_SOURCE(drainTasks, G_SOURCE_CONTINUE), nullptr);
}

void AppShutdown()
{
    if (g_taskTimer) {
        g_source_remove(g_taskTimer);
        g_taskTimer = 0;
    }
    // What was kept for later belongs to the application that goes now.
    dropPendingRequests();
}

void AppModalLoop()
{
    CoreApp::runPendingTasks();
    g_before_open_file = true;
    g_starting = true;
    g_idle_add(
        [](gpointer data) -> gboolean {
            gboolean again = G_SOURCE_REMOVE;
            // A start that failed ends the run instead of leaving it without a window.
            if (!qv::guarded("launchFinished", [&] { again = launchFinished(data); }))
                stopMainLoop();
            return again;
        },
        nullptr);
    gtk_main();
    unwatchTerminateSignals();
    g_before_open_file = false;
    g_starting = false;
    dropPendingRequests();
    CoreApp::runPendingTasks();
    if (Application* app = Application::instance())
        if (ApplicationDelegate* delegate = app->delegate())
            delegate->appShutdown();
}

void AppRequestQuit()
{
    Application* app = Application::instance();
    if (!app)
        return;
    if (canQuitNow()) {
        app->quit();
        return;
    }
    g_pendingQuit = true;
    keepForLater();
}

void AppQuit()
{
    // A window's question (save the changes?) lets the program go on while
    // it waits: a window after it may close meanwhile (its file named at the
    // launch failed to load) and be gone by its turn.
    std::vector<std::pair<ui::Window*, std::weak_ptr<void>>> windows;
    for (ui::Window* w : AppMainWindows())
        windows.emplace_back(w, w->liveness());
    for (const auto& [w, alive] : windows)
        if (!alive.expired())
            w->closeWindow();
}

void AppProcessNativeEvents()
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(16);
    bool expired = false;
    const guint limit = g_timeout_add(
        16, [](gpointer p) -> gboolean { *static_cast<bool*>(p) = true; return G_SOURCE_REMOVE; }, &expired);
    // One blocking pass (woken at the latest by the limit), then whatever is
    // ready before the limit.
    g_main_context_iteration(nullptr, TRUE);
    while (!expired && clock::now() < deadline && g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
    if (!expired)
        g_source_remove(limit);
}

qv::vector<ui::Window*> AppWindows() { return g_windows; }
qv::vector<ui::Window*> AppMainWindows() { return g_main_windows; }

WindowId AutoParentWindowId() { return ui::DialogPrivate::autoParent(); }

bool AppOpenFileRequest(const std::string& path)
{
    if (path.find("-psn_") != std::string::npos)
        return false;
    if (g_before_open_file) {
        g_app_shell_filename = path;
        return true;
    }
    CoreApp::post([path] {
        Application* app = Application::instance();
        if (ui::Window* w = app ? app->currentMainWindow() : nullptr)
            w->onInstanceData(path);
    });
    return true;
}

void AppTerminateRequest()
{
    if (Application* app = Application::instance())
        if (!app->activeDialogId())
            app->quit();
}

bool AppIsLaunching() { return g_before_open_file; }

void AppRegisterWindow(ui::Window* window, bool mainWindow)
{
    g_windows.push_back(window);
    if (mainWindow)
        g_main_windows.push_back(window);
}

void AppUnregisterWindow(ui::Window* window)
{
    auto drop = [window](qv::vector<ui::Window*>& list) {
        const auto it = std::find(list.begin(), list.end(), window);
        if (it == list.end())
            return false;
        list.erase(it);
        return true;
    };
    drop(g_windows);
    if (drop(g_main_windows) && g_main_windows.empty())
        stopMainLoop();
}
