/*
 * Loads and stores a container file: a 64-byte header, a catalogue of chunk ids and offsets,
 * library info, then the chunks with their items. Loading settles kind, version and model first,
 * since the item layout and the check against the file extension depend on them, then builds the
 * chunk list in catalogue order and fills each chunk. Storing walks that list, leaves room for
 * sizes and offsets and patches them at the end. Chunks kept as read bypass the item hooks and
 * travel as raw bytes. `chunks` owns the chunk objects.
 */
#include "instrument/XS_Document.h"

#include "core/Archive.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/Paths.h"
#include "core/ProgressIndicator.h"
#include "instrument/YsfcFraming.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <string_view>
#include <unordered_map>

namespace {

// The position is the document kind, 0 to 9. ModelOfType, IsModelAllowedForKind and initChunks
// test those numbers, so entries cannot be reordered here alone.
constexpr std::array<std::string_view, 10> kExtensions = {"X7B", "X7U", "X7L", "X7A", "X8B",
                                                          "X8U", "X8L", "X8A", "Y2U", "Y2L"};

struct ModelRow {
    std::string_view model;
    std::string_view version;                 // written for the model
    std::array<std::string_view, 4> versions; // read as the model
};

// A model may read several versions but writes one: 4.0.1 gives Zodover1, which VersionOfModel
// turns into 4.0.3. Unused places in a version list are empty views, which ModelOfVersion skips.
constexpr std::array<ModelRow, 8> kModels = {{
    {"Zodover1", "4.0.3", {"4.0.0", "4.0.1", "4.0.2", "4.0.3"}},
    {"Zodover2", "4.0.4", {"4.0.4"}},
    {"Zodover3", "4.0.5", {"4.0.5"}},
    {"MODX1", "5.0.0", {"5.0.0"}},
    {"MODX2", "5.0.1", {"5.0.1"}},
    {"ZodoverM1", "4.1.0", {"4.1.0"}},
    {"ZodoverM2", "4.1.1", {"4.1.1"}},
    {"ZodoverM3", "4.1.2", {"4.1.2"}},
}};

struct VersionPair {
    std::string_view from;
    std::string_view to;
};

constexpr std::array<VersionPair, 6> kConversions = {{
    {"4.0.4", "4.0.5"},
    {"5.0.0", "4.0.5"},
    {"5.0.1", "4.0.5"},
    {"4.0.5", "5.0.1"},
    {"4.0.4", "5.0.1"},
    {"5.0.0", "5.0.1"},
}};

template <size_t N>
bool isIn(const std::string& text, const std::array<std::string_view, N>& set)
{
    return std::find(set.begin(), set.end(), std::string_view(text)) != set.end();
}

constexpr std::array<std::string_view, 3> kZodoverModels = {"Zodover1", "Zodover2", "Zodover3"};
constexpr std::array<std::string_view, 2> kModxModels = {"MODX1", "MODX2"};
constexpr std::array<std::string_view, 3> kZodoverMModels = {"ZodoverM1", "ZodoverM2", "ZodoverM3"};
constexpr std::array<std::string_view, 4> kStoreOrderModels = {"Zodover2", "Zodover3", "MODX1", "MODX2"};
constexpr std::array<std::string_view, 4> kInitVersions = {"4.0.4", "4.0.5", "5.0.0", "5.0.1"};

void writeFF(Archive& archive, int count)
{
    for (int i = 0; i < count; ++i)
        archive.writeBYTE(0xFF);
}

} // namespace

const std::string XS_Document::HEADER(ysfc::kHeaderTag);

const std::vector<std::string> XS_Document::NamedItemsNames = {"Performances", "Waveforms", "Arpeggios", "Curves"};

// A new document creates its chunks in this order, and since storing follows the chunk list, it is
// also their order in the file.
const std::vector<std::string> XS_Document::StandardChunkIds = {"EPFM", "DPFM", "EWFM", "DWFM", "EWIM", "DWIM",
                                                                "EARP", "DARP", "ESOM", "ESPG", "DSOM", "DSPG",
                                                                "ECRV", "DCRV", "ELST", "DLST"};

