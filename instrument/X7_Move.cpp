// Re-indexing banks, deleting items, moving items between banks and
// appending performances to live sets. An item's content number follows its
// slot: every change of slots ends with a re-index of the banks concerned,
// which renumbers them and rewrites, through the pair of old and new number
// lists, every reference that named the old numbers.
#include "instrument/X7_Document.h"

#include "core/Formatter.h"

#include <algorithm>
#include <utility>

namespace {

// The result lists the numbers in slot order, so two calls around a renumbering give parallel
// lists in which entry i of both belongs to the item now in slot i.
template <class T>
qv::vector<int> slotNumbers(const XS_Bank<T>& bank)
{
    qv::vector<int> numbers;
    numbers.reserve(bank.items.size());
    for (const T* item : bank.items)
        numbers.push_back(item->contentNumber());
    return numbers;
}

// Live sets refer to a performance by its patch value, not by its content number, so the lists
// handed to remapUserPerfs have to be built in that form.
qv::vector<int> slotPatches(const XS_Bank<XS_Perf>& bank, const std::string& model)
{
    qv::vector<int> patches;
    patches.reserve(bank.items.size());
    for (const XS_Perf* perf : bank.items)
        patches.push_back(static_cast<int>(XS_Perf::Id_to_Patch(perf->contentNumber(), model).value));
    return patches;
}

// Only the items' own numbers change here. Whoever needs the old ones for a remap must read them
// before this call, as they are overwritten.
template <class T>
void numberSlots(XS_Bank<T>& bank, const std::string& model)
{
    for (size_t i = 0; i < bank.items.size(); ++i)
        bank.items[i]->setLocation(bank.bank, static_cast<int>(i), model);
}

// Deleting clears an item's data and leaves the item in its slot. No other item shifts, so the
// numbers stay valid and no re-index follows. Positions without an item or with one already empty
// are skipped, which also makes a repeated position harmless.
template <class T>
void deleteAt(XS_Bank<T>* bank, const qv::vector<int>& positions)
{
    if (!bank)
        return;
    for (const int position : positions)
        if (T* item = bank->at(position); item && item->hasData())
            item->deleteData();
}

// Gives -1 when no slot holds data, so that "last + 1" is the first slot to fill in that case too.
// The index is tested before it is decremented, which lets the unsigned counter stop at 0 without
// wrapping.
template <class T>
int lastNonEmpty(const XS_Bank<T>& bank)
{
    for (size_t i = bank.items.size(); i-- > 0;)
        if (bank.items[i]->hasData())
            return static_cast<int>(i);
    return -1;
}

// The numbers a reference to an item of the kind is written with.
int referenceNumber(const XS_Arp& item, const std::string&) { return item.contentNumber(); }
int referenceNumber(const XS_Curve& item, const std::string&) { return item.contentNumber(); }
int referenceNumber(const XS_Wave& item, const std::string&) { return item.contentNumber(); }
// The patch value must be the same form that sendToLiveSets writes into a slot, otherwise the
// remap of the live sets would find no match.
int referenceNumber(const XS_Perf& item, const std::string& model)
{
    return static_cast<int>(XS_Perf::Id_to_Patch(item.contentNumber(), model).value);
}

// The unnamed pointer serves only to pick the overload for the kind of item; reindexPair passes a
// null one and it is never read. Arps, curves and waves are referred to by performances,
// performances by live sets.
void remapReferences(X7_Document& doc, const XS_Arp*, const qv::vector<int>& o, const qv::vector<int>& n)
{
    for (XS_Bank<XS_Perf>* b : doc.perfs)
        for (XS_Perf* perf : b->filled())
            perf->remapArps(doc.model, o, n);
}
void remapReferences(X7_Document& doc, const XS_Curve*, const qv::vector<int>& o, const qv::vector<int>& n)
{
    for (XS_Bank<XS_Perf>* b : doc.perfs)
        for (XS_Perf* perf : b->filled())
            perf->remapCurves(doc.model, o, n);
}
void remapReferences(X7_Document& doc, const XS_Wave*, const qv::vector<int>& o, const qv::vector<int>& n)
{
    for (XS_Bank<XS_Perf>* b : doc.perfs)
        for (XS_Perf* perf : b->filled())
            perf->remapWaveforms(doc.model, o, n);
}
// This remap expects patch values in both lists, as referenceNumber supplies them for
// performances.
void remapReferences(X7_Document& doc, const XS_Perf*, const qv::vector<int>& o, const qv::vector<int>& n)
{
    for (XS_Bank<XS_Live>* b : doc.lives)
        for (XS_Live* live : b->filled())
            live->remapUserPerfs(doc.model, o, n);
}

// Re-indexes the two banks of a move in one pass over the references. Two
// passes, one per bank, would chain: the first rewrites the references to
// the empty item that went to the source onto a number that the second
// then takes for the item that went to the target.
template <class T>
void reindexPair(X7_Document& doc, XS_Bank<T>& source, XS_Bank<T>& target)
{
    qv::vector<int> oldIds;
    qv::vector<int> newIds;
    // Each old number is read just before setLocation overwrites it. Suppose an arp moved from
    // slot 3 of bank 0 to slot 5 of bank 1: the empty item now in the source gives the pair 65541
    // to 3, the moved arp the pair 3 to 65541. Both pairs land in the same lists, and so does one
    // for each slot that did not change.
    for (XS_Bank<T>* bank : {&source, &target}) {
        for (size_t i = 0; i < bank->items.size(); ++i) {
            T* item = bank->items[i];
            oldIds.push_back(referenceNumber(*item, doc.model));
            item->setLocation(bank->bank, static_cast<int>(i), doc.model);
            newIds.push_back(referenceNumber(*item, doc.model));
        }
    }
    // A single call with the pairs of both banks is what keeps a number written for one pair from
    // being taken as the old number of another bank's pair.
    remapReferences(doc, static_cast<const T*>(nullptr), oldIds, newIds);
}

// Plans the whole move first, then checks the room, then swaps, so a refusal leaves both banks as
// they were. The returned slots are in the target bank and run parallel to the rows that really
// moved, not to the rows passed in: empty and repeated rows have no entry. An empty result means
// that nothing moved.
template <class T>
qv::vector<int> moveBetween(X7_Document& doc, XS_Patches<T>& banks, const qv::vector<int>& rows, int fromBank,
                            int toBank)
{
    XS_Bank<T>* source = banks.findBank(fromBank);
    XS_Bank<T>* target = banks.findBank(toBank);
    if (!source || !target || source == target)
        return {};

    // Items go behind the last non-empty slot of the target, and gaps before it are not filled.
    // With slot 9 the last one in use, rows 4, 4 and 2 give moved = 4, 2 and result = 10, 11.
    int last = lastNonEmpty(*target);
    qv::vector<int> moved;
    qv::vector<int> result;
    for (const int row : rows) {
        const T* item = source->at(row);
        if (!item || !item->hasData())
            continue;
        // A row named twice moves once.
        if (std::find(moved.begin(), moved.end(), row) != moved.end())
            continue;
        moved.push_back(row);
        result.push_back(++last);
    }
    // After the loop, last is the highest destination slot, so one comparison covers the whole
    // plan. In the example above a target of 11 slots is refused, since 11 is past its end, while
    // one of 12 slots is accepted.
    if (last >= static_cast<int>(target->items.size())) {
        if (Document::errorBox)
            Document::errorBox("Not available space in destination bank", "Move Items");
        return {};
    }

    // The pointers are exchanged rather than copied, so both banks keep their size and each item
    // stays in exactly one slot. The item that comes back to the source row is one from behind the
    // target's last non-empty slot.
    for (size_t k = 0; k < moved.size(); ++k) {
        std::swap(source->items.container()[size_t(moved[k])], target->items.container()[size_t(result[k])]);
        source->items[size_t(moved[k])]->deleteData();
    }
    reindexPair(doc, *source, *target);
    return result;
}

// Numbers the slots of a bank anew and points every performance's references
// from the old numbers to the new ones.
template <class T, class PerfBanks>
void renumberAndRemap(XS_Bank<T>& bank, const PerfBanks& perfBanks, const std::string& model,
                      void (XS_Perf::*remap)(const std::string&, const qv::vector<int>&, const qv::vector<int>&))
{
    const qv::vector<int> oldIds = slotNumbers(bank);
    numberSlots(bank, model);
    const qv::vector<int> newIds = slotNumbers(bank);
    for (XS_Bank<XS_Perf>* b : perfBanks)
        for (XS_Perf* perf : b->filled())
            (perf->*remap)(model, oldIds, newIds);
}

} // namespace

