// Keybank records and the waveform data items: byte orders of the 64-byte
// record, the split loop point, the stored end point, stereo records, the
// item sizes, format codes, texts and damaged items.
#include "instrument/XS_Keybank.h"

#include "core/Archive.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using testsupport::Bytes;

namespace {

using ByteVec = std::vector<unsigned char>;

ByteVec bytesOf(const Archive& ar)
{
    Buffer out;
    ar.toBuffer(out);
    return ByteVec(out.begin(), out.end());
}

// Stores one 64-byte record without the image data, so tests can address single fields by their
// byte offset.
ByteVec record(const XS_Keybank& k, bool second = false)
{
    Archive ar;
    XS_Keybank::StoreWFM(k, "Zodover3", ar, second);
    return bytesOf(ar);
}

// The keybank is returned even when the record is declined, so a caller that cares has to pass ok.
XS_Keybank readRecord(const ByteVec& bytes, bool* ok = nullptr)
{
    Archive ar;
    ar.openBufferRead(bytes);
    XS_Keybank k;
    const bool r = XS_Keybank::LoadWFM(k, "Zodover3", ar);
    if (ok)
        *ok = r;
    return k;
}

// Every field a different value.
XS_Keybank distinct()
{
    XS_Keybank k;
    k.note_lo = 0x01;
    k.note_hi = 0x02;
    k.velo_lo = 0x03;
    k.velo_hi = 0x04;
    k.volume = 0x05;
    k.pan = 0x06;
    k.protect_id = 0x07;
    k.dummy = 0x08;
    k.note_center = 0x09;
    k.xk_coarse = 0x0A;
    k.xk_fine = 0x0B;
    k.audio.channels = 1;
    k.loop_tune = 0x0C;
    k.play_from = 0x0D;
    // Sets the sample width as well as the code: format 2 makes the audio 8-bit, which a reader
    // has to work out from the code, as the width is not a field of the record.
    k.setFormat(2);
    k.play_mode = 0x0E;
    k.scramble = 0x0F;
    k.WXC_pitch_up_limit = 0x10;
    // Must stay within four bits, because it shares one byte of the record with the low bits of
    // the loop point.
    k.nibble_hi = 0x0A;
    k.wave_address_select = 0x11;
    k.SWX_loop_start = 0x1213;
    k.WXC_z1 = 0x1415;
    k.WXC_z2 = 0x1617;
    k.WXC_z3 = 0x1819;
    k.WXC_coef1 = 0x1A1B;
    k.WXC_coef2 = 0x1C1D;
    k.WXC_coef3 = 0x1E1F;
    k.WXC_dummy = 0x2021;
    k.audio.rate = 0x22232425;
    k.start_point = 0x26272829;
    k.loop_point = 0x2A2B2C2D;
    k.end_point = 0x2E2F3031;
    k.wave_top_address = 0x32333435;
    k.wave_id = 0x36373839;
    k.sample_size = 0x3A3B3C3D;
    return k;
}

} // namespace

TEST(XS_Keybank, GoldenRecordPinsTheByteOrders)
{
    // The record mixes byte orders: the eight 16-bit fields are big-endian and the seven 32-bit
    // fields little-endian. The sizes add up to 20 + 16 + 28 = 64 bytes. The loop point 0x2A2B2C2D
    // is split: its low digit D goes into the lower half of byte 18, beside nibble_hi, and the
    // other 28 bits are stored further on as 0x02A2B2C2. The end point is stored as the last
    // frame, one less than the exclusive end held in memory.
    const ByteVec expect = Bytes()
                               .raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B})
                               .u8(1)    // channels
                               .u8(0x0C) // loop_tune
                               .u8(0x0D) // play_from
                               .u8(2)    // format
                               .raw({0x0E, 0x0F, 0x10})
                               .u8(0xAD) // nibble_hi A, loop point low bits D
                               .u8(0x11)
                               .be16(0x1213).be16(0x1415).be16(0x1617).be16(0x1819)
                               .be16(0x1A1B).be16(0x1C1D).be16(0x1E1F).be16(0x2021)
                               .le32(0x22232425)
                               .le32(0x26272829)
                               .le32(0x2A2B2C2D >> 4)
                               .le32(0x2E2F3031 - 1)
                               .le32(0x32333435)
                               .le32(0x36373839)
                               .le32(0x3A3B3C3D)
                               .data();
    const XS_Keybank k = distinct();
    ASSERT_EQ(record(k), expect);

    bool ok = false;
    const XS_Keybank back = readRecord(expect, &ok);
    ASSERT_TRUE(ok);
    // Storing what was read must give the same bytes again, which catches a field that is read
    // into the wrong place or dropped.
    EXPECT_EQ(record(back), expect);
    EXPECT_EQ(back.loop_point, 0x2A2B2C2Du);
    EXPECT_EQ(back.end_point, 0x2E2F3031u);
    EXPECT_EQ(back.nibble_hi, 0x0A);
    EXPECT_EQ(back.audio.rate, 0x22232425);
    EXPECT_EQ(back.audio.bits, 8);
    EXPECT_EQ(back.SWX_loop_start, 0x1213);
    EXPECT_EQ(back.WXC_dummy, 0x2021);
}

