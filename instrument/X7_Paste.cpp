// Pasting copied arpeggios, curves and smart-morph data into the banks of a
// document. A plain paste fills consecutive slots; a smart paste (for the
// items that come along with pasted performances) reuses a similar item
// where there is one, puts the rest behind the last used slot of a bank with
// room and records old and new content numbers for the remap of the pasted
// performances.
#include "instrument/X7_Document.h"

#include "core/Formatter.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace {

// Slots after the last non-empty one (the whole bank when all are empty).
template <class T>
int freeTail(const XS_Bank<T>& bank)
{
    int last = -1;
    for (size_t i = 0; i < bank.items.size(); ++i)
        if (bank.items[i]->hasData())
            last = static_cast<int>(i);
    return static_cast<int>(bank.items.size()) - (last + 1);
}

// In the same bank of 8 this is slot 6. When the last slot is taken it equals the bank's size,
// which is not a valid slot.
template <class T>
int firstFreeSlot(const XS_Bank<T>& bank)
{
    return static_cast<int>(bank.items.size()) - freeTail(bank);
}

// The wanted bank has precedence, then the first bank in document order with enough room. The
// count has to fit into one bank, as a paste is never split over several; null means that none can
// take it.
template <class T>
XS_Bank<T>* spaceFor(const XS_Patches<T>& patches, XS_Bank<T>* bank, int count)
{
    if (bank && freeTail(*bank) >= count)
        return bank;
    for (XS_Bank<T>* b : patches)
        if (freeTail(*b) >= count)
            return b;
    return nullptr;
}

// Picks the bank as spaceFor does and reports when it is not the wanted one. The report asks for
// no decision: the other bank is returned regardless, and a caller has to test just for null.
template <class T>
XS_Bank<T>* spaceWithWarning(const X7_Document& doc, const XS_Patches<T>& patches, XS_Bank<T>* bank, int count,
                             const char* kind)
{
    XS_Bank<T>* target = spaceFor(patches, bank, count);
    const std::string title = qv::sprintf("Paste %s", kind);
    if (!target) {
        if (X7_Document::warningBox)
            X7_Document::warningBox(qv::sprintf("Not available space to paste %s", kind), title);
    } else if (target != bank && X7_Document::warningBox) {
        X7_Document::warningBox(qv::sprintf("Bank %s is full. %s will be redirected to bank %s",
                                            bank ? doc.printBankName(bank->bank) : std::string("---"), kind,
                                            doc.printBankName(target->bank)),
                                title);
    }
    return target;
}

// Slot i advances for null items and missing slots as well, so later items keep their distance: A,
// null, B pasted at 3 go to slots 3 and 5. The result has numbers only for what was placed and
// lines up with the input only if nothing was skipped. A negative position starts at slot 0.
template <class T>
qv::vector<int> plainPaste(const X7_Document& doc, XS_Bank<T>* bank, int position, const qv::vector<T*>& items)
{
    qv::vector<int> result;
    if (!bank)
        return result;
    long long i = position < 0 ? 0 : position;
    for (const T* item : items) {
        if (T* slot = bank->at(i); slot && item) {
            try {
                slot->assignFrom(*item);
            } catch (const std::bad_alloc&) {
                // Items pasted before memory ran out stay in place, and their numbers are
                // returned.
                break;
            }
            // The location is set after the copy, so that the slot ends up with its own number
            // whatever the copy brought along.
            slot->setLocation(bank->bank, static_cast<int>(i), doc.model);
            result.push_back(slot->contentNumber());
        }
        ++i;
    }
    return result;
}

// The name without a leading category part: one or more decimal digits and
// a colon.
std::string withoutCategory(const std::string& name)
{
    const size_t colon = name.find(':');
    if (colon == std::string::npos || colon == 0)
        return name;
    for (size_t k = 0; k < colon; ++k)
        if (!std::isdigit(static_cast<unsigned char>(name[k])))
            return name;
    return name.substr(colon + 1);
}

// Two arps match on the length of their data and on the name without its category number, so
// "3:Funk" and "12:Funk" can be the same. An empty slot never matches.
bool isSimilar(const XS_Arp& existing, const XS_Arp& incoming)
{
    return existing.hasData() && existing.data.size() == incoming.data.size() &&
           withoutCategory(existing.entry.content_name) == withoutCategory(incoming.entry.content_name);
}

// Curve names are compared whole, with no prefix taken off.
bool isSimilar(const XS_Curve& existing, const XS_Curve& incoming)
{
    return existing.hasData() && existing.data.size() == incoming.data.size() &&
           existing.entry.content_name == incoming.entry.content_name;
}

// Banks are searched in document order and the first match wins. Content numbers in exclude are
// passed over, so a caller can ask for a further match. The value -1 stands for none, and
// smartPaste depends on it.
template <class T>
int findSimilar(const XS_Patches<T>& patches, const T* item, const qv::vector<int>* exclude)
{
    if (!item)
        return -1;
    for (const XS_Bank<T>* b : patches)
        for (const T* existing : b->items) {
            if (!isSimilar(*existing, *item))
                continue;
            const int content = existing->contentNumber();
            if (exclude && std::find(exclude->begin(), exclude->end(), content) != exclude->end())
                continue;
            return content;
        }
    return -1;
}

