// Sorting a patch group by one column: the keys come from the group's
// columns, empty slots go last in both directions, equal keys keep their
// order.
#include "midi/PatchSorter.h"

#include "core/ChangeTracker.h"
#include "librarian/Dependencies.h"
#include "tests/librarian/LibrarianTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace librariantest;

namespace {

class PatchSorterTest : public LibrarianTest
{
protected:
    void TearDown() override
    {
        PatchSorter::string_map.clear();
        PatchSorter::value_map.clear();
        LibrarianTest::TearDown();
    }
    // The group's patches named, in list order.
    static std::vector<std::string> names(const PatchGroup& group)
    {
        std::vector<std::string> result;
        for (const PatchDump* dump : group.dumps.items)
            result.push_back(dump->name() + (dump->comment.empty() ? "" : "/" + dump->comment));
        return result;
    }
    static bool sort(PatchGroup& group, int column, qv::SortDir direction)
    {
        PatchSorter::InitMap(&group, column);
        return qv::stable_sort(group.dumps, PatchSorter(column, direction, &group));
    }
};

// Column 1 holds a number the sort takes as a value; column 4 a text.
class KeyedGroup : public TypePatchGroup
{
public:
    using TypePatchGroup::TypePatchGroup;
    int columns() const override { return 5; }
    bool isValueColumn(int column) const override { return column == 1; }
    int itemValue(int column, const PatchDump* dump) const override
    {
        return column == 1 && dump != nullptr && !dump->comment.empty() ? std::stoi(dump->comment) : 0;
    }
    std::string itemText(int row, int column) const override
    {
        const PatchDump* dump = patchDumpAt(row);
        return column == 4 && dump != nullptr ? "k" + dump->comment : TypePatchGroup::itemText(row, column);
    }
};

} // namespace

TEST_F(PatchSorterTest, NamesSortNaturallyWithEmptySlotsLastInBothDirections)
{
    TypePatchGroup group(&device, "Free", kVoice);
    group.addPatchDump(named("B2"), -1);
    group.addPatchDump(nullptr, -1);
    group.addPatchDump(named("A10"), -1);
    group.addPatchDump(named("A9"), -1);

    EXPECT_TRUE(sort(group, 0, qv::SortDir::Ascending));
    EXPECT_EQ(names(group), (std::vector<std::string>{"A9", "A10", "B2", "(empty)"}));
    EXPECT_EQ(group.dumps.changes, (qv::vector<int>{2, 3, 1, 0}));
    EXPECT_TRUE(sort(group, 0, qv::SortDir::Descending));
    EXPECT_EQ(names(group), (std::vector<std::string>{"B2", "A10", "A9", "(empty)"}));
    // Sorted already: nothing moves.
    EXPECT_FALSE(sort(group, 0, qv::SortDir::Descending));
}

TEST_F(PatchSorterTest, CategoriesCommentsTextsAndValuesKeepEqualKeysInOrder)
{
    struct Case
    {
        int column;
        qv::SortDir direction;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Categories 2, 1, 2, 0 as numbers.
        {2, qv::SortDir::Ascending, {"D/10", "B/9", "A/2", "C/2"}},
        {2, qv::SortDir::Descending, {"A/2", "C/2", "B/9", "D/10"}},
        // Comments in natural order: 2, 2, 9, 10.
        {3, qv::SortDir::Ascending, {"A/2", "C/2", "B/9", "D/10"}},
        // The value column compares numbers.
        {1, qv::SortDir::Descending, {"D/10", "B/9", "A/2", "C/2"}},
        // A text column compares the cell texts naturally: k2 k9 k2 k10.
        {4, qv::SortDir::Ascending, {"A/2", "C/2", "B/9", "D/10"}},
    };
    for (const Case& c : cases) {
        KeyedGroup group(&device, "Free", kVoice);
        const std::vector<std::pair<std::string, int>> patches = {{"A", 2}, {"B", 1}, {"C", 2}, {"D", 0}};
        const std::vector<std::string> comments = {"2", "9", "2", "10"};
        for (std::size_t i = 0; i < patches.size(); ++i) {
            PatchDump* dump = named(patches[i].first);
            dump->setCategory(patches[i].second, true);
            dump->comment = comments[i];
            group.addPatchDump(dump, -1);
        }
        sort(group, c.column, c.direction);
        EXPECT_EQ(names(group), c.expected) << "column " << c.column;
        const bool valueColumn = c.column == 1;
        const bool textColumn = c.column == 4;
        EXPECT_EQ(PatchSorter::value_map.size(), valueColumn ? 4u : 0u);
        EXPECT_EQ(PatchSorter::string_map.size(), textColumn ? 4u : 0u);
    }

    // A folder has no patches: both maps are emptied and stay empty.
    LibraryFolder folder(&device, "Folder");
    PatchSorter::InitMap(&folder, 4);
    EXPECT_TRUE(PatchSorter::string_map.empty());
    EXPECT_TRUE(PatchSorter::value_map.empty());
}

