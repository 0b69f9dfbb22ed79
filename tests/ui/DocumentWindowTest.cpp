// Document templates, recent files and the document window's file flows
// (new, hand-over, load, save, close, undo, lifetime) over a fake text
// format, headless, with scripted boxes and panels.
#include "tests/support/Unprivileged.h"
#include "tests/ui/DocWindowFixture.h"
#include "tests/ui/HungExistenceCheck.h"

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace doctest;
namespace fs = std::filesystem;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> folderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Templates -------------------------------------------------------------------

TEST_F(DocWindowTest, FiltersAndTypeLookup)
{
    FakeWindow* w = window();
    EXPECT_EQ(w->templates[0].buildFilter(), "Zodover User File (*.X7U)");
    EXPECT_EQ(w->buildMultiFilter("All"), "All (*.X7U;*.X7L;*.X7A)");
    EXPECT_EQ(w->buildMultiFilter("Some", {3, 3, 9}), "Some (*.X7A;*.X7A)");
    EXPECT_EQ(w->buildSingleFilters(),
              (qv::vector<std::string>{"Zodover User File (*.X7U)", "Zodover Library File (*.X7L)",
                                       "Zodover All File (*.X7A)"}));
    EXPECT_EQ(w->allExtenstions(), (std::set<std::string>{"X7A", "X7L", "X7U"}));

    const struct
    {
        std::string path;
        int id; // 0: none
    } cases[] = {{"a.x7u", 1}, {"/d/b.X7L", 2}, {"c.X7a", 3}, {"", 0}, {"a.wav", 0}, {"X7U", 0}};
    for (const auto& c : cases) {
        const DocTemplate* t = w->getDocTemplate(c.path);
        EXPECT_EQ(t ? t->id : 0, c.id) << c.path;
    }

    DocTemplateOwner bare;
    bare.templates.push_back(DocTemplate(1, "One", {}, "", ""));
    bare.templates.push_back(DocTemplate(2, "Two", {}, "", ""));
    EXPECT_EQ(bare.buildMultiFilter("All"), "All ()");
}

// ---- Recent files ------------------------------------------------------------------

TEST_F(DocWindowTest, RecentFilesRecordOnlyKnownTypes)
{
    FakeWindow* w = window();
    w->addToMru(work.file("a.wav"));
    EXPECT_TRUE(mru().empty());
    w->addToMru(work.file("a.X7U"));
    w->addToMru(work.file("b.X7L"));
    EXPECT_EQ(mru(), (Settings::StringList{work.file("b.X7L"), work.file("a.X7U")}));
    EXPECT_EQ(w->mruFileAt(1), work.file("a.X7U"));
    EXPECT_EQ(w->mruFileAt(5), "");
}

TEST_F(DocWindowTest, ChoosingAnExistingRecentFileHandsItOver)
{
    FakeWindow* w = window();
    const std::string a = file("a.X7U");
    w->addToMru(a);
    w->mruMenu->slot(0)->triggered();
    EXPECT_EQ(w->instanceData, (std::vector<std::string>{a}));
    EXPECT_TRUE(questions.empty());
}

TEST_F(DocWindowTest, ChoosingAMissingRecentFileOffersToRemoveIt)
{
    const std::string question = "File not found!\n\nb.X7U\n\nRemove it from the Recent Files list?";
    const struct
    {
        const char* name;
        int answer;
        bool removed;
    } cases[] = {{"ok", ui::ResultOK, true}, {"cancel", ui::ResultCancel, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow* w = window();
        const std::string b = work.file("b.X7U"); // never written
        const std::string a = file("a.X7U");
        w->addToMru(b);
        w->addToMru(a);
        questions.clear();
        answers = {c.answer};
        w->mruMenu->slot(1)->triggered();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].message, question);
        EXPECT_EQ(questions[0].title, "");
        EXPECT_TRUE(w->instanceData.empty());
        const Settings::StringList expected =
            c.removed ? Settings::StringList{a} : Settings::StringList{a, b};
        EXPECT_EQ(mru(), expected);
        EXPECT_EQ(w->mruMenu->slot(1)->isVisible(), !c.removed);
        delete w;
        app->writeProfileStrings("", "MRU", {});
    }
}

// ---- New document ------------------------------------------------------------------

TEST_F(DocWindowTest, NewViewMakesAnUntouchedDocument)
{
    FakeWindow* w = window();
    w->newView(1);
    EXPECT_EQ(w->windowTitle(), "Untitled");
    EXPECT_EQ(w->filePath, "Untitled");
    EXPECT_EQ(w->docTemplateId, 1);
    EXPECT_FALSE(w->isDocumentModified());
    EXPECT_EQ(w->undoList.undoList.size(), 1u);
    EXPECT_EQ(w->opened, 1);
    ASSERT_FALSE(w->undoStates.empty());
    EXPECT_EQ(w->undoStates.front(), std::make_pair(false, false));
    EXPECT_TRUE(mru().empty());

    w->newView(2);
    EXPECT_EQ(w->windowTitle(), "New Library");
    EXPECT_EQ(w->doc()->kind, 2);

    Document* before = w->document();
    w->newView(99);
    EXPECT_EQ(w->document(), before);
    EXPECT_EQ(w->windowTitle(), "New Library");
    EXPECT_EQ(w->docTemplateId, 2);
    EXPECT_EQ(w->opened, 2);

    // "Untitled" has no known type: Save goes to Save As (cancelled here).
    w->newView(1);
    EXPECT_FALSE(w->save());
    ASSERT_EQ(savePanels.size(), 1u);
    EXPECT_EQ(fs::path(savePanels[0]).filename(), "Untitled.X7U");
    EXPECT_EQ(script().fileStores, 0);
}

TEST_F(DocWindowTest, IdleTimerRestartsAfterNewAndLoadEvenWhenTheyThrow)
{
    // Every (re)start of the idle timer calls onIdle once at once.
    FakeWindow* w = window();
    w->newView(1);
    EXPECT_EQ(w->idles, 1);
    w->throwOnCreate = true;
    EXPECT_THROW(w->newView(1), std::runtime_error);
    EXPECT_EQ(w->idles, 2);
    const std::string a = file("a.X7U");
    EXPECT_THROW(w->openDocument(a), std::runtime_error);
    EXPECT_EQ(w->idles, 3);
    EXPECT_FALSE(w->isLoading());
    w->throwOnCreate = false;
    w->openDocument(a);
    EXPECT_EQ(w->idles, 3); // stopped while the load runs
    ASSERT_TRUE(loaded(w));
    EXPECT_EQ(w->idles, 4);
    EXPECT_EQ(w->windowTitle(), "a.X7U");
}

