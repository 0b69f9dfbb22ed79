/*
 * Checks how an Iter, a list of indices paired with offsets, fills the placeholder letters of
 * address and title templates, and how MidiParam stores the address that results. A filled address
 * template is read as hexadecimal; if it is still not a number, the result is -1, which the tests
 * treat as "no address". The last two tests follow that address through MidiParam, including
 * addresses computed by a device, and check how channel -1 falls back to the device's own
 * channels.
 */
#include "midi/MidiParam.h"

#include "midi/MidiDevice.h"

#include <gtest/gtest.h>

namespace {

// Fills both lists directly, so a row can combine values without relying on the Iter constructors
// tested further down.
Iter withOffsets(std::initializer_list<int> indices, std::initializer_list<int> offsets)
{
    Iter it;
    it.indices = qv::vector<int>(indices);
    it.offsets = qv::vector<int>(offsets);
    return it;
}

class TestDevice : public MidiDevice
{
public:
    TestDevice() : MidiDevice("Maker", "Model") {}
    // Steps by 0x100 per index, so base 0x310000 with index 2 gives 0x310200.
    int getIndexedAddress(unsigned base, int index) override { return int(base) + index * 0x100; }
};

} // namespace

TEST(Iter, ParseAddressTable)
{
    struct Row
    {
        Iter iter;
        const char* tmpl;
        int address;
    };
    // The letters x, y, z, m and n take the first to fifth index. A doubled letter becomes two
    // hexadecimal digits of index plus offset: 5 + 16 = 21 gives "15". A single letter holds only
    // 0 to 7 and carries into the digit above: 10 is 8 + 2, so "30x000" becomes 0x302000 + 0x10000
    // = 0x312000. Where bars separate alternatives, the first index picks one, and index 3 of
    // three entries gives the last. A negative index or a negative sum yields -1.
    const Row rows[] = {
        {withOffsets({2}, {0}), "3F0x00", 0x3F0200},
        {withOffsets({10}, {0}), "30x000", 0x312000},
        {withOffsets({3}, {0}), "1000|2000|3000", 0x3000},
        {withOffsets({1}, {0}), "1000|2000|3000", 0x2000},
        {withOffsets({0}, {0}), "1000|2000|3000", 0x1000},
        {withOffsets({-1}, {0}), "1000|2000|3000", -1}, // the bar stays: no number
        {Iter(), "1000|2000", -1},
        {withOffsets({1, 5}, {0, 0}), "31xxyy", 0x310105},
        {withOffsets({1, 5}, {0, 16}), "31xxyy", 0x310115},
        {withOffsets({1}, {0}), "31xxyy", -1},
        {withOffsets({1}, {0}), "-1", -1},
        {withOffsets({1}, {0}), "", -1},
        {withOffsets({0x123}, {0}), "xx00", 0x12300}, // more than two digits
        {withOffsets({-1}, {5}), "31xx00", -1},
        {withOffsets({0}, {-1}), "31xx00", -1},
        {withOffsets({5}, {0}), "xx0x", -1}, // the two-character form wins; the "x" stays
        {withOffsets({1, 2}, {0, 0}), "31x0y0", 0x311020},
        {withOffsets({9, 10}, {0, 0}), "x0y000", 0x102000 + 0x10000}, // both carry; only the last counts
        {withOffsets({12}, {0}), "x0000000000000000", -1}, // carry beyond 32 bits
        {withOffsets({1}, {0}), "xxFFFFFFFF", -1},          // number beyond 32 bits
        {withOffsets({1}, {0}), "31 xx", -1},
        {withOffsets({0, 0, 0, 0, 7}, {0, 0, 0, 0, 0}), "mmnn", 0x0007},
        {withOffsets({0, 0, 1}, {0, 0, 0}), "0z", 0x01},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.iter.parseAddress(r.tmpl), r.address) << r.tmpl << " with " << r.iter.toString();
}

TEST(Iter, OneCharacterPlaceholderReplacesOnlyTheFirst)
{
    // The second "x" stays and the text is no number.
    EXPECT_EQ(withOffsets({1}, {0}).parseAddress("1x0x"), -1);
}

TEST(Iter, Titles)
{
    // Titles count from one, so indices 0 and 3 print as 1 and 4.
    std::string title = "Part xx Element yy";
    EXPECT_TRUE(withOffsets({0, 3}, {0, 0}).parseTitle(title));
    EXPECT_EQ(title, "Part 1 Element 4");
    // There is no second index, so "yy" stays, yet one filled placeholder is enough for a true
    // result.
    title = "Part xx Element yy";
    EXPECT_TRUE(withOffsets({0}, {7}).parseTitle(title)); // offsets play no part
    EXPECT_EQ(title, "Part 1 Element yy");
    // Unlike the single-letter address form, each "xx" in the title is filled.
    title = "Part xx xx";
    EXPECT_TRUE(withOffsets({4}, {0}).parseTitle(title));
    EXPECT_EQ(title, "Part 5 5");
    title = "Part xx";
    EXPECT_FALSE(withOffsets({-1}, {0}).parseTitle(title));
    EXPECT_EQ(title, "Part xx");
    // A single "x" is ordinary text in a title; only the doubled letter is a placeholder.
    title = "Part x";
    EXPECT_FALSE(withOffsets({2}, {0}).parseTitle(title));
    title = "x";
    EXPECT_FALSE(withOffsets({2}, {0}).parseTitle(title));
}

