// The application shell: the task drain of the main loop, launch and quit,
// open-file requests and the automatic parent window.
#include "tests/platform/PlatformTestSupport.h"

#include "core/CoreApp.h"
#include "core/Startup.h"
#include "platform/AppShell.h"
#include "platform/FileDialogs.h"
#include "platform/NativeModal.h"
#include "platform/NativeWindowGtk.h"
#include "platform/SystemServices.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/XProperties.h"
#include "ui/Application.h"
#include "ui/ProgressDlg.h"

// GoogleTest first: Xlib's macros (None) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <atomic>
#include <gdk/gdkx.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

#define NEED_DISPLAY()                                                                                                 \
    if (!pt::setUp())                                                                                                  \
    GTEST_SKIP() << "no X display"

struct FakeDelegate : ApplicationDelegate
{
    bool init = true;
    int inits = 0;
    int creates = 0;
    int shutdowns = 0;
    pt::RecordingWindow* window = nullptr;
    std::vector<std::string>* trace = nullptr;

    bool appInit() override
    {
        ++inits;
        if (trace)
            trace->push_back("appInit");
        return init;
    }
    ui::Window* createWindow() override
    {
        ++creates;
        window = new pt::RecordingWindow;
        return window;
    }
    void appShutdown() override
    {
        ++shutdowns;
        if (trace)
            trace->push_back("appShutdown");
    }
};

// A main window that counts its start-up and its deletion.
struct StartupWindow : pt::RecordingWindow
{
    static inline int startups = 0;
    static inline int deleted = 0;
    ~StartupWindow() override { ++deleted; }
    void startup() override
    {
        ++startups;
        pt::RecordingWindow::startup();
    }
};

struct StartupDelegate : FakeDelegate
{
    ui::Window* createWindow() override
    {
        ++creates;
        auto* w = new StartupWindow;
        window = w;
        // Ends the loop once the window is up.
        CoreApp::post([w] { w->closeWindow(); });
        return w;
    }
};

TEST(AppShell, WorkersTasksAllRunOnGuiThreadInOrderWhileLoopRuns)
{
    NEED_DISPLAY();
    Application app;
    struct Delegate : ApplicationDelegate
    {
        ui::Window* createWindow() override { return new pt::RecordingWindow; }
    } delegate;
    app.setDelegate(&delegate);

    constexpr int kThreads = 4, kTasks = 2500;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offGui{0};
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i)
                CoreApp::post([&, t, i] {
                    if (!CoreApp::isGuiThread())
                        ++offGui;
                    seen[t].push_back(i);
                    ++done;
                });
        });
    // The loop ends once every task has run and the launch has made the main
    // window (the tasks may all run before it exists); a stuck loop is
    // stopped after a minute.
    struct Ending
    {
        std::atomic<int>* done;
        std::chrono::steady_clock::time_point deadline;
        bool timedOut = false;
    } ending{&done, std::chrono::steady_clock::now() + 60s};
    g_timeout_add(
        20,
        [](gpointer p) -> gboolean {
            auto* e = static_cast<Ending*>(p);
            if (e->done->load() == kThreads * kTasks && !AppMainWindows().empty()) {
                AppQuit();
                return G_SOURCE_REMOVE;
            }
            if (std::chrono::steady_clock::now() > e->deadline) {
                e->timedOut = true;
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        &ending);
    app.exec();
    for (auto& w : workers)
        w.join();
    CoreApp::runPendingTasks();
    EXPECT_FALSE(ending.timedOut);
    EXPECT_EQ(done.load(), kThreads * kTasks);
    EXPECT_EQ(offGui.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(seen[t][i], i);
    }
}

TEST(AppShell, RefusedInitEndsLoopWithoutWindowAndShutsDownOnce)
{
    NEED_DISPLAY();
    Application app;
    std::vector<std::string> trace;
    FakeDelegate delegate;
    delegate.init = false;
    delegate.trace = &trace;
    app.setDelegate(&delegate);
    CoreApp::post([&] { trace.push_back("queued before"); });
    app.exec();
    EXPECT_EQ(delegate.creates, 0);
    EXPECT_EQ(delegate.shutdowns, 1);
    EXPECT_TRUE(AppMainWindows().empty());
    EXPECT_EQ(trace, (std::vector<std::string>{"queued before", "appInit", "appShutdown"}));
}

TEST(AppShell, LaunchCreatesAutoDeleteWindowAndStartsItOnce)
{
    NEED_DISPLAY();
    Application app;
    std::vector<std::string> trace;
    StartupDelegate delegate;
    delegate.trace = &trace;
    app.setDelegate(&delegate);
    StartupWindow::startups = 0;
    StartupWindow::deleted = 0;
    bool sawAutoDelete = false;
    CoreApp::post([&] { trace.push_back("queued before"); });
    // Queued after the loop stops: runs before appShutdown.
    delegate.window = nullptr;
    app.exec();
    EXPECT_EQ(delegate.creates, 1);
    EXPECT_EQ(StartupWindow::startups, 1);
    // The dismissed window deleted itself through the queue drained after the loop.
    EXPECT_EQ(StartupWindow::deleted, 1);
    (void)sawAutoDelete;
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace.front(), "queued before");
    EXPECT_EQ(trace[1], "appInit");
    EXPECT_EQ(trace.back(), "appShutdown");
}

