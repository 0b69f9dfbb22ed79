// Byte buffers, raw value access in spans and hexadecimal printing.
#include "core/BufferT.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Checks byte buffers built from hexadecimal text, the reading and writing of integers and text in
// spans, and the printing of bytes as hexadecimal. Most cases compare results with literal bytes
// or strings, so edge cases such as empty input, odd widths and oversized values are fixed
// exactly. Buffers are usually copied into a plain vector before comparison, which keeps the
// expected bytes independent of the buffer's own equality. Each test builds its own data, so they
// can run in any order.
TEST(BufferT, FromStringTable)
{
    struct Case { const char* text; Bytes bytes; };
    // Every single space separates, so a trailing or doubled space yields an extra 0x00. Only the
    // low eight bits of a token survive ("1F0" gives 0xF0), and a non-hex character counts as
    // digit zero, so "4g" gives 0x40.
    const Case cases[] = {
        {"", {}},
        {"F0 ", {0xF0, 0x00}},
        {"f0 7f", {0xF0, 0x7F}},
        {"F0  7F", {0xF0, 0x00, 0x7F}},
        {"1F0", {0xF0}},
        {"F0 43 10", {0xF0, 0x43, 0x10}},
        {"zz 4g", {0x00, 0x40}},
    };
    for (const auto& c : cases) {
        const Buffer b = Buffer::fromString(c.text);
        EXPECT_EQ(Bytes(b.begin(), b.end()), c.bytes) << "'" << c.text << "'";
    }
}

TEST(BufferT, ReadValueTable)
{
    const Bytes b1234 = {0x12, 0x34}, b5 = {1, 2, 3, 4, 5};
    EXPECT_EQ(ReadValue_BE(b1234), 0x1234u);
    EXPECT_EQ(ReadValue_LE(b1234), 0x3412u);
    // With more than four bytes the least significant four win: the last four in big-endian order,
    // the first four in little-endian order.
    EXPECT_EQ(ReadValue_BE(b5), 0x02030405u);
    EXPECT_EQ(ReadValue_LE(b5), 0x04030201u);
    EXPECT_EQ(ReadValue_BE({}), 0u);
    EXPECT_EQ(ReadValue_LE({}), 0u);
}

TEST(BufferT, WriteValueTable)
{
    struct Case { bool be; size_t width; unsigned value; Bytes expect; };
    // The span's width decides how many bytes are written: a narrow field keeps the low-order
    // bytes, and a wide one gets zeros on its high-order side.
    const Case cases[] = {
        {true, 3, 0x1234, {0x00, 0x12, 0x34}},
        {false, 3, 0x1234, {0x34, 0x12, 0x00}},
        {true, 2, 0x12345678, {0x56, 0x78}},
        {false, 2, 0x12345678, {0x78, 0x56}},
        {true, 6, 0x12345678, {0, 0, 0x12, 0x34, 0x56, 0x78}},
        {false, 6, 0x12345678, {0x78, 0x56, 0x34, 0x12, 0, 0}},
    };
    for (const auto& c : cases) {
        // The 0xEE prefill exposes padding bytes that were skipped instead of being set to zero.
        Bytes out(c.width, 0xEE);
        if (c.be)
            WriteValue_BE(out, c.value);
        else
            WriteValue_LE(out, c.value);
        EXPECT_EQ(out, c.expect) << (c.be ? "BE " : "LE ") << c.width;
    }
}

TEST(BufferT, ReadTextStopsAtZeroOrFF)
{
    EXPECT_EQ(ReadText(Bytes{0x41, 0x42, 0x00, 0x43}), "AB");
    EXPECT_EQ(ReadText(Bytes{0x41, 0x42, 0x43}), "ABC");
    EXPECT_EQ(ReadText(Bytes{0xFF, 0x41}), "");
    EXPECT_EQ(ReadText(Bytes{}), "");
}

