// The records of the clipboard files and the performance and live-set
// clipboards.
#include "instrument/XS_Clipboard.h"

#include "instrument/X7_Document.h"

#include "core/Formatter.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <string>
#include <vector>

namespace XS_ClipboardRecord {

// The write overloads pass the same kModel for every kind. Arpeggios and curves store it at the
// head of their record, which is why their reading needs no model argument.
void write(const XS_Perf& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Wave& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Keybank& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Morph& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Arp& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Curve& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Live& item, Archive& archive) { item.toClipboard(kModel, archive); }

// Reports success whatever was read; only the waveform and keybank overloads pass on a verdict of
// their own.
bool read(XS_Perf& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}
bool read(XS_Wave& item, Archive& archive) { return item.fromClipboard(archive); }
bool read(XS_Keybank& item, Archive& archive) { return item.fromClipboard(archive); }
bool read(XS_Morph& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}
// fromClipboard returns nothing for an arpeggio or a curve, so there is no failure to report here.
bool read(XS_Arp& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}
bool read(XS_Curve& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}
bool read(XS_Live& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}

void outOfMemory(bool copying)
{
    // Without an error box set, the failure passes without a message.
    if (Document::errorBox)
        Document::errorBox(copying ? "Copy error: Out of memory" : "Paste error: Out of memory", "");
}

} // namespace XS_ClipboardRecord

namespace {

// Drops null and empty items and keeps the order of the rest. The result holds the same pointers
// as the list, not copies.
template <class T>
qv::vector<T*> withData(const qv::vector<T*>& list)
{
    qv::vector<T*> result;
    for (T* item : list)
        if (item && item->hasData())
            result.push_back(item);
    return result;
}

// The items to copy that lost their data in a damaged file, in the words of
// the refusal: "1 of 2 have lost their data" of the items copied, "1 of 3
// waveforms they use have lost their keybanks" of those that go with them.
class LostData
{
public:
    // `items` names the kind of the items that go with those copied; null
    // for the copied ones.
    template <class T, class Lost>
    void count(const qv::vector<T*>& list, const char* items, const char* what, Lost lost)
    {
        int n = 0;
        int total = 0;
        for (const T* item : list) {
            // Null entries count neither as lost nor in the total: a good item, a null and a
            // damaged item give "1 of 2".
            if (!item)
                continue;
            ++total;
            n += lost(*item) ? 1 : 0;
        }
        // Adding no phrase for a count of zero lets refuse take an empty list to mean that nothing
        // was lost.
        if (n == 0)
            return;
        m_losses.push_back(items ? qv::sprintf("%d of %d %s they use %s", n, total, items, what)
                                 : qv::sprintf("%d of %d %s", n, total, what));
    }

    // When something was lost: tells "The <items> were not <done>: ..."
    // under the title, and returns true.
    bool refuse(const char* items, const char* title, const char* done = "copied") const
    {
        if (m_losses.empty())
            return false;
        const std::string message = qv::sprintf("The %s were not %s: ", items, done) + qx<char>::join_list(m_losses);
        if (X7_Document::warningBox)
            X7_Document::warningBox(message, title);
        // The answer is true even when no warning box is set, so the copy is still stopped, only
        // without a message.
        return true;
    }

private:
    // One phrase for each count that found a loss, in the order the counts were made; refuse joins
    // them into one message.
    std::vector<std::string> m_losses;
};

constexpr const char* kDataLost = "have lost their data";

void countLost(LostData& lost, const qv::vector<XS_Perf*>& list, const char* items)
{
    lost.count(list, items, kDataLost, [](const XS_Perf& perf) { return perf.dataMissing(); });
}

void countLost(LostData& lost, const qv::vector<XS_Live*>& list, const char* items)
{
    lost.count(list, items, kDataLost, [](const XS_Live& live) { return live.dataMissing(); });
}

void countLost(LostData& lost, const qv::vector<XS_Morph*>& list, const char* items)
{
    // A Smart Morph item has two data parts; losing either or both counts it once.
    lost.count(list, items, kDataLost, [](const XS_Morph& m) { return m.dataMissing() || m.data2Missing(); });
}

void countLost(LostData& lost, const qv::vector<XS_Arp*>& list, const char* items)
{
    lost.count(list, items, kDataLost, [](const XS_Arp& arp) { return arp.dataMissing(); });
}

void countLost(LostData& lost, const qv::vector<XS_Curve*>& list, const char* items)
{
    lost.count(list, items, kDataLost, [](const XS_Curve& curve) { return curve.dataMissing(); });
}

// A keybank carries a flag for its loss, where the other kinds are asked through a method.
void countLost(LostData& lost, const qv::vector<XS_Keybank*>& list, const char* items)
{
    lost.count(list, items, "have lost their sample data", [](const XS_Keybank& k) { return k.sampleDataMissing; });
}

void countLost(LostData& lost, const qv::vector<XS_Wave*>& list, const char* items)
{
    // Two separate counts, so a waveform that lost some keybanks and also the sample data of
    // others appears in both phrases.
    lost.count(list, items, "have lost their keybanks", [](const XS_Wave& wave) { return wave.recordsLost(); });
    lost.count(list, items, "have lost the sample data of their keybanks", [](const XS_Wave& wave) {
        // One keybank without its sample data is enough to count the waveform; null keybanks are
        // passed over.
        return std::any_of(wave.data.keybanks.begin(), wave.data.keybanks.end(),
                           [](const XS_Keybank* k) { return k && k->sampleDataMissing; });
    });
}

// What the performances take along into a copy.
void countWhatTheyUse(LostData& lost, const qv::vector<XS_Perf*>& perfs, const X7_Document& document)
{
    countLost(lost, document.perfsWaves(perfs), "waveforms");
    // Filtered just as copyPerfs filters them for writing, so that the total in the message is the
    // number of items that would be copied.
    countLost(lost, withData(document.perfsMorphs(perfs)), "Smart Morph items");
    countLost(lost, document.perfsArps(perfs), "arpeggios");
    countLost(lost, document.perfsCurves(perfs), "curves");
}

// Counts only the listed items themselves. The null passed on picks the wording "1 of 2 have lost
// their data", without "they use".
template <class T>
bool refused(const qv::vector<T*>& list, const char* items, const char* title, const char* done = "copied")
{
    LostData lost;
    countLost(lost, list, nullptr);
    return lost.refuse(items, title, done);
}

} // namespace