TEST(AppShell, TasksLeftAfterTheLoopRunBeforeShutdown)
{
    NEED_DISPLAY();
    Application app;
    std::vector<std::string> trace;
    struct Delegate : FakeDelegate
    {
        ui::Window* createWindow() override
        {
            auto* w = new pt::RecordingWindow;
            CoreApp::post([this, w] {
                w->closeWindow(); // the last main window: the loop stops
                CoreApp::post([this] { trace->push_back("left over"); });
            });
            return w;
        }
    } delegate;
    delegate.trace = &trace;
    app.setDelegate(&delegate);
    app.exec();
    EXPECT_EQ(trace, (std::vector<std::string>{"appInit", "left over", "appShutdown"}));
}

TEST(AppShell, QuitClosesMainWindowsExceptTheRefusingOne)
{
    NEED_DISPLAY();
    Application app;
    pt::RecordingWindow a, b, c;
    for (auto* w : {&a, &b, &c})
        w->showWindow(true);
    b.refuseClose = true;
    app.quit();
    EXPECT_TRUE(a.isDismissed());
    EXPECT_FALSE(b.isDismissed());
    EXPECT_TRUE(c.isDismissed());
    EXPECT_EQ(AppMainWindows().size(), 1u);
    EXPECT_TRUE(b.isWindowVisible());

    // With a modal dialog on the stack the terminate request does nothing.
    b.refuseClose = false;
    app.pushDialog(a.windowId());
    AppTerminateRequest();
    EXPECT_FALSE(b.isDismissed());
    app.popDialog();
    AppTerminateRequest();
    EXPECT_TRUE(b.isDismissed());
    EXPECT_TRUE(AppMainWindows().empty());
}

TEST(AppShell, DismissingLastMainWindowEndsLoopWhileOtherWindowsAreOpen)
{
    NEED_DISPLAY();
    Application app;
    struct Delegate : ApplicationDelegate
    {
        pt::RecordingWindow* popup = nullptr;
        ui::Window* createWindow() override
        {
            popup = new pt::RecordingWindow(nullptr, ui::PopupWindowKind);
            popup->showWindow(true);
            auto* w = new pt::RecordingWindow;
            CoreApp::post([w] { w->closeWindow(); });
            return w;
        }
    } delegate;
    app.setDelegate(&delegate);
    app.exec(); // returns: the non-main pop-up stays open
    ASSERT_NE(delegate.popup, nullptr);
    EXPECT_TRUE(delegate.popup->isWindowVisible());
    EXPECT_EQ(AppWindows().size(), 1u);
    delete delegate.popup;
    EXPECT_TRUE(AppWindows().empty());
}

TEST(AppShell, OpenFileRequests)
{
    NEED_DISPLAY();
    Application app;
    EXPECT_FALSE(AppOpenFileRequest("/x/-psn_0_123"));

    // While launching: stored for AppShellFilename; a process argument wins.
    struct Delegate : ApplicationDelegate
    {
        std::vector<std::string> seen;
        bool appInit() override
        {
            return true;
        }
        ui::Window* createWindow() override
        {
            auto* w = new pt::RecordingWindow;
            w->showWindow(true);
            // After launch: reaches onInstanceData on the next drain, not at once.
            EXPECT_TRUE(AppOpenFileRequest("/docs/after.X7U"));
            EXPECT_TRUE(w->log.empty());
            CoreApp::post([this, w] {
                seen = w->log;
                w->closeWindow();
            });
            return w;
        }
    } delegate;
    app.setDelegate(&delegate);
    g_app_shell_filename.clear();
    // The request comes while launching (before the idle that ends it).
    g_timeout_add(
        0,
        [](gpointer) -> gboolean {
            EXPECT_TRUE(AppIsLaunching());
            EXPECT_TRUE(AppOpenFileRequest("/docs/early.X7U"));
            return G_SOURCE_REMOVE;
        },
        nullptr);
    const auto savedArgs = g_args;
    g_args.clear();
    app.exec();
    EXPECT_EQ(g_app_shell_filename, "/docs/early.X7U");
    EXPECT_EQ(AppShellFilename(), "/docs/early.X7U");
    g_args = {"/docs/argument.X7U"};
    EXPECT_EQ(AppShellFilename(), "/docs/argument.X7U");
    g_args = savedArgs;
    g_app_shell_filename.clear();
    EXPECT_EQ(delegate.seen, (std::vector<std::string>{"open /docs/after.X7U"}));

    // Without a main window the path is dropped.
    EXPECT_TRUE(AppOpenFileRequest("/docs/nowhere.X7U"));
    CoreApp::runPendingTasks();
}

