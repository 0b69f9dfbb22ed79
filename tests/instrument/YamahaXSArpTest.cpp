// Arpeggios of the Motif XS / Motif XF reader: the "DARP" blocks, events,
// names and categories.
#include "core/Archive.h"
#include "instrument/Yamaha_XS.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace motif_xs;
using Data = std::vector<uint8_t>;

namespace {

// A block is a four-byte tag, a big-endian length that counts the body alone, and the body.
Data block(const std::string& tag, const Data& body)
{
    testsupport::Bytes b;
    b.fixed(tag, 4).be32(static_cast<uint32_t>(body.size())).raw(body);
    return b.data();
}

// Puts the total length of all blocks in front of them. That length word does not count itself,
// and the item's dataSize leaves it out too.
Data darp(const std::vector<Data>& blocks)
{
    testsupport::Bytes inner;
    for (const Data& d : blocks)
        inner.raw(d);
    testsupport::Bytes b;
    b.be32(static_cast<uint32_t>(inner.size())).raw(inner.data());
    return b.data();
}

// Three 16-bit numbers and then the name without a length of its own: it runs to the end of the
// block.
Data phhd(uint16_t a, uint16_t b, uint16_t c, const std::string& name)
{
    testsupport::Bytes x;
    x.be16(a).be16(b).be16(c).text(name);
    return block("PHhd", x.data());
}

// A track header with no lists, then the given event bytes.
Data atrk(const Data& events)
{
    testsupport::Bytes x;
    // The length in front is that of the track header, 8 + 2 + 15 + 2 = 27 bytes, and not of the
    // events. The last two zero bytes are the counts of the two lists, which are empty here.
    x.be32(8 + 2 + 15 + 2).zeros(8).be16(0x1234).zeros(15).u8(0).u8(0).raw(events);
    return block("ATrk", x.data());
}

// Both names carry a 32-bit length, unlike the name in the header block, because more fields
// follow them.
Data phra(const std::string& phrase, const std::string& track)
{
    testsupport::Bytes x;
    x.be32(uint32_t(phrase.size())).text(phrase).be32(uint32_t(track.size())).text(track).u8(5).be16(1).be16(2).be16(3);
    return block("PHRa", x.data());
}

// The content name is set before reading because it is not part of the data: the reader takes the
// category code from it and puts the name it finds behind that code.
XS_Arp read(const Data& body, const std::string& contentName = "35:Old")
{
    XS_Arp arp;
    arp.entry.content_name = contentName;
    Archive a;
    a.openBufferRead(body);
    arp.readData(a);
    return arp;
}

Data write(const XS_Arp& arp)
{
    Archive a;
    arp.writeData(a);
    Buffer out;
    a.toBuffer(out);
    return {out.begin(), out.end()};
}

// Answers only the few lookups the tests need and gives an empty text or -1 for the rest. It
// records each table and key asked for, so that the order of the lookups can be checked; the list
// is mutable because printData is const.
struct FakeTables : DeviceTables {
    mutable std::vector<std::pair<std::string, int>> asked;
    std::string printData(std::string_view table, int key) const override
    {
        asked.emplace_back(std::string(table), key);
        if (table == "ARP_CATEGORY_XS" && key == 2)
            return "Seq";
        if (table == "ARP_CATEGORY_FULL_XF" && key == 259)
            return "Seq:Up";
        return {};
    }
    int getPrintedData(std::string_view table, std::string_view text) const override
    {
        if (table != "ARP_CATEGORY_FULL_XS")
            return -1;
        if (text == "Big")
            return 300;
        if (text == "Seq:Five")
            return 2 * 128 + 5;
        return -1;
    }
};

} // namespace

TEST(MotifXSArp, HeaderBlockNamesTheArpeggio)
{
    const XS_Arp arp = read(darp({phhd(2, 0, 96, "Up")}));
    EXPECT_EQ(arp.header, (std::array<int, 3>{2, 0, 96}));
    EXPECT_EQ(arp.phraseName, "Up");
    EXPECT_EQ(arp.arpa.name, "Up");
    EXPECT_EQ(arp.entry.content_name, "35:Up");
    EXPECT_EQ(arp.name(), "Up");
    EXPECT_TRUE(arp.hasData());
    // Tag, length and a body of six header bytes plus the two letters of the name.
    EXPECT_EQ(arp.dataSize, 4 + 4 + 8);
}

