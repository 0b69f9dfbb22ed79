/*
 * Exercises library trees in memory: lookups, reordering, clearing, list texts, printed names and
 * the bank sets derived from them. Most tests build a small tree of folders, bank groups with
 * numbered slots and free type groups, then call the library directly and compare rows, pointers
 * or texts. The two kinds of group differ throughout: a bank group keeps its slots and addresses
 * them by bank and row, while a type group is a list that grows and shrinks. Where identity
 * matters the tests compare dump pointers and not names, which shows that dumps are moved and not
 * copied.
 */
#include "librarian/Library.h"

#include "midi/PatchDump.h"
#include "tests/librarian/LibrarianTestSupport.h"

#include <gtest/gtest.h>

using namespace librariantest;

namespace {

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class LibraryTest : public LibrarianTest
{
};

// Translates the group's present order into the rows the dumps had before. Only pointers are
// compared, and a dump that is not in `original` shows up as original.size().
std::vector<int> order(const PatchGroup& group, const std::vector<PatchDump*>& original)
{
    std::vector<int> rows;
    for (const PatchDump* dump : group.dumps.items)
        rows.push_back(int(std::find(original.begin(), original.end(), dump) - original.begin()));
    return rows;
}

} // namespace

// The tree holds two groups for bank 0x4000, one nested in folder "A" and one directly under the
// root, so each lookup shows which of them it reaches first.
TEST_F(LibraryTest, LookupsWalkTheTreeInPreOrder)
{
    LibraryFolder root(&device, "Root");
    auto* first = new LibraryFolder(&device, "A");
    BankPatchGroup* a = bankGroup(0x4000, 4);
    first->children.push_back(a);
    root.children.push_back(first);
    BankPatchGroup* b = bankGroup(0x4000, 4);
    b->name = "Second";
    root.children.push_back(b);
    BankPatchGroup* other = bankGroup(0x4002, 4);
    root.children.push_back(other);
    TypePatchGroup* free = typeGroup("Free");
    root.children.push_back(free);

    // The nested group wins over the one nearer the root, because folder "A" is searched to its
    // end before its next sibling.
    EXPECT_EQ(root.getBankPatchGroup(uint16_t(0x4000)), a);
    EXPECT_EQ(root.getBankPatchGroup(std::string("Second")), b);
    EXPECT_EQ(root.getTypePatchGroup(kVoice), free);
    EXPECT_EQ(root.findPatchGroupOfType(kVoice), a);
    EXPECT_EQ(root.findFirstLeaf(), a);
    EXPECT_EQ(root.getLibrary("Free"), free);
    EXPECT_EQ(root.getBankPatchGroup(uint16_t(0x4005)), nullptr);

    fill(b, 1, "InB");
    fill(a, 2, "InA");
    // The bank sits above the low byte and the row within it: 0x400002 is row 2 of bank 0x4000.
    // Both groups have such a row, but only the first one's is filled.
    EXPECT_EQ(root.getPatchDump(Patch(0x400002)), a->patchDumpAt(2));
    // The first group of the bank answers, even for a row it lacks.
    EXPECT_EQ(root.getPatchDump(Patch(0x400007)), nullptr);

    // Equal content: found in the first bank group of the dump's type only.
    std::unique_ptr<PatchDump> probe(named("InB"));
    // The probe is an object of its own, so it can match only by content. The equal dump is in row
    // 1 of a group for bank 0x4000, hence 0x400001.
    EXPECT_EQ(root.findPatchDump(probe.get()).value, 0x400001u);
    std::unique_ptr<PatchDump> otherType(named("InB", 6));
    // Puts a dump of kind 6 into a slot of bank 0x4002, so a search for that kind has somewhere to
    // look. "Missing" must then fail by content, while the other probe is found in row 3.
    other->patchDumpAt(3)->copyPatchDump(*otherType);
    std::unique_ptr<PatchDump> probe6(named("Missing", 6));
    EXPECT_EQ(root.findPatchDump(probe6.get()).value, Patch::none);
    EXPECT_EQ(root.findPatchDump(otherType.get()).value, 0x400203u);
    // An empty dump is never looked for although the tree holds empty ones.
    std::unique_ptr<PatchDump> empty = device.createPatchDump(kVoice);
    EXPECT_EQ(root.findPatchDump(empty.get()).value, Patch::none);
    EXPECT_EQ(root.findPatchDump(nullptr).value, Patch::none);

    // Empty slots come from bank groups only.
    free->addPatchDump(nullptr, -1);
    // Row 0 of the first group is still empty. The empty row just added to "Free" has no bank
    // address that could be returned.
    EXPECT_EQ(root.findEmptySlotOfType(kVoice).value, 0x400000u);
    EXPECT_EQ(root.findEmptySlotOfType(9).value, Patch::none);
    LibraryFolder onlyType(&device, "T");
    onlyType.children.push_back(typeGroup("Free"));
    onlyType.getTypePatchGroup(kVoice)->itemCount();
    static_cast<PatchGroup*>(onlyType.children[0])->addPatchDump(nullptr, -1);
    // An empty row exists here too, but only in a type group, so the answer is none.
    EXPECT_EQ(onlyType.findEmptySlotOfType(kVoice).value, Patch::none);

    LibraryFolder emptyRoot(&device, "Empty");
    EXPECT_EQ(emptyRoot.findPatchGroupOfType(kVoice), nullptr);
    // With no children to descend into, the folder itself is the answer, not null.
    EXPECT_EQ(emptyRoot.findFirstLeaf(), &emptyRoot);
    EXPECT_EQ(emptyRoot.type(), Library::OtherFolder);
}