TEST_F(DocWindowTest, StartWithTheLastFileOrANewDocument)
{
    // A type that never opens.
    const auto withHidden = [this] {
        FakeWindow* w = window();
        w->templates.push_back(DocTemplate(-1, "Hidden", {"X7H"}, "", ""));
        return w;
    };
    FakeWindow* first = withHidden();
    first->showLastFileOrView(2); // no recent file
    EXPECT_EQ(first->windowTitle(), "New Library");
    EXPECT_FALSE(first->isLoading());
    EXPECT_FALSE(first->showFile(file("h.X7H")));
    EXPECT_FALSE(first->showFile(work.write("n.txt", "x")));
    EXPECT_EQ(first->windowTitle(), "New Library");

    const std::string a = file("a.X7U", {"last"});
    first->addToMru(a);
    FakeWindow* second = withHidden();
    second->showLastFileOrView(2);
    ASSERT_TRUE(loaded(second));
    EXPECT_EQ(second->windowTitle(), "a.X7U");
    EXPECT_EQ(second->doc()->lines, (std::vector<std::string>{"last"}));

    FakeWindow* third = withHidden();
    EXPECT_TRUE(third->showFile(file("b.X7L", {"shown"})));
    EXPECT_TRUE(third->isWindowVisible());
    ASSERT_TRUE(loaded(third));
    EXPECT_EQ(third->windowTitle(), "b.X7L");
    EXPECT_EQ(delegate.calls, 0);
}

// A file to open that is not there (the file given at start-up, the last
// file when it has gone) is said in the "File not found!" box; the window
// keeps the new document it shows.
TEST_F(DocWindowTest, OpeningAFileThatIsNotThereSaysSo)
{
    const std::string b = work.file("b.X7U"); // never written
    FakeWindow* w = window();
    w->addToMru(b);
    w->showLastFileOrView(2);
    EXPECT_EQ(errors(), std::vector<std::string>{"|File not found!\n\nb.X7U"});
    EXPECT_FALSE(w->isLoading());
    // A new document of the file's type, as before.
    EXPECT_EQ(w->windowTitle(), "Untitled");
    EXPECT_EQ(w->docTemplateId, 1);
    EXPECT_EQ(mru(), Settings::StringList{b}) << "the recent file stays";
}

// A file that is there but out of reach, in a folder the user may not enter
// or on a disk that does not answer, is no missing file: every road that
// opens it (the last file at start-up, the recent-files menu, the Open
// command, a drop) says why it cannot be opened, opens nothing, and keeps
// its recent entry without offering to remove it.
TEST_F(DocWindowTest, AFileOutOfReachSaysWhyAndKeepsItsRecentEntry)
{
    // As root the folder is root's and the checks run as "nobody": another
    // user's closed folder; as a user, a folder of one's own shut to all.
    testsupport::TempDir outside;
    const fs::path locked = outside.path() / "locked";
    fs::create_directories(locked);
    {
        std::ofstream(locked / "b.X7U") << "X7\nout of reach\n";
    }
    const std::string inLocked = (locked / "b.X7U").string();
    const std::string onHungDisk = file("b.X7U");
    const struct
    {
        const char* name;
        std::string path;
        bool hangs; // else the folder is shut
        std::string box;
    } reasons[] = {{"disk does not answer", onHungDisk, true, "|Cannot open file\n\nb.X7U\n\nThe disk does not answer"},
                   {"no permission", inLocked, false, "|Cannot open file\n\nb.X7U\n\nNo permission to read it"}};
    const struct
    {
        const char* name;
        std::function<void(FakeWindow&, const std::string&)> open;
    } roads[] = {{"the last file at start-up", [](FakeWindow& w, const std::string&) { w.showLastFileOrView(2); }},
                 {"the recent-files menu", [](FakeWindow& w, const std::string&) { w.mruMenu->slot(0)->triggered(); }},
                 {"the Open command",
                  [this](FakeWindow& w, const std::string& path) {
                      openAnswer = path;
                      w.open();
                  }},
                 {"a dropped file", [](FakeWindow& w, const std::string& path) { w.onDropFiles({path}); }}};
    // Set when the shut folder cannot be tried (no unprivileged user).
    std::string leftOut;
    for (const auto& reason : reasons) {
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(reason.name) + ", " + road.name);
            FakeWindow* w = window();
            w->newView(2);
            w->addToMru(reason.path);
            recorded->clear();
            questions.clear();
            std::optional<uitest::HungExistenceCheck> hung;
            std::optional<testsupport::ScopedUnprivileged> user;
            if (reason.hangs) {
                hung.emplace();
            } else {
                ::chmod(locked.c_str(), 0);
                user.emplace(outside.path());
            }
            if (!user || user->active())
                road.open(*w, reason.path);
            else
                leftOut = user->why();
            user.reset();
            hung.reset();
            ::chmod(locked.c_str(), 0755);
            if (!leftOut.empty())
                break;
            EXPECT_EQ(errors(), std::vector<std::string>{reason.box});
            EXPECT_TRUE(questions.empty()) << questions.front().message;
            EXPECT_EQ(mru(), Settings::StringList{reason.path}) << "the recent file stays";
            EXPECT_TRUE(w->mruMenu->slot(0)->isVisible());
            EXPECT_FALSE(w->isLoading());
            EXPECT_EQ(delegate.calls, 0);
            EXPECT_NE(w->filePath, reason.path);
            delete w;
            app->writeProfileStrings("", "MRU", {});
        }
    }
    if (!leftOut.empty())
        GTEST_SKIP() << "no permission case: " << leftOut;
}

// ---- Hand-over ----------------------------------------------------------------------