// ---------------------------------------------------------------------------
// Kinds, models and versions
// ---------------------------------------------------------------------------

int XS_Document::TypeOfFilename(const std::string& path)
{
    std::string extension = GetFileExtension(path);
    // Letters are folded by hand, and only in an ASCII extension, so the result does not depend on
    // the locale: x8u becomes X8U, kind 5. An extension with other characters stays as it is and
    // ends at -1.
    const bool ascii = std::all_of(extension.begin(), extension.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        for (char& c : extension)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    }
    for (size_t k = 0; k < kExtensions.size(); ++k)
        if (extension == kExtensions[k])
            return static_cast<int>(k);
    return -1;
}

std::string XS_Document::ModelOfType(int kind)
{
    if (kind >= 0 && kind <= 3)
        return "Zodover3";
    if (kind >= 4 && kind <= 7)
        return "MODX2";
    if (kind == 8 || kind == 9)
        return "ZodoverM3";
    return {};
}

std::string XS_Document::VersionOfModel(const std::string& model)
{
    for (const ModelRow& row : kModels)
        if (row.model == model)
            return std::string(row.version);
    return {};
}

std::string XS_Document::ModelOfVersion(const std::string& version)
{
    if (version.empty())
        return {};
    for (const ModelRow& row : kModels)
        for (const std::string_view v : row.versions)
            if (!v.empty() && v == version)
                return std::string(row.model);
    return {};
}

bool XS_Document::ExistsInitForVersion(const std::string& version)
{
    return isIn(version, kInitVersions);
}

bool XS_Document::IsModelLegacy(const std::string& model)
{
    return model == "Zodover1";
}

bool XS_Document::HasStoreOrder(const std::string& model)
{
    return isIn(model, kStoreOrderModels);
}

bool XS_Document::IsModelZodoverM(const std::string& model)
{
    return isIn(model, kZodoverMModels);
}

bool XS_Document::IsModelAllowedForKind(const std::string& model, int kind)
{
    if (isIn(model, kZodoverModels))
        return kind >= 0 && kind <= 3;
    if (isIn(model, kModxModels))
        return kind >= 4 && kind <= 7;
    if (isIn(model, kZodoverMModels))
        return kind == 8 || kind == 9;
    return false;
}

bool XS_Document::ConversionSupported(const std::string& from, const std::string& to)
{
    if (from == to)
        return true;
    for (const VersionPair& pair : kConversions)
        if (pair.from == from && pair.to == to)
            return true;
    // The refusal is shown here when an error box is set, so a caller need not report it again.
    if (errorBox)
        errorBox(qv::sprintf("Conversion from version %s to version %s is not supported!", from, to), "");
    return false;
}

// ---------------------------------------------------------------------------
// Document
// ---------------------------------------------------------------------------

XS_Document::XS_Document() = default;

XS_Document::~XS_Document()
{
    destroyChunks();
}

bool XS_Document::checkHeader(const std::string& path) const
{
    return CheckFileHeader<64>(path, {std::string_view(HEADER)});
}

void XS_Document::clearDocument()
{
    destroyChunks();
}

void XS_Document::newDocument(int newKind)
{
    kind = newKind;
    // Goes through the version so that version and model are a pair the tables know. A kind
    // outside 0 to 9 leaves both empty.
    version = VersionOfModel(ModelOfType(kind));
    model = ModelOfVersion(version);
    initChunks();
    initSlots();
}

