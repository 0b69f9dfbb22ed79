/*
 * Covers tables of named values that a device builds either from a text such as Off|On|Auto or
 * from a section of its description. A section table can also store its names in a user file,
 * which sync lays over the description and deleteUserData takes away again. The device keeps each
 * table it creates, so asking for the same name again returns the same object.
 */
#include "midi/DeviceTable.h"

#include "core/FileAccess.h"
#include "core/IniFile.h"
#include "tests/midi/DeviceTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

// An entry is a value and a name, with an optional parent before the bar. Hex=1 makes the values
// of Wide hex, so 0102 reads as 0x0102, and Size=2 sets the value size.
const char* const kDescription = "[Waves]\n"
                                 "=0,Sine\n"
                                 "=1,Group|Saw\n"
                                 "=2,Square\n"
                                 "=5,Saw\n"
                                 "[Wide]\n"
                                 "Size=2\n"
                                 "Hex=1\n"
                                 "=0102,Low\n"
                                 "=7F7F,High\n";

std::vector<std::string> namesOf(const DeviceTable& table)
{
    std::vector<std::string> names;
    for (const TableData& entry : table)
        names.push_back(entry.name);
    return names;
}

class DeviceTableTest : public ::testing::Test
{
protected:
    void SetUp() override { device.ini().addString(kDescription); }

    TempDir dir;
    TestDevice device{"Zodover", &dir};
};

} // namespace

TEST_F(DeviceTableTest, InlineTablesListTheirNames)
{
    // This file carries the very text of the inline list as its section, yet its names X and Y
    // must not replace Off and On.
    dir.write("OffOnAuto.ini", std::string_view("[Off|On|Auto]\n=X\n=Y\n"));
    const DeviceTable* table = device.createTable("Off|On|Auto");
    ASSERT_TRUE(table->inlineList);
    ASSERT_EQ(table->size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ((*table)[k].value, int(k));
    EXPECT_EQ(namesOf(*table), (std::vector<std::string>{"Off", "On", "Auto"}));
    EXPECT_EQ(device.createTable("Off|On|Auto"), table);
    EXPECT_EQ(device.getTable("Off|On|Auto"), table);
    EXPECT_EQ(device.getTable("Nothing"), nullptr);
    EXPECT_TRUE(device.createTable("")->empty());
    EXPECT_FALSE(device.createTable("Off|On|Auto")->storeUserData());
}

TEST_F(DeviceTableTest, SectionsGiveValuesSizeAndParents)
{
    const DeviceTable* waves = device.createTable("Waves");
    EXPECT_FALSE(waves->inlineList);
    EXPECT_EQ(waves->valueSize, 1);
    ASSERT_EQ(waves->size(), 4u);
    EXPECT_EQ((*waves)[1].parent, "Group");
    EXPECT_EQ((*waves)[3].value, 5);
    // Saw occurs at positions 1 and 3. The search returns the first position, not the value, and
    // respects case.
    EXPECT_EQ(waves->indexOf("Saw"), 1);
    EXPECT_EQ(waves->indexOf("saw"), -1);

    const DeviceTable* wide = device.createTable("Wide");
    EXPECT_EQ(wide->valueSize, 2);
    ASSERT_EQ(wide->size(), 2u);
    EXPECT_EQ((*wide)[0].value, 0x0102);

    EXPECT_TRUE(device.createTable("Missing")->empty());
}

TEST_F(DeviceTableTest, UserNamesReplaceByPositionAndDeleteRestores)
{
    DeviceTable* waves = device.createTable("Waves");
    (*waves)[0].name = "Pure";
    (*waves)[1].name = ""; // an empty name keeps the description's
    (*waves)[2].name = "Block";
    ASSERT_TRUE(waves->storeUserData());
    EXPECT_EQ(device.getUserTableFile("Waves"), (dir.path() / "Waves.ini").string());

    // Reading starts again from the description and then applies the file by position. Only names
    // come from the file, so the parent Group and the value 5 survive.
    waves->sync();
    EXPECT_EQ(namesOf(*waves), (std::vector<std::string>{"Pure", "Saw", "Block", "Saw"}));
    EXPECT_EQ((*waves)[1].parent, "Group");
    EXPECT_EQ((*waves)[3].value, 5);

    // A file with more names than entries changes only the entries.
    dir.write("Waves.ini", std::string_view("[Waves]\n=A\n=B\n=C\n=D\n=E\n=F\n"));
    waves->sync();
    EXPECT_EQ(namesOf(*waves), (std::vector<std::string>{"A", "B", "C", "D"}));

    ASSERT_TRUE(waves->deleteUserData());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Waves.ini"));
    EXPECT_EQ(namesOf(*waves), (std::vector<std::string>{"Sine", "Saw", "Square", "Saw"}));
}

TEST_F(DeviceTableTest, TableFilesStayInTheDeviceFolder)
{
    // The name tries to climb out with ../.., but the file must still land directly in the device
    // folder. The table ../up below goes through the same rule when it is stored.
    const std::string path = device.getUserTableFile("../../escape/x");
    EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.path());
    device.ini().addString("[../up]\n=One\n");
    DeviceTable* table = device.createTable("../up");
    ASSERT_EQ(table->size(), 1u);
    ASSERT_TRUE(table->storeUserData());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(device.getUserTableFile("../up"))));
    EXPECT_EQ(std::filesystem::path(device.getUserTableFile("../up")).parent_path(), dir.path());
}
