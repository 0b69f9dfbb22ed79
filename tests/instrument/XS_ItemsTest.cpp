// The small items: arpeggio names and categories, curves, smart morphs,
// live sets, the waveform slot, ASCII folding and the clipboard forms.
#include "instrument/XS_Arp.h"
#include "instrument/XS_Live.h"
#include "instrument/XS_Morph.h"
#include "instrument/XS_Names.h"
#include "instrument/XS_Perf.h"
#include "instrument/XS_Wave.h"

#include "FakeDeviceLookup.h"
#include "core/Archive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes the item for the given model, copies the archive into plain bytes and reads those into a
// default-constructed T through a second archive. fromClipboard is not told the model, so the
// bytes have to be enough by themselves. When left is given it receives the number of bytes the
// reader did not consume; 0 means reader and writer agree on the exact length of the form.
template <class T>
T clipboardRoundTrip(const T& item, const std::string& model, long long* left = nullptr)
{
    Archive ar;
    item.toClipboard(model, ar);
    Buffer bytes;
    ar.toBuffer(bytes);
    Archive in;
    in.openBufferRead(bytes);
    T back;
    back.fromClipboard(in);
    if (left)
        *left = static_cast<long long>(bytes.size()) - in.pos();
    return back;
}

XS_Entry entryWith(int content, const std::string& name)
{
    XS_Entry e;
    e.content_number = content;
    e.content_name = name;
    // The size 7 and the flag 1 are there to be non-zero: a test that clears an entry can then see
    // the size go back to 0.
    e.volatile_data_size = 7;
    e.fav_flag = 1;
    return e;
}

} // namespace

