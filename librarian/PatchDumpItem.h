#pragma once
// One patch of a patch group as the duplicate finder sees it: two patches
// are the same when both hold data and agree in content hash and kind. A
// library collects its patches with Library::calcDuplicates.
#include "ui/Duplicates.h"

#include <cstdint>

class PatchDump;
class PatchGroup;

struct PatchDumpItem
{
    int row = 0;
    PatchGroup* group = nullptr;

    // The dump at the row, null when there is none.
    PatchDump* dump() const;
    // The dump's content hash; 0 without a dump.
    uint64_t hash1() const;
    // No dump, or a dump without data: never a duplicate.
    bool isEmpty() const;
    // Both hold data of the same kind (the content hash picked the bucket).
    bool sameAs(const PatchDumpItem& other) const;
};
