// Items of the Motif XS / Motif XF / MOXF reader: entries per model,
// waveform names and banks, keybank records and images, voices.
#include "core/Archive.h"
#include "core/ResourceBuffer.h"
#include "instrument/Yamaha_XS.h"
#include "tests/instrument/YamahaXSFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace motif_xs;
using xsfx::Data;

namespace {

// The buffer must start with the 4-byte length, as in the file. endPos receives the archive
// position after the read, which shows whether the reader stopped exactly at the end of the
// record.
XS_Entry readEntry(const Data& recordWithLength, const std::string& model, long long* endPos = nullptr)
{
    Archive a;
    a.openBufferRead(recordWithLength);
    XS_Entry e;
    e.fromArchive(model, a);
    if (endPos)
        *endPos = a.pos();
    return e;
}

// The length counts the body alone, not its own 4 bytes.
Data lengthPrefixed(const Data& body)
{
    testsupport::Bytes b;
    b.be32(static_cast<uint32_t>(body.size())).raw(body);
    return b.data();
}

// Gives the entry as toArchive writes it, length included, so it can be compared directly with
// lengthPrefixed.
Data written(const XS_Entry& e, const std::string& model)
{
    Archive a;
    e.toArchive(model, a);
    Buffer out;
    a.toBuffer(out);
    return {out.begin(), out.end()};
}

std::unique_ptr<X0V_Document> load(const testsupport::TempDir& dir, const std::string& name, const Data& bytes)
{
    auto doc = std::make_unique<X0V_Document>();
    // EXPECT is used because ASSERT cannot leave a function that returns a value. A failed load is
    // reported with the document's status, yet the document is still returned and the test goes on
    // with it.
    EXPECT_TRUE(doc->fromFile(dir.write(name, bytes))) << doc->status;
    return doc;
}

} // namespace

// ---- Entries ------------------------------------------------------------------

TEST(MotifXSEntry, LayoutPerModel)
{
    xsfx::Entry e;
    e.owner = 0x11223344;
    e.size = 72;
    e.time = 0x55667788;
    e.offset = 12;
    e.number = 7;
    e.filter = 1;
    e.favorite = 1;
    e.name = "Piano";
    e.filename = "0007-Waveform.wfm";
    e.rel = {"a.wfm", "b.wfm"};

    struct Case {
        std::string model;
        uint32_t owner, time;
        uint8_t filter, favorite;
        std::string filename;
        size_t rels;
    };
    // The expected values are those the model's layout can carry. Filter is set to 1 in the source
    // entry but is expected as 0 for Motif XS, whose body has no such byte; MOXF loses owner,
    // time, favorite and the file names in the same way.
    for (const Case& c : {Case{"Motif XS", 0x11223344, 0x55667788, 0, 1, "0007-Waveform.wfm", 2},
                          Case{"Motif XF", 0x11223344, 0x55667788, 1, 1, "0007-Waveform.wfm", 2},
                          Case{"MOXF", 0, 0, 0, 0, "", 0}}) {
        SCOPED_TRACE(c.model);
        Data body = e.body(c.model);
        if (c.model == "MOXF") {
            // What follows the name is skipped, whatever it holds.
            for (uint8_t b : Data{'x', 'y', 0, 'z', 0})
                body.push_back(b);
        }
        Data record = lengthPrefixed(body);
        // With one byte more than the record, a reader that runs over the end is caught: the
        // position must be the buffer size less 1.
        record.push_back(0xEE);   // the next record's byte
        long long end = 0;
        const XS_Entry got = readEntry(record, c.model, &end);
        EXPECT_EQ(end, static_cast<long long>(record.size()) - 1);
        EXPECT_EQ(got.owner, c.owner);
        EXPECT_EQ(got.volatile_data_size, 72u);
        EXPECT_EQ(got.time, c.time);
        EXPECT_EQ(got.volatile_data_offset, 12u);
        EXPECT_EQ(got.content_number, 7u);
        EXPECT_EQ(got.filter, c.filter);
        EXPECT_EQ(got.favorite, c.favorite);
        EXPECT_EQ(got.content_name, "Piano");
        EXPECT_EQ(got.filename, c.filename);
        EXPECT_EQ(got.rel_filenames.size(), c.rels);
        // MOXF is left out of the round trip because its input had extra bytes after the name. For
        // the other two, writing must give back the very bytes that were read.
        if (c.model != "MOXF") {
            EXPECT_EQ(written(got, c.model), lengthPrefixed(e.body(c.model)));
        }
    }
}

