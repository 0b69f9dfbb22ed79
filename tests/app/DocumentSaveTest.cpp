// Saving in the main window while the window goes on: the write on the
// worker only reads the document that the window paints meanwhile (the
// ThreadSanitizer run takes that test too), and a close or quit asked for
// during the save waits for its end, the file whole, asking as every close
// does; so does a file to open that arrives meanwhile. Two runs of the
// program on one file: the second asks before its save writes over what the
// first saved.
#include "app/CommandIds.h"
#include "app/Ferrowin.h"
#include "app/PatchListView.h"
#include "ui/NComposite.h"
#include "core/CoreApp.h"
#include "core/Document.h"
#include "instrument/X7_Document.h"
#include "platform/AppShell.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/DialogAnswers.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDocuments.h"

#include <gtest/gtest.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;
using ferrotest::xdotool;

namespace {

// Holds the write of a save on its worker at the free-space query, which the
// write makes before its first byte: `whenHeld` runs there first, on the
// worker, then the write waits until released (at most 30 s). The handshake
// is relaxed on purpose: it orders nothing for the race detector.
class HeldSave
{
public:
    HeldSave() : m_old(std::exchange(Document::freeSpace, &query)) { current() = this; }
    ~HeldSave()
    {
        release();
        while (m_inside.load() > 0)
            std::this_thread::sleep_for(1ms);
        Document::freeSpace = m_old;
        current() = nullptr;
    }
    HeldSave(const HeldSave&) = delete;
    HeldSave& operator=(const HeldSave&) = delete;

    void release() { m_released.store(true, std::memory_order_relaxed); }
    bool held() const { return m_held.load(std::memory_order_relaxed); }

    std::function<void()> whenHeld;

private:
    static HeldSave*& current()
    {
        static HeldSave* held = nullptr;
        return held;
    }
    static uint64_t query(const std::string&)
    {
        HeldSave* self = current();
        if (!self || CoreApp::isGuiThread())
            return 0;
        self->m_inside.fetch_add(1);
        if (self->whenHeld)
            self->whenHeld();
        self->m_held.store(true, std::memory_order_relaxed);
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!self->m_released.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        self->m_held.store(false, std::memory_order_relaxed);
        self->m_inside.fetch_sub(1);
        return 0; // unknown: no space check
    }

    Document::FreeSpaceFunction m_old;
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_held{false};
    std::atomic<int> m_inside{0};
};

// A user file with a waveform and one performance per name, from slot 0 on.
std::string makeFile(const std::filesystem::path& path, const std::vector<std::string>& perfs)
{
    if (ferrotest::makeUserFile(path, {"Tone"}).empty())
        return {};
    const perftest::ResourceFolder templates;
    X7_Document doc;
    if (!doc.fromFile(path.string()))
        return {};
    for (size_t i = 0; i < perfs.size(); ++i)
        if (!perftest::makePerf(doc, 1, int(i), perfs[i], {0x10001})->hasData())
            return {};
    return doc.toFile(path.string()) ? path.string() : std::string();
}

// The names of the user performances (or of the items of the other banks
// given) of the file on disk; "unreadable" when it does not load.
template <class Item = XS_Perf>
std::vector<std::string> savedNames(const std::filesystem::path& path,
                                    XS_Patches<Item> X7_Document::*banks = &X7_Document::perfs)
{
    X7_Document doc;
    if (!doc.fromFile(path.string()))
        return {"unreadable"};
    std::vector<std::string> out;
    for (const Item* item : (doc.*banks).findBank(1)->filled())
        out.push_back(item->name());
    return out;
}

bool windowGone(const DocumentWindow* w)
{
    const auto& all = DocumentWindow::m_windows;
    return std::find(all.begin(), all.end(), w) == all.end();
}

// The main window with the file, focused, on its Performances page.
std::unique_ptr<Ferrowin> shownOnPerformances(const std::filesystem::path& path)
{
    auto w = ferrotest::showFileWindow(path);
    if (!w)
        return w;
    w->setWindowRect({0, 0, 900, 700});
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    xdotool({"key", "alt+4"});
    NListView& list = *w->perfList->native();
    pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(ListTreeViewOf(list))) && w->isWindowActivated(); }, 5s);
    return w;
}

