/*
 * Looks dumps up by group and row on each call, and walks a library tree to hand its filled
 * patches to the duplicate finder.
 */
#include "librarian/PatchDumpItem.h"

#include "librarian/Library.h"

PatchDump* PatchDumpItem::dump() const { return group ? group->patchDumpAt(row) : nullptr; }

uint64_t PatchDumpItem::hash1() const
{
    const PatchDump* d = dump();
    return d ? d->hash1() : 0;
}

bool PatchDumpItem::isEmpty() const
{
    const PatchDump* d = dump();
    return d == nullptr || d->empty();
}

// A missing or empty dump equals nothing, not even itself. Only hash2 is compared here, so the
// caller must already have matched hash1.
bool PatchDumpItem::sameAs(const PatchDumpItem& other) const
{
    const PatchDump* a = dump();
    const PatchDump* b = other.dump();
    return a && b && !a->empty() && !b->empty() && a->hash2() == b->hash2();
}

// ---- Collecting a tree's patches --------------------------------------------------------------

void LibraryFolder::calcDuplicates(Duplicates<PatchDumpItem>& duplicates)
{
    // A folder adds nothing itself; the recursion ends at the patch groups.
    for (Library* child : children)
        child->calcDuplicates(duplicates);
}

void PatchGroup::calcDuplicates(Duplicates<PatchDumpItem>& duplicates)
{
    const int rows = itemCount();
    for (int row = 0; row < rows; ++row) {
        const PatchDump* d = patchDumpAt(row);
        if (d != nullptr && !d->empty())
            duplicates.add(PatchDumpItem{row, this});
    }
}
