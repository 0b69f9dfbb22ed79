/*
 * Appends raw bytes to one growing vector; the append methods return the object, so calls can be
 * chained. openSize() returns an index into the list of marks instead, and closeSize() uses it to
 * overwrite the placeholder in place. Marks are not removed, so nested sizes may be open together.
 */
#include "tests/support/Bytes.h"

#include <stdexcept>

namespace testsupport {

Bytes& Bytes::u8(uint8_t v)
{
    m_data.push_back(v);
    return *this;
}

Bytes& Bytes::be(uint64_t v, int width)
{
    // be(0x1234, 2) shifts by 8, then by 0, and appends 0x12, 0x34.
    for (int i = width - 1; i >= 0; --i)
        m_data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

Bytes& Bytes::le(uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        m_data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

Bytes& Bytes::text(std::string_view s)
{
    m_data.insert(m_data.end(), s.begin(), s.end());
    return *this;
}

Bytes& Bytes::fixed(std::string_view s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        m_data.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
}

Bytes& Bytes::zeros(size_t n)
{
    m_data.insert(m_data.end(), n, 0);
    return *this;
}

Bytes& Bytes::raw(const std::vector<uint8_t>& bytes)
{
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return *this;
}

size_t Bytes::openSize(int width, bool bigEndian)
{
    m_marks.push_back({m_data.size(), width, bigEndian});
    zeros(static_cast<size_t>(width));
    return m_marks.size() - 1;
}

Bytes& Bytes::closeSize(size_t mark)
{
    if (mark >= m_marks.size())
        throw std::out_of_range("no such size mark");
    const Mark m = m_marks[mark];
    // The field itself does not count: a 4-byte field at position 4 in 20 bytes of data gives 20 -
    // 4 - 4 = 12.
    const uint64_t n = m_data.size() - m.pos - static_cast<size_t>(m.width);
    for (int i = 0; i < m.width; ++i) {
        const int shift = m.big ? 8 * (m.width - 1 - i) : 8 * i;
        m_data[m.pos + static_cast<size_t>(i)] = static_cast<uint8_t>(n >> shift);
    }
    return *this;
}

} // namespace testsupport
