// Item numbers and titles, and the reordering of a bank: dragging a block of
// rows, sorting by a list column, and moving live sets between banks. Every
// reordering ends by renumbering the bank, so that an item's number always
// follows its slot, and rewriting the references to the renumbered items
// (fixIndexes).
#include "instrument/X7_Document.h"

#include "core/Algorithms.h"
#include "core/Formatter.h"
#include "instrument/XS_InUse.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// The re-index must follow the reordering directly, while the items still carry their old numbers,
// and calcDepends comes last so that it sees references that are already rewritten. position is
// handed on by reference, so the caller sees any change reorganize makes to it.
template <class T>
bool moveBlock(X7_Document& doc, XS_Bank<T>* bank, int& position, const qv::vector<int>& rows)
{
    if (!bank)
        return false;
    qv::reorganize(bank->items.container(), position, rows);
    doc.fixIndexes(bank);
    doc.calcDepends();
    return true;
}

// Sorts the pointers of the bank; rows that compare equal keep their present order, so sorting by
// one column and then by another keeps the first as a secondary order. The sorter must be a strict
// ordering, false for two equal items, as std::stable_sort demands.
template <class T>
void stableSort(X7_Document& doc, XS_Bank<T>* bank, const XS_ItemSorter<T>& sorter)
{
    if (!bank)
        return;
    auto& list = bank->items.container();
    std::stable_sort(list.begin(), list.end(), [&sorter](const T* a, const T* b) { return sorter(*a, *b); });
    doc.fixIndexes(bank);
    doc.calcDepends();
}

} // namespace

// ---- Numbers and titles -------------------------------------------------------------

std::string X7_Document::printBankNameOf(int id) const
{
    // The bank is in the upper 16 bits. The cast to unsigned makes the shift fill with zeros, also
    // for a number with its top bit set.
    return BankName(static_cast<int>(static_cast<unsigned>(id) >> 16), model);
}

// Prints the lower 16 bits as they are: 0x00010003 gives the name of bank 1 followed by ":3".
std::string X7_Document::printNumber(int id) const
{
    return qv::sprintf("%s:%d", printBankNameOf(id), id & 0xFFFF);
}

// The lower half of an arp's number counts from 0, and 1 is added for display: 0x00010003 ends in
// ":4". Curves and live sets are printed the same way.
std::string X7_Document::printItemNumber(const XS_Arp* item) const
{
    return qv::sprintf("%s:%d", printBankNameOf(item->contentNumber()), (item->contentNumber() & 0xFFFF) + 1);
}

std::string X7_Document::printItemNumber(const XS_Curve* item) const
{
    return qv::sprintf("%s:%d", printBankNameOf(item->contentNumber()), (item->contentNumber() & 0xFFFF) + 1);
}

std::string X7_Document::printItemNumber(const XS_Live* item) const
{
    return qv::sprintf("%s:%d", printBankNameOf(item->contentNumber()), (item->contentNumber() & 0xFFFF) + 1);
}

// No 1 is added, because wave numbers already start at 1; movePerfsWithDepends takes that 1 off
// again to get the slot.
std::string X7_Document::printItemNumber(const XS_Wave* item) const
{
    return printNumber(item->contentNumber());
}

std::string X7_Document::printItem(const XS_Arp* item, const XS_DeviceLookup*) const
{
    return qv::sprintf("%s %s", printItemNumber(item), item->name());
}

std::string X7_Document::printItem(const XS_Curve* item, const XS_DeviceLookup*) const
{
    return qv::sprintf("%s %s", printItemNumber(item), item->name());
}

std::string X7_Document::printItem(const XS_Live* item, const XS_DeviceLookup*) const
{
    return qv::sprintf("%s %s", printItemNumber(item), item->name());
}

std::string X7_Document::printItem(const XS_Wave* item, const XS_DeviceLookup*) const
{
    return qv::sprintf("%s %s", printItemNumber(item), item->name());
}

// The location is printed from the patch, in whatever form the printer gives it. Without a printer
// that part is empty and the text begins with the separating space.
std::string X7_Document::printItem(const XS_Perf* item, const XS_DeviceLookup* device,
                                   const XS_PatchPrinter* printer) const
{
    const Patch location = XS_Perf::Id_to_Patch(item->contentNumber(), model);
    return qv::sprintf("%s %s", printer ? printer->printPatch(location) : std::string(),
                       item->nameFull(device, model));
}

// ---- Dragging a block of rows -------------------------------------------------------

bool X7_Document::reorganizeItems(XS_Bank<XS_Arp>* bank, int& position, const qv::vector<int>& rows)
{
    return moveBlock(*this, bank, position, rows);
}

bool X7_Document::reorganizeItems(XS_Bank<XS_Curve>* bank, int& position, const qv::vector<int>& rows)
{
    return moveBlock(*this, bank, position, rows);
}

bool X7_Document::reorganizeItems(XS_Bank<XS_Live>* bank, int& position, const qv::vector<int>& rows)
{
    return moveBlock(*this, bank, position, rows);
}

bool X7_Document::reorganizeItems(XS_Bank<XS_Wave>* bank, int& position, const qv::vector<int>& rows)
{
    return moveBlock(*this, bank, position, rows);
}

bool X7_Document::reorganizeItems(XS_Bank<XS_Perf>* bank, int& position, const qv::vector<int>& rows)
{
    if (!bank)
        return false;
    // The starting position is kept because reorganize takes it by reference and may change it.
    // The morph bank must be reordered from the same value, or its items would end up beside the
    // wrong performances.
    const int initial = position;
    qv::reorganize(bank->items.container(), position, rows);
    fixIndexes(bank);
    // Slot i of the morph bank belongs to slot i of the performance bank with the same number. The
    // same rows can be applied only when both have equal size; otherwise the morphs stay as they
    // are.
    if (XS_Bank<XS_Morph>* morphBank = morphs.findBank(bank->bank);
        morphBank && morphBank->items.size() == bank->items.size()) {
        int p = initial;
        qv::reorganize(morphBank->items.container(), p, rows);
        fixIndexes(morphBank);
    }
    return true;
}

