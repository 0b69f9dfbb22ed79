/*
 * Moves unsigned integers and text between values and caller-owned byte spans, and prints bytes as
 * hexadecimal. The integer functions accept whatever length the span has and work with shifts, so
 * their results do not depend on the machine's byte order. Both printing functions build their
 * output from one digit helper.
 */
#include "core/BufferT.h"

#include <cstring>

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHex(std::string& out, unsigned char b)
{
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 15]);
}
} // namespace

unsigned int ReadValue_BE(std::span<const unsigned char> bytes)
{
    unsigned int v = 0;
    // Older bytes leave at the top of the 32 bits: 01 02 03 04 05 ends as 0x02030405.
    for (const unsigned char b : bytes) v = (v << 8) | b;
    return v;
}

unsigned int ReadValue_LE(std::span<const unsigned char> bytes)
{
    unsigned int v = 0;
    // Stopping after four bytes keeps the shift at 24 or less; shifting a 32-bit value by 32 or
    // more is undefined.
    const size_t n = std::min<size_t>(bytes.size(), 4);
    for (size_t i = 0; i < n; ++i) v |= static_cast<unsigned int>(bytes[i]) << (8 * i);
    return v;
}

void WriteValue_BE(std::span<unsigned char> bytes, unsigned int value)
{
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t shift = 8 * i; // weight of the byte at n - 1 - i
        // 0x1234 written into three bytes gives 00 12 34.
        bytes[n - 1 - i] = shift < 32 ? static_cast<unsigned char>(value >> shift) : 0;
    }
}

void WriteValue_LE(std::span<unsigned char> bytes, unsigned int value)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        const size_t shift = 8 * i;
        bytes[i] = shift < 32 ? static_cast<unsigned char>(value >> shift) : 0;
    }
}

std::string ReadText(std::span<const unsigned char> bytes)
{
    size_t n = 0;
    while (n < bytes.size() && bytes[n] != 0x00 && bytes[n] != 0xFF) ++n;
    return std::string(reinterpret_cast<const char*>(bytes.data()), n);
}

void WriteText(std::span<unsigned char> bytes, std::string_view text)
{
    const size_t n = std::min(text.size(), bytes.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n) std::memcpy(bytes.data(), text.data(), n);
}

std::string PrintBuffer(std::span<const unsigned char> bytes)
{
    std::string out;
    if (bytes.empty()) return out;
    // Three bytes take 8 characters. The return above keeps the subtraction from wrapping round
    // for an empty span.
    out.reserve(bytes.size() * 3 - 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(' ');
        appendHex(out, bytes[i]);
    }
    return out;
}

std::string PrintBufferWithLimit(std::span<const unsigned char> bytes, int limit)
{
    std::string out;
    if (bytes.empty()) return out;
    const size_t m = (limit < 0 || static_cast<size_t>(limit) > bytes.size()) ? bytes.size() : static_cast<size_t>(limit);
    out.reserve(m * 3 + 3);
    for (size_t i = 0; i < m; ++i) {
        if (i) out.push_back(' ');
        appendHex(out, bytes[i]);
    }
    // A limit of 0 on a non-empty span gives "..." alone.
    if (m < bytes.size()) out += "...";
    return out;
}
