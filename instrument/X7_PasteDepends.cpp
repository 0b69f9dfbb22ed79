// Pasting copied performances together with everything they use (waveforms,
// arpeggios, curves and smart morphs) and copied live sets together with
// their performances. The room of every kind is checked before anything is
// written, so a paste either lands whole or leaves the document as it was:
// a performance pasted with some of its dependencies missing would keep the
// source's numbers and name unrelated items of this document. A paste whose
// items find no slot from the position on pastes nothing of what they
// bring along either, so that a paste that returns nothing has changed
// nothing; live sets of which only some find a slot bring only what those
// call up.
#include "instrument/X7_Document.h"

#include "core/Archive.h"
#include "instrument/XS_Clipboard.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

template <class T>
qv::vector<T*> listOf(const qv::ptr_vector<T>& items)
{
    qv::vector<T*> list;
    for (T* item : items)
        list.push_back(item);
    return list;
}

// Whether items pasted from the position (-1 means 0) on find at least one
// slot of the bank: those beyond its end are left out.
template <class T>
bool placesAny(const XS_Bank<T>& bank, int position)
{
    return bank.at(position < 0 ? 0 : position) != nullptr;
}

int wavePasteRoom(const XS_Bank<XS_Wave>& bank)
{
    for (size_t i = bank.items.size(); i-- > 0;)
        if (bank.items[i]->hasData())
            return static_cast<int>(bank.items.size() - 1 - i);
    return static_cast<int>(bank.items.size());
}

// Whether the smart pastes of the loaded clipboard's waveforms, arpeggios
// and curves find room for the performance bank number; shows the warning
// of the first kind that does not.
bool dependenciesFit(X7_Document& doc, int bankNumber, const X7_PerfClipboard& clip)
{
    if (XS_Bank<XS_Wave>* bank = doc.waves.findBank(bankNumber)) {
        int count = 0;
        for (const XS_Wave* wave : clip.waves.items)
            count += doc.findSimilarWave(wave, nullptr) > 0 ? 0 : 1;
        if (count > 0) {
            bool room = wavePasteRoom(*bank) >= count;
            for (const XS_Bank<XS_Wave>* b : doc.waves)
                room = room || wavePasteRoom(*b) >= count;
            if (!room) {
                if (X7_Document::warningBox)
                    X7_Document::warningBox("Not available space to paste Waveforms", "Paste Waveforms");
                return false;
            }
        }
    }
    if (XS_Bank<XS_Arp>* bank = doc.arps.findBank(bankNumber)) {
        int count = 0;
        for (const XS_Arp* arp : clip.arps.items)
            count += doc.findSimilarArp(arp, nullptr) != -1 ? 0 : 1;
        if (count > 0 && !doc.findPasteBank(bank, count)) {
            doc.pasteBankWithWarning(bank, count);
            return false;
        }
    }
    if (XS_Bank<XS_Curve>* bank = doc.curves.findBank(bankNumber)) {
        int count = 0;
        for (const XS_Curve* curve : clip.curves.items)
            count += doc.findSimilarCurve(curve, nullptr) != -1 ? 0 : 1;
        if (count > 0 && !doc.findPasteBank(bank, count)) {
            doc.pasteBankWithWarning(bank, count);
            return false;
        }
    }
    return true;
}

int firstAfterLast(const XS_Bank<XS_Perf>& bank)
{
    for (size_t i = bank.items.size(); i-- > 0;)
        if (bank.items[i]->hasData())
            return static_cast<int>(i) + 1;
    return 0;
}

// Pastes the loaded clipboard, whose dependencies were found to fit.
qv::vector<int> pasteLoaded(X7_Document& doc, XS_Bank<XS_Perf>* bank, int position, X7_PerfClipboard& clip)
{
    qv::vector<int> waveOld, waveNew, arpOld, arpNew, curveOld, curveNew;
    if (XS_Bank<XS_Wave>* b = doc.waves.findBank(bank->bank))
        doc.smartPasteWaves(listOf(clip.waves.items), b, waveOld, waveNew);
    if (XS_Bank<XS_Arp>* b = doc.arps.findBank(bank->bank))
        doc.smartPasteArps(listOf(clip.arps.items), b, arpOld, arpNew);
    if (XS_Bank<XS_Curve>* b = doc.curves.findBank(bank->bank))
        doc.smartPasteCurves(listOf(clip.curves.items), b, curveOld, curveNew);

    qv::vector<int> result;
    const XS_Morph empty;
    long long i = position < 0 ? 0 : position;
    for (const XS_Perf* source : clip.items) {
        XS_Perf* slot = bank->at(i);
        const long long at = i++;
        if (!slot || !source)
            continue;
        slot->copyFrom(source, clip.version, doc.version);
        slot->remapWaveforms(doc.model, waveOld, waveNew);
        slot->remapArps(doc.model, arpOld, arpNew);
        slot->remapCurves(doc.model, curveOld, curveNew);
        // The smart-morph item copied with the performance: the clipboard
        // holds those with data, under the performance's copied number.
        const XS_Morph* morph = &empty;
        for (const XS_Morph* m : clip.morphs.items)
            if (m->contentNumber() == source->contentNumber()) {
                morph = m;
                break;
            }
        slot->setLocation(bank->bank, static_cast<int>(at), doc.model);
        doc.pasteMorph(morph, slot);
        result.push_back(static_cast<int>(XS_Perf::Id_to_Patch(slot->contentNumber(), doc.model).value));
    }
    return result;
}