bool XS_Document::loadDocument(Archive& archive)
{
    const std::string path = archive.filename();
    if (!path.empty()) {
        // A known extension overrides a kind set earlier. With an unknown one the earlier kind
        // stands, and if there is none the load fails without setting a status.
        const int fileKind = TypeOfFilename(path);
        if (fileKind != -1)
            kind = fileKind;
    }
    if (kind == -1)
        return false;

    archive.seek(0);
    if (archive.readText(16) != HEADER) {
        status = "Illegal file";
        return false;
    }
    cutShort = false;
    const std::string fileVersion(archive.readText(16));
    const std::string fileModel = ModelOfVersion(fileVersion);
    if (fileModel.empty()) {
        const bool printable = !fileVersion.empty() && std::all_of(fileVersion.begin(), fileVersion.end(), [](char c) {
            return c >= 0x20 && c < 0x7F;
        });
        status = printable ? qv::sprintf("Unknown file version %s", fileVersion) : std::string("Unknown file version");
        return false;
    }
    version = fileVersion;
    model = fileModel;

    destroySlots();
    initSlots();

    // After the tag and version, 16 bytes each, the fields of 4, 12, 4, 8 and 4 bytes bring the
    // header to 64, where the catalogue starts.
    const long long catalogueSize = archive.readValue_BE(4);
    archive.readData(12);
    const long long libraryInfoSize = archive.readValue_BE(4);
    archive.readData(8);
    storeCounterRead = static_cast<int32_t>(archive.readValue_BE(4)); // of the last store

    if (!IsModelAllowedForKind(model, kind)) {
        status = "Wrong model extension!";
        return false;
    }

    // The catalogue: 8 bytes per chunk, all of it inside the file.
    if (catalogueSize % 8 != 0 || 64 + catalogueSize > archive.size()) {
        status = "Illegal file";
        return false;
    }
    archive.seek(64);
    // Each chunk is read from the offset of its own first catalogue entry. An
    // id listed again at the same offset names the same chunk and is passed
    // over; listed again at another offset, it names a second chunk, which is
    // kept as read (its items are not taken: the first chunk of an id is the
    // one read), as is a chunk whose id the document does not read.
    // What an earlier load kept or found belongs to its own file.
    dropChunksKeptAsRead();
    for (XS_Chunk* chunk : chunks)
        chunk->found = false;
    std::vector<XS_Chunk*> listed;
    std::vector<long long> offsets;
    std::unordered_map<XS_Chunk*, size_t> seen;
    std::unordered_map<std::string, std::vector<long long>> offsetsOfId;
    // With EPFM at 100, EPFM at 100 again and EPFM at 500, the first entry gives the ordinary
    // chunk, the second is passed over and the third becomes a separate chunk of raw bytes.
    for (long long n = 0; n < catalogueSize / 8; ++n) {
        const std::string id(archive.readText(4));
        const long long offset = archive.readValue_BE(4);
        std::vector<long long>& known = offsetsOfId[id];
        if (std::find(known.begin(), known.end(), offset) != known.end())
            continue;
        XS_Chunk* chunk = nullptr;
        if (known.empty()) {
            chunk = createChunk(id);
            chunk->keptAsRead = keepsChunkAsRead(id);
        } else {
            chunk = new XS_Chunk(id);
            chunk->keptAsRead = true;
            chunks.push_back(chunk);
        }
        known.push_back(offset);
        if (seen.emplace(chunk, listed.size()).second) {
            listed.push_back(chunk);
            offsets.push_back(offset);
        }
    }
    // The chunk list takes the catalogue's order; chunks the document had
    // already and the catalogue does not name follow in their own order.
    {
        // Only pointers move: clearing the container deletes no chunk, so the unlisted ones have
        // to be gathered into `rest` beforehand or they would be lost.
        auto& list = chunks.container();
        std::vector<XS_Chunk*> rest;
        for (XS_Chunk* chunk : list)
            if (!seen.count(chunk))
                rest.push_back(chunk);
        list.clear();
        for (XS_Chunk* chunk : listed)
            list.push_back(chunk);
        for (XS_Chunk* chunk : rest)
            list.push_back(chunk);
    }

    // The last catalogue entry has left the archive at the library info. The loop below seeks
    // wherever the position differs from a chunk's offset, so a hook that reads less or more than
    // the stated size does not shift the chunks.
    readLibraryInfo(archive, libraryInfoSize);

    for (size_t n = 0; n < listed.size(); ++n) {
        // A cancelled load leaves nothing half read behind.
        if (aborted) {
            clearDocument();
            return false;
        }
        if (offsets[n] >= archive.size())
            cutShort = true;
        if (archive.pos() != offsets[n])
            archive.seek(offsets[n]);
        XS_Chunk& chunk = *listed[n];
        if (chunk.keptAsRead) {
            readChunkAsRead(chunk, archive);
        } else if (!readChunk(chunk, archive)) {
            clearDocument();
            return false;
        }
        chunk.found = offsets[n] < archive.size();
    }

    // Comes before initChunks, so the hook does not yet see the empty standard chunks that are
    // added there for missing ids.
    onChunksLoaded();
    initChunks();
    return true;
}