TEST(MotifXSArp, ShortAndUnknownBlocks)
{
    // A header block of three bytes gives no name; an unknown block is
    // skipped by its length even when its bytes look like a block.
    const XS_Arp shortHeader = read(darp({block("PHhd", {0, 7, 1})}));
    // The first two bytes make the complete number 7. The third is only half a number, and no name
    // can follow it.
    EXPECT_EQ(shortHeader.header[0], 7);
    EXPECT_EQ(shortHeader.phraseName, "");
    const XS_Arp skipped = read(darp({block("XYZW", phhd(9, 9, 9, "Hidden")), block("AB", {1, 2}), phhd(1, 2, 3, "Seen")}));
    EXPECT_EQ(skipped.header, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(skipped.phraseName, "Seen");
    // A block longer than the item ends with the item.
    Data body = darp({phhd(1, 2, 3, "Long")});
    // Offset 4 skips the item length, and byte 7 of the block is the low byte of its own length.
    // It was 10, six header bytes plus four letters, and now points far past the end.
    body[4 + 7] = 0x7F;   // block length 0x7F..
    const XS_Arp clipped = read(body);
    EXPECT_EQ(clipped.phraseName, "Long");
}

TEST(MotifXSArp, EventsEndAtEndOfTrackOrAtTheBlockEnd)
{
    // note 60 at 0 (duration 96), controller at 96+0x80, end of track, then
    // bytes that are not events.
    const Data events = {0x00, 0x91, 60, 100, 0, 0x60, 0x81, 0x00, 0xB0, 7, 100, 0x00, 0xFF, 0x2F, 0x00, 0x00, 0x91};
    const XS_Arp arp = read(darp({atrk(events)}));
    ASSERT_EQ(arp.tracks.size(), 1u);
    const auto& ev = arp.tracks[0].events;
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].status, 0x91);
    EXPECT_EQ(ev[0].data, (std::vector<uint8_t>{60, 100, 0}));
    EXPECT_EQ(ev[0].duration, 96);
    // Times are the sum of the steps between events. The note's duration of 96 is not added, so
    // the controller is at 128.
    EXPECT_EQ(ev[1].time, 128);
    EXPECT_EQ(ev[1].status, 0xB0);
    EXPECT_EQ(ev[2].type, 0x2F);
    EXPECT_EQ(arp.tracks[0].value, 0x1234);

    // No end of track here: the events stop where the block stops, and the next block must still
    // be found. The 2 after 0xF0 is the length of the data and is not kept as data.
    const Data open = {0x00, 0xC0, 5, 0x10, 0xE0, 0, 64, 0x05, 0xF0, 2, 0x7E, 0xF7};
    const XS_Arp noEnd = read(darp({atrk(open), phhd(1, 0, 480, "After")}));
    ASSERT_EQ(noEnd.tracks.size(), 1u);
    ASSERT_EQ(noEnd.tracks[0].events.size(), 3u);
    EXPECT_EQ(noEnd.tracks[0].events[1].time, 0x10);
    EXPECT_EQ(noEnd.tracks[0].events[2].time, 0x15);
    EXPECT_EQ(noEnd.tracks[0].events[2].data, (std::vector<uint8_t>{0x7E, 0xF7}));
    EXPECT_EQ(noEnd.phraseName, "After");
}

TEST(MotifXSArp, PhraseTakesTheNameOfItsTrack)
{
    const Data named = {0x00, 0xFF, 0x03, 4, 'B', 'a', 's', 's', 0x00, 0xFF, 0x2F, 0x00};
    // A phrase takes its name from the track at its own position, out of the tracks read so far.
    // The name stored in the block itself is not used, which is why no check expects that text.
    const XS_Arp arp = read(darp({phra("P0", "Stored"), atrk(named), atrk({}), phra("P1", "Stored"), phra("P2", "X")}));
    ASSERT_EQ(arp.phrases.size(), 3u);
    EXPECT_EQ(arp.phrases[0].phraseName, "P0");
    EXPECT_EQ(arp.phrases[0].trackName, "");   // read before any track
    EXPECT_EQ(arp.phrases[1].trackName, "");   // track 1 has no name event
    EXPECT_EQ(arp.phrases[2].trackName, "");   // no track 2
    EXPECT_EQ(arp.phrases[1].values, (std::array<uint16_t, 3>{1, 2, 3}));
    // With the track first, phrase 0 finds the name event of track 0.
    const XS_Arp second = read(darp({atrk(named), phra("P0", "Stored")}));
    EXPECT_EQ(second.phrases[0].trackName, "Bass");
    EXPECT_EQ(second.phrases[0].byte, 5);
}