// A performance renamed as its list's in-place edit does it.
void rename(Ferrowin& w, int row, const std::string& name)
{
    w.perfList->native()->itemEdited(row, 2, name);
}

class DocumentSaveThreads : public FerrowinFixture
{
};

class DocumentSaveRequests : public FerrowinFixture
{
};

} // namespace

// Ctrl+S while the performance list shows the performances whose names,
// sizes and orders a save brings up to date: the list repaints while the
// file is written, and what the save changes in the document was done
// before the write began, so the worker only reads what the list paints.
TEST_F(DocumentSaveThreads, TheWriteOnlyReadsTheDocumentTheWindowPaints)
{
    const std::filesystem::path path = home().path() / "Shown.X7U";
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("Perf " + std::to_string(i));
    ASSERT_FALSE(makeFile(path, names).empty());
    auto w = shownOnPerformances(path);
    ASSERT_TRUE(w);
    rename(*w, 0, "Renamed");
    ASSERT_TRUE(w->isDocumentModified());

    GtkWidget* tree = GTK_WIDGET(ListTreeViewOf(*w->perfList->native()));
    std::atomic<int> paints{0};
    const gulong drawn = g_signal_connect_after(tree, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer p) -> gboolean {
                                                    static_cast<std::atomic<int>*>(p)->fetch_add(1, std::memory_order_relaxed);
                                                    return FALSE;
                                                }),
                                                &paints);
    std::atomic<bool> paintedMeanwhile{false};
    {
        HeldSave save;
        save.release();
        Ferrowin* window = w.get();
        save.whenHeld = [&, window, tree] {
            // The list repaints before the write goes on.
            const int seen = paints.load(std::memory_order_relaxed);
            CoreApp::post([window, tree] {
                window->invalidateWindow();
                gtk_widget_queue_draw(tree);
            });
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (paints.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            paintedMeanwhile.store(paints.load(std::memory_order_relaxed) != seen, std::memory_order_relaxed);
        };
        xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(pumpUntil([&] { return !w->isDocumentModified(); }, 30s)) << "Ctrl+S saved nothing";
    }
    g_signal_handler_disconnect(tree, drawn);
    EXPECT_TRUE(paintedMeanwhile.load()) << "the list did not repaint while the file was written";
    names[0] = "Renamed";
    EXPECT_EQ(savedNames(path), names);
    ferrotest::closeWindow(w);
}