// ---- Re-indexing ------------------------------------------------------------------

int XS_Perf::setLocation(int bank, int position, const std::string& model)
{
    // A performance is placed through its patch: bank and position become a patch for the model
    // first. The returned number is the one the entry holds after that.
    setPatch(PatchAtLocation(bank, position, model), model);
    return entry.content_number;
}

void X7_Document::fixIndexes(XS_Bank<XS_Arp>* bank)
{
    if (bank)
        renumberAndRemap(*bank, perfs, model, &XS_Perf::remapArps);
}

void X7_Document::fixIndexes(XS_Bank<XS_Curve>* bank)
{
    if (bank)
        renumberAndRemap(*bank, perfs, model, &XS_Perf::remapCurves);
}

// Numbering is enough for this kind: no list of old and new numbers is built and no reference is
// rewritten, so the call can be repeated or made bank by bank.
void X7_Document::fixIndexes(XS_Bank<XS_Morph>* bank)
{
    if (bank)
        numberSlots(*bank, model);
}

void X7_Document::fixIndexes(XS_Bank<XS_Perf>* bank)
{
    if (!bank)
        return;
    // Old and new patch values are collected around the renumbering for the same reason as in
    // renumberAndRemap, but the references to rewrite are in the live sets instead of the
    // performances.
    const qv::vector<int> oldPatches = slotPatches(*bank, model);
    numberSlots(*bank, model);
    const qv::vector<int> newPatches = slotPatches(*bank, model);
    for (XS_Bank<XS_Live>* b : lives)
        for (XS_Live* live : b->filled())
            live->remapUserPerfs(model, oldPatches, newPatches);
}

