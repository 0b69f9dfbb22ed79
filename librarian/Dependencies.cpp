/*
 * Builds a two-way index of patch references by walking the bank groups and asking each dump which
 * user patches it uses. When patches change places, the reindex methods gather an old-to-new map
 * and the dumps of the referring patches, then have those dumps rewrite their references. The
 * index is read but not updated by this, so it must have been calculated while references and
 * places still agreed, and calculated again afterwards.
 */
#include "librarian/Dependencies.h"

#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "librarian/Library.h"
#include "midi/MidiDevice.h"
#include "midi/PatchDump.h"

#include <algorithm>

namespace {

// The program takes the low byte and the bank the bits above: bank 2, row 3 gives 0x203. The mask
// keeps a large row from spilling into the bank.
Patch patchOf(uint16_t bank, int row) { return Patch(uint32_t(bank) << 8 | uint32_t(row & 0xFF)); }

} // namespace

void Dependencies::clear()
{
    children.clear();
    parents.clear();
}

void Dependencies::calculate()
{
    clear();
    if (library == nullptr)
        return;
    for (PatchGroup* group : PatchGroupList(library)) {
        if (group->type() != Library::BankGroup)
            continue;
        const uint16_t bank = static_cast<BankPatchGroup*>(group)->bank;
        for (int row = 0; row < group->itemCount(); ++row)
            calculatePatch(patchOf(bank, row));
    }
}

void Dependencies::calculatePatch(Patch patch)
{
    const PatchDump* dump = library ? library->getPatchDump(patch) : nullptr;
    if (dump == nullptr)
        return;
    std::set<Patch> used = dump->getUserPatches();
    // Patches that use nothing get no entry; childrenOf answers an empty set for them all the
    // same.
    if (used.empty())
        return;
    for (Patch child : used)
        parents[child].insert(patch);
    // Moved only now, because the loop above still reads the set.
    children[patch] = std::move(used);
}

std::set<Patch> Dependencies::childrenOf(Patch patch) const
{
    const auto found = children.find(patch);
    return found != children.end() ? found->second : std::set<Patch>();
}

std::set<Patch> Dependencies::parentsOf(Patch patch) const
{
    const auto found = parents.find(patch);
    return found != parents.end() ? found->second : std::set<Patch>();
}

std::set<Patch> Dependencies::getChildren(const std::set<Patch>& patches) const
{
    std::set<Patch> result;
    for (Patch p : patches)
        for (Patch c : childrenOf(p))
            result.insert(c);
    return result;
}

std::set<Patch> Dependencies::getParents(const std::set<Patch>& patches) const
{
    std::set<Patch> result;
    for (Patch p : patches)
        for (Patch c : parentsOf(p))
            result.insert(c);
    return result;
}

void Dependencies::getParentDumps(Patch patch, qv::vector<PatchDump*>& dumps) const
{
    for (Patch parent : parentsOf(patch)) {
        PatchDump* dump = library ? library->getPatchDump(parent) : nullptr;
        // The list may already hold this dump from an earlier call for another patch, so the
        // search covers all of it.
        if (dump != nullptr && std::find(dumps.begin(), dumps.end(), dump) == dumps.end())
            dumps << dump;
    }
}

void Dependencies::reindexDumps(const qv::vector<PatchDump*>& dumps, std::unordered_map<Patch, Patch>& map)
{
    for (auto it = dumps.begin(); it != dumps.end(); ++it) {
        // Searching only the entries before this one handles a dump at its first occurrence. A
        // second pass would undo a swap: with 1 to 2 and 2 to 1 in the map, a reference to 1 would
        // become 2 and then 1 again.
        if (*it == nullptr || std::find(dumps.begin(), it, *it) != it)
            continue;
        for (int part = 0; part < (*it)->partCount(); ++part)
            (*it)->reindexPart(part, map);
    }
}

void Dependencies::reindexMove(BankPatchGroup* group)
{
    if (group == nullptr)
        return;
    std::unordered_map<Patch, Patch> map;
    qv::vector<PatchDump*> dumps;
    const int rows = std::min<int>(group->itemCount(), static_cast<int>(group->dumps.changes.size()));
    for (int row = 0; row < rows; ++row) {
        const int change = group->dumps.changes[row];
        // The entry at a row is the row its patch went to: 5 at row 2 maps program 2 to program 5.
        // A negative entry has no target, so references to that patch stay as they are.
        if (change == row || change < 0)
            continue;
        const Patch old = patchOf(group->bank, row);
        map[old] = patchOf(group->bank, change);
        getParentDumps(old, dumps);
    }
    reindexDumps(dumps, map);
}

void Dependencies::reindexSwap(BankPatchGroup* groupA, const qv::vector<int>& rowsA, BankPatchGroup* groupB,
                               const qv::vector<int>& rowsB)
{
    if (groupA == nullptr || groupB == nullptr)
        return;
    std::unordered_map<Patch, Patch> map;
    qv::vector<PatchDump*> dumps;
    const std::size_t pairs = std::min(rowsA.size(), rowsB.size());
    for (std::size_t k = 0; k < pairs; ++k) {
        // Kept as raw numbers so that one mask can test both patches: it covers the top bit of
        // each of the three bytes. Row 130 ends in 0x82, so its pair is skipped.
        const uint32_t a = uint32_t(groupA->bank) << 8 | (uint32_t(rowsA[k]) & 0xFF);
        const uint32_t b = uint32_t(groupB->bank) << 8 | (uint32_t(rowsB[k]) & 0xFF);
        // Rows 128 and up are no program numbers.
        if (((a | b) & 0x808080) != 0)
            continue;
        map[Patch(a)] = Patch(b);
        getParentDumps(Patch(a), dumps);
        map[Patch(b)] = Patch(a);
        getParentDumps(Patch(b), dumps);
    }
    // Runs once the map holds all pairs, so a dump that uses both patches of a pair gets both
    // references exchanged in a single pass.
    reindexDumps(dumps, map);
}

std::string PrintPatchList(const std::set<Patch>& patches, MidiDevice* device, Library* library,
                           const std::string& prefix, const std::string& separator)
{
    std::string text;
    int counter = 0;
    for (auto it = patches.begin(); it != patches.end(); ++it, ++counter) {
        // At this point 32 entries are written, and the last one already added its separator
        // because another patch follows.
        if (counter == 32) {
            text += qv::sprintf("%s...%s", prefix, separator);
            break;
        }
        std::string entry = device ? device->printPatch(*it) : it->toString();
        if (library != nullptr) {
            if (const PatchDump* dump = library->getPatchDump(*it)) {
                const std::string name = dump->fullName();
                if (!name.empty())
                    entry += " " + name;
            }
        }
        // Trimmed before the prefix is added, so blanks in the prefix survive.
        qx<char>::trim(entry);
        text += qv::sprintf("%s%s", prefix, entry);
        if (std::next(it) != patches.end())
            text += separator;
    }
    return text;
}