// The automatic parent is the active window; while a window that is never
// a parent is active, the window that was active before it, and the one
// before that once that has closed.
TEST(AppShell, AutoParentWindow)
{
    NEED_DISPLAY();
    Application app;
    EXPECT_EQ(AutoParentWindowId(), nullptr);
    pt::RecordingWindow first, second;
    first.showWindow(true);
    ASSERT_TRUE(pt::pumpUntil([&] { return first.isWindowActivated(); }, 2s)) << "no window became active";
    second.showWindow(true);
    ASSERT_TRUE(pt::pumpUntil([&] { return second.isWindowActivated(); }, 2s));
    EXPECT_EQ(AutoParentWindowId(), second.windowId());
    pt::RecordingWindow box(nullptr, ui::DialogWindow);
    box.setFlags(ui::Window::NotAParent);
    box.showWindow(true);
    ASSERT_TRUE(pt::pumpUntil([&] { return box.isWindowActivated(); }, 2s));
    EXPECT_EQ(AutoParentWindowId(), second.windowId());
    second.closeWindow();
    ASSERT_TRUE(pt::pumpUntil([&] { return !second.isWindowVisible(); }, 2s));
    gtk_window_present(GtkWindowOf(box.windowId()));
    ASSERT_TRUE(pt::pumpUntil([&] { return box.isWindowActivated(); }, 2s));
    EXPECT_EQ(AutoParentWindowId(), first.windowId());
}

namespace {
// Asks for the window's close as its close box does: through the window
// manager when one runs (_NET_CLOSE_WINDOW), else as a manager asks it
// (WM_DELETE_WINDOW); from a connection of the test's own.
// Once the requests have been sent (and the manager has passed them on),
// the program has received and handled them.
bool askToClose(GtkWidget* toplevel, bool managed, int times)
{
    ::Display* x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    const ::Window window = GDK_WINDOW_XID(gtk_widget_get_window(toplevel));
    bool sent = true;
    for (int i = 0; i < times; ++i)
        sent = (managed ? testsupport::sendClientMessage(x, DefaultRootWindow(x), window, "_NET_CLOSE_WINDOW",
                                                         {CurrentTime, 2},
                                                         SubstructureRedirectMask | SubstructureNotifyMask)
                        : testsupport::sendClientMessage(
                              x, window, window, "WM_PROTOCOLS",
                              {long(XInternAtom(x, "WM_DELETE_WINDOW", False)), CurrentTime}, NoEventMask))
               && sent;
    XSync(x, False);
    if (managed)
        sent = pt::windowManagerCaughtUp(x) && sent;
    XCloseDisplay(x);
    // What came before the answer to a request of the program's own has
    // arrived; it is all handled before the loop runs out of work.
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return sent;
}
} // namespace