namespace {

// A user bank of ten slots and a second user bank whose patches refer to it.
class GroupSortTest : public PatchSorterTest
{
protected:
    void SetUp() override
    {
        PatchSorterTest::SetUp();
        device.userBanks = {0x4000, 0x4001};
        root = std::make_unique<LibraryFolder>(&device, "Root");
        bank = bankGroup(0x4000, 10);
        parents = bankGroup(0x4001, 4);
        root->children << bank << parents;
        for (int row = 0; row < 10; ++row)
            fill(bank, row, "P" + std::to_string(row), std::to_string(row));
        for (int row = 0; row < 4; ++row)
            fill(parents, row, "Parent" + std::to_string(row));
    }
    void refer(int parentRow, uint32_t patch)
    {
        PatchDump* dump = parents->patchDumpAt(parentRow);
        dump->setParameterPatch(dump->paramPatch(0), Patch(patch));
    }
    uint32_t reference(int parentRow)
    {
        const PatchDump* dump = parents->patchDumpAt(parentRow);
        return dump->getParameterPatch(dump->paramPatch(0)).value;
    }

    std::unique_ptr<LibraryFolder> root;
    BankPatchGroup* bank = nullptr;
    BankPatchGroup* parents = nullptr;
};

} // namespace

TEST_F(GroupSortTest, SortingABankGroupMovesReferencesAlongAndASortedGroupStaysUnmoved)
{
    // Slot 5 holds the first name in order; a parent of slot 5 and one of
    // slot 9 (which stays put).
    fill(bank, 5, "A");
    fill(bank, 9, "Z");
    refer(0, 0x400005);
    refer(1, 0x400009);
    refer(2, 0x400000);
    Dependencies deps(root.get());
    deps.calculate();

    ASSERT_TRUE(PatchSorter::sortGroup(bank, bank->getNameColumn(), qv::SortDir::Ascending, &deps));
    EXPECT_EQ(bank->patchDumpAt(0)->name(), "A");
    EXPECT_EQ(reference(0), 0x400000u);
    EXPECT_EQ(reference(1), 0x400009u);
    EXPECT_EQ(reference(2), 0x400001u);

    // Sorted already: nothing moves, no reference changes.
    deps.calculate();
    EXPECT_FALSE(PatchSorter::sortGroup(bank, bank->getNameColumn(), qv::SortDir::Ascending, &deps));
    EXPECT_EQ(reference(0), 0x400000u);
}

TEST_F(GroupSortTest, SortingSelectedRowsFillsOnlyThoseRowsInKeyOrder)
{
    fill(bank, 2, "C", "c2");
    fill(bank, 5, "A", "c5");
    fill(bank, 9, "B", "c9");
    refer(0, 0x400005);
    refer(1, 0x400009);
    refer(2, 0x400003);
    Dependencies deps(root.get());
    deps.calculate();
    std::vector<const PatchDump*> dumps;
    for (int row = 0; row < 10; ++row)
        dumps.push_back(bank->patchDumpAt(row));

    PatchSorter::sortRows(bank, {2, 5, 9}, bank->getNameColumn(), &deps);

    std::vector<std::string> got;
    for (int row = 0; row < 10; ++row) {
        // The dumps stay in their rows; only their contents move.
        EXPECT_EQ(bank->patchDumpAt(row), dumps[std::size_t(row)]);
        got.push_back(bank->patchDumpAt(row)->name() + "/" + bank->patchDumpAt(row)->comment);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"P0/0", "P1/1", "A/c5", "P3/3", "P4/4", "B/c9", "P6/6", "P7/7",
                                             "P8/8", "C/c2"}));
    // The parent of slot 5 follows its patch to slot 2, that of 9 to 5.
    EXPECT_EQ(reference(0), 0x400002u);
    EXPECT_EQ(reference(1), 0x400005u);
    EXPECT_EQ(reference(2), 0x400003u);
    EXPECT_TRUE(PatchSorter::string_map.empty());
}

TEST_F(GroupSortTest, SortingSelectedRowsByATextColumnUsesTheOriginalsKeys)
{
    // Column 4 of KeyedGroup reads "k" + comment from the group's own
    // patches: a copy would have no key of its own.
    KeyedGroup group(&device, "Free", kVoice);
    for (const char* comment : {"9", "x", "2", "10"}) {
        PatchDump* dump = named(std::string("N") + comment);
        dump->comment = comment;
        group.addPatchDump(dump, -1);
    }
    PatchSorter::sortRows(&group, {0, 2, 3}, 4, nullptr);
    EXPECT_EQ(names(group), (std::vector<std::string>{"N2/2", "Nx/x", "N9/9", "N10/10"}));
}
