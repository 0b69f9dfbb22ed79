// What a damaged file keeps for its repair. A chunk the document does not
// read (its id damaged, or listed a second time) is kept as read. When the
// file also lacks standard chunks that its items need, that kept chunk may
// well be one of them: once its id is put back, its items pair by position
// with the items the file lists. A store therefore writes the document so
// that this pairing still holds (the chunks the file lacked are left out
// while they would hold nothing of the document's own). Once the document
// no longer lines up with what the file keeps, a save into a file writes a
// whole file: without the kept chunks and without what lost its data with
// them. The window asks before it writes any file then, saying what that
// file leaves out, and never writes over the damaged file; once such a file
// is the document's own, the document shows what that file holds.
#include "instrument/X7_Document.h"

#include "core/Archive.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

bool isStandardChunk(const std::string& id)
{
    const auto& ids = XS_Document::StandardChunkIds;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The entry that carries an item's kept tag.
template <class T>
auto& taggedEntry(T& item)
{
    return item.entry;
}
const XS_Entry& taggedEntry(const XS_Wave& wave) { return wave.waveEntry; }
XS_Entry& taggedEntry(XS_Wave& wave) { return wave.waveEntry; }

// One item in a layout: which item of the file it is (0 for one made since)
// and whether it is without its data.
std::string mark(const XS_KeptTag& tag, bool lost)
{
    return std::to_string(tag.value()) + (lost ? "K," : "O,");
}

// The marks of the non-empty items of the banks in the order a store
// writes them.
template <class T, class Lost>
std::string marksOf(const XS_Patches<T>& banks, Lost lost)
{
    std::string out;
    for (const XS_Bank<T>* bank : banks)
        for (const T* item : bank->filled())
            out += mark(taggedEntry(*item).keptTag, lost(*item));
    return out;
}

// A waveform's mark and, in brackets, those of its keybanks in order and
// the size of the sample data it keeps for records that were not found.
std::string waveMarks(const XS_Patches<XS_Wave>& waves)
{
    std::string out;
    for (const XS_Bank<XS_Wave>* bank : waves)
        for (const XS_Wave* wave : bank->filled()) {
            out += mark(wave->waveEntry.keptTag, wave->keybanksMissing()) + "[";
            for (const XS_Keybank* k : wave->data.keybanks)
                out += mark(k->keptTag, k->sampleDataMissing);
            out += std::to_string(wave->data.unclaimedImages.size()) + ":" +
                   std::to_string(wave->data.unclaimedImageCount) + "],";
        }
    return out;
}

// The kind of items whose entries or data a standard chunk holds.
std::string kindOfChunk(const std::string& id)
{
    static const std::map<std::string, std::string> kinds = {
        {"PFM", "perfs"}, {"WFM", "waves"},  {"WIM", "waves"}, {"SOM", "morphs"},
        {"SPG", "morphs"}, {"ARP", "arps"}, {"CRV", "curves"}, {"LST", "lives"},
    };
    const auto it = id.size() == 4 ? kinds.find(id.substr(1)) : kinds.end();
    return it != kinds.end() ? it->second : std::string();
}

// The tag of the non-empty item at each slot of the banks.
template <class T>
void tagsBySlot(const XS_Patches<T>& banks, std::map<int, uint32_t>& out)
{
    for (const XS_Bank<T>* bank : banks)
        for (const T* item : bank->filled())
            out[item->contentNumber()] = taggedEntry(*item).keptTag.value();
}

// Numbers every non-empty item of the banks from `next` on.
template <class T>
void numberItems(XS_Patches<T>& banks, uint32_t& next)
{
    for (XS_Bank<T>* bank : banks)
        for (T* item : bank->filled())
            taggedEntry(*item).keptTag.set(++next);
}

// The chunks in the standard order; others after them as they are.
template <class List>
void inStandardOrder(List& chunks)
{
    const auto rank = [](const XS_Chunk* chunk) {
        const auto& ids = XS_Document::StandardChunkIds;
        return std::find(ids.begin(), ids.end(), chunk->id) - ids.begin();
    };
    std::stable_sort(chunks.begin(), chunks.end(),
                     [&](const XS_Chunk* a, const XS_Chunk* b) { return rank(a) < rank(b); });
}

} // namespace

