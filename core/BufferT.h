#pragma once
// Byte buffers and raw value access.
//
// BufferT is a growable byte array over one of two storages:
//   Buffer      = BufferT<ByteVector>                              general data
//   ShortBuffer = BufferT<absl::InlinedVector<unsigned char, 16>>  short messages,
//                 no heap allocation up to 16 bytes
// ByteVector is a std::vector of bytes whose long blocks (sample data, file
// bytes) are large blocks of the heap policy (core/HeapPolicy.h).
// Size, data, iteration and conversion to std::span are those of the storage.
//
// Beside it, free functions read and write unsigned integers and texts inside
// byte spans (fields of fixed records) and print bytes as hexadecimal text.
#include "core/HeapPolicy.h"
#include "core/StringUtils.h"

#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv::detail {

// Value of a hexadecimal digit by the byte value of its character; every
// other byte gives 0.
inline constexpr std::array<unsigned char, 256> hex_values = [] {
    std::array<unsigned char, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[size_t(c)] = static_cast<unsigned char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[size_t(c)] = static_cast<unsigned char>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[size_t(c)] = static_cast<unsigned char>(c - 'a' + 10);
    return t;
}();

} // namespace qv::detail

using ByteVector = std::vector<unsigned char, qv::buffer_allocator<unsigned char>>;

namespace qv::detail {

template <class S>
inline constexpr bool is_byte_vector = std::is_same_v<S, ByteVector>;

} // namespace qv::detail

template <class Storage>
class BufferT : public Storage
{
    static constexpr bool kVector = qv::detail::is_byte_vector<Storage>;

public:
    using Storage::Storage;
    BufferT() = default;
    BufferT(const Storage& s) : Storage(s) {}
    BufferT(Storage&& s) noexcept : Storage(std::move(s)) {}
    // A copy of the bytes of a plain byte vector (a file read whole, a
    // table).
    BufferT(const std::vector<unsigned char>& bytes)
        requires kVector
        : Storage(bytes.begin(), bytes.end())
    {
    }

    // Equal to a plain byte vector of the same bytes.
    friend bool operator==(const BufferT& a, const std::vector<unsigned char>& b)
        requires kVector
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

    // Makes the size n; new bytes take the value fill, a smaller n keeps the
    // first n bytes. Growth at least doubles the capacity, so appending a few
    // bytes at a time costs amortised constant time. When the allocation
    // fails the buffer is left empty and the failure propagates; a negative
    // size is a length error of the storage.
    void resize(long long n, unsigned char fill = 0)
        requires kVector
    {
        try {
            if (n > 0 && static_cast<unsigned long long>(n) > Storage::capacity()) {
                const unsigned long long twice = 2ull * Storage::capacity();
                const unsigned long long want = std::max<unsigned long long>(static_cast<unsigned long long>(n), twice);
                Storage::reserve(std::min<unsigned long long>(want, Storage::max_size()));
            }
            Storage::resize(static_cast<typename Storage::size_type>(n), fill);
        } catch (const std::bad_alloc&) {
            Storage::clear();
            throw;
        }
    }

    void resize(size_t n)
        requires(!kVector)
    {
        Storage::resize(n);
    }
    void resize(size_t n, unsigned char fill)
        requires(!kVector)
    {
        Storage::resize(n, fill);
    }

    // Makes the capacity at least n without changing the contents.
    void reserve(long long n)
    {
        try {
            Storage::reserve(static_cast<typename Storage::size_type>(n));
        } catch (const std::bad_alloc&) {
            Storage::clear();
            throw;
        }
    }

    // Builds a buffer from hexadecimal text: one byte per piece between
    // blanks (empty pieces give 00, the last two digits of a piece count,
    // other characters count as 0). "F0 43 10" gives F0 43 10.
    // Defined in the class: clang does not match a constrained member
    // defined outside it to its declaration.
    static BufferT fromString(std::string_view text)
        requires kVector
    {
        BufferT b;
        b.reserve(static_cast<long long>(text.size() / 2));
        qx<char>::for_each_token_impl(text, ' ', [&b](std::string_view piece) {
            unsigned char v = 0;
            for (const char c : piece)
                v = static_cast<unsigned char>(v * 16 + qv::detail::hex_values[static_cast<unsigned char>(c)]);
            b.push_back(v);
        });
        return b;
    }
};

using Buffer = BufferT<ByteVector>;
using ShortBuffer = BufferT<absl::InlinedVector<unsigned char, 16>>;

// The bytes read as one big-endian number, kept to 32 bits (a longer span
// gives the value of its last four bytes); an empty span gives 0.
unsigned int ReadValue_BE(std::span<const unsigned char> bytes);
// The bytes read as one little-endian number; a longer span gives the value
// of its first four bytes.
unsigned int ReadValue_LE(std::span<const unsigned char> bytes);
// Writes the value over the whole span: zero-extended to a longer span, only
// its low bytes into a shorter one.
void WriteValue_BE(std::span<unsigned char> bytes, unsigned int value);
void WriteValue_LE(std::span<unsigned char> bytes, unsigned int value);

// The text of a fixed-width field: the bytes up to the first 0x00 or 0xFF.
std::string ReadText(std::span<const unsigned char> bytes);
// Copies the text to the start of the field, at most the field's length; the
// rest of the field stays as it was.
void WriteText(std::span<unsigned char> bytes, std::string_view text);

// Every byte as two upper-case hexadecimal digits, separated by blanks.
std::string PrintBuffer(std::span<const unsigned char> bytes);
// The first `limit` bytes as PrintBuffer does (all with a negative limit),
// followed directly by "..." when bytes were left out.
std::string PrintBufferWithLimit(std::span<const unsigned char> bytes, int limit);
