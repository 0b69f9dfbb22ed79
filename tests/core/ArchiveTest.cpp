// The binary stream: byte-level fixtures of every stored form, clamped reads,
// mode rules, random round trips in both writing modes and temporary files.
#include "core/Archive.h"

#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::Bytes;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

using ByteVec = std::vector<unsigned char>;

ByteVec written(const Archive& a)
{
    Buffer b;
    a.toBuffer(b);
    return ByteVec(b.begin(), b.end());
}

// Points the system temporary folder (and with it the application's, while no
// application core exists) at a private folder for the life of the object.
class ScopedTmpDir
{
public:
    explicit ScopedTmpDir(const fs::path& dir)
    {
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpDir()
    {
        if (m_old) setenv("TMPDIR", m_old->c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

int countFiles(const fs::path& dir)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// Reads
// ---------------------------------------------------------------------------

TEST(Archive, FourByteReadWithOneByteLeftClampsAndStops)
{
    const ByteVec data{0x11, 0x22, 0x33, 0x44, 0x55};
    Archive a;
    a.openBufferRead(data);
    a.seek(4);
    EXPECT_EQ(a.readValue_BE(4), 0x55u);
    EXPECT_EQ(a.pos(), 5);
    EXPECT_EQ(a.readValue_BE(4), 0u);
    EXPECT_EQ(a.readBYTE(), 0);
    EXPECT_EQ(a.pos(), 5);

    a.seek(3);
    EXPECT_EQ(a.readValue_BE(4), 0x4455u); // two bytes left: their 16-bit value
    a.seek(3);
    EXPECT_EQ(a.readValue_LE(4), 0x5544u);
    a.seek(0);
    EXPECT_EQ(a.readValue_LE(2), 0x2211u);
    EXPECT_EQ(a.readValue_BE(1), 0x33u);
}

TEST(Archive, ReadsBeyondASeekPastTheEndGiveNothing)
{
    const ByteVec data{1, 2, 3};
    Archive a;
    a.openBufferRead(data);
    a.seek(10);
    EXPECT_EQ(a.readBYTE(), 0);
    EXPECT_EQ(a.readValue_LE(4), 0u);
    EXPECT_TRUE(a.readData(-1).empty());
    EXPECT_EQ(a.readText(4), "");
    EXPECT_EQ(a.read_cstring(), "");
    EXPECT_EQ(a.readVarLength(), 0);
    EXPECT_EQ(a.readFloat80(), 0.0);
    EXPECT_EQ(a.pos(), 10);
}

TEST(Archive, FixedWidthTextStopsAtZeroOrFF)
{
    const ByteVec magic = Bytes().text("YAMAHA-YSFC").zeros(5).text("next");
    Archive a;
    a.openBufferRead(magic);
    EXPECT_EQ(a.readText(16), "YAMAHA-YSFC");
    EXPECT_EQ(a.pos(), 16);
    EXPECT_EQ(a.readText(-1), "next");
    EXPECT_EQ(a.pos(), 20);

    const ByteVec ff{0x41, 0x42, 0xFF, 0x43};
    a.openBufferRead(ff);
    EXPECT_EQ(a.readText(4), "AB");
    EXPECT_EQ(a.pos(), 4);
}

TEST(Archive, CStringWithoutTerminatorTakesTheRest)
{
    const ByteVec data{0x61, 0x62};
    Archive a;
    a.openBufferRead(data);
    EXPECT_EQ(a.read_cstring(), "ab");
    EXPECT_EQ(a.pos(), 2);

    const ByteVec two = Bytes().text("x").u8(0).text("yz").u8(0);
    a.openBufferRead(two);
    EXPECT_EQ(a.read_cstring(), "x");
    EXPECT_EQ(a.pos(), 2);
    EXPECT_EQ(a.read_cstring(), "yz");
    EXPECT_EQ(a.pos(), 5);
}

TEST(Archive, LengthPrefixedBuffersAreClamped)
{
    const ByteVec data = Bytes().be32(100).raw({1, 2, 3});
    Archive a;
    a.openBufferRead(data);
    Buffer out{9, 9};
    a.readBuffer_BE(out);
    EXPECT_EQ(ByteVec(out.begin(), out.end()), (ByteVec{1, 2, 3}));
    EXPECT_EQ(a.pos(), 7);

    Archive w;
    w.writeBuffer_LE(Buffer{7, 8});
    w.writeBuffer_BE(Buffer{});
    EXPECT_EQ(written(w), (ByteVec{2, 0, 0, 0, 7, 8, 0, 0, 0, 0}));
    w.seek(0);
    w.readBuffer_LE(out);
    EXPECT_EQ(ByteVec(out.begin(), out.end()), (ByteVec{7, 8}));
    w.readBuffer_BE(out);
    EXPECT_TRUE(out.empty());

    Archive closed;
    closed.close();
    out = Buffer{1};
    closed.readBuffer_BE(out);
    EXPECT_TRUE(out.empty());
}

TEST(Archive, VarLengthNumbers)
{
    struct Case { int value; ByteVec bytes; };
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        Archive a;
        a.writeVarLength(c.value);
        EXPECT_EQ(written(a), c.bytes) << c.value;
        a.seek(0);
        EXPECT_EQ(a.readVarLength(), c.value) << c.value;
        EXPECT_EQ(a.pos(), static_cast<long long>(c.bytes.size()));
    }

    // Data ending inside a number: as if a zero byte followed.
    const ByteVec lone{0x81};
    Archive a;
    a.openBufferRead(lone);
    EXPECT_EQ(a.readVarLength(), 128);
    EXPECT_EQ(a.pos(), 1);
    EXPECT_EQ(a.readVarLength(), 0);
}

TEST(Archive, VarLengthNeverTakesMoreThanFourBytes)
{
    const ByteVec ff(16, 0xFF);
    Archive a;
    a.openBufferRead(ff);
    const int v = a.readVarLength();
    EXPECT_EQ(a.pos(), 4);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 0x0FFFFFFF);
    // The next number starts right after.
    a.readVarLength();
    EXPECT_EQ(a.pos(), 8);
}

TEST(Archive, Float80)
{
    Archive a;
    a.writeFloat80(44100.0);
    EXPECT_EQ(written(a), (ByteVec{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
    a.seek(0);
    EXPECT_EQ(a.readFloat80(), 44100.0);

    const double values[] = {1.0, -1.0, 0.5, 22050.0, 96000.0, 3.141592653589793, -1e-300, 1e300,
                             std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
    for (double x : values) {
        Archive b;
        b.writeFloat80(x);
        b.seek(0);
        EXPECT_EQ(b.readFloat80(), x) << x;
    }

    Archive zero;
    zero.writeFloat80(0.0);
    zero.writeFloat80(-0.0);
    EXPECT_EQ(written(zero), ByteVec(20, 0));

    Archive inf;
    inf.writeFloat80(std::numeric_limits<double>::infinity());
    inf.writeFloat80(-std::numeric_limits<double>::infinity());
    inf.writeFloat80(std::nan(""));
    EXPECT_EQ(written(inf), (Bytes().be16(0x7FFF).zeros(8).be16(0xFFFF).zeros(8).be16(0x7FFF).zeros(8).data()));
    inf.seek(0);
    EXPECT_EQ(inf.readFloat80(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(inf.readFloat80(), -std::numeric_limits<double>::infinity());

    // A stored negative zero reads as -0.0.
    const ByteVec negZero = Bytes().be16(0x8000).zeros(8);
    a.openBufferRead(negZero);
    const double nz = a.readFloat80();
    EXPECT_EQ(nz, 0.0);
    EXPECT_TRUE(std::signbit(nz));

    // Fewer than ten bytes: the position moves to the end, the value is 0.
    const ByteVec shortData{0x40, 0x0E, 0xAC};
    a.openBufferRead(shortData);
    EXPECT_EQ(a.readFloat80(), 0.0);
    EXPECT_EQ(a.pos(), 3);
}

// ---------------------------------------------------------------------------
// Writes
// ---------------------------------------------------------------------------

TEST(Archive, FixedWidthTextWrites)
{
    struct Case { std::string text; int width; ByteVec bytes; };
    const Case cases[] = {
        {"ABCDEFG", 4, {0x41, 0x42, 0x43, 0x44}},
        {"AB", 4, {0x41, 0x42, 0x00, 0x00}},
        {"AB", -1, {0x41, 0x42}},
        {"AB", 0, {}},
        {"", 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Archive a;
        a.writeText(c.text, c.width);
        EXPECT_EQ(written(a), c.bytes) << c.text << " " << c.width;
    }
}

TEST(Archive, StoredStrings)
{
    struct Case { std::string text; bool pascal; ByteVec bytes; };
    const Case cases[] = {
        {"abc", true, {0x03, 0x61, 0x62, 0x63}},
        {"ab", true, {0x02, 0x61, 0x62, 0x00}},
        {"", true, {0x00, 0x00}},
        {"ab", false, {0x02, 0x61, 0x62}},
        {"", false, {0x00}},
    };
    for (const Case& c : cases) {
        Archive a;
        if (c.pascal) a.write_pstring(c.text);
        else a.write_mfc_string(c.text);
        a.writeBYTE(0xEE);
        ByteVec expected = c.bytes;
        expected.push_back(0xEE);
        EXPECT_EQ(written(a), expected) << c.text;
        a.seek(0);
        EXPECT_EQ(c.pascal ? a.read_pstring() : a.read_mfc_string(), c.text);
        EXPECT_EQ(a.pos(), static_cast<long long>(c.bytes.size())) << c.text;
    }

    Archive c;
    c.write_cstring("hi");
    EXPECT_EQ(written(c), (ByteVec{0x68, 0x69, 0x00}));

    // A text too long for its length byte is cut so that the length stays true.
    Archive longText;
    longText.write_mfc_string(std::string(300, 'x'));
    EXPECT_EQ(longText.size(), 256);
    longText.seek(0);
    EXPECT_EQ(longText.read_mfc_string(), std::string(255, 'x'));
}

TEST(Archive, IntegersInBothOrders)
{
    Archive a;
    a.writeValue_BE(0x12345678, 4);
    a.writeValue_LE(0x12345678, 4);
    a.writeValue_BE(0xABCD, 2);
    a.writeValue_LE(0xABCD, 2);
    a.writeValue_BE(0x123456, 3);
    a.writeValue_BE(0xFF, 0);
    EXPECT_EQ(written(a), (ByteVec{0x12, 0x34, 0x56, 0x78, 0x78, 0x56, 0x34, 0x12, 0xAB, 0xCD, 0xCD, 0xAB, 0x12, 0x34, 0x56}));

    // Wider fields hold the value zero-extended; reading keeps 32 bits.
    Archive wide;
    wide.writeValue_BE(0x01020304, 6);
    wide.writeValue_LE(0x01020304, 6);
    EXPECT_EQ(written(wide), (ByteVec{0, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0}));
    wide.seek(0);
    EXPECT_EQ(wide.readValue_BE(6), 0x01020304u);
    EXPECT_EQ(wide.readValue_LE(6), 0x01020304u);
    EXPECT_EQ(wide.pos(), 12);
}

TEST(Archive, CurrencyAndDates)
{
    using Currency = qv::strong_type<double, qv__strong_Currency>;
    Archive a;
    a.writeCurrency(Currency(12.345));
    a.writeCurrency(Currency(-0.01));
    a.writeCurrency(Currency(std::nan("")));
    a.writeDate(Date{2026, 3, 5});
    a.writeDateTime(DateTime(2026, 3, 5, 9, 7, 5));
    EXPECT_EQ(written(a), (Bytes()
                               .be32(1234)
                               .be32(0xFFFFFFFF)
                               .be32(0)
                               .be32(5)
                               .be32(3)
                               .be32(2026)
                               .text("2026-03-05 09:07:05")
                               .u8(0)
                               .data()));
    a.seek(0);
    EXPECT_DOUBLE_EQ(a.readCurrency().get(), 12.34);
    EXPECT_DOUBLE_EQ(a.readCurrency().get(), 42949672.95); // stored unsigned
    a.readCurrency();
    EXPECT_EQ(a.readDate(), (Date{2026, 3, 5}));
    EXPECT_EQ(a.readDateTime(), DateTime(2026, 3, 5, 9, 7, 5));

    const ByteVec garbage = Bytes().text("yesterday").u8(0);
    a.openBufferRead(garbage);
    EXPECT_EQ(a.readDateTime(), DateTime());
    EXPECT_EQ(a.readDate(), (Date{0, 0, 0})); // past the end
}

TEST(Archive, NestedChunkSizes)
{
    Archive a;
    a.willPutSize();
    a.willPutSize();
    a.writeData(ByteVec{1, 2, 3});
    EXPECT_EQ(a.putSizeBE(true), 3);
    a.writeData(ByteVec{4, 5});
    EXPECT_EQ(a.putSizeBE(false), 9);
    EXPECT_EQ(written(a), (ByteVec{9, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 4, 5}));
    EXPECT_EQ(a.pos(), 13);
}

TEST(Archive, WriteAfterSeekBeyondTheEndFillsTheGapWithZeros)
{
    Archive a;
    a.writeValue_BE(0xFFFFFFFF, 4);
    a.seek(10);
    a.writeBYTE(7);
    EXPECT_EQ(a.size(), 11);
    EXPECT_EQ(written(a), (ByteVec{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 7}));

    // Overwriting in the middle keeps the rest.
    a.seek(2);
    a.writeValue_LE(0x0102, 2);
    EXPECT_EQ(a.size(), 11);
    EXPECT_EQ(a.pos(), 4);
    EXPECT_EQ(written(a)[2], 2);
    EXPECT_EQ(written(a)[3], 1);
}

TEST(Archive, PadsAlignToMultiples)
{
    Archive a;
    a.writeBYTE(1);
    a.writePad(2);
    a.writePad(2);
    a.writeValue_BE(0, 3);
    a.writePad(4);
    EXPECT_EQ(written(a), (ByteVec{1, 0, 0, 0, 0, 0, 0, 0}));
    a.seek(1);
    a.readPad(2);
    EXPECT_EQ(a.pos(), 2);
    a.readPad(2);
    EXPECT_EQ(a.pos(), 2);
    a.seek(5);
    a.readPad(4);
    EXPECT_EQ(a.pos(), 8);
}

TEST(Archive, WritingViewOfItsOwnBufferIsSafe)
{
    Archive a;
    ByteVec bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    a.writeData(bytes);
    for (int i = 0; i < 8; ++i) {
        a.seek(0);
        const auto view = a.readData(-1);
        a.seek(a.size());
        a.writeData(view); // grows the buffer the view points into
    }
    const ByteVec out = written(a);
    ASSERT_EQ(out.size(), 100u * 256);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], static_cast<unsigned char>(i % 100));
}

// ---------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------

TEST(Archive, ReadModesIgnoreWritesAndClosedStreamGivesNothing)
{
    const ByteVec data{1, 2, 3};
    Archive a;
    a.openBufferRead(data);
    a.writeBYTE(9);
    a.writeValue_BE(0x01020304, 4);
    a.writeText("xx", 2);
    a.writePad(4);
    EXPECT_EQ(a.pos(), 0);
    EXPECT_EQ(written(a), data);

    a.close();
    EXPECT_EQ(a.getMode(), Archive::Closed);
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.pos(), 0);
    a.seek(5);
    EXPECT_EQ(a.pos(), 0);
    a.writeBYTE(1);
    EXPECT_EQ(a.readBYTE(), 0);
    EXPECT_EQ(a.readText(-1), "");
    Buffer untouched{5, 6};
    a.toBuffer(untouched);
    EXPECT_EQ(untouched.size(), 2u);
}

TEST(Archive, NewStreamWritesIntoItsBufferAndReadsItBack)
{
    Archive a;
    EXPECT_EQ(a.getMode(), Archive::BufferWrite);
    EXPECT_EQ(a.size(), 0);
    a.write_cstring("abc");
    a.seek(0);
    EXPECT_EQ(a.read_cstring(), "abc");
    // Reopening empties the buffer; the chunk stack survives mode changes.
    a.willPutSize();
    a.openBufferWrite();
    EXPECT_EQ(a.size(), 0);
    a.writeData(ByteVec(10, 1));
    // The open chunk started at 4 in the old buffer: its size counts from there.
    EXPECT_EQ(a.putSizeBE(true), 2);
    EXPECT_EQ(written(a), (ByteVec{1, 1, 1, 1, 0, 0, 0, 2, 1, 1}));
}

TEST(Archive, FileReadAndWrite)
{
    TempDir dir;
    const std::string path = dir.file("out.bin");
    Archive w;
    ASSERT_TRUE(w.openFileWrite(path));
    EXPECT_EQ(w.filename(), path);
    w.willPutSize();
    w.writeText("RIFF", 4);
    w.writeValue_LE(0x01020304, 4);
    EXPECT_EQ(w.size(), 0);
    EXPECT_EQ(w.pos(), 12);
    EXPECT_EQ(w.readBYTE(), 0); // no reads while writing a file
    EXPECT_EQ(w.readText(-1), "");
    EXPECT_EQ(w.pos(), 12);
    EXPECT_EQ(w.putSizeBE(true), 8);
    EXPECT_EQ(w.pos(), 12);
    w.close();
    EXPECT_FALSE(w.failed());
    EXPECT_EQ(w.filename(), "");
    EXPECT_EQ(testsupport::readFile(path), (ByteVec{0, 0, 0, 8, 'R', 'I', 'F', 'F', 4, 3, 2, 1}));

    Archive r;
    ASSERT_TRUE(r.openFileRead(path));
    EXPECT_EQ(r.filename(), path);
    EXPECT_EQ(r.size(), 12);
    EXPECT_EQ(r.readValue_BE(4), 8u);
    EXPECT_EQ(r.readText(4), "RIFF");
    EXPECT_EQ(r.readValue_LE(4), 0x01020304u);
    r.writeBYTE(1); // ignored
    EXPECT_EQ(r.size(), 12);
    Buffer copy;
    r.toBuffer(copy);
    EXPECT_EQ(copy.size(), 12u);
}

// A file receives exactly the bytes the same writes give in a buffer: small
// values, nested chunk sizes patched after their contents (inside the
// pending bytes and long after they were written), long payloads written
// from where they lie, a seek past the end (a gap of zeros) and a rewrite in
// the middle.
TEST(Archive, FileWritesMatchBufferWrites)
{
    std::mt19937 random(5);
    std::vector<Buffer> payloads;
    for (const size_t size : {size_t(3), size_t(300000), size_t(70), size_t(5000000), size_t(1), size_t(262144)}) {
        Buffer b;
        for (size_t i = 0; i < size; ++i)
            b.push_back(static_cast<unsigned char>(random()));
        payloads.push_back(std::move(b));
    }
    auto writeAll = [&](Archive& a) {
        a.willPutSize();
        a.writeText("FORM", 4);
        for (int round = 0; round < 3; ++round) {
            for (const Buffer& b : payloads) {
                a.willPutSize();
                a.writeValue_LE(static_cast<unsigned>(b.size()), 4);
                a.writeBuffer_BE(b);
                a.writeBYTE(0x5A);
                a.putSizeBE(round != 1);
            }
        }
        const long long end = a.pos();
        a.seek(6);
        a.writeValue_BE(0xDEADBEEF, 4);
        a.seek(end + 10);
        a.writeText("TAIL", 4);
        a.putSizeBE(true);
    };
    Archive inMemory;
    writeAll(inMemory);
    Buffer want;
    inMemory.toBuffer(want);

    TempDir dir;
    const std::string path = dir.file("big.bin");
    Archive file;
    ASSERT_TRUE(file.openFileWrite(path));
    writeAll(file);
    EXPECT_EQ(file.pos(), static_cast<long long>(want.size()));
    EXPECT_TRUE(file.sync());
    file.close();
    EXPECT_FALSE(file.failed());
    const auto got = testsupport::readFile(path);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
}

TEST(Archive, OpenFailuresLeaveTheStreamClosed)
{
    TempDir dir;
    const std::string empty = dir.write("empty.bin", std::string_view{});
    Archive a;
    a.writeData(ByteVec{1, 2});
    EXPECT_FALSE(a.openFileRead(empty));
    EXPECT_EQ(a.getMode(), Archive::Closed);
    EXPECT_EQ(a.size(), 0);
    EXPECT_FALSE(a.openFileRead(dir.file("missing.bin")));
    EXPECT_EQ(a.size(), 0);
    EXPECT_FALSE(a.openFileRead(dir.path().string())); // a folder
    EXPECT_FALSE(a.openFileWrite(dir.file("no/such/folder/x.bin")));
    EXPECT_EQ(a.getMode(), Archive::Closed);
    EXPECT_FALSE(a.openTempFileRead()); // no temporary file
}

TEST(Archive, FileWriteErrorsAreRemembered)
{
    Archive a;
    ASSERT_TRUE(a.openFileWrite("/dev/full"));
    a.writeData(ByteVec(100000, 1));
    a.close();
    EXPECT_TRUE(a.failed());
    // The next open starts afresh.
    a.openBufferWrite();
    EXPECT_FALSE(a.failed());

    ASSERT_TRUE(a.openFileWrite("/dev/full"));
    a.writeBYTE(1);
    EXPECT_FALSE(a.sync());
    EXPECT_TRUE(a.failed());
}

namespace {

// Buffers of many sizes: many short ones, medium ones over several pending
// blocks, long ones written at once and one longer than a pending block (and
// than a write's stage block), and an empty one.
std::vector<Buffer> manyBuffers()
{
    std::mt19937 random(17);
    std::vector<size_t> sizes;
    for (int i = 0; i < 1500; ++i)
        sizes.push_back(1 + random() % 64);
    for (int i = 0; i < 200; ++i)
        sizes.push_back(15000 + random() % 10000);
    sizes.insert(sizes.end(), {0, 300000, 262144, 4500000, 400001});
    std::shuffle(sizes.begin(), sizes.end(), random);
    std::vector<Buffer> buffers;
    for (const size_t size : sizes) {
        Buffer b(size);
        for (unsigned char& c : b)
            c = static_cast<unsigned char>(random());
        buffers.push_back(std::move(b));
    }
    return buffers;
}

// Every buffer in a chunk of its own after its length, and bytes written
// over the stream's own bytes, over a buffer's and over both at once, a
// gap and a tail.
void writeBuffers(Archive& a, const std::vector<Buffer>& buffers, bool byReference)
{
    a.willPutSize();
    a.writeText("LIST", 4);
    for (size_t i = 0; i < buffers.size(); ++i) {
        const Buffer& b = buffers[i];
        a.willPutSize();
        const long long at = a.pos();
        byReference ? a.writeBufferByReference_BE(b) : a.writeBuffer_BE(b);
        a.writeBYTE(0x5A);
        if (i % 37 == 5 && b.size() > 12) {
            const long long end = a.pos();
            a.seek(end - 10); // the buffer's last bytes and the byte after it
            a.writeValue_BE(0xC0FFEE00u + unsigned(i), 4);
            a.seek(at + 1); // the length's last bytes and the buffer's first
            a.writeText("patch!", 6);
            a.seek(end);
        }
        a.putSizeBE(i % 2 == 0);
    }
    const long long end = a.pos();
    a.seek(end + 33);
    a.writeText("TAIL", 4);
    a.putSizeBE(true);
}

} // namespace

// Buffers written by reference reach the file exactly as the same writes of
// copies do, and as the same writes give in memory; the callers' buffers are
// never written over.
TEST(Archive, BuffersWrittenByReferenceGiveTheBytesOfCopies)
{
    const std::vector<Buffer> buffers = manyBuffers();
    const std::vector<Buffer> before = buffers;
    Archive inMemory;
    writeBuffers(inMemory, buffers, true);
    const ByteVec want = written(inMemory);

    TempDir dir;
    for (const bool byReference : {false, true}) {
        for (const bool early : {false, true}) {
            SCOPED_TRACE(testing::Message() << "byReference " << byReference << " early " << early);
            const std::string path = dir.file("out.bin");
            Archive file;
            ASSERT_TRUE(file.openFileWrite(path));
            if (early)
                file.startWritebackEarly();
            writeBuffers(file, buffers, byReference);
            EXPECT_EQ(file.pos(), static_cast<long long>(want.size()));
            EXPECT_TRUE(file.sync());
            file.close();
            EXPECT_FALSE(file.failed());
            const ByteVec got = testsupport::readFile(path);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want);
        }
    }
    EXPECT_TRUE(buffers == before);
}

// A file that cannot grow past a limit (short writes, then failures) holds
// the same bytes before the limit whether buffers went by reference or as
// copies, and the stream says it failed.
TEST(Archive, BuffersWrittenByReferenceStopAtAFileLimitAsCopiesDo)
{
    const std::vector<Buffer> buffers = manyBuffers();
    Archive inMemory;
    writeBuffers(inMemory, buffers, false);
    const ByteVec want = written(inMemory);

    TempDir dir;
    for (const off_t limit : {off_t(777), off_t(3000001), off_t(7000003)}) {
        SCOPED_TRACE(limit);
        const std::string copies = dir.file("copies.bin"), references = dir.file("references.bin");
        ::unlink(copies.c_str());
        ::unlink(references.c_str());
        // In a child: the limit is the process's.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
                ::_exit(100);
            int failures = 0;
            for (const bool byReference : {false, true}) {
                Archive a;
                if (!a.openFileWrite(byReference ? references : copies))
                    ::_exit(101);
                a.startWritebackEarly();
                writeBuffers(a, buffers, byReference);
                const bool synced = a.sync();
                a.close();
                failures += (a.failed() && !synced) ? 1 : 0;
            }
            ::_exit(failures);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2); // both streams failed
        const ByteVec prefix(want.begin(), want.begin() + limit);
        EXPECT_TRUE(testsupport::readFile(copies) == prefix);
        EXPECT_TRUE(testsupport::readFile(references) == prefix);
    }
}

// ---------------------------------------------------------------------------
// Temporary files
// ---------------------------------------------------------------------------

TEST(Archive, TemporaryFilesAreDistinctPrivateAndRemoved)
{
    TempDir dir;
    ScopedTmpDir tmp(dir.path());
    std::string first, second;
    {
        Archive a, b;
        first = a.openTempFileWrite("ul");
        second = b.openTempFileWrite("ul");
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        EXPECT_NE(first, second);
        EXPECT_EQ(fs::path(first).parent_path(), dir.path());
        EXPECT_EQ(fs::path(first).filename().string().rfind("ul_", 0), 0u);
        EXPECT_EQ(fs::path(first).extension(), ".tmp");
        struct stat st{};
        ASSERT_EQ(::stat(first.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        a.writeValue_BE(0xCAFEBABE, 4);
        a.close();
        EXPECT_EQ(a.tempFileName(), first);
        EXPECT_TRUE(fs::exists(first)); // stays through close()
        ASSERT_TRUE(a.openTempFileRead());
        EXPECT_EQ(a.readValue_BE(4), 0xCAFEBABEu);
        EXPECT_EQ(a.filename(), first);

        // A new temporary file of the same stream replaces the old one.
        const std::string third = a.openTempFileWrite("ul");
        EXPECT_FALSE(fs::exists(first));
        EXPECT_TRUE(fs::exists(third));
        first = third;

        b.deleteTemp();
        EXPECT_FALSE(fs::exists(second));
        EXPECT_EQ(b.tempFileName(), "");
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(countFiles(dir.path()), 0);
}

TEST(Archive, TemporaryFileNeverFollowsAPlantedLink)
{
    TempDir dir;
    ScopedTmpDir tmp(dir.path());
    const std::string victim = dir.write("victim.txt", std::string_view("keep me"));

    // Learn the next number, then plant links under the next few names.
    Archive probe;
    const std::string probePath = probe.openTempFileWrite("ul");
    ASSERT_FALSE(probePath.empty());
    const std::string name = fs::path(probePath).filename().string();
    const int n = std::stoi(name.substr(3));
    probe.deleteTemp();
    for (int i = n + 1; i <= n + 3; ++i)
        fs::create_symlink(victim, dir.file("ul_" + std::to_string(i) + ".tmp"));
    fs::create_symlink(dir.file("nowhere"), dir.file("ul_" + std::to_string(n + 4) + ".tmp"));

    Archive a;
    const std::string path = a.openTempFileWrite("ul");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path, dir.file("ul_" + std::to_string(n + 5) + ".tmp"));
    a.write_cstring("overwrite");
    a.close();
    EXPECT_EQ(testsupport::readFile(victim), (ByteVec{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
}

TEST(Archive, TemporaryFileInAMissingFolderFails)
{
    TempDir dir;
    ScopedTmpDir tmp(dir.path() / "gone");
    Archive a;
    EXPECT_EQ(a.openTempFileWrite("ul"), "");
    EXPECT_EQ(a.tempFileName(), "");
    EXPECT_EQ(a.getMode(), Archive::Closed);
    a.writeBYTE(1); // ignored, no crash
}

// ---------------------------------------------------------------------------
// Random round trips and truncated data
// ---------------------------------------------------------------------------

namespace {

enum class Op { Byte, BE, LE, Var, Float, Text, CStr, Mfc, PStr, Data, Pad };

struct Item
{
    Op op;
    unsigned int value = 0;
    int width = 0;
    double real = 0;
    std::string text;
};

Item randomItem(std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind(0, 10);
    Item it;
    it.op = static_cast<Op>(kind(rng));
    auto randomText = [&](int maxLen, bool noZero) {
        std::string s(size_t(std::uniform_int_distribution<int>(0, maxLen)(rng)), ' ');
        for (char& c : s)
            c = static_cast<char>(std::uniform_int_distribution<int>(noZero ? 1 : 0, noZero ? 0xFE : 255)(rng));
        return s;
    };
    switch (it.op) {
    case Op::Byte: it.value = rng() & 0xFF; break;
    case Op::BE:
    case Op::LE:
        it.width = std::uniform_int_distribution<int>(1, 4)(rng);
        it.value = rng() & (it.width == 4 ? 0xFFFFFFFFu : ((1u << (8 * it.width)) - 1));
        break;
    case Op::Var: it.value = rng() & 0x0FFFFFFF; if (rng() & 1) it.value &= 0x7F; break;
    case Op::Float: it.real = std::ldexp(double(rng()) - 2147483648.0, int(rng() % 64) - 32); break;
    case Op::Text: it.text = randomText(20, true); it.width = std::uniform_int_distribution<int>(0, 24)(rng); break;
    case Op::CStr: it.text = randomText(20, false); it.text.erase(std::remove(it.text.begin(), it.text.end(), '\0'), it.text.end()); break;
    case Op::Mfc:
    case Op::PStr: it.text = randomText(40, true); break;
    case Op::Data: it.text = randomText(64, false); break;
    case Op::Pad: it.width = std::uniform_int_distribution<int>(1, 4)(rng); break;
    }
    return it;
}

void writeItem(Archive& a, const Item& it)
{
    switch (it.op) {
    case Op::Byte: a.writeBYTE(static_cast<unsigned char>(it.value)); break;
    case Op::BE: a.writeValue_BE(it.value, it.width); break;
    case Op::LE: a.writeValue_LE(it.value, it.width); break;
    case Op::Var: a.writeVarLength(static_cast<int>(it.value)); break;
    case Op::Float: a.writeFloat80(it.real); break;
    case Op::Text: a.writeText(it.text, it.width); break;
    case Op::CStr: a.write_cstring(it.text); break;
    case Op::Mfc: a.write_mfc_string(it.text); break;
    case Op::PStr: a.write_pstring(it.text); break;
    case Op::Data:
        a.writeValue_BE(static_cast<unsigned int>(it.text.size()), 1);
        a.writeData({reinterpret_cast<const unsigned char*>(it.text.data()), it.text.size()});
        break;
    case Op::Pad: a.writePad(it.width); break;
    }
}

void checkItem(Archive& a, const Item& it, size_t index)
{
    switch (it.op) {
    case Op::Byte: ASSERT_EQ(a.readBYTE(), it.value) << index; break;
    case Op::BE: ASSERT_EQ(a.readValue_BE(it.width), it.value) << index; break;
    case Op::LE: ASSERT_EQ(a.readValue_LE(it.width), it.value) << index; break;
    case Op::Var: ASSERT_EQ(a.readVarLength(), static_cast<int>(it.value)) << index; break;
    case Op::Float: ASSERT_EQ(a.readFloat80(), it.real) << index; break;
    case Op::Text: ASSERT_EQ(a.readText(it.width), std::string_view(it.text).substr(0, size_t(it.width))) << index; break;
    case Op::CStr: ASSERT_EQ(a.read_cstring(), it.text) << index; break;
    case Op::Mfc: ASSERT_EQ(a.read_mfc_string(), it.text) << index; break;
    case Op::PStr: ASSERT_EQ(a.read_pstring(), it.text) << index; break;
    case Op::Data: {
        const auto n = a.readValue_BE(1);
        const auto bytes = a.readData(n);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), it.text) << index;
        break;
    }
    case Op::Pad: a.readPad(it.width); break;
    }
}

} // namespace

TEST(Archive, RandomTypedSequencesRoundTripInBufferAndFileMode)
{
    TempDir dir;
    std::mt19937 rng(12345);
    std::vector<Item> items;
    for (int i = 0; i < 10000; ++i)
        items.push_back(randomItem(rng));

    Archive buffer;
    for (const Item& it : items)
        writeItem(buffer, it);
    const long long total = buffer.pos();
    EXPECT_EQ(buffer.size(), total);

    Archive file;
    const std::string path = dir.file("seq.bin");
    ASSERT_TRUE(file.openFileWrite(path));
    for (const Item& it : items)
        writeItem(file, it);
    EXPECT_EQ(file.pos(), total);
    file.close();
    ASSERT_FALSE(file.failed());
    EXPECT_EQ(testsupport::readFile(path), written(buffer));

    buffer.seek(0);
    ASSERT_TRUE(file.openFileRead(path));
    for (size_t i = 0; i < items.size(); ++i) {
        checkItem(buffer, items[i], i);
        checkItem(file, items[i], i);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(buffer.pos(), total);
    EXPECT_EQ(file.pos(), total);
}

TEST(Archive, EveryPrefixOfAStreamReadsSafelyToItsEnd)
{
    std::mt19937 rng(777);
    Archive full;
    std::vector<Item> items;
    while (full.size() < 1024) {
        items.push_back(randomItem(rng));
        writeItem(full, items.back());
    }
    const ByteVec all = written(full);
    for (size_t n = 0; n <= 1024; ++n) {
        // An exact-size heap copy, so that ASan sees any read past the end.
        std::vector<unsigned char> prefix(all.begin(), all.begin() + long(n));
        Archive a;
        a.openBufferRead(prefix);
        // Read the whole item sequence; reads past the end must give 0.
        for (const Item& it : items) {
            switch (it.op) {
            case Op::Byte: a.readBYTE(); break;
            case Op::BE: a.readValue_BE(it.width); break;
            case Op::LE: a.readValue_LE(it.width); break;
            case Op::Var: a.readVarLength(); break;
            case Op::Float: a.readFloat80(); break;
            case Op::Text: a.readText(it.width); break;
            case Op::CStr: a.read_cstring(); break;
            case Op::Mfc: a.read_mfc_string(); break;
            case Op::PStr: a.read_pstring(); break;
            case Op::Data: a.readData(a.readValue_BE(1)); break;
            case Op::Pad: a.readPad(it.width); break;
            }
        }
        // Alignment may seek past the end; everything beyond reads as nothing.
        EXPECT_GE(a.pos(), static_cast<long long>(n));
        EXPECT_EQ(a.readBYTE(), 0);
        EXPECT_EQ(a.readValue_BE(4), 0u);
        EXPECT_EQ(a.readValue_LE(2), 0u);
        EXPECT_EQ(a.readVarLength(), 0);
        EXPECT_EQ(a.readFloat80(), 0.0);
        EXPECT_TRUE(a.readData(-1).empty());
    }
}

// A file swapped for a FIFO between any check by name and the open must not
// block the reader: every open returns at once, refusing the FIFO.
TEST(Archive, FileSwappedForAFifoNeverBlocks)
{
    TempDir dir;
    const std::string path = dir.file("swap.bin");
    const std::string regular = dir.write("regular.bin", ByteVec{1, 2, 3});
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<int> opens{0};
    std::thread reader([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < until) {
            Archive a;
            if (a.openFileRead(path)) {
                EXPECT_EQ(a.size(), 3);
            }
            ++opens;
        }
        done = true;
    });
    // Swap the name between the regular file and the FIFO as fast as links go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int i = 0; !done && std::chrono::steady_clock::now() < deadline; ++i) {
        const std::string next = dir.file("next");
        ::unlink(next.c_str());
        ASSERT_EQ(::link((i % 2 ? fifo : regular).c_str(), next.c_str()), 0);
        ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
    }
    const bool answered = done.load();
    if (!answered) {
        // Unblock a reader stuck on the FIFO so that the test can end.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    reader.join();
    EXPECT_TRUE(answered) << "an open blocked on the FIFO";
    EXPECT_GT(opens.load(), 10);
}

// The bytes are the file's as it was opened: cutting it short afterwards
// neither changes them nor faults the reader.
TEST(Archive, FileCutShortWhileOpenReadsSafely)
{
    TempDir dir;
    ByteVec bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    const std::string path = dir.write("shrinks.bin", bytes);
    Archive a;
    ASSERT_TRUE(a.openFileRead(path));
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    const auto read = a.readData(-1);
    ASSERT_EQ(read.size(), bytes.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin()));
}

// A long file is read on demand: typed values, texts and long buffers that
// cross the reading granules, in file order and out of it, read as they do
// from the same bytes in memory.
TEST(Archive, LongFileReadOnDemandReadsAsFromMemory)
{
    TempDir dir;
    std::mt19937 rng(4242);
    std::vector<Item> items;
    std::vector<ByteVec> blocks;   // a long buffer after every 100th item
    Archive buffer;
    while (buffer.size() < (9 << 20)) {
        items.push_back(randomItem(rng));
        writeItem(buffer, items.back());
        if (items.size() % 100 == 0) {
            ByteVec block(std::uniform_int_distribution<size_t>(1, 300000)(rng));
            for (unsigned char& b : block)
                b = static_cast<unsigned char>(rng());
            buffer.writeBuffer_BE(Buffer(block.begin(), block.end()));
            blocks.push_back(std::move(block));
        }
    }
    const ByteVec all = written(buffer);
    const std::string path = dir.write("long.bin", all);

    Archive file;
    ASSERT_TRUE(file.openFileRead(path));
    EXPECT_EQ(file.size(), static_cast<long long>(all.size()));
    // A few views into the middle first, so that later buffers meet granules
    // read already beside ones not read yet.
    for (long long at : {70000LL, 1LL << 20, 5LL << 20}) {
        file.seek(at);
        const auto view = file.readData(1000);
        ASSERT_EQ(view.size(), 1000u);
        EXPECT_TRUE(std::equal(view.begin(), view.end(), all.begin() + at));
    }
    file.seek(0);
    buffer.seek(0);
    size_t block = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        checkItem(buffer, items[i], i);
        checkItem(file, items[i], i);
        if (::testing::Test::HasFatalFailure()) return;
        if ((i + 1) % 100 == 0) {
            Buffer fromFile, fromMemory;
            file.readBuffer_BE(fromFile);
            buffer.readBuffer_BE(fromMemory);
            ASSERT_EQ(fromFile, fromMemory) << i;
            ASSERT_EQ(ByteVec(fromFile.begin(), fromFile.end()), blocks[block++]);
        }
    }
    EXPECT_EQ(file.pos(), buffer.pos());
    EXPECT_EQ(written(file), all);
    EXPECT_FALSE(file.cutShort());
}

// readAt copies bytes at any offset without moving the position: from a
// short file, a buffer, and a long file read on demand (across granules read
// already and ones still on disk), with zeros past the end.
TEST(Archive, ReadAtCopiesTheBytesThereAndZerosPastTheEnd)
{
    TempDir dir;
    ByteVec longBytes((9 << 20) + 333), shortBytes(5000);
    for (size_t i = 0; i < longBytes.size(); ++i)
        longBytes[i] = static_cast<unsigned char>(i * 13 + (i >> 16));
    std::copy(longBytes.begin(), longBytes.begin() + long(shortBytes.size()), shortBytes.begin());
    const std::string longPath = dir.write("long.bin", longBytes), shortPath = dir.write("short.bin", shortBytes);

    Archive onDemand, whole, span;
    ASSERT_TRUE(onDemand.openFileRead(longPath));
    ASSERT_TRUE(whole.openFileRead(shortPath));
    span.openBufferRead(shortBytes);
    EXPECT_TRUE(onDemand.readsOnDemand());
    EXPECT_FALSE(whole.readsOnDemand());
    EXPECT_FALSE(span.readsOnDemand());
    onDemand.seek(3 << 20);
    ASSERT_EQ(onDemand.readData(100000).size(), 100000u); // a granule read into memory

    struct Case
    {
        Archive* archive;
        const ByteVec* bytes;
        long long at;
        size_t n;
    };
    const long long end = static_cast<long long>(longBytes.size());
    const std::vector<Case> cases = {
        {&onDemand, &longBytes, 0, 70000},
        {&onDemand, &longBytes, (3 << 20) - 5000, 300000}, // across the granules read already
        {&onDemand, &longBytes, end - 1000, 4000},         // past the end
        {&onDemand, &longBytes, end + 10, 16},             // wholly past it
        {&whole, &shortBytes, 100, 4000},
        {&whole, &shortBytes, 4990, 20},
        {&span, &shortBytes, 1, 4999},
        {&span, &shortBytes, 6000, 8},
    };
    for (const Case& c : cases) {
        const long long before = c.archive->pos();
        ByteVec got(c.n, 0xEE);
        c.archive->readAt(c.at, got.data(), c.n);
        EXPECT_EQ(c.archive->pos(), before) << c.at;
        const long long size = static_cast<long long>(c.bytes->size());
        for (size_t i = 0; i < c.n; ++i) {
            const long long k = c.at + static_cast<long long>(i);
            const unsigned char want = k < size ? (*c.bytes)[size_t(k)] : 0;
            ASSERT_EQ(got[i], want) << "at " << c.at << " byte " << i;
        }
    }
}

// A long file cut short while it is open reads zeros past the cut, and says
// so; the bytes before the cut are the file's.
TEST(Archive, LongFileCutShortWhileOpenReadsZerosPastTheCut)
{
    TempDir dir;
    ByteVec bytes(9 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    const std::string path = dir.write("shrinks.bin", bytes);
    Archive a;
    ASSERT_TRUE(a.openFileRead(path));
    const auto head = a.readData(100);
    ASSERT_EQ(head.size(), 100u);
    const size_t cut = 5 << 20;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    // A buffer across the cut, then a view across it.
    a.seek(static_cast<long long>(cut) - 1000 - 4);
    Buffer out;
    a.readBuffer_LE(out);   // the length field reads 4 file bytes
    ASSERT_GT(out.size(), 1000u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1000, bytes.begin() + long(cut) - 1000));
    EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](unsigned char b) { return b == 0; }));
    a.seek(static_cast<long long>(cut) - 1000);
    const auto view = a.readData(3000);
    ASSERT_EQ(view.size(), 3000u);
    EXPECT_TRUE(std::equal(view.begin(), view.begin() + 1000, bytes.begin() + long(cut) - 1000));
    EXPECT_TRUE(std::all_of(view.begin() + 1000, view.end(), [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(a.cutShort());
    const auto rest = a.readData(-1);
    EXPECT_EQ(rest.size(), bytes.size() - cut - 2000);
}

// A long buffer is read in blocks appended to the caller's buffer: whatever
// it held before (contents, a larger capacity) must not show through, granules
// already read into memory and bytes still on disk must join in order, and
// past a cut every byte is a zero, across several blocks. The same holds for
// an empty buffer, whose new pages are mapped before the read fills them.
TEST(Archive, LongBufferReadsExactlyTheFileBytesIntoAReusedBuffer)
{
    struct Case {
        long long at;        // offset of the length field
        unsigned length;     // length it gives
        long long viewAt;    // a view read first (granules brought into memory), -1 none
        long long viewSize;
        long long cut;       // file cut to this length after opening, -1 none
        bool fresh = false;  // into an empty buffer (new memory) instead of a used one
    };
    const Case cases[] = {
        {1000, 300000, -1, 0, -1},                  // from disk, several blocks, unaligned
        {70000, 700001, 200000, 150000, -1},        // disk, memory, disk
        {4 << 20, 1 << 20, (4 << 20) + 65536, 1, -1},  // one granule in the middle from memory
        {(5 << 20) - 200003, 600000, -1, 0, 5 << 20},  // cut in the second block, zeros after
        {(5 << 20) - 10, 500000, (5 << 20) - 100000, 50000, 5 << 20},  // memory, disk, cut at once
        {1000, 3000001, 70000, 200000, -1, true},   // new memory: disk, memory, disk
        {(5 << 20) - 300000, 700000, -1, 0, 5 << 20, true},  // new memory, cut inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        TempDir dir;
        ByteVec bytes(9 << 20);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>((i * 131 + (i >> 11)) | 1);   // never zero
        for (int i = 0; i < 4; ++i)
            bytes[size_t(c.at) + size_t(i)] = static_cast<unsigned char>(c.length >> (8 * i));
        const std::string path = dir.write("long.bin", bytes);
        Archive a;
        ASSERT_TRUE(a.openFileRead(path));
        if (c.viewAt >= 0) {
            a.seek(c.viewAt);
            ASSERT_EQ(a.readData(c.viewSize).size(), size_t(c.viewSize));
        }
        if (c.cut >= 0) {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.cut)), 0);
        }
        Buffer out;
        if (!c.fresh) {
            out.resize(3 << 20, 0xAA);
            out.resize(7);
        }
        a.seek(c.at);
        a.readBuffer_LE(out);
        ASSERT_EQ(out.size(), size_t(c.length));
        EXPECT_EQ(a.pos(), c.at + 4 + c.length);
        const long long from = c.at + 4;
        for (size_t i = 0; i < out.size(); ++i) {
            const long long p = from + static_cast<long long>(i);
            // Pages read before the cut keep the bytes of the file as opened.
            const bool kept = c.cut < 0 || p < c.cut || (c.viewAt >= 0 && p / 65536 >= c.viewAt / 65536 &&
                                                         p / 65536 <= (c.viewAt + c.viewSize - 1) / 65536);
            const unsigned char want = kept ? bytes[size_t(p)] : 0;
            if (out[i] != want) {
                ADD_FAILURE() << "byte " << i << " is " << int(out[i]) << ", wants " << int(want);
                break;
            }
        }
    }
}
