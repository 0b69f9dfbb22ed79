#pragma once
// Writes synthetic "YAMAHA-YSFC" container files for tests, independently of
// the reader under test: the header, a catalogue in any order (ids may repeat
// or be missing), a library-information block, and the chunk bodies in an
// order of their own with filler bytes between them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The body of an entry item (after its "Entr" tag) in the layout of the
// Zodover and MODX models; storeOrder < 0 leaves the store-order field out
// (the first Zodover generation); ffPadding 0xFF bytes follow the store order.
struct EntryBody {
    int32_t dataSize = 0;
    int32_t dataOffset = 0;
    int32_t number = 0;
    uint8_t flag1 = 0, flag2 = 0, fav = 0, attr = 0;
    uint16_t cat = 0;
    int64_t storeOrder = -1;
    int ffPadding = 0;
    std::string name;
    std::string filename;
    std::vector<int32_t> references;

    std::vector<uint8_t> bytes() const;
};

class YsfcWriter
{
public:
    explicit YsfcWriter(std::string version, std::string tag = "YAMAHA-YSFC");

    // Appends a chunk; its catalogue entry is listed in the order of these
    // calls unless catalogue() says otherwise. Items are whole items (tag and
    // body); the count field is the number of items unless given.
    YsfcWriter& chunk(std::string id, std::vector<std::vector<uint8_t>> items, int64_t count = -1);
    // An "Entr" item and a "Data" item (4-byte length, then the bytes).
    static std::vector<uint8_t> entryItem(const EntryBody& body);
    static std::vector<uint8_t> dataItem(const std::vector<uint8_t>& bytes);

    // The catalogue lists these ids, each pointing at the first chunk of that
    // id (an id without a chunk points at offset 0).
    YsfcWriter& catalogue(std::vector<std::string> ids);
    // The chunk bodies are placed in this order of chunk() calls.
    YsfcWriter& bodyOrder(std::vector<size_t> order);
    // Filler bytes (0xEE) before every chunk body.
    YsfcWriter& gap(size_t bytes);
    YsfcWriter& libraryInfo(std::vector<uint8_t> block);
    YsfcWriter& counter(uint32_t value);

    std::vector<uint8_t> build() const;

private:
    struct Chunk {
        std::string id;
        std::vector<std::vector<uint8_t>> items;
        int64_t count;
    };
    std::string m_version;
    std::string m_tag;
    std::vector<Chunk> m_chunks;
    std::vector<std::string> m_catalogue;
    bool m_customCatalogue = false;
    std::vector<size_t> m_order;
    size_t m_gap = 0;
    std::vector<uint8_t> m_library;
    uint32_t m_counter = 0;
};

// Big-endian 32-bit word of a byte image at the offset.
uint32_t be32At(const std::vector<uint8_t>& bytes, size_t offset);

} // namespace testsupport