// What the undo snapshots of a bound document keep beside what its store
// writes: which standard chunks its file gave, and which item of that file
// each item and keybank is, by kind and slot, with the marks of what the
// waveforms and keybanks lost.
struct X7_Document::KeptState : Document::SnapshotState
{
    std::map<std::string, bool> found;
    // Per kind but waveforms, the tag of the item at each slot.
    std::map<std::string, std::map<int, uint32_t>> tags;
    struct Wave
    {
        uint32_t tag = 0;
        bool recordsMissing = false;
        std::vector<std::pair<uint32_t, bool>> keybanks; // tag, sample data missing
    };
    std::map<int, Wave> waves;
};

bool X7_Document::keepsChunkAsRead(const std::string& id) const
{
    return !isStandardChunk(id);
}

bool X7_Document::writesChunk(const XS_Chunk& chunk) const
{
    if (chunk.keptAsRead)
        return m_writesKept && XS_Document::writesChunk(chunk);
    if (m_bound.count(chunk.id))
        return m_writesBound;
    return true;
}

void X7_Document::bindToKeptChunks()
{
    m_bound.clear();
    m_boundLayout.clear();
    m_boundCalls.clear();
    m_boundOrders.clear();
    m_boundLibraries.clear();
    if (!holdsChunksKeptAsRead())
        return;
    for (const std::string& id : StandardChunkIds)
        if (const XS_Chunk* chunk = findChunk(id); chunk && !chunk->found)
            m_bound.insert(id);
    if (m_bound.empty())
        return;
    // Every item and keybank the file gave is told apart from the others
    // and from those made since, whatever their names and lengths.
    uint32_t next = 0;
    numberItems(perfs, next);
    numberItems(waves, next);
    numberItems(morphs, next);
    numberItems(arps, next);
    numberItems(curves, next);
    numberItems(lives, next);
    for (const XS_Bank<XS_Wave>* bank : waves)
        for (const XS_Wave* wave : bank->filled())
            for (XS_Keybank* k : wave->data.keybanks)
                k->keptTag.set(++next);
    m_boundLayout = keptLayout();
    // The slots that kept items may call up: those of the waveforms,
    // arpeggios and curves of the library whose performances lost their
    // data, or of any bank (see lostPlayers), whether they hold an item or
    // not: a kept item calls up whatever its slot holds.
    const LostPlayers lost = lostPlayers();
    m_callsAnyBank = lost.mayPlayAny();
    m_calledBanks = lost.banks;
    m_boundCalls = boundCalls();
    keepStoreOrders();
}

void X7_Document::keepStoreOrders()
{
    m_boundOrders.clear();
    m_boundLibraries.clear();
    m_boundCounter = storeCounterRead;
    // Orders are counts: taken unsigned, the header word one above the
    // last.
    const auto order = [](int32_t value) { return static_cast<int64_t>(static_cast<uint32_t>(value)); };
    m_boundTopOrder = std::max<int64_t>(order(storeCounterRead) - 1, topKeptOrder());
    const auto keep = [&](const XS_Entry& tagged, const XS_Entry& second) {
        m_boundOrders[tagged.keptTag.value()] = {tagged.storeOrderRead, second.storeOrderRead};
        m_boundTopOrder = std::max({m_boundTopOrder, order(tagged.storeOrderRead), order(second.storeOrderRead)});
    };
    const auto keepAll = [&](const auto& banks) {
        for (const auto* bank : banks)
            for (const auto* item : bank->filled())
                keep(item->entry, item->entry);
    };
    keepAll(perfs);
    keepAll(arps);
    keepAll(curves);
    keepAll(lives);
    for (const XS_Bank<XS_Morph>* bank : morphs)
        for (const XS_Morph* m : bank->filled())
            keep(m->entry, m->entry2);
    for (const XS_Bank<XS_Wave>* bank : waves)
        for (const XS_Wave* wave : bank->filled())
            keep(wave->waveEntry, wave->imageEntry);

    // The library records of a backup, beside the totals of the items the
    // document knows of them.
    if (!isBackup())
        return;
    const LibraryTotals totals = libraryTotals();
    for (size_t slot = 0; slot < libraryInfos.size(); ++slot) {
        const LibraryInfo& info = *libraryInfos[slot];
        if (!info.read)
            continue;
        const int bank = static_cast<int>(slot) + 2;
        BoundLibrary& bound = m_boundLibraries[bank];
        if (const auto at = totals.data.find(bank); at != totals.data.end())
            bound.dataTotal = at->second;
        if (const auto at = totals.image.find(bank); at != totals.image.end())
            bound.imageTotal = at->second;
        bound.dataSize = info.dataSizeRead;
        bound.imageSize = info.imageSizeRead;
        bound.favFlags = info.favFlagsRead;
        bound.name = info.nameRead;
    }
}

