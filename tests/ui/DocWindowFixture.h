/*
 * Runs document windows against a scripted document, so that a test can hold a load, fail a save
 * or make stores overlap and then read what happened. The fixture installs its own native part,
 * message boxes, file panels and error box before each test and takes them down afterwards. Tests
 * set the shared script and the queued answers, act on a window, then pump the task queue until a
 * condition holds. The script is one global object used by the documents on whichever thread they
 * run, so its values are atomic and its list sits behind a mutex. Windows are plain pointers that
 * teardown deletes from the window list.
 */
#pragma once
// A document window over a tiny text format for the tests of the document
// window, its templates, recent files and window menu: the fake document
// ("X7" on the first line, then one entry per line) loads with a scripted
// delay that watches the cancel flag, reports three steps of progress and
// can fail halfway through a save; stores that overlap are counted. Windows get a headless native part that
// can be activated and closed; boxes, panels and the existence check are
// scripted and recorded.
#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/Document.h"
#include "core/MessageBoxes.h"
#include "tests/support/ScopedArgs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/DocumentWindow.h"
#include "ui/FilePrompts.h"
#include "ui/MessageBox.h"
#include "ui/MruMenu.h"
#include "ui/NativeWindow.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace doctest {

struct Script
{
    std::atomic<int> loadDelayMs{0};
    std::atomic<bool> failStore{false};
    std::atomic<int> storeDelayMs{0};
    std::atomic<bool> storedOnGuiThread{false};
    std::atomic<int> fileStores{0};
    std::atomic<int> cancelledLoads{0};
    // Documents alive (a cancelled load's goes when its completion runs).
    std::atomic<int> liveDocs{0};
    // A load step that does not look at the cancel flag (a long read): the
    // loader stays in it while parkLoad is set, at most 5 s.
    std::atomic<bool> parkLoad{false};
    // True only while a loader is inside the parked loop, so a test can wait for it before
    // cancelling or clearing parkLoad.
    std::atomic<bool> parked{false};
    // Stores running now, and how often one began while another ran.
    std::atomic<int> storing{0};
    std::atomic<int> overlappingStores{0};
    // Guards loadThreads only; the other members are atomic and are read without it.
    std::mutex mutex;
    std::vector<std::thread::id> loadThreads;

    // liveDocs is left out on purpose: it balances constructors against destructors, and zeroing
    // it with a document still alive would take it to -1 later and make the wait for 0 in TearDown
    // fail.
    void reset()
    {
        loadDelayMs = 0;
        failStore = false;
        storeDelayMs = 0;
        storedOnGuiThread = false;
        fileStores = 0;
        cancelledLoads = 0;
        parkLoad = false;
        parked = false;
        storing = 0;
        overlappingStores = 0;
        std::lock_guard lock(mutex);
        loadThreads.clear();
    }
};

// An inline function's static is a single object for the whole program, so test sources that
// include this header share one script.
inline Script& script()
{
    static Script s;
    return s;
}

class FakeDoc : public Document
{
public:
    explicit FakeDoc(int id) : kind(id) { ++script().liveDocs; }
    ~FakeDoc() override { --script().liveDocs; }

