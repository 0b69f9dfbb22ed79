// The items of the sixteen standard chunks of a Zodover file: how a load
// pairs entry and data items and fills the banks, how a store writes them
// back after the pass that gives every entry its size, position and store
// order, and the checks after a save.
#include "instrument/X7_Document.h"

#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/ScopeGuard.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace {

void warningToStderr(std::string_view message, std::string_view title)
{
    std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(message.size()), message.data());
}

// The chunks whose items this document keeps in its banks.
bool isItemChunk(const std::string& id)
{
    const auto& ids = XS_Document::StandardChunkIds;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Entry chunks that create the items of their kind.
bool createsItems(const std::string& id)
{
    return id == "EPFM" || id == "EWFM" || id == "ESOM" || id == "ESPG" || id == "EARP" || id == "ECRV" ||
           id == "ELST";
}

// The chunks that must have been read before an item of this chunk can find
// the item it belongs to.
std::vector<std::string> creatorsOf(const std::string& id)
{
    if (id == "DPFM")
        return {"EPFM"};
    if (id == "EWIM" || id == "DWFM" || id == "DWIM")
        return {"EWFM"};
    if (id == "DSOM" || id == "DSPG")
        return {"ESOM", "ESPG"};
    if (id == "DARP")
        return {"EARP"};
    if (id == "DCRV")
        return {"ECRV"};
    if (id == "DLST")
        return {"ELST"};
    return {};
}

// The end of the item body at the archive position: its 4-byte length and
// that many bytes, within the data (and the chunk, when one is being read).
long long bodyEnd(Archive& archive, long long chunkEnd)
{
    const long long start = archive.pos();
    const long long length = archive.readValue_BE(4);
    archive.seek(start);
    long long end = std::min(start + 4 + length, archive.size());
    if (chunkEnd >= 0)
        end = std::min(end, chunkEnd);
    return std::max(end, start);
}

// The bank number of a waveform's content number, as the warnings print it.
int signedBank(int32_t content)
{
    return static_cast<int16_t>(static_cast<uint32_t>(content) >> 16);
}

template <class T>
T* itemAt(const std::vector<T*>& list, int index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[size_t(index)] : nullptr;
}

template <class T>
T* storedItem(XS_Patches<T>& banks, const T& item, const std::string& model)
{
    banks.addPatch(item, model);
    return banks.findPatch(item.contentNumber(), model);
}

// How many of the non-empty items of the banks have lost their data, and
// how many there are.
template <class T, class Lost>
std::pair<int, int> countLost(const XS_Patches<T>& banks, Lost lost)
{
    int count = 0;
    int total = 0;
    for (const XS_Bank<T>* bank : banks)
        for (const T* item : bank->filled()) {
            ++total;
            if (lost(*item))
                ++count;
        }
    return {count, total};
}

} // namespace

X7_Document::WarningFunction X7_Document::warningBox = &warningToStderr;

// What a load knows while it pairs entry and data items: the item each entry
// item of a kind made (in file order; none for a dropped performance entry),
// the entry chunks read so far, and the data items that came first.
struct X7_Document::LoadState
{
    std::vector<XS_Perf*> perfs;
    std::vector<XS_Wave*> waves;
    std::vector<XS_Morph*> morphs;
    std::vector<XS_Arp*> arps;
    std::vector<XS_Curve*> curves;
    std::vector<XS_Live*> lives;
    std::set<std::string> entryChunks;

    struct Pending
    {
        std::string id;
        int index;
        Buffer body;
    };
    std::vector<Pending> pending;
    bool failed = false;
    // Whether the keybank records have been read: sample data waits for
    // them when the file lists them later.
    bool recordsRead = false;
    // Keybanks whose sample data the file cuts short or does not give, and
    // the waveforms whose keybank records and whose image item were read.
    int cutKeybanks = 0;
    std::set<const XS_Wave*> headersRead;
    std::set<const XS_Wave*> imagesRead;
    // The performance and live-set records and the buffers of the other
    // items that a data item was read into.
    std::set<const void*> dataRead;

    // How many items an item of the chunk can pair with: those the entry
    // chunks that create its kind have made so far.
    size_t partners(const std::string& id) const
    {
        if (id == "DPFM")
            return perfs.size();
        if (id == "EWIM" || id == "DWFM" || id == "DWIM")
            return waves.size();
        if (id == "DSOM" || id == "DSPG")
            return morphs.size();
        if (id == "DARP")
            return arps.size();
        if (id == "DCRV")
            return curves.size();
        if (id == "DLST")
            return lives.size();
        return 0;
    }
};

X7_Document::LoadState& X7_Document::loadState()
{
    if (!m_load)
        m_load = std::make_shared<LoadState>();
    return *m_load;
}

// ---------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------

void X7_Document::newDocument(int newKind)
{
    clearDepends();
    XS_Document::newDocument(newKind);
}