// Checks a drag of several rows and a sort, which both leave a table telling where each old row
// has gone.
TEST_F(LibraryTest, ReorganizeRecordsWhereEachRowWent)
{
    std::unique_ptr<BankPatchGroup> group(bankGroup(0x4000, 8));
    // Taken before the move, because the same dump objects are then rearranged in place.
    const std::vector<PatchDump*> original(group->dumps.items.begin(), group->dumps.items.end());
    int position = 3;
    // Rows 1 and 5 are to go before row 3. They keep their own relative order although the call
    // names 5 first.
    EXPECT_TRUE(group->reorganize(position, {5, 1}));
    EXPECT_EQ(order(*group, original), (std::vector<int>{0, 2, 1, 5, 3, 4, 6, 7}));
    // Row 1 was above the target, so taking it out moves the insertion point from 3 to 2. The
    // caller gets back the row where the moved block now starts.
    EXPECT_EQ(position, 2);
    // Indexed by old row and holding the new one, the inverse of the order checked above: old row
    // 5 is now in row 3, so changes[5] is 3.
    EXPECT_EQ(std::vector<int>(group->dumps.changes.begin(), group->dumps.changes.end()),
              (std::vector<int>{0, 2, 1, 4, 5, 3, 6, 7}));

    int same = 2;
    // Row 2 dropped before row 2 stays where it is. The call returns false, and the table is reset
    // to the identity and does not keep the previous move.
    EXPECT_FALSE(group->reorganize(same, {2}));
    EXPECT_EQ(std::vector<int>(group->dumps.changes.begin(), group->dumps.changes.end()),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // The sort records its changes the same way and keeps equal items in order.
    ChangeTracker<PatchDump> tracker;
    std::unique_ptr<PatchDump> b(named("B")), a(named("A")), a2(named("A"));
    // Plain pointers are saved first, since release() leaves the owners null and the checks below
    // need the identities.
    PatchDump *pb = b.get(), *pa = a.get(), *pa2 = a2.get();
    tracker.items << b.release() << a.release() << a2.release();
    EXPECT_TRUE(qv::stable_sort(tracker, [](PatchDump* x, PatchDump* y) { return x->name() < y->name(); }));
    EXPECT_EQ(tracker.items[0], pa);
    EXPECT_EQ(tracker.items[1], pa2);
    EXPECT_EQ(tracker.items[2], pb);
    // B went from row 0 to 2, and the two equal A items from 1 and 2 to 0 and 1. An unstable sort
    // could swap those two.
    EXPECT_EQ(std::vector<int>(tracker.changes.begin(), tracker.changes.end()), (std::vector<int>{2, 0, 1}));
    // The list is already in order, so the second sort reports no change.
    EXPECT_FALSE(qv::stable_sort(tracker, [](PatchDump* x, PatchDump* y) { return x->name() < y->name(); }));
}

// Contrasts clearing the two kinds of group: a bank group loses the content of its slots but keeps
// the slots and their comments, while a type group loses its rows.
TEST_F(LibraryTest, ClearCountsAndRemovingEmptyPatches)
{
    std::unique_ptr<BankPatchGroup> bank(bankGroup(0x4000, 4));
    fill(bank.get(), 1, "One", "kept comment");
    fill(bank.get(), 3, "Three");
    EXPECT_EQ(bank->nonEmptyPatchesCount(), 2);
    bank->clear();
    EXPECT_EQ(bank->itemCount(), 4);
    EXPECT_EQ(bank->nonEmptyPatchesCount(), 0);
    EXPECT_EQ(bank->patchDumpAt(1)->comment, "kept comment");
    // Rows outside the group give null in both directions, so a caller may ask without checking
    // the range first.
    EXPECT_EQ(bank->patchDumpAt(4), nullptr);
    EXPECT_EQ(bank->patchDumpAt(-1), nullptr);

    std::unique_ptr<TypePatchGroup> free(typeGroup("Free"));
    free->addPatchDump(nullptr, -1);
    // The returned pointer is the dump as the group holds it, which is what the later identity
    // checks need.
    PatchDump* full1 = free->addPatchDump(named("F1"), -1);
    free->addPatchDump(nullptr, -1);
    PatchDump* full2 = free->addPatchDump(named("F2"), -1);
    free->dumps.items.push_back(nullptr);
    // A type group counts every row here: two dumps with data, two empty ones and the null entry.
    EXPECT_EQ(free->nonEmptyPatchesCount(), 5);
    free->removeEmptyPatches();
    ASSERT_EQ(free->itemCount(), 3);
    EXPECT_EQ(free->patchDumpAt(0), full1);
    EXPECT_EQ(free->patchDumpAt(1), full2);
    // Null entries are left alone; only dumps that exist and are empty have been removed.
    EXPECT_EQ(free->patchDumpAt(2), nullptr);
    // Inserting before a row.
    PatchDump* front = free->addPatchDump(named("Front"), 0);
    EXPECT_EQ(free->patchDumpAt(0), front);
    free->clear();
    EXPECT_EQ(free->itemCount(), 0);
}

// Flattens a tree into its groups and compares counts that go through the whole tree with counts
// of direct children.
TEST_F(LibraryTest, PatchGroupListAndFolderCounts)
{
    LibraryFolder root(&device, "Root");
    auto* f1 = new LibraryFolder(&device, "F1");
    auto* f2 = new LibraryFolder(&device, "F2");
    BankPatchGroup* a = bankGroup(0x4000, 2);
    BankPatchGroup* b = bankGroup(0x4001, 3);
    BankPatchGroup* c = bankGroup(0x4002, 1);
    f1->children << a << b;
    f2->children << c;
    root.children << f1 << f2;
    PatchGroupList list(&root);
    EXPECT_EQ(std::vector<PatchGroup*>(list.begin(), list.end()), (std::vector<PatchGroup*>{a, b, c}));
    // Null adds nothing, and the next load appends without looking for duplicates: three groups
    // plus the one under f2 make four, with c listed twice.
    list.load(nullptr);
    list.load(f2);
    EXPECT_EQ(list.size(), 4u);

    fill(b, 2, "X");
    // 2 + 3 + 1 slots, whether filled or not, while itemCount() gives only the two folders
    // directly below the root.
    EXPECT_EQ(root.totalPatchesCount(), 6);
    EXPECT_EQ(root.nonEmptyPatchesCount(), 1);
    EXPECT_EQ(root.itemCount(), 2);
    EXPECT_EQ(f1->type(), Library::BankFolder);
    // Its children are folders and not bank groups, so it does not count as a bank folder although
    // all groups further down are.
    EXPECT_EQ(root.type(), Library::OtherFolder);
    root.clear();
    EXPECT_EQ(root.nonEmptyPatchesCount(), 0);
    // Clearing reaches the groups inside both subfolders but leaves their slots in place.
    EXPECT_EQ(root.totalPatchesCount(), 6);
}

// Covers all five node types, whose type() values 0 to 4 are the numbers in the table. Each type
// has its own columns, and the cell texts further down depend on the type as well.
TEST_F(LibraryTest, ListHeadersAndCellTexts)
{
    struct Case {
        int kind;
        std::vector<std::string> headers;
        std::vector<int> widths;
    };
    LibraryFolder bankFolder(&device, "Banks");
    BankPatchGroup* bank = bankGroup(0x4000, 3);
    bankFolder.children << bank;
    LibraryFolder typeFolder(&device, "Types");
    TypePatchGroup* free = typeGroup("Free");
    typeFolder.children << free;
    LibraryFolder other(&device, "Other");
    const std::vector<std::pair<Library*, Case>> cases = {
        {bank, {0, {"Name", "Number", "Category", "Comments"}, {196, 105, 105, 0}}},
        {free, {1, {"Name", "Number", "Category", "Comments"}, {196, 105, 105, 0}}},
        {&bankFolder, {2, {"Bank", "MSB/LSB", "Patches"}, {196, 100, 90}}},
        {&typeFolder, {3, {"Folder", "Patches"}, {196, 80}}},
        {&other, {4, {"Folder"}, {196}}},
    };
    for (const auto& [node, c] : cases) {
        EXPECT_EQ(node->type(), c.kind);
        // Has to stop on a mismatch, because the loop uses the columns to index the expected texts
        // and widths.
        ASSERT_EQ(node->columns(), int(c.headers.size()));
        for (int col = 0; col < node->columns(); ++col) {
            EXPECT_EQ(node->headerText(col), c.headers[col]) << c.kind << " " << col;
            EXPECT_EQ(node->headerWidth(col), c.widths[col]) << c.kind << " " << col;
        }
        // A column past the end or below zero gives an empty text or a width of 0.
        EXPECT_EQ(node->headerText(node->columns()), "");
        EXPECT_EQ(node->headerWidth(-1), 0);
        // Only groups can be sorted, kinds 0 and 1, and only by the name column.
        EXPECT_EQ(node->canSort(0), c.kind <= 1);
        EXPECT_FALSE(node->canSort(1));
    }

    // No category parameter: no category header.
    FakeMidiDevice plain;
    // The second argument leaves out the category parameter. Column 2 keeps its place with an
    // empty header, so the columns after it do not shift.
    testsupport::useFakePatches(plain, false);
    TypePatchGroup plainGroup(&plain, "Plain", kVoice);
    EXPECT_EQ(plainGroup.headerText(2), "");

    // A type group numbers from 1, even an empty row.
    free->addPatchDump(nullptr, -1);
    EXPECT_EQ(free->itemText(0, 1), "1");
    EXPECT_EQ(free->itemText(0, 0), "(empty)");
    // A folder of bank groups shows the device's bank text, not the stored name.
    bank->name = "Stored";
    EXPECT_EQ(bankFolder.itemText(0, 0), device.printBank(0x4000));
    // The two bytes of bank 0x4000 in decimal: 0x40 is 64 and 0x00 is 0, each padded to three
    // digits.
    EXPECT_EQ(bankFolder.itemText(0, 1), "064/000");
    // Counts the slots, not the filled ones; all three are still empty here.
    EXPECT_EQ(bankFolder.itemText(0, 2), "3");
    EXPECT_EQ(typeFolder.itemText(0, 0), "Free");
    EXPECT_EQ(typeFolder.itemText(0, 1), "1");
    // A dragged row carries its patch value as decimal text; 0x400002 is 4194306.
    EXPECT_EQ(bank->rowMimeData(2), std::to_string(0x400002));
    EXPECT_EQ(bank->itemText(1, 1), device.printProgram(Patch(0x400001)));
}

// Empty rows are left out of the printed list, but the remaining ones keep the numbers of their
// own rows.
TEST_F(LibraryTest, PrintNamesListsFilledRowsByTheirNumbers)
{
    std::unique_ptr<BankPatchGroup> bank(bankGroup(0x4000, 3));
    bank->name = "User";
    // Replaces the device's program text with a simple one, so the expected lines can be written
    // out: row 0 prints as P1 and row 2 as P3.
    device.programText = [](Patch p) { return "P" + std::to_string(p.program() + 1); };
    fill(bank.get(), 0, "Alpha", "first");
    fill(bank.get(), 2, "Gamma");
    const std::string a = bank->patchDumpAt(0)->fullName(), g = bank->patchDumpAt(2)->fullName();
    // Row 1 is empty and therefore missing. The tabs before the comment are printed even when
    // there is none, as in the Gamma line.
    EXPECT_EQ(bank->printNames(), "User\n\n          P1\t\t" + a + "\t\tfirst\n          P3\t\t" + g + "\t\t\n\n");

    std::unique_ptr<TypePatchGroup> free(typeGroup("Free"));
    free->addPatchDump(nullptr, -1);
    free->addPatchDump(named("Beta"), -1);
    // The first row is empty, so the list begins with 2.
    EXPECT_EQ(free->printNames(), "Free\n\n   2\t\t" + free->patchDumpAt(1)->fullName() + "\t\t\n\n");
}

// Tries a bank that is found by name, because its number differs from the group's, and one that
// matches neither way.
TEST_F(LibraryTest, BankNamesComeFromTheLibraryByNumberOrName)
{
    BankSet set;
    DeviceBank& bank = device.addBank(set, 0x4001, "User", {"u1", "u2", "u3"});
    DeviceBank& alone = device.addBank(set, 0x4005, "Alone", {"x1"});
    LibraryFolder root(&device, "Root");
    // The number is 0x4000 while the device's bank is 0x4001; only the name "User" connects the
    // two.
    BankPatchGroup* group = bankGroup(0x4000, 2);
    group->name = "User";
    root.children << group;
    fill(group, 0, "Lib");
    // Fewer dumps than names: the bank's length with empty names.
    const qv::vector<std::string> names = root.getBankNames(&bank);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], group->patchDumpAt(0)->fullName());
    EXPECT_EQ(names[1], "(empty)");
    // The group has two rows and the bank three names, so the last entry is filled up with an
    // empty string. An existing but empty row reads "(empty)" instead.
    EXPECT_EQ(names[2], "");
    const qv::vector<std::string> own = root.getBankNames(&alone);
    ASSERT_EQ(own.size(), 1u);
    // With no matching group the bank's own names come back.
    EXPECT_EQ(own[0], "x1");
}

