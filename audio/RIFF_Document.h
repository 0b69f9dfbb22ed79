#pragma once
// RIFF_Chunk and RIFF_Document: the chunk tree of a RIFF file. The document
// checks the form type and reads the whole file into a tree of chunks; its
// subclasses (WAV, SoundFont, DLS, Akai programs) interpret the tree.
//
// Chunk data are views into the file image of the read: they are valid only
// while the load that made them runs, so subclasses decode inside their
// loadDocument and keep no view after it.
#include "core/Document.h"
#include "core/Vector.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class Archive;

class RIFF_Chunk
{
public:
    // Lists nested deeper than this are not read (a crafted file of nested
    // lists would otherwise exhaust the stack).
    static constexpr int kMaxDepth = 32;

    explicit RIFF_Chunk(RIFF_Chunk* parentChunk = nullptr) : parent(parentChunk) {}
    RIFF_Chunk(const RIFF_Chunk&) = delete;
    RIFF_Chunk& operator=(const RIFF_Chunk&) = delete;

    // Reads one chunk (a list with all its children) at the archive's
    // position; depth is 1 for top-level chunks. False when the chunk is
    // incomplete or not a chunk; an id that is not four characters long, or a
    // list nested too deep, moves the archive to its end. A chunk of the id
    // `leftInFile` of at least kLeftInFileFrom bytes, in an archive that
    // reads on demand, is not read: its data stays empty, and `fileAt` and
    // `fileLength` tell where its bytes are. A chunk of the id `toFileEnd`
    // whose size field is what a writer that cannot seek back (a recorder or
    // an encoder writing into a pipe) leaves in place of the size of its
    // last chunk - 0xFFFFFFFF; 0x80000000 or 0x7FFFF000 beyond the end of the
    // file; or 0 with data after it - holds the rest of the file. A chunk
    // that is really empty is followed by the next chunk's id (four printable
    // characters) or by the end of the file.
    bool read(Archive& archive, int depth, std::string_view leftInFile = {}, std::string_view toFileEnd = {});
    static constexpr long long kLeftInFileFrom = 1ll << 20;

    // The first child with the id, or null.
    RIFF_Chunk* getChunk(std::string_view childId) const;
    // The first child of the first child `listId` with the id, or null.
    RIFF_Chunk* getChunk(std::string_view listId, std::string_view childId) const;
    // The children of the first child with the id, or null.
    const qv::ptr_vector<RIFF_Chunk>* getList(std::string_view listId) const;
    // The data as text, ending before the first byte 0x00 or 0xFF.
    std::string text() const;
    // The data without the pad byte of an odd-sized chunk.
    std::span<const unsigned char> body() const;

    RIFF_Chunk* parent = nullptr;
    std::string id;      // four characters; a list's list type
    uint32_t size = 0;   // the size field, raised to an even number
    std::span<const unsigned char> data;  // into the file image, pad byte included; empty for a list
    bool padded = false; // the size field was odd: the last byte of a whole data span is the pad
    // A chunk left in the file: its bytes' offset (-1 for any other chunk)
    // and how many the file holds, pad byte included.
    long long fileAt = -1;
    long long fileLength = 0;
    // The length of the data without the pad byte (body().size(), also for
    // a chunk left in the file).
    long long bodyLength() const;
    // The size field asked for more bytes than the file holds from here on.
    bool cut = false;
    qv::ptr_vector<RIFF_Chunk> children;
};

class RIFF_Document : public Document
{
public:
    RIFF_Document() = default;
    ~RIFF_Document() override;

    // "RIFF" and the form type within the first 256 bytes.
    bool checkHeader(const std::string& path) const override;
    // Deletes the top-level chunks.
    void clearDocument() override;
    bool loadDocument(Archive& archive) override;
    // Whether a chunk read asked for more bytes than the file holds: the
    // file ends early.
    bool endsEarly() const;
    // Only the WAV document writes.
    bool storeDocument(Archive& archive) override;

    // The expected form type, such as "WAVE".
    virtual std::string riffSubFormat() const = 0;
    // The id of a top-level chunk that a long file leaves in the file (see
    // RIFF_Chunk::read); none by default.
    virtual std::string_view chunkLeftInFile() const { return {}; }
    // The id of a top-level chunk that a streaming writer fills in last and
    // may leave with a placeholder size: it then holds the rest of the file
    // (see RIFF_Chunk::read); none by default.
    virtual std::string_view chunkToFileEnd() const { return {}; }

    // Its id is the form type; its children the top-level chunks.
    RIFF_Chunk root;
};
