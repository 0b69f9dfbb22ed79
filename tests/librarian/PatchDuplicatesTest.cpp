// Duplicate patches of a library: collected from the tree, grouped by
// content and kind, all copies but the first marked.
#include "librarian/Library.h"
#include "librarian/PatchDumpItem.h"

#include "midi/PatchDump.h"
#include "tests/librarian/LibrarianTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace librariantest;

namespace {

// The sets as lists of (group, row, mark), each set in result order; the
// order of the sets is the hash map's and not compared.
std::set<std::vector<std::tuple<std::string, int, bool>>> setsOf(const DuplicateItems<PatchDumpItem>& result)
{
    std::map<int, std::vector<std::tuple<std::string, int, bool>>> bySet;
    for (const auto& line : result)
        bySet[line.group].emplace_back(line.item.group->name, line.item.row, line.selected);
    std::set<std::vector<std::tuple<std::string, int, bool>>> sets;
    for (auto& [number, members] : bySet)
        sets.insert(members);
    return sets;
}

// A progress that asks to cancel once it has counted `steps` steps.
struct CancellingProgress
{
    void message(const std::string& text) { messages.push_back(text); }
    void step(const std::string& = {}) { ++stepped; }
    bool wasCanceled() { return stepped >= steps; }
    int steps = 1;
    int stepped = 0;
    std::vector<std::string> messages;
};

class PatchDuplicatesTest : public LibrarianTest
{
protected:
    // A tree: bank group "Bank A" (4 slots), a type group "Free" of kind 5
    // and a type group "Other" of kind 6.
    void SetUp() override
    {
        LibrarianTest::SetUp();
        bank = bankGroup(0x4000, 4);
        bank->name = "Bank A";
        free = typeGroup("Free", kVoice);
        other = typeGroup("Other", 6);
        auto* folder = new LibraryFolder(&device, "Folder");
        folder->children.push_back(free);
        root.children.push_back(bank);
        root.children.push_back(folder);
        root.children.push_back(other);
    }

    DuplicateItems<PatchDumpItem> calculate()
    {
        Duplicates<PatchDumpItem> found;
        root.calcDuplicates(found);
        DuplicateItems<PatchDumpItem> result;
        found.calculate(result);
        return result;
    }

    LibraryFolder root{&device, "Root"};
    BankPatchGroup* bank = nullptr;
    TypePatchGroup* free = nullptr;
    TypePatchGroup* other = nullptr;
};

} // namespace

TEST_F(PatchDuplicatesTest, EqualPatchesFormSetsInTreeOrder)
{
    // Nothing twice: no sets (empty slots of the bank never count).
    fill(bank, 1, "Piano");
    free->addPatchDump(named("Organ"), -1);
    EXPECT_TRUE(calculate().empty());

    // Three equal patches: one set, the first in the tree unmarked.
    fill(bank, 3, "Organ");
    free->addPatchDump(named("Organ"), -1);
    const auto result = calculate();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(setsOf(result), (std::set<std::vector<std::tuple<std::string, int, bool>>>{
                                  {{"Bank A", 3, false}, {"Free", 0, true}, {"Free", 1, true}}}));
    for (const auto& line : result)
        EXPECT_EQ(line.group, 1);
    EXPECT_EQ(result.selectedItems(), (qv::vector<int>{1, 2}));
}

TEST_F(PatchDuplicatesTest, KindsEmptiesAndNullsKeepPatchesApart)
{
    // The same data as another kind is no duplicate.
    free->addPatchDump(named("Pad", kVoice), -1);
    other->addPatchDump(named("Pad", 6), -1);
    ASSERT_EQ(free->patchDumpAt(0)->hash1(), other->patchDumpAt(0)->hash1());
    EXPECT_TRUE(calculate().empty());

    // Empty dumps and null entries never join, however many there are.
    for (int i = 0; i < 5; ++i)
        free->addPatchDump(device.createPatchDump(kVoice).release(), -1);
    free->dumps.items.push_back(nullptr);
    free->dumps.items.push_back(nullptr);
    Duplicates<PatchDumpItem> found;
    root.calcDuplicates(found);
    std::size_t collected = 0;
    for (const auto& entry : found)
        collected += entry.second.size();
    EXPECT_EQ(collected, 2u);
    // add() itself passes over an empty row.
    found.add(PatchDumpItem{1, free});
    found.add(PatchDumpItem{6, free});
    found.add(PatchDumpItem{99, free});
    collected = 0;
    for (const auto& entry : found)
        collected += entry.second.size();
    EXPECT_EQ(collected, 2u);
    EXPECT_TRUE(calculate().empty());
}

TEST_F(PatchDuplicatesTest, SetsOfOneContentAreNumberedInARow)
{
    // One content in two kinds, each twice, and another pair elsewhere.
    free->addPatchDump(named("Pad", kVoice), -1);
    other->addPatchDump(named("Pad", 6), -1);
    free->addPatchDump(named("Pad", kVoice), -1);
    other->addPatchDump(named("Pad", 6), -1);
    fill(bank, 0, "Lead");
    fill(bank, 2, "Lead");
    const auto result = calculate();
    ASSERT_EQ(result.size(), 6u);
    std::map<std::string, std::set<int>> numbers;
    for (const auto& line : result)
        numbers[line.item.group->name].insert(line.group);
    ASSERT_EQ(numbers["Free"].size(), 1u);
    ASSERT_EQ(numbers["Other"].size(), 1u);
    const int a = *numbers["Free"].begin(), b = *numbers["Other"].begin();
    EXPECT_EQ(std::abs(a - b), 1);
    EXPECT_EQ(setsOf(result), (std::set<std::vector<std::tuple<std::string, int, bool>>>{
                                  {{"Free", 0, false}, {"Free", 1, true}},
                                  {{"Other", 0, false}, {"Other", 1, true}},
                                  {{"Bank A", 0, false}, {"Bank A", 2, true}}}));
}

TEST_F(PatchDuplicatesTest, CancelKeepsTheSetsFoundSoFar)
{
    fill(bank, 0, "One");
    fill(bank, 1, "One");
    fill(bank, 2, "Two");
    fill(bank, 3, "Two");
    free->addPatchDump(named("Three"), -1);
    free->addPatchDump(named("Three"), -1);
    Duplicates<PatchDumpItem> found;
    root.calcDuplicates(found);
    ASSERT_EQ(found.size(), 3u);

    CancellingProgress progress;
    DuplicateItems<PatchDumpItem> result;
    found.calculateWith(result, &progress);
    EXPECT_EQ(progress.messages, std::vector<std::string>{"Calculating duplicates..."});
    EXPECT_EQ(progress.stepped, 1);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].group, 1);
    EXPECT_EQ(result[1].group, 1);
    EXPECT_EQ(result[0].item.group, result[1].item.group);

    // The collection is unchanged: a second run finds all three.
    CancellingProgress patient;
    patient.steps = 100;
    found.calculateWith(result, &patient);
    EXPECT_EQ(result.size(), 6u);
    EXPECT_EQ(patient.stepped, 3);
}