// Smart paste of the loaded clipboard's performances behind the last
// non-empty slot of the bank or of the first bank with room, with their
// dependencies; false, after its warning, when nothing was pasted.
bool smartPasteLoaded(X7_Document& doc, X7_PerfClipboard& clip, XS_Bank<XS_Perf>* bank, qv::vector<int>& oldPerfs,
                      qv::vector<int>& newPerfs)
{
    const int n = static_cast<int>(clip.items.size());
    if (n == 0)
        return false;
    XS_Bank<XS_Perf>* target = doc.findPasteBank(bank, n);
    if (!target) {
        doc.pasteBankWithWarning(bank, n); // its warning
        return false;
    }
    if (!dependenciesFit(doc, target->bank, clip))
        return false;
    if (target != bank)
        doc.pasteBankWithWarning(bank, n); // the redirect warning
    for (const XS_Perf* perf : clip.items)
        oldPerfs.push_back(static_cast<int>(XS_Perf::Id_to_Patch(perf->contentNumber(), doc.model).value));
    const qv::vector<int> patches = pasteLoaded(doc, target, firstAfterLast(*target), clip);
    newPerfs.insert(newPerfs.end(), patches.begin(), patches.end());
    return true;
}

// The performance's record (its name included) as the clipboard writes it.
// The entry is left out: its name is made from the record, in a form that a
// save renews.
Buffer recordOf(const XS_Perf& perf)
{
    Archive archive;
    perf.data.toArchive(XS_ClipboardRecord::kModel, archive);
    Buffer bytes;
    archive.toBuffer(bytes);
    return bytes;
}

// Whether the document still holds the copied performance where it was
// copied from, in the bank `bankNumber`, unchanged.
bool holdsAsCopied(const X7_Document& doc, const XS_Perf& copied, int bankNumber)
{
    const Patch patch = XS_Perf::Id_to_Patch(copied.contentNumber(), doc.model);
    if (XS_Perf::BankOfPatch(patch, doc.model) != bankNumber)
        return false;
    const XS_Bank<XS_Perf>* bank = doc.perfs.findBank(bankNumber);
    const XS_Perf* perf = bank ? bank->at(XS_Perf::IndexOfPatch(patch, doc.model)) : nullptr;
    return perf && perf->hasData() && perf->contentNumber() == copied.contentNumber()
        && recordOf(*perf) == recordOf(copied);
}

// The items of a loaded clipboard list whose content numbers are in `used`;
// the others are deleted.
template <class T>
void keepUsed(qv::ptr_vector<T>& items, const std::set<int>& used)
{
    qv::vector<int> unused;
    for (size_t k = 0; k < items.size(); ++k)
        if (!used.contains(items[k]->contentNumber()))
            unused.push_back(static_cast<int>(k));
    items.deleteItems(unused);
}

// Keeps of the loaded clipboard the performances that the live sets call up
// (`calledUp` holds Patch values, as the live sets' remap compares them),
// and of the waveforms, arpeggios and curves those that the performances
// kept use: the smart pastes would bring the others in for nothing. The
// references are read as the paste remaps them, from the performance
// converted to the document's format version. A smart-morph item goes with
// its performance by number and needs no pruning.
void keepCalledUp(const X7_Document& doc, X7_PerfClipboard& clip, const std::set<int>& calledUp)
{
    qv::vector<int> notCalled;
    for (size_t k = 0; k < clip.items.size(); ++k) {
        const Patch patch = XS_Perf::Id_to_Patch(clip.items[k]->contentNumber(), doc.model);
        if (!calledUp.contains(static_cast<int>(patch.value)))
            notCalled.push_back(static_cast<int>(k));
    }
    clip.items.deleteItems(notCalled);
    std::set<int> waves, arps, curves;
    for (const XS_Perf* perf : clip.items) {
        XS_Perf converted;
        converted.copyFrom(perf, clip.version, doc.version);
        for (const int c : converted.waveforms(doc.model))
            waves.insert(c);
        for (const int c : converted.userArps(doc.model))
            arps.insert(c);
        for (const int c : converted.userCurves(doc.model))
            curves.insert(c);
    }
    keepUsed(clip.waves.items, waves);
    keepUsed(clip.arps.items, arps);
    keepUsed(clip.curves.items, curves);
}

} // namespace

