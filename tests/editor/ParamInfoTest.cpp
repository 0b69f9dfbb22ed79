// The parameter description: display texts, typed texts, data conversions,
// dumps and the derived ranges.
#include "editor/ParamInfo.h"
#include "midi/BulkDump.h"
#include "midi/Sysex.h"
#include "tests/support/FakeMidiDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using testsupport::FakeMidiDevice;

namespace {

// A parameter with just its range set; the rest keeps the defaults of ParamInfo, so a test states
// what it changes.
ParamInfo range(int min, int max)
{
    ParamInfo p;
    p.min = min;
    p.max = max;
    return p;
}

// One bulk dump message whose first data byte belongs to the given address, the next byte to the
// address after it.
Sysex bulk(uint32_t address, std::vector<uint8_t> data)
{
    Sysex s;
    s.createBulkDump(address, data);
    return s;
}

} // namespace

TEST(ParamInfoDisplay, NumbersSignsDecimalsPrefixAndUnit)
{
    struct Case
    {
        const char* what;
        // Applied to a new ParamInfo in each round, so no setting carries over from one case to
        // the next.
        std::function<void(ParamInfo&)> set;
        int value;
        const char* text;
    };
    // The shown number is (value * multi + offset) / divide where these are set. A plus sign
    // appears just for positive results under a negative offset: 70 - 64 gives "+6", 64 - 64 plain
    // "0". The decimals are as many as the next power of ten needs, so 10 gives one and 11 already
    // two. A divide of 0 or 1 leaves an integer.
    const Case cases[] = {
        {"offset -64, 70", [](ParamInfo& p) { p.offset = -64; }, 70, "+6"},
        {"offset -64, 64", [](ParamInfo& p) { p.offset = -64; }, 64, "0"},
        {"offset -64, 60", [](ParamInfo& p) { p.offset = -64; }, 60, "-4"},
        {"offset -64, 65", [](ParamInfo& p) { p.offset = -64; }, 65, "+1"},
        {"positive offset has no plus", [](ParamInfo& p) { p.offset = 5; }, 1, "6"},
        {"divide 10", [](ParamInfo& p) { p.divide = 10; }, 25, "2.5"},
        {"divide 100", [](ParamInfo& p) { p.divide = 100; }, 5, "0.05"},
        {"divide 1000", [](ParamInfo& p) { p.divide = 1000; }, 1234, "1.234"},
        {"multi 5", [](ParamInfo& p) { p.multi = 5; }, 3, "15"},
        {"multi 0 counts as 1", [](ParamInfo& p) { p.multi = 0; }, 3, "3"},
        {"prefix and unit",
         [](ParamInfo& p) {
             // The prefix is set off by a space, the unit follows the number directly: "Ch 3dB".
             p.prefix = "Ch";
             p.metric = "dB";
         },
         3, "Ch 3dB"},
        {"numbers 3", [](ParamInfo& p) { p.numbers = 3; }, 5, "005 5"},
        {"offset -64 divide 10, 65",
         [](ParamInfo& p) {
             p.offset = -64;
             p.divide = 10;
         },
         65, "+0.1"},
        {"offset -64 divide 10, 64",
         [](ParamInfo& p) {
             p.offset = -64;
             p.divide = 10;
         },
         64, "0.0"},
        {"offset -64 divide 10, 63",
         [](ParamInfo& p) {
             p.offset = -64;
             p.divide = 10;
         },
         63, "-0.1"},
        {"divide 11: two decimals", [](ParamInfo& p) { p.divide = 11; }, 11, "1.00"},
        {"divide 101: three decimals", [](ParamInfo& p) { p.divide = 101; }, 101, "1.000"},
        {"divide 1001: four decimals", [](ParamInfo& p) { p.divide = 1001; }, 1001, "1.0000"},
        {"divide 0: integer", [](ParamInfo& p) { p.divide = 0; }, 7, "7"},
        {"divide 1: integer", [](ParamInfo& p) { p.divide = 1; }, 7, "7"},
        {"divide with multi", [](ParamInfo& p) {
             p.divide = 10;
             p.multi = 3;
         },
         5, "1.5"},
        {"half rounds up in magnitude", [](ParamInfo& p) {
             // (63 - 64) / 40 is -0.025, and the half is rounded away from zero to -0.03, the same
             // as for a positive number.
             p.divide = 40;
             p.offset = -64;
         },
         63, "-0.03"},
    };
    for (const Case& c : cases) {
        // Wide enough for the largest value used; a value outside the range would show as empty
        // text.
        ParamInfo p = range(0, 16383);
        c.set(p);
        EXPECT_EQ(p.displayValue(c.value), c.text) << c.what;
    }
}

