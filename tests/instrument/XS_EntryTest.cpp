// Entry records: both layouts, the store order and its 0xFF padding, short
// bodies and bodies whose size field reaches past their data.
#include "core/Archive.h"
#include "instrument/XS_Entry.h"
#include "tests/support/Bytes.h"
#include "tests/support/YsfcWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns the record exactly as toArchive writes it, including the leading size field. For the
// ZodoverM models the result is empty.
std::vector<unsigned char> written(const XS_Entry& entry, const std::string& model)
{
    Archive archive;
    entry.toArchive(model, archive);
    Buffer out;
    archive.toBuffer(out);
    return {out.begin(), out.end()};
}

// Reads one record into a fresh entry. The limit is an archive position the body must not pass,
// and -1 leaves only the end of the data as bound; endPos receives the position where the reader
// stopped.
XS_Entry read(const std::vector<unsigned char>& bytes, const std::string& model, long long limit = -1,
              long long* endPos = nullptr)
{
    Archive archive;
    archive.openBufferRead(bytes);
    XS_Entry entry;
    entry.fromArchive(model, archive, limit);
    if (endPos)
        *endPos = archive.pos();
    return entry;
}

XS_Entry padEntry()
{
    XS_Entry e;
    e.content_name = "Pad";
    return e;
}

} // namespace

// The size field does not count itself. For "Pad", 22 bytes of fixed fields, 4 of name and 1 of
// empty file name make 27, or 31 with the field. Zodover1 has no store order, which takes 4 bytes
// off: 23 and 27.
TEST(XS_Entry, SizeFieldByModel)
{
    const auto z3 = written(padEntry(), "Zodover3");
    ASSERT_EQ(z3.size(), 31u);
    EXPECT_EQ(testsupport::be32At(z3, 0), 27u);
    const auto z1 = written(padEntry(), "Zodover1");
    ASSERT_EQ(z1.size(), 27u);
    EXPECT_EQ(testsupport::be32At(z1, 0), 23u);
    for (const char* model : {"Zodover2", "MODX1", "MODX2"})
        EXPECT_EQ(written(padEntry(), model).size(), 31u) << model;
}

TEST(XS_Entry, WritesTheLayoutOfTheModel)
{
    // Nearly every field gets a different value, so two fields swapped in the writer or reader
    // cannot go unnoticed. The reference -1 checks that negative numbers survive as 0xFFFFFFFF.
    XS_Entry e;
    e.volatile_data_size = 0x1234;
    e.volatile_data_offset = 12;
    e.content_number = 0x00010203;
    e.flag1 = 1;
    e.flag2 = 2;
    e.fav_flag = 3;
    e.attr_flag = 4;
    e.cat_flag = 0x0506;
    e.store_order = 10001;
    e.content_name = "Pad";
    e.filename = "f";
    e.references = {7, -1};

    testsupport::Bytes expected;
    const size_t size = expected.openSize(4, true);
    expected.be32(0x1234).be32(12).be32(0x00010203).u8(1).u8(2).u8(3).u8(4).be16(0x0506).be32(10001);
    expected.text("Pad").u8(0).text("f").u8(0).be32(7).be32(0xFFFFFFFF);
    expected.closeSize(size);
    EXPECT_EQ(written(e, "MODX2"), expected.data());

    const XS_Entry back = read(expected.data(), "MODX2");
    EXPECT_EQ(back.volatile_data_size, 0x1234);
    EXPECT_EQ(back.volatile_data_offset, 12);
    EXPECT_EQ(back.content_number, 0x00010203);
    EXPECT_EQ(back.flag1, 1);
    EXPECT_EQ(back.flag2, 2);
    EXPECT_EQ(back.fav_flag, 3);
    EXPECT_EQ(back.attr_flag, 4);
    EXPECT_EQ(back.cat_flag, 0x0506);
    // The written record carries 10001, but the reader leaves the field at its default of 0.
    EXPECT_EQ(back.store_order, 0) << "the store order is read and dropped";
    EXPECT_EQ(back.content_name, "Pad");
    EXPECT_EQ(back.filename, "f");
    EXPECT_EQ(back.references, (std::vector<int32_t>{7, -1}));
}

TEST(XS_Entry, PaddingAfterTheStoreOrderIsSkippedAndNotWrittenBack)
{
    testsupport::EntryBody plain;
    plain.number = 5;
    plain.storeOrder = 10002;
    plain.name = "Pad";
    plain.references = {3};
    testsupport::EntryBody padded = plain;
    padded.ffPadding = 3;

    const XS_Entry a = read(plain.bytes(), "Zodover3");
    const XS_Entry b = read(padded.bytes(), "Zodover3");
    EXPECT_EQ(b.content_name, "Pad");
    EXPECT_EQ(b.content_name, a.content_name);
    EXPECT_EQ(b.references, a.references);
    auto expected = plain.bytes();
    // The store order starts at 22: 4 bytes of size, 12 for the three numbers, 4 flags and 2 of
    // category. Apart from these four bytes the padded record must come out the same as the plain
    // one.
    expected[22] = expected[23] = expected[24] = expected[25] = 0; // store order of the record: 0
    EXPECT_EQ(written(b, "Zodover3"), expected);
}

