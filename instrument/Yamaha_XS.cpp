// The "YAMAHA-YSFC" container of the Motif XS, Motif XF and MOXF files and the
// document that builds waveforms, arpeggios and voices from its items.
#include "instrument/Yamaha_XS.h"

#include "core/Archive.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/ProgressIndicator.h"
#include "instrument/YsfcFraming.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace motif_xs {

namespace {

// Reads and writes a container made of a header, a catalogue of chunk ids and the chunks with
// their items. XS_Document handles this frame and passes each item to readChunkItem or
// writeChunkItem, which by default keep it as raw bytes. X0V_Document overrides these hooks to
// move items between the archive and its banks of waves, arpeggios and voices. There the chunks'
// own items serve merely as a count, which must be set from the banks before the frame is written.
// Lookup caches point into the banks and are dropped when those change.
const std::string kHeader(ysfc::kHeaderTag);
const char* const kIllegal = "Illegal file";
const char* const kEndsEarly = "The file ends early";

void warningToStderr(std::string_view message, std::string_view title)
{
    std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(message.size()), message.data());
}

// Skips an item body by its 4-byte length.
void skipBody(Archive& archive)
{
    const unsigned length = archive.readValue_BE(4);
    archive.readData(static_cast<long long>(length));
}

// Tells body chunks from entry chunks by the first letter: DWFM is data, EWFM is not.
// storeDocument picks the item tag from this.
bool isDataChunk(const std::string& id)
{
    return !id.empty() && id[0] == 'D';
}

} // namespace

// ---------------------------------------------------------------------------
// XS_Document
// ---------------------------------------------------------------------------

XS_Document::~XS_Document() = default;

bool XS_Document::checkHeader(const std::string& path) const
{
    return CheckFileHeader<64>(path, {kHeader});
}

void XS_Document::clearDocument()
{
    chunks.deleteAll();
    endsEarly = false;
}

// The order matters: kind gives the version, the version gives the model, and initChunks and
// initSlots then depend on kind and model.
void XS_Document::newDocument(int newKind)
{
    kind = newKind;
    version = VersionOfModel(ModelOfKind(kind));
    model = ModelOfVersion(version);
    initChunks();
    initSlots();
}

XS_Chunk* XS_Document::findChunk(std::string_view id) const
{
    for (XS_Chunk* chunk : chunks)
        if (chunk->id == id)
            return chunk;
    return nullptr;
}

// Returns the existing chunk if the id is already there, so ids stay unique. The unique_ptr keeps
// ownership until push_back has succeeded, so a failed allocation there leaks nothing.
XS_Chunk* XS_Document::createChunk(const std::string& id)
{
    if (XS_Chunk* existing = findChunk(id))
        return existing;
    auto chunk = std::make_unique<XS_Chunk>(id);
    chunks.push_back(chunk.get());
    return chunk.release();
}

void XS_Document::initChunks()
{
    if (KindHasWaves(kind))
        for (const char* id : {"EWFM", "DWFM", "EWIM", "DWIM"})
            createChunk(id);
    if (KindHasArps(kind))
        for (const char* id : {"EARP", "DARP"})
            createChunk(id);
    if (KindHasVoices(kind))
        for (const char* id : {"EVCE", "DVCE"})
            createChunk(id);
}

void XS_Document::initSlots() {}

// Fills an item that must already exist at this index; loadDocument appends an empty one before
// each call.
bool XS_Document::readChunkItem(XS_Chunk& chunk, int index, Archive& archive)
{
    archive.readBuffer_BE(*chunk.items[static_cast<size_t>(index)]);
    return true;
}

void XS_Document::writeChunkItem(XS_Chunk& chunk, int index, Archive& archive)
{
    if (index >= 0 && static_cast<size_t>(index) < chunk.items.size())
        archive.writeBuffer_BE(*chunk.items[static_cast<size_t>(index)]);
}