TEST(XS_Keybank, ReadingNormalisesVelocityAndPan)
{
    ByteVec r = record(XS_Keybank());
    // A velocity of 0 is raised to 1. The pan loses its top bit: 200 - 128 = 72. The checks on 1
    // and 2 show that velocities from 1 up are not shifted.
    r[2] = 0;
    r[5] = 200;
    XS_Keybank k = readRecord(r);
    EXPECT_EQ(k.velo_lo, 1);
    EXPECT_EQ(k.pan, 72);
    r[2] = 1;
    EXPECT_EQ(readRecord(r).velo_lo, 1);
    r[2] = 2;
    EXPECT_EQ(readRecord(r).velo_lo, 2);
}

TEST(XS_Keybank, RecordsWithoutAPlayableRateAreDeclined)
{
    const ByteVec good = record(XS_Keybank());
    bool ok = false;
    readRecord(good, &ok);
    ASSERT_TRUE(ok);
    // -44100, 0 and 2^31 (negative as a signed field).
    for (const ByteVec& rate : {ByteVec{0xBC, 0x53, 0xFF, 0xFF}, ByteVec{0, 0, 0, 0}, ByteVec{0, 0, 0, 0x80}}) {
        ByteVec r = good;
        // The rate is the little-endian 32-bit field at offset 36, behind 20 single bytes and
        // eight 16-bit fields. The bytes BC 53 FF FF are -44100.
        std::copy(rate.begin(), rate.end(), r.begin() + 36);
        // Set to true again so that the false expected below must come from this read.
        ok = true;
        readRecord(r, &ok);
        EXPECT_FALSE(ok) << int(rate[0]);
    }
}