bool X7_Document::loadDocument(Archive& archive)
{
    // The tables point into the slots that the load rebuilds.
    clearDepends();
    m_load = std::make_shared<LoadState>();
    m_unpaired.clear();
    bool ok = XS_Document::loadDocument(archive);
    if (ok && m_load && m_load->failed) {
        status = "Illegal file";
        clearDocument();
        ok = false;
    }
    if (ok && m_load)
        warnWhatTheLoadLost(*m_load);
    m_load.reset();
    // The reloads of the document's own snapshots keep what its file bound
    // it to. A file that keeps a chunk it could not read and lacks a
    // standard chunk is bound whether or not its items lost anything: an
    // entry chunk of a second entry ("EWIM", "ESOM", "ESPG"), or a chunk
    // of no items, loses none, yet pairs as any other once mended.
    if (ok && !std::exchange(m_opened, true) && !importSource && loadMode != 1)
        bindToKeptChunks();
    // Once the document's file is one written without what its damaged
    // file kept, an earlier snapshot comes back without it too.
    if (ok && m_leftItsDamagedFile)
        dropWhatAWholeFileLeavesOut();

    if (!importSource) {
        if (CoreApp::isGuiThread()) {
            calcDepends();
        } else if (ok) {
            // A failed load is emptied by the loading thread after this
            // returns, and its tables were emptied at the start: only a
            // loaded document gets the rebuild, which then runs after the
            // loader is done with it. A window closed during the load
            // deletes the document before the task runs.
            if (!m_self)
                m_self = std::make_shared<X7_Document*>(this);
            CoreApp::post([self = std::weak_ptr<X7_Document*>(m_self)] {
                if (const auto alive = self.lock())
                    (*alive)->calcDepends();
            });
        }
    }
    return ok;
}

void X7_Document::keepItemsWithoutTheirData()
{
    if (!m_load)
        return;
    const LoadState& state = *m_load;
    // The keybanks of a waveform whose image item was not found have no
    // sample data; their records are written back as they were read. A load
    // that reads only names keeps no samples.
    // A waveform without keybanks lost its records when its entry gives it
    // some (the count and pitch words alone are 4 bytes), when its sample
    // data counts buffers that no record takes, or when no record item was
    // found for it although its sample data entry gives it some. Bytes
    // after its keybanks' buffers that the count does not claim are no
    // record's: they are kept and written back, and the waveform is whole
    // (XS_Wave::recordsLost).
    constexpr int32_t kNoRecords = 4;
    if (loadMode != 1)
        for (const XS_Bank<XS_Wave>* bank : waves)
            for (XS_Wave* wave : bank->filled()) {
                if (!state.imagesRead.count(wave))
                    for (XS_Keybank* k : wave->data.keybanks)
                        k->sampleDataMissing = true;
                XS_DWFIM& d = wave->data;
                d.recordsMissing =
                    d.keybanks.empty() &&
                    (wave->waveEntry.volatile_data_size > kNoRecords || d.unclaimedImageCount > 0 ||
                     (!state.headersRead.count(wave) && wave->imageEntry.volatile_data_size > kNoRecords));
            }

    // The other items whose entries give them data that no data item
    // brought (its chunk is not found, or the file ends before it) lose the
    // mark that made them count until their data arrived (a size of 1, one
    // zero byte): they hold no data, and their entries are written back as
    // they were read with empty data items (dataMissing).
    const auto lost = [&](const void* data, const XS_Entry& entry) {
        return !state.dataRead.count(data) && entry.volatile_data_size > 0;
    };
    for (const XS_Bank<XS_Perf>* bank : perfs)
        for (XS_Perf* perf : bank->filled())
            if (lost(&perf->data, perf->entry))
                perf->data.notFound = true;
    for (const XS_Bank<XS_Live>* bank : lives)
        for (XS_Live* live : bank->filled())
            if (lost(&live->data, live->entry))
                live->data.notFound = true;
    const auto clearLost = [&](const auto& banks) {
        for (const auto* bank : banks)
            for (auto* item : bank->filled())
                if (lost(&item->data, item->entry))
                    item->data.clear();
    };
    clearLost(arps);
    clearLost(curves);
    clearLost(morphs); // the first buffer; the second is empty until read
}