// The kind comes from the file extension when that is known, otherwise from the value set
// beforehand; with neither, loading is refused. The version in the header must then belong to the
// model of that kind.
bool XS_Document::loadDocument(Archive& archive)
{
    const std::string path = archive.filename();
    if (!path.empty()) {
        const std::string ext = std::filesystem::path(path).extension().string();
        // The dot is cut off with substr(1), which would throw on an empty string_view if the
        // start lay past its end, hence the separate case for a name without extension.
        const int fromName = KindOfExtension(ext.empty() ? std::string_view() : std::string_view(ext).substr(1));
        if (fromName >= 0)
            kind = fromName;
    }
    if (kind == -1)
        return false;

    if (archive.readText(16) != kHeader) {
        status = kIllegal;
        return false;
    }
    version = std::string(archive.readText(16));
    const std::string versionModel = ModelOfVersion(version);
    if (versionModel.empty() || versionModel != ModelOfKind(kind))
        return false;
    model = versionModel;

    // The catalogue: 8 bytes per chunk, inside the file. Its offsets do not
    // position the reading.
    const unsigned catalogueSize = archive.readValue_BE(4);
    // These 28 bytes complete a 64-byte header: 16 for the tag, 16 for the version, 4 for the
    // catalogue size and 28 of filler, which storeDocument writes as 0xFF.
    archive.readData(28);
    const long long catalogueEnd = archive.pos() + static_cast<long long>(catalogueSize);
    if (catalogueSize % 8 != 0 || catalogueEnd > archive.size()) {
        status = kIllegal;
        clearDocument();
        return false;
    }
    do {
        createChunk(std::string(archive.readText(4)));
        archive.readValue_BE(4);
    } while (archive.pos() < catalogueEnd && archive.pos() < archive.size());

    try {
        // Chunks are read one after another in catalogue order. The catalogue decides which chunk
        // is being filled; the tag found in front of the chunk is read and dropped.
        for (size_t c = 0; c < chunks.size(); ++c) {
            XS_Chunk& chunk = *chunks[c];
            // A chunk of the catalogue that is not there, or that runs past
            // the file's end: the file was cut short.
            if (archive.size() - archive.pos() < 8)
                endsEarly = true;
            archive.readText(4);
            const unsigned size = archive.readValue_BE(4);
            if (static_cast<long long>(size) > archive.size() - archive.pos())
                endsEarly = true;
            const bool images = chunk.id == "DWIM";
            if (skipSampleImages && images) {
                // The size covers everything after the 8-byte chunk header, including the item
                // count, so skipping that many bytes lands on the next chunk.
                archive.readData(static_cast<long long>(size));
                continue;
            }
            const unsigned count = archive.readValue_BE(4);
            // The counter is wider than count, so the loop condition can still become false when
            // count is 0xFFFFFFFF.
            for (unsigned long long i = 1; i <= count; ++i) {
                if (images && progress)
                    progress->reportProgress(static_cast<int>(i), static_cast<int>(count));
                const ysfc::ItemTag tag = ysfc::readItemTag(archive);
                if (tag == ysfc::ItemTag::End)
                    break;
                if (tag == ysfc::ItemTag::Illegal) {
                    // The status must be chosen before clearDocument, which resets endsEarly.
                    status = endsEarly ? kEndsEarly : kIllegal;
                    clearDocument();
                    return false;
                }
                chunk.items.push_back(new XS_Item());
                if (!readChunkItem(chunk, static_cast<int>(i - 1), archive)) {
                    status = endsEarly ? kEndsEarly : kIllegal;
                    clearDocument();
                    return false;
                }
                // A count larger than the number of items before the end of the file ends the
                // chunk here without an error.
                if (archive.pos() >= archive.size())
                    break;
            }
            if (images && progress)
                progress->reportProgress(0, 0);
        }
    } catch (const std::bad_alloc&) {
        status = "Out of memory";
        clearDocument();
        return false;
    }
    // Adds those chunks of this kind that the file did not have, so that later lookups by id find
    // them.
    initChunks();
    return true;
}

// The item count written for a chunk is the size of its item list, so a derived class must bring
// the lists up to date first. With all eight standard chunks the catalogue takes 64 bytes.
bool XS_Document::storeDocument(Archive& archive)
{
    archive.writeText(kHeader, 16);
    archive.writeText(version, 16);
    archive.writeValue_BE(static_cast<unsigned>(8 * chunks.size()), 4);
    for (int k = 0; k < 28; ++k)
        archive.writeBYTE(0xFF);
    std::vector<std::string> ids;
    ids.reserve(chunks.size());
    for (const XS_Chunk* chunk : chunks)
        ids.push_back(chunk->id);
    const long long catalogue = ysfc::writeCatalogue(archive, ids);
    std::vector<long long> offsets;
    offsets.reserve(chunks.size());
    for (XS_Chunk* chunk : chunks) {
        // The position of a chunk is known only once those before it have been written, so the
        // offsets are collected here and patched into the catalogue at the end. They run parallel
        // to ids.
        offsets.push_back(archive.pos());
        ysfc::writeChunk(archive, chunk->id, static_cast<int>(chunk->items.size()),
                         isDataChunk(chunk->id) ? "Data" : "Entr",
                         [&](int index) { writeChunkItem(*chunk, index, archive); });
    }
    ysfc::patchCatalogue(archive, catalogue, ids, offsets);
    return true;
}