TEST(MotifXSEntry, FieldsNeverReadPastTheRecord)
{
    // The name has no terminator inside the record: it ends with the record.
    testsupport::Bytes b;
    // The length is 5 words, the favorite byte and 3 letters, 24 in all, so "NEXT" lies outside
    // the record. A search for the terminator that ignored the length would return "AbcNEXT"; the
    // right end is 4 + 24 = 28.
    b.be32(4 * 5 + 1 + 3).be32(1).be32(2).be32(3).be32(4).be32(5).u8(1).text("Abc").text("NEXT");
    long long end = 0;
    const XS_Entry e = readEntry(b.data(), "Motif XS", &end);
    EXPECT_EQ(e.content_name, "Abc");
    EXPECT_TRUE(e.filename.empty());
    EXPECT_EQ(end, 4 + 24);
}

TEST(MotifXSEntry, ToStringGivesTenLinesInOrder)
{
    XS_Entry e;
    e.owner = 0xAB;
    e.volatile_data_size = 72;
    e.time = 0x10;
    e.volatile_data_offset = 20;
    e.content_number = 0x3F0801;
    e.filter = 0;
    e.favorite = 1;
    e.content_name = "1:2:Voice";
    e.filename = "3F0801-Voice.vce";
    e.rel_filenames = {"0001-Waveform.wfm", "0002-Waveform.wfm"};
    // The offset is printed in hex and then decimal, the content number the other way round:
    // 0x3F0801 is 4130817. The name keeps its "1:2:" here, as the text shows the stored field.
    EXPECT_EQ(e.toString(), "owner: 000000AB\n"
                            "volatile_data_size: 72\n"
                            "time: 00000010\n"
                            "volatile_data_offset: 00000014 = 20\n"
                            "content_number: 4130817 (3F0801)\n"
                            "filter: false\n"
                            "favorite: true\n"
                            "content_name: 1:2:Voice\n"
                            "filename: 3F0801-Voice.vce\n"
                            "rel_filenames: 0001-Waveform.wfm,0002-Waveform.wfm\n");
}

// ---- Waveform names and banks ---------------------------------------------------

TEST(MotifXSWave, NameDropsANumberPrefixThenTrims)
{
    // A prefix goes only if it is one or more digits directly before the first colon, and only
    // once: "3:4:Pad" keeps "4:Pad". Trimming comes second, so the space in " 12:Piano" prevents
    // the match and the number stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12:Piano", "Piano"},   {"12: Piano  ", "Piano"}, {"A1:Piano", "A1:Piano"}, {"1A:Piano", "1A:Piano"},
        {":Piano", ":Piano"},    {" 12:Piano", "12:Piano"}, {"Piano", "Piano"},       {"3:4:Pad", "4:Pad"},
        {"", ""},
    };
    for (const auto& [content, expected] : cases) {
        XS_Wave w;
        w.wfm.content_name = content;
        EXPECT_EQ(w.name(), expected) << content;
    }
}

TEST(MotifXSWave, SetNameStoresAsciiInBothEntries)
{
    // One character outside ASCII becomes one question mark, however many bytes it has: the 3
    // bytes E2 82 AC give a single one. A continuation byte without a lead byte, such as 9F, ends
    // the name. The literals are split because a hex escape would otherwise swallow the following
    // letters or digits.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Caf\xC3\xA9 Bells", "Caf? Bells"},
        {"ab\x9F" "cd", "ab"},
        {"\xE2\x82\xAC" "5", "?5"},
        {"\xF0\x9F\x8E\xB9!", "?!"},
        {"plain", "plain"},
        {"\xC3", "?"},   // a lead byte at the end of the text
    };
    for (const auto& [text, expected] : cases) {
        XS_Wave w;
        w.setName(text);
        EXPECT_EQ(w.wfm.content_name, expected);
        EXPECT_EQ(w.wim.content_name, expected);
    }
}