void X7_Document::warnWhatTheLoadLost(const LoadState& state)
{
    // Sample data is lost with the keybanks whose images the data cuts
    // short and with those of waveforms whose image item is missing (the
    // file ends before it, or its chunk is not found); keybanks are lost
    // with the waveforms whose records are missing although their entries
    // give them some, or whose image item counts buffers that no record
    // takes (XS_Wave::recordsLost). The other items lose their data with their data items, when
    // their entries give them some (dataMissing). A load that reads only
    // names (loadMode 1) keeps no data to lose. The undo and redo of the
    // document's own snapshots reload what it has told already: it is said
    // once.
    if (loadMode == 1 || m_damageTold)
        return;
    std::vector<std::string> losses;
    const auto tell = [&](std::pair<int, int> lost, const char* items) {
        if (lost.first > 0)
            losses.push_back(
                qv::sprintf("%d of %d %s of this file have lost their data", lost.first, lost.second, items));
    };
    tell(countLost(perfs, [](const XS_Perf& p) { return p.dataMissing(); }), "performances");

    long long incomplete = state.cutKeybanks;
    long long total = 0;
    int wavesWithoutRecords = 0;
    int waveCount = 0;
    for (const XS_Bank<XS_Wave>* bank : waves)
        for (const XS_Wave* wave : bank->filled()) {
            ++waveCount;
            const long long keybanks = static_cast<long long>(wave->data.keybanks.size());
            total += keybanks;
            if (!state.imagesRead.count(wave))
                incomplete += keybanks;
            // As keepItemsWithoutTheirData judged it, and as everything
            // else will.
            if (wave->recordsLost())
                ++wavesWithoutRecords;
        }
    if (incomplete > 0)
        losses.push_back(qv::sprintf("%d of %d keybanks of this file are incomplete",
                                     static_cast<int>(std::min(incomplete, total)), static_cast<int>(total)));
    if (wavesWithoutRecords > 0)
        losses.push_back(qv::sprintf("%d of %d waveforms of this file have lost their keybanks",
                                     wavesWithoutRecords, waveCount));

    tell(countLost(arps, [](const XS_Arp& a) { return a.dataMissing(); }), "arpeggios");
    tell(countLost(morphs, [](const XS_Morph& m) { return m.dataMissing() || m.data2Missing(); }),
         "Smart Morph items");
    tell(countLost(curves, [](const XS_Curve& c) { return c.dataMissing(); }), "curves");
    tell(countLost(lives, [](const XS_Live& l) { return l.dataMissing(); }), "live sets");

    // Items whose entries are not found are not shown; their data items
    // are kept for the save (m_unpaired). A kind counts as many as the
    // longest of its chunks leaves.
    struct Kind
    {
        std::vector<std::string> ids;
        const char* items;
    };
    const Kind kinds[] = {
        {{"DPFM"}, "performances"}, {{"EWIM", "DWFM", "DWIM"}, "waveforms"},
        {{"DSOM", "DSPG"}, "Smart Morph items"}, {{"DARP"}, "arpeggios"},
        {{"DCRV"}, "curves"}, {{"DLST"}, "live sets"},
    };
    for (const Kind& k : kinds) {
        size_t count = 0;
        for (const std::string& id : k.ids)
            if (const auto found = m_unpaired.find(id); found != m_unpaired.end())
                count = std::max(count, found->second.size());
        if (count > 0)
            losses.push_back(qv::sprintf("%d %s of this file have lost their entries",
                                         static_cast<int>(std::min<size_t>(count, INT_MAX)), k.items));
        else if (kindNotFound(k.ids))
            losses.push_back(qv::sprintf("the %s of this file were not found", k.items));
    }

    if (losses.empty() || !warningBox)
        return;
    m_damageTold = true;
    const std::string message =
        std::string(fileCutShort() ? "The file ends early: " : "The file is damaged: ") + qx<char>::join_list(losses);
    warningBox(message, "");
}

bool X7_Document::kindNotFound(const std::vector<std::string>& dataIds) const
{
    if (!holdsChunksKeptAsRead())
        return false;
    std::vector<std::string> ids = creatorsOf(dataIds.front());
    ids.insert(ids.end(), dataIds.begin(), dataIds.end());
    return std::all_of(ids.begin(), ids.end(), [this](const std::string& id) {
        const XS_Chunk* chunk = findChunk(id);
        return chunk && !chunk->found;
    });
}

int X7_Document::chunkItemCount(const XS_Chunk& chunk)
{
    // A store that leaves the kept data out writes none of the items that
    // no entry took.
    const auto unpaired = m_unpaired.find(chunk.id);
    const size_t kept = unpaired != m_unpaired.end() && m_writesKept ? unpaired->second.size() : 0;
    return ownItemCount(chunk) + static_cast<int>(std::min<size_t>(kept, INT_MAX / 2));
}

int X7_Document::ownItemCount(const XS_Chunk& chunk)
{
    const std::string& id = chunk.id;
    if (id == "EPFM" || id == "DPFM")
        return writtenCount(perfs);
    if (id == "EWFM" || id == "DWFM" || id == "EWIM" || id == "DWIM")
        return waves.nonEmptyCount();
    if (id == "ESOM" || id == "DSOM" || id == "ESPG" || id == "DSPG")
    {
        std::vector<XS_Morph*> scratch;
        return static_cast<int>(morphsToWrite(scratch).size());
    }
    if (id == "EARP" || id == "DARP")
        return writtenCount(arps);
    if (id == "ECRV" || id == "DCRV")
        return writtenCount(curves);
    if (id == "ELST" || id == "DLST")
        return writtenCount(lives);
    return XS_Document::chunkItemCount(chunk);
}