// ---------------------------------------------------------------------------
// X0V_Document
// ---------------------------------------------------------------------------

X0V_Document::WarningFunction X0V_Document::warningBox = &warningToStderr;

X0V_Document::~X0V_Document() = default;

// Call this whenever patches are added, removed or gain or lose data in bulk, because the caches
// hold pointers to them.
void X0V_Document::dropCaches()
{
    waveCache = {};
    arpCache = {};
    voiceCache = {};
    indexCacheChunk = nullptr;
    voiceByIndex.clear();
}

XS_Wave* X0V_Document::waveWithData(const XS_Chunk& chunk, int index)
{
    return waveCache.itemWithData(waves, chunk, index);
}

XS_Arp* X0V_Document::arpWithData(const XS_Chunk& chunk, int index)
{
    return arpCache.itemWithData(arps, chunk, index);
}

XS_Voice* X0V_Document::voiceWithData(const XS_Chunk& chunk, int index)
{
    return voiceCache.itemWithData(voices, chunk, index);
}

// Finds the voice for a DVCE item by its position in EVCE, which readChunkItem stored as index +
// 1, regardless of where the bank placed the voice. Item 0 looks for index 1. The map is rebuilt
// for another chunk or at item 0, and emplace keeps the first voice if an index occurs twice.
XS_Voice* X0V_Document::voiceOfIndex(const XS_Chunk& chunk, int index)
{
    if (indexCacheChunk != &chunk || index == 0) {
        indexCacheChunk = &chunk;
        voiceByIndex.clear();
        voices.forEach([this](XS_Voice& v) { voiceByIndex.emplace(v.entry.index, &v); });
    }
    const auto it = voiceByIndex.find(index + 1);
    return it == voiceByIndex.end() ? nullptr : it->second;
}

// Empties the data but leaves the slots in the banks, so their numbers and file names survive.
// Data sizes and offsets of the arpeggio entries go back to zero.
void X0V_Document::clearDocument()
{
    XS_Document::clearDocument();
    dropCaches();
    waves.forEach([](XS_Wave& w) { w.deleteData(); });
    arps.forEach([](XS_Arp& a) {
        a.entry.volatile_data_size = 0;
        a.entry.volatile_data_offset = 0;
        a.dataSize = 0;
    });
    voices.forEach([](XS_Voice& v) { v.data.clear(); });
}

void X0V_Document::initSlots()
{
    arps.clear();
    waves.clear();
    voices.clear();
    dropCaches();
    // Arpeggio numbers start at 0, waveform numbers below at 1. validateFile relies on the latter,
    // as it takes waveform 0 in a voice element to mean none.
    for (uint32_t n = 0; n < 256; ++n) {
        auto arp = std::make_unique<XS_Arp>();
        arp->entry.content_number = n;
        arp->entry.filename = qv::sprintf("%03d-Arpeggio.arp", static_cast<int>(n));
        arps.addPatch(std::move(arp), model);
    }
    uint32_t waveCount = 0;
    if (model == kMotifXS)
        waveCount = 1024;
    else if (model == kMotifXF)
        waveCount = 4224;
    else if (model == kMOXF)
        waveCount = 2048;
    for (uint32_t n = 1; n <= waveCount; ++n) {
        auto wave = std::make_unique<XS_Wave>();
        wave->wfm.content_number = n;
        wave->wim.content_number = n;
        wave->wfm.filename = qv::sprintf("%04d-Waveform.wfm", static_cast<int>(n));
        wave->wim.filename = qv::sprintf("%04d-Waveform.wim", static_cast<int>(n));
        waves.addPatch(std::move(wave), model);
    }
    int voiceBanks = 0;
    if (model == kMotifXF)
        voiceBanks = 4;
    else if (model == kMotifXS || model == kMOXF)
        voiceBanks = 3;
    // A voice number is this base plus 256 per bank plus the position in the bank, of which only
    // the first 128 are used. Position 5 in the second bank of a Motif XS is 0x3F0800 + 0x100 + 5
    // = 0x3F0905, named 3F0905-Voice.vce.
    const uint32_t base = model == kMOXF ? 0x3F0900 : 0x3F0800;
    auto addVoice = [this](uint32_t number) {
        auto voice = std::make_unique<XS_Voice>(model);
        voice->entry.content_number = number;
        voice->entry.filename = qv::sprintf("%06X-Voice.vce", number);
        voices.addPatch(std::move(voice), model);
    };
    for (int b = 0; b < voiceBanks; ++b)
        for (uint32_t p = 0; p < 128; ++p)
            addVoice(base + 256 * static_cast<uint32_t>(b) + p);
    for (uint32_t k = 0; k < 32; ++k)
        addVoice(0x3F2800 + k);
}

