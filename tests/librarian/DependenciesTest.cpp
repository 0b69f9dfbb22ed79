/*
 * Checks how references between patches are found, kept right when patches move or swap, listed as
 * text, and followed when patches are copied to another document. The tests write references into
 * dumps with refer, let Dependencies::calculate collect them, perform the change and read the
 * result back with reference. A patch value is the bank followed by one byte for the row, so
 * 0x400105 is row 5 of bank 0x4001. References have to be written before calculate runs, and
 * CopyTest runs it while it builds the source document.
 */
#include "librarian/Dependencies.h"

#include "librarian/Library.h"
#include "midi/PatchDump.h"
#include "tests/librarian/LibrarianTestSupport.h"

#include <gtest/gtest.h>

using namespace librariantest;

namespace {

class DependenciesTest : public LibrarianTest
{
protected:
    void SetUp() override
    {
        LibrarianTest::SetUp();
        // Bank 0x4002 is left out on purpose: the preset group is in the tree but does not count
        // as a user bank, and its rows are not filled.
        device.userBanks = {0x4000, 0x4001};
        root = std::make_unique<LibraryFolder>(&device, "Root");
        user = bankGroup(0x4000, 8);
        other = bankGroup(0x4001, 8);
        preset = bankGroup(0x4002, 8);
        root->children << user << other << preset;
        for (PatchGroup* g : {static_cast<PatchGroup*>(user), static_cast<PatchGroup*>(other)})
            for (int row = 0; row < 8; ++row)
                fill(g, row, "R" + std::to_string(row));
    }
    void refer(PatchGroup* group, int row, int part, uint32_t patch)
    {
        PatchDump* dump = group->patchDumpAt(row);
        dump->setParameterPatch(dump->paramPatch(part), Patch(patch));
    }
    uint32_t reference(PatchGroup* group, int row, int part)
    {
        const PatchDump* dump = group->patchDumpAt(row);
        return dump->getParameterPatch(dump->paramPatch(part)).value;
    }

    // The three pointers below refer to groups inside this tree and do not own them.
    std::unique_ptr<LibraryFolder> root;
    BankPatchGroup* user = nullptr;
    BankPatchGroup* other = nullptr;
    BankPatchGroup* preset = nullptr;
};

} // namespace

TEST_F(DependenciesTest, ChildrenAndParentsOneLevel)
{
    refer(user, 0, 0, 0x400001); // A uses B
    refer(user, 1, 0, 0x400002); // B uses C
    refer(user, 6, 1, 0x400001); // a second parent of B
    refer(user, 5, 0, 0x400203); // a preset patch only
    Dependencies deps(root.get());
    deps.calculate();
    // Row 5 refers only to a preset patch, so it gets no entry at all instead of an empty one.
    EXPECT_EQ(deps.children.count(Patch(0x400005)), 0u);
    EXPECT_EQ(deps.parentsOf(Patch(0x400001)), (std::set<Patch>{Patch(0x400000), Patch(0x400006)}));
    EXPECT_EQ(deps.getChildren({Patch(0x400000)}), (std::set<Patch>{Patch(0x400001)}));
    EXPECT_EQ(deps.getParents({Patch(0x400001), Patch(0x400002)}),
              (std::set<Patch>{Patch(0x400000), Patch(0x400001), Patch(0x400006)}));
    qv::vector<PatchDump*> dumps;
    deps.getParentDumps(Patch(0x400001), dumps);
    // The second call must not add the same dumps again, so the list stays at two.
    deps.getParentDumps(Patch(0x400001), dumps);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0], user->patchDumpAt(0));
    EXPECT_EQ(dumps[1], user->patchDumpAt(6));
}

TEST_F(DependenciesTest, MovedRowsAreFollowedByTheirParents)
{
    refer(other, 0, 0, 0x400001);
    refer(other, 0, 1, 0x400005);
    refer(other, 1, 0, 0x400003);
    Dependencies deps(root.get());
    deps.calculate();
    int position = 0;
    // Row 3 goes to the top, so rows 0 to 2 each move down by one and rows from 4 on stay.
    // References to 1, 5 and 3 become 2, 5 and 0. The dependencies are calculated before the move
    // because reindexMove has to know who referred to the old rows.
    ASSERT_TRUE(user->reorganize(position, {3}));
    deps.reindexMove(user);
    EXPECT_EQ(reference(other, 0, 0), 0x400002u);
    EXPECT_EQ(reference(other, 0, 1), 0x400005u);
    EXPECT_EQ(reference(other, 1, 0), 0x400000u);
}

TEST_F(DependenciesTest, SwapsRewriteOnlyWholePairsOfPrograms)
{
    refer(other, 7, 0, 0x400000);
    refer(other, 7, 1, 0x400001);
    refer(user, 7, 0, 0x400105);
    Dependencies deps(root.get());
    deps.calculate();
    // Rows are paired in order, and only 0 with 5 makes a pair. 0x400000 and 0x400105 change
    // places in both groups, while row 1 has no partner and its reference stays.
    deps.reindexSwap(user, {0, 1}, other, {5});
    EXPECT_EQ(reference(other, 7, 0), 0x400105u);
    EXPECT_EQ(reference(other, 7, 1), 0x400001u);
    EXPECT_EQ(reference(user, 7, 0), 0x400000u);

    // The swap has changed the references, so they are collected again first. Row 200 does not
    // exist in a bank of 8, and nothing may be rewritten.
    deps.calculate();
    deps.reindexSwap(user, {200}, other, {7});
    EXPECT_EQ(reference(user, 7, 0), 0x400000u);
}