bool XS_Document::storeDocument(Archive& archive)
{
    // The counter goes up before the header that carries it is written. Calling writeContainer
    // alone writes the counter as it stands.
    countStore();
    return writeContainer(archive);
}

void XS_Document::countStore()
{
    // Added as unsigned so that the highest value wraps without signed overflow: 2147483647
    // becomes -2147483648.
    if (!IsModelZodoverM(model))
        storeOrderCounter = static_cast<int32_t>(static_cast<uint32_t>(storeOrderCounter) + 1u);
}

bool XS_Document::writeContainer(Archive& archive)
{
    if (IsModelZodoverM(model)) {
        status = "Zodover M files cannot be saved";
        return false;
    }

    const long long start = archive.pos();
    archive.writeText(HEADER, 16);
    archive.writeText(version, 16);
    const auto catalogueSizeAt = archive.pos();
    archive.writeValue_BE(0, 4);
    writeFF(archive, 12);
    const long long libraryInfoSizeAt = archive.pos();
    archive.writeValue_BE(0, 4);
    writeFF(archive, 8);
    archive.writeValue_BE(static_cast<uint32_t>(storeOrderCounter), 4);

    // Taken once and used for the ids, the offsets and the writing, so that entry n of the
    // catalogue and the nth chunk written are the same.
    const std::vector<XS_Chunk*> written = chunksToWrite();
    std::vector<std::string> ids;
    ids.reserve(written.size());
    for (const XS_Chunk* chunk : written)
        ids.push_back(chunk->id);
    const long long catalogueAt = ysfc::writeCatalogue(archive, ids);

    // The size is measured from the positions before and after, so an override of writeLibraryInfo
    // only has to write its bytes.
    const long long libraryInfoStart = archive.pos();
    writeLibraryInfo(archive);
    const long long libraryInfoEnd = archive.pos();

    std::vector<long long> offsets;
    offsets.reserve(written.size());
    for (XS_Chunk* chunk : written) {
        offsets.push_back(archive.pos() - start);
        writeChunk(*chunk, archive);
    }
    const long long end = archive.pos();

    // Offsets and sizes are known only now, and their placeholders are filled in: 16 chunks give a
    // catalogue size of 128. The final seek puts the archive back behind the last chunk instead of
    // inside the header.
    ysfc::patchCatalogue(archive, catalogueAt, ids, offsets);
    archive.seek(catalogueSizeAt);
    archive.writeValue_BE(static_cast<uint32_t>(8 * ids.size()), 4);
    archive.seek(libraryInfoSizeAt);
    archive.writeValue_BE(static_cast<uint32_t>(libraryInfoEnd - libraryInfoStart), 4);
    archive.seek(end);
    return true;
}

// ---------------------------------------------------------------------------
// Item hooks
// ---------------------------------------------------------------------------

int XS_Document::chunkItemCount(const XS_Chunk& chunk)
{
    return static_cast<int>(chunk.isEntryChunk() ? chunk.entries.size() : chunk.data.size());
}