bool X7_Document::readChunkItem(XS_Chunk& chunk, int index, Archive& archive)
{
    const std::string& id = chunk.id;
    if (!isItemChunk(id))
        return XS_Document::readChunkItem(chunk, index, archive);

    LoadState& state = loadState();
    if (createsItems(id)) {
        state.entryChunks.insert(id);
    } else {
        const auto creators = creatorsOf(id);
        const bool ready = std::any_of(creators.begin(), creators.end(),
                                       [&](const std::string& c) { return state.entryChunks.count(c) != 0; }) &&
                           (id != "DWIM" || state.recordsRead);
        if (!ready) {
            // Kept until the entry chunk has been read, and sample data
            // until the keybank records have.
            const long long end = bodyEnd(archive, chunkEnd());
            const auto bytes = archive.readData(end - archive.pos());
            state.pending.push_back({id, index, Buffer(bytes.begin(), bytes.end())});
            return true;
        }
        if (id == "DWFM")
            state.recordsRead = true;
    }
    return readPairedItem(id, index, archive);
}

bool X7_Document::readPendingItems()
{
    if (!m_load)
        return true;
    LoadState& state = *m_load;
    // Kind by kind in the standard order; each chunk's items in file order.
    std::stable_sort(state.pending.begin(), state.pending.end(), [](const auto& a, const auto& b) {
        const auto& ids = XS_Document::StandardChunkIds;
        return std::find(ids.begin(), ids.end(), a.id) < std::find(ids.begin(), ids.end(), b.id);
    });
    for (const LoadState::Pending& item : state.pending) {
        Archive body;
        body.openBufferRead(item.body);
        if (!readPairedItem(item.id, item.index, body)) {
            state.failed = true;
            break;
        }
    }
    state.pending.clear();
    return !state.failed;
}

bool X7_Document::readPairedItem(const std::string& id, int n, Archive& archive)
{
    LoadState& state = loadState();
    const long long limit = chunkEnd();
    const long long end = bodyEnd(archive, limit);
    // The item holds nothing after its length: a store writes so the data
    // of an item that the load of its file did not find.
    const bool holdsNothing = end - archive.pos() <= 4;
    bool ok = true;

    if (!createsItems(id) && static_cast<size_t>(n) >= state.partners(id)) {
        // No entry takes the item (its entry chunk is not found, or lists
        // fewer items): it is kept as read, to be written back after the
        // document's own. A load that reads only names keeps nothing.
        if (loadMode != 1) {
            archive.seek(std::min(archive.pos() + 4, end));
            const auto bytes = archive.readData(end - archive.pos());
            m_unpaired[id].emplace_back(bytes.begin(), bytes.end());
        }
        archive.seek(end);
        return true;
    }

    if (id == "EPFM") {
        XS_Perf perf;
        perf.entry.fromArchive(model, archive, limit);
        const Patch location = XS_Perf::Id_to_Patch(perf.entry.content_number, model);
        XS_Perf* stored = nullptr;
        if (location.isComplete()) {
            perf.data.size = 1; // holds data until its data item arrives
            stored = storedItem(perfs, perf, model);
        }
        // A dropped entry keeps its place, so that its data item is passed
        // over instead of going to the next performance.
        state.perfs.push_back(stored);
    } else if (id == "DPFM") {
        // An empty item of a performance whose entry gives it data brings
        // none: the performance stays without it (keepItemsWithoutTheirData).
        if (XS_Perf* perf = itemAt(state.perfs, n); perf && !(holdsNothing && perf->entry.volatile_data_size > 0)) {
            perf->data.fromArchive(model, archive);
            if (ExistsInitForVersion(version) &&
                static_cast<long long>(perf->data.common.size()) != FILE_PERF_COMMON_SIZE(version))
                perf->initAWM2(version);
            state.dataRead.insert(&perf->data);
        }
    } else if (id == "EWFM") {
        XS_Wave wave;
        wave.waveEntry.fromArchive(model, archive, limit);
        wave.imageEntry.content_number = wave.waveEntry.content_number;
        state.waves.push_back(storedItem(waves, wave, model));
    } else if (id == "EWIM") {
        if (XS_Wave* wave = itemAt(state.waves, n))
            wave->imageEntry.fromArchive(model, archive, limit);
    } else if (id == "DWFM") {
        if (XS_Wave* wave = itemAt(state.waves, n)) {
            if (!wave->data.readWFM(model, archive)) {
                wave->data.reset();
                status = "Illegal file";
                ok = false;
            }
            state.headersRead.insert(wave);
        }
    } else if (id == "DWIM") {
        if (XS_Wave* wave = itemAt(state.waves, n)) {
            state.cutKeybanks += wave->data.readWIM(model, archive, end);
            state.imagesRead.insert(wave);
        }
    } else if (id == "ESOM" || id == "ESPG") {
        const bool first = id == "ESOM";
        if (XS_Morph* morph = itemAt(state.morphs, n)) {
            XS_Entry& e = first ? morph->entry : morph->entry2;
            e.fromArchive(model, archive, limit);
            e.content_name.clear();
            e.filename.clear();
        } else {
            XS_Morph item;
            XS_Entry& e = first ? item.entry : item.entry2;
            e.fromArchive(model, archive, limit);
            e.content_name.clear();
            e.filename.clear();
            (first ? item.entry2 : item.entry).content_number = e.content_number;
            item.data = Buffer({0});
            state.morphs.push_back(storedItem(morphs, item, model));
        }
    } else if (id == "DSOM" || id == "DSPG") {
        if (XS_Morph* morph = itemAt(state.morphs, n)) {
            Buffer& data = id == "DSOM" ? morph->data : morph->data2;
            archive.readBuffer_BE(data);
            state.dataRead.insert(&data);
        }
    } else if (id == "EARP") {
        XS_Arp arp;
        arp.entry.fromArchive(model, archive, limit);
        arp.data = Buffer({0});
        state.arps.push_back(storedItem(arps, arp, model));
    } else if (id == "DARP") {
        if (XS_Arp* arp = itemAt(state.arps, n)) {
            archive.readBuffer_BE(arp->data);
            state.dataRead.insert(&arp->data);
        }
    } else if (id == "ECRV") {
        XS_Curve curve;
        curve.entry.fromArchive(model, archive, limit);
        curve.data = Buffer({0});
        state.curves.push_back(storedItem(curves, curve, model));
    } else if (id == "DCRV") {
        if (XS_Curve* curve = itemAt(state.curves, n)) {
            archive.readBuffer_BE(curve->data);
            state.dataRead.insert(&curve->data);
        }
    } else if (id == "ELST") {
        XS_Live live;
        live.entry.fromArchive(model, archive, limit);
        live.data.size = 1;
        state.lives.push_back(storedItem(lives, live, model));
    } else if (id == "DLST") {
        // As for a performance.
        if (XS_Live* live = itemAt(state.lives, n); live && !(holdsNothing && live->entry.volatile_data_size > 0)) {
            live->data.fromArchive(model, archive);
            state.dataRead.insert(&live->data);
        }
    }

    // Every item ends where its length says, whatever its reader took; an
    // item without its item is passed over whole.
    if (archive.pos() != end)
        archive.seek(end);
    return ok;
}