void X0V_Document::assertPatches(std::string_view suffix)
{
    validatePatches(suffix, 0);
}

// Gives the entry chunk and the data chunk of a suffix the same number of blank items. Only their
// number matters, as writeChunkItem takes the content from the banks. If either chunk is absent,
// both are left alone.
void X0V_Document::validatePatches(std::string_view suffix, size_t itemsWithData)
{
    // The chunk ids are built by appending (gcc 12 warns falsely of overlap
    // on a literal + string at -O3).
    std::string id(1, 'E');
    id.append(suffix);
    XS_Chunk* e = findChunk(id);
    id[0] = 'D';
    XS_Chunk* d = findChunk(id);
    if (!e || !d)
        return;
    e->items.deleteAll();
    d->items.deleteAll();
    for (size_t k = 0; k < itemsWithData; ++k) {
        e->items.push_back(new XS_Item());
        d->items.push_back(new XS_Item());
    }
}

bool X0V_Document::loadDocument(Archive& archive)
{
    dropCaches();
    const bool ok = XS_Document::loadDocument(archive);
    // The banks now hold what was read, so the placeholder items that the base class appended are
    // removed, also after a failed load.
    assertPatches("WFM");
    assertPatches("WIM");
    assertPatches("ARP");
    assertPatches("VCE");
    dropCaches();
    return ok;
}

// An item with no matching patch is skipped by its length and still counts as read, which keeps
// the archive at the start of the next item. False ends the whole load.
bool X0V_Document::readChunkItem(XS_Chunk& chunk, int index, Archive& archive)
{
    const std::string& id = chunk.id;
    if (id == "EWFM") {
        auto wave = std::make_unique<XS_Wave>();
        wave->wfm.fromArchive(model, archive);
        waves.addPatch(std::move(wave), model);
        // The cache is dropped after each added wave, as it may point to a slot that addPatch has
        // just changed.
        waveCache = {};
        return true;
    }
    if (id == "EWIM" || id == "DWFM" || id == "DWIM") {
        XS_Wave* wave = waveWithData(chunk, index);
        if (!wave) {
            skipBody(archive);
            return true;
        }
        if (id == "EWIM") {
            wave->wim.fromArchive(model, archive);
            return true;
        }
        return id == "DWFM" ? wave->readWFM(model, archive) : wave->readWIM(model, archive);
    }
    if ((id == "EARP" || id == "DARP") && model != kMOXF) {
        if (id == "EARP") {
            auto arp = std::make_unique<XS_Arp>();
            arp->entry.fromArchive(model, archive);
            arps.addPatch(std::move(arp), model);
            arpCache = {};
            return true;
        }
        if (XS_Arp* arp = arpWithData(chunk, index))
            arp->readData(archive);
        else
            skipBody(archive);
        return true;
    }
    if (id == "EVCE") {
        auto voice = std::make_unique<XS_Voice>(model);
        voice->entry.fromArchive(model, archive);
        // Records the 1-based position in EVCE, by which voiceOfIndex later finds the voice for
        // the body. Clearing indexCacheChunk makes that lookup rebuild its map.
        voice->entry.index = index + 1;
        voices.addPatch(std::move(voice), model);
        indexCacheChunk = nullptr;
        voiceCache = {};
        return true;
    }
    if (id == "DVCE") {
        if (XS_Voice* voice = voiceOfIndex(chunk, index)) {
            archive.readBuffer_BE(voice->data);
            // The voice has just received its data, so the cached sequence of voices with data is
            // out of date.
            voiceCache = {};
        } else {
            skipBody(archive);
        }
        return true;
    }
    return XS_Document::readChunkItem(chunk, index, archive);
}

