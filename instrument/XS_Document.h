#pragma once
// XS_Document: the "YAMAHA-YSFC" container of the Zodover, MODX and Zodover M
// files. A fixed 64-byte header, a catalogue of chunks with their file
// offsets, a library-information block and the chunks, each a counted list of
// items. The container reads and writes this framing, keeps the chunks and
// hands every item to virtual hooks; a subclass overrides them to build its
// item banks, and chunks it does not handle are kept as plain entries and
// byte buffers. All integers of the framing are big-endian.
//
// The static tables here tell the file kinds (by extension), the models
// (generations) and their format versions, and the conversions between
// versions that pasting items may perform.
#include "core/BufferT.h"
#include "core/Document.h"
#include "core/Vector.h"
#include "instrument/XS_Entry.h"

#include <cstdint>
#include <string>
#include <vector>

class Archive;
class ProgressIndicator;

// One kept data item of a chunk: its bytes, without their length field.
class XS_Data : public Buffer
{
public:
    using Buffer::Buffer;
    XS_Data() = default;
};

// One chunk of the container: its four-character id and, unless the document
// keeps its items elsewhere, its entries ("E" chunks) or data buffers.
class XS_Chunk
{
public:
    explicit XS_Chunk(std::string chunkId) : id(std::move(chunkId)) {}

    // Whether the chunk's items are entries (its id begins with "E").
    bool isEntryChunk() const { return !id.empty() && id[0] == 'E'; }

    std::string id;
    qv::ptr_vector<XS_Entry> entries;
    qv::ptr_vector<XS_Data> data;
    // A chunk whose items the document does not take (an id listed again for
    // another chunk, or one the document does not read) is kept as its bytes
    // from its id on, and written back as it was read.
    bool keptAsRead = false;
    Buffer asRead;
    // The load read this chunk from the file (not one that the document
    // made, nor one the file ends before).
    bool found = false;
};

class XS_Document : public Document
{
public:
    // The header tag at the start of every file.
    static const std::string HEADER;
    // The item kinds whose names can be imported from another file.
    static const std::vector<std::string> NamedItemsNames;
    // The ids of the sixteen standard chunks in their standard order.
    static const std::vector<std::string> StandardChunkIds;

    // ---- Kinds, models and versions ----------------------------------------
    // Kind of a file name by its extension (ASCII letters in any case); -1 for
    // none of the ten.
    static int TypeOfFilename(const std::string& path);
    // The model a new document of the kind gets; "" for no kind.
    static std::string ModelOfType(int kind);
    // The version written for a model, and the model of a version; "" when the
    // text is not in the table.
    static std::string VersionOfModel(const std::string& model);
    static std::string ModelOfVersion(const std::string& version);
    // Whether performance templates exist for the version.
    static bool ExistsInitForVersion(const std::string& version);
    // The first Zodover generation.
    static bool IsModelLegacy(const std::string& model);
    // Models whose entries carry a store order.
    static bool HasStoreOrder(const std::string& model);
    // The Zodover M models: their files are read for import only.
    static bool IsModelZodoverM(const std::string& model);
    // Whether a file of the kind may hold the model.
    static bool IsModelAllowedForKind(const std::string& model, int kind);
    // Whether items of version `from` can be pasted into a document of version
    // `to`; when not, says so in an error box.
    static bool ConversionSupported(const std::string& from, const std::string& to);

    XS_Document();
    ~XS_Document() override;

    // ---- Document ------------------------------------------------------------
    // The header tag occurs within the first 64 bytes of the file.
    bool checkHeader(const std::string& path) const override;
    // Deletes every chunk.
    void clearDocument() override;
    // An empty document of the kind, with the last model of its instrument.
    void newDocument(int kind) override;
    bool loadDocument(Archive& archive) override;
    // Writes the whole file; refuses (false, status set, nothing written) for
    // the Zodover M models.
    bool storeDocument(Archive& archive) override;
    // The store counter one up, as storeDocument takes it for its header.
    void countStore();
    // The file as the document stands, the header carrying storeOrderCounter
    // as it is; the same refusal as storeDocument.
    bool writeContainer(Archive& archive);

