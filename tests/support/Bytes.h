#pragma once
// Builds binary fixtures byte by byte: integers of any width in either byte
// order, texts, padding and chunk sizes that are patched in afterwards.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace testsupport {

class Bytes
{
public:
    Bytes& u8(uint8_t v);
    Bytes& be(uint64_t v, int width);   // big-endian, width in bytes (1..8)
    Bytes& le(uint64_t v, int width);   // little-endian
    Bytes& be16(uint16_t v) { return be(v, 2); }
    Bytes& be32(uint32_t v) { return be(v, 4); }
    Bytes& le16(uint16_t v) { return le(v, 2); }
    Bytes& le32(uint32_t v) { return le(v, 4); }
    Bytes& text(std::string_view s);             // bytes of s, no terminator
    Bytes& fixed(std::string_view s, size_t n);  // s cut or zero-padded to n bytes
    Bytes& zeros(size_t n);
    Bytes& raw(const std::vector<uint8_t>& bytes);

    // Remembers the current position for a size field of `width` bytes and
    // writes a placeholder; closeSize() later writes the number of bytes
    // that followed the field.
    size_t openSize(int width, bool bigEndian);
    Bytes& closeSize(size_t mark);

    size_t size() const { return m_data.size(); }
    const std::vector<uint8_t>& data() const { return m_data; }
    operator const std::vector<uint8_t>&() const { return m_data; }

private:
    struct Mark { size_t pos; int width; bool big; };
    std::vector<uint8_t> m_data;
    std::vector<Mark> m_marks;
};

} // namespace testsupport