// The same index in an entry chunk and its data chunk leads to the same patch, which keeps entry
// and body paired. An index without a patch writes nothing, so storeDocument sets the item counts
// to the number of patches with data beforehand.
void X0V_Document::writeChunkItem(XS_Chunk& chunk, int index, Archive& archive)
{
    const std::string& id = chunk.id;
    if (id == "EWFM" || id == "EWIM" || id == "DWFM" || id == "DWIM") {
        XS_Wave* wave = waveWithData(chunk, index);
        if (!wave)
            return;
        if (id == "EWFM")
            wave->wfm.toArchive(model, archive);
        else if (id == "EWIM")
            wave->wim.toArchive(model, archive);
        else if (id == "DWFM")
            wave->dwfim.writeWFM(model, archive);
        else
            wave->dwfim.writeWIM(model, archive, *wave);
        return;
    }
    if (id == "EARP" || id == "DARP") {
        XS_Arp* arp = arpWithData(chunk, index);
        if (!arp)
            return;
        if (id == "EARP")
            arp->entry.toArchive(model, archive);
        else
            arp->writeData(archive);
        return;
    }
    if (id == "EVCE" || id == "DVCE") {
        XS_Voice* voice = voiceWithData(chunk, index);
        if (!voice)
            return;
        if (id == "EVCE")
            voice->entry.toArchive(model, archive);
        else
            archive.writeBuffer_BE(voice->data);
        return;
    }
    XS_Document::writeChunkItem(chunk, index, archive);
}

// Adds up sample bytes only; entries, keybank records, arpeggios and voices are not included.
uint64_t X0V_Document::estimatedSize()
{
    uint64_t total = 0;
    waves.forEach([&total](XS_Wave& w) {
        if (!w.hasData())
            return;
        for (const auto& kb : w.dwfim.keybanks)
            total += kb->wave.left.size() + kb->wave.right.size();
    });
    return total;
}

namespace {

// Makes the points of a keybank agree with its sample data and, when the
// loop ends one or two frames before the end, repeats the loop's first
// frames there.
void fixKeybank(XS_Keybank& kb, uint32_t frames)
{
    // A keybank that has points but no sample data keeps its points, which would otherwise all be
    // pulled down to zero.
    if (frames == 0 && kb.end != 0)
        return;
    kb.end = frames;
    if (kb.loopEnd == 0)
        kb.loopEnd = frames;
    // The order of these limits matters: start is held within the frames first, loopStart then
    // within start and frames, and loopEnd last within loopStart and frames. This also keeps the
    // subtraction below from wrapping.
    if (kb.start > frames)
        kb.start = frames;
    if (kb.loopStart < kb.start)
        kb.loopStart = kb.start;
    else if (kb.loopStart > frames)
        kb.loopStart = frames;
    if (kb.loopEnd < kb.loopStart)
        kb.loopEnd = kb.loopStart;
    else if (kb.loopEnd > frames)
        kb.loopEnd = frames;
    const uint32_t d = frames - kb.loopEnd;
    if (d != 1 && d != 2)
        return;
    const size_t width = static_cast<size_t>(kb.wave.bits / 8);
    // With 1000 frames of 16 bits, loopStart 200 and loopEnd 998, d is 2 and length 4: bytes 400
    // to 403 are copied over bytes 1996 to 1999. The size test in repeat skips a buffer that is
    // too short.
    const size_t length = d * width;
    auto repeat = [&](Buffer& buffer) {
        const size_t to = static_cast<size_t>(kb.loopEnd) * width;
        const size_t from = static_cast<size_t>(kb.loopStart) * width;
        if (to + length <= buffer.size() && from + length <= buffer.size())
            std::copy_n(buffer.begin() + static_cast<long>(from), length, buffer.begin() + static_cast<long>(to));
    };
    repeat(kb.wave.left);
    if (kb.wave.channels >= 2)
        repeat(kb.wave.right);
}

} // namespace