TEST(BufferT, WriteTextNeverPassesTheField)
{
    // A 16-byte field inside a larger record: a 20-byte text must not spill
    // into the guard bytes that follow it.
    Bytes record(20, 0xAA);
    WriteText(std::span<unsigned char>(record).first(16), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(std::string(record.begin(), record.begin() + 16), "ABCDEFGHIJKLMNOP");
    for (size_t i = 16; i < 20; ++i) EXPECT_EQ(record[i], 0xAA);

    // A shorter text leaves the rest of the field alone.
    Bytes field(6, 0x20);
    WriteText(field, "ab");
    EXPECT_EQ(field, (Bytes{'a', 'b', 0x20, 0x20, 0x20, 0x20}));

    // Exactly 16 bytes on the heap: ASan reports any write past the end.
    std::unique_ptr<unsigned char[]> heap(new unsigned char[16]);
    WriteText(std::span<unsigned char>(heap.get(), 16), std::string(20, 'x'));
    EXPECT_EQ(heap[15], 'x');
}

TEST(BufferT, PrintBuffer)
{
    EXPECT_EQ(PrintBuffer(Bytes{}), "");
    EXPECT_EQ(PrintBuffer(Bytes{0x0A}), "0A");
    EXPECT_EQ(PrintBuffer(Bytes{0xF0, 0x43, 0x10}), "F0 43 10");
}

TEST(BufferT, PrintBufferWithLimitTable)
{
    const Bytes b = {0xF0, 0x43, 0x10};
    struct Case { int limit; const char* text; };
    // A negative limit means no limit, and the dots appear only when bytes are really left out, so
    // a limit equal to the size prints none.
    const Case cases[] = {{2, "F0 43..."}, {0, "..."}, {-1, "F0 43 10"}, {3, "F0 43 10"}, {99, "F0 43 10"}};
    for (const auto& c : cases) EXPECT_EQ(PrintBufferWithLimit(b, c.limit), c.text) << c.limit;
    EXPECT_EQ(PrintBufferWithLimit(Bytes{}, 2), "");
    EXPECT_EQ(PrintBufferWithLimit(b, 3), PrintBuffer(b));
}

TEST(BufferT, ResizeKeepsPrefixFillsAndDoublesCapacity)
{
    Buffer b = Buffer::fromString("01 02 03");
    b.resize(5, 0x7F);
    EXPECT_EQ(Bytes(b.begin(), b.end()), (Bytes{1, 2, 3, 0x7F, 0x7F}));
    b.resize(2);
    EXPECT_EQ(Bytes(b.begin(), b.end()), (Bytes{1, 2}));

    Buffer g;
    for (long long n = 1; n <= 1000; ++n) {
        const size_t before = g.capacity();
        g.resize(n);
        // Growing one byte at a time, any reallocation must at least double the capacity, which
        // keeps repeated appends cheap.
        if (g.capacity() != before) {
            EXPECT_GE(g.capacity(), 2 * before);
        }
    }
    EXPECT_THROW(g.resize(-1), std::length_error);
}

TEST(BufferT, ShortBufferKeepsSixteenBytesInline)
{
    ShortBuffer s = {0xF0, 0x43, 0x10, 0x7F, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7};
    EXPECT_EQ(s.size(), 16u);
    const auto* self = reinterpret_cast<const unsigned char*>(&s);
    EXPECT_TRUE(s.data() >= self && s.data() < self + sizeof(s)); // no heap storage
    std::span<const unsigned char> view = s;
    EXPECT_EQ(PrintBufferWithLimit(view, 3), "F0 43 10...");
    // Growing past sixteen bytes must preserve the contents. Storage may move here, so the earlier
    // view is not used again and a new span is taken below.
    s.reserve(64);
    s.resize(17, 0xF7);
    EXPECT_EQ(s.size(), 17u);
    // Index 15 holds the original last byte and index 16 the fill value, both 0xF7, hence 0xF7F7.
    EXPECT_EQ(ReadValue_BE(std::span<const unsigned char>(s).subspan(15)), 0xF7F7u);
}

TEST(BufferT, ConvertsToSpanAndCompares)
{
    // Differing letter case in the text must still produce equal bytes.
    const Buffer a = Buffer::fromString("F0 7F"), b = Buffer::fromString("f0 7f");
    EXPECT_EQ(a, b);
    std::span<const unsigned char> v = a;
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(PrintBuffer(a), "F0 7F");
}