// ---------------------------------------------------------------------------
// Store
// ---------------------------------------------------------------------------

bool X7_Document::storeDocument(Archive& archive)
{
    prepareStore();
    const qv::scope_guard done([this] { m_storing.reset(); });
    return storePrepared(archive);
}

void X7_Document::prepareStore()
{
    const bool forFile = std::exchange(m_storeForFile, false);
    const bool linedUp = !leavesKeptDataOut();
    m_writesBound = !linedUp;
    m_writesKept = linedUp || !forFile;
    m_fileLeavesKeptOut = forFile && !m_writesKept;
    storeVolatileInfo();
    countStore();
    m_storing = std::make_shared<std::vector<XS_Morph*>>(storedMorphs(!m_writesKept));
}

bool X7_Document::storePrepared(Archive& archive) { return writeContainer(archive); }

const std::vector<XS_Morph*>& X7_Document::morphsToWrite(std::vector<XS_Morph*>& scratch) const
{
    if (m_storing)
        return *m_storing;
    scratch = storedMorphs(!m_writesKept);
    return scratch;
}

std::vector<XS_Morph*> X7_Document::storedMorphs(bool whole) const
{
    // The smart-morph data of a performance that was emptied or replaced
    // since the last save is not written: validateDocument drops it after
    // the save, and file and document must agree.
    std::vector<XS_Morph*> result;
    for (XS_Bank<XS_Morph>* b : morphs)
        for (XS_Morph* m : b->filled()) {
            if (const XS_Perf* perf = perfs.findPatch(m->contentNumber(), model); perf && perf->morphReset)
                continue;
            if (!whole || !morphLeftOut(*m))
                result.push_back(m);
        }
    return result;
}

template <class T>
int X7_Document::writtenCount(const XS_Patches<T>& banks) const
{
    int n = 0;
    for (const XS_Bank<T>* b : banks)
        for (const T* item : b->filled())
            if (writes(*item))
                ++n;
    return n;
}

template <class T>
T* X7_Document::writtenAt(const XS_Patches<T>& banks, int index) const
{
    if (index < 0)
        return nullptr;
    for (const XS_Bank<T>* b : banks)
        for (T* item : b->filled())
            if (writes(*item) && index-- == 0)
                return item;
    return nullptr;
}

