// What a damaged file keeps for its repair. A chunk the document does not
// read (its id damaged, or listed a second time) is kept as read. When the
// file also lacks standard chunks that its items need, that kept chunk may
// well be one of them: once its id is put back, its items pair by position
// with the items the file lists. A store therefore writes the document so
// that this pairing still holds (the chunks the file lacked are left out
// while they would hold nothing of the document's own), and once the
// document no longer lines up with what the file keeps, a save into a file
// leaves the kept chunks out, and the window asks before it writes over the
// damaged file.
#include "instrument/X7_Document.h"

#include <algorithm>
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
    return "This file is damaged: it keeps data that could not be read, to be put back when the damage is mended. "
           "Saved into it, your changes would pair that data with other items; a file of a new name is written "
           "without it.";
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
    dropChunksKeptAsRead();
    m_bound.clear();
    m_boundLayout.clear();
    m_boundCalls.clear();
}
