// The program's window under a window manager (openbox) keeps its place and
// size: across starts and quits, and through maximising and back, however
// the user asks for either. What the manager puts around the window (its
// title bar and borders) is part of the frame the program stores and gets
// back, never added again on each start or kept out of the restored size.
// A window the user moved and resized comes back there on the next start,
// under a manager and on a bare X server, and the run's next window
// cascades from it; a place kept from a larger screen comes back on this
// one.
#include "core/CoreApp.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/ManagedWindow.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/OwnProcess.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

void store(const ManagedFrame& f)
{
    CoreApp settings;
    settings.writeProfileInt("Windows", "Ferrowin.x", f.x);
    settings.writeProfileInt("Windows", "Ferrowin.y", f.y);
    settings.writeProfileInt("Windows", "Ferrowin.w", f.width);
    settings.writeProfileInt("Windows", "Ferrowin.h", f.height);
}

// The run's window of that name once it shows: framed by the manager under
// one, on the screen on a bare server; "" if it never does.
std::string shownWindow(ProgramRun& run, const std::string& name, bool managed = true)
{
    const std::string window = run.waitForWindow(name, 60s);
    if (window.empty() || !run.waitFor(
                              [&] {
                                  const ManagedFrame f = managedFrameOf(window);
                                  return managed ? f.framed : f.width > 0;
                              },
                              20s))
        return {};
    return window;
}

// The run's main window once the manager has framed it; "" if it never shows.
std::string framedMainWindow(ProgramRun& run) { return shownWindow(run, "^ZodoverBackup$"); }

// Quits as the user does, with Ctrl+Q in the window; whether the run ended
// by itself with 0. Without a manager the window is given the focus itself.
bool quit(ProgramRun& run, const std::string& window, bool managed = true)
{
    xdotool({managed ? "windowactivate" : "windowfocus", "--sync", window});
    xdotool({"key", "ctrl+q"});
    run.waitFor([&] { return run.ended(); }, 60s);
    return run.end();
}

// The client's corner and the frame's size within a pixel of each other's.
bool sameClient(const ManagedFrame& a, const ManagedFrame& b)
{
    return std::abs((a.x + a.left) - (b.x + b.left)) <= 1 && std::abs((a.y + a.top) - (b.y + b.top)) <= 1
           && std::abs(a.width - b.width) <= 1 && std::abs(a.height - b.height) <= 1;
}

std::string describeClient(const ManagedFrame& f)
{
    return "client at " + std::to_string(f.x + f.left) + "," + std::to_string(f.y + f.top) + ", frame " + describe(f);
}

// Drags with the first button from a point by (dx, dy), as the user does,
// until the manager keeps the window at the frame `until` (seen: the last
// frame read); whether it came there. A manager that finds the motions
// after the press queued together takes them as one, which only starts
// its move or resize: the pointer goes on to the end again, from a few
// pixels past it, until the frame follows.
bool dragUntil(ProgramRun& run, const std::string& window, int x, int y, int dx, int dy, const ManagedFrame& until,
               ManagedFrame& seen)
{
    const auto at = [](int v) { return std::to_string(v); };
    xdotool({"mousemove", at(x), at(y), "mousedown", "1"});
    run.waitFor(
        [&] {
            xdotool({"mousemove", at(x + dx + 3), at(y + dy + 3), "mousemove", at(x + dx), at(y + dy)});
            seen = managedFrameOf(window);
            return sameFrame(seen, until);
        },
        20s);
    xdotool({"mouseup", "1"});
    return run.waitFor(
        [&] {
            seen = managedFrameOf(window);
            return sameFrame(seen, until);
        },
        20s);
}

// The usable area of the screen as the test's display has it.
GdkRectangle workArea()
{
    GdkRectangle r{};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!m && display && gdk_display_get_n_monitors(display) > 0)
        m = gdk_display_get_monitor(display, 0);
    if (m)
        gdk_monitor_get_workarea(m, &r);
    return r;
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

