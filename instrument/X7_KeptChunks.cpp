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

#include "core/StringUtils.h"
#include "core/TextConversions.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <utility>

namespace {

bool isStandardChunk(const std::string& id)
{
    const auto& ids = XS_Document::StandardChunkIds;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The size and offset an entry was read with: what tells a kept item from
// the others and from an item made since.
std::string keptEntry(const XS_Entry& entry)
{
    return "K" + std::to_string(entry.volatile_data_offset) + ":" + std::to_string(entry.volatile_data_size) + ",";
}

// One mark per non-empty item of the banks: its entry as read when it lost
// its data, else "O".
template <class T>
std::string layoutOf(const XS_Patches<T>& banks)
{
    std::string out;
    for (const XS_Bank<T>* bank : banks)
        for (const T* item : bank->filled())
            out += item->dataMissing() ? keptEntry(item->entry) : std::string("O,");
    return out;
}

// The slot numbers of the non-empty items of the banks.
template <class T>
std::string slotsOf(const XS_Patches<T>& banks)
{
    std::string out;
    for (const XS_Bank<T>* bank : banks)
        for (const T* item : bank->filled())
            out += std::to_string(item->contentNumber()) + ",";
    return out;
}

// The names of the non-empty items of the banks by slot number.
template <class T, class Name>
std::map<int, std::string> namesOf(const XS_Patches<T>& banks, Name name)
{
    std::map<int, std::string> out;
    for (const XS_Bank<T>* bank : banks)
        for (const T* item : bank->filled())
            out.emplace(item->contentNumber(), name(*item));
    return out;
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
    if (!holdsChunksKeptAsRead())
        return;
    for (const std::string& id : StandardChunkIds)
        if (const XS_Chunk* chunk = findChunk(id); chunk && !chunk->found)
            m_bound.insert(id);
    m_boundLayout = keptLayout();
    m_boundCalls = calledItems();
}

std::string X7_Document::keptLayout() const
{
    std::string out;
    for (const std::string& id : m_bound) {
        out += id + "|";
        if (id == "DPFM") {
            out += layoutOf(perfs);
        } else if (id == "DLST") {
            out += layoutOf(lives);
        } else if (id == "DARP") {
            out += layoutOf(arps);
        } else if (id == "DCRV") {
            out += layoutOf(curves);
        } else if (id == "DSOM" || id == "DSPG") {
            const bool first = id == "DSOM";
            for (const XS_Morph* m : storedMorphs())
                out += (first ? m->dataMissing() : m->data2Missing()) ? keptEntry(first ? m->entry : m->entry2)
                                                                      : std::string("O,");
        } else if (id == "DWFM") {
            // The records pair with the waveforms, and their sample data
            // with them.
            for (const XS_Bank<XS_Wave>* bank : waves)
                for (const XS_Wave* wave : bank->filled())
                    out += wave->keybanksMissing()
                               ? keptEntry(wave->waveEntry) + std::to_string(wave->data.unclaimedImages.size()) +
                                     ":" + std::to_string(wave->data.unclaimedImageCount) + ","
                               : std::string("O,");
        } else if (id == "DWIM") {
            // The buffers pair with the records of each waveform.
            for (const XS_Bank<XS_Wave>* bank : waves)
                for (const XS_Wave* wave : bank->filled()) {
                    if (!wave->sampleDataMissing()) {
                        out += "O,";
                        continue;
                    }
                    out += keptEntry(wave->imageEntry);
                    for (const XS_Keybank* k : wave->data.keybanks)
                        out += std::to_string(k->audio.channels) + ":" + std::to_string(k->sample_size) + ",";
                }
        } else if (id == "EPFM") {
            out += slotsOf(perfs);
        } else if (id == "EWFM" || id == "EWIM") {
            out += slotsOf(waves);
        } else if (id == "ESOM" || id == "ESPG") {
            for (const XS_Morph* m : storedMorphs())
                out += std::to_string(m->contentNumber()) + ",";
        } else if (id == "EARP") {
            out += slotsOf(arps);
        } else if (id == "ECRV") {
            out += slotsOf(curves);
        } else if (id == "ELST") {
            out += slotsOf(lives);
        }
        out += ";";
    }
    return out;
}

std::map<std::string, std::map<int, std::string>> X7_Document::calledItems() const
{
    // Performances whose data is kept call up waveforms, arpeggios and
    // curves by slot; live sets call up performances. Their references
    // cannot follow a move of what they call up.
    std::map<std::string, std::map<int, std::string>> out;
    if (m_bound.count("DPFM") || m_bound.count("EPFM")) {
        out["waves"] = namesOf(waves, [](const XS_Wave& w) { return w.name(); });
        out["arps"] = namesOf(arps, [](const XS_Arp& a) { return a.name(); });
        out["curves"] = namesOf(curves, [](const XS_Curve& c) { return c.name(); });
    }
    if (m_bound.count("DLST") || m_bound.count("ELST"))
        out["perfs"] = namesOf(perfs, [](const XS_Perf& p) { return p.entry.content_name; });
    return out;
}

bool X7_Document::keptChunksLineUp() const
{
    if (m_bound.empty())
        return true;
    if (keptLayout() != m_boundLayout)
        return false;
    // An item called up that now sits in another slot would be called up
    // in its old one; one that is gone (deleted, renamed or replaced) is
    // not called up by anything else.
    const auto now = calledItems();
    for (const auto& [kind, before] : m_boundCalls) {
        const auto current = now.find(kind);
        if (current == now.end())
            return false;
        std::set<std::string> names;
        for (const auto& [slot, name] : current->second)
            names.insert(name);
        for (const auto& [slot, name] : before) {
            const auto at = current->second.find(slot);
            if ((at == current->second.end() || at->second != name) && names.count(name))
                return false;
        }
    }
    return true;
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
}

void X7_Document::dropWhatAWholeFileLeavesOut()
{
    dropChunksKeptAsRead();
    inStandardOrder(chunks.container());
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
