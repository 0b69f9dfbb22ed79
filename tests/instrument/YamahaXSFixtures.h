/*
 * Builds the bytes of a whole container file in memory, so that a test can set single fields, even
 * to values that disagree with the content. Data flows from the inside out: Record and Entry give
 * plain bodies, dwfmBody and dwimBody gather records or sample buffers, entr and data put a tag
 * and a length in front, and Container::build joins the chunks behind a header and a catalogue.
 * The model name picks layout and byte order, so the entries and records of one file need the same
 * name.
 */
#pragma once
// Hand-made Motif XS / Motif XF / MOXF container files for the tests of the
// older instruments' reader, written byte by byte independently of it.
#include "tests/support/Bytes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xsfx {

using Data = std::vector<uint8_t>;

// A tag and a 4-byte big-endian length, then the body.
inline Data item(const std::string& tag, const Data& body)
{
    testsupport::Bytes b;
    b.fixed(tag, 4).be32(static_cast<uint32_t>(body.size())).raw(body);
    return b.data();
}
inline Data entr(const Data& body) { return item("Entr", body); }
inline Data data(const Data& body) { return item("Data", body); }

struct Chunk {
    Chunk(std::string chunkId, std::vector<Data> chunkItems = {}, int64_t itemCount = -1)
        : id(std::move(chunkId)), items(std::move(chunkItems)), count(itemCount)
    {
    }
    std::string id;
    std::vector<Data> items;
    int64_t count = -1;     // the item count field; -1: the number of items
    Data tail;              // bytes after the items, inside the chunk
};

struct Container {
    std::string version;
    std::vector<Chunk> chunks;
    std::vector<std::string> catalogue;   // empty: the chunk ids
    int64_t catalogueSize = -1;           // -1: 8 per catalogue id

    Data build() const
    {
        testsupport::Bytes b;
        b.fixed("YAMAHA-YSFC", 16).fixed(version, 16);
        std::vector<std::string> ids = catalogue;
        if (ids.empty())
            for (const Chunk& c : chunks)
                ids.push_back(c.id);
        // A catalogueSize of zero or more replaces the derived size, since only a negative one
        // means unset. Two ids give 2 * 8 = 16, the tag and the zero word written for each id
        // below.
        b.be32(static_cast<uint32_t>(catalogueSize >= 0 ? catalogueSize : int64_t(8 * ids.size())));
        for (int k = 0; k < 28; ++k)
            b.u8(0xFF);
        for (const std::string& id : ids)
            b.fixed(id, 4).be32(0);
        for (const Chunk& c : chunks) {
            b.fixed(c.id, 4);
            // The size is opened ahead of the count and closed after the tail, so the chunk length
            // need not be known before the content is written.
            const size_t mark = b.openSize(4, true);
            b.be32(static_cast<uint32_t>(c.count >= 0 ? c.count : int64_t(c.items.size())));
            for (const Data& i : c.items)
                b.raw(i);
            b.raw(c.tail);
            b.closeSize(mark);
        }
        return b.data();
    }
};

// An entry body in the model's layout.
struct Entry {
    uint32_t owner = 0, size = 0, time = 0, offset = 0, number = 0;
    uint8_t filter = 0, favorite = 0;
    std::string name, filename;
    std::vector<std::string> rel;

    Data body(const std::string& model) const
    {
        const bool moxf = model == "MOXF";
        testsupport::Bytes b;
        if (!moxf)
            b.be32(owner);
        // MOXF keeps just size, offset, number and name, so "Piano" makes 12 + 6 = 18 bytes there.
        // Motif XF alone has the filter byte, placed before favorite.
        b.be32(size);
        if (!moxf)
            b.be32(time);
        b.be32(offset).be32(number);
        if (model == "Motif XF")
            b.u8(filter);
        if (!moxf)
            b.u8(favorite);
        b.text(name).u8(0);
        if (!moxf) {
            b.text(filename).u8(0);
            for (const std::string& r : rel)
                b.text(r).u8(0);
        }
        return b.data();
    }
};

// One keybank record.
struct Record {
    uint8_t bytes[20] = {0, 127, 1, 127, 100, 64, 6, 7, 60, 64, 64, 1, 12, 13, 0, 1, 16, 17, 18, 19};
    uint16_t params[6] = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
    uint32_t rate = 44100, start = 0, loopStart = 0, loopEnd = 0, end = 0, left = 0, right = 0xFFFFFFFF;
    uint32_t leftNumber = 1, rightNumber = 0xFFFFFFFF;

    // 68 bytes, 32-bit values little-endian, 16-bit values big-endian; MOXF
    // 76 bytes, all big-endian.
    Data bytesFor(const std::string& model) const
    {
        // The common parts are 20 + 12 + 28 bytes. The two numbers make that 68; MOXF adds two
        // 2-byte fillers and ends in 12 fixed bytes, which makes 76, and leaves leftNumber and
        // rightNumber out.
        const bool moxf = model == "MOXF";
        testsupport::Bytes b;
        for (uint8_t v : bytes)
            b.u8(v);
        if (moxf)
            b.be16(0xAAAA);
        for (uint16_t p : params)
            b.be16(p);
        if (moxf)
            b.be16(0xBBBB);
        auto v32 = [&](uint32_t v) { moxf ? b.be32(v) : b.le32(v); };
        for (uint32_t v : {rate, start, loopStart, loopEnd, end, left, right})
            v32(v);
        if (moxf)
            b.be16(1).be16(2).be32(3).be32(4);
        else
            b.le32(leftNumber).le32(rightNumber);
        return b.data();
    }
};

inline Data dwfmBody(const std::string& model, const std::vector<Record>& records, uint16_t pitch = 0)
{
    // This header takes 4 bytes, so the entry that describes n records has a size of 4 + n * 68,
    // or 4 + n * 76 for MOXF.
    testsupport::Bytes b;
    if (model == "MOXF")
        b.be16(static_cast<uint16_t>(records.size())).be16(pitch);
    else
        b.le16(static_cast<uint16_t>(records.size())).le16(pitch);
    for (const Record& r : records)
        b.raw(r.bytesFor(model));
    return b.data();
}

inline Data dwimBody(const std::vector<Data>& buffers, int64_t count = -1)
{
    testsupport::Bytes b;
    // A count of zero or more is written as given, even if it differs from the number of buffers
    // that follow.
    b.be32(static_cast<uint32_t>(count >= 0 ? count : int64_t(buffers.size())));
    for (const Data& d : buffers)
        b.be32(static_cast<uint32_t>(d.size())).raw(d);
    return b.data();
}

} // namespace xsfx