int64_t X7_Document::topKeptOrder() const
{
    // The entries of a kept chunk whose items are entries, as far as they
    // read as such.
    int64_t top = 0;
    if (!HasStoreOrder(model))
        return top;
    for (const XS_Chunk* chunk : chunks) {
        if (!chunk->keptAsRead || chunk->asRead.size() < 12)
            continue;
        Archive archive;
        archive.openBufferRead(chunk->asRead);
        archive.seek(8);
        const long long count = archive.readValue_BE(4);
        for (long long i = 0; i < count && archive.pos() + 8 <= archive.size(); ++i) {
            if (archive.readText(4) != "Entr")
                break;
            XS_Entry entry;
            entry.fromArchive(model, archive);
            top = std::max<int64_t>(top, static_cast<uint32_t>(entry.storeOrderRead));
        }
    }
    return top;
}

std::map<std::string, std::map<int, uint32_t>> X7_Document::boundCalls() const
{
    auto out = calledItems();
    for (auto& [kind, slots] : out)
        if (kind != "perfs" && !m_callsAnyBank)
            std::erase_if(slots, [this](const auto& slot) {
                return m_calledBanks.count(static_cast<int>(static_cast<uint32_t>(slot.first) >> 16)) == 0;
            });
    return out;
}

std::string X7_Document::keptLayout() const
{
    std::set<std::string> kinds;
    for (const std::string& id : m_bound)
        kinds.insert(kindOfChunk(id));
    std::string out;
    for (const std::string& kind : kinds) {
        out += kind + "|";
        if (kind == "perfs") {
            out += marksOf(perfs, [](const XS_Perf& p) { return p.dataMissing(); });
        } else if (kind == "lives") {
            out += marksOf(lives, [](const XS_Live& l) { return l.dataMissing(); });
        } else if (kind == "arps") {
            out += marksOf(arps, [](const XS_Arp& a) { return a.dataMissing(); });
        } else if (kind == "curves") {
            out += marksOf(curves, [](const XS_Curve& c) { return c.dataMissing(); });
        } else if (kind == "morphs") {
            // In the order a store writes them.
            for (const XS_Morph* m : storedMorphs())
                out += mark(m->entry.keptTag, m->dataMissing()) + (m->data2Missing() ? "K," : "O,");
        } else if (kind == "waves") {
            out += waveMarks(waves);
        }
        out += ";";
    }
    return out;
}

std::map<std::string, std::map<int, uint32_t>> X7_Document::calledItems() const
{
    // Performances whose data is kept call up waveforms, arpeggios and
    // curves by slot; live sets call up performances. Their references
    // follow no move, deletion or replacement of what they call up.
    std::map<std::string, std::map<int, uint32_t>> out;
    if (m_bound.count("DPFM") || m_bound.count("EPFM")) {
        tagsBySlot(waves, out["waves"]);
        tagsBySlot(arps, out["arps"]);
        tagsBySlot(curves, out["curves"]);
    }
    if (m_bound.count("DLST") || m_bound.count("ELST"))
        tagsBySlot(perfs, out["perfs"]);
    return out;
}

bool X7_Document::keptChunksLineUp() const
{
    if (m_bound.empty())
        return true;
    if (keptLayout() != m_boundLayout)
        return false;
    // Each slot that a kept item may call up holds the item it held when
    // the file was opened (renamed or edited, but not another one), or is
    // empty still.
    return boundCalls() == m_boundCalls;
}

std::unique_ptr<Document::SnapshotState> X7_Document::snapshotState() const
{
    if (m_bound.empty())
        return nullptr;
    auto state = std::make_unique<KeptState>();
    for (const std::string& id : StandardChunkIds)
        if (const XS_Chunk* chunk = findChunk(id))
            state->found[id] = chunk->found;
    tagsBySlot(perfs, state->tags["perfs"]);
    tagsBySlot(morphs, state->tags["morphs"]);
    tagsBySlot(arps, state->tags["arps"]);
    tagsBySlot(curves, state->tags["curves"]);
    tagsBySlot(lives, state->tags["lives"]);
    for (const XS_Bank<XS_Wave>* bank : waves)
        for (const XS_Wave* wave : bank->filled()) {
            KeptState::Wave& kept = state->waves[wave->contentNumber()];
            kept.tag = wave->waveEntry.keptTag.value();
            kept.recordsMissing = wave->data.recordsMissing;
            for (const XS_Keybank* k : wave->data.keybanks)
                kept.keybanks.emplace_back(k->keptTag.value(), k->sampleDataMissing);
        }
    return state;
}