// A close or a quit asked for during a save (the window's close box as the
// save begins, Ctrl+W, Ctrl+Q and a terminate signal while the "Saving"
// progress shows) waits for the write and is carried out when it has ended:
// the window closes, the file holds what was saved, and when an edit arrived
// during the save the close asks about it as always (answered Don't Save
// here). The close box is clicked before the progress shows: under the
// modal progress the toolkit keeps the window manager's close from the
// window beneath, as under any modal dialog.
TEST_F(DocumentSaveRequests, ACloseOrQuitDuringTheSaveComesAfterIt)
{
    enum class Ask { CloseBox, CtrlW, CtrlQ, Terminate };
    const struct
    {
        const char* name;
        Ask ask;
        bool editMeanwhile;
    } cases[] = {
        {"close box", Ask::CloseBox, false},
        {"Ctrl+W", Ask::CtrlW, false},
        {"Ctrl+Q", Ask::CtrlQ, false},
        {"SIGTERM", Ask::Terminate, false},
        {"close box, an edit meanwhile", Ask::CloseBox, true},
        {"Ctrl+W, an edit meanwhile", Ask::CtrlW, true},
        {"Ctrl+Q, an edit meanwhile", Ask::CtrlQ, true},
        {"SIGTERM, an edit meanwhile", Ask::Terminate, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = home().path() / "Closing.X7U";
        ASSERT_FALSE(makeFile(path, {"One", "Two"}).empty());
        auto w = shownOnPerformances(path);
        ASSERT_TRUE(w);
        ASSERT_EQ(app().mainWindows().size(), 1u);
        rename(*w, 1, "Saved");
        ASSERT_TRUE(w->isDocumentModified());
        Ferrowin* window = w.release(); // it deletes itself once closed

        ferrotest::AnsweredBoxes boxes({}, "n");
        HeldSave save;
        if (c.ask == Ask::CloseBox) {
            // From the worker, as the write begins; the window takes it in
            // before its progress shows.
            const unsigned long xid = ferrotest::xidNumberOf(GTK_WIDGET(GtkWindowOf(window->windowId())));
            save.whenHeld = [xid] { ferrotest::askToClose(xid); };
        }
        // Runs from a GLib source of its own once the progress shows, the
        // write held: the request, an edit when the case has one, then the
        // write goes on.
        struct Script
        {
            std::function<bool()> act;
            bool ran = false;
            bool delivered = false;
        } script;
        script.act = [&] {
            if (!save.held() || !ferrotest::progressShown())
                return false;
            int signals = 0;
            guint watch = 0;
            switch (c.ask) {
            case Ask::CloseBox: break; // asked for as the write began
            case Ask::CtrlW: xdotool({"key", "ctrl+w"}); break;
            case Ask::CtrlQ: xdotool({"key", "ctrl+q"}); break;
            case Ask::Terminate:
                // A watch of our own beside the program's tells when the
                // signal has been handled.
                watch = g_unix_signal_add(SIGTERM, +[](gpointer p) -> gboolean {
                    ++*static_cast<int*>(p);
                    return G_SOURCE_CONTINUE;
                }, &signals);
                std::raise(SIGTERM);
                break;
            }
            if (c.editMeanwhile)
                app().postCommand(*window, Cmd::PerfInitialize);
            script.delivered = pumpUntil(
                [&] { return c.ask == Ask::Terminate ? signals > 0 : window->isCloseWaiting(); }, 5s);
            if (watch)
                g_source_remove(watch);
            // The window is still there, its file being written.
            script.delivered = script.delivered && !windowGone(window) && window->isSaving();
            script.ran = true;
            save.release();
            return true;
        };
        const guint source = apptest::pollOnGuiThread(script.act);
        xdotool({"key", "ctrl+s"});
        const bool closed = pumpUntil([&] { return windowGone(window); }, 30s);
        if (!script.ran)
            g_source_remove(source);
        EXPECT_TRUE(script.ran) << "the save showed no progress";
        EXPECT_TRUE(script.delivered) << "the request did not reach the window during the save";
        EXPECT_TRUE(closed) << "the window stayed after the save";
        EXPECT_TRUE(app().mainWindows().empty());
        std::vector<std::string> asked;
        for (const auto& box : boxes.shown)
            asked.push_back(box.heading);
        EXPECT_EQ(asked.size(), c.editMeanwhile ? 1u : 0u) << (asked.empty() ? std::string() : asked.front());
        EXPECT_EQ(savedNames(path), (std::vector<std::string>{"One", "Saved"})) << "the file as saved";
        if (!closed) {
            window->setDocumentModified(false);
            std::unique_ptr<Ferrowin> left(window);
            ferrotest::closeWindow(left);
        }
    }
}

// A file to open that reaches the main window while it writes a new,
// untouched document with Save As (the desktop's open request, as the
// platform posts it, while the write is held): it waits for the end of the
// write and then opens in a window of its own, since the window now shows
// the saved file. The document being written stays the window's and the
// file is whole.
TEST_F(DocumentSaveRequests, AFileToOpenDuringSaveAsOpensAfterIt)
{
    const std::filesystem::path other = home().path() / "Other.X7U";
    ASSERT_FALSE(makeFile(other, {"Other"}).empty());
    const std::filesystem::path saved = home().path() / "New.X7U";
    auto w = ferrotest::shownWindow<Ferrowin>(1);
    ASSERT_TRUE(w->xdoc());
    ASSERT_FALSE(w->canUndo());
    const Document* written = w->document();

    HeldSave save;
    struct Script
    {
        std::function<bool()> act;
        bool ran = false;
        bool reached = false;
        bool kept = false;
    } script;
    script.act = [&] {
        if (!save.held() || !ferrotest::progressShown())
            return false;
        AppOpenFileRequest(other.string());
        // The request has run once a task posted after it has.
        bool past = false;
        CoreApp::post([&past] { past = true; });
        script.reached = pumpUntil([&] { return past; }, 5s);
        script.kept = w->isSaving() && !w->isLoading() && w->document() == written && app().mainWindows().size() == 1;
        script.ran = true;
        save.release();
        return true;
    };
    const guint source = apptest::pollOnGuiThread(script.act);
    ferrotest::ChooserScript chooser(ferrotest::typed(saved));
    xdotool({"key", "ctrl+s"});
    Ferrowin* opened = nullptr;
    pumpUntil(
        [&] {
            for (ui::Window* m : app().mainWindows())
                if (auto* f = dynamic_cast<Ferrowin*>(m); f && f != w.get() && !f->isLoading() && f->filePath == other.string())
                    opened = f;
            return opened != nullptr;
        },
        30s);
    if (!script.ran)
        g_source_remove(source);
    EXPECT_TRUE(chooser.typed);
    EXPECT_TRUE(script.ran) << "the save showed no progress";
    EXPECT_TRUE(script.reached);
    EXPECT_TRUE(script.kept) << "the open went on during the save";
    EXPECT_NE(opened, nullptr) << "the file did not open after the save";
    EXPECT_EQ(w->document(), written);
    EXPECT_EQ(w->filePath, saved.string());
    EXPECT_FALSE(w->isDocumentModified());
    // The file holds the document as the window has it.
    X7_Document back;
    EXPECT_TRUE(back.fromFile(saved.string())) << back.status;
    const Buffer stored = testsupport::storedBytes(*w->xdoc());
    EXPECT_TRUE(stored == testsupport::readFile(saved))
        << "the file is not the document";
    if (opened) {
        std::unique_ptr<Ferrowin> second(opened);
        ferrotest::closeWindow(second);
    }
    ferrotest::closeWindow(w);
}

namespace {

// The names of the user waveforms of the file on disk.
std::vector<std::string> savedWaveNames(const std::filesystem::path& path)
{
    return savedNames(path, &X7_Document::waves);
}

// Renames the first item of a page in a run's window as a user does: the
// page (Alt+1 waveforms, Alt+4 performances), a click into its list at
// `across` of the window's width, Home for the first row, F2, the name
// typed, Return. True once the window's title carries the modified mark.
bool renameFirst(ferrotest::ProgramRun& run, const std::string& window, const std::string& page, double across,
                 const std::string& name)
{
    // The two runs' windows lie on one another: the clicked one on top.
    xdotool({"windowraise", window});
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", page});
    const auto [x, y, width, height] = ferrotest::ProgramRun::geometry(window);
    xdotool({"mousemove", std::to_string(x + int(width * across)), std::to_string(y + height / 2), "click", "1"});
    xdotool({"key", "Home"});
    xdotool({"key", "F2"});
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "40", name});
    xdotool({"key", "Return"});
    return !run.waitForWindow("^\\*Shared\\.X7U$", 20s).empty();
}

} // namespace

