// The patch clipboard: a copy from a librarian window keeps the copied
// patches and the user patches they use in a document of its own, and a
// paste from there into another library brings both along with their
// references.
#include "librarian/PatchClipboard.h"

#include "core/CoreApp.h"
#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "librarian/LibraryView.h"
#include "midi/PatchDump.h"
#include "tests/librarian/LibrarianTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace librariantest;

namespace {

constexpr int kLibraryType = 7;

// A tree that tells the test when it is made and deleted.
class LoggedFolder : public LibraryFolder
{
public:
    LoggedFolder(MidiDevice* device, std::vector<std::string>& log, int serial)
        : LibraryFolder(device, "Library " + std::to_string(serial)), log(log), serial(serial)
    {
        log.push_back("made " + std::to_string(serial));
    }
    ~LoggedFolder() override { log.push_back("deleted " + std::to_string(serial)); }

    std::vector<std::string>& log;
    int serial;
};

class PatchClipboardTest : public LibrarianTest
{
protected:
    void SetUp() override
    {
        LibrarianTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        oldConfig = old ? old : "";
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        device.userBanks = {0x4000, 0x4001};
        device.makeLibrary = [this](MidiDevice* owner, int kind) -> Library* {
            kinds.push_back(kind);
            auto* tree = new LoggedFolder(owner, log, ++made);
            tree->children << bankGroup(0x4000, 8) << bankGroup(0x4001, 8);
            return tree;
        };
    }
    void TearDown() override
    {
        for (LibraryView* view : views)
            delete view;
        CoreApp::runPendingTasks();
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        LibrarianTest::TearDown();
    }

    // A librarian window holding a new library document of the test's type.
    LibraryView* newView()
    {
        auto* view = new LibraryView(&device);
        views.push_back(view);
        view->templates.push_back(DocTemplate(kLibraryType, "Test Library", {"tlib"}, "", "library"));
        view->newView(kLibraryType);
        return view;
    }
    static PatchGroup* bank(Library* tree, int index) { return static_cast<PatchGroup*>(tree->children[index]); }
    static void refer(PatchGroup* group, int row, int part, uint32_t patch)
    {
        PatchDump* dump = group->patchDumpAt(row);
        dump->setParameterPatch(dump->paramPatch(part), Patch(patch));
    }
    static uint32_t reference(PatchGroup* group, int row, int part)
    {
        const PatchDump* dump = group->patchDumpAt(row);
        return dump->getParameterPatch(dump->paramPatch(part)).value;
    }

    testsupport::TempDir config;
    std::string oldConfig;
    std::vector<LibraryView*> views;
    std::vector<std::string> log;
    std::vector<int> kinds;
    int made = 0;
};

} // namespace

TEST_F(PatchClipboardTest, WindowMakesLibraryDocumentsOfItsInstrument)
{
    LibraryView* view = newView();
    ASSERT_NE(view->libraryDocument(), nullptr);
    EXPECT_EQ(kinds, std::vector<int>{kLibraryType});
    EXPECT_EQ(view->library()->name, "Library 1");
    EXPECT_EQ(view->currentLibrary(), view->library());

    // An instrument without a library still gives an (empty) document.
    FakeMidiDevice bare;
    LibraryView plain(&bare);
    std::unique_ptr<Document> doc(plain.createDocument(0));
    ASSERT_NE(dynamic_cast<LibraryDoc*>(doc.get()), nullptr);
    EXPECT_EQ(static_cast<LibraryDoc*>(doc.get())->library(), nullptr);
}