TEST_F(DocWindowTest, HandOverChoosesTheWindow)
{
    enum Caller { Untouched, Saved, Edited };
    const struct
    {
        const char* name;
        Caller caller;
        int created;
    } cases[] = {{"untouched window opens in place", Untouched, 0},
                 {"window with a saved file makes a new one", Saved, 1},
                 {"edited new document makes a new one", Edited, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.calls = 0;
        delegate.made.clear();
        const std::string a = file("a.X7U", {"from a"});
        FakeWindow* w = window();
        w->newView(1);
        if (c.caller == Saved) {
            w->openDocument(file("other.X7U"));
            ASSERT_TRUE(loaded(w));
            ASSERT_EQ(w->windowTitle(), "other.X7U");
        } else if (c.caller == Edited) {
            w->edit("x");
            w->setDocumentModified(false); // an edit, whatever the mark says
        }
        w->onInstanceData(a);
        EXPECT_EQ(delegate.calls, c.created);
        FakeWindow* target = c.created ? delegate.made.at(0) : w;
        ASSERT_TRUE(loaded(target));
        EXPECT_EQ(target->windowTitle(), "a.X7U");
        EXPECT_EQ(target->doc()->lines, (std::vector<std::string>{"from a"}));
        EXPECT_EQ(target->isWindowVisible(), true);
        for (DocumentWindow* d : std::vector<DocumentWindow*>(DocumentWindow::m_windows))
            delete d;
    }
}

TEST_F(DocWindowTest, AFileAlreadyShownActivatesItsWindow)
{
    const std::string a = file("a.X7U");
    FakeWindow* w1 = window();
    w1->openDocument(a);
    ASSERT_TRUE(loaded(w1));
    file("b.X7U");
    w1->addToMru(work.file("b.X7U"));
    FakeWindow* w2 = window();
    ASSERT_TRUE(w2->isWindowActivated());
    app->writeProfileString("FileDialog", "FileOpen", "/");

    // Another spelling of the same file.
    const std::string same = work.path().string() + "/./a.X7U";
    w2->onInstanceData(same);
    EXPECT_TRUE(w1->isWindowActivated());
    EXPECT_EQ(delegate.calls, 0);
    EXPECT_EQ(mru().at(0), same);
    EXPECT_EQ(app->readProfileString("FileDialog", "FileOpen", ""), same);
    EXPECT_EQ(w2->filePath, "");
    EXPECT_FALSE(w2->isLoading());
}

TEST_F(DocWindowTest, UnsupportedAndMissingPaths)
{
    FakeWindow* w = window();
    w->newView(1);
    const std::string notes = work.write("notes.txt", "hello");
    w->mruMenu->addItem(notes);
    w->onInstanceData(notes);
    EXPECT_EQ(errors(), (std::vector<std::string>{"|Unsupported file type\n\nnotes.txt"}));
    EXPECT_TRUE(mru().empty());

    recorded->clear();
    w->onInstanceData(work.file("missing.X7U"));
    w->onInstanceData("");
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(delegate.calls, 0);
    EXPECT_EQ(w->windowTitle(), "Untitled");
    EXPECT_FALSE(w->isLoading());
}

// A launch with the files named and what it said.
struct LaunchCase
{
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> errors;
    // Of every document window left, in the order made.
    std::vector<std::string> titles;
};

// Every file named at launch opens: the first in the starting window when
// it is of one of the window's types, the others handed over one by one as
// the desktop hands files over. One that cannot be opened says why, as Open
// does, and so does one that is not there.
TEST_F(DocWindowTest, StartupOpensEveryFileNamedAndSaysWhyOneCannotBe)
{
    const std::string a = file("a.X7U", {"from a"});
    const std::string b = file("b.X7L", {"from b"});
    const std::string notes = work.write("notes.txt", "hello");
    const std::string bad = work.write("bad.X7U", "not the format\n");
    const std::string gone = work.file("gone.X7U");
    const std::string unsupported = "|Unsupported file type\n\nnotes.txt";
    const LaunchCase cases[] = {
        {"two readable files", {a, b}, {}, {"a.X7U", "b.X7L"}},
        {"an unsupported file after a readable one", {a, notes}, {unsupported}, {"a.X7U"}},
        {"an unsupported file first", {notes, a}, {unsupported}, {"a.X7U"}},
        {"a file that is not there", {a, gone}, {"|File not found!\n\ngone.X7U"}, {"a.X7U"}},
        // As Open in a window that shows a file: a new window, which goes
        // once it has said why, the file named before having opened.
        {"a damaged file",
         {a, bad},
         {"Document Error|Error loading file\n\nbad.X7U\n\nStatus: Bad header"},
         {"a.X7U"}},
        // The second name comes while the first window loads the file.
        {"a file named twice", {a, a}, {}, {"a.X7U"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorded->clear();
        FakeWindow* w = launch(c.files);
        ASSERT_TRUE(w);
        EXPECT_EQ(errors(), c.errors);
        std::vector<std::string> titles;
        for (DocumentWindow* d : DocumentWindow::m_windows)
            titles.push_back(d->windowTitle());
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(w->windowTitle(), "a.X7U");
        ASSERT_NE(w->doc(), nullptr);
        EXPECT_EQ(w->doc()->lines, (std::vector<std::string>{"from a"}));
        for (DocumentWindow* d : std::vector<DocumentWindow*>(DocumentWindow::m_windows))
            delete d;
    }
}

// A launch that names files never runs the start-up choice, and leaves an
// empty window only when none of the files opened: a window opened for one
// that fails to load goes once it has said why, whether it is the starting
// window or one made for a later name, while a window stays with a file.
TEST_F(DocWindowTest, StartupLeavesAnEmptyWindowOnlyWhenNoFileNamedOpens)
{
    const std::string a = file("a.X7U", {"from a"});
    const std::string notes = work.write("notes.txt", "hello");
    const std::string bad = work.write("bad.X7U", "not the format\n");
    const std::string worse = work.write("worse.X7U", "not the format either\n");
    const std::string gone = work.file("gone.X7U");
    const auto failed = [](const std::string& name) {
        return "Document Error|Error loading file\n\n" + name + "\n\nStatus: Bad header";
    };
    const std::string unsupported = "|Unsupported file type\n\nnotes.txt";
    const LaunchCase cases[] = {
        {"a damaged file first", {bad, a}, {failed("bad.X7U")}, {"a.X7U"}},
        {"a damaged file between two", {a, bad, a}, {failed("bad.X7U")}, {"a.X7U"}},
        {"only damaged files", {bad, worse}, {failed("bad.X7U"), failed("worse.X7U")}, {"Untitled"}},
        {"one damaged file", {bad}, {failed("bad.X7U")}, {"Untitled"}},
        {"an unsupported file alone", {notes}, {unsupported}, {"Untitled"}},
        {"a missing file, then a damaged one", {gone, bad}, {failed("bad.X7U"), "|File not found!\n\ngone.X7U"},
         {"Untitled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorded->clear();
        ASSERT_TRUE(launch(c.files));
        // In name order: two loads may end either way round.
        std::vector<std::string> errors = this->errors();
        std::sort(errors.begin(), errors.end());
        EXPECT_EQ(errors, c.errors);
        std::vector<std::string> titles;
        for (DocumentWindow* d : DocumentWindow::m_windows) {
            titles.push_back(d->windowTitle());
            EXPECT_TRUE(d->isWindowVisible()) << d->windowTitle();
            EXPECT_EQ(static_cast<FakeWindow*>(d)->startups, 0) << "the start-up choice ran";
        }
        EXPECT_EQ(titles, c.titles);
        for (DocumentWindow* d : std::vector<DocumentWindow*>(DocumentWindow::m_windows))
            delete d;
    }
}

// A file handed over while a window loads it, from that window or another,
// activates the loading window: no second window loads it.
TEST_F(DocWindowTest, AFileHandedOverWhileItLoadsStaysWithItsLoad)
{
    const std::string a = file("a.X7U", {"from a"});
    FakeWindow* loading = window();
    loading->newView(1);
    FakeWindow* other = window();
    other->newView(1);
    script().parkLoad = true;
    loading->openDocument(a);
    ASSERT_TRUE(waitUntil([] { return script().parked.load(); }));
    // Another spelling of the same file, from the other window (which would
    // take it, being untouched) and from the loading window itself.
    other->onInstanceData(work.path().string() + "/./a.X7U");
    EXPECT_TRUE(loading->isWindowActivated());
    loading->onInstanceData(a);
    EXPECT_TRUE(loading->isWindowActivated());
    EXPECT_TRUE(loading->isLoading());
    EXPECT_FALSE(other->isLoading());
    EXPECT_EQ(delegate.calls, 0);
    script().parkLoad = false;
    ASSERT_TRUE(loaded(loading));
    EXPECT_EQ(loading->windowTitle(), "a.X7U");
    EXPECT_EQ(other->windowTitle(), "Untitled");
    EXPECT_EQ(DocumentWindow::m_windows.size(), 2u);
    EXPECT_TRUE(errors().empty());
}

// ---- Load -------------------------------------------------------------------------------

TEST_F(DocWindowTest, LoadRunsOnThePoolAndCompletesOnTheGuiThread)
{
    FakeWindow* w = window();
    w->newView(1);
    const std::string a = file("a.X7U", {"p", "q"});
    w->opened = 0;
    w->undoStates.clear();
    w->openDocument(a);
    EXPECT_TRUE(w->isLoading());
    ASSERT_TRUE(loaded(w));
    {
        std::lock_guard lock(script().mutex);
        ASSERT_EQ(script().loadThreads.size(), 1u);
        EXPECT_NE(script().loadThreads[0], std::this_thread::get_id());
    }
    EXPECT_EQ(w->progressReports(), (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}, {0, 0}}));
    EXPECT_EQ(w->windowTitle(), "a.X7U");
    EXPECT_EQ(w->filePath, a);
    EXPECT_EQ(mru().at(0), a);
    EXPECT_EQ(app->readProfileString("FileDialog", "FileOpen", ""), a);
    EXPECT_FALSE(w->isDocumentModified());
    EXPECT_EQ(w->undoList.undoList.size(), 1u);
    EXPECT_EQ(w->opened, 1);
    EXPECT_EQ(w->undoStates.back(), std::make_pair(false, false));
    EXPECT_EQ(w->doc()->lines, (std::vector<std::string>{"p", "q"}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(DocWindowTest, FailedLoadKeepsTheWindowAsItWas)
{
    FakeWindow* w = window();
    const std::string a = file("a.X7U", {"good"});
    w->openDocument(a);
    ASSERT_TRUE(loaded(w));
    w->edit("edited");
    const std::string bad = work.write("bad.X7U", "not the format\n");
    w->openDocument(bad);
    ASSERT_TRUE(loaded(w));
    EXPECT_EQ(errors(), (std::vector<std::string>{"Document Error|Error loading file\n\nbad.X7U\n\nStatus: Bad header"}));
    EXPECT_EQ(w->filePath, a);
    EXPECT_EQ(w->windowTitle(), "a.X7U");
    EXPECT_TRUE(w->isDocumentModified());
    EXPECT_EQ(w->undoList.undoList.size(), 2u);
    EXPECT_EQ(mru(), (Settings::StringList{a}));
    // The document is the one the title, mark and history speak of: saving
    // now writes the edited file, not an emptied one.
    ASSERT_NE(w->doc(), nullptr);
    EXPECT_EQ(w->doc()->lines, (std::vector<std::string>{"good", "edited"}));
}

// ---- Save --------------------------------------------------------------------------------

TEST_F(DocWindowTest, FailedSaveLeavesTheOldFileUntouched)
{
    FakeWindow* w = window();
    const std::string a = file("a.X7U", {"old", "content"});
    const std::string before = readText(a);
    struct stat st{};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    const ino_t inode = st.st_ino;
    w->openDocument(a);
    ASSERT_TRUE(loaded(w));
    w->edit("new");
    script().failStore = true;
    EXPECT_FALSE(w->save());
    EXPECT_EQ(errors(), (std::vector<std::string>{"Document Error|Error saving file\n\na.X7U\n\nStatus: Disk on fire"}));
    EXPECT_TRUE(w->isDocumentModified());
    EXPECT_EQ(readText(a), before);
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(folderNames(work.path()), (std::vector<std::string>{"a.X7U"}));

    // A save that works replaces the file and clears the mark.
    script().failStore = false;
    recorded->clear();
    EXPECT_TRUE(w->save());
    EXPECT_EQ(readText(a), "X7\nold\ncontent\nnew\n");
    EXPECT_FALSE(w->isDocumentModified());
    EXPECT_EQ(w->undoList.undoList.size(), 1u);
    EXPECT_TRUE(errors().empty());
}

// A save over the window's file that something else has written since the
// window read or wrote it asks first, and writes only on Yes. The window's
// own saves and a copy it wrote over its file ask nothing; a file written
// anew and renamed into place asks even with the old size and time; a file
// that has gone is written again without a word.
TEST_F(DocWindowTest, ASaveOverAFileChangedOnDiskAsksFirst)
{
    const std::string question =
        "The file has been changed by another program since it was opened or last saved.\n\n"
        "Do you want to overwrite it?\n\na.X7U";
    using Meanwhile = std::function<void(FakeWindow&, const std::string& a)>;
    const struct
    {
        const char* name;
        Meanwhile meanwhile;
        bool asks;
    } cases[] = {
        {"the window saved it twice", [](FakeWindow& w, const std::string&) {
             w.edit("one");
             EXPECT_TRUE(w.save());
             w.edit("two");
             EXPECT_TRUE(w.save());
         }, false},
        {"the window exported over it", [this](FakeWindow& w, const std::string& a) {
             saveAnswer = a;
             EXPECT_TRUE(w.saveCustom(&w.templates[0], "Export User File"));
         }, false},
        {"written in place", [](FakeWindow&, const std::string& a) {
             std::ofstream(a, std::ios::binary | std::ios::trunc) << "X7\nother program\n";
         }, true},
        {"a new file of the same size and time renamed over it", [this](FakeWindow&, const std::string& a) {
             struct stat st{};
             ASSERT_EQ(::stat(a.c_str(), &st), 0);
             const std::string other = work.write("other.tmp", "X7\nKEEP\n");
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
             fs::rename(other, a);
         }, true},
        {"removed", [](FakeWindow&, const std::string& a) { fs::remove(a); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = file("a.X7U", {"keep"});
        FakeWindow* w = window();
        w->openDocument(a);
        ASSERT_TRUE(loaded(w));
        c.meanwhile(*w, a);
        const std::string onDisk = fs::exists(a) ? readText(a) : std::string();
        w->edit("mine");
        std::string mine = "X7\n";
        for (const std::string& line : w->doc()->lines)
            mine += line + "\n";
        questions.clear();
        recorded->clear();
        answers = {ui::ResultNo};
        const bool saved = w->save();
        if (c.asks) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(readText(a), onDisk) << "answered No";
            EXPECT_TRUE(w->isDocumentModified());
            // Asked again, and Yes writes over it.
            answers = {ui::ResultYes};
            EXPECT_TRUE(w->save());
            std::vector<std::string> asked;
            for (const Box& box : questions)
                asked.push_back(box.title + "|" + box.message);
            EXPECT_EQ(asked, std::vector<std::string>(2, "|" + question));
        } else {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(questions.empty()) << questions.front().message;
        }
        EXPECT_EQ(readText(a), mine);
        EXPECT_FALSE(w->isDocumentModified());
        EXPECT_TRUE(errors().empty());
        // Its own save now stamps the file: the next asks nothing.
        questions.clear();
        w->edit("again");
        EXPECT_TRUE(w->save());
        EXPECT_TRUE(questions.empty());
        delete w;
        app->writeProfileStrings("", "MRU", {});
    }
}

// After Save As the window's file is the new one: a change to the file it
// left is none of its business, one to the new file asks.
TEST_F(DocWindowTest, SaveAsMovesTheCheckToTheNewFile)
{
    const std::string a = file("a.X7U", {"keep"});
    FakeWindow* w = window();
    w->openDocument(a);
    ASSERT_TRUE(loaded(w));
    w->edit("mine");
    saveAnswer = work.file("b.X7U");
    ASSERT_TRUE(w->saveAs());
    std::ofstream(a, std::ios::binary | std::ios::trunc) << "X7\nother program\n";
    w->edit("more");
    questions.clear();
    EXPECT_TRUE(w->save());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(readText(saveAnswer), "X7\nkeep\nmine\nmore\n");
    EXPECT_EQ(readText(a), "X7\nother program\n");

    std::ofstream(saveAnswer, std::ios::binary | std::ios::trunc) << "X7\nother program\n";
    w->edit("last");
    answers = {ui::ResultNo};
    EXPECT_FALSE(w->save());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].message.find("b.X7U"), std::string::npos) << questions[0].message;
    EXPECT_EQ(readText(saveAnswer), "X7\nother program\n");
}

TEST_F(DocWindowTest, SlowSaveRunsOffTheGuiThreadAndHoldsTheWindow)
{
    FakeWindow* w = window();
    const std::string a = file("a.X7U", {"keep"});
    w->openDocument(a);
    ASSERT_TRUE(loaded(w));
    w->edit("slow");
    script().storeDelayMs = 600;
    // Tasks keep running while the file is written; a close request then
    // waits rather than being answered in the middle of the save, and comes
    // once the save has ended.
    bool ranDuringSave = false;
    bool closeWaited = false;
    CoreApp::post([&] {
        ranDuringSave = true;
        w->closeWindow();
        closeWaited = !w->isDismissed() && w->isCloseWaiting();
    });
    EXPECT_TRUE(w->save());
    EXPECT_FALSE(script().storedOnGuiThread);
    EXPECT_TRUE(ranDuringSave);
    EXPECT_TRUE(closeWaited);
    EXPECT_FALSE(w->isDismissed());
    EXPECT_EQ(readText(a), "X7\nkeep\nslow\n");
    EXPECT_FALSE(w->isDocumentModified());
    EXPECT_TRUE(waitUntil([w] {
        const auto& all = DocumentWindow::m_windows;
        return std::find(all.begin(), all.end(), w) == all.end();
    })) << "the close asked for during the save";
    EXPECT_TRUE(questions.empty());
}

// Work that reaches the window while the file is written on the worker
// pool (queued before the write began, run by its event loop): a posted
// command that edits, and an edit's mark with its undo snapshot as the
// view's burst timer takes them. Neither an edit nor a second store meets
// the writing worker in the document; the edit waits for the write to end
// or, when it landed meanwhile, leaves the document modified.
TEST_F(DocWindowTest, WorkArrivingDuringASaveWaitsOrKeepsTheDocumentModified)
{
    // Posted commands reach the windows the application lists.
    AppShell shell;
    shell.windows = [] {
        const auto& all = DocumentWindow::m_windows;
        return qv::vector<ui::Window*>(all.begin(), all.end());
    };
    SetAppShell(shell);
    FakeWindow* w = window();
    const std::string a = file("a.X7U", {"keep"});
    w->openDocument(a);
    ASSERT_TRUE(loaded(w));
    const struct
    {
        const char* name;
        std::function<void()> during;
        std::string file;
        std::vector<std::string> after;
        // What Undo then restores; empty: not tried.
        std::vector<std::string> undone;
    } cases[] = {
        {"posted command", [&] { app->postCommand(*w, FakeWindow::kEditCommand); }, "X7\nkeep\nsaved\n",
         {"keep", "saved", "posted"}, {"keep", "saved"}},
        {"mark and snapshot",
         [w] {
             CoreApp::post([w] {
                 w->setDocumentModified(true);
                 w->undoCheck();
             });
         },
         "X7\nkeep\nsaved\nposted\nsaved\n", {"keep", "saved", "posted", "saved"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->edit("saved");
        script().storeDelayMs = 600;
        script().overlappingStores = 0;
        w->commandsRun.clear();
        c.during();
        ASSERT_TRUE(w->save());
        EXPECT_EQ(script().overlappingStores, 0) << "a store beside the write";
        EXPECT_EQ(readText(a), c.file);
        EXPECT_EQ(w->doc()->lines, c.after);
        EXPECT_TRUE(w->isDocumentModified()) << "the file lacks what came after its bytes";
        for (const auto& [command, besideAStore] : w->commandsRun)
            EXPECT_FALSE(besideAStore) << command;
        script().storeDelayMs = 0;
        if (!c.undone.empty()) {
            // The late edit has an undo step of its own, after the saved state.
            w->undo();
            EXPECT_EQ(w->doc()->lines, c.undone);
            w->redo();
            EXPECT_EQ(w->doc()->lines, c.after);
        }
    }

    // Closing with Save: an edit arriving during that save brings the
    // question back, and Don't Save then closes.
    script().storeDelayMs = 600;
    questions.clear();
    answers = {ui::ResultYes, ui::ResultNo};
    app->postCommand(*w, FakeWindow::kEditCommand);
    w->closeWindow();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(w->isDismissed());
    EXPECT_EQ(readText(a), "X7\nkeep\nsaved\nposted\nsaved\n");
    CoreApp::runPendingTasks();
}

// A file to open that reaches the window while it writes a new, untouched
// document with Save As waits for the end of the write: the document being
// written is neither moved aside nor freed, and the file is whole. Handed
// over, the file then goes where it would go then (a window of its own,
// since this one now shows the saved file); asked of this window itself,
// it opens here.
TEST_F(DocWindowTest, AFileToOpenDuringASaveWaitsForItsEnd)
{
    const struct
    {
        const char* name;
        bool handOver;
    } cases[] = {{"handed over", true}, {"opened here", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string b = file("b.X7U", {"other"});
        FakeWindow* w = window();
        w->newView(1);
        const Document* written = w->document();
        saveAnswer = work.file("a.X7U");
        fs::remove(saveAnswer);
        script().storeDelayMs = 600;
        bool ranDuringSave = false;
        bool documentKept = false;
        bool asked = false;
        // Posted again until the write has begun (the Save As prompt runs
        // the queue too).
        std::function<void()> request = [&] {
            if (asked)
                return;
            if (!w->isSaving()) {
                CoreApp::post(request);
                return;
            }
            asked = true;
            ranDuringSave = true;
            if (c.handOver)
                w->onInstanceData(b);
            else
                w->openDocument(b);
            documentKept = w->document() == written && !w->isLoading();
        };
        CoreApp::post(request);
        EXPECT_TRUE(w->saveAs());
        asked = true;
        script().storeDelayMs = 0;
        EXPECT_TRUE(ranDuringSave);
        EXPECT_TRUE(documentKept) << "the document being written was moved aside";
        EXPECT_EQ(readText(saveAnswer), "X7\n");
        EXPECT_EQ(w->filePath, saveAnswer);
        FakeWindow* opener = c.handOver ? nullptr : w;
        EXPECT_TRUE(waitUntil([&] {
            if (c.handOver && !delegate.made.empty())
                opener = delegate.made.back();
            return opener && !opener->isLoading() && opener->filePath == b;
        })) << "the file did not open after the save";
        EXPECT_EQ(delegate.calls, c.handOver ? 1 : 0);
        if (c.handOver) {
            EXPECT_EQ(w->document(), written);
        }
        for (DocumentWindow* x : std::vector<DocumentWindow*>(DocumentWindow::m_windows))
            delete x;
        delegate.made.clear();
        delegate.calls = 0;
        CoreApp::runPendingTasks();
    }
}

TEST_F(DocWindowTest, ProbingTheTargetDoesNotTouchIt)
{
    FakeWindow* w = window();
    const std::string a = file("a.X7U", {"keep"});
    struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), old, 0), 0);
    w->openDocument(a);
    ASSERT_TRUE(loaded(w));
    // The write itself is refused: only the probe reaches the file.
    int runs = 0;
    const auto previous = DocumentWindow::setFileWorkRunner([&runs](const std::function<bool()>&) {
        ++runs;
        return false;
    });
    EXPECT_FALSE(w->saveDocument(a));
    DocumentWindow::setFileWorkRunner(previous);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(readText(a), "X7\nkeep\n");
    struct stat st{};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000);
}

TEST_F(DocWindowTest, ReadOnlyFolderGoesToSaveAs)
{
    testsupport::TempDir folder;
    const std::string a = (folder.path() / "a.X7U").string();
    {
        std::ofstream(a) << "X7\nkeep\n";
    }
    FakeWindow* w = window();
    w->openDocument(a);
    ASSERT_TRUE(loaded(w));
    w->edit("more");
    ::chmod(folder.path().c_str(), 0555);
    std::string why;
    const std::optional<bool> result = testsupport::asUnprivileged(folder.path(), [&] {
        const bool saved = w->saveDocument(a);
        const auto boxes = recorded->boxes();
        return !saved && boxes.size() == 1 && boxes[0].text == "Cannot save file\n\na.X7U\n\nNo permission to write there" && boxes[0].title.empty() &&
               savePanels.size() == 1 && script().fileStores == 0;
    }, why);
    ::chmod(folder.path().c_str(), 0755);
    if (!result)
        GTEST_SKIP() << why;
    EXPECT_TRUE(*result);
    EXPECT_EQ(readText(a), "X7\nkeep\n");
}

// Through a symbolic link the folder that matters is the target's: a link
// in a read-only folder to a file in a writable one saves, the link staying
// a link and the window taking the saved state; a link to a file in a
// read-only folder goes to Save As at once, the file and the window as they
// were.
TEST_F(DocWindowTest, SaveThroughALinkChecksTheTargetsFolder)
{
    struct Case
    {
        bool linkFolderWritable;
        bool targetFolderWritable;
        bool saved;
    };
    for (const Case c : {Case{false, true, true}, Case{true, false, false}}) {
        SCOPED_TRACE(c.saved ? "target folder writable" : "target folder read-only");
        testsupport::TempDir root;
        const fs::path links = root.path() / "links", files = root.path() / "files";
        fs::create_directories(links);
        fs::create_directories(files);
        const std::string target = (files / "a.X7U").string(), link = (links / "a.X7U").string();
        {
            std::ofstream(target) << "X7\nkeep\n";
        }
        fs::create_symlink("../files/a.X7U", link);
        FakeWindow* w = window();
        w->openDocument(link);
        ASSERT_TRUE(loaded(w));
        w->edit("more");
        savePanels.clear();
        script().fileStores = 0;
        const std::size_t boxesBefore = recorded->boxes().size();
        app->writeProfileStrings("", "MRU", {});
        ::chmod(links.c_str(), c.linkFolderWritable ? 0755 : 0555);
        ::chmod(files.c_str(), c.targetFolderWritable ? 0755 : 0555);
        bool saved = false;
        std::string why;
        {
            // The window checks the folder on this thread, as "nobody";
            // its worker writes the file.
            const testsupport::UnprivilegedThread unprivileged(root.path());
            why = unprivileged.why();
            if (unprivileged.ok())
                saved = w->saveDocument(link);
        }
        ::chmod(links.c_str(), 0755);
        ::chmod(files.c_str(), 0755);
        if (!why.empty())
            GTEST_SKIP() << why;

        EXPECT_EQ(saved, c.saved);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), "../files/a.X7U");
        EXPECT_EQ(w->filePath, link);
        EXPECT_EQ(w->windowTitle(), "a.X7U");
        if (c.saved) {
            EXPECT_EQ(readText(target), "X7\nkeep\nmore\n");
            EXPECT_EQ(script().fileStores, 1);
            EXPECT_TRUE(savePanels.empty());
            EXPECT_EQ(recorded->boxes().size(), boxesBefore) << recorded->boxes().back().text;
            EXPECT_FALSE(w->isDocumentModified());
            EXPECT_EQ(mru(), Settings::StringList{link});
        } else {
            EXPECT_EQ(readText(target), "X7\nkeep\n");
            EXPECT_EQ(script().fileStores, 0);
            EXPECT_EQ(savePanels.size(), 1u);
            ASSERT_EQ(recorded->boxes().size(), boxesBefore + 1);
            EXPECT_EQ(recorded->boxes().back().text, "Cannot save file\n\na.X7U\n\nNo permission to write there");
            EXPECT_TRUE(w->isDocumentModified());
            EXPECT_TRUE(mru().empty());
        }
        EXPECT_EQ(folderNames(files), std::vector<std::string>{"a.X7U"}) << "no part file left";
        delete w;
        CoreApp::runPendingTasks();
    }
}

// A name typed without the type's extension gets it, as does one with an
// extension of no type ("song.bin"), and one that ends in a point gets it
// after that point ("song." is written as "song.X7U"): the file written
// opens again. The panel confirmed only the name as typed, so a file under
// the completed name is replaced only when the user says so.
TEST_F(DocWindowTest, AddedExtensionAsksBeforeReplacing)
{
    const struct
    {
        const char* name;
        const char* typed;
        const char* completed;
        bool custom;
        int answer;
    } cases[] = {{"save as, cancel", "song", "song.X7U", false, ui::ResultCancel},
                 {"save as, ok", "song", "song.X7U", false, ui::ResultOK},
                 {"export, cancel", "song", "song.X7U", true, ui::ResultCancel},
                 {"export, ok", "song", "song.X7U", true, ui::ResultOK},
                 {"another extension, save as, cancel", "song.bin", "song.bin.X7U", false, ui::ResultCancel},
                 {"another extension, save as, ok", "song.bin", "song.bin.X7U", false, ui::ResultOK},
                 {"another extension, export, ok", "song.bin", "song.bin.X7U", true, ui::ResultOK},
                 {"a point at the end, save as, cancel", "song.", "song.X7U", false, ui::ResultCancel},
                 {"a point at the end, save as, ok", "song.", "song.X7U", false, ui::ResultOK},
                 {"a point at the end, export, ok", "song.", "song.X7U", true, ui::ResultOK},
                 {"an extension of no type alone, save as, ok", ".bin", ".bin.X7U", false, ui::ResultOK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string typed = (work.path() / c.typed).string();
        const std::string song = file(c.completed, {"old song"});
        const std::string a = file("a.X7U", {"lib"});
        FakeWindow* w = window();
        w->openDocument(a);
        ASSERT_TRUE(loaded(w));
        w->edit("changed");
        questions.clear();
        script().fileStores = 0;
        saveAnswer = typed;
        answers = {c.answer};
        const bool written = c.custom ? w->saveCustom(&w->templates[0], "Export User File") : w->saveAs();
        const bool yes = c.answer == ui::ResultOK;
        EXPECT_EQ(written, yes);
        // An export that wrote says so, and where.
        ASSERT_EQ(questions.size(), c.custom && yes ? 2u : 1u);
        EXPECT_EQ(questions[0].message,
                  fs::path(song).filename().string() + " already exists.\nDo you want to replace it?");
        if (c.custom && yes) {
            EXPECT_EQ(questions[1].message, "1 File saved\n" + song);
        }
        EXPECT_EQ(script().fileStores, yes ? 1 : 0);
        EXPECT_EQ(readText(song), yes ? "X7\nlib\nchanged\n" : "X7\nold song\n");
        EXPECT_FALSE(fs::exists(typed));
        if (c.custom || !yes) {
            // The window stays as it was.
            EXPECT_EQ(w->filePath, a);
            EXPECT_EQ(w->windowTitle(), "a.X7U");
            EXPECT_TRUE(w->isDocumentModified());
            EXPECT_EQ(w->undoList.undoList.size(), 2u);
            EXPECT_EQ(mru(), (Settings::StringList{a}));
        } else {
            EXPECT_EQ(w->filePath, song);
            EXPECT_FALSE(w->isDocumentModified());
        }
        delete w;
        app->writeProfileStrings("", "MRU", {});
    }
    // The export proposed the file's title with the type's extension.
    ASSERT_FALSE(savePanels.empty());
    EXPECT_EQ(fs::path(savePanels.back()).filename(), "a.X7U");
}

// ---- Close --------------------------------------------------------------------------------

TEST_F(DocWindowTest, CloseAsksAndFollowsTheAnswer)
{
    const struct
    {
        const char* name;
        int answer;
        bool closes;
    } cases[] = {{"cancel", ui::ResultCancel, false}, {"don't save", ui::ResultNo, true}, {"save, save as cancelled", ui::ResultYes, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow* w = window();
        w->newView(1);
        w->edit("x");
        questions.clear();
        answers = {c.answer};
        saveAnswer.clear();
        script().fileStores = 0;
        w->closeWindow();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].message, "Save changes to Untitled?\nYour changes will be lost if you don't save.");
        EXPECT_EQ(w->isDismissed(), c.closes);
        EXPECT_EQ(script().fileStores, 0);
        if (c.closes) {
            // Destroyed by a task on the GUI queue.
            EXPECT_EQ(std::count(DocumentWindow::m_windows.begin(), DocumentWindow::m_windows.end(), w), 1);
            CoreApp::runPendingTasks();
            EXPECT_EQ(std::count(DocumentWindow::m_windows.begin(), DocumentWindow::m_windows.end(), w), 0);
        } else {
            delete w;
        }
    }
}

// The loader is parked in a step that does not look at the cancel flag:
// closing, New and Open return while it is still there.
TEST_F(DocWindowTest, ClosingNewAndOpenDuringALoadDoNotWaitForIt)
{
    enum class Action { Close, New, Open };
    for (Action action : {Action::Close, Action::New, Action::Open}) {
        SCOPED_TRACE(static_cast<int>(action));
        script().reset();
        FakeWindow* w = window();
        w->newView(1);
        script().parkLoad = true;
        w->openDocument(file("slow.X7U", {"slow"}));
        EXPECT_TRUE(w->isLoading());
        ASSERT_TRUE(waitUntil([] { return script().parked.load(); }));
        // Nothing on the GUI thread can reach the document being filled.
        EXPECT_EQ(w->document(), nullptr);
        EXPECT_FALSE(w->canUndo());
        const std::string other = file("other.X7L", {"other"});
        switch (action) {
        case Action::Close: w->closeWindow(); break;
        case Action::New: w->newView(2); break;
        case Action::Open: w->openDocument(other); break;
        }
        EXPECT_TRUE(script().parked) << "the GUI thread waited for the cancelled load";
        script().parkLoad = false;
        if (action == Action::Close) {
            EXPECT_TRUE(w->isDismissed());
            CoreApp::runPendingTasks();
            EXPECT_TRUE(DocumentWindow::m_windows.empty());
        } else {
            ASSERT_TRUE(loaded(w));
            ASSERT_NE(w->doc(), nullptr);
            EXPECT_EQ(w->doc()->kind, 2);
            EXPECT_EQ(w->doc()->lines, action == Action::New ? std::vector<std::string>{}
                                                             : std::vector<std::string>{"other"});
            EXPECT_EQ(w->windowTitle(), action == Action::New ? "New Library" : "other.X7L");
        }
        // The cancelled load ends on its own, shows nothing, and its
        // document goes with its completion.
        EXPECT_TRUE(waitUntil([action] { return script().liveDocs == (action == Action::Close ? 0 : 1); }));
        CoreApp::runPendingTasks();
        EXPECT_TRUE(errors().empty());
        EXPECT_TRUE(questions.empty());
        if (action != Action::Close) {
            EXPECT_EQ(w->doc()->kind, 2);
            delete w;
        }
    }
}

// ---- Undo ---------------------------------------------------------------------------------

TEST_F(DocWindowTest, UndoAndRedoRestoreSnapshots)
{
    FakeWindow* w = window();
    w->newView(1);
    w->undo();
    EXPECT_TRUE(w->doc()->lines.empty());
    EXPECT_FALSE(w->isDocumentModified());

    w->edit("a");
    w->setDocumentModified(false);
    EXPECT_TRUE(w->canUndo());
    w->undo();
    EXPECT_TRUE(w->doc()->lines.empty());
    EXPECT_TRUE(w->isDocumentModified());
    EXPECT_TRUE(w->canRedo());
    EXPECT_EQ(w->undoStates.back(), std::make_pair(false, true));
    w->redo();
    EXPECT_EQ(w->doc()->lines, (std::vector<std::string>{"a"}));

    w->newView(1);
    w->setUndoLimit(16);
    for (int i = 0; i < 20; ++i)
        w->edit("e" + std::to_string(i));
    int undone = 0;
    while (w->canUndo() && undone < 100) {
        w->undo();
        ++undone;
    }
    EXPECT_EQ(undone, 16);
    EXPECT_EQ(w->doc()->lines.size(), 4u);

    w->enableUndo(false);
    EXPECT_EQ(w->undoStates.back(), std::make_pair(false, false));
    w->edit("ignored");
    EXPECT_FALSE(w->canUndo());
}

// ---- Lifetime -------------------------------------------------------------------------------

TEST_F(DocWindowTest, DestroyingAWindowDuringItsLoadIsSafe)
{
    FakeWindow* w = window();
    script().loadDelayMs = 60000;
    w->openDocument(file("slow.X7U"));
    ASSERT_TRUE(waitUntil([] {
        std::lock_guard lock(script().mutex);
        return !script().loadThreads.empty();
    }));
    delete w;
    EXPECT_TRUE(waitUntil([] { return script().cancelledLoads == 1 && script().liveDocs == 0; }));
    EXPECT_TRUE(errors().empty());
}

TEST_F(DocWindowTest, TwoDroppedFilesBothOpen)
{
    FakeWindow* w = window();
    w->newView(1);
    const std::string a = file("a.X7U", {"A"});
    const std::string b = file("b.X7L", {"B"});
    script().loadDelayMs = 100;
    w->onDropFiles({a, b});
    ASSERT_EQ(delegate.calls, 1);
    FakeWindow* other = delegate.made[0];
    ASSERT_TRUE(loaded(w));
    ASSERT_TRUE(loaded(other));
    EXPECT_EQ(w->windowTitle(), "a.X7U");
    EXPECT_EQ(w->doc()->lines, (std::vector<std::string>{"A"}));
    EXPECT_EQ(other->windowTitle(), "b.X7L");
    EXPECT_EQ(other->doc()->lines, (std::vector<std::string>{"B"}));
}

TEST_F(DocWindowTest, ASupersededLoadDoesNotActOnTheNewerDocument)
{
    FakeWindow* w = window();
    const std::string a = file("a.X7U", {"A"});
    const std::string b = file("b.X7U", {"B"});
    script().loadDelayMs = 30;
    w->openDocument(a);
    w->openDocument(b);
    ASSERT_TRUE(loaded(w));
    // Whatever the first load left in the queue has run by now.
    CoreApp::runPendingTasks();
    EXPECT_EQ(w->windowTitle(), "b.X7U");
    EXPECT_EQ(w->doc()->lines, (std::vector<std::string>{"B"}));
    EXPECT_EQ(w->opened, 1);
    EXPECT_EQ(mru(), (Settings::StringList{b}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(DocWindowTest, OpenCommandUsesTheFiltersAndHandsTheChoiceOver)
{
    FakeWindow* w = window();
    w->newView(1);
    openAnswer = file("a.X7U");
    w->open();
    ASSERT_EQ(openFilters.size(), 1u);
    EXPECT_EQ(openFilters[0], "Zodover Files (*.X7U;*.X7L;*.X7A)");
    EXPECT_EQ(w->instanceData, (std::vector<std::string>{openAnswer}));
    ASSERT_TRUE(loaded(w));
    EXPECT_EQ(w->windowTitle(), "a.X7U");
}

} // namespace