TEST(MotifXSWave, BankOfTable)
{
    struct Case {
        uint32_t number;
        const char* model;
        int bank;
    };
    // The pairs sit on both sides of each limit. Motif XF has 1 to 128 in bank 1, then two banks
    // of 2048 numbers: 129 to 2176 and 2177 to 4224. MOXF ends at 2048 and Motif XS at 1024; a
    // number outside, or an unknown model, gives 0.
    for (const Case& c : {Case{1, "Motif XF", 1}, Case{128, "Motif XF", 1}, Case{129, "Motif XF", 2},
                          Case{2176, "Motif XF", 2}, Case{2177, "Motif XF", 3}, Case{4224, "Motif XF", 3},
                          Case{4225, "Motif XF", 0}, Case{0, "Motif XF", 0}, Case{2048, "MOXF", 1},
                          Case{2049, "MOXF", 0}, Case{1024, "Motif XS", 1}, Case{1025, "Motif XS", 0},
                          Case{5, "S90 XS", 0}})
        EXPECT_EQ(XS_Wave::BankOf(c.number, c.model), c.bank) << c.number << " " << c.model;
}

TEST(MotifXSWave, InitGivesDataAndDeleteDataTakesItAway)
{
    XS_Wave w;
    EXPECT_FALSE(w.hasData());
    w.init();
    EXPECT_TRUE(w.hasData());
    EXPECT_EQ(w.name(), "New Waveform");
    // The keybank gives deleteData sample data to drop as well as the entries; afterwards the name
    // is gone too.
    w.dwfim.keybanks.push_back(std::make_unique<XS_Keybank>());
    w.deleteData();
    EXPECT_FALSE(w.hasData());
    EXPECT_EQ(w.name(), "");
}

TEST(MotifXSWave, BeToLeSwapsOnlyWholeSamples)
{
    AudioWave wave;
    wave.bits = 16;
    // Five bytes make two whole 16-bit samples and one left over. The pairs are swapped and 0x9A
    // stays as it is; at 8 bits nothing is swapped. The second argument selects the channel, 1 for
    // right and 0 for left.
    const Data bytes = {0x12, 0x34, 0x56, 0x78, 0x9A};
    be_to_le(wave, 1, bytes);
    EXPECT_EQ(Data(wave.right.begin(), wave.right.end()), (Data{0x34, 0x12, 0x78, 0x56, 0x9A}));
    EXPECT_TRUE(wave.left.empty());
    wave.bits = 8;
    be_to_le(wave, 0, bytes);
    EXPECT_EQ(Data(wave.left.begin(), wave.left.end()), bytes);
}

// ---- Files with waveforms ----------------------------------------------------------

TEST(MotifXSWave, KeybankRecordWithoutAPlayableRateIsDeclined)
{
    testsupport::TempDir dir;
    xsfx::Entry entry;
    entry.size = 4 + 76;
    entry.number = 9;
    entry.name = "Bad Rate";
    // As signed 32-bit numbers these are -44100, 0 and the lowest possible value, so none is
    // positive. The whole file must be refused, not just the keybank.
    for (const uint32_t rate : {uint32_t(-44100), 0u, 0x80000000u}) {
        xsfx::Record r;
        r.bytes[11] = 1;
        r.rate = rate;
        r.end = 4;
        xsfx::Container c;
        c.version = "1.0.3";
        c.chunks = {{"EWFM", {xsfx::entr(entry.body("MOXF"))}},
                    {"DWFM", {xsfx::data(xsfx::dwfmBody("MOXF", {r}, 0))}}};
        X0V_Document doc;
        EXPECT_FALSE(doc.fromFile(dir.write("rate.X6W", c.build()))) << rate;
    }
}