TEST(ParamInfoDisplay, OutsideTheRangeOrTheTableIsEmpty)
{
    ParamInfo p = range(10, 20);
    EXPECT_EQ(p.displayValue(9), "");
    EXPECT_EQ(p.displayValue(21), "");
    EXPECT_EQ(p.displayValue(10), "10");

    FakeMidiDevice device;
    // The range goes up to 5 but the table has three items, so 3 to 5 are within the range and
    // still have nothing to show.
    ParamInfo t = range(0, 5);
    // The device holds the table and the parameter just points to it, so the device is declared
    // first and outlives the parameter.
    t.table = &device.setTable("Three", std::vector<std::string>{"A", "B", "C"});
    t.numbers = 3;
    EXPECT_EQ(t.displayValue(2), "002 C");
    for (int v : {3, 4, 5, -1})
        EXPECT_EQ(t.displayValue(v), "") << v;
}

TEST(ParamInfoDisplay, TableItemsShowTheirNameUnchanged)
{
    FakeMidiDevice device;
    ParamInfo p = range(0, 1);
    // The name is shown as stored, ampersand included, and the second text of the entry isn't part
    // of it.
    p.table = &device.setTable("Styles", {TableData(0, "Rock & Roll", "Guitar"), TableData(1, "Jazz", "")});
    p.prefix = "Ch";
    p.offset = -64;
    p.metric = "!";
    EXPECT_EQ(p.displayValue(0), "Rock & Roll!") << "no prefix, sign or path for items, the unit stays";

    // A bound table without items counts as none.
    ParamInfo empty = range(0, 127);
    empty.table = &device.setTable("Empty", std::vector<std::string>{});
    EXPECT_EQ(empty.displayValue(3), "3");
}

// Without a table the number shown is the index itself. With one it is the item's data, so index 1
// gives "040" from "Snare", and an index off the table gives empty text.
TEST(ParamInfoDisplay, ItemNumbers)
{
    FakeMidiDevice device;
    ParamInfo p = range(0, 127);
    EXPECT_EQ(p.displayNumber(3, 7), "007");
    p.table = &device.setTable("Data", {TableData(12, "Kick", ""), TableData(40, "Snare", "")});
    EXPECT_EQ(p.displayNumber(3, 1), "040");
    EXPECT_EQ(p.displayNumber(3, 2), "");
    EXPECT_EQ(p.displayNumber(3, -1), "");
}