void X7_Document::fixIndexes(XS_Bank<XS_Live>* bank)
{
    if (bank)
        numberSlots(*bank, model);
}

// ---- Deleting -----------------------------------------------------------------------

void X7_Document::deleteArps(XS_Bank<XS_Arp>* bank, const qv::vector<int>& positions)
{
    deleteAt(bank, positions);
}

void X7_Document::deleteCurves(XS_Bank<XS_Curve>* bank, const qv::vector<int>& positions)
{
    deleteAt(bank, positions);
}

void X7_Document::deletePerfs(XS_Bank<XS_Perf>* bank, const qv::vector<int>& positions)
{
    deleteAt(bank, positions);
}

void X7_Document::deleteLives(XS_Bank<XS_Live>* bank, const qv::vector<int>& positions)
{
    deleteAt(bank, positions);
}

// ---- Moving between banks --------------------------------------------------------------

template <>
qv::vector<int> X7_Document::moveItems<XS_Arp>(const qv::vector<int>& rows, int fromBank, int toBank)
{
    return moveBetween(*this, arps, rows, fromBank, toBank);
}

template <>
qv::vector<int> X7_Document::moveItems<XS_Curve>(const qv::vector<int>& rows, int fromBank, int toBank)
{
    return moveBetween(*this, curves, rows, fromBank, toBank);
}

template <>
qv::vector<int> X7_Document::moveItems<XS_Perf>(const qv::vector<int>& rows, int fromBank, int toBank)
{
    return moveBetween(*this, perfs, rows, fromBank, toBank);
}

// Pairs the two lists by index: the morph at sourcePositions[k] changes places with the one at
// targetPositions[k]. Entries beyond the shorter list are ignored, and a pair with a missing slot
// is skipped. What was in the target goes to the source and is not cleared, unlike in moveBetween.
bool X7_Document::moveMorphs(const qv::vector<int>& sourcePositions, const qv::vector<int>& targetPositions,
                             int fromBank, int toBank)
{
    XS_Bank<XS_Morph>* source = morphs.findBank(fromBank);
    XS_Bank<XS_Morph>* target = morphs.findBank(toBank);
    if (!source || !target || source == target)
        return false;
    const size_t n = std::min(sourcePositions.size(), targetPositions.size());
    for (size_t k = 0; k < n; ++k) {
        if (!source->at(sourcePositions[k]) || !target->at(targetPositions[k]))
            continue;
        std::swap(source->items.container()[size_t(sourcePositions[k])],
                  target->items.container()[size_t(targetPositions[k])]);
    }
    // Two separate re-indexes do no harm here, since they rewrite no references and so cannot
    // chain.
    fixIndexes(source);
    fixIndexes(target);
    return true;
}