void X7_Document::writeChunkItem(XS_Chunk& chunk, int index, Archive& archive)
{
    const std::string& id = chunk.id;
    if (const auto unpaired = m_unpaired.find(id); unpaired != m_unpaired.end() && m_writesKept) {
        const int own = ownItemCount(chunk);
        if (index >= own) {
            if (const size_t kept = static_cast<size_t>(index - own); kept < unpaired->second.size())
                archive.writeBuffer_BE(unpaired->second[kept]);
            return;
        }
    }
    if (id == "EPFM" || id == "DPFM") {
        if (const XS_Perf* perf = writtenAt(perfs, index)) {
            if (id == "EPFM")
                perf->entry.toArchive(model, archive);
            else if (perf->dataMissing())
                archive.writeValue_BE(0, 4); // an empty item
            else
                perf->data.toArchive(model, archive);
        }
    } else if (id == "EWFM" || id == "EWIM" || id == "DWFM" || id == "DWIM") {
        if (const XS_Wave* wave = waves.getByIndex(index)) {
            const bool whole = !m_writesKept;
            const auto entries = m_wholeWaveEntries.find(wave);
            const bool own = !whole || entries == m_wholeWaveEntries.end();
            if (id == "EWFM")
                (own ? wave->waveEntry : entries->second.first).toArchive(model, archive);
            else if (id == "EWIM")
                (own ? wave->imageEntry : entries->second.second).toArchive(model, archive);
            else if (id == "DWFM")
                wave->data.writeWFM(model, archive, whole);
            else
                wave->data.writeWIM(model, archive, whole);
        }
    } else if (id == "ESOM" || id == "ESPG" || id == "DSOM" || id == "DSPG") {
        std::vector<XS_Morph*> scratch;
        if (const XS_Morph* morph = itemAt(morphsToWrite(scratch), index)) {
            if (id == "ESOM")
                morph->entry.toArchive(model, archive);
            else if (id == "ESPG")
                morph->entry2.toArchive(model, archive);
            else
                archive.writeBuffer_BE(id == "DSOM" ? morph->data : morph->data2);
        }
    } else if (id == "EARP" || id == "DARP") {
        if (const XS_Arp* arp = writtenAt(arps, index))
            id == "EARP" ? arp->entry.toArchive(model, archive) : archive.writeBuffer_BE(arp->data);
    } else if (id == "ECRV" || id == "DCRV") {
        if (const XS_Curve* curve = writtenAt(curves, index))
            id == "ECRV" ? curve->entry.toArchive(model, archive) : archive.writeBuffer_BE(curve->data);
    } else if (id == "ELST" || id == "DLST") {
        if (const XS_Live* live = writtenAt(lives, index)) {
            if (id == "ELST")
                live->entry.toArchive(model, archive);
            else if (live->dataMissing())
                archive.writeValue_BE(0, 4); // an empty item
            else
                live->data.toArchive(model, archive);
        }
    } else {
        XS_Document::writeChunkItem(chunk, index, archive);
    }
}

void X7_Document::storeVolatileInfo()
{
    if (IsModelZodoverM(model))
        return;
    storeOrderCounter = 10000;
    // While the document lines up with the damaged file it was opened from,
    // the items of that file keep the store orders it gave them, which the
    // chunks it keeps share: those made since follow the highest order of
    // the file, and the header word stays as it was unless they pass it.
    const bool keepOrders = !m_bound.empty() && !m_writesBound;
    int64_t lastNew = m_boundTopOrder;
    bool gaveNew = false;
    const auto nextOrder = [&](const XS_Entry& tagged, bool second) -> int32_t {
        if (!keepOrders)
            return ++storeOrderCounter;
        if (const auto kept = m_boundOrders.find(tagged.keptTag.value());
            tagged.keptTag.value() != 0 && kept != m_boundOrders.end())
            return second ? kept->second.second : kept->second.first;
        gaveNew = true;
        return static_cast<int32_t>(static_cast<uint32_t>(++lastNew));
    };

    // Each item takes its tag and length field besides its body.
    constexpr long long kFirst = 12;
    constexpr long long kFraming = 8;

    // What a store leaves out keeps its entries as they were read.
    long long offset = kFirst;
    for (XS_Bank<XS_Perf>* b : perfs)
        for (XS_Perf* perf : b->filled()) {
            if (!writes(*perf))
                continue;
            perf->entry.store_order = nextOrder(perf->entry, false);
            if (perf->dataMissing()) {
                // Its entry stays as it was read, name, size and offset;
                // its data item is written empty.
                offset += kFraming;
                continue;
            }
            perf->entry.volatile_data_offset = static_cast<int32_t>(offset);
            Archive scratch;
            perf->data.toArchive(model, scratch);
            const int size = perf->data.size;
            perf->entry.volatile_data_size = size;
            if (size != 0)
                perf->updateName(model);
            offset += size + kFraming;
        }

    long long headerOffset = kFirst;
    long long imageOffset = kFirst;
    uint32_t keybankNumber = 1;
    const bool whole = !m_writesKept;
    m_wholeWaveEntries.clear();
    for (XS_Bank<XS_Wave>* b : waves)
        for (XS_Wave* wave : b->filled()) {
            for (XS_Keybank* k : wave->data.keybanks) {
                if (!XS_DWFIM::Writes(*k, whole))
                    continue;
                k->validateLength();
                k->wave_id = keybankNumber;
                keybankNumber += 2;
            }
            int headerSize = 0, imageSize = 0;
            wave->data.calcSizes(headerSize, imageSize, whole);
            // The entry of the records or of the sample data that the load
            // did not find stays as it was read. Written without what the
            // file kept, the waveform is written whole under entries of its
            // own.
            XS_Entry* waveEntry = &wave->waveEntry;
            XS_Entry* imageEntry = &wave->imageEntry;
            if (whole && wave->dataMissing()) {
                auto& entries = m_wholeWaveEntries[wave] = {wave->waveEntry, wave->imageEntry};
                waveEntry = &entries.first;
                imageEntry = &entries.second;
            }
            if (whole || !wave->keybanksMissing()) {
                waveEntry->volatile_data_size = headerSize;
                waveEntry->volatile_data_offset = static_cast<int32_t>(headerOffset);
            }
            waveEntry->store_order = nextOrder(wave->waveEntry, false);
            if (whole || !wave->sampleDataMissing()) {
                imageEntry->volatile_data_size = imageSize;
                imageEntry->volatile_data_offset = static_cast<int32_t>(imageOffset);
            }
            imageEntry->store_order = nextOrder(wave->waveEntry, true);
            headerOffset += headerSize + kFraming;
            imageOffset += imageSize + kFraming;
        }

    long long firstOffset = kFirst;
    long long secondOffset = kFirst;
    for (XS_Morph* m : storedMorphs(!m_writesKept)) {
        const long long first = static_cast<long long>(m->data.size());
        const long long second = static_cast<long long>(m->data2.size());
        // An entry whose data is missing stays as it was read, size and
        // offset; its data item is written empty.
        if (!m->dataMissing()) {
            m->entry.volatile_data_size = static_cast<int32_t>(first);
            m->entry.volatile_data_offset = static_cast<int32_t>(firstOffset);
        }
        m->entry.store_order = nextOrder(m->entry, false);
        if (!m->data2Missing()) {
            m->entry2.volatile_data_size = static_cast<int32_t>(second);
            m->entry2.volatile_data_offset = static_cast<int32_t>(secondOffset);
        }
        m->entry2.store_order = nextOrder(m->entry, true);
        firstOffset += first + kFraming;
        secondOffset += second + kFraming;
    }

    auto buffers = [&](auto& banks) {
        long long at = kFirst;
        for (auto* b : banks)
            for (auto* item : b->filled()) {
                if (!writes(*item))
                    continue;
                const long long size = static_cast<long long>(item->data.size());
                if (!item->dataMissing()) { // else as for smart morphs
                    item->entry.volatile_data_size = static_cast<int32_t>(size);
                    item->entry.volatile_data_offset = static_cast<int32_t>(at);
                }
                item->entry.store_order = nextOrder(item->entry, false);
                at += size + kFraming;
            }
    };
    buffers(arps);
    buffers(curves);

    offset = kFirst;
    for (XS_Bank<XS_Live>* b : lives)
        for (XS_Live* live : b->filled()) {
            if (!writes(*live))
                continue;
            live->entry.store_order = nextOrder(live->entry, false);
            if (live->dataMissing()) { // as for a performance
                offset += kFraming;
                continue;
            }
            live->entry.volatile_data_offset = static_cast<int32_t>(offset);
            Archive scratch;
            live->data.toArchive(model, scratch);
            const int size = live->data.size;
            live->entry.volatile_data_size = size;
            offset += size + kFraming;
        }
    if (keepOrders)
        storeOrderCounter = static_cast<int32_t>(gaveNew ? static_cast<uint32_t>(lastNew)
                                                         : static_cast<uint32_t>(m_boundCounter) - 1u);

    if (isBackup())
        fillLibraryInfos(libraryTotals(), keepOrders);
}