TEST_F(PatchClipboardTest, CopyThenPasteKeepsPatchesAndReferences)
{
    LibraryView* source = newView();
    PatchGroup* users = bank(source->library(), 0);
    PatchGroup* parents = bank(source->library(), 1);
    fill(users, 4, "Strings", "soft");
    fill(users, 6, "Brass");
    fill(parents, 2, "Layer");
    fill(parents, 3, "Split", "two parts");
    refer(parents, 3, 0, 0x400004);
    refer(parents, 3, 1, 0x400006);
    source->libraryDocument()->dependencies.calculate();

    PatchClipboard clipboard;
    EXPECT_EQ(clipboard.rootItemCount(), 0);
    EXPECT_EQ(clipboard.library(), nullptr);
    clipboard.copyPatches(source, parents, {3, 2});
    ASSERT_NE(clipboard.libraryDocument(), nullptr);
    EXPECT_EQ(clipboard.sourceView, source);
    EXPECT_EQ(clipboard.sourceGroup, parents);
    EXPECT_EQ(clipboard.sourceKind, int(Library::BankGroup));
    EXPECT_EQ(clipboard.rows, (qv::vector<int>{3, 2}));
    EXPECT_EQ(clipboard.library()->name, "Library 2");
    EXPECT_EQ(kinds, (std::vector<int>{kLibraryType, kLibraryType}));

    // The copies fill the clipboard's first bank from its first slot, the
    // used patches follow, and the table already knows who uses whom.
    ASSERT_EQ(clipboard.rootGroup, bank(clipboard.library(), 0));
    EXPECT_EQ(clipboard.rootItemCount(), 4);
    EXPECT_EQ(clipboard.rootGroup->patchDumpAt(0)->name(), "Split");
    EXPECT_EQ(clipboard.rootGroup->patchDumpAt(1)->name(), "Layer");
    EXPECT_EQ(clipboard.libraryDocument()->dependencies.childrenOf(Patch(0x400000)),
              (std::set<Patch>{Patch(0x400002), Patch(0x400003)}));
    EXPECT_EQ(clipboard.libraryDocument()->dependencies.parentsOf(Patch(0x400002)), std::set<Patch>{Patch(0x400000)});

    // The source library is untouched.
    EXPECT_EQ(reference(parents, 3, 0), 0x400004u);
    EXPECT_EQ(source->library()->nonEmptyPatchesCount(), 4);

    // Paste the clipboard's two rows into another window's second bank at
    // rows 5 and 6, over a patch already there.
    LibraryView* target = newView();
    PatchGroup* into = bank(target->library(), 1);
    fill(into, 6, "Old");
    qv::vector<int> clipRows;
    for (int row = 0; row < clipboard.rootItemCount() && row < 2; ++row)
        clipRows.push_back(row);
    ASSERT_EQ(target->libraryDocument()->copyPatches(clipboard.libraryDocument(), clipboard.rootGroup, clipRows, into,
                                                     {5, 6}),
              into);
    EXPECT_EQ(into->patchDumpAt(5)->name(), "Split");
    EXPECT_EQ(into->patchDumpAt(5)->comment, "two parts");
    EXPECT_EQ(into->patchDumpAt(6)->name(), "Layer");
    // The used patches land in the target's free user slots and the pasted
    // patch refers to them there.
    const Patch first(reference(into, 5, 0));
    const Patch second(reference(into, 5, 1));
    ASSERT_NE(target->library()->getPatchDump(first), nullptr);
    ASSERT_NE(target->library()->getPatchDump(second), nullptr);
    EXPECT_EQ(target->library()->getPatchDump(first)->name(), "Strings");
    EXPECT_EQ(target->library()->getPatchDump(first)->comment, "soft");
    EXPECT_EQ(target->library()->getPatchDump(second)->name(), "Brass");
    EXPECT_EQ(target->library()->nonEmptyPatchesCount(), 4);
    target->libraryDocument()->dependencies.calculate();
    EXPECT_EQ(target->libraryDocument()->dependencies.childrenOf(Patch(0x400105)), (std::set<Patch>{first, second}));
}

TEST_F(PatchClipboardTest, EachCopyReplacesTheDocumentAfterMakingTheNewOne)
{
    LibraryView* source = newView();
    PatchGroup* users = bank(source->library(), 0);
    fill(users, 0, "One");
    fill(users, 1, "Two");
    source->libraryDocument()->dependencies.calculate();

    PatchClipboard clipboard;
    // Without a window, a group or rows nothing is made.
    clipboard.copyPatches(nullptr, users, {0});
    clipboard.copyPatches(source, nullptr, {0});
    clipboard.copyPatches(source, users, {});
    EXPECT_EQ(clipboard.document, nullptr);
    EXPECT_EQ(clipboard.sourceKind, -1);

    clipboard.copyPatches(source, users, {0});
    Document* first = clipboard.document.get();
    log.clear();
    clipboard.copyPatches(source, users, {1});
    EXPECT_EQ(log, (std::vector<std::string>{"made 3", "deleted 2"}));
    EXPECT_NE(clipboard.document.get(), first);
    EXPECT_EQ(clipboard.rootItemCount(), 1);
    EXPECT_EQ(clipboard.rootGroup->patchDumpAt(0)->name(), "Two");
    EXPECT_EQ(clipboard.rows, qv::vector<int>{1});

    // A group of another kind than the clipboard tree holds copies nothing;
    // the old content is still replaced.
    TypePatchGroup other(&device, "Others", 6);
    other.addPatchDump(named("Loose", 6), -1);
    log.clear();
    clipboard.copyPatches(source, &other, {0});
    EXPECT_EQ(log, (std::vector<std::string>{"made 4", "deleted 3"}));
    EXPECT_EQ(clipboard.rootGroup, nullptr);
    EXPECT_EQ(clipboard.rootItemCount(), 0);
    EXPECT_EQ(clipboard.sourceKind, int(Library::TypeGroup));
}
