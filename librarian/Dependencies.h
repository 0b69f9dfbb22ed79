#pragma once
// Dependencies: which user patches each patch of a library refers to (its
// children) and which patches refer to each patch (its parents). A snapshot:
// calculate() again after edits that change references. After rows moved,
// reindexMove/reindexSwap rewrite the references held by the parents.
#include "core/Vector.h"
#include "midi/MidiMessage.h"

#include <set>
#include <string>
#include <unordered_map>

class BankPatchGroup;
class Library;
class MidiDevice;
class PatchDump;

class Dependencies
{
public:
    explicit Dependencies(Library* library) : library(library) {}

    void calculate();
    void calculatePatch(Patch patch);
    void clear();
    std::set<Patch> childrenOf(Patch patch) const;
    std::set<Patch> parentsOf(Patch patch) const;
    // One level, not transitive.
    std::set<Patch> getChildren(const std::set<Patch>& patches) const;
    std::set<Patch> getParents(const std::set<Patch>& patches) const;
    // Appends each parent's dump once, in ascending patch order.
    void getParentDumps(Patch patch, qv::vector<PatchDump*>& dumps) const;
    static void reindexDumps(const qv::vector<PatchDump*>& dumps, std::unordered_map<Patch, Patch>& map);
    // After the group's rows were reordered (its change list), before
    // calculate().
    void reindexMove(BankPatchGroup* group);
    // After the patches at rowsA and rowsB exchanged places pairwise.
    void reindexSwap(BankPatchGroup* groupA, const qv::vector<int>& rowsA, BankPatchGroup* groupB,
                     const qv::vector<int>& rowsB);

    std::unordered_map<Patch, std::set<Patch>> children;
    std::unordered_map<Patch, std::set<Patch>> parents;
    Library* library;
};

// At most 32 patches, each "prefix" + the device's patch text and the
// library's patch name, joined by `separator`; a 33rd adds "prefix...".
std::string PrintPatchList(const std::set<Patch>& patches, MidiDevice* device, Library* library,
                           const std::string& prefix, const std::string& separator);