TEST(ParamInfoParse, ByNameInTheTable)
{
    FakeMidiDevice device;
    ParamInfo p = range(0, 3);
    // The data numbers 5, 7, 12 and 9 differ from the indices 0 to 3, so a result can't be right
    // by mixing up the two.
    p.table = &device.setTable("Drums", {TableData(5, "12A Strings", ""), TableData(7, "Bass Drum", ""),
                                         TableData(12, "Snare", ""), TableData(9, "Bass Drum 2", "")});
    struct Case
    {
        const char* text;
        bool byNumber;
        int value;
    };
    // Names match from the start, without regard to case or spaces, and the first match wins:
    // "bass" finds item 1, not 3. With byNumber, "12" is looked up as data and finds "Snare" at 2,
    // while "12a" is no number and falls back to the names, giving 0. By name, "12" finds "12A
    // Strings". Empty text matches nothing, although it begins every name.
    const Case cases[] = {
        {"  BASS drum", false, 1}, {"bass", false, 1}, {"bassd", false, 1},  {"", false, -1},
        {"   ", false, -1},        {"snarex", false, -1}, {"12", true, 2},  {"12a", true, 0},
        {"12", false, 0},          {"99", true, -1},     {"", true, -1},    {"99999999999999999999", true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.parseText(c.text, c.byNumber), c.value) << "'" << c.text << "' byNumber " << c.byNumber;
}

// The instrument's fine tune ("-64" to "+63") and pan ("L64", "C", "R63")
// tables, where one item's name begins another's: a name typed whole is that
// item, and a number typed without its sign is the item showing it.
TEST(ParamInfoParse, SignedItemNamesTypedWholeOrAsNumbers)
{
    // Reads the instrument's own table file from the source tree, so FERROWIN_SOURCE_DIR has to be
    // set for the run.
    std::ifstream in(std::string(std::getenv("FERROWIN_SOURCE_DIR")) + "/resources/device-src/data_MG.ini");
    FakeMidiDevice device;
    ASSERT_TRUE(device.addIni(std::string(std::istreambuf_iterator<char>(in), {})));
    ParamInfo fine = range(0, 127);
    fine.table = device.createTable("Tuning128");
    ParamInfo pan = range(0, 127);
    pan.table = device.createTable("PAN");
    // The loop at the end runs over the indices 0 to 127 of both tables.
    ASSERT_EQ(fine.table->size(), 128u);
    ASSERT_EQ(pan.table->size(), 128u);
    struct Case
    {
        const ParamInfo* param;
        const char* text;
        int value;
    };
    // Item 64 is the centre, so "-5" is 59 and "+5" is 69. "-59" comes earlier in the table and
    // also begins with "-5", but a whole name beats a beginning. A number without a sign means the
    // plus item, so "64" finds nothing, as the table ends at "+63". A lone "-" is merely a
    // beginning and takes the first item. In the pan table "5" could be left or right and is
    // refused.
    const Case cases[] = {
        {&fine, "-5", 59},  {&fine, "5", 69},   {&fine, "+5", 69},  {&fine, "-64", 0}, {&fine, "+63", 127},
        {&fine, "12", 76},  {&fine, "0", 64},   {&fine, "-1", 63},  {&fine, " - 6", 58}, {&fine, "64", -1},
        {&fine, "-", 0},    {&pan, "L5", 59},   {&pan, "l 6", 58},  {&pan, "c", 64},   {&pan, "R63", 127},
        {&pan, "5", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.param->parseText(c.text, false), c.value) << "'" << c.text << "'";
    // Every item's name, and a fine tune's number without its "+", types
    // back to the item.
    for (const ParamInfo* p : {&fine, &pan})
        for (int v = 0; v < 128; ++v) {
            const std::string name = p->displayValue(v);
            EXPECT_EQ(p->parseText(name, false), v) << name;
            if (name.front() == '+') {
                EXPECT_EQ(p->parseText(name.substr(1), false), v) << name;
            }
        }
}

// Without a table the text is a number, and the display rules are undone: times divide, minus
// offset, over multi.
TEST(ParamInfoParse, NumbersThroughTheDisplayRules)
{
    struct Case
    {
        int offset;
        int divide;
        int multi;
        const char* text;
        int value;
    };
    // "6" with offset -64 is 6 + 64 = 70. Surplus decimals are dropped, so "2.55" over 10 is 25,
    // but "0.57" over 100 must be 57, although 0.57 * 100 falls just below 57 in floating point. A
    // leading plus or space is refused, while text after the number, as in "12dB", is ignored. The
    // result isn't held to the range: "4.35" gives 435 although the maximum is 127.
    const Case cases[] = {
        {0, 10, 1, "2.5", 25},   {0, 10, 1, "2.55", 25},  {-64, 1, 1, "6", 70},   {-64, 1, 1, "-4", 60},
        {-64, 1, 1, "+6", -1},   {-64, 1, 1, " 6", -1},   {0, 1, 1, "-1", -1},    {0, 1, 1, "abc", -1},
        {0, 1, 1, "", -1},       {0, 100, 1, "0.57", 57}, {0, 100, 1, "0.29", 29}, {0, 100, 1, "1.15", 115},
        {0, 100, 1, "4.35", 435}, {-64, 1, 1, "-1", 63},  {0, 1, 5, "15", 3},     {0, 0, 0, "7", 7},
        {0, 1, 1, "12dB", 12},   {0, 1, 1, "1e99", -1},   {0, 1, 1, "inf", -1},   {0, 1, 1, "nan", -1},
        {0, 10, 1, "-2.55", -25},
    };
    for (const Case& c : cases) {
        ParamInfo p = range(0, 127);
        p.offset = c.offset;
        p.divide = c.divide;
        p.multi = c.multi;
        EXPECT_EQ(p.parseText(c.text, false), c.value)
            << "'" << c.text << "' offset " << c.offset << " divide " << c.divide << " multi " << c.multi;
    }
}

// Runs the display and the parser against each other over 16384 values for 15 pairs of divide and
// offset. For example, 0 with offset -1000 and divide 10 shows as "-100.0" and must come back as
// 0.
TEST(ParamInfoParse, EveryShownValueTypesBack)
{
    for (const int divide : {1, 10, 100, 1000, 10000}) {
        for (const int offset : {0, -64, -1000}) {
            ParamInfo p = range(0, 16383);
            p.divide = divide;
            p.offset = offset;
            for (int v = 0; v <= 16383; ++v) {
                // Typed numbers carry no "+" (a typed "+6" is refused).
                std::string text = p.displayValue(v);
                if (!text.empty() && text.front() == '+')
                    text.erase(0, 1);
                // ASSERT stops at the first mismatch, which avoids thousands of failures from one
                // fault.
                ASSERT_EQ(p.parseText(text, false), v) << text << " divide " << divide << " offset " << offset;
            }
        }
    }
}

// Covers the ways from an index to the data sent and back: inverted, packed into a bit field, and
// through a table.
TEST(ParamInfoData, InvertBitFieldsAndTables)
{
    ParamInfo inv = range(0, 127);
    inv.inv = true;
    // Inversion counts from the other end, so 0 becomes 127. -1 means no value and is passed on,
    // not inverted.
    EXPECT_EQ(inv.valueToData(0, nullptr), 127);
    EXPECT_EQ(inv.dataToValue(127), 0);
    EXPECT_EQ(inv.valueToData(-1, nullptr), -1);

    ParamInfo field = range(0, 3);
    // Two bits from bit 4 cover the mask 0x30. Value 1 in the word 0xFF gives 0xCF | 0x10 = 0xDF,
    // and value 2 gives 0xEF.
    field.bit = 4;
    field.bits = 2;
    field.data = 0xFF;
    EXPECT_EQ(field.valueToData(1, nullptr), 0xDF);
    EXPECT_EQ(field.dataToValue(0xDF), 1);
    EXPECT_EQ(field.extractPartial(0xDF), 1);
    EXPECT_EQ(field.packPartial(2, nullptr), 0xEF);

    // With a message the current word comes from the message, not `data`.
    const Sysex message = bulk(0x300000, {0x00, 0x00, 0x00, 0x4F});
    // The fourth data byte of the message, 0x4F. Its field bits are clear, so value 1 gives 0x4F |
    // 0x10 = 0x5F.
    field.address = 0x300003;
    EXPECT_EQ(field.valueToData(1, &message), 0x5F);
    EXPECT_EQ(field.packPartial(1, &message), 0x5F);

    // The table branch gives the item's data and ignores the invert flag.
    FakeMidiDevice device;
    ParamInfo table = range(0, 2);
    // A maximum of 127 lets index 3 pass the range, so the -1 below comes from the table having
    // just three items.
    table.max = 127;
    table.inv = true;
    table.table = &device.setTable("T", {TableData(10, "a", ""), TableData(20, "b", ""), TableData(30, "c", "")});
    EXPECT_EQ(table.valueToData(1, nullptr), 20);
    EXPECT_EQ(table.valueToData(3, nullptr), -1);
    EXPECT_EQ(table.dataToValue(30), 2);
    EXPECT_EQ(table.dataToValue(31), -1);
}

// A value too wide for the field loses its upper bits instead of spilling into the neighbours: 5
// is binary 101, two bits keep 01, and at bit 4 that is 0x10.
TEST(ParamInfoData, NoBitOutsideTheFieldChanges)
{
    ParamInfo field = range(0, 7);
    field.bit = 4;
    field.bits = 2;
    field.data = 0;
    EXPECT_EQ(field.valueToData(5, nullptr), 0x10);
    EXPECT_EQ(field.packPartial(5, nullptr), 0x10);
    field.data = 0xFF;
    // With the other bits set, 7 keeps 11 and leaves 0xFF, while 4 keeps 00 and clears just the
    // field, giving 0xCF.
    EXPECT_EQ(field.valueToData(7, nullptr), 0xFF);
    EXPECT_EQ(field.valueToData(4, nullptr), 0xCF);
}

TEST(ParamInfoData, NoValueStaysNoValueInABitField)
{
    FakeMidiDevice device;
    ParamInfo field = range(0, 2);
    field.bit = 2;
    field.bits = 3;
    field.data = 0xFF;
    // The data comes back unshifted, 3 rather than 3 << 2. -1 must stay -1, since masking it to
    // three bits would turn it into 7.
    EXPECT_EQ(field.valueToBitData(-1), -1);
    // Without a table the value isn't held to the range, whose maximum is 2.
    EXPECT_EQ(field.valueToBitData(3), 3);
    field.table = &device.setTable("T", std::vector<std::string>{"a", "b", "c"});
    EXPECT_EQ(field.valueToBitData(3), -1) << "index off the table";
    EXPECT_EQ(field.valueToBitData(2), 2);

    ParamInfo whole = range(0, 127);
    EXPECT_EQ(whole.valueToBitData(-1), -1);
    EXPECT_EQ(whole.valueToBitData(9), 9);
}

TEST(ParamInfoData, DataOfEveryValueReadsBack)
{
    // Generated descriptions: distinct tables, inversion, fields 1 to 7 bits
    // wide at bits 0 to 6 of a word with its other bits set.
    FakeMidiDevice device;
    // A fixed seed gives the shuffle the same numbers in each run.
    std::mt19937 random(46);
    int checked = 0;
    for (int bits = 0; bits <= 7; ++bits) {
        // Width 0 means no bit field and goes with bit -1 alone; the other widths are tried at
        // bits 0 to 6.
        for (int bit = (bits == 0 ? -1 : 0); bit <= (bits == 0 ? -1 : 6); ++bit) {
            const int span = bits == 0 ? 128 : 1 << bits;
            // Kind 0 is the plain value, 1 inverted, 2 through a table.
            for (int kind = 0; kind < 3; ++kind) {
                ParamInfo p = range(0, span - 1);
                p.bit = bit;
                p.bits = bits;
                p.data = 0x7FFFFFFF;
                if (kind == 1)
                    p.inv = true;
                if (kind == 2) {
                    std::vector<int> values(static_cast<std::size_t>(span));
                    for (int k = 0; k < span; ++k)
                        values[std::size_t(k)] = k;
                    // Shuffled but distinct: an index can't pass for its data, and no data belongs
                    // to two items, which would make reading back ambiguous.
                    std::shuffle(values.begin(), values.end(), random);
                    std::vector<TableData> entries;
                    // Leaves out two data values, so the table is smaller than the field can hold.
                    // Below four values that would leave too few items, so all are kept.
                    const int count = span > 3 ? span - 2 : span;
                    for (int k = 0; k < count; ++k)
                        entries.emplace_back(values[std::size_t(k)], "n" + std::to_string(k), "");
                    // The name carries bit and width, so the tables in the device stay apart.
                    p.table = &device.setTable("T" + std::to_string(bit) + "_" + std::to_string(bits), entries);
                    p.max = count - 1;
                }
                for (int v = p.min; v <= p.max; ++v, ++checked)
                    ASSERT_EQ(p.dataToValue(p.valueToData(v, nullptr)), v)
                        << "bit " << bit << " bits " << bits << " kind " << kind << " v " << v;
            }
        }
    }
    // Guards against loops that run empty and pass. As they stand they check 5632 values.
    EXPECT_GT(checked, 1000);
}

// Two messages cover the parameter's address and one doesn't. The update has to reach both and
// leave the third alone.
TEST(ParamInfoDump, OnlyMessagesHoldingTheParameterChange)
{
    BulkDump dump(nullptr);
    dump.push_back(bulk(0x300000, std::vector<uint8_t>(8, 0x11)));
    dump.push_back(bulk(0x310000, std::vector<uint8_t>(8, 0x11)));
    dump.push_back(bulk(0x300000, std::vector<uint8_t>(8, 0x22)));
    const BulkDump before = dump;

    ParamInfo p = range(0, 3);
    // Byte 5 of the messages starting at 0x300000. Value 3 at bit 2 is 0x0C, so 0x11 becomes 0x1D
    // and 0x22 becomes 0x2E.
    p.address = 0x300005;
    p.bit = 2;
    p.bits = 2;
    p.updateDump(dump, 3);
    EXPECT_EQ(dump[0].dataAt(5), 0x1D);
    EXPECT_EQ(dump[2].dataAt(5), 0x2E);
    EXPECT_TRUE(std::equal(dump[1].bytes().begin(), dump[1].bytes().end(), before[1].bytes().begin(),
                           before[1].bytes().end()));
    for (int k : {0, 2}) {
        for (int i = 0; i < 8; ++i) {
            if (i != 5) {
                EXPECT_EQ(dump[std::size_t(k)].dataAt(i), before[std::size_t(k)].dataAt(i));
            }
        }
    }

    BulkDump again = dump;
    // Compared with the state after the first update, since -1 must not clear the field either.
    p.updateDump(dump, -1);
    for (std::size_t k = 0; k < dump.size(); ++k)
        EXPECT_TRUE(std::equal(dump[k].bytes().begin(), dump[k].bytes().end(), again[k].bytes().begin(),
                               again[k].bytes().end()))
            << "value -1 writes nothing";

    BulkDump empty(nullptr);
    p.updateDump(empty, 2);
    EXPECT_TRUE(empty.empty());
}

TEST(ParamInfoItems, DerivedAndGivenRanges)
{
    FakeMidiDevice device;
    struct Case
    {
        int size;
        bool nibbles;
        // The maximum passed in; -1 asks loadItems() to derive it.
        int max;
        int expected;
    };
    // Seven bits a byte, or four with nibbles: two bytes reach 16383, or 255 as nibbles, and four
    // bytes 2^28 - 1. From 32 bits on the result no longer fits an int and stops at INT_MAX. A
    // given maximum is taken as it is.
    const Case cases[] = {
        {1, false, -1, 127},     {2, false, -1, 16383}, {2, true, -1, 255},       {4, false, -1, (1 << 28) - 1},
        {5, false, -1, INT_MAX}, {9, false, -1, INT_MAX}, {8, true, -1, INT_MAX}, {5, false, 1000, 1000},
    };
    for (const Case& c : cases) {
        ParamInfo p;
        p.size = uint8_t(c.size);
        p.nibbles = c.nibbles;
        p.loadItems(device, "", 0, c.max);
        EXPECT_EQ(p.max, c.expected) << c.size << (c.nibbles ? " nibbles" : " bytes");
        EXPECT_EQ(p.min, 0);
    }

    ParamInfo named;
    device.setTable("Kinds", std::vector<std::string>{"a", "b", "c", "d"});
    // With a table the derived maximum is the last index, 3 for four items, whatever the minimum
    // is.
    named.loadItems(device, "Kinds", 1, -1);
    ASSERT_NE(named.table, nullptr);
    EXPECT_EQ(named.table, device.getTable("Kinds"));
    EXPECT_EQ(named.min, 1);
    EXPECT_EQ(named.max, 3);

    // An inline table lists its own items; an empty name keeps the table.
    named.loadItems(device, "Off|On", 0, -1);
    EXPECT_EQ(named.max, 1);
    EXPECT_EQ(named.displayValue(1), "On");
    // The maximum given here wins over the table's last index, 1, although the table stays bound.
    named.loadItems(device, "", 0, 5);
    EXPECT_EQ(named.table, device.getTable("Off|On"));
    EXPECT_EQ(named.max, 5);
}