TEST(XS_Keybank, LoopAndEndPoints)
{
    XS_Keybank k;
    // 1000 = 62 * 16 + 8, so 62 goes into the 32-bit field at offset 44 and 8 into the low half of
    // byte 18. With nibble_hi 5 above it that byte is 0x58.
    k.loop_point = 1000;
    k.nibble_hi = 5;
    k.end_point = 500;
    ByteVec r = record(k);
    EXPECT_EQ(ByteVec(r.begin() + 44, r.begin() + 48), (ByteVec{62, 0, 0, 0}));
    EXPECT_EQ(r[18], (5 << 4) | 8);
    EXPECT_EQ(ByteVec(r.begin() + 48, r.begin() + 52), (ByteVec{0xF3, 0x01, 0, 0})); // 499
    XS_Keybank back = readRecord(r);
    EXPECT_EQ(back.loop_point, 1000u);
    EXPECT_EQ(back.nibble_hi, 5);
    EXPECT_EQ(back.end_point, 500u);
    EXPECT_EQ(record(back), r);

    // An end of 0 has no last frame: 0 - 1 wraps to 0xFFFFFFFF in unsigned arithmetic, and adding
    // 1 on reading wraps back to 0. A signed or widened type would break this pair.
    k.end_point = 0;
    r = record(k);
    EXPECT_EQ(ByteVec(r.begin() + 48, r.begin() + 52), (ByteVec{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(readRecord(r).end_point, 0u);
}

TEST(XS_Keybank, StereoRecords)
{
    XS_Keybank k;
    k.audio.channels = 2;
    k.wave_id = 7;
    Archive ar;
    // A stereo keybank takes two records, one for each channel. Both say 2 in the channel byte and
    // agree up to offset 56, where the second one carries the wave id plus one: 7 and 8.
    k.storeWFM("MODX2", ar);
    const ByteVec b = bytesOf(ar);
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(b[56], 7);
    EXPECT_EQ(b[64 + 56], 8);
    EXPECT_EQ(b[11], 2);
    EXPECT_EQ(ByteVec(b.begin(), b.begin() + 56), ByteVec(b.begin() + 64, b.begin() + 120));

    Archive in;
    in.openBufferRead(b);
    XS_Keybank back;
    ASSERT_TRUE(back.loadWFM("MODX2", in));
    // After reading, the keybank holds the id of the second record, 8, not the 7 it was stored
    // with.
    EXPECT_EQ(back.wave_id, 8u);
    EXPECT_EQ(back.audio.channels, 2);
    EXPECT_EQ(in.pos(), 128);
}

TEST(XS_Keybank, WaveformItems)
{
    XS_DWFIM w;
    w.pitchOffset = 0x1234;
    auto* mono = new XS_Keybank();
    mono->audio.left = Buffer({1, 2, 3, 4});
    auto* stereo = new XS_Keybank();
    stereo->audio.channels = 2;
    stereo->audio.left = Buffer({5, 6});
    stereo->audio.right = Buffer({7, 8});
    stereo->note_lo = 40;
    // The list takes plain pointers from new, and nothing here deletes them; a keybank put in must
    // not live on the stack.
    w.keybanks << mono << stereo;

    Archive wfm;
    w.writeWFM("Zodover2", wfm);
    const ByteVec f = bytesOf(wfm);
    // Three records of 64 bytes, one for mono and two for stereo, plus 4 bytes for count and pitch
    // offset make 196, and the size field in front adds 4 more. The size field does not count
    // itself. It is big-endian, while the count and the pitch offset behind it are little-endian
    // 16-bit values.
    ASSERT_EQ(f.size(), 200u);
    EXPECT_EQ(ByteVec(f.begin(), f.begin() + 8), (ByteVec{0, 0, 0, 196, 3, 0, 0x34, 0x12}));
    Archive wim;
    w.writeWIM("Zodover2", wim);
    const ByteVec m = bytesOf(wim);
    const ByteVec expectWim =
        Bytes().be32(4 + 8 + 6 + 6).be32(3).be32(4).raw({1, 2, 3, 4}).be32(2).raw({5, 6}).be32(2).raw({7, 8}).data();
    EXPECT_EQ(m, expectWim);
    int fs = 0, ms = 0;
    w.calcSizes(fs, ms);
    EXPECT_EQ(fs, 196);
    EXPECT_EQ(ms, 24);
    EXPECT_EQ(w.imageCount(), 3);
    EXPECT_EQ(w.toString(), "DWFM size: 196\nDWIM size: 24\nimage_count: 3\npitch_offset: 4660\nkeybank_count: 2\n");

    XS_DWFIM r;
    Archive in;
    in.openBufferRead(f);
    ASSERT_TRUE(r.readWFM("Zodover2", in));
    EXPECT_EQ(in.pos(), 200);
    Archive in2;
    in2.openBufferRead(m);
    // Needs the records first: readWFM creates the keybanks and their channel counts, and these
    // decide which buffer goes to which keybank and channel.
    r.readWIM("Zodover2", in2);
    ASSERT_EQ(r.keybanks.size(), 2u);
    EXPECT_EQ(r.pitchOffset, 0x1234);
    EXPECT_EQ(r.keybanks[0]->audio.left, Buffer({1, 2, 3, 4}));
    EXPECT_TRUE(r.keybanks[0]->audio.right.empty());
    EXPECT_EQ(r.keybanks[1]->audio.channels, 2);
    EXPECT_EQ(r.keybanks[1]->audio.right, Buffer({7, 8}));
    EXPECT_EQ(r.keybanks[1]->note_lo, 40);

    // Deep copies.
    XS_DWFIM c;
    c.copy(w);
    // Copying onto itself must change nothing. A copy that cleared the target first would lose the
    // source too.
    c.copy(c);
    ASSERT_EQ(c.keybanks.size(), 2u);
    EXPECT_NE(c.keybanks[0], w.keybanks[0]);
    EXPECT_EQ(c.keybanks[1]->audio.right, Buffer({7, 8}));
    EXPECT_EQ(c.pitchOffset, 0x1234);

    // No keybanks: both bodies of size 4.
    XS_DWFIM empty;
    Archive a, b;
    empty.writeWFM("Zodover2", a);
    empty.writeWIM("Zodover2", b);
    // The 4 is the size of what follows: 16-bit count and pitch offset here, one 32-bit count in
    // the image item.
    EXPECT_EQ(bytesOf(a), (ByteVec{0, 0, 0, 4, 0, 0, 0, 0}));
    EXPECT_EQ(bytesOf(b), (ByteVec{0, 0, 0, 4, 0, 0, 0, 0}));
}

TEST(XS_Keybank, FormatsAndTexts)
{
    struct Row
    {
        int code, bits;
        const char* text;
        bool compressed;
    };
    // Several codes share a width, so the code cannot be recovered from the bits. An unknown code
    // such as 9 counts as uncompressed 16-bit and prints as its number.
    const Row rows[] = {{0, 16, "16bit", false}, {1, 12, "12bit", false}, {2, 8, "8bit", false},
                        {3, 8, "LPC", true},     {4, 8, "WXC", true},     {5, 16, "16bit", false},
                        {6, 8, "8bit", false},   {9, 16, "9", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        XS_Keybank k;
        k.setFormat(r.code);
        EXPECT_EQ(k.audio.bits, r.bits);
        EXPECT_EQ(k.printFormat(), r.text);
        EXPECT_EQ(k.isCompressed(), r.compressed);
        EXPECT_EQ(k.isEditable(), !r.compressed);
    }
    XS_Keybank k;
    k.setFormat(2);
    // Starting from code 2, asking for 16 bits gives code 5 and not code 0, though both mean
    // 16-bit.
    k.setKeybankBits(16);
    EXPECT_EQ(k.getFormat(), 5);

    k.audio.channels = 2;
    EXPECT_EQ(k.printType(), "44100Hz  16bit  stereo");
    k.audio.channels = 1;
    EXPECT_EQ(k.printType(), "44100Hz  16bit  mono");
    k.audio.channels = 4;
    EXPECT_EQ(k.printType(), "44100Hz  16bit  4ch");

    k.volume = 255;
    EXPECT_DOUBLE_EQ(k.amplitude(), 1.0);
    k.volume = 0;
    // Volume 0 is not silence here: 255 steps of 0.009375 make the exponent 2.390625, which leaves
    // an amplitude of about 0.004.
    EXPECT_DOUBLE_EQ(k.amplitude(), std::pow(10.0, -2.390625));

    k.play_mode = 2;
    EXPECT_EQ(k.printPlayMode(), "reverse");
    k.play_mode = 7;
    EXPECT_EQ(k.printPlayMode(), "7");
}

TEST(XS_Keybank, ResetKeepsRateAndBits)
{
    XS_Keybank k = distinct();
    k.audio.left = Buffer({1, 2});
    k.audio.right = Buffer({3, 4});
    k.audio.channels = 2;
    // Rate and bits stay while the rest goes back to its defaults. The width is then still 8
    // although the format code is back at Default16, so a caller has to set the format again to
    // make the two agree.
    k.reset();
    EXPECT_EQ(k.audio.rate, 0x22232425);
    EXPECT_EQ(k.audio.bits, 8);
    EXPECT_EQ(k.audio.channels, 1);
    EXPECT_TRUE(k.audio.left.empty());
    EXPECT_TRUE(k.audio.right.empty());
    EXPECT_EQ(k.note_hi, 127);
    EXPECT_EQ(k.format, XS_Keybank::Default16);
    EXPECT_EQ(k.WXC_dummy, 255);
}

TEST(XS_Keybank, InfoText)
{
    XS_Keybank k = distinct();
    k.setFormat(5);
    k.audio.rate = 44100;
    k.audio.channels = 2;
    k.volume = 255;
    k.note_center = 60;
    k.wave_id = 26;
    // Ten bytes, because the text shows the first eight and then dots. The length printed last
    // comes from both channels together: (10 + 2) bytes / 4 bytes a frame = 3.
    k.audio.left = Buffer({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A});
    k.audio.right = Buffer({0xAB, 0xCD});
    const std::string expect = "audio type: 44100Hz  16bit  stereo\n"
                               "audio frame_size: 4\n"
                               "audio L size: 10 (01 02 03 04 05 06 07 08...)\n"
                               "audio R size: 2 (AB CD)\n"
                               "note_lo: 1\n"
                               "note_hi: 2\n"
                               "velo_lo: 3\n"
                               "velo_hi: 4\n"
                               "volume: 255\n"
                               "amplitude:  1.00000\n" // the formatter's text of a real number
                               "pan: 6\n"
                               "protect_id: 7\n"
                               "dummy: 8\n"
                               "note_center: 60 C3\n"
                               "xk_coarse: 10\n"
                               "xk_fine: 11\n"
                               "sample_blocks: 2\n"
                               "loop_tune: 12\n"
                               "play_from: 13\n"
                               "format: 5\n"
                               "play_mode: 14\n"
                               "scramble: 15\n"
                               "WXC_pitch_up_limit: 16\n"
                               "wave_address_select: 17\n"
                               "SWX_loop_start: 4627\n"
                               "WXC_z1: 5141\n"
                               "WXC_z2: 5655\n"
                               "WXC_z3: 6169\n"
                               "WXC_coef1: 6683\n"
                               "WXC_coef2: 7197\n"
                               "WXC_coef3: 7711\n"
                               "WXC_dummy: 8225\n"
                               "sample_rate: 44100\n"
                               "start_point: 640100393\n"
                               "loop_point: 707472429\n"
                               "end_point: 774844465\n"
                               "wave_top_address: 842216501\n"
                               "wave_id: 26 (0000001A)\n"
                               "sample_size: 976960573\n"
                               "#sampleLength(): 3\n";
    EXPECT_EQ(k.info(), expect);
}

// Damaged items, each read under the sanitizers.
TEST(XS_Keybank, DamagedItems)
{
    const ByteVec mono = record(XS_Keybank());
    struct Case
    {
        const char* what;
        ByteVec bytes;
        bool ok;
        size_t keybanks;
        long long end; // where the reader leaves the archive
    };
    std::vector<Case> cases;
    // The read fails, but it still leaves one keybank with a usable channel count and moves to the
    // end of the item, 4 + 68 = 72, so the next item can be read from "NEXT".
    for (int channels : {0, 3, 255}) {
        ByteVec r = mono;
        r[11] = static_cast<unsigned char>(channels);
        ByteVec item = Bytes().be32(4 + 64).le16(1).le16(0).raw(r).text("NEXT").data();
        cases.push_back({"bad channel count", item, false, 1, 72});
    }
    {
        // The size field claims far more than the data holds.
        ByteVec item = Bytes().be32(0x7FFFFFFF).le16(9).le16(0).raw(mono).raw(mono).zeros(10).data();
        cases.push_back({"size beyond the data", item, true, 2, static_cast<long long>(item.size())});
    }
    {
        // A partial record at the end is not read.
        ByteVec item = Bytes().be32(4 + 64 + 30).le16(2).le16(0).raw(mono).zeros(30).text("NEXT").data();
        cases.push_back({"partial record", item, true, 1, 102});
    }
    {
        // A stereo record whose second record is missing.
        ByteVec r = mono;
        r[11] = 2;
        // The size field ends the item after one record. The reader must not take "NEXT" and what
        // follows for the second record.
        ByteVec item = Bytes().be32(4 + 64).le16(2).le16(0).raw(r).text("NEXT").data();
        cases.push_back({"stereo without second record", item, true, 1, 72});
    }
    {
        // Too short for even the count fields.
        ByteVec item = Bytes().be32(2).u8(1).data();
        cases.push_back({"short item", item, true, 0, 5});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Archive ar;
        ar.openBufferRead(c.bytes);
        XS_DWFIM w;
        EXPECT_EQ(w.readWFM("Zodover3", ar), c.ok);
        EXPECT_EQ(w.keybanks.size(), c.keybanks);
        EXPECT_EQ(ar.pos(), c.end);
        for (const XS_Keybank* k : w.keybanks) {
            EXPECT_TRUE(k->audio.channels == 1 || k->audio.channels == 2);
            // The records carry no audio, so the length must come from the empty buffers and not
            // from a size field of the damaged record.
            EXPECT_EQ(k->sampleLength(), 0u);
        }
    }

    // A sample buffer longer than the data is cut to what is there.
    XS_DWFIM w;
    w.keybanks << new XS_Keybank();
    // The length is the largest 32-bit value, which is -1 if taken as signed. Reserving it
    // unchecked would ask for 4 GB; the buffer must come out with the three bytes that exist.
    const ByteVec wim = Bytes().be32(100).be32(1).be32(0xFFFFFFFF).raw({1, 2, 3}).data();
    Archive ar;
    ar.openBufferRead(wim);
    w.readWIM("Zodover3", ar);
    EXPECT_EQ(w.keybanks[0]->audio.left, Buffer({1, 2, 3}));
}

// The two channels of a stereo keybank whose image the data cuts short, or
// whose first length runs into what follows, come out equally long: the
// bytes read stay, the channel that has fewer is made up with silence. The
// points of a keybank cut short end within its frames. Compressed bytes are
// never made up, nor their points moved: the two channels of such a keybank
// may differ in length, and a whole one is written back as it was read.
TEST(XS_Keybank, StereoImagesAreMadeUpToOneLengthUnlessCompressed)
{
    struct Case
    {
        const char* what;
        XS_Keybank::XS_Format format;
        ByteVec wim;
        ByteVec left, right;
        // What readWIM returns: the number of keybanks whose image was cut short.
        int cut;
        uint32_t end;   // the end point, 6 before the read
        bool rewritten; // written back byte for byte
    };
    const auto linear = XS_Keybank::Default16;
    // A cut keybank ends at its whole frames: 4 bytes are two 16-bit frames, 3 bytes are one. The
    // row with the false length shows the left channel taking all that remains, the right
    // channel's length field 0, 0, 0, 2 included: 8 bytes, 4 frames. Two different lengths that
    // are both fully present are made equal but do not count as cut, so the end stays 6. The rows
    // that are padded or cut cannot be written back as read, since their length fields change.
    const Case cases[] = {
        {"whole", linear, Bytes().be32(20).be32(2).be32(4).raw({1, 2, 3, 4}).be32(4).raw({5, 6, 7, 8}).data(),
         {1, 2, 3, 4}, {5, 6, 7, 8}, 0, 6, true},
        {"cut in the right channel", linear,
         Bytes().be32(24).be32(2).be32(4).raw({1, 2, 3, 4}).be32(4).raw({5, 6}).data(), {1, 2, 3, 4}, {5, 6, 0, 0}, 1,
         2, false},
        {"cut before the right channel", linear, Bytes().be32(24).be32(2).be32(4).raw({1, 2, 3, 4}).data(),
         {1, 2, 3, 4}, {0, 0, 0, 0}, 1, 2, false},
        {"cut in the left channel", linear, Bytes().be32(24).be32(2).be32(4).raw({1, 2, 3}).data(), {1, 2, 3},
         {0, 0, 0}, 1, 1, false},
        {"left length beyond the data", linear,
         Bytes().be32(24).be32(2).be32(0x7FFFFFFF).raw({1, 2}).be32(2).raw({5, 6}).data(),
         {1, 2, 0, 0, 0, 2, 5, 6}, {0, 0, 0, 0, 0, 0, 0, 0}, 1, 4, false},
        {"channels of two lengths", linear,
         Bytes().be32(18).be32(2).be32(4).raw({1, 2, 3, 4}).be32(2).raw({5, 6}).data(), {1, 2, 3, 4}, {5, 6, 0, 0}, 0,
         6, false},
        {"compressed, left longer", XS_Keybank::WXC,
         Bytes().be32(18).be32(2).be32(4).raw({1, 2, 3, 4}).be32(2).raw({5, 6}).data(), {1, 2, 3, 4}, {5, 6}, 0, 6,
         true},
        {"compressed, right longer", XS_Keybank::LPC,
         Bytes().be32(18).be32(2).be32(2).raw({1, 2}).be32(4).raw({5, 6, 7, 8}).data(), {1, 2}, {5, 6, 7, 8}, 0, 6,
         true},
        {"compressed, cut in the right channel", XS_Keybank::WXC,
         Bytes().be32(20).be32(2).be32(4).raw({1, 2, 3, 4}).be32(4).raw({5, 6}).data(), {1, 2, 3, 4}, {5, 6}, 1, 6,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XS_DWFIM w;
        auto* k = new XS_Keybank();
        k->setFormat(c.format);
        k->audio.channels = 2;
        // Start, loop and end are all different, so each limit shows: cut to two frames they
        // become 1, 2 and 2, and cut to one frame all three become 1.
        k->start_point = 1;
        k->loop_point = 3;
        k->end_point = 6;
        w.keybanks << k;
        Archive ar;
        ar.openBufferRead(c.wim);
        EXPECT_EQ(w.readWIM("Zodover3", ar), c.cut);
        EXPECT_EQ(ByteVec(k->audio.left.begin(), k->audio.left.end()), c.left);
        EXPECT_EQ(ByteVec(k->audio.right.begin(), k->audio.right.end()), c.right);
        EXPECT_EQ(k->audio.channels, 2);
        EXPECT_EQ(k->end_point, c.end);
        EXPECT_EQ(k->loop_point, std::min(3u, c.end));
        EXPECT_EQ(k->start_point, std::min(1u, c.end));
        Archive back;
        w.writeWIM("Zodover3", back);
        EXPECT_EQ(bytesOf(back) == c.wim, c.rewritten);
    }
}

// What an image item holds beyond the buffers of its keybanks (those of
// records that were not found) is kept and written back as it was; a
// keybank whose record gives it frames but whose buffers are empty keeps its
// record, length and points included, and counts as incomplete.
TEST(XS_Keybank, ImageItemKeepsWhatNoKeybankTakes)
{
    struct Case
    {
        const char* what;
        int keybanks; // mono keybanks with a record
        uint32_t sampleSize;
        ByteVec wim;
        ByteVec unclaimed;
        uint32_t unclaimedCount;
        int incomplete;
    };
    // Unclaimed buffers are kept with their length fields, so they can be written back as they
    // are, and their count is added to the one in the item. Stray bytes that form no buffer are
    // kept too but add nothing to the count. An empty buffer is incomplete just when the record
    // promises frames, as 256 does and 0 does not.
    const Case cases[] = {
        {"no records", 0, 0, Bytes().be32(16).be32(2).be32(2).raw({1, 2}).be32(2).raw({3, 4}).data(),
         Bytes().be32(2).raw({1, 2}).be32(2).raw({3, 4}).data(), 2, 0},
        {"fewer records than buffers", 1, 1, Bytes().be32(16).be32(2).be32(2).raw({1, 2}).be32(2).raw({3, 4}).data(),
         Bytes().be32(2).raw({3, 4}).data(), 1, 0},
        {"bytes after the buffers", 1, 1, Bytes().be32(12).be32(1).be32(2).raw({1, 2}).raw({9, 9}).data(), {9, 9},
         0, 0},
        {"record without its data", 1, 256, Bytes().be32(8).be32(1).be32(0).data(), {}, 0, 1},
        {"empty record, empty data", 1, 0, Bytes().be32(8).be32(1).be32(0).data(), {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XS_DWFIM w;
        for (int i = 0; i < c.keybanks; ++i) {
            auto* k = new XS_Keybank();
            k->sample_size = c.sampleSize;
            k->loop_point = 100;
            k->end_point = 256;
            w.keybanks << k;
        }
        Archive ar;
        ar.openBufferRead(c.wim);
        EXPECT_EQ(w.readWIM("Zodover3", ar), c.incomplete);
        EXPECT_EQ(ByteVec(w.unclaimedImages.begin(), w.unclaimedImages.end()), c.unclaimed);
        EXPECT_EQ(w.unclaimedImageCount, c.unclaimedCount);
        Archive back;
        w.writeWIM("Zodover3", back);
        // Holds for all rows: whatever was claimed, unclaimed or absent, writing gives back the
        // bytes that were read.
        EXPECT_EQ(bytesOf(back), c.wim);
        int wfm = 0, wim = 0;
        w.calcSizes(wfm, wim);
        // calcSizes leaves out the 4 bytes of the size field itself, but must include the
        // unclaimed bytes.
        EXPECT_EQ(size_t(wim) + 4, c.wim.size());
        for (XS_Keybank* k : w.keybanks) {
            EXPECT_EQ(k->sampleDataMissing, c.incomplete > 0);
            EXPECT_EQ(k->isEditable(), c.incomplete == 0);
            // Must leave an incomplete keybank alone: working from its empty buffers would reduce
            // size and points to 0 and lose what the record says. For the others the expected
            // length is taken after the call, because the call itself may put silence in front of
            // the audio.
            k->validateLength();
            EXPECT_EQ(k->sample_size, c.incomplete > 0 ? 256u : k->sampleLength());
            EXPECT_EQ(k->end_point, c.incomplete > 0 ? 256u : k->sampleLength());
        }
        XS_DWFIM copy;
        // The copy must carry the unclaimed part along with its count; with one of them missing,
        // an item written from the copy would have a wrong buffer count or lose data.
        copy.copy(w);
        EXPECT_EQ(copy.unclaimedImages, w.unclaimedImages);
        EXPECT_EQ(copy.unclaimedImageCount, w.unclaimedImageCount);
    }
}