// Two runs of the program on one file (the desktop hands no file to a
// running program): the first renames a performance and saves, twice,
// without a word; the second, which opened the file before those saves,
// renames a waveform and asks before its save writes over the file. No
// leaves the first's save on disk and the second's document modified; Yes
// writes over it.
TEST_F(DocumentSaveRequests, ASecondRunAsksBeforeWritingOverTheFirstsSave)
{
    if (!xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    const std::filesystem::path path = home().path() / "Shared.X7U";
    ASSERT_FALSE(makeFile(path, {"Perf A"}).empty());
    ferrotest::ProgramRun first({path.string()}), second({path.string()});
    ASSERT_TRUE(first.started() && second.started());
    // Each shows the file once its splash has gone.
    std::string a, b;
    for (const auto& [run, id] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
        ferrotest::ProgramRun* shown = run;
        *id = shown->waitForWindow("^Shared\\.X7U$", 60s);
        ASSERT_FALSE(id->empty()) << "a run did not show the file";
        ASSERT_TRUE(shown->waitFor([shown] { return shown->windows().size() == 1; }, 30s));
    }

    ASSERT_TRUE(renameFirst(first, a, "alt+4", 0.5, "Perf One")) << "the first run's rename";
    xdotool({"key", "ctrl+s"});
    ASSERT_FALSE(first.waitForWindow("^Shared\\.X7U$", 20s).empty()) << "the first run's save";
    EXPECT_EQ(savedNames(path), std::vector<std::string>{"Perf One"});
    // Its own save does not count as a change by someone else.
    ASSERT_TRUE(renameFirst(first, a, "alt+4", 0.5, "Perf Two")) << "the first run's second rename";
    xdotool({"key", "ctrl+s"});
    EXPECT_FALSE(first.waitForWindow("^Shared\\.X7U$", 20s).empty()) << "the first run's second save";
    EXPECT_EQ(first.windows().size(), 1u) << "the first run asked about its own save";
    const std::vector<std::string> firstSaved{"Perf Two"};
    const std::vector<std::string> waves{"Tone"};
    EXPECT_EQ(savedNames(path), firstSaved);

    ASSERT_TRUE(renameFirst(second, b, "alt+1", 0.125, "Wave B")) << "the second run's rename";
    const std::string question = "[Title]\nThe file has been changed by another program since it was opened or "
                                 "last saved.\n\n[Message]\nDo you want to overwrite it?\n\nShared.X7U\n\n[No] [Yes]";
    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        xdotool({"windowfocus", "--sync", b});
        xdotool({"key", "ctrl+s"});
        const std::string asked = second.boxText(b, [&] { return savedNames(path) == firstSaved; });
        if (asked.empty()) {
            ADD_FAILURE() << "the second run wrote over the file without asking: " << ::testing::PrintToString(savedNames(path))
                          << ", " << ::testing::PrintToString(savedWaveNames(path));
            break;
        }
        EXPECT_EQ(asked, question);
        EXPECT_EQ(savedNames(path), firstSaved) << "written before the answer";
        EXPECT_EQ(savedWaveNames(path), waves);
        const std::string box = [&] {
            for (const std::string& id : second.windows())
                if (id != b)
                    return id;
            return std::string();
        }();
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", answer});
        EXPECT_TRUE(second.waitFor([&] { return second.windows().size() == 1; }, 20s)) << "the box stayed";
        if (answer[0] == 'n') {
            // Asked again at the next Ctrl+S below, the file as the first saved it.
            EXPECT_EQ(second.windows("^\\*Shared\\.X7U$").size(), 1u) << "the document is still modified";
        } else {
            EXPECT_FALSE(second.waitForWindow("^Shared\\.X7U$", 20s).empty()) << "the second run's save";
            EXPECT_EQ(savedNames(path), std::vector<std::string>{"Perf A"});
            EXPECT_EQ(savedWaveNames(path), std::vector<std::string>{"Wave B"});
        }
    }
    EXPECT_TRUE(first.end());
    EXPECT_TRUE(second.end());
}