X7_Document::LibraryTotals X7_Document::libraryTotals() const
{
    // What the volatile pass gives the items: an item that lost its data
    // counts for nothing.
    LibraryTotals totals;
    for (const XS_Bank<XS_Perf>* b : perfs)
        for (const XS_Perf* perf : b->filled())
            if (writes(*perf) && !perf->dataMissing())
                totals.data[b->bank] += static_cast<uint64_t>(perf->data.size);
    const bool whole = !m_writesKept;
    for (const XS_Bank<XS_Wave>* b : waves)
        for (const XS_Wave* wave : b->filled()) {
            int headerSize = 0, imageSize = 0;
            wave->data.calcSizes(headerSize, imageSize, whole);
            totals.image[b->bank] += static_cast<uint64_t>(imageSize);
        }
    for (const XS_Morph* m : storedMorphs(whole))
        totals.data[XS_Morph::BankNumberOf(m->contentNumber(), model)] +=
            static_cast<uint64_t>(m->data.size() + m->data2.size());
    const auto buffers = [&](const auto& banks) {
        for (const auto* b : banks)
            for (const auto* item : b->filled())
                if (writes(*item))
                    totals.data[b->bank] += static_cast<uint64_t>(item->data.size());
    };
    buffers(arps);
    buffers(curves);
    for (const XS_Bank<XS_Live>* b : lives)
        for (const XS_Live* live : b->filled())
            if (writes(*live) && !live->dataMissing())
                totals.data[b->bank] += static_cast<uint64_t>(live->data.size);
    return totals;
}

