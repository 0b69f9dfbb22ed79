/*
 * Parses small ini sections into table entries and checks the number, name and parent of each.
 * Leading comma-separated numbers make the value, and a bar in the remaining text separates parent
 * and name.
 */
#include "midi/TableData.h"

#include "core/IniFile.h"

#include <gtest/gtest.h>

namespace {

IniSection section(const std::string& text)
{
    IniFile file;
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(file.addString("[T]\n" + text));
    // Returned as a copy, because the file that owns the section ends with this function.
    return *file.sections.at("T");
}

} // namespace

TEST(TableData, BankListLines)
{
    const auto entries = TableData::parseInts(section("=3F00,Preset 1\n=63,2,User|Bank A\n=12,34\n3=\n=Plain\n"), 2);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].value, 0x3F00);
    EXPECT_EQ(entries[0].name, "Preset 1");
    EXPECT_EQ(entries[0].parent, "");
    EXPECT_EQ(entries[1].value, 63 * 128 + 2);
    EXPECT_EQ(entries[1].name, "Bank A");
    EXPECT_EQ(entries[1].parent, "User");
    EXPECT_EQ(entries[1].fullPathName(), "User|Bank A");
    // 12 * 128 + 34. The last part serves as the name as well when no text follows.
    EXPECT_EQ(entries[2].value, 1570);
    EXPECT_EQ(entries[2].name, "34");
    EXPECT_EQ(entries[3].value, 3); // an empty line keeps its index
    EXPECT_EQ(entries[3].name, "");
    // A line without a number takes its position, counted from 0.
    EXPECT_EQ(entries[4].value, 4);
    EXPECT_EQ(entries[4].name, "Plain");
    EXPECT_EQ(entries[4].fullPathName(), "Plain");
}

TEST(TableData, BaseComesFromHexKey)
{
    const struct
    {
        const char* hex;
        // Any number other than zero selects base 16; text that isn't a number counts as zero.
        int value;
    } rows[] = {{"Hex=1\n", 16}, {"Hex=0\n", 10}, {"Hex=x\n", 10}, {"", 10}, {"Hex=-2\n", 16}, {"Hex=-0\n", 10},
                {"Hex=\n", 10}};
    for (const auto& r : rows) {
        const auto entries = TableData::parseInts(section(std::string(r.hex) + "=10,Ten\n"), 1);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].value, r.value) << r.hex;
        EXPECT_EQ(entries[0].name, "Ten");
    }
}

TEST(TableData, FourCharactersAreHexWhateverTheBase)
{
    const auto entries = TableData::parseInts(section("=0G1F,Bad digit\n=1,2,A|B|C\n"), 4);
    ASSERT_EQ(entries.size(), 2u);
    // The invalid digit G reads as 0.
    EXPECT_EQ(entries[0].value, 0x001F);
    EXPECT_EQ(entries[1].value, 130);
    EXPECT_EQ(entries[1].parent, "A|B"); // split at the last bar
    EXPECT_EQ(entries[1].name, "C");
    const auto hex = TableData::parseInts(section("Hex=1\n=7F,7F,Top\n=x,1\n"), 1);
    EXPECT_EQ(TableData::parseInts(section("Hex=1\n=7F,7F,Top\n"), 2)[0].value, 0x7F * 128 + 0x7F);
    // Base 16 doesn't rescue the x.
    EXPECT_EQ(hex[1].value, 0); // mode 1: a number that does not parse reads 0
}