TEST(MotifXSArp, NamesAndCategories)
{
    struct Case {
        std::string content;
        std::string name;
    };
    // The name starts after the first colon, and only if digits alone precede it. Without a colon
    // a text of digits is returned whole, and any other text gives nothing.
    for (const Case& c : {Case{"35:Up", "Up"}, Case{"35:", ""}, Case{"Up", ""}, Case{"123", "123"},
                          Case{"a1:Up", ""}, Case{":Up", ""}, Case{"1:2:Up", "2:Up"}}) {
        XS_Arp arp;
        arp.dataSize = 1;
        arp.entry.content_name = c.content;
        EXPECT_EQ(arp.name(), c.name) << c.content;
    }
    XS_Arp empty;
    empty.entry.content_name = "35:Up";
    EXPECT_EQ(empty.name(), "");

    FakeTables tables;
    XS_Arp arp;
    arp.dataSize = 1;
    arp.entry.content_name = "35:Up";
    // Code 35 is 2 * 16 + 3, and the tables are keyed by main * 128 + sub, so the key is 259.
    EXPECT_EQ(arp.categoryNameFull(&tables, "Motif XF"), "Seq:Up");
    ASSERT_FALSE(tables.asked.empty());
    EXPECT_EQ(tables.asked[0], (std::pair<std::string, int>{"ARP_CATEGORY_FULL_XF", 259}));
    tables.asked.clear();
    // This table has no full name for 259, so the main category 2 is looked up in the shorter
    // table instead. The order matters: the full name is preferred when there is one.
    EXPECT_EQ(arp.categoryNameFull(&tables, "Motif XS"), "Seq");
    EXPECT_EQ(tables.asked, (std::vector<std::pair<std::string, int>>{{"ARP_CATEGORY_FULL_XS", 259},
                                                                      {"ARP_CATEGORY_XS", 2}}));

    // 300 is 2 * 128 + 44, but the code in the content name has room for sub categories up to 15
    // only. Storing 44 would change the main category as well.
    arp.setCategoryNameFull("Big", &tables, "Motif XS");   // main 2, sub 44: refused
    EXPECT_EQ(arp.entry.content_name, "35:Up");
    arp.setCategoryNameFull("Seq:Five", &tables, "Motif XS");
    // 2 * 16 + 5; the name behind the colon stays.
    EXPECT_EQ(arp.entry.content_name, "37:Up");
    arp.setCategoryNameFull("Unknown", &tables, "Motif XS");
    EXPECT_EQ(arp.entry.content_name, "37:Up");

    arp.setName("Down \xC3\xA9");
    EXPECT_EQ(arp.entry.content_name, "37:Down ?");
    EXPECT_EQ(arp.phraseName, "Down ?");
    EXPECT_EQ(arp.arpa.name, "Down ?");
    arp.entry.content_name = "-5:Neg";
    // Without a new code or name both are taken from the present text. As name() finds none after
    // a signed code, the rewrite keeps only the code.
    arp.writeContent(std::nullopt, std::nullopt);
    EXPECT_EQ(arp.entry.content_name, "-5:");   // the name of a code with a sign is empty
    XS_Arp noData;
    noData.setName("X");
    // Without data the content entry is left alone, though the phrase name is still set.
    EXPECT_EQ(noData.entry.content_name, "");
    EXPECT_EQ(noData.phraseName, "X");
}

