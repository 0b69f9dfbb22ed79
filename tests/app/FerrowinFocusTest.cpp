// The program and the keyboard of another program under a window manager
// (openbox): what the program shows while the user works elsewhere comes up
// without taking the keyboard, and takes it once the user comes back.
#include "app/Ferrowin.h"
#include "core/CoreApp.h"
#include "core/ScopeGuard.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/XServerSupport.h"
#include "tests/platform/OtherProgramWindow.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/XProperties.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::pumpUntil;

namespace {

// Opened by the test: until then a run's work waits, as the files of a
// large document take their time to write.
class Gate
{
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Whether it opened within the limit.
    bool pass()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

unsigned long xidOf(const ui::Window& w) { return ferrotest::xidNumberOf(GTK_WIDGET(GtkWindowOf(w.windowId()))); }

// Whether the window manager shows the window as asking for the user's
// attention (_NET_WM_STATE_DEMANDS_ATTENTION).
bool asksForAttention(unsigned long window)
{
    ::Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const long wanted = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
    const std::vector<long> state = testsupport::propertyValues(x, window, "_NET_WM_STATE", XA_ATOM);
    return std::find(state.begin(), state.end(), wanted) != state.end();
}

// Whether one of the program's windows has the keyboard.
bool programActive()
{
    bool active = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
        active = active || gtk_window_is_active(GTK_WINDOW(l->data));
    g_list_free(tops);
    return active;
}

} // namespace

using FerrowinFocus = ferrotest::FerrowinFixture;

// The user starts a long run (its work waits until the test lets it end),
// goes to another program while it runs and types there. The note that ends
// the run comes up without taking the keyboard from that program: the other
// program's window stays the active one, in front of the document window,
// the keys typed go on reaching it (Return does not answer the note), and
// the note asks for the user's attention. Back in the program, by a click
// on the note or on its document window, the note has the keyboard, and
// Return answers it.
TEST_F(FerrowinFocus, TheNoteThatEndsARunLeavesTheKeyboardWithAnotherProgram)
{
    if (!testsupport::runsUnderWindowManager())
        return;
    const std::filesystem::path folder = home().path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "Song.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(file, {"Kick"}).empty());
    auto w = ferrotest::showFileWindow(file);
    ASSERT_TRUE(w);
    const unsigned long window = xidOf(*w);
    ui::Dialog* note = nullptr;
    std::weak_ptr<void> noteAlive;
    // Set while a way is left early (a check failed): a note that still
    // comes is answered at once, so that its run ends.
    auto leaving = std::make_shared<bool>(false);
    const auto previous = SetMessageDlgOpened([&, leaving](ui::Dialog& d) {
        note = &d;
        noteAlive = d.liveness();
        if (*leaving)
            CoreApp::post([&d, alive = d.liveness()] {
                if (!alive.expired())
                    d.endModal(ui::ResultOK);
            });
    });
    const qv::scope_guard restore([&] { SetMessageDlgOpened(previous); });

    // Where the user clicks to come back: a point of the note, or of the
    // document window clear of the note and of the other program's window
    // (over its top left corner).
    const struct
    {
        const char* way;
        std::function<ui::Point()> at;
    } ways[] = {
        {"a click on the note",
         [&] {
             const ui::Rect r = note->windowRect();
             return ui::Point{r.x + r.width / 2, r.y + 12};
         }},
        {"a click on its document window",
         [&] {
             const ui::Rect r = w->windowRect();
             return ui::Point{r.x + 40, r.y + r.height - 40};
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ferrotest::xdotool({"windowactivate", "--sync", std::to_string(window)});
        ASSERT_TRUE(pumpUntil([&] { return w->isWindowActivated(); }, testsupport::kEventLimit))
            << "the document window is not the active one";
        note = nullptr;
        auto gate = std::make_shared<Gate>();
        // Opened in the end whatever happens, and the run's note answered,
        // so that the run does not outlast the way.
        const qv::scope_guard opened([&, gate, leaving] {
            gate->open();
            *leaving = true;
            if (note && !noteAlive.expired())
                note->endModal(ui::ResultOK);
            pumpUntil([] { return !Progress::underWay(); }, 120s);
            *leaving = false;
        });
        const WindowId parent = w->windowId();
        RunProgress(
            "Writing Files", 1,
            [gate](ProgressDlg& progress) {
                gate->pass();
                progress.step();
                progress.complete();
            },
            [parent](ProgressDlg&) { info("2 Files saved\n/home/user/out", {}, parent); });
        // The user waits at the progress dialog, then goes elsewhere.
        ASSERT_TRUE(
            pumpUntil([&] { return ferrotest::progressShown() && programActive(); }, testsupport::kEventLimit))
            << "the run did not start";
        // The user goes to the other program's window as to any window on
        // the desktop: a manager gives a new window the keyboard, or keeps it
        // where the user has just typed.
        pt::OtherProgramWindow other({0, 0, 320, 240});
        ASSERT_TRUE(pumpUntil([&] { return other.viewable(); }, testsupport::kEventLimit))
            << "the other program's window did not show";
        ferrotest::xdotool({"windowactivate", "--sync", std::to_string(other.id())});
        ASSERT_TRUE(pumpUntil([&] { return other.hasKeyboard() && !programActive(); }, testsupport::kEventLimit))
            << "the other program's window did not take the keyboard";

        // Looked at as the note shows, from the loop of the note (it runs
        // until answered); the note is answered in the end whatever was seen.
        struct Seen
        {
            bool shown = false;
            bool otherKept = false, noteActive = true, windowInFront = true, attention = false;
            int keysToOther = 0;
            bool noteKeptAfterReturn = false;
            bool activatedOnComingBack = false;
            bool answeredByReturn = false;
        };
        auto seen = std::make_shared<Seen>();
        auto alive = std::make_shared<bool>(true);
        ferrotest::RootEvents x;
        apptest::pollOnGuiThread([&, seen, alive] {
            if (!*alive)
                return true;
            if (!note || noteAlive.expired() || !ferrotest::isMapped(*note))
                return false;
            const unsigned long box = xidOf(*note);
            if (!x.isManaged(box) || !other.managerCaughtUp())
                return false;
            seen->shown = true;
            seen->otherKept = other.hasKeyboard();
            seen->noteActive = note->isWindowActivated();
            seen->windowInFront = pt::stackingPlaceOf(window) > pt::stackingPlaceOf(other.id());
            seen->attention = asksForAttention(box);

            const int keys = other.keysPressed();
            ferrotest::xdotool({"key", "Return"});
            pumpUntil([&] { return other.keysPressed() > keys; }, testsupport::kEventLimit);
            seen->keysToOther = other.keysPressed() - keys;
            seen->noteKeptAfterReturn = !noteAlive.expired() && ferrotest::isMapped(*note);
            if (!seen->noteKeptAfterReturn)
                return true;

            const ui::Point p = way.at();
            ferrotest::xdotool({"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y)), "click", "1"});
            seen->activatedOnComingBack =
                pumpUntil([&] { return note->isWindowActivated(); }, testsupport::kEventLimit);
            ferrotest::xdotool({"key", "Return"});
            seen->answeredByReturn =
                pumpUntil([&] { return noteAlive.expired() || !ferrotest::isMapped(*note); }, testsupport::kEventLimit);
            if (!seen->answeredByReturn && !noteAlive.expired())
                note->endModal(ui::ResultOK);
            return true;
        });
        gate->open();
        const bool ended = pumpUntil([&] { return seen->shown && noteAlive.expired(); }, 120s);
        *alive = false;
        ASSERT_TRUE(seen->shown) << "no note";
        EXPECT_TRUE(seen->otherKept) << "the other program lost the keyboard";
        EXPECT_FALSE(seen->noteActive) << "the note took the keyboard";
        EXPECT_FALSE(seen->windowInFront) << "the document window came in front of the other program";
        EXPECT_TRUE(seen->attention) << "the note does not ask for the user's attention";
        EXPECT_EQ(seen->keysToOther, 1) << "the key typed did not reach the other program";
        EXPECT_TRUE(seen->noteKeptAfterReturn) << "the key typed in the other program answered the note";
        if (seen->noteKeptAfterReturn) {
            EXPECT_TRUE(seen->activatedOnComingBack) << "the note did not get the keyboard";
            EXPECT_TRUE(seen->answeredByReturn) << "Return did not answer the note";
        }
        EXPECT_TRUE(ended);
    }
    ferrotest::closeWindow(w);
}