// Numbers, addresses, sizes and offsets must all be set before the base class writes, because the
// entries contain them and are written as they stand.
bool X0V_Document::storeDocument(Archive& archive)
{
    dropCaches();
    const std::vector<XS_Wave*> wavesWithData = waves.withData();
    const std::vector<XS_Arp*> arpsWithData = arps.withData();
    const std::vector<XS_Voice*> voicesWithData = voices.withData();
    validatePatches("WFM", wavesWithData.size());
    validatePatches("WIM", wavesWithData.size());
    validatePatches("ARP", arpsWithData.size());
    validatePatches("VCE", voicesWithData.size());

    uint32_t sampleNumber = 1;
    uint32_t address = 0xC0000010;
    // Offsets count from the start of a chunk, whose id, size and item count take 12 bytes. Each
    // item adds its body plus 8 bytes for tag and length, so bodies of 100 and 60 bytes give
    // offsets 12 and 120.
    uint32_t recordOffset = 12;
    uint32_t imageOffset = 12;
    for (XS_Wave* wave : wavesWithData) {
        for (const auto& kbPtr : wave->dwfim.keybanks) {
            XS_Keybank& kb = *kbPtr;
            const uint32_t frames = kb.frames();
            if (kb.format < 3)
                fixKeybank(kb, frames);
            kb.leftNumber = sampleNumber;
            // The address is advanced before it is stored, so the first keybank, with 1000 frames,
            // gets 0xC0000010 + 1000 = 0xC00003F8. A right channel advances it once more by the
            // same amount.
            address += frames;
            kb.leftAddress = address;
            if (!kb.wave.right.empty()) {
                address += frames;
                kb.rightAddress = address;
                // A stereo keybank uses two sample numbers and a mono one uses one: stereo
                // followed by mono gives 1 and 2, then 3 with 0xFFFFFFFF for the absent right
                // side.
                kb.rightNumber = kb.leftNumber + 1;
                sampleNumber += 2;
            } else {
                kb.rightAddress = 0xFFFFFFFF;
                kb.rightNumber = 0xFFFFFFFF;
                sampleNumber += 1;
            }
            // The MOXF record has no image numbers.
            if (model == kMOXF)
                kb.leftNumber = kb.rightNumber = 0;
        }
        const XS_DWFIM::Sizes sizes = wave->dwfim.calcSizes(*wave, model);
        wave->wfm.volatile_data_size = sizes.records;
        wave->wfm.volatile_data_offset = recordOffset;
        recordOffset += sizes.records + 8;
        wave->wim.volatile_data_size = sizes.images;
        wave->wim.volatile_data_offset = imageOffset;
        imageOffset += sizes.images + 8;
    }

    uint32_t offset = 12;
    for (XS_Arp* arp : arpsWithData) {
        // The entry gives the length of the data as it is written now.
        Archive measure;
        arp->writeData(measure);
        // The arpeggio is written to a scratch archive to learn its length; the 4 bytes taken off
        // are the length prefix, which the entry does not count.
        arp->dataSize = static_cast<int>(measure.size() - 4);
        arp->entry.volatile_data_size = static_cast<uint32_t>(arp->dataSize);
        arp->entry.volatile_data_offset = offset;
        offset += static_cast<uint32_t>(arp->dataSize) + 8;
    }

    offset = 12;
    for (XS_Voice* voice : voicesWithData) {
        const auto length = static_cast<uint32_t>(voice->data.size());
        voice->entry.volatile_data_size = length;
        voice->entry.volatile_data_offset = offset;
        offset += length + 8;
        // The highest byte read below is d[35], hence at least 36 bytes. Shorter voices keep the
        // content name they have.
        if (voice->data.size() >= 36) {
            const auto& d = voice->data;
            std::string text = ReadText(std::span<const unsigned char>(d.data() + 4, 20));
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            // Each number is put together from two bytes, the first weighted by 16: 3 and 5 give
            // 53. The name follows, taken from the 20 bytes at offset 4 without trailing spaces.
            voice->entry.content_name = qv::sprintf("%d:%d:%s", 16 * d[32] + d[33], 16 * d[34] + d[35], text);
        }
    }

    const bool ok = XS_Document::storeDocument(archive);
    dropCaches();
    return ok;
}

