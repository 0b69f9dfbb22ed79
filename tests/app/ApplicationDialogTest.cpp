// The application's stack of running modal dialogs with real GTK dialogs,
// and the desktop's terminate signals, which it refuses while a dialog runs.
#include "core/CoreApp.h"
#include "platform/AppShell.h"
#include "tests/support/Xvfb.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace {

bool haveDisplay()
{
    static const bool ok = [] {
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            return false;
        InstallPlatformBackends();
        return true;
    }();
    return ok;
}

// Counts deliveries of a signal through a GLib watch of its own (beside the
// application's), so a test can wait until the signal has been handled.
class SignalWatch
{
public:
    explicit SignalWatch(int sig)
    {
        m_source = g_unix_signal_add(sig, [](gpointer p) -> gboolean {
            ++*static_cast<int*>(p);
            return G_SOURCE_CONTINUE;
        }, &count);
    }
    ~SignalWatch() { g_source_remove(m_source); }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
    int count = 0;

private:
    guint m_source = 0;
};

// Pumps tasks and native events until `done` or the deadline.
bool pumpUntil(const std::function<bool()>& done, int seconds = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        CoreApp::repeatProcessEvents(20);
    }
    return true;
}

// Raises the signal and waits until the loop has handled it, plus a few
// more passes for the application's own watch.
bool deliver(int sig)
{
    SignalWatch watch(sig);
    std::raise(sig);
    const bool handled = pumpUntil([&] { return watch.count > 0; });
    CoreApp::repeatProcessEvents(100);
    return handled;
}

} // namespace

TEST(ApplicationDialogs, NestedDialogsStackAndTerminateWaitsForThem)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Application app;
    auto* main = new ui::Window;
    main->setAutoDelete();
    main->setWindowTitle("Main");
    main->showWindow(true);
    ASSERT_EQ(app.mainWindows().size(), 1u);
    EXPECT_EQ(app.activeDialogId(), nullptr);

    ui::Dialog outer("Outer");
    std::vector<std::string> seen;
    auto top = [&](const char* what) {
        const WindowId id = app.activeDialogId();
        seen.push_back(std::string(what) + (id == outer.windowId() ? " outer" : id ? " other" : " none"));
    };
    bool innerRefusedTerm = false, innerRefusedInt = false;
    CoreApp::post([&] {
        top("in outer");
        ui::Dialog inner("Inner");
        CoreApp::post([&] {
            const WindowId id = app.activeDialogId();
            seen.push_back(id == inner.windowId() ? "in inner inner" : "in inner not inner");
            // The outer dialog ends while the inner runs: the inner stays on top.
            outer.endModal(7);
            seen.push_back(app.activeDialogId() == inner.windowId() ? "after outer end inner" : "after outer end not inner");
            // The desktop asks to terminate: refused while the inner runs.
            innerRefusedTerm = deliver(SIGTERM) && app.mainWindows().size() == 1;
            innerRefusedInt = deliver(SIGINT) && app.mainWindows().size() == 1;
            inner.endModal(5);
        });
        seen.push_back("inner " + std::to_string(inner.doModal()));
        top("after inner");
    });
    seen.push_back("outer " + std::to_string(outer.doModal()));
    top("after outer");
    EXPECT_EQ(seen, (std::vector<std::string>{"in outer outer", "in inner inner", "after outer end inner", "inner 5",
                                              "after inner none", "outer 7", "after outer none"}));
    EXPECT_TRUE(innerRefusedTerm);
    EXPECT_TRUE(innerRefusedInt);

    // With no dialog running, a terminate signal quits: the main window closes.
    ASSERT_EQ(app.mainWindows().size(), 1u);
    EXPECT_TRUE(deliver(SIGTERM));
    EXPECT_TRUE(pumpUntil([&] { return app.mainWindows().empty(); }));
    CoreApp::runPendingTasks();
    for (ui::Window* w : app.mainWindows())
        w->closeWindow();
    CoreApp::runPendingTasks();
}

TEST(ApplicationDialogs, InterruptQuitsWhenNoDialogRuns)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Application app;
    auto* main = new ui::Window;
    main->setAutoDelete();
    main->showWindow(true);
    ASSERT_EQ(app.mainWindows().size(), 1u);
    EXPECT_TRUE(deliver(SIGINT));
    EXPECT_TRUE(pumpUntil([&] { return app.mainWindows().empty(); }));
    for (ui::Window* w : app.mainWindows())
        w->closeWindow();
    CoreApp::runPendingTasks();
}

TEST(ApplicationDialogs, ATerminateKeptForLaterEndsWithItsApplication)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    {
        // No main window yet: the terminate is kept until Quit can run, but
        // this application ends first.
        Application first;
        ASSERT_TRUE(first.mainWindows().empty());
        EXPECT_TRUE(deliver(SIGTERM));
    }
    Application later;
    auto* main = new ui::Window;
    main->setAutoDelete();
    main->setWindowTitle("Later");
    main->showWindow(true);
    ASSERT_EQ(later.mainWindows().size(), 1u);
    // A timer of our own, started after the kept one, marks the moment it
    // would have been served.
    bool passed = false;
    g_timeout_add(
        300,
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        },
        &passed);
    ASSERT_TRUE(pumpUntil([&] { return passed; }));
    EXPECT_EQ(later.mainWindows().size(), 1u) << "the earlier application's terminate closed this one's window";
    for (ui::Window* w : later.mainWindows())
        w->closeWindow();
    CoreApp::runPendingTasks();
}