TEST(MotifXSWave, MoxfRecordsAndImagesAreBigEndian)
{
    testsupport::TempDir dir;
    xsfx::Entry entry;
    // The size covers the 4-byte header and three MOXF records: 4 + 228 = 232.
    entry.size = 4 + 3 * 76;
    entry.number = 9;
    entry.name = "Moxf Wave";
    // The image entry has the same number 9 as the waveform entry, which ties the samples to the
    // keybanks. It has no name, so the name expected below can come only from the waveform entry.
    xsfx::Entry image;
    image.size = 4;
    image.number = 9;

    xsfx::Record r0;
    r0.bytes[11] = 1;
    // Byte 14 decides how samples are stored. All three images hold the same two bytes, so the
    // results differ through this byte alone: 0 has its bytes swapped, 2 is 8-bit and unchanged, 5
    // is 16-bit and unchanged.
    r0.bytes[14] = 0;
    r0.bytes[5] = 200;   // pan above 127
    r0.rate = 48000;
    r0.start = 1;
    r0.loopStart = 2;
    r0.loopEnd = 3;
    r0.end = 4;
    r0.left = 0xC0000011;
    r0.right = 0xFFFFFFFF;
    xsfx::Record r2 = r0;
    r2.bytes[14] = 2;
    xsfx::Record r5 = r0;
    r5.bytes[14] = 5;

    xsfx::Container c;
    c.version = "1.0.3";
    c.chunks = {{"EWFM", {xsfx::entr(entry.body("MOXF"))}},
                {"DWFM", {xsfx::data(xsfx::dwfmBody("MOXF", {r0, r2, r5}, 0xFFFE))}},
                {"EWIM", {xsfx::entr(image.body("MOXF"))}},
                {"DWIM", {xsfx::data(xsfx::dwimBody({{0x12, 0x34}, {0x12, 0x34}, {0x12, 0x34}}))}}};
    const auto doc = load(dir, "wave.X6W", c.build());
    EXPECT_EQ(doc->kind, 2);
    EXPECT_EQ(doc->model, "MOXF");
    const XS_Wave* w = doc->waves.find(9);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->name(), "Moxf Wave");
    // The pitch is written as 0xFFFE and must be read as a signed 16-bit value, hence -2.
    EXPECT_EQ(w->dwfim.pitch_offset, -2);
    ASSERT_EQ(w->dwfim.keybanks.size(), 3u);
    const XS_Keybank& k = *w->dwfim.keybanks[0];
    EXPECT_EQ(k.lowKey(), 0);
    EXPECT_EQ(k.highKey(), 127);
    // The record holds 200, which is limited to 127.
    EXPECT_EQ(k.pan(), 127);
    EXPECT_EQ(k.rootKey(), 60);
    EXPECT_EQ(k.loopMode(), 1);
    EXPECT_EQ(k.params[0], 0x0102);
    EXPECT_EQ(k.params[5], 0x0B0C);
    EXPECT_EQ(k.wave.rate, 48000);
    EXPECT_EQ(k.wave.channels, 1);
    EXPECT_EQ(k.start, 1u);
    EXPECT_EQ(k.loopStart, 2u);
    EXPECT_EQ(k.loopEnd, 3u);
    EXPECT_EQ(k.end, 4u);
    EXPECT_EQ(k.leftAddress, 0xC0000011u);
    EXPECT_EQ(k.rightAddress, 0xFFFFFFFFu);
    // The MOXF record ends in the values 1 to 4, none of which may end up in the two numbers; they
    // stay 0.
    EXPECT_EQ(k.leftNumber, 0u);
    EXPECT_EQ(k.rightNumber, 0u);
    const Data swapped{0x34, 0x12}, unchanged{0x12, 0x34};
    EXPECT_EQ(Data(k.wave.left.begin(), k.wave.left.end()), swapped);
    EXPECT_EQ(w->dwfim.keybanks[1]->wave.bits, 8);
    EXPECT_EQ(Data(w->dwfim.keybanks[1]->wave.left.begin(), w->dwfim.keybanks[1]->wave.left.end()), unchanged);
    EXPECT_EQ(w->dwfim.keybanks[2]->wave.bits, 16);
    EXPECT_EQ(Data(w->dwfim.keybanks[2]->wave.left.begin(), w->dwfim.keybanks[2]->wave.left.end()), unchanged);
}

