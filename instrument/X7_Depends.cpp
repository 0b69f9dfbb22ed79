// The references between the items of a Zodover file: the readers of the
// references a performance or live set holds, their remapping through lists
// of old and new numbers, the collectors of used items and the tables of
// users that X7_Document::calcDepends rebuilds.
#include "instrument/X7_Document.h"


#include <algorithm>

namespace {

// These counts bound the loops below; a wrong one would miss references or ask for places that do
// not exist.
constexpr int kArpSlots = 8;     // arpeggio numbers per part
constexpr int kCtrlSets = 16;    // control sets of the common block and of a part
constexpr int kMseqLanes = 4;    // motion-sequence lanes
constexpr int kMseqSteps = 8;    // steps per lane

// Sorting comes first because std::unique drops only neighbouring equals: {5, 3, 5} becomes {3, 5,
// 5}, then {3, 5}.
void sortUnique(qv::vector<int>& v)
{
    auto& c = v.container();
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
}

// The position of the first occurrence of c in old, or -1.
int firstMatch(const qv::vector<int>& oldIds, int c)
{
    const auto& list = oldIds.container();
    const auto it = std::find(list.begin(), list.end(), c);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Guards both the reading and the remapping of curves, so for the models excluded here the curve
// list is empty and a remap changes nothing.
bool hasCurveReferences(const std::string& model)
{
    return model != "Zodover1" && !XS_Document::IsModelZodoverM(model);
}

// Visits every curve reference place of a performance: read(place) gives the
// content number there (0 for none), write(place, content) stores one.
struct CurvePlace
{
    // The kind decides what the indexes mean. p is the part for Part and MseqPart. a is the
    // control set for Common and Part, the step for SuperKnob, and the lane for MseqPart and
    // MseqAudio. s is the step within a lane, used by the last two kinds only.
    enum Kind { Common, Part, SuperKnob, MseqPart, MseqAudio } kind;
    int p = 0, a = 0, s = 0;
    // Tells apart the two curve places that each motion-sequence step has.
    bool second = false;
};

// Reading and remapping share this walk, so a place that is listed is also a place that gets
// remapped. Inactive parts and lanes are skipped, and what they hold counts as no reference. The
// callback may write curves during the walk, but it must leave alone the active states that steer
// it.
template <class F>
void forEachCurvePlace(const XS_Perf& perf, const std::string& model, F&& f)
{
    for (int c = 0; c < kCtrlSets; ++c)
        f(CurvePlace{CurvePlace::Common, 0, c, 0, false});
    for (int p = 0; p < perf.partCount(); ++p)
        if (perf.isPartActive(p))
            for (int c = 0; c < kCtrlSets; ++c)
                f(CurvePlace{CurvePlace::Part, p, c, 0, false});
    // The super knob has a single row of steps, so the step travels in a: 8 steps with 2 places
    // each give 16 calls.
    if (perf.mseqSuperKnobActive(model))
        for (int s = 0; s < kMseqSteps; ++s)
            for (const bool second : {false, true})
                f(CurvePlace{CurvePlace::SuperKnob, 0, s, 0, second});
    // A lane counts only when both its part and the lane itself are active.
    for (int p = 0; p < perf.partCount(); ++p)
        if (perf.isPartActive(p))
            for (int a = 0; a < kMseqLanes; ++a)
                if (perf.mseqPartActive(p, a, model))
                    for (int s = 0; s < kMseqSteps; ++s)
                        for (const bool second : {false, true})
                            f(CurvePlace{CurvePlace::MseqPart, p, a, s, second});
    for (int a = 0; a < kMseqLanes; ++a)
        if (perf.mseqAudioActive(a, model))
            for (int s = 0; s < kMseqSteps; ++s)
                for (const bool second : {false, true})
                    f(CurvePlace{CurvePlace::MseqAudio, 0, a, s, second});
}

// Must pass the indexes just as forEachCurvePlace fills them and as writeCurve uses them; a new
// kind needs a case in all three.
int readCurve(const XS_Perf& perf, const CurvePlace& at, const std::string& model)
{
    switch (at.kind) {
    case CurvePlace::Common:
        return perf.ctrlSetCurve(at.a, model);
    case CurvePlace::Part:
        return perf.partCtrlSetCurve(at.p, at.a, model);
    case CurvePlace::SuperKnob:
        return perf.mseqSuperKnobCurve(at.a, at.second, model);
    case CurvePlace::MseqPart:
        return perf.mseqPartCurve(at.p, at.a, at.s, at.second, model);
    case CurvePlace::MseqAudio:
        return perf.mseqAudioCurve(at.a, at.s, at.second, model);
    }
    // Callers take values of 0 or less as no reference, so this result is skipped.
    return 0;
}

void writeCurve(XS_Perf& perf, const CurvePlace& at, int content, const std::string& model)
{
    switch (at.kind) {
    case CurvePlace::Common:
        perf.setCtrlSetCurve(at.a, content, model);
        break;
    case CurvePlace::Part:
        perf.setPartCtrlSetCurve(at.p, at.a, content, model);
        break;
    case CurvePlace::SuperKnob:
        perf.setMseqSuperKnobCurve(at.a, at.second, content, model);
        break;
    case CurvePlace::MseqPart:
        perf.setMseqPartCurve(at.p, at.a, at.s, at.second, content, model);
        break;
    case CurvePlace::MseqAudio:
        perf.setMseqAudioCurve(at.a, at.s, at.second, content, model);
        break;
    }
}

// Compares pointers, not contents, and keeps the order in which items first appear. The search is
// linear in the length of the list.
template <class T>
void appendUnique(qv::vector<T*>& list, T* item)
{
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

// The non-empty items of a kind that a list of content numbers names.
template <class T>
qv::vector<T*> collect(const XS_Patches<T>& banks, const qv::vector<int>& contents, const std::string& model)
{
    // A number that finds no item, or finds one without data, is left out, so the result can be
    // shorter than the list of numbers and does not match it by position.
    qv::vector<T*> result;
    for (const int c : contents)
        if (T* item = banks.findPatch(c, model); item && item->hasData())
            appendUnique(result, item);
    return result;
}

// Joins the per-performance lists in order of first use: {A, B} followed by {B, C} gives {A, B,
// C}. A null performance is harmless with the collectors passed below, since each returns an empty
// list for it.
template <class T, class F>
qv::vector<T*> collectAll(const qv::vector<XS_Perf*>& perfs, F&& one)
{
    qv::vector<T*> result;
    for (const XS_Perf* perf : perfs)
        for (T* item : one(perf))
            appendUnique(result, item);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Performance references
// ---------------------------------------------------------------------------

qv::vector<int> XS_Perf::waveforms(const std::string& model) const
{
    qv::vector<int> result;
    if (!hasData())
        return result;
    for (int p = 0; p < partCount(); ++p) {
        // The size test stands before the index, so a part without an entry in partData is skipped
        // and never read. Only AWM2 parts contribute waveforms.
        if (!isPartActive(p) || static_cast<size_t>(p) >= data.partData.size() || !data.partData[size_t(p)].isAWM2())
            continue;
        for (int e = 0; e < elementCount(p); ++e)
            if (const int c = elementWaveform(p, e, model); c > 0)
                result.push_back(c);
    }
    // Several elements may use one waveform; the caller gets each number once, in ascending order.
    sortUnique(result);
    return result;
}

// Looks at 8 slots per active part, so two active parts give at most 16 numbers before duplicates
// are dropped.
qv::vector<int> XS_Perf::userArps(const std::string& model) const
{
    qv::vector<int> result;
    if (!hasData())
        return result;
    for (int p = 0; p < partCount(); ++p)
        if (isPartActive(p))
            for (int r = 0; r < kArpSlots; ++r)
                if (const int c = userArpId(p, r, model); c > 0)
                    result.push_back(c);
    sortUnique(result);
    return result;
}

qv::vector<int> XS_Perf::userCurves(const std::string& model) const
{
    qv::vector<int> result;
    if (!hasData() || !hasCurveReferences(model))
        return result;
    // Collects the raw numbers, repeated ones included; sortUnique below reduces them to one each.
    forEachCurvePlace(*this, model, [&](const CurvePlace& at) {
        if (const int c = readCurve(*this, at, model); c > 0)
            result.push_back(c);
    });
    sortUnique(result);
    return result;
}

// oldIds and newIds are parallel lists. With old {10, 12} and new {20, 22}, a slot holding 12
// matches position 1 and becomes 22. A number missing from oldIds, or whose position has no
// partner in newIds, stays as it is. Each slot is looked up once, so old {1, 2} with new {2, 1}
// swaps the two numbers and does not chain them.
void XS_Perf::remapArps(const std::string& model, const qv::vector<int>& oldIds, const qv::vector<int>& newIds)
{
    if (!hasData())
        return;
    for (int p = 0; p < partCount(); ++p) {
        if (!isPartActive(p))
            continue;
        for (int r = 0; r < kArpSlots; ++r) {
            const int c = userArpId(p, r, model);
            if (c <= 0)
                continue;
            const int k = firstMatch(oldIds, c);
            if (k >= 0 && static_cast<size_t>(k) < newIds.size())
                setUserArpId(p, r, newIds[size_t(k)], model);
        }
    }
}

// Follows the same list rules as remapArps, over the places that userCurves reads.
void XS_Perf::remapCurves(const std::string& model, const qv::vector<int>& oldIds, const qv::vector<int>& newIds)
{
    if (!hasData() || !hasCurveReferences(model))
        return;
    forEachCurvePlace(*this, model, [&](const CurvePlace& at) {
        const int c = readCurve(*this, at, model);
        if (c <= 0)
            return;
        const int k = firstMatch(oldIds, c);
        if (k >= 0 && static_cast<size_t>(k) < newIds.size())
            writeCurve(*this, at, newIds[size_t(k)], model);
    });
}

void XS_Perf::updateWaveformInfo(const std::string& model)
{
    // A performance without its data has no references to list: its entry
    // keeps the list it was read with, to go with the data when that is put
    // back.
    if (dataMissing())
        return;
    // Replaces the entry's whole list. A performance that has no data, yet is not marked as
    // missing it, gets an empty one.
    const qv::vector<int> list = waveforms(model);
    entry.references.assign(list.begin(), list.end());
}

// ---------------------------------------------------------------------------
// Live-set references
// ---------------------------------------------------------------------------

bool XS_Live::IsPerfReference(int perf, const std::string& model)
{
    // The value packs the program in its low 8 bits and the bank above them: 0x402805 is bank
    // 0x4028, program 5. Both models have a gap between their two ranges, so 0x4025 to 0x4027 name
    // no performance of the file here.
    const int bank = (perf >> 8) & 0xFFFF;
    if (XS_Document::IsModelZodoverM(model))
        return (bank >= 0x4200 && bank <= 0x4204) || (bank >= 0x4208 && bank <= 0x4257);
    return (bank >= 0x4020 && bank <= 0x4024) || (bank >= 0x4028 && bank <= 0x404F);
}

// Returns the packed bank and program values as the slots store them, not content numbers;
// livePerfs and perfLives rely on that form.
qv::vector<int> XS_Live::userPerfs(const std::string& model) const
{
    qv::vector<int> result;
    if (!hasData())
        return result;
    for (const XS_DLST::Page& page : data.pages)
        for (const XS_DLST::Slot& slot : page.slots)
            if (IsPerfReference(slot.perf, model))
                result.push_back(slot.perf);
    sortUnique(result);
    return result;
}

// Both lists hold packed values like those of userPerfs. Moving 0x402000 to 0x402103 changes bank
// and program together, since the whole value is replaced.
void XS_Live::remapUserPerfs(const std::string& model, const qv::vector<int>& oldPerfs,
                             const qv::vector<int>& newPerfs)
{
    if (!hasData())
        return;
    for (XS_DLST::Page& page : data.pages)
        for (XS_DLST::Slot& slot : page.slots) {
            // Slots that point outside the file's banks are left alone, even if oldPerfs happens
            // to contain their value.
            if (!IsPerfReference(slot.perf, model))
                continue;
            const int k = firstMatch(oldPerfs, slot.perf);
            if (k >= 0 && static_cast<size_t>(k) < newPerfs.size())
                slot.perf = newPerfs[size_t(k)];
        }
}

// ---------------------------------------------------------------------------
// Collectors
// ---------------------------------------------------------------------------

qv::vector<XS_Arp*> X7_Document::perfArps(const XS_Perf* perf) const
{
    // Turns the numbers into items of this document; numbers without a filled item vanish here,
    // while calcDepends still records them.
    return perf ? collect(arps, perf->userArps(model), model) : qv::vector<XS_Arp*>();
}

qv::vector<XS_Curve*> X7_Document::perfCurves(const XS_Perf* perf) const
{
    return perf ? collect(curves, perf->userCurves(model), model) : qv::vector<XS_Curve*>();
}

qv::vector<XS_Wave*> X7_Document::perfWaves(const XS_Perf* perf) const
{
    return perf ? collect(waves, perf->waveforms(model), model) : qv::vector<XS_Wave*>();
}

qv::vector<XS_Arp*> X7_Document::perfsArps(const qv::vector<XS_Perf*>& list) const
{
    return collectAll<XS_Arp>(list, [this](const XS_Perf* p) { return perfArps(p); });
}

qv::vector<XS_Curve*> X7_Document::perfsCurves(const qv::vector<XS_Perf*>& list) const
{
    return collectAll<XS_Curve>(list, [this](const XS_Perf* p) { return perfCurves(p); });
}

qv::vector<XS_Wave*> X7_Document::perfsWaves(const qv::vector<XS_Perf*>& list) const
{
    return collectAll<XS_Wave>(list, [this](const XS_Perf* p) { return perfWaves(p); });
}

XS_Morph* X7_Document::perfMorph(const XS_Perf* perf) const
{
    // A morph belongs to the performance with the same content number. Items already made are
    // compared by the number they hold now, which may differ from that of their slot, and made()
    // avoids creating blanks during the search.
    if (!perf)
        return nullptr;
    const int content = perf->contentNumber();
    for (XS_Bank<XS_Morph>* b : morphs)
        for (size_t i = 0; i < b->items.size(); ++i)
            if (XS_Morph* m = b->items.made(i); m && m->contentNumber() == content)
                return m;
    // A blank slot not made yet holds the number of its own place.
    return morphs.findPatch(content, model);
}

qv::vector<XS_Morph*> X7_Document::perfsMorphs(const qv::vector<XS_Perf*>& list) const
{
    qv::vector<XS_Morph*> result;
    // Unlike the other collectors, this keeps one entry per performance, null and repeated ones
    // included, so result[i] belongs to list[i].
    for (const XS_Perf* perf : list)
        result.push_back(perfMorph(perf));
    return result;
}

qv::vector<XS_Perf*> X7_Document::livePerfs(const XS_Live* live) const
{
    qv::vector<XS_Perf*> result;
    if (!live)
        return result;
    // Each packed value is turned into a file bank and an index within it. Unknown banks, absent
    // items and items without data are dropped, so the result may be shorter than the list of
    // values.
    for (const int value : live->userPerfs(model)) {
        const Patch patch(static_cast<uint32_t>(value));
        const XS_Bank<XS_Perf>* bank = perfs.findBank(XS_Perf::BankOfPatch(patch, model));
        if (!bank)
            continue;
        if (XS_Perf* perf = bank->at(XS_Perf::IndexOfPatch(patch, model)); perf && perf->hasData())
            appendUnique(result, perf);
    }
    return result;
}

qv::vector<XS_Perf*> X7_Document::livesPerfs(const qv::vector<XS_Live*>& list) const
{
    qv::vector<XS_Perf*> result;
    for (const XS_Live* live : list)
        for (XS_Perf* perf : livePerfs(live))
            appendUnique(result, perf);
    return result;
}

// ---------------------------------------------------------------------------
// Dependency tables
// ---------------------------------------------------------------------------

void X7_Document::clearDepends()
{
    // The tables hold pointers to the document's items, so they must not be used after those items
    // are destroyed.
    wavePerfs.clear();
    arpPerfs.clear();
    curvePerfs.clear();
    perfLives.clear();
}

void X7_Document::calcDepends()
{
    // Returns before clearing, so an import source keeps its tables untouched.
    if (importSource)
        return;
    clearDepends();
    for (XS_Bank<XS_Perf>* b : perfs)
        for (XS_Perf* perf : b->filled()) {
            // The lists hold no duplicates, so a performance using waveform 7 in three elements is
            // entered once under 7. A number gets its entry whether or not an item with it exists.
            for (const int c : perf->waveforms(model))
                wavePerfs[c].push_back(perf);
            for (const int c : perf->userArps(model))
                arpPerfs[c].push_back(perf);
            for (const int c : perf->userCurves(model))
                curvePerfs[c].push_back(perf);
        }
    for (XS_Bank<XS_Live>* b : lives)
        for (XS_Live* live : b->filled()) {
            // Keyed by the packed bank and program value, unlike the three tables above, which use
            // content numbers.
            for (const int value : live->userPerfs(model))
                perfLives[value].push_back(live);
        }
}