// ---- Sorting --------------------------------------------------------------------------

void X7_Document::sortItems(XS_Bank<XS_Arp>* bank, const XS_ItemSorter<XS_Arp>& sorter)
{
    stableSort(*this, bank, sorter);
}

void X7_Document::sortItems(XS_Bank<XS_Curve>* bank, const XS_ItemSorter<XS_Curve>& sorter)
{
    stableSort(*this, bank, sorter);
}

void X7_Document::sortItems(XS_Bank<XS_Live>* bank, const XS_ItemSorter<XS_Live>& sorter)
{
    stableSort(*this, bank, sorter);
}

void X7_Document::sortItems(XS_Bank<XS_Wave>* bank, const XS_ItemSorter<XS_Wave>& sorter)
{
    stableSort(*this, bank, sorter);
}

void X7_Document::sortItems(XS_Bank<XS_Perf>* bank, const XS_ItemSorter<XS_Perf>& sorter)
{
    if (!bank)
        return;
    // Slot indices are sorted instead of the items, so that one order can be applied to two banks.
    // The comparison reads the list, which therefore must not change until the sort is done.
    auto& list = bank->items.container();
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sorter(*list[a], *list[b]); });
    // order[i] is the old slot of the item that ends up in slot i: with order 2, 0, 1 the items A,
    // B, C become C, A, B. Reading from a copy is necessary, since writing slot 0 would otherwise
    // lose A before slot 1 asks for it.
    auto permute = [&order](auto& items) {
        auto copy = items;
        for (size_t i = 0; i < order.size(); ++i)
            items[i] = copy[order[i]];
    };
    permute(list);
    XS_Bank<XS_Morph>* morphBank = morphs.findBank(bank->bank);
    // The equal size keeps every index in order within the morph bank, which would otherwise be
    // read out of range.
    if (morphBank && morphBank->items.size() == order.size())
        permute(morphBank->items.container());
    fixIndexes(bank);
    if (morphBank)
        fixIndexes(morphBank);
    calcDepends();
}

// ---- Moving live sets between banks ---------------------------------------------------

namespace {

// Where the live sets in use at the rows of `source` would go in `target`:
// (source row, destination slot) in row order, after the last live set the
// target keeps, in use or not (one the user named that calls up nothing yet
// is kept like any other; one that holds no more than its initialisation is
// free room, as for a paste); a row given twice moves once. Slots may lie
// past the end of the target.
std::vector<std::pair<int, int>> liveMovePlan(const XS_Bank<XS_Live>& source, const XS_Bank<XS_Live>& target,
                                              const qv::vector<int>& rows)
{
    int last = -1;
    for (size_t i = 0; i < target.items.size(); ++i)
        if (liveKept(target, i))
            last = static_cast<int>(i);

    std::vector<std::pair<int, int>> pairs;
    for (const int row : rows) {
        const XS_Live* live = source.at(row);
        if (!live || !itemInUse(*live))
            continue;
        if (std::any_of(pairs.begin(), pairs.end(), [row](const auto& p) { return p.first == row; }))
            continue;
        // Destinations follow on from the last kept slot without gaps. If that is slot 4, rows 7,
        // 7 and 1 give the pairs (7, 5) and (1, 6).
        pairs.emplace_back(row, ++last);
    }
    return pairs;
}

// The destinations rise from pair to pair, so the last one decides for all. The plan above needs a
// bank of at least 7 slots. An empty plan always fits.
bool planFits(const std::vector<std::pair<int, int>>& pairs, const XS_Bank<XS_Live>& target)
{
    return pairs.empty() || pairs.back().second < static_cast<int>(target.items.size());
}

} // namespace

// Uses the same plan and test as moveItems for live sets, so both agree as long as the banks do
// not change in between. It is true when the rows hold nothing to move, and false for a missing
// bank or when both numbers name the same one.
bool X7_Document::livesFitInBank(const qv::vector<int>& rows, int fromBank, int toBank) const
{
    const XS_Bank<XS_Live>* source = lives.findBank(fromBank);
    const XS_Bank<XS_Live>* target = lives.findBank(toBank);
    if (!source || !target || source == target)
        return false;
    return planFits(liveMovePlan(*source, *target, rows), *target);
}

template <>
qv::vector<int> X7_Document::moveItems<XS_Live>(const qv::vector<int>& rows, int fromBank, int toBank)
{
    XS_Bank<XS_Live>* source = lives.findBank(fromBank);
    XS_Bank<XS_Live>* target = lives.findBank(toBank);
    if (!source || !target || source == target)
        return {};

    const std::vector<std::pair<int, int>> pairs = liveMovePlan(*source, *target, rows);
    if (pairs.empty())
        return {};
    if (!planFits(pairs, *target)) {
        if (Document::errorBox)
            Document::errorBox("Not available space in destination bank", "Move Items");
        return {};
    }

    qv::vector<int> positions;
    for (const auto& [row, at] : pairs) {
        std::swap(source->items.container()[size_t(row)], target->items.container()[size_t(at)]);
        // The live set swapped back may still hold its initialisation, as the plan treats such a
        // set as free room. Clearing it leaves the source row empty.
        source->items[size_t(row)]->deleteData();
        positions.push_back(at);
    }
    // Re-indexing a live bank rewrites no references, so the two banks can be done one after the
    // other, without the joint pass that reindexPair makes for other kinds.
    fixIndexes(source);
    fixIndexes(target);
    return positions;
}
