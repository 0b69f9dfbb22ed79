// Pasting copied performances together with everything they use (waveforms,
// arpeggios, curves and smart morphs) and copied live sets together with
// their performances. The room of every kind is checked before anything is
// written, so a paste either lands whole or leaves the document as it was:
// a performance pasted with some of its dependencies missing would keep the
// source's numbers and name unrelated items of this document.
#include "instrument/X7_Document.h"

#include "instrument/XS_Clipboard.h"

#include <algorithm>
#include <memory>

namespace {

template <class T>
qv::vector<T*> listOf(const qv::ptr_vector<T>& items)
{
    qv::vector<T*> list;
    for (T* item : items)
        list.push_back(item);
    return list;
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

} // namespace

qv::vector<int> X7_Document::pastePerfs(XS_Bank<XS_Perf>* bank, int position, X7_PerfClipboard& clipboard)
{
    if (!bank)
        return {};
    // A clipboard file that cannot be read pastes nothing: its items would
    // be missing from the remap of the performances.
    const bool loaded = clipboard.loadAll();
    qv::vector<int> result;
    if (loaded && !clipboard.items.empty() && dependenciesFit(*this, bank->bank, clipboard))
        result = pasteLoaded(*this, bank, position, clipboard);
    clipboard.freeItems();
    return result;
}

bool X7_Document::smartPastePerfs(X7_PerfClipboard& clipboard, XS_Bank<XS_Perf>* bank, qv::vector<int>& oldPerfs,
                                  qv::vector<int>& newPerfs)
{
    const int n = clipboard.loadAll() ? static_cast<int>(clipboard.items.size()) : 0;
    bool pasted = false;
    if (n > 0) {
        XS_Bank<XS_Perf>* target = findPasteBank(bank, n);
        if (!target) {
            pasteBankWithWarning(bank, n); // its warning
        } else if (dependenciesFit(*this, target->bank, clipboard)) {
            if (target != bank)
                pasteBankWithWarning(bank, n); // the redirect warning
            for (const XS_Perf* perf : clipboard.items)
                oldPerfs.push_back(static_cast<int>(XS_Perf::Id_to_Patch(perf->contentNumber(), model).value));
            const qv::vector<int> patches = pasteLoaded(*this, target, firstAfterLast(*target), clipboard);
            newPerfs.insert(newPerfs.end(), patches.begin(), patches.end());
            pasted = true;
        }
    }
    clipboard.freeItems();
    return pasted;
}

qv::vector<int> X7_Document::pasteLives(XS_Bank<XS_Live>* bank, int position, X7_LiveClipboard& clipboard)
{
    qv::vector<int> result;
    if (!bank)
        return result;
    clipboard.loadItems();
    const qv::ptr_vector<XS_Live> loaded(std::move(clipboard.items));
    clipboard.clearDocument();
    if (loaded.empty())
        return result;

    qv::vector<int> oldPerfs, newPerfs;
    if (clipboard.perfs.count > 0) {
        XS_Bank<XS_Perf>* perfBank = perfs.findBank(bank->bank);
        if (perfBank && !smartPastePerfs(clipboard.perfs, perfBank, oldPerfs, newPerfs))
            return result; // nothing pasted: its warning was shown
    }

    long long i = position < 0 ? 0 : position;
    for (const XS_Live* source : loaded) {
        XS_Live* slot = bank->at(i);
        const long long at = i++;
        if (!slot)
            continue;
        slot->assignFrom(*source);
        slot->remapUserPerfs(model, oldPerfs, newPerfs);
        slot->setLocation(bank->bank, static_cast<int>(at), model);
        result.push_back(slot->contentNumber());
    }
    return result;
}
