// Editing, sorting, the clipboard and drops in the librarian's patch list,
// in a real window: what changes in the library, what the list selects, and
// when the document is marked and a snapshot taken.
#include "librarian/PatchClipboard.h"
#include "midi/PatchSorter.h"
#include "tests/editor/MenuOutline.h"
#include "tests/librarian/TransferTestSupport.h"
#include "ui/InlineEdit.h"

#include <gtest/gtest.h>

using namespace librariantest;

namespace {

// Builds each test's groups in the two shapes the list must treat differently: a type group, whose
// rows come and go, and a bank group, whose number of slots is fixed. Many tests run one operation
// on both and compare the names, the selection, the document's mark and the snapshots.
class PatchListTest : public TransferTest
{
protected:
    void TearDown() override
    {
        // Both maps belong to PatchSorter and not to this fixture, so entries left by a sort would
        // still be there for the next test in the same process.
        PatchSorter::string_map.clear();
        PatchSorter::value_map.clear();
        TransferTest::TearDown();
    }
    // A type group of patches with these names.
    TypePatchGroup* typeWith(const std::vector<std::string>& patchNames, const std::string& name = "Free",
                             int kind = kVoice)
    {
        // The group joins the library while still empty, and the patches are then appended one by
        // one with position -1, so row k holds patchNames[k]. `kind` goes to the group and to each
        // patch, so the two agree.
        TypePatchGroup* group = add(typeGroup(name, kind));
        for (const std::string& n : patchNames)
            group->addPatchDump(named(n, kind), -1);
        return group;
    }
    // A bank group whose first rows carry these names (the rest empty).
    BankPatchGroup* bankWith(uint16_t bank, int slots, const std::vector<std::string>& patchNames)
    {
        // `slots` alone sets the number of rows. An empty string skips the fill: {"B2", "", "A10",
        // "A9"} with 4 slots leaves slot 1 empty, which names() gives as "(empty)".
        BankPatchGroup* group = add(bankGroup(bank, slots));
        for (std::size_t k = 0; k < patchNames.size(); ++k)
            if (!patchNames[k].empty())
                fill(group, int(k), patchNames[k]);
        return group;
    }
    // `extra` holds the selected rows besides the current one. The paste tests pass -1 to start
    // without a current row.
    void select(int current, const qv::vector<int>& extra = {}) { list().setCurSel(current, extra); }
};

} // namespace