    // Accepts any first line, so a wrong one gets as far as loadDocument, which rejects it with
    // its own status text.
    bool checkHeader(const std::string&) const override { return true; }
    void clearDocument() override { lines.clear(); }
    // The new entries are gathered in a local list and moved into place last, so a cancelled load
    // or a bad header leaves the old lines as they were.
    bool loadDocument(Archive& archive) override
    {
        // An archive with a temporary file name skips the thread record, the delays and the
        // progress reports and is only parsed.
        const bool fromDisk = archive.tempFileName().empty();
        if (fromDisk) {
            {
                // The inner block frees the mutex before the long waits below; otherwise a test
                // reading loadThreads would hang for as long as the load.
                std::lock_guard lock(script().mutex);
                script().loadThreads.push_back(std::this_thread::get_id());
            }
            if (script().parkLoad) {
                script().parked = true;
                // The deadline ends the loop even if a failing test never clears parkLoad, so the
                // loader thread cannot stay here for good.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (script().parkLoad && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                script().parked = false;
            }
            // The flag is looked at before each 10 ms sleep: a delay of 25 gives three rounds, at
            // 0, 10 and 20, so about 30 ms. With a delay of 0 the loop is skipped and the load
            // runs through even when cancelled.
            for (int waited = 0; waited < script().loadDelayMs; waited += 10) {
                if (aborted) {
                    ++script().cancelledLoads;
                    status = "Cancelled";
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const auto bytes = archive.readData(archive.size());
        const std::string text(bytes.begin(), bytes.end());
        // Searching backwards from position 0 is a prefix test. The line end belongs to it, so a
        // text of just "X7" fails too.
        if (text.rfind("X7\n", 0) != 0) {
            status = "Bad header!";
            return false;
        }
        // Skips the three header characters: "X7\none\ntwo\n" leaves "one\ntwo\n", which reads as
        // two entries, with no empty one after the last line end.
        std::istringstream in(text.substr(3));
        std::vector<std::string> read;
        for (std::string line; std::getline(in, line);)
            read.push_back(line);
        if (fromDisk && progressIndicator) {
            for (int step = 1; step <= 3; ++step)
                progressIndicator->reportProgress(step, 3);
            // A total of 0 closes the series, so a full load reports (1,3), (2,3), (3,3) and
            // (0,0).
            progressIndicator->reportProgress(0, 0);
        }
        lines = std::move(read);
        return true;
    }
    bool storeDocument(Archive& archive) override
    {
        // The increment returns the old count in one atomic step: the first store sees 0, and one
        // that begins meanwhile sees 1 and counts as overlapping.
        if (script().storing++ > 0)
            ++script().overlappingStores;
        // Lowers the count on both return paths and also when writeData throws; a count left
        // raised would make later stores look overlapped.
        struct Done
        {
            ~Done() { --script().storing; }
        } done;
        std::string text = "X7\n";
        for (const std::string& l : lines)
            text += l + "\n";
        // Only a store to a name containing ".part" is counted, delayed or made to fail; others
        // write the whole text at once.
        const bool toFile = archive.filename().find(".part") != std::string::npos;
        if (toFile) {
            ++script().fileStores;
            if (CoreApp::isGuiThread())
                script().storedOnGuiThread = true;
            // The storing count stays raised during this sleep, which gives a test time to start a
            // second store or run a command meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(script().storeDelayMs.load()));
            if (script().failStore) {
                // Cuts by characters, not entries: with the one line "one" the text has 7
                // characters and 3 are written, which is just the header.
                const std::string half = text.substr(0, text.size() / 2);
                archive.writeData({reinterpret_cast<const unsigned char*>(half.data()), half.size()});
                status = "Disk on fire!";
                return false;
            }
        }
        archive.writeData({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
        return true;
    }

    int kind;
    std::vector<std::string> lines;
};

class FakeWindow : public DocumentWindow
{
public:
    FakeWindow()
    {
        templates.push_back(DocTemplate(1, "Zodover User File", {"X7U"}, "", "user"));
        templates.push_back(DocTemplate(2, "Zodover Library File", {"X7L"}, "New Library", "library"));
        templates.push_back(DocTemplate(3, "Zodover All File", {"X7A"}, "", "all"));
        filters.push_back(buildMultiFilter("Zodover Files"));
        addMruMenu(*this, addMenu("&File"), "Recent &Files");
        connect(documentOpened, [this] { ++opened; });
        connect(undoChanged, [this](bool u, bool r) { undoStates.emplace_back(u, r); });
    }

    // Throws before anything is allocated, so a failed creation leaves liveDocs unchanged.
    Document* createDocument(int id) override
    {
        if (throwOnCreate)
            throw std::runtime_error("no memory for the document");
        return new FakeDoc(id);
    }
    void onIdle() override { ++idles; }
    void onStartup() override { ++startups; }
    // Takes the lock so that a report from a loader thread cannot collide with a test copying the
    // list.
    void reportProgress(int position, int total) override
    {
        std::lock_guard lock(m_mutex);
        progress.emplace_back(position, total);
    }
    void onInstanceData(const std::string& path) override
    {
        instanceData.push_back(path);
        DocumentWindow::onInstanceData(path);
    }

    // A command that edits, as the lists post their Paste.
    static constexpr int kEditCommand = 9001;
    // Notes the command and the store state before the edit runs, so the entry shows how things
    // stood when the command arrived. Commands other than kEditCommand are only recorded.
    void onCommand(int id) override
    {
        commandsRun.emplace_back(id, script().storing > 0);
        if (id == kEditCommand)
            edit("posted");
    }

    // The cast holds because createDocument makes nothing but FakeDoc. The result is null without
    // a document, so edit needs one to be there.
    FakeDoc* doc() { return static_cast<FakeDoc*>(document()); }
    // An edit as the view makes it.
    void edit(const std::string& line)
    {
        doc()->lines.push_back(line);
        setDocumentModified(true);
        undoCheck();
    }
    // Returns a copy made under the lock, which the caller can walk through while further reports
    // come in.
    std::vector<std::pair<int, int>> progressReports()
    {
        std::lock_guard lock(m_mutex);
        return progress;
    }

    int opened = 0;
    int idles = 0;
    int startups = 0;
    bool throwOnCreate = false;
    std::vector<std::pair<bool, bool>> undoStates;
    std::vector<std::string> instanceData;
    // The commands run, each with whether a store was running then.
    std::vector<std::pair<int, bool>> commandsRun;

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> progress;
};

// A native part without a display that can be active and passes the close
// request on.
class TestNative final : public ui::NativeWindow
{
public:
    explicit TestNative(ui::Window& w) : owner(&w) {}
    // Clears the shared pointer if it names this object, so active() never returns a part that has
    // been deleted.
    ~TestNative() override
    {
        if (active() == this)
            active() = nullptr;
    }
    // Returns a reference to the one shared slot, so callers both read and assign through it; at
    // most one part is active at a time.
    static TestNative*& active()
    {
        static TestNative* a = nullptr;
        return a;
    }

    // The object's own address serves as the id: not null, and different for each living part.
    WindowId windowId() const override { return reinterpret_cast<WindowId>(const_cast<TestNative*>(this)); }
    WidgetId widgetId() const override { return nullptr; }
    // Hiding gives up the active slot only if this part holds it: after showing A, showing B and
    // hiding A, B is still active.
    void show(bool s) override
    {
        visible = s;
        if (s)
            active() = this;
        else if (active() == this)
            active() = nullptr;
    }
    bool isVisible() const override { return visible; }
    bool isActive() const override { return active() == this; }
    bool isDecorated() const override { return true; }
    ui::Rect frame() const override { return {0, 0, 400, 300}; }
    void setFrame(ui::Rect) override {}
    ui::Point fromScreen(ui::Point p) const override { return p; }
    ui::Point toScreen(ui::Point p) const override { return p; }
    void invalidate(ui::Rect) override {}
    void performClose() override
    {
        if (owner)
            owner->d_func()->closeRequest();
    }
    void unregister() override {}
    // Only cuts the link to the window, after which performClose does nothing; the object itself
    // is freed by whoever holds it.
    void destroy() override { owner = nullptr; }

    ui::Window* owner;
    bool visible = false;
};

class Delegate : public ApplicationDelegate
{
public:
    ui::Window* createWindow() override
    {
        ++calls;
        auto* w = new FakeWindow;
        made.push_back(w);
        return w;
    }
    int calls = 0;
    // Plain pointers that are not owned here, and an entry stays after its window is deleted, so
    // check that a window still lives before using it.
    std::vector<FakeWindow*> made;
};

struct Box
{
    std::string message;
    std::string title;
};

class DocWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the application is built, so that settings looked up through this variable
        // land in the temporary directory.
        m_configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        saved.emplace();
        ui::NativeWindow::setMaker(
            [](ui::Window& owner, int, WindowId) { return std::unique_ptr<ui::NativeWindow>(new TestNative(owner)); });
        app.emplace();
        app->setDelegate(&delegate);
        recorded.emplace();
        // Each question takes the next queued answer, and Cancel once the queue is empty: with one
        // answer queued, a second question is cancelled. With a completion the answer is delivered
        // inside this call and 0 is returned; without one it is the return value.
        m_oldBoxes = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion completion) {
            questions.push_back({r.message, r.title});
            int answer = ui::ResultCancel;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            if (completion) {
                completion(answer);
                return 0;
            }
            return answer;
        });
        FilePanels panels;
        // The answer is read when the panel opens, not when it is installed, so a test can change
        // it between two saves.
        panels.save = [this](WindowId, std::string_view, const std::string& path, std::string_view) {
            savePanels.push_back(path);
            return saveAnswer;
        };
        panels.open = [this](WindowId, std::string_view, const std::string&, std::string_view filter) {
            openFilters.push_back(std::string(filter));
            return openAnswer;
        };
        m_oldPanels = SetFilePanels(panels);
        m_oldErrorBox = Document::errorBox;
        Document::errorBox = [](std::string_view m, std::string_view t) { qv::error(m, t); };
        m_oldExists = DocTemplateOwner::setFileStatus({});
        m_oldLimit = DocTemplateOwner::setExistenceLimit(std::chrono::milliseconds(3000));
        script().reset();
    }

    void TearDown() override
    {
        // Loops over a copy, since a window that leaves the list while being deleted would
        // otherwise invalidate the iteration.
        for (DocumentWindow* w : std::vector<DocumentWindow*>(DocumentWindow::m_windows))
            delete w;
        // Cancelled loads end on their own; their documents go with their
        // completions.
        EXPECT_TRUE(waitUntil([] { return script().liveDocs == 0; }));
        // Runs what is still queued while the application and the scripted hooks exist; both are
        // taken away below.
        CoreApp::runPendingTasks();
        DocTemplateOwner::setFileStatus(m_oldExists);
        DocTemplateOwner::setExistenceLimit(m_oldLimit);
        Document::errorBox = m_oldErrorBox;
        SetFilePanels(m_oldPanels);
        // The scripted boxes and panels capture this fixture, so the former ones must be back
        // before it is destroyed.
        SetMessageBoxBackend(m_oldBoxes);
        recorded.reset();
        app.reset();
        saved.reset();
        m_configHome.reset();
    }

    // The caller does not own the window; TearDown deletes those still in the window list.
    FakeWindow* window()
    {
        auto* w = new FakeWindow;
        w->showWindow(true);
        return w;
    }
    // A file of the fake format with the lines.
    std::string file(const std::string& name, const std::vector<std::string>& lines = {"one"})
    {
        std::string text = "X7\n";
        for (const std::string& l : lines)
            text += l + "\n";
        return work.write(name, text);
    }
    // Runs queued tasks on the calling thread between checks, so completions posted there can
    // arrive. The condition is tested once more at the end, so one that came true during the last
    // sleep still counts.
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            CoreApp::processTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    static bool loaded(FakeWindow* w)
    {
        return waitUntil([w] { return !w->isLoading(); });
    }
    // A window started as the program starts its first one, with the files
    // named at launch; null unless no window loads any more and those that
    // closed have gone within the limit.
    static FakeWindow* launch(const std::vector<std::string>& files)
    {
        std::vector<std::string> args{"ferrowin"};
        args.insert(args.end(), files.begin(), files.end());
        // Stays in force until the function returns, so the arguments are still in place during
        // startup and the wait after it.
        const testsupport::ScopedArgs named(args);
        auto* w = new FakeWindow;
        w->startup();
        const bool settled = waitUntil([] {
            return std::none_of(DocumentWindow::m_windows.begin(), DocumentWindow::m_windows.end(),
                                [](DocumentWindow* d) { return d->isLoading() || d->isDismissed(); });
        });
        return settled ? w : nullptr;
    }
    // Gives each box as "title|text", in the order of the recorded list.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const auto& b : recorded->boxes())
            out.push_back(b.title + "|" + b.text);
        return out;
    }
    // Reads the stored setting rather than the menu, so it shows what has been written to the
    // profile.
    Settings::StringList mru() const { return app->readProfileStrings("", "MRU"); }

    // The directories are declared first and so destroyed last, after the members that may still
    // use files in them.
    testsupport::TempDir config;
    testsupport::TempDir work;
    std::optional<uitest::SavedBackends> saved;
    std::optional<Application> app;
    Delegate delegate;
    std::optional<qv::ScopedRecordingMessageBoxes> recorded;
    std::deque<int> answers;
    std::vector<Box> questions;
    std::string saveAnswer;
    std::vector<std::string> savePanels;
    std::string openAnswer;
    std::vector<std::string> openFilters;

private:
    std::optional<testsupport::ScopedEnv> m_configHome;
    MessageBoxShow m_oldBoxes;
    FilePanels m_oldPanels;
    Document::ErrorBoxFunction m_oldErrorBox = nullptr;
    DocTemplateOwner::FileStatusFunction m_oldExists;
    std::chrono::milliseconds m_oldLimit{3000};
};

} // namespace doctest