// Appends pairs to oldIds and newIds, first for the reused items and then for the pasted ones, so
// their order is not that of the input. The search is finished before anything is pasted; two
// incoming items that resemble each other but nothing in the document are therefore both pasted.
template <class T, class Find, class Space>
void smartPaste(const X7_Document& doc, qv::vector<T*> items, qv::vector<int>& oldIds, qv::vector<int>& newIds,
                Find find, Space space)
{
    qv::vector<T*> remaining;
    for (T* item : items) {
        if (!item)
            continue;
        if (const int similar = find(item); similar != -1) {
            oldIds.push_back(item->contentNumber());
            newIds.push_back(similar);
        } else {
            remaining.push_back(item);
        }
    }
    if (remaining.empty())
        return;
    XS_Bank<T>* target = space(static_cast<int>(remaining.size()));
    // The pairs of reused items remain in the lists even when no bank has room for the rest.
    if (!target)
        return;
    const qv::vector<int> pasted = plainPaste(doc, target, firstFreeSlot(*target), remaining);
    // Only the items that were placed get a pair, so the lists stay of
    // equal length when a copy ran out of memory.
    for (size_t k = 0; k < pasted.size(); ++k) {
        oldIds.push_back(remaining[k]->contentNumber());
        newIds.push_back(pasted[k]);
    }
}

} // namespace

qv::vector<int> X7_Document::pasteArps(XS_Bank<XS_Arp>* bank, int position, const qv::vector<XS_Arp*>& items)
{
    return plainPaste(*this, bank, position, items);
}

qv::vector<int> X7_Document::pasteCurves(XS_Bank<XS_Curve>* bank, int position, const qv::vector<XS_Curve*>& items)
{
    return plainPaste(*this, bank, position, items);
}

int X7_Document::findSimilarArp(const XS_Arp* item, const qv::vector<int>* exclude) const
{
    return findSimilar(arps, item, exclude);
}

int X7_Document::findSimilarCurve(const XS_Curve* item, const qv::vector<int>* exclude) const
{
    return findSimilar(curves, item, exclude);
}

XS_Bank<XS_Arp>* X7_Document::findPasteBank(XS_Bank<XS_Arp>* bank, int count) const
{
    return spaceFor(arps, bank, count);
}

XS_Bank<XS_Curve>* X7_Document::findPasteBank(XS_Bank<XS_Curve>* bank, int count) const
{
    return spaceFor(curves, bank, count);
}

XS_Bank<XS_Perf>* X7_Document::findPasteBank(XS_Bank<XS_Perf>* bank, int count) const
{
    return spaceFor(perfs, bank, count);
}

XS_Bank<XS_Arp>* X7_Document::pasteBankWithWarning(XS_Bank<XS_Arp>* bank, int count) const
{
    return spaceWithWarning(*this, arps, bank, count, "Arpeggios");
}

XS_Bank<XS_Curve>* X7_Document::pasteBankWithWarning(XS_Bank<XS_Curve>* bank, int count) const
{
    return spaceWithWarning(*this, curves, bank, count, "Curves");
}

XS_Bank<XS_Perf>* X7_Document::pasteBankWithWarning(XS_Bank<XS_Perf>* bank, int count) const
{
    return spaceWithWarning(*this, perfs, bank, count, "Performances");
}

void X7_Document::smartPasteArps(qv::vector<XS_Arp*> items, XS_Bank<XS_Arp>* bank, qv::vector<int>& oldIds,
                                 qv::vector<int>& newIds)
{
    smartPaste(
        *this, std::move(items), oldIds, newIds, [this](const XS_Arp* item) { return findSimilarArp(item, nullptr); },
        [this, bank](int count) { return pasteBankWithWarning(bank, count); });
}

void X7_Document::smartPasteCurves(qv::vector<XS_Curve*> items, XS_Bank<XS_Curve>* bank, qv::vector<int>& oldIds,
                                   qv::vector<int>& newIds)
{
    smartPaste(
        *this, std::move(items), oldIds, newIds,
        [this](const XS_Curve* item) { return findSimilarCurve(item, nullptr); },
        [this, bank](int count) { return pasteBankWithWarning(bank, count); });
}

// The target slot follows from the performance's own location, so the performance must already
// have its final number when this is called.
void X7_Document::pasteMorph(const XS_Morph* item, const XS_Perf* perf)
{
    if (!item || !perf)
        return;
    const Patch patch = XS_Perf::Id_to_Patch(perf->contentNumber(), model);
    const auto [subBank, fileBank] = perf_bank_to_file_bank(patch.bank(), model);
    XS_Bank<XS_Morph>* bank = morphs.findBank(fileBank);
    if (!bank)
        return;
    // A file bank holds its sub-banks one after the other, 128 programs each: sub-bank 2, program
    // 5 is slot 261.
    XS_Morph* slot = bank->at(static_cast<long long>(subBank) * 128 + patch.program());
    if (!slot)
        return;
    try {
        slot->assignFrom(*item);
    } catch (const std::bad_alloc&) {
        return;
    }
    // The id is set last, after the copy, so the morph carries the number of the performance it
    // now belongs to.
    slot->setId(XS_Perf::Patch_to_Id(patch, model));
}