TEST_F(DependenciesTest, PrintPatchListStopsAfter32)
{
    std::set<Patch> patches;
    for (int i = 0; i < 33; ++i)
        patches.insert(Patch(uint32_t(0x400100 + i)));
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    std::set<Patch> first32(patches.begin(), std::prev(patches.end()));
    const std::string list32 = PrintPatchList(first32, &device, nullptr, "  ", "\n");
    // The separator stands between entries and not after the last, hence 31 for 32 patches.
    EXPECT_EQ(count(list32, "\n"), 31);
    EXPECT_EQ(count(list32, "  "), 32);
    EXPECT_EQ(list32.find("..."), std::string::npos);
    EXPECT_EQ(list32.substr(0, 2 + device.printPatch(Patch(0x400100)).size()), "  " + device.printPatch(Patch(0x400100)));

    const std::string list33 = PrintPatchList(patches, &device, root.get(), "  ", "\n");
    // Of 33 patches 32 are listed. That gives 31 separators, one more before the dots and one
    // after them.
    EXPECT_EQ(count(list33, "\n"), 33);
    EXPECT_EQ(list33.substr(list33.size() - 6), "  ...\n");
    // With a library passed in, the patch's own name follows its printed number.
    EXPECT_NE(list33.find(device.printPatch(Patch(0x400100)) + " " + other->patchDumpAt(0)->fullName()),
              std::string::npos);
}

#include "librarian/LibraryDoc.h"

namespace {

class CopyTest : public DependenciesTest
{
protected:
    // A document of one empty user bank 0x4000 of 8 slots.
    std::unique_ptr<LibraryDoc> emptyTarget()
    {
        auto* tree = new LibraryFolder(&device, "Target");
        tree->children << bankGroup(0x4000, 8);
        return std::make_unique<LibraryDoc>(tree);
    }
    // Hands the tree over to the document, so root is null afterwards and this works once per
    // test. Group pointers such as other still point into that tree, but only while the document
    // lives.
    std::unique_ptr<LibraryDoc> sourceDoc()
    {
        auto doc = std::make_unique<LibraryDoc>(root.release());
        doc->dependencies.calculate();
        return doc;
    }
    PatchGroup* firstGroup(LibraryDoc& doc) { return static_cast<PatchGroup*>(doc.library()->children[0]); }
};

} // namespace

TEST_F(CopyTest, ReferencedPatchesComeAlongAndReferencesFollow)
{
    refer(other, 3, 0, 0x400004);
    refer(other, 3, 1, 0x400006);
    BankPatchGroup* from = other;
    auto source = sourceDoc();
    auto target = emptyTarget();
    PatchGroup* to = target->copyPatches(source.get(), from, {3}, firstGroup(*target), {});
    ASSERT_EQ(to, firstGroup(*target));
    // The copied patch takes row 0 and its two children take rows 1 and 2, so the references to
    // rows 4 and 6 of the source become 1 and 2 of the target.
    EXPECT_EQ(to->nonEmptyPatchesCount(), 3);
    EXPECT_EQ(reference(to, 0, 0), 0x400001u);
    EXPECT_EQ(reference(to, 0, 1), 0x400002u);
    EXPECT_EQ(to->patchDumpAt(1)->name(), user->patchDumpAt(4)->name());

    // An identical child already in the target is reused.
    auto second = emptyTarget();
    // Row 5 already holds the first child, so the copy refers to it there. Only the second child
    // is added, in row 1, which again makes three patches.
    firstGroup(*second)->patchDumpAt(5)->copyPatchDump(*user->patchDumpAt(4));
    PatchGroup* g = second->copyPatches(source.get(), from, {3}, nullptr, {});
    EXPECT_EQ(g->nonEmptyPatchesCount(), 3);
    EXPECT_EQ(reference(g, 0, 0), 0x400005u);
    EXPECT_EQ(reference(g, 0, 1), 0x400001u);

    // Target rows overwrite; a type group appends and takes no children.
    PatchGroup* rows = target->copyPatches(source.get(), from, {3}, firstGroup(*target), {1});
    EXPECT_EQ(rows->patchDumpAt(1)->name(), from->patchDumpAt(3)->name());
    TypePatchGroup free(&device, "Free", kVoice);
    // Row 3 has two references, yet just the two chosen patches arrive in the type group.
    EXPECT_EQ(target->copyPatches(source.get(), from, {3, 4}, &free, {}), &free);
    EXPECT_EQ(free.itemCount(), 2);
}

TEST_F(CopyTest, CyclesOfReferencesEnd)
{
    refer(other, 0, 0, 0x400101); // A -> B
    refer(other, 1, 0, 0x400100); // B -> A
    refer(other, 2, 0, 0x400102); // C -> C
    BankPatchGroup* from = other;
    auto source = sourceDoc();
    auto target = emptyTarget();
    // A and C are chosen and placed first, and B follows because A refers to it. Following B leads
    // back to A, and C leads to itself, so patches already copied must be recognised or the copy
    // would never end.
    target->copyPatches(source.get(), from, {0, 2}, nullptr, {});
    PatchGroup* to = firstGroup(*target);
    EXPECT_EQ(to->nonEmptyPatchesCount(), 3);
    // A at 0, C at 1, B at 2.
    EXPECT_EQ(reference(to, 0, 0), 0x400002u);
    EXPECT_EQ(reference(to, 2, 0), 0x400000u);
    EXPECT_EQ(reference(to, 1, 0), 0x400001u);
}
