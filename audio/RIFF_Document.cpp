#include "audio/RIFF_Document.h"

#include "core/Archive.h"
#include "core/FileAccess.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

// ---------------------------------------------------------------- RIFF_Chunk

namespace {

// Whether the size field `length`, just read from the archive, is a
// streaming writer's placeholder (see RIFF_Chunk::read).
bool sizeIsPlaceholder(const Archive& archive, uint64_t length)
{
    if (length == 0xFFFFFFFF)
        return true;
    // Other writers' placeholders, which are sizes too: they count only
    // where the file holds less.
    if (length == 0x80000000 || length == 0x7FFFF000)
        return static_cast<long long>(length) > archive.size() - archive.pos();
    if (length != 0 || archive.pos() >= archive.size())
        return false;
    unsigned char next[4] = {};
    archive.readAt(archive.pos(), next, sizeof next);
    return !std::all_of(std::begin(next), std::end(next), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

bool RIFF_Chunk::read(Archive& archive, int depth, std::string_view leftInFile, std::string_view toFileEnd)
{
    id = std::string(archive.readText(4));
    if (archive.pos() >= archive.size())
        return false;
    if (id.size() != 4) {
        archive.seek(archive.size());
        return false;
    }
    uint64_t length = archive.readValue_LE(4);
    if (archive.pos() >= archive.size())
        return false;
    if (!toFileEnd.empty() && id == toFileEnd && sizeIsPlaceholder(archive, length)) {
        // The writer never came back to fill in the size: the rest of the
        // file is the chunk's, whole, with no pad byte.
        length = static_cast<uint64_t>(archive.size() - archive.pos());
        cut = false;
        padded = false;
    } else {
        cut = static_cast<long long>(length) > archive.size() - archive.pos();
        padded = (length & 1) != 0;
        if (padded)
            ++length;
    }
    size = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));

    if (id == "LIST") {
        if (depth > kMaxDepth) {
            archive.seek(archive.size());
            return false;
        }
        const long long p = archive.pos();
        id = std::string(archive.readText(4));
        const long long end = p + static_cast<long long>(length);
        // A damaged list keeps the children read before the damage. A child
        // that cannot be read (the file ends, or the read gave up) ends the
        // list and the whole walk: false, with the children kept. A child
        // that runs past its list is the list's last, and the walk goes on
        // after the list.
        while (archive.pos() < end) {
            auto child = std::make_unique<RIFF_Chunk>(this);
            const bool whole = child->read(archive, depth + 1);
            if (whole || !child->children.empty())
                children.push_back(child.release());
            if (!whole)
                return false;
        }
        if (archive.pos() > end && end < archive.size())
            archive.seek(end);
        return true;
    }
    if (!leftInFile.empty() && id == leftInFile && archive.readsOnDemand() &&
        static_cast<long long>(length) >= kLeftInFileFrom) {
        // What a read of the data would take: up to the file's end.
        const long long at = archive.pos();
        fileAt = at;
        fileLength = std::min(static_cast<long long>(length), archive.size() - at);
        archive.seek(at + fileLength);
        return true;
    }
    data = archive.readData(static_cast<long long>(length));
    return true;
}

long long RIFF_Chunk::bodyLength() const
{
    if (fileAt < 0)
        return static_cast<long long>(body().size());
    return padded && fileLength == static_cast<long long>(size) ? fileLength - 1 : fileLength;
}

RIFF_Chunk* RIFF_Chunk::getChunk(std::string_view childId) const
{
    for (RIFF_Chunk* c : children)
        if (c->id == childId)
            return c;
    return nullptr;
}

RIFF_Chunk* RIFF_Chunk::getChunk(std::string_view listId, std::string_view childId) const
{
    const RIFF_Chunk* list = getChunk(listId);
    return list ? list->getChunk(childId) : nullptr;
}

const qv::ptr_vector<RIFF_Chunk>* RIFF_Chunk::getList(std::string_view listId) const
{
    const RIFF_Chunk* list = getChunk(listId);
    return list ? &list->children : nullptr;
}

std::span<const unsigned char> RIFF_Chunk::body() const
{
    if (padded && !data.empty() && data.size() == size)
        return data.first(data.size() - 1);
    return data;
}

std::string RIFF_Chunk::text() const
{
    const auto end = std::find_if(data.begin(), data.end(), [](unsigned char b) { return b == 0x00 || b == 0xFF; });
    return std::string(data.begin(), end);
}

// ---------------------------------------------------------------- RIFF_Document

RIFF_Document::~RIFF_Document() = default;

bool RIFF_Document::checkHeader(const std::string& path) const
{
    const std::string form = riffSubFormat();
    return CheckFileHeader<256>(path, {"RIFF", form});
}

void RIFF_Document::clearDocument()
{
    root.children.deleteAll();
    root.data = {};
    root.size = 0;
}

bool RIFF_Document::endsEarly() const
{
    std::vector<const RIFF_Chunk*> open{&root};
    while (!open.empty()) {
        const RIFF_Chunk* chunk = open.back();
        open.pop_back();
        if (chunk->cut)
            return true;
        for (const RIFF_Chunk* child : chunk->children)
            open.push_back(child);
    }
    return false;
}

bool RIFF_Document::loadDocument(Archive& archive)
{
    clearDocument();
    if (archive.readText(4) != "RIFF")
        return false;
    archive.readValue_LE(4); // the file's size: a writer into a pipe leaves a placeholder here
    const std::string form(archive.readText(4));
    if (form != riffSubFormat())
        return false;
    root.id = form;
    while (archive.pos() < archive.size()) {
        auto chunk = std::make_unique<RIFF_Chunk>(&root);
        // A list cut short keeps the children read before the damage.
        if (chunk->read(archive, 1, chunkLeftInFile(), chunkToFileEnd()) || !chunk->children.empty())
            root.children.push_back(chunk.release());
    }
    return true;
}

bool RIFF_Document::storeDocument(Archive&)
{
    return true;
}
