// The program's window under a window manager (openbox) keeps its place and
// size: across starts and quits, and through maximising and back, however
// the user asks for either. What the manager puts around the window (its
// title bar and borders) is part of the frame the program stores and gets
// back, never added again on each start or kept out of the restored size.
#include "core/CoreApp.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/ManagedWindow.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

using namespace std::chrono_literals;
using ferrotest::describe;
using ferrotest::ManagedFrame;
using ferrotest::managedFrameOf;
using ferrotest::ProgramRun;
using ferrotest::sameFrame;
using ferrotest::xdotool;

namespace {

// The main window's frame as the settings hold it.
ManagedFrame storedFrame()
{
    CoreApp settings;
    ManagedFrame f;
    f.x = settings.readProfileInt("Windows", "Ferrowin.x", -1);
    f.y = settings.readProfileInt("Windows", "Ferrowin.y", -1);
    f.width = settings.readProfileInt("Windows", "Ferrowin.w", -1);
    f.height = settings.readProfileInt("Windows", "Ferrowin.h", -1);
    return f;
}

// The run's main window once the manager has framed it; "" if it never shows.
std::string framedMainWindow(ProgramRun& run)
{
    const std::string window = run.waitForWindow("^ZodoverBackup$", 60s);
    if (window.empty() || !run.waitFor([&] { return managedFrameOf(window).framed; }, 20s))
        return {};
    return window;
}

// Quits as the user does, with Ctrl+Q in the window; whether the run ended
// by itself with 0.
bool quit(ProgramRun& run, const std::string& window)
{
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "ctrl+q"});
    run.waitFor([&] { return run.ended(); }, 60s);
    return run.end();
}

} // namespace

// Five starts and quits: every start after the first shows the frame the
// one before stored, at the same place and size, and stores it unchanged.
TEST(ProgramUnderWindowManager, FiveStartsAndQuitsKeepTheWindowsPlaceAndSize)
{
    if (!testsupport::runsUnderWindowManager())
        return;
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    ferrotest::FreshHome home;
    ManagedFrame stored;
    for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ProgramRun run;
        ASSERT_TRUE(run.started());
        const std::string window = framedMainWindow(run);
        ASSERT_FALSE(window.empty()) << "no framed main window";
        if (start > 1) {
            ManagedFrame seen;
            ASSERT_TRUE(run.waitFor(
                [&] {
                    seen = managedFrameOf(window);
                    return sameFrame(seen, stored);
                },
                20s))
                << "shown at " << describe(seen) << ", stored " << describe(stored);
        }
        ASSERT_TRUE(quit(run, window)) << "the run did not end by itself with 0 on Ctrl+Q";
        const ManagedFrame now = storedFrame();
        if (start > 1) {
            EXPECT_TRUE(sameFrame(now, stored)) << "stored " << describe(now) << ", before " << describe(stored);
        }
        stored = now;
    }
}

// Maximised and brought back by each way a user has: the window manager's
// own request (as a pager or task bar sends it), a double-click on the
// title bar, and Window > Zoom twice. The window, smaller than the
// screen, comes back to its place and size each time, not to the size its
// controls were laid out for while maximised (a window that grows to it a
// moment later is maximised from there the next time, and brought back
// there); quit while maximised, it stores the frame it had before.
TEST(ProgramUnderWindowManager, AMaximizedWindowComesBackToItsPlaceAndSize)
{
    if (!testsupport::runsUnderWindowManager())
        return;
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    ferrotest::FreshHome home;
    {
        CoreApp settings;
        settings.writeProfileInt("Windows", "Ferrowin.w", 1100);
        settings.writeProfileInt("Windows", "Ferrowin.h", 850);
    }
    ProgramRun run;
    ASSERT_TRUE(run.started());
    const std::string window = framedMainWindow(run);
    ASSERT_FALSE(window.empty()) << "no framed main window";
    // Shown at the stored size, which it keeps from then on.
    ManagedFrame before;
    EXPECT_TRUE(run.waitFor(
        [&] {
            before = managedFrameOf(window);
            return before.width == 1100 && before.height == 850;
        },
        20s))
        << "shown at " << describe(before) << ", stored 1100x850";
    ASSERT_FALSE(before.maximized);
    const auto askManager = [&] { ASSERT_TRUE(ferrotest::askManagerToToggleMaximized(window)); };
    const auto doubleClickTitle = [&] {
        const ManagedFrame f = managedFrameOf(window);
        ASSERT_GT(f.top, 0) << "no title bar";
        xdotool({"mousemove", std::to_string(f.x + f.width / 3), std::to_string(f.y + f.top / 2)});
        xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    };
    const auto zoom = [&] {
        xdotool({"windowactivate", "--sync", window});
        const int popups = ferrotest::shownPopups();
        xdotool({"key", "alt+w"});
        ASSERT_TRUE(run.waitFor([&] { return ferrotest::shownPopups() > popups; }, 20s)) << "no Window menu";
        // Minimize, Zoom, Bring All to Front.
        xdotool({"key", "Home", "Down", "Return"});
    };
    const struct
    {
        const char* way;
        std::function<void()> toggle;
    } ways[] = {
        {"asked of the window manager", askManager},
        {"a double-click on the title bar", doubleClickTitle},
        {"Window > Zoom", zoom},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        ManagedFrame seen;
        w.toggle();
        EXPECT_TRUE(run.waitFor(
            [&] {
                seen = managedFrameOf(window);
                return seen.maximized && seen.width > before.width;
            },
            20s))
            << "not maximized: " << describe(seen);
        w.toggle();
        EXPECT_TRUE(run.waitFor(
            [&] {
                seen = managedFrameOf(window);
                return !seen.maximized && sameFrame(seen, before);
            },
            20s))
            << "back at " << describe(seen) << ", before " << describe(before);
    }

    askManager();
    ASSERT_TRUE(run.waitFor([&] { return managedFrameOf(window).maximized; }, 20s));
    ASSERT_TRUE(quit(run, window)) << "the run did not end by itself with 0 on Ctrl+Q";
    const ManagedFrame stored = storedFrame();
    EXPECT_TRUE(sameFrame(stored, before)) << "stored " << describe(stored) << ", before " << describe(before);
}