TEST(Iter, ConstructionTailAndValues)
{
    Iter empty;
    // With no level to replace, setTail creates one with offset 0; on a filled Iter it replaces
    // the last index and keeps the offsets.
    empty.setTail(5);
    EXPECT_EQ(empty.indices, qv::vector<int>({5}));
    EXPECT_EQ(empty.offsets, qv::vector<int>({0}));

    Iter two = withOffsets({1, 2}, {3, 4});
    two.setTail(5);
    EXPECT_EQ(two.indices, qv::vector<int>({1, 5}));
    EXPECT_EQ(two.offsets, qv::vector<int>({3, 4}));

    const Iter a(7);
    const Iter b(a, 8);
    EXPECT_EQ(b.toString(), "7,8");
    EXPECT_EQ(b.offsets, qv::vector<int>({0, 0}));
    // The offset list is fitted to the three indices: a longer one is cut and a shorter one is
    // padded with zeros.
    const Iter c(b, 9, qv::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(c.offsets, qv::vector<int>({1, 2, 3}));
    const Iter d(b, 9, qv::vector<int>({1}));
    EXPECT_EQ(d.offsets, qv::vector<int>({1, 0, 0}));
    // sysexValue adds the offset (7 + 1 = 8), while iterValue gives the bare index. Both return -1
    // past the end.
    EXPECT_EQ(d.sysexValue(0), 8);
    EXPECT_EQ(d.iterValue(2), 9);
    EXPECT_EQ(d.iterValue(3), -1);
    EXPECT_EQ(d.sysexValue(3), -1);
    // A negative index stays -1 instead of becoming -1 + 5 = 4.
    EXPECT_EQ(withOffsets({-1}, {5}).sysexValue(0), -1);
    Iter copy;
    copy = c;
    EXPECT_EQ(copy.indices, c.indices);
    EXPECT_EQ(copy.offsets, c.offsets);
}

TEST(MidiParam, AddressesFromTemplates)
{
    const MidiParam fixed(0x310018, 2, false);
    EXPECT_EQ(fixed.address, 0x310018);
    EXPECT_EQ(fixed.channel, -1);
    EXPECT_EQ(fixed.controller, -1);
    EXPECT_EQ(fixed.nrpn, -1);
    EXPECT_EQ(fixed.addressOffset, 0);
    EXPECT_FALSE(fixed.reverse);

    MidiParam p("31xx18", withOffsets({2}, {0}), 1, false);
    EXPECT_EQ(p.address, 0x310218);
    // The template is kept after construction, so the same parameter can be resolved again for
    // another Iter; the call both returns and stores the new address.
    EXPECT_EQ(p.parseItAddress(withOffsets({3}, {0})), 0x310318);
    EXPECT_EQ(p.address, 0x310318);

    const MidiParam empty("", Iter(), 1, false);
    EXPECT_EQ(empty.address, -1);

    TestDevice device;
    MidiParam indexed("-1", Iter(), 1, false);
    EXPECT_EQ(indexed.address, -1);
    // TestDevice would answer 0x100 - 0x100 = 0 here, so the unchanged -1 shows that a negative
    // index is not resolved.
    indexed.parseIndexedAddress(device, 0x100, -1);
    EXPECT_EQ(indexed.address, -1);
    // A base of unsigned(-1) means there is no base; adding the step anyway would have stored
    // 0x1FF.
    indexed.parseIndexedAddress(device, unsigned(-1), 2);
    EXPECT_EQ(indexed.address, -1);
    indexed.parseIndexedAddress(device, 0x310000, 2);
    EXPECT_EQ(indexed.address, 0x310200);
    indexed.parseIndexedAddress(device, 0x320000, 2); // already has an address
    EXPECT_EQ(indexed.address, 0x310200);

    MidiParam offset(-1, 1, false);
    EXPECT_FALSE(offset.hasAddress());
    // An addressOffset is enough for hasAddress, even while address itself is -1.
    offset.addressOffset = 2;
    EXPECT_TRUE(offset.hasAddress());
}

TEST(MidiParam, Channels)
{
    MidiDevice device("", "");
    // An input channel of -1 follows the output channel, until a real input channel is set below.
    device.setInChannel(-1);
    device.setOutChannel(4);
    EXPECT_EQ(device.effectiveInChannel(-1), 4);
    EXPECT_EQ(device.effectiveInChannel(2), 2);
    device.setInChannel(6);
    EXPECT_EQ(device.effectiveInChannel(-1), 6);
    EXPECT_EQ(device.effectiveOutChannel(-1), 4);
    EXPECT_EQ(device.effectiveOutChannel(9), 9);
    EXPECT_EQ(device.getIndexedAddress(0x100, 1), -1);

    // The parameter's channel is -1, so the direction decides which device channel it is compared
    // with: 6 for receiving, 4 for sending. Once it has its own channel, 3, both directions use
    // that.
    MidiParam p(0x10, 1, false);
    EXPECT_TRUE(p.matchesChannel(6, device, MidiDirection::Receive));
    EXPECT_TRUE(p.matchesChannel(4, device, MidiDirection::Send));
    EXPECT_FALSE(p.matchesChannel(4, device, MidiDirection::Receive));
    p.channel = 3;
    EXPECT_TRUE(p.matchesChannel(3, device, MidiDirection::Receive));
    EXPECT_TRUE(p.matchesChannel(3, device, MidiDirection::Send));
}
