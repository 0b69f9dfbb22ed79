// The core's document error box and undo busy cursor reach the toolkit through start-up.
#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/Document.h"
#include "core/UndoList.h"
#include "app/StartupServices.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"

#include "tests/app/SavedStartupServices.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// The least a document needs for undo: one string, written and read back in the same form, so that
// loading a stored state restores exactly the text it was stored with.
class TextDocument : public Document
{
public:
    bool checkHeader(const std::string&) const override { return true; }
    void clearDocument() override { text.clear(); }
    bool loadDocument(Archive& a) override
    {
        text = a.read_cstring();
        return true;
    }
    bool storeDocument(Archive& a) override
    {
        a.write_cstring(text);
        return true;
    }
    std::string text;
};

// Holds the document by value and hands out the same object on each call, so an undo changes the
// very text the test looks at.
class Owner : public IDocumentOwner
{
public:
    Document* document() override { return &doc; }
    TextDocument doc;
};

} // namespace

TEST(CoreServicesTest, DocumentErrorsAndUndoCursorReachTheToolkit)
{
    const apptest::SavedStartupServices saved;
    // Both hooks are read before InstallStartupServices() runs, so what is put back at the end is
    // the state from before the test.
    const auto oldError = Document::errorBox;
    const auto oldCursor = UndoList::busyCursor;
    InstallStartupServices();

    std::vector<std::string> boxes;
    const auto oldBackend = SetErrorBoxBackend([&](std::string_view message, std::string_view title, WindowId__* parent) {
        EXPECT_EQ(parent, nullptr);
        boxes.push_back(std::string(title) + "|" + std::string(message));
    });
    std::vector<std::string> cursor;
    const auto oldCursorBackend =
        WaitCursor::setBackend({[&] { cursor.push_back("show"); }, [&] { cursor.push_back("restore"); }});

    TextDocument doc;
    doc.status = "Illegal file";
    // Selects the loading form of the message, which names the file without its folder and ends
    // with the status.
    doc.loading = true;
    doc.showDocError("/x/Bank.X7U");
    EXPECT_EQ(boxes, (std::vector<std::string>{"Document Error|Error loading file\n\nBank.X7U\n\nStatus: Illegal file"}));

    {
        testsupport::TempDir dir;
        const char* oldTmp = std::getenv("TMPDIR");
        // Copied because the setenv() below may invalidate the pointer; afterwards oldTmp serves
        // just to tell whether the variable was set.
        const std::string savedTmp = oldTmp ? oldTmp : "";
        setenv("TMPDIR", dir.path().c_str(), 1);
        CoreApp::markGuiThread();
        Owner owner;
        UndoList list(&owner);
        owner.doc.text = "A";
        // The checkpoints record "A" and then "B", so one undo returns to "A".
        list.checkPoint();
        owner.doc.text = "B";
        list.checkPoint();
        list.undo();
        EXPECT_EQ(owner.doc.text, "A");
        if (oldTmp) setenv("TMPDIR", savedTmp.c_str(), 1);
        else unsetenv("TMPDIR");
    }
    // Two checkpoints and one undo together produce a single pair, and the cursor is restored
    // after it was shown.
    EXPECT_EQ(cursor, (std::vector<std::string>{"show", "restore"}));

    // Both backends hold references to the local vectors, so they must be replaced before the test
    // returns.
    WaitCursor::setBackend(oldCursorBackend);
    SetErrorBoxBackend(oldBackend);
    Document::errorBox = oldError;
    UndoList::busyCursor = oldCursor;
}