// Builds a bank set from a tree in tree order. Type groups and empty folders add nothing to it,
// and each bank is filed under the name of the folder that holds its group.
TEST_F(LibraryTest, BankSetOfALibraryTakesItsBankGroupsGroupedByTheirParents)
{
    LibraryFolder root(&device, "Root");
    auto* performances = new LibraryFolder(&device, "Performances");
    performances->children.push_back(bankGroup(0x4000, 4));
    performances->children.push_back(typeGroup("Free"));
    performances->children.push_back(new LibraryFolder(&device, "Empty folder"));
    root.children.push_back(performances);
    root.children.push_back(bankGroup(0x4001, 2));
    // A bank the device already has keeps its own names.
    BankSet described;
    // Makes 0x4002 known to the device with three names before the set is built, while the
    // library's group for it has five slots.
    device.addBank(described, 0x4002, "Known", {"x", "y", "z"});
    root.children.push_back(bankGroup(0x4002, 5));

    BankSet set(&root);
    ASSERT_EQ(set.banks.size(), 3u);
    EXPECT_EQ(set.banks[0]->bank, 0x4000);
    EXPECT_EQ(set.banks[1]->bank, 0x4001);
    // The very object the device already has, not a copy sized after the library; hence three
    // names below and not five.
    EXPECT_EQ(set.banks[2], device.getBank(0x4002));
    EXPECT_EQ(set.groups.at(set.banks[0]), "Performances");
    EXPECT_EQ(set.groups.at(set.banks[1]), "Root");
    EXPECT_EQ(set.banks[0]->names.size(), 4u);
    EXPECT_EQ(set.banks[1]->names.size(), 2u);
    EXPECT_EQ(set.banks[2]->names.size(), 3u);
    // Row 1 is the last of the two in bank 0x4001, so the next patch is the first row of the
    // following bank.
    EXPECT_EQ(set.nextPatch(Patch(0x400101)), Patch(0x400200));

    // A lone bank group is a set of its bank without a group; loading again
    // replaces the set.
    set.load(root.children[1]);
    ASSERT_EQ(set.banks.size(), 1u);
    EXPECT_EQ(set.banks[0]->bank, 0x4001);
    EXPECT_EQ(set.groups.at(set.banks[0]), "");
    // A type group has no bank, so loading it leaves an empty set, not the previous one.
    set.load(performances->children[1]);
    EXPECT_TRUE(set.banks.empty());
}
