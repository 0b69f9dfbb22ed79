// The librarian's half of PatchSorter: the keys come from the library's
// columns.
#include "midi/PatchSorter.h"

#include "librarian/Dependencies.h"
#include "librarian/Library.h"
#include "midi/MidiDevice.h"
#include "midi/PatchDump.h"

#include <memory>

namespace {

const std::string kEmptyName = "(empty)";

// A missing dump takes the name of an empty slot, so the comparison treats both alike.
std::string nameOf(const PatchDump* dump)
{
    return dump != nullptr ? dump->name() : kEmptyName;
}

bool naturalBefore(const std::string& a, const std::string& b, qv::SortDir direction)
{
    return direction == qv::SortDir::Ascending ? NaturalSorter<qv::SortDir::Ascending>()(a, b)
                                               : NaturalSorter<qv::SortDir::Descending>()(a, b);
}

bool numberBefore(int a, int b, qv::SortDir direction)
{
    return direction == qv::SortDir::Ascending ? a < b : a > b;
}

template <typename Map>
typename Map::mapped_type lookup(const Map& map, const PatchDump* dump)
{
    // A patch without a stored key compares as an empty text or 0. find() is used so that a lookup
    // adds no entry.
    const auto found = map.find(dump);
    return found != map.end() ? found->second : typename Map::mapped_type();
}

} // namespace

// Works out each patch's key once, before the sort, instead of at every comparison. The maps are
// shared by all sorters and hold one group and column at a time, so this must run before a
// PatchSorter for that column compares anything. The name, category and comment columns need no
// keys, as the comparison reads them from the dumps.
void PatchSorter::InitMap(Library* library, int column)
{
    string_map.clear();
    value_map.clear();
    auto* group = dynamic_cast<PatchGroup*>(library);
    if (group == nullptr)
        return;
    const int rows = group->itemCount();
    if (group->isValueColumn(column)) {
        for (int row = 0; row < rows; ++row) {
            const PatchDump* dump = group->patchDumpAt(row);
            value_map[dump] = group->itemValue(column, dump);
        }
        return;
    }
    if (column == group->getNameColumn() || column == group->getCategoryColumn() ||
        column == group->getCommentColumn())
        return;
    for (int row = 0; row < rows; ++row)
        string_map[group->patchDumpAt(row)] = group->itemText(row, column);
}

bool PatchSorter::operator()(const PatchDump* a, const PatchDump* b) const
{
    const std::string nameA = nameOf(a);
    const std::string nameB = nameOf(b);
    const bool emptyA = nameA == kEmptyName;
    const bool emptyB = nameB == kEmptyName;
    // Empty slots go last in both directions, because this test comes before the direction is
    // looked at.
    if (emptyA != emptyB)
        return emptyB;
    if (library == nullptr)
        return false;
    if (column == library->getNameColumn())
        return naturalBefore(nameA, nameB, direction);
    // Categories are ordered by number, not by their text; a missing dump counts as -1.
    if (column == library->getCategoryColumn())
        return numberBefore(a != nullptr ? a->category(true) : -1, b != nullptr ? b->category(true) : -1,
                            direction);
    if (column == library->getCommentColumn())
        return naturalBefore(a != nullptr ? a->comment : std::string(), b != nullptr ? b->comment : std::string(),
                             direction);
    if (!library->isValueColumn(column))
        return naturalBefore(lookup(string_map, a), lookup(string_map, b), direction);
    return numberBefore(lookup(value_map, a), lookup(value_map, b), direction);
}

bool PatchSorter::sortGroup(PatchGroup* group, int column, qv::SortDir direction, Dependencies* dependencies)
{
    if (group == nullptr)
        return false;
    InitMap(group, column);
    // Here the dumps themselves change places within the group, whereas sortRows() leaves them in
    // place and exchanges their contents. Equal patches keep their order.
    const bool moved = qv::stable_sort(group->dumps, PatchSorter(column, direction, group));
    if (moved && dependencies != nullptr && group->type() == Library::BankGroup)
        dependencies->reindexMove(static_cast<BankPatchGroup*>(group));
    return moved;
}

// Sorts copies of the chosen patches and writes their contents back into the originals, so the
// rows that weren't chosen are not touched. The copies are needed because writing one original
// straight into another would destroy data still to be moved.
void PatchSorter::sortRows(PatchGroup* group, const qv::vector<int>& rows, int column, Dependencies* dependencies)
{
    if (group == nullptr || group->device() == nullptr)
        return;
    qv::vector<PatchDump*> originals;
    qv::vector<int> kept;
    for (const int row : rows) {
        if (PatchDump* dump = group->patchDumpAt(row)) {
            // Rows without a dump are skipped, so kept[k] is the row of originals[k]; the
            // reindexing below depends on that pairing.
            originals << dump;
            kept << row;
        }
    }
    if (originals.empty())
        return;
    InitMap(group, column);
    ChangeTracker<PatchDump> copies;
    for (const PatchDump* original : originals) {
        std::unique_ptr<PatchDump> copy = group->device()->createPatchDump(group->dumpType());
        // Giving up here is still possible without a trace in the group, since no original has
        // been written yet.
        if (!copy)
            return;
        copy->copyPatchDump(*original);
        // The maps are keyed by the group's own patches: each copy sorts by
        // the key of the patch it was copied from.
        if (const auto text = string_map.find(original); text != string_map.end())
            string_map[copy.get()] = text->second;
        if (const auto value = value_map.find(original); value != value_map.end())
            value_map[copy.get()] = value->second;
        copies.items.push_back(copy.release());
    }
    qv::stable_sort(copies, PatchSorter(column, qv::SortDir::Ascending, group));
    for (std::size_t k = 0; k < originals.size(); ++k)
        originals[k]->copyPatchDump(*copies.items[k]);
    // Takes the copies' keys out again, so that no entry stays behind under the address of a
    // temporary patch.
    for (const PatchDump* copy : copies.items) {
        string_map.erase(copy);
        value_map.erase(copy);
    }

    if (dependencies == nullptr || group->type() != Library::BankGroup)
        return;
    const uint16_t bank = static_cast<BankPatchGroup*>(group)->bank;
    // A bank patch's address is the bank in the upper bits and the row in the low 8: bank 3, row 5
    // gives 0x305.
    auto patchAt = [bank](int row) { return Patch(uint32_t(bank) << 8 | (uint32_t(row) & 0xFF)); };
    std::unordered_map<Patch, Patch> map;
    qv::vector<PatchDump*> parents;
    // changes[k] is the place the k-th patch moved to. For rows 2, 5, 9 and changes 2, 0, 1, row 2
    // maps to 9, 5 to 2 and 9 to 5. Unmoved and negative entries are left out.
    for (int k = 0; k < static_cast<int>(copies.changes.size()); ++k) {
        const int w = copies.changes[k];
        if (w == k || w < 0)
            continue;
        const Patch old = patchAt(kept[std::size_t(k)]);
        map[old] = patchAt(kept[std::size_t(w)]);
        dependencies->getParentDumps(old, parents);
    }
    // References are rewritten in one pass with the finished map. Done move by move, a reference
    // to row 2 would become 9 and then be taken on to 5.
    Dependencies::reindexDumps(parents, map);
}