// ---- Live sets ---------------------------------------------------------------------------

void XS_Live::initLiveSet(int index, int count)
{
    // The old contents are dropped before the names are set, so nothing of a former live set
    // remains. With several sets in the bank, index 2 is named "Live Set 3"; a bank with a single
    // one gets no number.
    data = XS_DLST();
    setName(count == 1 ? std::string("Live Set") : qv::sprintf("Live Set %d", index + 1));
    for (size_t k = 0; k < data.pages.size(); ++k)
        data.pages[k].name = qv::sprintf("Live Set Page %d", static_cast<int>(k) + 1);
    // A size of 0 marks a live set as empty in sendToLiveSets, so the initialised one needs a
    // value other than 0.
    data.size = 1;
}

// Compares against a freshly initialised set for the same index and count. The default name
// depends on both: in a bank of several sets, one named "Live Set 3" matches at index 2 but not at
// index 0. An empty set is not counted as initialised.
bool XS_Live::isAsInitialised(int index, int count) const
{
    if (!hasData())
        return false;
    XS_Live initialised;
    initialised.initLiveSet(index, count);
    return name() == initialised.name() && data.name == initialised.data.name &&
           data.pages == initialised.data.pages;
}

bool X7_Document::sendToLiveSets(XS_Bank<XS_Perf>* bank, const qv::vector<int>& positions)
{
    if (positions.empty() || !bank)
        return false;
    XS_Bank<XS_Live>* liveBank = lives.findBank(bank->bank);
    if (!liveBank)
        return false;

    // The room is counted before anything changes: every live set holds the
    // same number of slots, and an empty one is about to get its defaults,
    // which use none of them.
    const size_t perSet = size_t(XS_DLST::PAGE_COUNT) * size_t(XS_DLST::SLOT_COUNT);
    // c becomes the number of slots up to and including the last used one, counted across the
    // whole bank, and is therefore also the index of the first slot to write. Empty slots before
    // it are not filled.
    size_t c = 0;
    size_t total = 0;
    for (const XS_Live* live : liveBank->items) {
        if (live->data.size != 0) {
            size_t k = 0;
            for (const XS_DLST::Page& page : live->data.pages)
                for (const XS_DLST::Slot& slot : page.slots) {
                    ++k;
                    if (slot.used)
                        c = total + k;
                }
        }
        total += perSet;
    }
    // With two sets of 100 slots and the 30th slot of the second the last in use, c is 130 and
    // total 200, so 70 positions pass and 71 are refused. Positions without a performance count as
    // well, which makes this an upper bound on the slots needed and keeps c / perSet within the
    // bank in the loop below.
    if (total < c + positions.size()) {
        if (warningBox)
            warningBox("Not enough empty slots available to append Performances!", "");
        return false;
    }

    const int count = static_cast<int>(liveBank->items.size());
    // This has to come before the appending, because initLiveSet resets the data and would wipe
    // slots written earlier.
    for (size_t i = 0; i < liveBank->items.size(); ++i)
        if (liveBank->items[i]->data.size == 0)
            liveBank->items[i]->initLiveSet(static_cast<int>(i), count);

    for (const int position : positions) {
        const XS_Perf* perf = bank->at(position);
        if (!perf || !perf->hasData())
            continue;
        XS_Live* live = liveBank->items[c / perSet];
        // c moves on only for positions that hold a performance, so empty ones leave no gap. The
        // remainder is then split into page and slot: if a page had 16 slots, 35 would be page 2,
        // slot 3, both counted from 0.
        const size_t within = c++ % perSet;
        const size_t pageIndex = within / size_t(XS_DLST::SLOT_COUNT);
        const size_t slotIndex = within % size_t(XS_DLST::SLOT_COUNT);
        if (pageIndex >= live->data.pages.size() || slotIndex >= live->data.pages[pageIndex].slots.size())
            continue;
        XS_DLST::Slot& slot = live->data.pages[pageIndex].slots[slotIndex];
        // An unused slot may still carry old values, so it is reset before the new ones are set.
        slot = XS_DLST::Slot();
        slot.used = true;
        slot.perf = static_cast<int>(XS_Perf::Id_to_Patch(perf->contentNumber(), model).value);
        // A negative volume leaves attr1 at the default of the fresh slot.
        if (const int volume = perf->volume(); volume >= 0)
            slot.attr1 = volume;
    }
    return c > 0;
}