TEST(MotifXSWave, ShortRightImageIsPaddedAndLongOneCut)
{
    testsupport::TempDir dir;
    xsfx::Entry entry;
    entry.size = 4 + 2 * 68;
    entry.number = 3;
    xsfx::Record stereo;
    // Byte 11 is the channel count. With 2, each keybank takes two images in turn, left and then
    // right, so two keybanks use up the four images below.
    stereo.bytes[11] = 2;
    // Each image repeats one byte value, so swapping the bytes of a sample cannot change it and
    // only the lengths matter.
    Data left(20, 0x55), shortRight(10, 0x66), longRight(30, 0x77);
    xsfx::Container c;
    c.version = "1.0.0";
    c.chunks = {{"EWFM", {xsfx::entr(entry.body("Motif XS"))}},
                {"DWFM", {xsfx::data(xsfx::dwfmBody("Motif XS", {stereo, stereo}))}},
                {"EWIM", {xsfx::entr(entry.body("Motif XS"))}},
                {"DWIM", {xsfx::data(xsfx::dwimBody({left, shortRight, left, longRight}))}}};
    const auto doc = load(dir, "w.X0W", c.build());
    const XS_Wave* w = doc->waves.find(3);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->dwfim.keybanks.size(), 2u);
    // The right channel takes the length of the left, 20 bytes: the 10 given are followed by 10
    // zeros, and the one with 30 loses its last 10.
    Data expected(10, 0x66);
    expected.resize(20, 0);
    const Buffer& r0 = w->dwfim.keybanks[0]->wave.right;
    EXPECT_EQ(Data(r0.begin(), r0.end()), expected);
    const Buffer& r1 = w->dwfim.keybanks[1]->wave.right;
    EXPECT_EQ(Data(r1.begin(), r1.end()), Data(20, 0x77));
    EXPECT_EQ(w->sampleCount(), 4);
}

// ---- Voices --------------------------------------------------------------------------

