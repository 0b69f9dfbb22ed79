// Snapshot undo and redo over a fake document whose whole state is one text.
#include "core/CoreApp.h"
#include "core/Document.h"
#include "core/UndoList.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Its stored form is just the text. The refuse fields and the estimate let a test bring about
// failed loads, failed stores and large sizes at a chosen moment.
class TextDocument : public Document
{
public:
    bool checkHeader(const std::string&) const override { return true; }
    void clearDocument() override { text.clear(); }
    bool loadDocument(Archive& a) override
    {
        // Counts attempts, so a refused load and the reload that repairs it both show up.
        ++loads;
        if (refuseLoads > 0) {
            --refuseLoads;
            // Leaves damage behind as a load broken off midway would, so a test can see whether
            // the old state is really put back.
            text = "half";
            return false;
        }
        text = a.read_cstring();
        return true;
    }
    bool storeDocument(Archive& a) override
    {
        if (refuseStore) return false;
        a.write_cstring(text);
        return true;
    }
    uint64_t estimatedSize() override { return estimate; }
    // What the store does not write: the mark.
    struct Mark : SnapshotState
    {
        explicit Mark(std::string m) : mark(std::move(m)) {}
        std::string mark;
    };
    // Copies the mark as it is at this moment, so later edits of the document don't reach the kept
    // state.
    std::unique_ptr<SnapshotState> snapshotState() const override { return std::make_unique<Mark>(mark); }
    void snapshotReloaded(const SnapshotState* state) override
    {
        mark = state ? static_cast<const Mark*>(state)->mark : "<none>";
    }

    std::string text;
    std::string mark;
    int loads = 0;
    int refuseLoads = 0; // the next loads that fail halfway
    bool refuseStore = false;
    uint64_t estimate = 0;
};

class FakeOwner : public IDocumentOwner
{
public:
    Document* document() override { return doc; }
    // Not owned. Null stands for having no document.
    Document* doc = nullptr;
};

// These are globals because the hooks are plain functions and can't reach the fixture; SetUp
// empties both for each test.
std::vector<std::string> errors;
std::vector<bool> cursor;
void captureError(std::string_view message, std::string_view) { errors.emplace_back(message); }
void recordCursor(bool show) { cursor.push_back(show); }

class UndoListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreApp::markGuiThread();
        // Copied before setenv runs, since changing the variable may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv("TMPDIR")) m_oldTmp = old;
        // Sends the snapshot files into this test's own directory, where snapshotFiles() can count
        // them undisturbed. Has to happen before the first snapshot.
        setenv("TMPDIR", dir.path().c_str(), 1);
        m_errorBox = std::exchange(Document::errorBox, &captureError);
        m_cursor = std::exchange(UndoList::busyCursor, &recordCursor);
        errors.clear();
        cursor.clear();
        owner.doc = &doc;
        list.emplace(&owner);
        connection = list->changed.connect([this](bool u, bool r) { reports.emplace_back(u, r); });
    }
    void TearDown() override
    {
        // Disconnects before the list goes, so that no late report reaches the fixture.
        connection = {};
        list.reset();
        Document::errorBox = m_errorBox;
        UndoList::busyCursor = m_cursor;
        // A variable that was unset before must be unset again; setting it to an empty text would
        // not be the same.
        if (m_oldTmp) setenv("TMPDIR", m_oldTmp->c_str(), 1);
        else unsetenv("TMPDIR");
    }

    void snapshot(const std::string& state)
    {
        doc.text = state;
        list->checkPoint();
    }
    // Without a report it returns a pair that no test here expects, so a missing report fails the
    // comparison.
    std::pair<bool, bool> last() const { return reports.empty() ? std::pair{true, true} : reports.back(); }
    // Counts what is on disk and not in the lists, so a file left behind by a dropped snapshot is
    // noticed.
    int snapshotFiles() const
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("ul_", 0) == 0 && e.path().extension() == ".tmp") ++n;
        }
        return n;
    }
    // The states held by the undo list, oldest first.
    std::vector<std::string> undoStates() { return states(list->undoList); }
    std::vector<std::string> redoStates() { return states(list->redoList); }
    // Reads each snapshot back from its file. The text is what storeDocument writes first, so one
    // read_cstring is enough; each archive is closed again so that a later undo can open it.
    std::vector<std::string> states(qv::ptr_vector<UndoSnapshot>& snapshots)
    {
        std::vector<std::string> out;
        for (Archive* a : snapshots) {
            if (a->openTempFileRead()) out.push_back(a->read_cstring());
            else out.push_back("<missing>");
            a->close();
        }
        return out;
    }
    using Strings = std::vector<std::string>;

    TempDir dir;
    TextDocument doc;
    FakeOwner owner;
    std::optional<UndoList> list;
    qv::scoped_connection connection;
    std::vector<std::pair<bool, bool>> reports;