template <>
qv::vector<int> X7_Document::moveItems<XS_Wave>(const qv::vector<int>& rows, int fromBank, int toBank)
{
    return moveBetween(*this, waves, rows, fromBank, toBank);
}

// ---- Moving performances with what they use ---------------------------------------------

namespace {

// Whether `count` items fit behind the last non-empty slot of the bank.
template <class T>
bool fitsBehindLast(const XS_Patches<T>& banks, int bankNumber, size_t count)
{
    if (count == 0)
        return true;
    const XS_Bank<T>* bank = banks.findBank(bankNumber);
    // A missing bank moves nothing of its kind.
    if (!bank)
        return true;
    return static_cast<size_t>(lastNonEmpty(*bank) + 1) + count <= bank->items.size();
}

// A content number holds the bank in its upper 16 bits and the item's number in the lower 16. The
// offset is the number of the first slot: 0x00020005 in bank 2 is position 4 with offset 1, as for
// waves, and position 5 with offset 0. Items of other banks are left out, so they stay where they
// are and keep their references. The unsigned cast keeps the shift from spreading a sign bit.
template <class T>
qv::vector<int> positionsInBank(const qv::vector<T*>& items, int bankNumber, int offset)
{
    qv::vector<int> positions;
    for (const T* item : items)
        if (static_cast<int>(static_cast<unsigned>(item->contentNumber()) >> 16) == bankNumber)
            positions.push_back((item->contentNumber() & 0xFFFF) - offset);
    return positions;
}

} // namespace

bool X7_Document::movePerfsWithDepends(const qv::vector<int>& positions, int fromBank, int toBank)
{
    XS_Bank<XS_Perf>* source = perfs.findBank(fromBank);
    if (!source)
        return false;
    // Rows are filtered here by the same tests as in moveBetween: empty and repeated ones are
    // dropped. That is why perfPositions and the slots returned by the later move correspond one
    // to one.
    qv::vector<XS_Perf*> moving;
    qv::vector<int> perfPositions;
    for (const int position : positions) {
        XS_Perf* perf = source->at(position);
        const bool repeated = std::find(perfPositions.begin(), perfPositions.end(), position) != perfPositions.end();
        if (!perf || !perf->hasData() || repeated)
            continue;
        moving.push_back(perf);
        perfPositions.push_back(position);
    }
    if (moving.empty())
        return false;

    // All three lists are worked out before the first move, because each move renumbers items and
    // rewrites what the performances refer to.
    const qv::vector<int> wavePositions = positionsInBank(perfsWaves(moving), fromBank, 1);
    const qv::vector<int> arpPositions = positionsInBank(perfsArps(moving), fromBank, 0);
    const qv::vector<int> curvePositions = positionsInBank(perfsCurves(moving), fromBank, 0);

    // Every kind is checked before anything moves: a move that stopped half
    // way would leave the moved performances naming items of the other bank.
    if (fromBank != toBank && perfs.findBank(toBank) &&
        (!fitsBehindLast(waves, toBank, wavePositions.size()) || !fitsBehindLast(arps, toBank, arpPositions.size()) ||
         !fitsBehindLast(curves, toBank, curvePositions.size()) ||
         !fitsBehindLast(perfs, toBank, perfPositions.size()))) {
        if (Document::errorBox)
            Document::errorBox("Not available space in destination bank", "Move Items");
        return false;
    }

    // The used items go first, while the performances are still in the source bank. Each move
    // rewrites the references in all performance banks, so performances that stay behind but share
    // a moved item follow it too.
    if (!wavePositions.empty())
        moveItems<XS_Wave>(wavePositions, fromBank, toBank);
    if (!arpPositions.empty())
        moveItems<XS_Arp>(arpPositions, fromBank, toBank);
    if (!curvePositions.empty())
        moveItems<XS_Curve>(curvePositions, fromBank, toBank);
    const qv::vector<int> moved = moveItems<XS_Perf>(perfPositions, fromBank, toBank);
    // Entry k of perfPositions went to slot moved[k], so the same pairs take each morph along to
    // the slot beside its performance.
    if (!moved.empty())
        moveMorphs(perfPositions, moved, fromBank, toBank);
    return true;
}