TEST(MotifXSArp, ThreeTracksWriteAndReadBackIdentically)
{
    XS_Arp arp;
    arp.dataSize = 1;
    arp.entry.content_name = "18:Groove";
    arp.header = {2, 1, 96};
    arp.phraseName = "Groove";
    arp.arpa.name = "Groove A";
    arp.arpa.head = {1, 2, 3};
    arp.arpa.loops = {{1, 0}, {0x1234, 0xABCD}};
    arp.arpa.middle = {9, 8, 7, 6, 5, 4, 3, 2};
    arp.arpa.sfx = {XS_Arp_SFX{}, XS_Arp_SFX{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    arp.trackSettings = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    arp.swLoops = {{1, 2, 3}, {4, 0x0506, 0x0708}};
    for (int t = 0; t < 3; ++t) {
        XS_Arp_ATrk track;
        track.head = {uint8_t(t), 1, 2, 3, 4, 5, 6, 7};
        track.value = uint16_t(0x100 + t);
        track.tail[14] = uint8_t(t);
        track.fixed = {{{uint8_t(t), 1}}, {{2, 3}}};
        track.random = {{{1, 2, 3, 4, 5, 6, 7, uint8_t(t)}}};
        // One event of each kind the format tells apart, in ascending time because only the steps
        // are stored. The last step, 20000 - 400 = 19600, needs three 7-bit groups, and the
        // duration of 200 needs two.
        track.events = {{0, 0xFF, 0x03, {'T', uint8_t('0' + t)}, 0},
                        {0, 0x91, 0, {60, 100, 1}, 200},
                        {10, 0xA0, 0, {1, 2}, 0},
                        {20, 0xB1, 0, {1, 2, 3, 4}, 0},
                        {300, 0xC1, 0, {7, 8, 9}, 0},
                        {300, 0xD0, 0, {5}, 0},
                        {310, 0xF0, 0, {0x43, 0x10, 0xF7}, 0},
                        {400, 0x85, 0, {}, 0},
                        {20000, 0xFF, 0x2F, {}, 0}};
        arp.tracks.push_back(track);
    }
    // The track names are left empty on purpose here: the reader fills them in from the tracks.
    arp.phrases = {{"Ph0", "", 1, {1, 2, 3}}, {"Ph1", "", 2, {4, 5, 6}}, {"Ph2", "", 3, {7, 8, 9}}};

    const Data first = write(arp);
    const XS_Arp back = read(first, "18:Groove");
    const Data second = write(back);
    // Equal bytes alone would not reveal a field that is lost in both directions, so the fields
    // are compared with the source as well.
    EXPECT_EQ(first, second);
    EXPECT_EQ(back.tracks, arp.tracks);
    EXPECT_EQ(back.arpa, (XS_Arp_ARPa{"Groove A", {1, 2, 3}, arp.arpa.loops, arp.arpa.middle, arp.arpa.sfx}));
    EXPECT_EQ(back.trackSettings, arp.trackSettings);
    EXPECT_EQ(back.swLoops, arp.swLoops);
    ASSERT_EQ(back.phrases.size(), 3u);
    // The name comes from the first event of the third track. That works only if the writer puts
    // the tracks before the phrases.
    EXPECT_EQ(back.phrases[2].trackName, "T2");
    EXPECT_EQ(back.phrases[1].values, (std::array<uint16_t, 3>{4, 5, 6}));
    EXPECT_EQ(back.header, arp.header);
    EXPECT_EQ(back.entry.content_name, "18:Groove");
    // The written data begins with the four-byte length word, which dataSize does not count.
    EXPECT_EQ(back.dataSize, int(first.size()) - 4);
}

TEST(MotifXSArp, DefaultsAndInfo)
{
    XS_Arp arp;
    EXPECT_FALSE(arp.hasData());
    EXPECT_EQ(arp.header, (std::array<int, 3>{1, 0, 480}));
    ASSERT_EQ(arp.arpa.loops.size(), 1u);
    EXPECT_EQ(arp.arpa.loops[0], (XS_Arp_Loop{1, 0}));
    ASSERT_EQ(arp.arpa.sfx.size(), 1u);
    EXPECT_EQ(arp.arpa.sfx[0].bytes[0], 224);
    EXPECT_EQ(arp.trackSettings[0], 3);
    EXPECT_EQ(arp.trackSettings[14], 100);
    arp.dataSize = 12;
    const std::string info = arp.info();
    EXPECT_NE(info.find("content_number: 0 (000000)\n"), std::string::npos);
    // The expected ending has 15 characters, and it must be the very end: no line break follows
    // the size.
    EXPECT_EQ(info.substr(info.size() - 15), "\ndata size = 12");
}