TEST(XS_Names, AsciiFolding)
{
    struct Row
    {
        std::string in, out;
    };
    // One multi-byte sequence becomes one question mark however long it is, the five- and six-byte
    // lead forms included. A continuation byte with no lead before it ends the text, so "ab",
    // 0x80, "cd" gives "ab", while a lead byte cut off by the end still gives its question mark.
    // Some literals are split in two because a hex escape would otherwise swallow a following 5, b
    // or c as a further digit.
    const Row rows[] = {
        {"Plain Name", "Plain Name"},
        {"Caf\xC3\xA9", "Caf?"},
        {"\xE2\x82\xAC" "5", "?5"},
        {"a\xF0\x9F\x8E\xB9" "b", "a?b"},
        {"x\xF8\x88\x80\x80\x80y", "x?y"},
        {"x\xFC\x84\x80\x80\x80\x80y", "x?y"},
        {"ab\x80" "cd", "ab"},
        {"\xBF", ""},
        {"end\xC3", "end?"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(XS_FoldToAscii(r.in), r.out) << r.in;
}

TEST(XS_Arp, NamesAndCategories)
{
    FakeDeviceLookup device;
    XS_Arp arp;
    // The digits before the colon hold more than the category: 37 / 16 = 2 is the expected
    // category here, and 48 / 16 = 3 further down.
    arp.entry.content_name = "37:Strings";
    EXPECT_TRUE(arp.hasCategoryPart());
    EXPECT_EQ(arp.categoryFull(), 2);
    EXPECT_EQ(arp.name(), "Strings");
    EXPECT_EQ(arp.categoryNameFull(&device, "MODX2"), "ApSt");
    // Replaces the text behind the colon and leaves the "37:" in place, so renaming does not lose
    // the category. The two-byte letter is folded to one question mark on the way in.
    arp.setName("Brass \xC3\xA9");
    EXPECT_EQ(arp.entry.content_name, "37:Brass ?");

    arp.entry.content_name = "Plain";
    EXPECT_EQ(arp.name(), "Plain");
    // Category 0 is also what an entry without a number reports, so hasCategoryPart() or the empty
    // category name is needed to tell the two apart.
    EXPECT_EQ(arp.categoryFull(), 0);
    EXPECT_EQ(arp.categoryNameFull(&device, "MODX2"), "");
    arp.setName("Other");
    EXPECT_EQ(arp.entry.content_name, "Other");

    // Digits with no colon are shown as the name, yet setName takes them as the category number:
    // "12" becomes "12:New", not "New".
    arp.entry.content_name = "12";
    EXPECT_EQ(arp.name(), "12");
    arp.setName("New");
    EXPECT_EQ(arp.entry.content_name, "12:New");

    // A prefix counts only if there is at least one digit and nothing but digits before the colon.
    // Otherwise the whole stored text is the name.
    for (const char* stored : {":Lead", "1a:Lead", "x12:Lead"}) {
        arp.entry.content_name = stored;
        EXPECT_FALSE(arp.hasCategoryPart()) << stored;
        EXPECT_EQ(arp.name(), stored);
    }

    arp.entry.content_name = "48:Beyond"; // position 3 of a three-entry table
    EXPECT_EQ(arp.categoryFull(), 3);
    EXPECT_EQ(arp.categoryNameFull(&device, "MODX2"), "");
    // This number does not fit in 64 bits (the largest is about 1.8e19), so the lookup has to end
    // in an empty name and not in an exception or a wrapped index.
    arp.entry.content_name = "99999999999999999999:Huge";
    EXPECT_EQ(arp.categoryNameFull(&device, "MODX2"), "");
    EXPECT_EQ(arp.categoryNameFull(nullptr, "MODX2"), "");
    EXPECT_EQ(arp.categorySection(true, "MODX2"), "ARP_CATEGORIES");
    EXPECT_EQ(arp.details(), "");

    arp.data = Buffer({1, 2, 3});
    EXPECT_EQ(arp.info("MODX2"), arp.entry.toString() + "\ndata size = 3");
}

TEST(XS_Arp, LocationsAndEmptiness)
{
    XS_Arp arp;
    EXPECT_FALSE(arp.hasData());
    arp.setLocation(3, 255, "Zodover3");
    // The bank sits above the low 16 bits and the index within them. Index 255 is accepted and 256
    // is not; a refused location sets the number to 0 and does not keep the earlier one.
    EXPECT_EQ(arp.entry.content_number, (3 << 16) + 255);
    arp.setLocation(1, 256, "Zodover3");
    EXPECT_EQ(arp.entry.content_number, 0);
    // A non-zero offset in the entry counts as data even while the data buffer is still empty.
    arp.entry.volatile_data_offset = 4;
    EXPECT_TRUE(arp.hasData());

    XS_Curve curve;
    curve.setLocation(2, 31, "MODX2");
    EXPECT_EQ(curve.entry.content_number, (2 << 16) + 31);
    // Curves have a smaller range than arpeggios: index 31 is accepted and 32 resets the number to
    // 0.
    curve.setLocation(2, 32, "MODX2");
    EXPECT_EQ(curve.entry.content_number, 0);
    curve.setName("Curve \xE2\x82\xAC");
    EXPECT_EQ(curve.name(), "Curve ?");
    curve.data = Buffer({1});
    EXPECT_TRUE(curve.hasData());
    // A valid location is set first because the refused one above left 0, and 0 could not show
    // that deleteData keeps the slot number while it clears name and data.
    curve.setLocation(1, 4, "MODX2");
    curve.deleteData();
    EXPECT_FALSE(curve.hasData());
    EXPECT_EQ(curve.name(), "");
    EXPECT_EQ(curve.entry.content_number, (1 << 16) + 4);
}

TEST(XS_Morph, DeleteDataKeepsTheSlot)
{
    XS_Morph morph;
    // The high part 0x4029 of the performance number is one above 0x4028, and the morph id is
    // likewise one above 0x3F28; the low byte 4 is carried over. With 128 items to a sub-bank, the
    // second sub-bank gives index 128 + 4 = 132. Both entries must get the same id.
    morph.setPerf(Patch(uint32_t((0x4029 << 8) | 4)), "Zodover3");
    const int id = ((0x3F28 + 1) << 8) | 4;
    EXPECT_EQ(morph.entry.content_number, id);
    EXPECT_EQ(morph.entry2.content_number, id);
    EXPECT_EQ(morph.bank("Zodover3"), 2);
    EXPECT_EQ(morph.index("Zodover3"), 128 + 4);
    // 300 = 2 * 128 + 44, so the matching performance lies two sub-banks above 0x4020, at 0x4022,
    // with low byte 44.
    morph.setLocation(1, 300, "Zodover3");
    EXPECT_EQ(morph.perf("Zodover3"), Patch(uint32_t((0x4022 << 8) | 44)));
    morph.setId(id);
    // Both entries and both buffers are filled, so that a deleteData which clears just the first
    // half of the pair would fail the checks below.
    morph.entry = entryWith(id, "m");
    morph.entry2 = entryWith(id, "n");
    morph.data = Buffer({1, 2});
    morph.data2 = Buffer({3});
    EXPECT_TRUE(morph.hasData());
    morph.deleteData();
    EXPECT_FALSE(morph.hasData());
    EXPECT_TRUE(morph.data2.empty());
    EXPECT_EQ(morph.entry2.volatile_data_size, 0);
    EXPECT_EQ(morph.entry.content_number, id);
    EXPECT_EQ(morph.entry2.content_number, id);
}

TEST(XS_Live, NamesLocationsAndRemap)
{
    XS_Live live;
    EXPECT_FALSE(live.hasData());
    // The name is held twice, in the entry and in the data, and setName must keep the two equal.
    live.setName("Set \xC3\xA9");
    EXPECT_EQ(live.entry.content_name, "Set ?");
    EXPECT_EQ(live.data.name, "Set ?");
    EXPECT_EQ(live.name(), "Set ?");

    live.setLocation(1, 7, "MODX2");
    EXPECT_EQ(live.entry.content_number, (1 << 16) + 7);
    live.setLocation(1, 8, "MODX2");
    EXPECT_EQ(live.entry.content_number, 0);
    // The index limit depends on the bank: bank 1 takes 0 to 7, while bank 9 takes 0 and refuses
    // 1. The highest bank depends on the model, as bank 10 is refused for MODX2 but 17 is accepted
    // for ZodoverM1.
    live.setLocation(9, 0, "MODX2");
    EXPECT_EQ(live.entry.content_number, 9 << 16);
    live.setLocation(9, 1, "MODX2");
    EXPECT_EQ(live.entry.content_number, 0);
    live.setLocation(10, 0, "MODX2");
    EXPECT_EQ(live.entry.content_number, 0);
    live.setLocation(17, 0, "ZodoverM1");
    EXPECT_EQ(live.entry.content_number, 17 << 16);

    // s points into live itself, so after remapLibPerfs it shows the changed slots without being
    // fetched again.
    XS_DLST::Slot* s = live.data.pages[0].slots.data();
    s[0].perf = (0x402A << 8) | 7; // library slot 1 (bank 2), sub-bank 2
    s[1].perf = (0x402F << 8) | 1; // bank 3
    s[2].perf = (0x4021 << 8) | 1; // user
    s[3].perf = (0x4026 << 8) | 1; // no performance bank
    live.data.pages[15].slots[15].perf = (0x402C << 8) | 127;
    // Taken before the remap on purpose. Afterwards live holds no performance of bank 2, and the
    // refused targets below would have nothing to change.
    XS_Live other = live;
    // Each library bank spans five sub-banks, so going from bank 2 to bank 4 adds 10 to the high
    // part: 0x402A becomes 0x4034 and 0x402C becomes 0x4036. The low byte stays. Bank 3 is not in
    // the map, and user numbers, numbers of no bank and NO_PERF are left as they are.
    live.remapLibPerfs("Zodover3", {{2, 4}});
    EXPECT_EQ(s[0].perf, (0x4034 << 8) | 7);
    EXPECT_EQ(s[1].perf, (0x402F << 8) | 1);
    EXPECT_EQ(s[2].perf, (0x4021 << 8) | 1);
    EXPECT_EQ(s[3].perf, (0x4026 << 8) | 1);
    EXPECT_EQ(s[4].perf, XS_DLST::NO_PERF);
    EXPECT_EQ(live.data.pages[15].slots[15].perf, (0x4036 << 8) | 127);

    // A target outside the library banks must leave the whole item unchanged, not turn its slots
    // into numbers of some other bank.
    for (int bad : {0, 1, 10, -3}) {
        XS_Live copy = other;
        copy.remapLibPerfs("Zodover3", {{2, bad}});
        EXPECT_EQ(copy.data, other.data) << bad;
    }
    live.data.size = 5;
    EXPECT_TRUE(live.hasData());
    live.deleteData();
    EXPECT_FALSE(live.hasData());
    EXPECT_EQ(live.data.name, "");
}

TEST(XS_Wave, Slot)
{
    // The entry keeps the text exactly as given; name() is what drops the number, the colon and
    // the trailing space.
    XS_Wave wave("12:Strings ");
    EXPECT_EQ(wave.name(), "Strings");
    EXPECT_EQ(wave.imageEntry.content_name, "12:Strings ");
    // Without digits directly followed by a colon nothing is cut off, so these come back whole.
    for (const char* stored : {":Strings", "Strings 12", "12Strings"}) {
        wave.setName(stored);
        EXPECT_EQ(wave.name(), stored);
    }
    // The stored index counts from one: 1023 is written as 1024. Index 1024 is past the end and
    // resets the number to 0. Both entries receive the same number.
    wave.setLocation(3, 1023, "MODX2");
    EXPECT_EQ(wave.waveEntry.content_number, (3 << 16) + 1024);
    EXPECT_EQ(wave.imageEntry.content_number, (3 << 16) + 1024);
    wave.setLocation(3, 1024, "MODX2");
    EXPECT_EQ(wave.waveEntry.content_number, 0);
    EXPECT_FALSE(wave.hasData());
    wave.imageEntry.volatile_data_offset = 1;
    EXPECT_TRUE(wave.hasData());
    wave.deleteData();
    EXPECT_FALSE(wave.hasData());
    wave.data.keybanks << new XS_Keybank();
    wave.data.pitchOffset = 5;
    EXPECT_TRUE(wave.hasData());
    // The copy must hold a keybank object of its own. With a shared pointer, the deleteData on
    // wave below would reach into the copy as well.
    const XS_Wave copy(wave);
    EXPECT_EQ(copy.data.keybanks.size(), 1u);
    EXPECT_NE(copy.data.keybanks[0], wave.data.keybanks[0]);
    wave.deleteData();
    EXPECT_FALSE(wave.hasData());
    EXPECT_EQ(wave.data.pitchOffset, 0);
    EXPECT_EQ(wave.name(), "");
}

TEST(XS_Items, ClipboardFormsRoundTrip)
{
    // Starts at -1 so that a helper which did not set it could not pass for a form read to its
    // end.
    long long left = -1;
    XS_Arp arp;
    arp.entry = entryWith(0x10005, "37:Arp");
    arp.data = Buffer({9, 8, 7});
    const XS_Arp a = clipboardRoundTrip(arp, "Zodover3", &left);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(a.entry.content_name, "37:Arp");
    EXPECT_EQ(a.entry.content_number, 0x10005);
    EXPECT_EQ(a.data, arp.data);

    XS_Curve curve;
    curve.entry = entryWith(0x10003, "Curve");
    curve.data = Buffer({1});
    const XS_Curve c = clipboardRoundTrip(curve, "MODX2", &left);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(c.entry.content_name, "Curve");
    EXPECT_EQ(c.data, curve.data);

    XS_Morph morph;
    morph.entry = entryWith(0x3F2001, "");
    morph.entry2 = entryWith(0x3F2001, "");
    // The two buffers differ in length and content, so a reader that swaps them or uses one length
    // for both is noticed.
    morph.data = Buffer({1, 2});
    morph.data2 = Buffer({3, 4, 5});
    const XS_Morph m = clipboardRoundTrip(morph, "Zodover3", &left);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(m.entry2.content_number, 0x3F2001);
    EXPECT_EQ(m.data, morph.data);
    EXPECT_EQ(m.data2, morph.data2);

    XS_Live live;
    live.entry = entryWith(0x10002, "Live");
    // entryWith fills the entry alone; setName is needed to put the name into the data too, which
    // is compared below.
    live.setName("Live");
    live.data.pages[3].slots[4].perf = (0x4020 << 8) | 1;
    live.data.pages[3].slots[4].used = true;
    const XS_Live l = clipboardRoundTrip(live, "Zodover3", &left);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(l.entry.content_name, "Live");
    EXPECT_EQ(l.data.name, "Live");
    EXPECT_EQ(l.data.pages, live.data.pages);
    EXPECT_EQ(l.data.size, 73577);

    XS_Perf perf;
    perf.entry = entryWith(0x3F2003, "0:Perf");
    perf.data.size = 1;
    perf.data.common = Buffer({'P', 'e', 'r', 'f'});
    const XS_Perf p = clipboardRoundTrip(perf, "Zodover2", &left);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(p.entry.content_name, "0:Perf");
    EXPECT_EQ(p.data.common, perf.data.common);
}