// Looks at the performances alone; copyPerfs also checks the waveforms, Smart Morph items,
// arpeggios and curves that go with them.
bool XS_CopyRefused(const qv::vector<XS_Perf*>& items)
{
    return refused(items, "performances", "Copy Performances");
}

bool XS_CopyRefused(const qv::vector<XS_Wave*>& items) { return refused(items, "waveforms", "Copy Waveforms"); }

// The same check as for copying waveforms; only the title and the verb of the message differ.
bool XS_MergeRefused(const qv::vector<XS_Wave*>& items)
{
    return refused(items, "waveforms", "Merge Waveforms", "merged");
}

bool XS_CopyRefused(const qv::vector<XS_Keybank*>& items) { return refused(items, "keybanks", "Copy Keybanks"); }

bool XS_CopyRefused(const qv::vector<XS_Morph*>& items)
{
    return refused(items, "Smart Morph items", "Copy Smart Morph Items");
}

bool XS_CopyRefused(const qv::vector<XS_Arp*>& items) { return refused(items, "arpeggios", "Copy Arpeggios"); }

bool XS_CopyRefused(const qv::vector<XS_Curve*>& items) { return refused(items, "curves", "Copy Curves"); }

bool XS_CopyRefused(const qv::vector<XS_Live*>& items) { return refused(items, "live sets", "Copy Live Sets"); }

// Checks the performances and everything they use before writing anything, so a refusal leaves all
// five clipboards as they were. Returns false both for a refusal and for a failed write.
bool X7_PerfClipboard::copyPerfs(const qv::vector<XS_Perf*>& list, const X7_Document& document)
{
    LostData lost;
    countLost(lost, list, nullptr);
    countWhatTheyUse(lost, list, document);
    if (lost.refuse("performances", "Copy Performances"))
        return false;

    const std::string& v = document.version;
    bool ok = toClipboard(v, list);
    // The call stands before `&& ok` so that it runs even after an earlier failure. With the order
    // turned round, a failed write of the performances would skip the waveforms and leave those of
    // an earlier copy beside them.
    ok = waves.toClipboard(v, document.perfsWaves(list)) && ok;
    ok = morphs.toClipboard(v, withData(document.perfsMorphs(list))) && ok;
    ok = arps.toClipboard(v, document.perfsArps(list)) && ok;
    ok = curves.toClipboard(v, document.perfsCurves(list)) && ok;
    return ok;
}

namespace {

// An empty clipboard reads as nothing to paste, not as a failure.
template <class T>
bool loadOrEmpty(XS_ItemClipboard<T>& clipboard)
{
    // The count is tested first, so loadItems is not called for an empty clipboard and its result
    // cannot fail the whole load.
    return clipboard.count < 1 || clipboard.loadItems();
}

} // namespace

// Loads the performances and the four kinds that go with them, starting from cleared clipboards. A
// kind that fails does not keep the later ones from loading, so after a false result some may
// still hold items; freeItems clears them.
bool X7_PerfClipboard::loadAll()
{
    freeItems();
    // This object is itself the clipboard of the performances; the other four kinds are its
    // members.
    bool ok = loadOrEmpty<XS_Perf>(*this);
    ok = loadOrEmpty(waves) && ok;
    ok = loadOrEmpty(morphs) && ok;
    ok = loadOrEmpty(arps) && ok;
    ok = loadOrEmpty(curves) && ok;
    return ok;
}

// Clears all five clipboards together, so that no waveforms or curves of one load stay behind for
// the performances of the next.
void X7_PerfClipboard::freeItems()
{
    clearDocument();
    waves.clearDocument();
    morphs.clearDocument();
    arps.clearDocument();
    curves.clearDocument();
}

// Works at three levels: the live sets, the performances they use, and what those performances use
// in turn. All are checked before the first write, so damage at any level stops the whole copy
// with one message.
bool X7_LiveClipboard::copyLives(const qv::vector<XS_Live*>& list, const X7_Document& document)
{
    LostData lost;
    countLost(lost, list, nullptr);
    // The same list serves the check and the copy, so what was checked is what gets written.
    const qv::vector<XS_Perf*> used = document.livesPerfs(list);
    countLost(lost, used, "performances");
    countWhatTheyUse(lost, used, document);
    if (lost.refuse("live sets", "Copy Live Sets"))
        return false;

    // Set only once the check has passed: after a refusal it still belongs to the content copied
    // earlier.
    source = document.serial;
    bool ok = toClipboard(document.version, list);
    // copyPerfs checks the same performances again; having just passed here, they bring up no
    // second warning. It runs even when writing the live sets failed.
    ok = perfs.copyPerfs(used, document) && ok;
    return ok;
}