// Switches off voice elements whose waveform is absent or has no data, by zeroing the element's
// switch byte. For each voice changed this way the list of referenced waveform files is rebuilt;
// other voices keep theirs. One warning at the end covers all changes.
void X0V_Document::validateFile()
{
    bool changed = false;
    voices.forEach([this, &changed](XS_Voice& voice) {
        if (!voice.hasData())
            return;
        const int count = voice.elementCount();
        bool switchedOff = false;
        for (int e = 0; e < count; ++e) {
            const int w = voice.elementWaveform(e);
            if (w == 0)
                continue;
            const XS_Wave* wave = waves.find(static_cast<uint32_t>(w));
            if (!wave || !wave->hasData()) {
                voice.data[static_cast<size_t>(voice.elementSwitchOffset(e))] = 0;
                switchedOff = true;
            }
        }
        if (!switchedOff)
            return;
        changed = true;
        // The set lists a waveform once even if several elements use it, and in ascending order.
        std::set<int> used;
        for (int e = 0; e < count; ++e) {
            const int w = voice.elementWaveform(e);
            if (w > 0)
                used.insert(w);
        }
        voice.entry.rel_filenames.clear();
        for (const int w : used)
            voice.entry.rel_filenames.push_back(qv::sprintf("%04d-Waveform.wfm", w));
    });
    if (changed)
        warningBox("Removed invalid waveform indexes!", "");
}

// Checks keybank limits and only warns; nothing in the document is changed. The first waveform
// with more than 256 keybanks ends the search through all banks, so that at most one such warning
// appears.
void X0V_Document::checkFileInvariants()
{
    for (const auto& bank : waves.banks) {
        bool shown = false;
        for (const auto& wave : bank->items) {
            if (!wave->hasData() || wave->dwfim.keybanks.size() <= 256)
                continue;
            std::string bankText = std::to_string(bank->bank);
            if (bank->bank == 1 && (model == kMOXF || model == kMotifXS || model == kMotifXF))
                bankText = "USR";
            else if (model == kMotifXF && bank->bank == 2)
                bankText = "FL1";
            else if (model == kMotifXF && bank->bank == 3)
                bankText = "FL2";
            const uint32_t n = wave->number();
            int inBank = 0;
            if (model == kMotifXF) {
                if (n >= 1 && n <= 128)
                    inBank = static_cast<int>(n);
                else if (n >= 129 && n <= 2176)
                    inBank = static_cast<int>(n - 128);
                else if (n >= 2177 && n <= 4224)
                    inBank = static_cast<int>(n - 2176);
            } else if (model == kMOXF) {
                inBank = n >= 1 && n <= 2048 ? static_cast<int>(n) : 0;
            } else if (model == kMotifXS) {
                inBank = n >= 1 && n <= 1024 ? static_cast<int>(n) : 0;
            }
            warningBox(qv::sprintf("Keybank limit exceeded!\r\nA Waveform can contain up to %d Keybanks.\r\n"
                                   "Waveform \"%s:%d:%s\" contains %d Keybanks.",
                                   256, bankText, inBank, wave->name(), static_cast<int>(wave->dwfim.keybanks.size())),
                       "");
            shown = true;
            break;
        }
        if (shown)
            break;
    }
    if (model != kMotifXF)
        return;
    auto keybanksOf = [this](int number) {
        long long total = 0;
        if (const XS_Bank<XS_Wave>* bank = waves.bank(number))
            for (const auto& wave : bank->items)
                if (wave->hasData())
                    total += static_cast<long long>(wave->dwfim.keybanks.size());
        return total;
    };
    // Banks 2 and 3 are shown as FL1 and FL2, hence flash - 1 in the text. The loop stops at the
    // first bank above 8192, while the user bank is checked separately in either case.
    for (const int flash : {2, 3}) {
        const long long total = keybanksOf(flash);
        if (total > 8192) {
            warningBox(qv::sprintf("Keybank limit exceeded!\r\nFlash Banks can contain up to %d Keybanks.\r\n"
                                   "Bank FL%d currently contains %d Keybanks.",
                                   8192, flash - 1, static_cast<int>(total)),
                       "");
            break;
        }
    }
    const long long user = keybanksOf(1);
    if (user > 512)
        warningBox(qv::sprintf("Keybank limit exceeded!\r\nUser Bank can contain up to %d Keybanks.\r\n"
                               "Currently it contains %d Keybanks.",
                               512, static_cast<int>(user)),
                   "");
}

} // namespace motif_xs