bool XS_Document::readChunkItem(XS_Chunk& chunk, int, Archive& archive)
{
    if (chunk.isEntryChunk()) {
        auto* entry = new XS_Entry;
        // The entry joins the list before it is filled, so it is not lost when the read throws.
        // `currentChunkEnd` tells it where its chunk ends.
        chunk.entries.push_back(entry);
        entry->fromArchive(model, archive, currentChunkEnd);
    } else {
        auto* item = new XS_Data;
        chunk.data.push_back(item);
        archive.readBuffer_BE(*item);
    }
    return true;
}

void XS_Document::writeChunkItem(XS_Chunk& chunk, int index, Archive& archive)
{
    const auto i = static_cast<size_t>(index);
    if (chunk.isEntryChunk()) {
        if (i < chunk.entries.size())
            chunk.entries[i]->toArchive(model, archive);
    } else if (i < chunk.data.size()) {
        archive.writeBuffer_BE(*chunk.data[i]);
    }
}

bool XS_Document::keepsChunkAsRead(const std::string&) const { return false; }

bool XS_Document::writesChunk(const XS_Chunk& chunk) const
{
    // A kept chunk of which the file holds not even the id and size is not
    // written.
    return !chunk.keptAsRead || chunk.asRead.size() >= 8;
}

// The catalogue and the chunk writing both use this list, so a kept chunk for which writeChunk
// would write nothing gets no catalogue entry either.
std::vector<XS_Chunk*> XS_Document::chunksToWrite() const
{
    std::vector<XS_Chunk*> written;
    written.reserve(chunks.size());
    for (XS_Chunk* chunk : chunks)
        if (writesChunk(*chunk))
            written.push_back(chunk);
    return written;
}

// initSlots runs after the standard chunks are made in newDocument but before the chunks are read
// in loadDocument, so an override cannot count on their contents.
void XS_Document::initSlots() {}
void XS_Document::destroySlots() {}
void XS_Document::onChunksLoaded() {}

void XS_Document::readLibraryInfo(Archive& archive, long long size)
{
    archive.seek(archive.pos() + size);
}

void XS_Document::writeLibraryInfo(Archive&) {}

// ---------------------------------------------------------------------------
// Chunks
// ---------------------------------------------------------------------------

void XS_Document::initChunks()
{
    // Kinds 0 and 4, the extensions X7B and X8B, get no standard chunks; they hold just what a
    // load or createChunk gives them.
    if (kind == 0 || kind == 4)
        return;
    for (const std::string& id : StandardChunkIds)
        createChunk(id);
}

XS_Chunk* XS_Document::findChunk(const std::string& id) const
{
    // Chunks kept as read are passed over, so a search by id never returns one that holds only
    // bytes.
    for (XS_Chunk* chunk : chunks)
        if (chunk->id == id && !chunk->keptAsRead)
            return chunk;
    return nullptr;
}

bool XS_Document::holdsChunksKeptAsRead() const
{
    return std::any_of(chunks.begin(), chunks.end(), [](const XS_Chunk* chunk) { return chunk->keptAsRead; });
}