// During a background run a close belongs to its own window. The close box
// of another window than the one the run's dialog lies over leaves the run
// alone: that window is asked to close once the run has ended, once however
// often its close box was clicked (its close refused here, as when the user
// keeps its unsaved changes). A close of the window beneath the dialog ends
// the run, as its Cancel does, and comes after it.
TEST(AppShell, ACloseDuringARunBelongsToItsOwnWindow)
{
    const bool managed = testsupport::runsUnderWindowManager();
    SCOPED_TRACE(managed ? "under openbox" : "bare X server");
    NEED_DISPLAY();
    Application app;
    const struct
    {
        const char* name;
        bool beneath; // the window the dialog lies over, else the other one
        int clicks;
    } cases[] = {
        {"the other window's close box, twice", false, 2},
        {"the close box of the window beneath", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pt::RecordingWindow beneath, other;
        beneath.setWindowRect({100, 100, 400, 300});
        other.setWindowRect({560, 100, 400, 300});
        other.refuseClose = beneath.refuseClose = true;
        other.showWindow(true);
        beneath.showWindow(true);
        GtkWidget* beneathTop = GTK_WIDGET(GtkWindowOf(beneath.windowId()));
        ASSERT_TRUE(pt::focusUntilActive(beneathTop,
                                         [&] { return other.isWindowVisible() && beneath.isWindowActivated(); }));

        pt::RecordingWindow& closed = c.beneath ? beneath : other;
        GtkWidget* closedTop = GTK_WIDGET(GtkWindowOf(closed.windowId()));
        std::atomic<bool> release{false}, canceled{false};
        std::atomic<ProgressDlg*> dialog{nullptr};
        bool done = false;
        int askedDuringRun = -1;
        RunProgress(
            "Importing", 2,
            [&](ProgressDlg& d) {
                dialog = &d;
                d.step();
                while (!release.load() && !d.wasCanceled())
                    std::this_thread::sleep_for(1ms);
                canceled = d.wasCanceled();
                if (!canceled)
                    d.step();
            },
            [&](ProgressDlg&) {
                done = true;
                askedDuringRun = closed.closeRequests;
            });
        ASSERT_TRUE(pt::pumpTasksUntil([&] { return dialog.load() && dialog.load()->isWindowVisible(); }));
        ASSERT_EQ(dialog.load()->parentWindowId(), beneath.windowId());

        ASSERT_TRUE(askToClose(closedTop, managed, c.clicks));
        if (c.beneath) {
            EXPECT_TRUE(pt::pumpTasksUntil([&] { return done; })) << "the close did not end the run";
            EXPECT_TRUE(canceled.load());
        } else {
            release = true;
            EXPECT_TRUE(pt::pumpTasksUntil([&] { return done; }));
            EXPECT_FALSE(canceled.load()) << "the close canceled the run";
        }
        EXPECT_EQ(askedDuringRun, 0) << "the window was asked to close during the run";
        EXPECT_TRUE(pt::pumpTasksUntil([&] { return closed.closeRequests > 0; }))
            << "the window was not asked to close after the run";
        EXPECT_EQ(closed.closeRequests, 1);
        pt::RecordingWindow& left = c.beneath ? other : beneath;
        EXPECT_EQ(left.closeRequests, 0);
        release = true;
    }
}

TEST(AppShell, TasksWaitForFileDialogAndClipboardButNotForNativeEvents)
{
    NEED_DISPLAY();
    Application app;
    std::atomic<bool> ran{false};
    bool ranInside = true;
    std::thread worker([&] {
        std::this_thread::sleep_for(50ms);
        CoreApp::post([&] { ran = true; });
    });
    std::pair<std::atomic<bool>*, bool*> context(&ran, &ranInside);
    g_timeout_add(
        200,
        [](gpointer p) -> gboolean {
            auto* inside = static_cast<std::pair<std::atomic<bool>*, bool*>*>(p);
            *inside->second = inside->first->load();
            for (GList* l = gtk_window_list_toplevels(); l; l = l->next)
                if (GTK_IS_FILE_CHOOSER_DIALOG(l->data))
                    gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        },
        &context);
    EXPECT_EQ(Mac_PromptFileOpen(nullptr, "Open", "", ""), "");
    worker.join();
    EXPECT_FALSE(ranInside);
    EXPECT_FALSE(ran.load());
    pt::pumpUntil([&] { return ran.load(); }, 1s);
    EXPECT_TRUE(ran.load());

    // The clipboard wait: a due drain does not run inside it.
    ran = false;
    CopyToClipboard("x");
    CoreApp::post([&] { ran = true; });
    std::this_thread::sleep_for(40ms); // the 16 ms timer is due
    EXPECT_EQ(PasteFromClipboard(), "x");
    EXPECT_FALSE(ran.load());
    // AppProcessNativeEvents lets the due drain run.
    for (int i = 0; i < 10 && !ran; ++i)
        AppProcessNativeEvents();
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(NativeModal::depth(), 0);
}

TEST(AppShell, WaitsOfTheGuiThreadRunTasksAndNativeEvents)
{
    NEED_DISPLAY();
    bool task = false;
    bool idle = false;
    CoreApp::post([&] { task = true; });
    g_idle_add(
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        },
        &idle);
    CoreApp::repeatProcessEvents(0);
    EXPECT_TRUE(task);
    // Each step handles what is ready within 16 ms, the display's events
    // before idle work: a busy machine may need a few.
    for (int i = 0; i < 500 && !idle; ++i)
        CoreApp::repeatProcessEvents(0);
    EXPECT_TRUE(idle);

    // A window shown before a wait is painted during it.
    struct CountingWindow : pt::RecordingWindow
    {
        int draws = 0;
        void draw(ui::Painter&, ui::Rect) override { ++draws; }
    } w;
    int& draws = w.draws;
    w.showWindow(true);
    EXPECT_EQ(draws, 0);
    for (int i = 0; i < 50 && draws == 0; ++i)
        CoreApp::repeatProcessEvents(200);
    EXPECT_GT(draws, 0);
}

} // namespace