TEST(XS_Entry, EightByteBodySetsOnlyTheSizes)
{
    testsupport::Bytes body;
    // The size of 8 covers only the values 100 and 200. The last word lies outside the body and
    // would replace the content number 42 if the reader went too far.
    body.be32(8).be32(100).be32(200).be32(0xDEADBEEF);
    XS_Entry e;
    e.content_number = 42;
    e.flag1 = 9;
    e.fav_flag = 1;
    e.cat_flag = 77;
    e.content_name = "Keep";
    e.filename = "keep.wav";
    Archive archive;
    archive.openBufferRead(body.data());
    // Calls fromArchive directly because the read helper starts from a fresh entry; here the
    // preset fields must survive a body that ends before them.
    e.fromArchive("Zodover3", archive);
    EXPECT_EQ(e.volatile_data_size, 100);
    EXPECT_EQ(e.volatile_data_offset, 200);
    EXPECT_EQ(e.content_number, 42);
    EXPECT_EQ(e.flag1, 9);
    EXPECT_EQ(e.fav_flag, 1);
    EXPECT_EQ(e.cat_flag, 77);
    EXPECT_EQ(e.content_name, "Keep");
    EXPECT_EQ(e.filename, "keep.wav");
    // Four bytes of size and eight of body: the reader stops right at the end of the record.
    EXPECT_EQ(archive.pos(), 12);
}

TEST(XS_Entry, ZodoverMLayoutIsReadOnly)
{
    testsupport::Bytes body;
    const size_t size = body.openSize(4, true);
    body.be32(11).be32(22).be32(33);
    // The five bytes are distinct because this layout orders the flags differently: favourite
    // first, then flag1, a byte none of the checks below expects in a field, flag2 and the
    // attribute.
    body.u8(0xA1).u8(0xA2).u8(0xA3).u8(0xA4).u8(0xA5);
    body.be16(1).be16(2).be16(3).be32(4);
    body.text("Strings").u8(0).text("file.wav").u8(0).be32(5).be32(6);
    body.closeSize(size);
    body.text("NEXT");

    long long end = 0;
    const XS_Entry e = read(body.data(), "ZodoverM2", -1, &end);
    EXPECT_EQ(e.volatile_data_size, 11);
    EXPECT_EQ(e.volatile_data_offset, 22);
    EXPECT_EQ(e.content_number, 33);
    EXPECT_EQ(e.fav_flag, 0xA1);
    EXPECT_EQ(e.flag1, 0xA2);
    EXPECT_EQ(e.flag2, 0xA4);
    EXPECT_EQ(e.attr_flag, 0xA5);
    EXPECT_EQ(e.content_name, "Strings");
    // The body does contain a file name and two numbers after the name, but in this layout they
    // are passed over and not stored in the entry.
    EXPECT_EQ(e.filename, "");
    EXPECT_TRUE(e.references.empty());
    EXPECT_EQ(end, static_cast<long long>(body.size()) - 4) << "the rest of the body is skipped";

    EXPECT_TRUE(written(e, "ZodoverM2").empty());
    EXPECT_TRUE(written(padEntry(), "ZodoverM1").empty());
}

TEST(XS_Entry, EmptyNameIsOneZeroByte)
{
    XS_Entry e;
    const auto bytes = written(e, "Zodover1");
    // Zodover1 has 18 bytes of fixed fields behind the 4-byte size, so the two terminators of the
    // empty strings land at 22 and 23.
    ASSERT_EQ(bytes.size(), 4u + 18u + 2u);
    EXPECT_EQ(bytes[22], 0);
    EXPECT_EQ(bytes[23], 0);
}

TEST(XS_Entry, ToStringListsTheFieldsInOrder)
{
    XS_Entry e;
    e.volatile_data_size = 1024;
    e.volatile_data_offset = 0x1C;
    e.content_number = 0x0102;
    e.content_name = "Bright Piano";
    e.fav_flag = 1;
    e.attr_flag = 3;
    e.cat_flag = 260;
    e.store_order = 10005;
    e.filename = "a.wav";
    // The offset is printed as eight hex digits and then in decimal, the content number the other
    // way round: 0x0102 is 258. There is no line for flag1, flag2 or the references.
    EXPECT_EQ(e.toString(), "volatile_data_size: 1024\n"
                            "volatile_data_offset: 0000001C = 28\n"
                            "content_number: 258 (00000102)\n"
                            "content_name: Bright Piano\n"
                            "fav_flag: true\n"
                            "attr_flag: 3\n"
                            "cat_flag: 260\n"
                            "store_order: 10005\n"
                            "filename: a.wav\n");
    e.fav_flag = 0;
    EXPECT_NE(e.toString().find("fav_flag: false\n"), std::string::npos);
}

// A size field that claims more than the data or the chunk holds ends the
// body there: the references stop at the bound, whatever the field says.
TEST(XS_Entry, BodyIsBoundedByDataAndChunk)
{
    testsupport::Bytes body;
    body.be32(0xFFFFFFFF).be32(1).be32(2).be32(3).u8(0).u8(0).u8(0).u8(0).be16(0).be32(10001);
    body.text("X").u8(0).u8(0).be32(10).be32(11);
    // The position just after reference 11, which is 37: 26 bytes up to the store order, 3 for the
    // two strings and 8 for the references.
    const long long chunkEnd = static_cast<long long>(body.size());
    body.text("NEXTCHNK").be32(99);

    long long end = 0;
    const XS_Entry bounded = read(body.data(), "Zodover3", chunkEnd, &end);
    EXPECT_EQ(bounded.references, (std::vector<int32_t>{10, 11}));
    EXPECT_EQ(end, chunkEnd);

    const XS_Entry toData = read(body.data(), "Zodover3", -1, &end);
    // Without a limit the reader runs on to the end of the data at 49. The 20 bytes after the
    // strings give five references: 10, 11, the two halves of "NEXTCHNK" and 99.
    EXPECT_EQ(toData.references.size(), 5u);
    EXPECT_EQ(end, static_cast<long long>(body.size()));
}
