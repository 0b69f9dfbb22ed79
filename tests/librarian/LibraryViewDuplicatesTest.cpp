// The librarian window's removal of duplicate patches over its whole
// library: a library without duplicates only says so; after OK the emptied
// patches leave the type groups, the view is refreshed (fully when a type
// group is shown), the document is marked and one undo snapshot is taken.
#include "librarian/DuplicatePatchesDlg.h"
#include "librarian/LibraryDoc.h"
#include "librarian/LibraryView.h"
#include "midi/PatchDump.h"
#include "tests/librarian/LibrarianWindowTest.h"
#include "ui/DocTemplate.h"

#include <gtest/gtest.h>

#include <vector>

using namespace librariantest;
using namespace std::chrono_literals;

namespace {

constexpr int kDocType = 7;

// Records each refresh; shows the node the test picks.
class RecordingView : public LibraryView
{
public:
    using LibraryView::LibraryView;
    void updateView(bool full) override
    {
        updates.push_back(full);
        LibraryView::updateView(full);
    }
    Library* currentLibrary() override { return shown ? shown : LibraryView::currentLibrary(); }

    std::vector<bool> updates;
    Library* shown = nullptr;
};

class LibraryViewDuplicatesTest : public LibrarianWindowTest
{
protected:
    // "Bank A" (4 slots) and the type group "Free"; the test fills them.
    void SetUp() override
    {
        LibrarianWindowTest::SetUp();
        if (!app)
            return;
        device.makeLibrary = [this](MidiDevice*, int) -> Library* {
            auto* root = new LibraryFolder(&device, "Root");
            root->children << bankGroup(0x4000, 4, "Bank A") << new TypePatchGroup(&device, "Free", kKind);
            return root;
        };
        view = std::make_unique<RecordingView>(&device);
        view->templates.push_back(DocTemplate(kDocType, "Test Library", {"tlib"}, "", "library"));
        view->newView(kDocType);
        Library* root = view->library();
        ASSERT_NE(root, nullptr);
        bank = static_cast<PatchGroup*>(root->children[0]);
        free = static_cast<PatchGroup*>(root->children[1]);
        view->updates.clear();
    }
    void TearDown() override
    {
        view.reset();
        LibrarianWindowTest::TearDown();
    }

    // Runs removeDuplicates; a duplicates dialog that opens is ended with
    // `result`. Returns whether one opened.
    bool removeDuplicates(int result)
    {
        bool opened = false;
        SingleShotTimer finder;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        finder.callback = [&] {
            for (ui::Window* w : app->windows())
                if (auto* dlg = dynamic_cast<DuplicatePatchesDlg*>(w); dlg && dlg->isModal()) {
                    opened = true;
                    dlg->endDialog(result);
                    return;
                }
            if (std::chrono::steady_clock::now() < deadline)
                finder.restart(20ms);
        };
        finder.restart(20ms);
        view->removeDuplicates();
        finder.cancel();
        return opened;
    }

    std::unique_ptr<RecordingView> view;
    PatchGroup* bank = nullptr;
    PatchGroup* free = nullptr;
};

TEST_F(LibraryViewDuplicatesTest, WithoutDuplicatesOnlySaysSo)
{
    fill(bank, 0, "Piano");
    free->addPatchDump(named("Organ"), -1);
    const std::size_t snapshots = view->undoList.undoList.size();
    EXPECT_FALSE(removeDuplicates(ui::ResultOK));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "No duplicates found");
    EXPECT_EQ(boxes[0].title, "Remove Duplicates");
    EXPECT_FALSE(view->isDocumentModified());
    EXPECT_TRUE(view->updates.empty());
    EXPECT_EQ(view->undoList.undoList.size(), snapshots);
}

TEST_F(LibraryViewDuplicatesTest, OkEmptiesTheCopiesAndRefreshesOnce)
{
    struct Case
    {
        const char* what;
        bool typeGroupShown;
    };
    for (const Case& c : {Case{"a bank group shown", false}, Case{"a type group shown", true}}) {
        SCOPED_TRACE(c.what);
        for (int row = 0; row < 3; ++row)
            fill(bank, row, "Organ");
        free->clear();
        free->addPatchDump(named("Organ"), -1);
        free->addPatchDump(named("Bass"), -1);
        view->shown = c.typeGroupShown ? free : bank;
        view->updates.clear();
        view->setDocumentModified(false);
        const std::size_t snapshots = view->undoList.undoList.size();
        boxes.clear();
        answers = {ui::ResultYes};

        EXPECT_TRUE(removeDuplicates(ui::ResultOK));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, "Are you sure you want to delete 3 patches?");
        // The bank keeps its slots, emptied; the type group loses its copy.
        ASSERT_EQ(bank->itemCount(), 4);
        EXPECT_FALSE(bank->patchDumpAt(0)->empty());
        EXPECT_TRUE(bank->patchDumpAt(1)->empty());
        EXPECT_TRUE(bank->patchDumpAt(2)->empty());
        ASSERT_EQ(free->itemCount(), 1);
        EXPECT_EQ(free->patchDumpAt(0)->name(), "Bass");
        EXPECT_EQ(view->updates, (std::vector<bool>{c.typeGroupShown}));
        EXPECT_TRUE(view->isDocumentModified());
        EXPECT_EQ(view->undoList.undoList.size(), snapshots + 1);
    }
}

TEST_F(LibraryViewDuplicatesTest, CancelChangesNothing)
{
    fill(bank, 0, "Organ");
    fill(bank, 1, "Organ");
    EXPECT_TRUE(removeDuplicates(ui::ResultCancel));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(bank->patchDumpAt(1)->empty());
    EXPECT_TRUE(view->updates.empty());
    EXPECT_FALSE(view->isDocumentModified());
}

} // namespace