namespace {

// Gives the items of the banks the tags that the state keeps for their kind.
template <class T>
void retag(XS_Patches<T>& banks, const std::map<std::string, std::map<int, uint32_t>>& tags, const char* kind,
           const std::string& model)
{
    if (const auto ofKind = tags.find(kind); ofKind != tags.end())
        for (const auto& [slot, tag] : ofKind->second)
            if (T* item = banks.findPatch(slot, model); item && item->hasData())
                taggedEntry(*item).keptTag.set(tag);
}

} // namespace

void X7_Document::snapshotReloaded(const SnapshotState* snapshot)
{
    // The snapshot holds the document's own store: a chunk its file lacked
    // may be written there, and a keybank without its sample data read as
    // one without frames. What the file gave, and which of its items each
    // item is, come back as they were.
    // Once the document's file is a whole one, the reload has dropped what
    // the damaged file kept (loadDocument), and nothing of it comes back.
    const auto* state = dynamic_cast<const KeptState*>(snapshot);
    if (!state || m_leftItsDamagedFile)
        return;
    for (const auto& [id, found] : state->found)
        if (XS_Chunk* chunk = findChunk(id))
            chunk->found = found;
    retag(perfs, state->tags, "perfs", model);
    retag(morphs, state->tags, "morphs", model);
    retag(arps, state->tags, "arps", model);
    retag(curves, state->tags, "curves", model);
    retag(lives, state->tags, "lives", model);
    for (const auto& [slot, kept] : state->waves) {
        XS_Wave* wave = waves.findPatch(slot, model);
        if (!wave || !wave->hasData() || wave->data.keybanks.size() != kept.keybanks.size())
            continue;
        wave->waveEntry.keptTag.set(kept.tag);
        wave->data.recordsMissing = kept.recordsMissing;
        for (size_t i = 0; i < kept.keybanks.size(); ++i) {
            wave->data.keybanks[i]->keptTag.set(kept.keybanks[i].first);
            wave->data.keybanks[i]->sampleDataMissing = kept.keybanks[i].second;
        }
    }
}

std::string X7_Document::whyNotWrittenOverItsFile() const
{
    if (keptChunksLineUp() || !holdsChunksKeptAsRead())
        return {};
    return keptDataSaid("Saved into it, your changes would pair that data with other items");
}

bool X7_Document::leavesKeptDataOut() const
{
    return holdsChunksKeptAsRead() && !keptChunksLineUp();
}

std::string X7_Document::whatANewFileLeavesOut() const
{
    if (!leavesKeptDataOut())
        return {};
    return keptDataSaid("Your changes no longer pair with that data");
}

std::string X7_Document::keptDataSaid(const std::string& why) const
{
    std::string text = "This file is damaged: it keeps data that could not be read, to be put back when the damage "
                       "is mended. " +
                       why + "; a file of a new name is written without it";
    if (const std::vector<std::string> left = leftOutOfAWholeFile(); !left.empty())
        text += ", leaving out " + qx<char>::join_list(left);
    return text + ".";
}