void X7_Document::fillLibraryInfos(const LibraryTotals& totals, bool keepRead)
{
    const auto total = [](const std::map<int, uint64_t>& sums, int bank) {
        const auto at = sums.find(bank);
        return at == sums.end() ? uint64_t(0) : at->second;
    };
    for (int bank = 2; bank <= libraryBankCount() + 1; ++bank) {
        std::unique_ptr<bool[]> favourites;
        size_t count = 0;
        const XS_Bank<XS_Perf>* b = perfs.findBank(bank);
        if (b) {
            count = b->items.size();
            favourites = std::make_unique<bool[]>(count);
            for (size_t j = 0; j < count; ++j)
                if (const XS_Perf* perf = b->items.made(j))
                    favourites[j] = perf->entry.fav_flag != 0;
        }
        const uint64_t dataTotal = total(totals.data, bank);
        const uint64_t imageTotal = total(totals.image, bank);
        fillLibraryInfo(bank, printRealBankName(bank), dataTotal, imageTotal,
                        std::span<const bool>(favourites.get(), count));

        // While the document lines up with the damaged file it was opened
        // from, the record keeps what the file gave it: the items the file
        // keeps and the document does not know count in its spaces, and
        // the marks of the performances whose entries it keeps stay.
        const auto bound = m_boundLibraries.find(bank);
        const size_t slot = static_cast<size_t>(bank - 2);
        if (slot < libraryInfos.size())
            libraryInfos[slot]->keptAsRead = false;
        if (!keepRead || bound == m_boundLibraries.end() || slot >= libraryInfos.size())
            continue;
        LibraryInfo& info = *libraryInfos[slot];
        // A library whose items all lie in what the file keeps (its only
        // performances in an entry chunk the document could not read, say)
        // keeps its map entry and its record, name and all.
        if (!isBankOccupied(bank)) {
            info.name = bound->second.name;
            info.keptAsRead = true;
        }
        // The file's space less what the items the document knows held
        // then is the most the others may hold; what the known items hold
        // now is added to it.
        const auto space = [](int32_t read, uint64_t then, uint64_t now) {
            if (now == then)
                return read;
            const uint64_t most = static_cast<uint32_t>(read);
            return most > then ? LibrarySpace(now + most - 1 - then) : LibrarySpace(now);
        };
        info.dataSize = space(bound->second.dataSize, bound->second.dataTotal, dataTotal);
        info.imageSize = space(bound->second.imageSize, bound->second.imageTotal, imageTotal);
        // Without the performance entries it knows no performance of the
        // file, and lined up it has made none.
        if (m_bound.count("EPFM"))
            for (size_t j = 0; j < bound->second.favFlags.size() && j < info.favFlags.size(); ++j)
                info.favFlags[j] = bound->second.favFlags[j];
    }
}

// ---------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------

uint64_t X7_Document::estimatedSize()
{
    uint64_t total = 0;
    for (const XS_Bank<XS_Wave>* b : waves)
        for (const XS_Wave* wave : b->filled()) {
            for (const XS_Keybank* k : wave->data.keybanks)
                total += static_cast<uint32_t>(k->audio.left.size() + k->audio.right.size());
        }
    return total;
}

void X7_Document::checkFileInvariants()
{
    for (const XS_Bank<XS_Wave>* b : waves) {
        const XS_Wave* over = nullptr;
        for (const XS_Wave* wave : b->filled())
            if (wave->data.keybanks.size() > static_cast<size_t>(kMaxKeybanks)) {
                over = wave;
                break;
            }
        if (!over)
            continue;
        const int32_t content = over->waveEntry.content_number;
        if (warningBox)
            warningBox(qv::sprintf("Keybank limt exceeded!\r\nA Waveform can contain up to %d Keybanks.\r\n"
                                   "Waveform \"%s:%d:%s\" currently contains %d Keybanks.",
                                   kMaxKeybanks, BankName(signedBank(content), model),
                                   static_cast<int>(static_cast<uint32_t>(content) & 0xFFFF), over->name(),
                                   static_cast<int>(over->data.keybanks.size())),
                       "");
        break;
    }

    for (const XS_Bank<XS_Morph>* b : morphs) {
        const int count = b->nonEmptyCount();
        if (count <= kMaxMorphs)
            continue;
        if (warningBox)
            warningBox(qv::sprintf("Smart Morph limit exceeded!\r\nA Bank can contain up to %d Performances with "
                                   "Smart Morph data.\r\nBank %s currently contains %d Performances with Smart "
                                   "Morph data.",
                                   kMaxMorphs, BankName(b->bank, model), count),
                       "");
        break;
    }
}

void X7_Document::validateDocument()
{
    if (perfs.empty() || morphs.empty())
        return;
    for (XS_Bank<XS_Perf>* b : perfs) {
        XS_Bank<XS_Morph>* morphBank = morphs.findBank(b->bank);
        if (!morphBank)
            continue;
        // A blank performance not made yet carries the flag of the blanks
        // of its bank; it is put back for all of them below.
        const bool blanksReset = b->items.blanksEmptied();
        for (size_t i = 0; i < b->items.size(); ++i) {
            XS_Perf* perf = b->items.made(i);
            const bool reset = perf ? perf->morphReset : blanksReset;
            if (perf)
                perf->morphReset = false;
            if (!reset || i >= morphBank->items.size())
                continue;
            XS_Morph* m = morphBank->items.made(i);
            if (!m)
                continue; // a blank smart morph is empty already
            m->entry.volatile_data_size = 0;
            m->entry2.volatile_data_size = 0;
            m->data.clear();
            m->data2.clear();
        }
        b->items.keepBlanksAsMade();
    }
}
