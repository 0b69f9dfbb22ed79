/*
 * Collects chunks and layout options, then lays out the whole file in one pass. The setters only
 * store values and can be called in any order, as build() alone works out offsets. It writes the
 * bodies first to learn where each lands, then the header and the catalogue that points at them.
 */
#include "tests/support/YsfcWriter.h"

#include "tests/support/Bytes.h"

#include <numeric>

namespace testsupport {

std::vector<uint8_t> EntryBody::bytes() const
{
    Bytes b;
    const size_t size = b.openSize(4, true);
    b.be32(uint32_t(dataSize)).be32(uint32_t(dataOffset)).be32(uint32_t(number));
    b.u8(flag1).u8(flag2).u8(fav).u8(attr).be16(cat);
    // The 64-bit field leaves room for every 32-bit value beside the negative "absent" mark.
    // Without a store order, ffPadding is ignored too.
    if (storeOrder >= 0) {
        b.be32(uint32_t(storeOrder));
        for (int i = 0; i < ffPadding; ++i)
            b.u8(0xFF);
    }
    b.text(name).u8(0).text(filename).u8(0);
    for (const int32_t r : references)
        b.be32(uint32_t(r));
    b.closeSize(size);
    return b.data();
}

YsfcWriter::YsfcWriter(std::string version, std::string tag) : m_version(std::move(version)), m_tag(std::move(tag)) {}

YsfcWriter& YsfcWriter::chunk(std::string id, std::vector<std::vector<uint8_t>> items, int64_t count)
{
    // A given count is written as it is, so it may disagree with the items: no items and a count
    // of 5 is possible.
    const int64_t n = count >= 0 ? count : int64_t(items.size());
    m_chunks.push_back({std::move(id), std::move(items), n});
    return *this;
}

std::vector<uint8_t> YsfcWriter::entryItem(const EntryBody& body)
{
    Bytes b;
    b.text("Entr").raw(body.bytes());
    return b.data();
}

std::vector<uint8_t> YsfcWriter::dataItem(const std::vector<uint8_t>& bytes)
{
    Bytes b;
    // The length covers the payload alone: 3 bytes give length 3 in an item of 11 bytes.
    b.text("Data").be32(uint32_t(bytes.size())).raw(bytes);
    return b.data();
}

YsfcWriter& YsfcWriter::catalogue(std::vector<std::string> ids)
{
    m_catalogue = std::move(ids);
    // The flag tells an empty catalogue that was asked for from one never set.
    m_customCatalogue = true;
    return *this;
}

YsfcWriter& YsfcWriter::bodyOrder(std::vector<size_t> order)
{
    m_order = std::move(order);
    return *this;
}

YsfcWriter& YsfcWriter::gap(size_t bytes)
{
    m_gap = bytes;
    return *this;
}

YsfcWriter& YsfcWriter::libraryInfo(std::vector<uint8_t> block)
{
    m_library = std::move(block);
    return *this;
}

YsfcWriter& YsfcWriter::counter(uint32_t value)
{
    m_counter = value;
    return *this;
}

std::vector<uint8_t> YsfcWriter::build() const
{
    std::vector<std::string> ids = m_catalogue;
    if (!m_customCatalogue)
        for (const Chunk& c : m_chunks)
            ids.push_back(c.id);
    std::vector<size_t> order = m_order;
    // An empty order means the order of the chunk() calls. In a given one, each index must be
    // below the number of chunks; a chunk left out gets no body and keeps offset 0.
    if (order.empty()) {
        order.resize(m_chunks.size());
        std::iota(order.begin(), order.end(), size_t(0));
    }

    // The fixed header is 16 + 16 + 4 + 12 + 4 + 8 + 4 = 64 bytes, and each catalogue entry takes
    // 8. Two ids and no library block put the bodies at 80. Changing the header below means
    // changing this sum.
    const size_t bodiesStart = 64 + 8 * ids.size() + m_library.size();
    std::vector<size_t> offsets(m_chunks.size(), 0);
    Bytes bodies;
    for (const size_t i : order) {
        for (size_t g = 0; g < m_gap; ++g)
            bodies.u8(0xEE);
        // Taken after the filler, so the offset points at the chunk's id: with a gap of 4, the
        // first body above is at 84.
        offsets[i] = bodiesStart + bodies.size();
        const Chunk& c = m_chunks[i];
        bodies.fixed(c.id, 4);
        const size_t size = bodies.openSize(4, true);
        bodies.be32(uint32_t(c.count));
        for (const auto& item : c.items)
            bodies.raw(item);
        bodies.closeSize(size);
    }

    Bytes file;
    file.fixed(m_tag, 16).fixed(m_version, 16).be32(uint32_t(8 * ids.size()));
    for (int i = 0; i < 12; ++i)
        file.u8(0xFF);
    file.be32(uint32_t(m_library.size()));
    for (int i = 0; i < 8; ++i)
        file.u8(0xFF);
    file.be32(m_counter);
    for (const std::string& id : ids) {
        size_t offset = 0;
        for (size_t i = 0; i < m_chunks.size(); ++i)
            if (m_chunks[i].id == id) {
                offset = offsets[i];
                break;
            }
        file.fixed(id, 4).be32(uint32_t(offset));
    }
    file.raw(m_library).raw(bodies.data());
    return file.data();
}

// Bytes past the end are left out, not read as zeros: {0x01, 0x02} at offset 0 gives 0x0102.
uint32_t be32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && offset + i < bytes.size(); ++i)
        v = (v << 8) | bytes[offset + i];
    return v;
}

} // namespace testsupport