// Each case runs the deletion twice on the same selection: a No must leave all five rows and the
// document's mark alone, and the Yes that follows must change them in one step.
TEST_F(PatchListTest, DeletingEmptiesBankSlotsAndRemovesTypeGroupRows)
{
    struct Case
    {
        bool typeGroup;
        qv::vector<int> rows;
        std::string question;
        std::vector<std::string> after;
        // The current row after the deletion; -2 skips that check.
        int current;
    };
    // Without rows 3 and 4 three rows remain, so the current row falls back to 2, the last one.
    // Without row 1, "C" moves up and is current at 1. The bank keeps its five rows, two of them
    // now empty.
    const std::vector<Case> cases = {
        {true, {3, 4}, "Delete: Are you sure you want to delete the selected patches?", {"A", "B", "C"}, 2},
        {true, {1}, "Delete: Are you sure you want to delete the selected patch?", {"A", "C", "D", "E"}, 1},
        {false, {1, 3}, "Delete: Are you sure you want to delete the selected patches?",
         {"A", "(empty)", "C", "(empty)", "E"}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        clearLibrary();
        PatchGroup* group = c.typeGroup ? static_cast<PatchGroup*>(typeWith({"A", "B", "C", "D", "E"}))
                                        : bankWith(0x4000, 5, {"A", "B", "C", "D", "E"});
        show(group);
        // setCurSel() takes the current row apart from the others, so {3, 4} becomes current row 4
        // with row 3 as the extra one.
        select(c.rows.back(), qv::vector<int>(c.rows.begin(), c.rows.end() - 1));
        settle();
        // Taken after settle(), so the count and the mark checked below come from the deletion and
        // not from building and showing the group.
        const int before = snapshots();
        answers = {ui::ResultNo};
        list().deleteSelectedPatches();
        EXPECT_EQ(group->itemCount(), 5);
        EXPECT_FALSE(view->isDocumentModified());

        answers = {ui::ResultYes};
        list().deleteSelectedPatches();
        // The box came up for both calls, first answered No and then Yes, hence the same question
        // twice.
        EXPECT_EQ(questions, (std::vector<std::string>{c.question, c.question}));
        EXPECT_EQ(names(group), c.after);
        EXPECT_TRUE(view->isDocumentModified());
        EXPECT_EQ(snapshots(), before + 1);
        // One update for the whole deletion: true where rows went away, false where slots were
        // just emptied.
        EXPECT_EQ(view->updates, std::vector<bool>{c.typeGroup});
        if (c.current != -2) {
            EXPECT_EQ(list().curSel(), c.current);
        }
    }
}

// Hands the finished texts straight to onEditFinished() without opening an editor, so what is
// tested is the comparison with the text the row already has.
TEST_F(PatchListTest, RenamingAndCommentsChangeOnlyWhatDiffers)
{
    BankPatchGroup* group = bankWith(0x4000, 3, {"Keep"});
    group->patchDumpAt(0)->comment = "note";
    show(group);
    settle();
    const int before = snapshots();
    const int nameColumn = group->getNameColumn();
    const int commentColumn = group->getCommentColumn();

    // Unchanged texts, and "(empty)" on an empty slot, change nothing.
    list().onEditFinished(0, nameColumn, "Keep");
    list().onEditFinished(0, commentColumn, "note");
    // An editor closed without typing gives back the text shown for an empty slot. Taken as a new
    // name, it would fill slot 1 and fail the empty() check below.
    list().onEditFinished(1, nameColumn, "(empty)");
    EXPECT_FALSE(view->isDocumentModified());
    EXPECT_EQ(snapshots(), before);
    EXPECT_TRUE(group->patchDumpAt(1)->empty());

    // An empty slot becomes the initial patch with the new name.
    list().onEditFinished(1, nameColumn, "Fresh");
    EXPECT_EQ(name(group, 1), "Fresh");
    EXPECT_FALSE(group->patchDumpAt(1)->empty());
    list().onEditFinished(0, commentColumn, "other");
    EXPECT_EQ(group->patchDumpAt(0)->comment, "other");
    EXPECT_TRUE(view->isDocumentModified());
    // Two edits changed something, the name in row 1 and the comment in row 0. Each takes its own
    // snapshot and sends its own update, false because the number of rows stays the same.
    EXPECT_EQ(snapshots(), before + 2);
    EXPECT_EQ(view->updates, (std::vector<bool>{false, false}));
}

TEST_F(PatchListTest, NewPatchOnlyInATypeGroupAndOpensTheNameEditor)
{
    BankPatchGroup* bank = bankWith(0x4000, 3, {"A"});
    auto* folder = add(new LibraryFolder(&device, "Folder"));
    // Both nodes must ignore newPatch(): the bank has a fixed number of slots, and the folder is
    // no patch group.
    for (Library* node : std::vector<Library*>{bank, folder}) {
        show(node);
        list().newPatch();
    }
    EXPECT_EQ(bank->itemCount(), 3);
    EXPECT_FALSE(view->isDocumentModified());

    TypePatchGroup* group = typeWith({"A", "B"});
    show(group);
    list().newPatch();
    // The new patch goes to the end, at index 2 after "A" and "B". It becomes the current row and
    // the only selected one.
    ASSERT_EQ(group->itemCount(), 3);
    EXPECT_EQ(name(group, 2), "Init");
    EXPECT_EQ(list().curSel(), 2);
    EXPECT_EQ(selection(), std::vector<int>{2});
    EXPECT_TRUE(view->isDocumentModified());
    ASSERT_NE(list().inlineEdit(), nullptr);
    // newPatch() leaves its name editor open, so it is closed here before the fixture is torn
    // down.
    list().endEdit();
}

TEST_F(PatchListTest, InitialisingAsksNothingAndClearsComments)
{
    BankPatchGroup* group = bankWith(0x4000, 3, {"A", "B"});
    group->patchDumpAt(0)->comment = "gone";
    show(group);
    // Row 1 stays outside the selection and keeps "B". Row 2 is an empty slot, which becomes
    // "Init" just as a filled one does.
    select(2, {0});
    settle();
    list().initSelectedPatches();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(names(group), (std::vector<std::string>{"Init", "B", "Init"}));
    EXPECT_EQ(group->patchDumpAt(0)->comment, "");
    EXPECT_TRUE(view->isDocumentModified());
}

TEST_F(PatchListTest, TheCategoryMenuChangesOnlyToAnotherCategory)
{
    // Categories are indexes into this table, counted from 0: 1 is "Organ" and 2 is "Pad".
    device.setTable("CATEGORIES_FULL", std::vector<std::string>{"Piano", "Organ", "Pad"});
    BankPatchGroup* group = bankWith(0x4000, 2, {"A"});
    PatchDump* dump = group->patchDumpAt(0);
    // The patch starts as "Organ", so the first pick below is the category it already has.
    dump->setCategory(1, true);
    show(group);
    select(0);
    settle();
    {
        // The script picks the named entry for as long as this block lasts. The check of `execs`
        // matters: without it, a menu that failed to open would also leave the document unmarked.
        menutest::ScriptedMenus menus(std::string("Organ"));
        list().editCategory();
        EXPECT_EQ(menus.execs, 1);
    }
    EXPECT_FALSE(view->isDocumentModified());
    {
        menutest::ScriptedMenus menus(std::string("Pad"));
        list().editCategory();
    }
    EXPECT_EQ(dump->printCategory(true), "Pad");
    EXPECT_TRUE(view->isDocumentModified());
    // An empty slot gets no menu.
    select(1);
    menutest::ScriptedMenus menus(std::string("Piano"));
    list().editCategory();
    EXPECT_EQ(menus.execs, 0);
}

TEST_F(PatchListTest, SortingByColumnAndSortingTheSelection)
{
    // The names need their digits compared as numbers, since plain text order puts "A10" before
    // "A9". The empty slot starts between filled ones, so its move to the end can be seen.
    BankPatchGroup* group = bankWith(0x4000, 4, {"B2", "", "A10", "A9"});
    show(group);
    settle();
    const int before = snapshots();
    list().sortByColumn(group->getNameColumn(), qv::SortDir::Ascending);
    EXPECT_EQ(names(group), (std::vector<std::string>{"A9", "A10", "B2", "(empty)"}));
    EXPECT_TRUE(view->isDocumentModified());
    EXPECT_EQ(snapshots(), before + 1);
    // Sorted already: nothing is marked, no snapshot.
    settle();
    list().sortByColumn(group->getNameColumn(), qv::SortDir::Ascending);
    EXPECT_FALSE(view->isDocumentModified());
    EXPECT_EQ(snapshots(), before + 1);
    // Sorting a sorted selection still finishes the edit.
    select(0, {1});
    list().sortSelected(group->getNameColumn());
    // The document was unmarked after the sort that changed nothing, so this mark can only come
    // from sortSelected().
    EXPECT_TRUE(view->isDocumentModified());
    // Descending order turns round the named rows alone: the empty slot stays last and does not
    // come to the top.
    list().sortByColumn(group->getNameColumn(), qv::SortDir::Descending);
    EXPECT_EQ(names(group), (std::vector<std::string>{"B2", "A10", "A9", "(empty)"}));
}

TEST_F(PatchListTest, PastingAppendsToATypeGroupAndFillsBankSlots)
{
    TypePatchGroup* source = typeWith({"X", "Y", "Z"}, "Source");
    show(source);
    // Row 2 is current and rows 0 and 1 are added after it, yet the paste below gives X, Y, Z: the
    // copy follows the order of the rows, not that of the selection.
    select(2, {0, 1});
    PatchClipboard clipboard;
    list().copyPatches(clipboard);
    ASSERT_EQ(clipboard.rootItemCount(), 3);

    TypePatchGroup* target = typeWith({"A", "B"}, "Target");
    show(target);
    // With no current row the patches go to the end, behind the two already there, so rows 2 to 4
    // are selected and the first of them is current.
    select(-1);
    list().pastePatches(clipboard);
    EXPECT_EQ(names(target), (std::vector<std::string>{"A", "B", "X", "Y", "Z"}));
    EXPECT_EQ(selection(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(list().curSel(), 2);

    // The three empty slots take exactly the three patches, starting at slot 0, and "D" in slot 3
    // must survive.
    BankPatchGroup* bank = bankWith(0x4000, 4, {"", "", "", "D"});
    show(bank);
    select(-1);
    list().pastePatches(clipboard);
    EXPECT_EQ(names(bank), (std::vector<std::string>{"X", "Y", "Z", "D"}));
    EXPECT_EQ(selection(), (std::vector<int>{0, 1, 2}));
    // The clipboard keeps its patches.
    EXPECT_EQ(clipboard.rootItemCount(), 3);

    // Past the bank's end: a warning, and only existing rows are selected.
    select(2);
    // Slots 2 and 3 have room for two of the three patches: X and Y overwrite Z and D, and the
    // last Z is left out.
    list().pastePatches(clipboard);
    const auto boxes = coreBoxes.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Not all patches could be copied to bank " + bank->name + "!");
    EXPECT_EQ(names(bank), (std::vector<std::string>{"X", "Y", "X", "Y"}));
    EXPECT_EQ(selection(), (std::vector<int>{2, 3}));
}

TEST_F(PatchListTest, DroppingRowsMovesThemAsABlockAndSelectsIt)
{
    struct Case
    {
        qv::vector<int> rows;
        int before;
        std::vector<std::string> after;
        std::vector<int> selected;
        bool modified;
    };
    // The target row is counted before anything moves. Rows 1 and 2 dropped before row 5 leave two
    // gaps above it, so the block starts at 5 - 2 = 3. Rows 4 and 5 dropped before row 1 leave
    // none above it and start at 1. Rows 2 and 3 dropped before row 2 already lie there, so the
    // document stays unmarked.
    const std::vector<Case> cases = {
        {{1, 2}, 5, {"P0", "P3", "P4", "P1", "P2", "P5"}, {3, 4}, true},
        {{4, 5}, 1, {"P0", "P4", "P5", "P1", "P2", "P3"}, {1, 2}, true},
        {{2, 3}, 2, {"P0", "P1", "P2", "P3", "P4", "P5"}, {2, 3}, false},
    };
    for (const Case& c : cases) {
        clearLibrary();
        TypePatchGroup* group = typeWith({"P0", "P1", "P2", "P3", "P4", "P5"});
        show(group);
        select(c.rows.back(), qv::vector<int>(c.rows.begin(), c.rows.end() - 1));
        settle();
        // The call names only the target; the rows to move are the ones selected in the list.
        list().onDropMove(c.before);
        EXPECT_EQ(names(group), c.after);
        EXPECT_EQ(selection(), c.selected);
        EXPECT_EQ(view->isDocumentModified(), c.modified);
    }
}

TEST_F(PatchListTest, DropsBetweenListsNeedTheSameDumpType)
{
    TypePatchGroup* voices = typeWith({"A", "B", "C"}, "Voices");
    // The same device and library as "Voices", so the kind, 6, is what must make the drop refused.
    TypePatchGroup* others = typeWith({"O"}, "Others", 6);
    RecordingLibraryView second(&device);
    // The template is registered first, because newView() is asked for a document of its type.
    second.templates.push_back(DocTemplate(kLibraryType, "Test Library", {"tlib"}, "", "library"));
    second.newView(kLibraryType);
    TypePatchGroup* target = new TypePatchGroup(&device, "Target", kVoice);
    target->addPatchDump(named("T"), -1);
    // The group is appended to `children` directly, so the tree is detached first and given the
    // library again afterwards.
    second.banksTree->setLibrary(nullptr);
    second.library()->children << target;
    second.banksTree->setLibrary(second.library());
    second.voicesList->setLibrary(target);

    show(others);
    // The answer depends on the group the source list shows at that moment: the same list is
    // refused with "Others" and accepted with "Voices".
    EXPECT_FALSE(second.voicesList->acceptsDrop(ui::AnyWidget(&list())));
    show(voices);
    EXPECT_TRUE(second.voicesList->acceptsDrop(ui::AnyWidget(&list())));
    select(2, {1});
    // Target row 0 puts the copies before "T". Row 2 is current and row 1 is the extra one, and
    // they still arrive in row order, as B and C.
    second.voicesList->onDropCopy(0, &list());
    EXPECT_EQ(names(target), (std::vector<std::string>{"B", "C", "T"}));
    EXPECT_TRUE(second.isDocumentModified());
    EXPECT_EQ(names(voices), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(PatchListTest, SwappingExchangesBankSlotsAndReferencesFollow)
{
    device.userBanks = {0x4000, 0x4001};
    BankPatchGroup* bank = bankWith(0x4000, 6, {"S0", "S1", "S2", "S3", "S4", "S5"});
    BankPatchGroup* parents = bankWith(0x4001, 2, {"Parent"});
    PatchDump* parent = parents->patchDumpAt(0);
    // The two references point into the first bank: 0x400001 is its slot 1, holding "S1", and
    // 0x400004 is its slot 4, holding "S4".
    parent->setParameterPatch(parent->paramPatch(0), Patch(0x400001));
    parent->setParameterPatch(parent->paramPatch(1), Patch(0x400004));
    // Calculated after both references are set, so that the swap finds them among the
    // dependencies.
    view->libraryDocument()->dependencies.calculate();

    show(bank);
    select(1);
    PatchClipboard clipboard;
    list().copyPatches(clipboard);
    EXPECT_TRUE(list().allowSwap(clipboard));
    select(4);
    list().swapPatches(clipboard);
    // "S1" and "S4" trade slots, and the parent's two references trade values with them, so each
    // one still leads to the same patch as before.
    EXPECT_EQ(names(bank), (std::vector<std::string>{"S0", "S4", "S2", "S3", "S1", "S5"}));
    EXPECT_EQ(parent->getParameterPatch(parent->paramPatch(0)).value, 0x400004u);
    EXPECT_EQ(parent->getParameterPatch(parent->paramPatch(1)).value, 0x400001u);
    EXPECT_EQ(selection(), std::vector<int>{4});
    // One copy serves one swap. Afterwards slot 1 no longer holds the patch that was copied, so
    // the clipboard gives up its source and a second swap is refused.
    EXPECT_FALSE(list().allowSwap(clipboard));
    EXPECT_EQ(clipboard.sourceKind, -1);

    // A copy from a type group never swaps.
    TypePatchGroup* free = typeWith({"F"});
    show(free);
    select(0);
    list().copyPatches(clipboard);
    EXPECT_FALSE(list().allowSwap(clipboard));
}