    // ---- Item hooks, in this order ---------------------------------------------
    // Number of items that writing the chunk writes.
    virtual int chunkItemCount(const XS_Chunk& chunk);
    // Reads item `index` of the chunk (its body, after the tag); false fails
    // the load with the status the hook sets.
    virtual bool readChunkItem(XS_Chunk& chunk, int index, Archive& archive);
    // Writes item `index` of the chunk (its body, after the tag).
    virtual void writeChunkItem(XS_Chunk& chunk, int index, Archive& archive);
    // Builds and drops the subclass's item banks.
    virtual void initSlots();
    virtual void destroySlots();
    // Called after every chunk has been read.
    virtual void onChunksLoaded();
    // Whether a chunk of this id is kept as read instead of being handed to
    // the item hooks; no chunk is by default.
    virtual bool keepsChunkAsRead(const std::string& id) const;
    // Whether a store writes the chunk (and lists it in the catalogue); by
    // default every chunk but one kept as read of which the file holds not
    // even the id and size.
    virtual bool writesChunk(const XS_Chunk& chunk) const;
    // The chunks a store writes, in the order it writes (and lists) them:
    // by default those writesChunk takes, in the document's order.
    virtual std::vector<XS_Chunk*> chunksToWrite() const;
    // Reads the library-information block of `size` bytes at the archive
    // position; the default skips it.
    virtual void readLibraryInfo(Archive& archive, long long size);
    // Writes the library-information block; the default writes nothing.
    virtual void writeLibraryInfo(Archive& archive);

    // ---- Chunks ----------------------------------------------------------------
    // Makes sure the standard chunks exist (appending missing ones in standard
    // order); the Zodover Connect kinds get none.
    void initChunks();
    // The chunk with exactly this id, appended empty when there is none.
    XS_Chunk* createChunk(const std::string& id);
    // The chunk with this id, or none; chunks kept as read are not looked at.
    XS_Chunk* findChunk(const std::string& id) const;
    // Whether the document holds a chunk kept as read, and drops them all.
    bool holdsChunksKeptAsRead() const;
    void dropChunksKeptAsRead();
    void destroyChunks();
    // Reads or writes one chunk at the archive position.
    bool readChunk(XS_Chunk& chunk, Archive& archive);
    void writeChunk(XS_Chunk& chunk, Archive& archive);
    // Reads a chunk kept as read: its bytes from its id to the end its size
    // gives (or the end of the file).
    void readChunkAsRead(XS_Chunk& chunk, Archive& archive);
    // While a chunk is read: the position its items never reach past.
    long long chunkEnd() const { return currentChunkEnd; }

    // ---- Kind queries ----------------------------------------------------------
    bool isExtensionZodover() const { return kind >= 0 && kind <= 3; }
    bool isExtensionMODX() const { return kind >= 4 && kind <= 7; }
    bool isExtensionZodoverM() const { return kind == 8 || kind == 9; }
    bool isZodoverConnect() const { return kind == 0 || kind == 4; }
    bool isUser() const { return kind == 1 || kind == 5 || kind == 8; }
    bool isLibrary() const { return kind == 2 || kind == 6 || kind == 9; }
    bool isBackup() const { return kind == 3 || kind == 7; }

    // The last store order given; each store adds one and writes it.
    int32_t storeOrderCounter = 0;
    // The counter word at offset 60 of the file last loaded, which the
    // counter does not take.
    int32_t storeCounterRead = 0;
    // The file kind, -1 for none.
    int32_t kind = -1;
    // The format version of the header and its model.
    std::string version;
    std::string model;
    // The chunks in catalogue (and writing) order.
    qv::ptr_vector<XS_Chunk> chunks;
    // 0 reads everything; 1 skips the bodies of "DWIM" chunks.
    uint8_t loadMode = 0;
    // Told how far the reading of the sample data has come; none by default.
    ProgressIndicator* progress = nullptr;
    void setProgressIndicator(ProgressIndicator* indicator) override
    {
        Document::setProgressIndicator(indicator);
        progress = indicator;
    }
    // After a load: the file ends before a chunk that its catalogue or a
    // chunk size says is there (a file cut short).
    bool fileCutShort() const { return cutShort; }

private:
    long long currentChunkEnd = -1;
    bool cutShort = false;
};