namespace {

// The data is all zeros, which means no elements and switches off, so a test sets just the bytes
// it is about.
XS_Voice voiceOf(const std::string& model, size_t size)
{
    XS_Voice v(model);
    v.data.assign(size, 0);
    return v;
}

void putBE32(Buffer& d, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        d[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

} // namespace

TEST(MotifXSVoice, MotifXfElementInFlashBankTwo)
{
    XS_Voice v = voiceOf("Motif XF", 600);
    // The word at 404 is the element count and the elements start at 408. The number is read from
    // 144 bytes into the element and the bank byte moves it: 128 + 5 = 133 for bank 2, 2176 + 5 =
    // 2181 for bank 3, and 5 itself for bank 1. Another bank, or a switch that is off, gives 0.
    putBE32(v.data, 404, 1);
    v.data[408 + 4] = 1;     // switch
    v.data[408 + 5] = 2;     // bank byte
    v.data[408 + 144] = 5;   // number, little-endian
    EXPECT_EQ(v.elementCount(), 1);
    EXPECT_EQ(v.elementWaveform(0), 133);
    v.data[408 + 5] = 3;
    EXPECT_EQ(v.elementWaveform(0), 2181);
    v.data[408 + 5] = 1;
    EXPECT_EQ(v.elementWaveform(0), 5);
    v.data[408 + 5] = 4;
    EXPECT_EQ(v.elementWaveform(0), 0);
    v.data[408 + 5] = 1;
    v.data[408 + 4] = 0;
    EXPECT_EQ(v.elementWaveform(0), 0);
}

TEST(MotifXSVoice, ElementCountOfNormalAndDrumVoices)
{
    XS_Voice normal = voiceOf("Motif XS", 408 + 144 * 9);
    // There is room for nine elements, yet a normal voice may have at most 8, so a count of 9 is
    // turned down and gives 0 instead of being cut to 8. Byte 28 marks a drum voice, for which 9
    // is valid.
    putBE32(normal.data, 404, 9);
    EXPECT_EQ(normal.elementCount(), 0);
    XS_Voice drum = normal;
    drum.data[28] = 1;
    EXPECT_EQ(drum.elementCount(), 9);
    putBE32(normal.data, 404, 8);
    EXPECT_EQ(normal.elementCount(), 8);
    EXPECT_EQ(normal.elementOffset(3), 408 + 3 * 144);
    // A voice without data gives -1, unlike one whose data holds no usable elements, which gives
    // 0.
    EXPECT_EQ(XS_Voice("Motif XS").elementCount(), -1);
}

TEST(MotifXSVoice, MoxfOffsetsBySize)
{
    // For MOXF the data size settles the kind of voice. A normal voice is 444 + 8 * 162 = 1740
    // bytes; 2000 fits no known layout, so the count is still 49 but the offsets are 0.
    XS_Voice odd = voiceOf("MOXF", 2000);
    EXPECT_EQ(odd.elementCount(), 49);
    for (int e = 0; e < 49; ++e)
        EXPECT_EQ(odd.elementOffset(e), 0);
    XS_Voice normal = voiceOf("MOXF", 1740);
    EXPECT_EQ(normal.elementCount(), 8);
    EXPECT_EQ(normal.elementOffset(2), 444 + 2 * 162);
    normal.data[444 + 162] = 1;       // switch of element 1
    normal.data[444 + 162 + 1] = 1;   // user bank
    normal.data[444 + 162 + 2] = 2;   // 2 * 128 + 3
    normal.data[444 + 162 + 3] = 3;
    EXPECT_EQ(normal.elementWaveform(1), 259);
    XS_Voice big = voiceOf("MOXF", 3758);
    EXPECT_EQ(big.elementCount(), 49);
    EXPECT_EQ(big.elementOffset(48), 400 + 48 * 46);
}

TEST(MotifXSVoice, OnlyElementsInsideTheDataCount)
{
    XS_Voice v = voiceOf("Motif XS", 600);
    putBE32(v.data, 404, 8);
    // One element ends at 408 + 144 = 552, a second would end at 696, past the 600 bytes. The
    // stored 8 is therefore reduced to 1, and asking for element 5 gives 0 without touching the
    // data.
    EXPECT_EQ(v.elementCount(), 1);
    EXPECT_EQ(v.elementWaveform(5), 0);
    XS_Voice tiny = voiceOf("Motif XS", 100);
    EXPECT_EQ(tiny.elementCount(), 0);
    XS_Voice huge = voiceOf("Motif XF", 800);
    huge.data[28] = 1;
    // The largest possible count must not overflow or turn negative on the way; it is reduced to
    // the two elements that fit in 800 bytes.
    putBE32(huge.data, 404, 0xFFFFFFFF);
    EXPECT_EQ(huge.elementCount(), 2);
}

TEST(MotifXSVoice, NameAndCategoryFields)
{
    // Stands in for the device's tables. The full category has the key 128 * byte 32 + byte 33,
    // here 2 and 5, so 261.
    struct Tables : DeviceTables {
        std::string printData(std::string_view table, int key) const override
        {
            if (table == "CATEGORIES_FULL" && key == 128 * 2 + 5)
                return "Piano:Acoustic";
            if (table == "CATEGORIES" && key == 3)
                return "Organ";
            return {};
        }
        int getPrintedData(std::string_view table, std::string_view text) const override
        {
            return table == "CATEGORIES_FULL" && text == "Piano:Acoustic" ? 128 * 2 + 5 : -1;
        }
    } tables;
    XS_Voice v = voiceOf("Motif XS", 40);
    v.setName("Grand \xC3\xA9 Piano With A Long Name");
    // The name is cut to 20 characters, counted after the accented letter has become a single
    // question mark.
    EXPECT_EQ(v.name(), "Grand ? Piano With A");
    EXPECT_EQ(v.data[3], 0);
    // Bytes 3 and 0 make the full key 384, which has no text, so the name comes from the short
    // table under key 3.
    v.data[32] = 3;
    EXPECT_EQ(v.categoryNameFull(&tables, "Motif XS"), "Organ");
    v.setCategoryNameFull("Piano:Acoustic", &tables, "Motif XS");
    EXPECT_EQ(v.data[32], 2);
    EXPECT_EQ(v.data[33], 5);
    EXPECT_EQ(v.categoryNameFull(&tables, "Motif XS"), "Piano:Acoustic");
    // The lookup returns -1 for unknown text, and the stored category must then stay as it was.
    v.setCategoryNameFull("Nothing", &tables, "Motif XS");
    EXPECT_EQ(v.data[32], 2);

    XS_Voice moxf = voiceOf("MOXF", 10);   // the name field reaches past the data
    moxf.setName("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(moxf.name(), "ABCDEFGHIJ");
    EXPECT_EQ(XS_Voice("MOXF").name(), "");
}

TEST(MotifXSVoice, InitTakesTheModelTemplate)
{
    testsupport::TempDir dir;
    // Each template file contains its own name, so the loaded data tells which file was chosen.
    for (const char* name : {"x3v_voice.bin", "x6v_voice.bin", "x0v_voice.bin", "x3v_drumkit.bin", "x6v_drumkit.bin",
                             "x0v_drumkit.bin"})
        dir.write(name, std::string_view(name));
    SetResourceBufferFolder(dir.path().string());
    struct Case {
        const char* model;
        uint32_t number;
        std::string data;
    };
    // The model picks the file family and the number picks the kind: 0x3F08 to 0x3F0A in front of
    // the low byte are voices, 0x3F28 is a drum kit. An unknown model or any other bank tried here
    // leaves the data empty.
    for (const Case& c : {Case{"Motif XF", 0x3F0805, "x3v_voice.bin"}, Case{"MOXF", 0x3F0905, "x6v_voice.bin"},
                          Case{"Motif XS", 0x3F0A00, "x0v_voice.bin"}, Case{"Motif XF", 0x3F2801, "x3v_drumkit.bin"},
                          Case{"MOXF", 0x3F2800, "x6v_drumkit.bin"}, Case{"Motif XS", 0x3F281F, "x0v_drumkit.bin"},
                          Case{"S90 XS", 0x3F0800, ""}, Case{"Motif XS", 0x120000, ""}}) {
        XS_Voice v(c.model);
        v.entry.content_number = c.number;
        v.init();
        EXPECT_EQ(std::string(v.data.begin(), v.data.end()), c.data) << c.model << " " << c.number;
    }
    // With the template gone, init must leave the data empty rather than fail.
    std::filesystem::remove(dir.path() / "x0v_voice.bin");
    XS_Voice v("Motif XS");
    v.entry.content_number = 0x3F0800;
    v.init();
    EXPECT_TRUE(v.data.empty());
    SetResourceBufferFolder("");
}

// ---- Banks ----------------------------------------------------------------------------

TEST(MotifXSPatches, AddPatchReplacesContentOfAnExistingNumber)
{
    XS_Patches<XS_Wave> waves;
    auto a = std::make_unique<XS_Wave>();
    a->wfm.content_number = 200;
    a->setName("First");
    a->dwfim.references = {1, 2};
    XS_Wave* stored = waves.addPatch(std::move(a), "Motif XF");
    auto b = std::make_unique<XS_Wave>();
    b->wfm.content_number = 200;
    b->setName("Second");
    b->wfm.volatile_data_size = 10;
    b->dwfim.keybanks.push_back(std::make_unique<XS_Keybank>());
    b->dwfim.pitch_offset = 3;
    // The second wave has the same number, so its content moves into the object already stored and
    // that pointer is returned. Pointers handed out earlier therefore stay valid and see the new
    // content.
    EXPECT_EQ(waves.addPatch(std::move(b), "Motif XF"), stored);
    ASSERT_EQ(waves.banks.size(), 1u);
    EXPECT_EQ(waves.banks[0]->bank, 2);
    EXPECT_EQ(waves.size(), 1u);
    EXPECT_EQ(stored->name(), "Second");
    EXPECT_EQ(stored->dwfim.keybanks.size(), 1u);
    EXPECT_EQ(stored->dwfim.pitch_offset, 3);
    EXPECT_EQ(waves.getByIndex(0), stored);
    EXPECT_EQ(waves.getByIndex(1), nullptr);

    XS_Patches<XS_Voice> voices;
    auto v = std::make_unique<XS_Voice>("MOXF");
    v->entry.content_number = 0x3F0A05;
    voices.addPatch(std::move(v), "MOXF");
    // The bank of a voice is its number without the low byte: 0x3F0A05 gives 0x3F0A.
    EXPECT_EQ(voices.banks[0]->bank, 0x3F0A);
}