std::vector<std::string> X7_Document::leftOutOfAWholeFile() const
{
    std::vector<std::string> out;
    const auto say = [&](int count, const char* noun, const char* what) {
        if (count > 0)
            out.push_back(PrintNounCount(noun, count) + " " + what);
    };
    const auto lost = [](const auto& banks, auto leftOut) {
        int count = 0;
        for (const auto* bank : banks)
            for (const auto* item : bank->filled())
                if (leftOut(*item))
                    ++count;
        return count;
    };
    // The items whose entries were lost are not shown: a kind counts as
    // many as the longest of its chunks leaves, as the load said.
    const auto entriesLost = [&](const std::vector<std::string>& ids, const char* noun) {
        size_t count = 0;
        for (const std::string& id : ids)
            if (const auto found = m_unpaired.find(id); found != m_unpaired.end())
                count = std::max(count, found->second.size());
        if (count > 0)
            say(static_cast<int>(std::min<size_t>(count, INT_MAX)), noun, "whose entries were lost");
        else if (kindNotFound(ids))
            out.push_back("the " + PrintNoun(noun, 2) + " that were not found");
    };
    const auto dataLost = [](const auto& item) { return item.dataMissing(); };

    say(lost(perfs, dataLost), "performance", "whose data was lost");
    entriesLost({"DPFM"}, "performance");
    int keybanks = 0;
    for (const XS_Bank<XS_Wave>* bank : waves)
        for (const XS_Wave* wave : bank->filled())
            keybanks += static_cast<int>(std::count_if(wave->data.keybanks.begin(), wave->data.keybanks.end(),
                                                       [](const XS_Keybank* k) { return k->sampleDataMissing; }));
    say(keybanks, "keybank", "whose sample data was lost");
    if (const int waveforms = lost(waves, [](const XS_Wave& w) { return w.recordsLost(); }); waveforms > 0)
        out.push_back("the sample data of " + PrintNounCount("waveform", waveforms) + " whose keybanks were lost");
    entriesLost({"EWIM", "DWFM", "DWIM"}, "waveform");
    say(lost(arps, dataLost), "arpeggio", "whose data was lost");
    entriesLost({"DARP"}, "arpeggio");
    say(lost(morphs, [this](const XS_Morph& m) { return morphLeftOut(m); }), "Smart Morph item",
        "whose data or performance was lost");
    entriesLost({"DSOM", "DSPG"}, "Smart Morph item");
    say(lost(curves, dataLost), "curve", "whose data was lost");
    entriesLost({"DCRV"}, "curve");
    say(lost(lives, dataLost), "live set", "whose data was lost");
    entriesLost({"DLST"}, "live set");
    return out;
}

bool X7_Document::morphLeftOut(const XS_Morph& morph) const
{
    // That of a performance emptied or replaced since goes anyway
    // (storedMorphs).
    const XS_Perf* perf = perfs.findPatch(morph.contentNumber(), model);
    if (perf && perf->morphReset)
        return false;
    return morph.dataMissing() || morph.data2Missing() || !perf || !perf->hasData() || perf->dataMissing();
}

std::vector<XS_Chunk*> X7_Document::chunksToWrite() const
{
    // The chunks a damaged file lacked were appended after its own.
    std::vector<XS_Chunk*> written = XS_Document::chunksToWrite();
    if (!m_writesKept)
        inStandardOrder(written);
    return written;
}

void X7_Document::validateFile()
{
    XS_Document::validateFile();
    m_storeForFile = true;
}

void X7_Document::documentSaved()
{
    if (!std::exchange(m_fileLeavesKeptOut, false))
        return;
    // The document's file holds no kept chunks now, and nothing binds it.
    m_leftItsDamagedFile = true;
    dropWhatAWholeFileLeavesOut();
    m_bound.clear();
    m_boundLayout.clear();
    m_boundCalls.clear();
    m_boundOrders.clear();
    m_boundLibraries.clear();
}

void X7_Document::dropWhatAWholeFileLeavesOut()
{
    dropChunksKeptAsRead();
    inStandardOrder(chunks.container());
    // The whole file holds every chunk left.
    for (XS_Chunk* chunk : chunks)
        chunk->found = true;
    m_unpaired.clear();
    m_wholeWaveEntries.clear();
    // A Smart Morph item goes with its performance: before it.
    for (const XS_Bank<XS_Morph>* bank : morphs)
        for (XS_Morph* m : bank->filled())
            if (morphLeftOut(*m))
                m->deleteData();
    const auto drop = [](const auto& banks) {
        for (const auto* bank : banks)
            for (auto* item : bank->filled())
                if (item->dataMissing())
                    item->deleteData();
    };
    drop(perfs);
    drop(arps);
    drop(curves);
    drop(lives);
    for (const XS_Bank<XS_Wave>* bank : waves)
        for (XS_Wave* wave : bank->filled()) {
            qv::vector<int> lostKeybanks;
            for (size_t k = 0; k < wave->data.keybanks.size(); ++k)
                if (wave->data.keybanks[k]->sampleDataMissing)
                    lostKeybanks.push_back(static_cast<int>(k));
            wave->deleteKeybanks(lostKeybanks);
            wave->data.unclaimedImages.clear();
            wave->data.unclaimedImageCount = 0;
            wave->data.recordsMissing = false;
        }
}