void XS_Document::dropChunksKeptAsRead()
{
    auto& list = chunks.container();
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->keptAsRead) {
            delete *it;
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

XS_Chunk* XS_Document::createChunk(const std::string& id)
{
    // An ordinary chunk of the id is handed back instead of doubled, which lets initChunks run
    // after a load and add just the missing ids.
    if (XS_Chunk* chunk = findChunk(id))
        return chunk;
    auto* chunk = new XS_Chunk(id);
    chunks.push_back(chunk);
    return chunk;
}

void XS_Document::destroyChunks()
{
    chunks.deleteAll();
}

bool XS_Document::readChunk(XS_Chunk& chunk, Archive& archive)
{
    archive.readText(4); // the id, not compared
    const long long size = archive.readValue_BE(4);
    if (archive.pos() + size > archive.size())
        cutShort = true;
    // Never past the file: a chunk that states 1000 bytes from position 5000 of a 5400-byte file
    // ends at 5400, with cutShort set. The size is held in 64 bits so that the sum does not
    // overflow.
    currentChunkEnd = std::min(archive.pos() + size, archive.size());

    // Mode 1 passes over the sample data: no items are added, yet the chunk counts as read and the
    // load goes on.
    if (loadMode == 1 && chunk.id == "DWIM") {
        archive.seek(archive.pos() + size);
        currentChunkEnd = -1;
        return true;
    }

    const bool reportsProgress = chunk.id == "DWIM";
    const long long count = archive.readValue_BE(4);
    bool ok = true;
    // The stated count is only an upper limit. An end tag or the end of the file stops the loop
    // without an error and keeps the items read so far, while an illegal tag or a failing item
    // makes the whole load fail.
    for (long long index = 0; index < count; ++index) {
        // A cancelled load stops inside a chunk too: the sample data chunk
        // of a large file takes most of its time.
        if (aborted) {
            ok = false;
            break;
        }
        if (reportsProgress && progress)
            progress->reportProgress(static_cast<int>(std::min<long long>(index + 1, INT_MAX)),
                                     static_cast<int>(std::min<long long>(count, INT_MAX)));
        const ysfc::ItemTag tag = ysfc::readItemTag(archive);
        if (tag == ysfc::ItemTag::End)
            break;
        if (tag == ysfc::ItemTag::Illegal) {
            status = "Illegal file";
            ok = false;
            break;
        }
        try {
            if (!readChunkItem(chunk, static_cast<int>(index), archive)) {
                ok = false;
                break;
            }
        } catch (const std::bad_alloc&) {
            // An item too large for the memory left becomes an ordinary failed load here, and
            // loadDocument then clears the document.
            status = "Out of memory";
            ok = false;
            break;
        }
        if (archive.pos() >= archive.size())
            break;
    }
    if (reportsProgress && progress)
        progress->reportProgress(0, 0);
    currentChunkEnd = -1;
    return ok;
}

void XS_Document::readChunkAsRead(XS_Chunk& chunk, Archive& archive)
{
    // Remembered because the stored bytes include the id and size: a chunk with a 400-byte body
    // gives 408 bytes in `asRead`.
    const long long start = archive.pos();
    archive.readText(4);
    const long long size = archive.readValue_BE(4);
    const long long end = std::min(archive.pos() + size, archive.size());
    if (archive.pos() + size > archive.size())
        cutShort = true;
    chunk.asRead.clear();
    // A load that reads only names keeps no bytes: it is never stored.
    if (loadMode == 1 || start >= archive.size())
        return;
    archive.seek(start);
    const auto bytes = archive.readData(std::max(end, start) - start);
    chunk.asRead.assign(bytes.begin(), bytes.end());
}

void XS_Document::writeChunk(XS_Chunk& chunk, Archive& archive)
{
    if (chunk.keptAsRead) {
        // As it was read; a chunk the file cut short says the size it has.
        const std::span<const unsigned char> bytes(chunk.asRead.data(), chunk.asRead.size());
        if (bytes.size() < 8)
            return; // not written (writesChunk)
        archive.writeData(bytes.first(4));
        // What follows the 8 bytes of id and size is the body really held. If the field says 1000
        // but only 400 bytes were there, 400 is written, so a later load does not look for data
        // past the chunk.
        const uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
        const uint32_t stated = (uint32_t(bytes[4]) << 24) | (uint32_t(bytes[5]) << 16) |
                                (uint32_t(bytes[6]) << 8) | uint32_t(bytes[7]);
        if (stated == size)
            archive.writeData(bytes.subspan(4, 4));
        else
            archive.writeValue_BE(size, 4);
        archive.writeData(bytes.subspan(8));
        return;
    }
    ysfc::writeChunk(archive, chunk.id, chunkItemCount(chunk), chunk.isEntryChunk() ? "Entr" : "Data",
                     [&](int index) { writeChunkItem(chunk, index, archive); });
}