qv::vector<int> X7_Document::pastePerfs(XS_Bank<XS_Perf>* bank, int position, X7_PerfClipboard& clipboard)
{
    if (!bank)
        return {};
    // A clipboard file that cannot be read pastes nothing: its items would
    // be missing from the remap of the performances.
    const bool loaded = clipboard.loadAll();
    qv::vector<int> result;
    if (loaded && !clipboard.items.empty() && placesAny(*bank, position)
        && dependenciesFit(*this, bank->bank, clipboard))
        result = pasteLoaded(*this, bank, position, clipboard);
    clipboard.freeItems();
    return result;
}

bool X7_Document::smartPastePerfs(X7_PerfClipboard& clipboard, XS_Bank<XS_Perf>* bank, qv::vector<int>& oldPerfs,
                                  qv::vector<int>& newPerfs)
{
    const bool pasted = clipboard.loadAll() && smartPasteLoaded(*this, clipboard, bank, oldPerfs, newPerfs);
    clipboard.freeItems();
    return pasted;
}

qv::vector<int> X7_Document::pasteLives(XS_Bank<XS_Live>* bank, int position, X7_LiveClipboard& clipboard)
{
    if (!bank)
        return {};
    // The slots from the position on, to the bank's end: the clipboard file
    // holds no more live sets than its count.
    qv::vector<int> slots;
    const long long end = static_cast<long long>(bank->items.size());
    for (long long at = position < 0 ? 0 : position; at < end && static_cast<int>(slots.size()) < clipboard.count; ++at)
        slots.push_back(static_cast<int>(at));
    return pasteLivesInto(bank, slots, clipboard);
}

qv::vector<int> X7_Document::pasteLivesInto(XS_Bank<XS_Live>* bank, const qv::vector<int>& slots,
                                            X7_LiveClipboard& clipboard)
{
    qv::vector<int> result;
    if (!bank || std::none_of(slots.begin(), slots.end(), [&](int at) { return bank->at(at) != nullptr; }))
        return result;
    clipboard.loadItems();
    const qv::ptr_vector<XS_Live> loaded(std::move(clipboard.items));
    clipboard.clearDocument();
    if (loaded.empty())
        return result;

    // The k-th live set goes into slots[k] when that is a slot of the bank.
    // When some are left out, the performances that only those call up stay
    // out too, with what only these use, and the room is judged on what the
    // live sets placed bring. A paste that places them all brings every
    // performance copied with them.
    size_t placed = 0;
    std::set<int> calledUp; // Patch values, as the remap compares them
    for (size_t k = 0; k < loaded.size() && k < slots.size(); ++k)
        if (bank->at(slots[k])) {
            ++placed;
            for (const int perf : loaded[k]->userPerfs(model))
                calledUp.insert(perf);
        }
    const bool someLeftOut = placed < loaded.size();

    qv::vector<int> oldPerfs, newPerfs;
    if (XS_Bank<XS_Perf>* perfBank = perfs.findBank(bank->bank); perfBank && clipboard.perfs.count > 0) {
        X7_PerfClipboard& clip = clipboard.perfs;
        bool ok = clip.loadAll() && !clip.items.empty();
        if (ok && someLeftOut)
            keepCalledUp(*this, clip, calledUp);
        // Back in the document they came from, the live sets keep calling up
        // the performances they used that lie in the bank pasted into: only
        // those that are gone or changed since the copy, or lie in another
        // bank, are pasted, and the slots are remapped to them. The file's
        // performances that a pasted live set calls up lie in its own bank:
        // a library never depends on what later sits in the user bank, nor
        // the user bank on a library.
        if (ok && clipboard.source == serial) {
            qv::vector<int> own;
            for (size_t k = 0; k < clip.items.size(); ++k)
                if (holdsAsCopied(*this, *clip.items[k], perfBank->bank))
                    own.push_back(static_cast<int>(k));
            clip.items.deleteItems(own);
        }
        ok = ok && (clip.items.empty() || smartPasteLoaded(*this, clip, perfBank, oldPerfs, newPerfs));
        clip.freeItems();
        if (!ok)
            return result; // nothing pasted: its warning was shown
    }

    for (size_t k = 0; k < loaded.size() && k < slots.size(); ++k) {
        const int at = slots[k];
        XS_Live* slot = bank->at(at);
        if (!slot)
            continue;
        slot->assignFrom(*loaded[k]);
        slot->remapUserPerfs(model, oldPerfs, newPerfs);
        slot->setLocation(bank->bank, at, model);
        result.push_back(slot->contentNumber());
    }
    return result;
}