private:
    std::optional<std::string> m_oldTmp;
    Document::ErrorBoxFunction m_errorBox = nullptr;
    UndoList::BusyCursorFunction m_cursor = nullptr;
};

} // namespace

TEST_F(UndoListTest, OneSnapshotOffersNothing)
{
    // Zero is the default and sets no limit: other tests hold three snapshots with it.
    EXPECT_EQ(list->limit, 0);
    EXPECT_TRUE(list->enabled);
    snapshot("A");
    ASSERT_EQ(reports.size(), 1u);
    // The newest snapshot is the current state itself, so an undo needs a second, older one to go
    // back to.
    EXPECT_EQ(last(), std::pair(false, false));
    list->undo();
    EXPECT_EQ(doc.text, "A");
    EXPECT_EQ(doc.loads, 0);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(snapshotFiles(), 1);
}

TEST_F(UndoListTest, UndoAndRedo)
{
    snapshot("A");
    snapshot("B");
    EXPECT_EQ(last(), std::pair(true, false));
    list->undo();
    EXPECT_EQ(doc.text, "A");
    EXPECT_EQ(last(), std::pair(false, true));
    // Shown once and taken back once, both by the single undo so far.
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    list->redo();
    EXPECT_EQ(doc.text, "B");
    EXPECT_EQ(last(), std::pair(true, false));
    list->redo(); // nothing to redo
    // One load for the undo and one for the redo; the redo on an empty list must not reload
    // anything.
    EXPECT_EQ(doc.loads, 2);
    // Undo and redo only move snapshots between the lists, so both files are still there.
    EXPECT_EQ(snapshotFiles(), 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(UndoListTest, NewSnapshotAfterUndoDropsTheRedoList)
{
    snapshot("A");
    snapshot("B");
    snapshot("C");
    // The name is kept as a string because the snapshot object itself goes away with the redo
    // list.
    const std::string fileOfC = list->undoList.back()->tempFileName();
    ASSERT_TRUE(fs::exists(fileOfC));
    list->undo();
    EXPECT_EQ(doc.text, "B");
    snapshot("D");
    EXPECT_EQ(undoStates(), (Strings{"A", "B", "D"}));
    EXPECT_TRUE(list->redoList.empty());
    EXPECT_EQ(last(), std::pair(true, false));
    EXPECT_FALSE(fs::exists(fileOfC));
    EXPECT_EQ(snapshotFiles(), 3);
}

TEST_F(UndoListTest, LimitKeepsTheNewestSnapshots)
{
    // The limit counts undo steps. Two steps need three snapshots, the current state included, so
    // of five only "1" and "2" are dropped.
    list->limit = 2;
    for (const char* s : {"1", "2", "3", "4", "5"})
        snapshot(s);
    EXPECT_EQ(undoStates(), (Strings{"3", "4", "5"}));
    EXPECT_EQ(snapshotFiles(), 3);
    list->undo();
    list->undo();
    EXPECT_EQ(doc.text, "3");
    EXPECT_EQ(last(), std::pair(false, true));
}

TEST_F(UndoListTest, DisabledDoesNothing)
{
    snapshot("A");
    snapshot("B");
    reports.clear();
    list->enabled = false;
    snapshot("C");
    list->undo();
    list->redo();
    EXPECT_TRUE(reports.empty());
    // The helper sets the text itself before it calls checkPoint(), so C stays in the document
    // although no snapshot of it exists.
    EXPECT_EQ(doc.text, "C");
    EXPECT_EQ(list->undoList.size(), 2u);
    EXPECT_EQ(snapshotFiles(), 2);

    // Without a document nothing happens either.
    list->enabled = true;
    owner.doc = nullptr;
    list->checkPoint();
    list->undo();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(snapshotFiles(), 2);
}

TEST_F(UndoListTest, DocumentsTooLargeGetNoUndo)
{
    snapshot("A");
    snapshot("B");
    list->undo();
    // One below the maximum is still accepted. The undo has moved B to the redo list, and C
    // replaces it there, which leaves A and C.
    doc.estimate = UndoList::kMaxSnapshotSize - 1;
    snapshot("C");
    EXPECT_EQ(list->undoList.size(), 2u);
    doc.estimate = 135266304;
    // With too large an estimate not only D is turned away: the snapshots held so far go as well,
    // with their files.
    snapshot("D");
    EXPECT_TRUE(list->undoList.empty());
    EXPECT_TRUE(list->redoList.empty());
    EXPECT_EQ(last(), std::pair(false, false));
    EXPECT_EQ(snapshotFiles(), 0);
}

TEST_F(UndoListTest, FailedStoreChangesNothing)
{
    snapshot("A");
    snapshot("B");
    // Puts one snapshot in each list, so the test can see that a failed store empties neither of
    // them.
    list->undo();
    const size_t reported = reports.size();
    doc.refuseStore = true;
    snapshot("C");
    EXPECT_EQ(reports.size(), reported);
    EXPECT_EQ(undoStates(), (Strings{"A"}));
    EXPECT_EQ(redoStates(), (Strings{"B"}));
    // Only A and B are left on disk, so the failed attempt must clear away its own file.
    EXPECT_EQ(snapshotFiles(), 2);
}

TEST_F(UndoListTest, MissingSnapshotFileLeavesEverythingAsItWas)
{
    snapshot("A");
    snapshot("B");
    // The oldest entry is A, the target of the undo. It fails before the document is touched,
    // hence no load at all.
    fs::remove(list->undoList[0]->tempFileName());
    list->undo();
    EXPECT_EQ(doc.text, "B");
    EXPECT_EQ(doc.loads, 0);
    EXPECT_EQ(list->undoList.size(), 2u);
    EXPECT_TRUE(list->redoList.empty());
    EXPECT_EQ(last(), std::pair(true, false));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Cannot undo"), std::string::npos);
    // The busy cursor has to be taken back on the failing path too.
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
}

TEST_F(UndoListTest, RefusedReloadRestoresTheCurrentState)
{
    snapshot("A");
    snapshot("B");
    list->undo();
    // The redo target loads, but the loader refuses it: the document goes
    // back to the state that was current.
    doc.refuseLoads = 1;
    // Leads to two loads: B is refused after leaving "half" in the text, then A is loaded again
    // and succeeds, as only one refusal was set.
    list->redo();
    EXPECT_EQ(doc.text, "A");
    EXPECT_EQ(last(), std::pair(false, true));
    EXPECT_EQ(undoStates(), (Strings{"A"}));
    EXPECT_EQ(redoStates(), (Strings{"B"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Cannot redo"), std::string::npos);
    // The failed redo kept B in its list, so the same step can be tried again.
    list->redo();
    EXPECT_EQ(doc.text, "B");
}

// What the document keeps beside a snapshot comes back with the snapshot's
// reload: on undo, on redo, and when a refused reload puts the current
// snapshot back.
TEST_F(UndoListTest, WhatTheDocumentKeptBesideASnapshotComesBackWithIt)
{
    doc.mark = "a";
    snapshot("A");
    doc.mark = "b";
    snapshot("B");
    // An edit made after the snapshot of B. It must not find its way into what was kept with B, as
    // the redo below shows.
    doc.mark = "edited";
    list->undo();
    EXPECT_EQ(doc.text, "A");
    EXPECT_EQ(doc.mark, "a");
    list->redo();
    EXPECT_EQ(doc.text, "B");
    EXPECT_EQ(doc.mark, "b");
    list->undo();
    doc.mark = "edited";
    doc.refuseLoads = 1;
    // B is refused and the list reloads A, which has to bring back A's mark in place of the edited
    // one.
    list->redo();
    EXPECT_EQ(doc.text, "A");
    EXPECT_EQ(doc.mark, "a");
}

TEST_F(UndoListTest, ResetAndDestructionRemoveEveryFile)
{
    snapshot("A");
    snapshot("B");
    snapshot("C");
    list->undo();
    // The undo has moved C to the redo list, whose files count as well.
    EXPECT_EQ(snapshotFiles(), 3);
    list->reset();
    EXPECT_EQ(last(), std::pair(false, false));
    EXPECT_EQ(snapshotFiles(), 0);

    snapshot("D");
    snapshot("E");
    list->undo();
    EXPECT_EQ(snapshotFiles(), 2);
    connection = {};
    // Destroys the list early. The reset in TearDown then finds the optional empty and does
    // nothing.
    list.reset();
    EXPECT_EQ(snapshotFiles(), 0);
}