// The user resizes the window by its bottom-right corner and moves it by its
// title bar (on a bare server, which draws neither, the window is moved and
// resized as a pager would), then quits: the next start shows the window
// with its client where it was and at its size, and the file named second
// on its command line opens in a window cascaded from that one. With no
// place stored the window cascades from near the screen's corner.
TEST(ProgramWindowGeometry, AWindowMovedAndResizedComesBackThereAndTheNextCascadesFromIt)
{
    const bool managed = testsupport::runsUnderWindowManager();
    SCOPED_TRACE(managed ? "under openbox" : "bare X server");
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    ferrotest::FreshHome home;
    const std::string a = ferrotest::makeUserFile(home.path() / "A.X7U", {"Kick"});
    const std::string b = ferrotest::makeUserFile(home.path() / "B.X7U", {"Snare"});
    ASSERT_FALSE(a.empty() || b.empty());

    // A size that leaves room on the screen to cascade from its corner.
    store({-1, -1, 1100, 850});
    ManagedFrame left;
    {
        ProgramRun run;
        ASSERT_TRUE(run.started());
        const std::string window = shownWindow(run, "^ZodoverBackup$", managed);
        ASSERT_FALSE(window.empty()) << "no main window";
        ManagedFrame f;
        EXPECT_TRUE(run.waitFor(
            [&] {
                f = managedFrameOf(window);
                return sameFrame(f, {50, 50, 1100, 850});
            },
            20s))
            << "with no place stored shown at " << describe(f);
        // Smaller first, so that its corner stays on the screen once moved.
        const ManagedFrame resized{f.x, f.y, f.width - 35, f.height - 83, f.left, f.top};
        if (managed) {
            ASSERT_TRUE(dragUntil(run, window, f.x + f.width - 2, f.y + f.height - 2, -35, -83, resized, f))
                << "resized to " << describe(f) << ", not " << describe(resized);
        } else {
            xdotool({"windowsize", window, std::to_string(resized.width), std::to_string(resized.height)});
            ASSERT_TRUE(run.waitFor(
                [&] {
                    f = managedFrameOf(window);
                    return sameFrame(f, resized);
                },
                20s))
                << "resized to " << describe(f) << ", not " << describe(resized);
        }
        const ManagedFrame moved{f.x + 120, f.y + 100, f.width, f.height, f.left, f.top};
        if (managed) {
            ASSERT_TRUE(dragUntil(run, window, f.x + f.width / 3, f.y + f.top / 2, 120, 100, moved, left))
                << "moved to " << describe(left) << ", not " << describe(moved);
        } else {
            xdotool({"windowmove", window, std::to_string(moved.x), std::to_string(moved.y)});
            ASSERT_TRUE(run.waitFor(
                [&] {
                    left = managedFrameOf(window);
                    return sameFrame(left, moved);
                },
                20s))
                << "moved to " << describe(left) << ", not " << describe(moved);
        }
        ASSERT_TRUE(quit(run, window, managed)) << "the run did not end by itself with 0 on Ctrl+Q";
        const ManagedFrame stored = storedFrame();
        EXPECT_TRUE(sameFrame(stored, left)) << "stored " << describe(stored) << ", left " << describe(left);
    }

    ProgramRun run({a, b});
    ASSERT_TRUE(run.started());
    const std::string first = shownWindow(run, "^A.X7U$", managed);
    const std::string second = shownWindow(run, "^B.X7U$", managed);
    ASSERT_FALSE(first.empty() || second.empty()) << "not both files shown";
    ManagedFrame seen;
    EXPECT_TRUE(run.waitFor(
        [&] {
            seen = managedFrameOf(first);
            return sameClient(seen, left);
        },
        20s))
        << "shown with its " << describeClient(seen) << "; left with its " << describeClient(left);
    ManagedFrame next;
    EXPECT_TRUE(run.waitFor(
        [&] {
            next = managedFrameOf(second);
            const int step = next.x - left.x;
            return step > 0 && sameFrame(next, {left.x + step, left.y + step, left.width, left.height});
        },
        20s))
        << "the second window at " << describe(next) << ", the first at " << describe(left);
    EXPECT_TRUE(quit(run, first, managed)) << "the run did not end by itself with 0 on Ctrl+Q";
}

// A place kept from a larger screen, which this one does not reach, comes
// back on this screen: the corner's coordinate that lies off it moves to
// the edge of the screen's usable area, the other stays, and a frame wider
// than the area is made to fit it.
TEST(ProgramUnderWindowManager, APlaceOffTheScreenComesBackOnIt)
{
    if (!testsupport::runsUnderWindowManager())
        return;
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    const GdkRectangle area = workArea();
    ASSERT_GT(area.width, 900);
    ASSERT_GT(area.height, 700);
    const struct
    {
        const char* what;
        ManagedFrame stored, shown;
    } cases[] = {
        {"right of the screen", {area.x + area.width + 120, area.y + 100, 1100, 850},
         {area.x, area.y + 100, 1100, 850}},
        {"left of the screen and wider than it", {area.x - 3000, area.y + 40, area.width + 120, area.height - 100},
         {area.x, area.y + 40, area.width, area.height - 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ferrotest::FreshHome home;
        store(c.stored);
        ProgramRun run;
        ASSERT_TRUE(run.started());
        const std::string window = framedMainWindow(run);
        ASSERT_FALSE(window.empty()) << "no framed main window";
        ManagedFrame seen;
        EXPECT_TRUE(run.waitFor(
            [&] {
                seen = managedFrameOf(window);
                return sameFrame(seen, c.shown);
            },
            20s))
            << "shown at " << describe(seen) << ", not " << describe(c.shown);
        EXPECT_TRUE(quit(run, window)) << "the run did not end by itself with 0 on Ctrl+Q";
    }
}
