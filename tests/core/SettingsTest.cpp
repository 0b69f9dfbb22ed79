/*
 * Checks how settings are stored as a text file and how lists of strings are packed into a single
 * value. The fixture points XDG_CONFIG_HOME at a temporary folder before each test body, so the
 * path a Settings object works out lies there. Tests write through the object, save, and compare
 * the bytes on disk with an exact text, so a change of indentation or key order fails here. Others
 * load the file into a second object or read values straight back.
 */
#include "core/Settings.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened gives an empty string, so a missing file fails against any
// non-empty expected text.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points the user's configuration folder at a private temporary folder.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the test body constructs a Settings, whose folder already exists right
        // after construction.
        configHome.emplace("XDG_CONFIG_HOME", dir.path().c_str());
    }
    void TearDown() override { configHome.reset(); }

    std::string configFile() const { return dir.file("Vendor/Product/config.txt"); }

    testsupport::TempDir dir;
    // Optional so that TearDown can end the override while dir still exists.
    std::optional<testsupport::ScopedEnv> configHome;
};

} // namespace

TEST_F(SettingsTest, PathBelowConfigurationFolderIsCreated)
{
    Settings settings("Vendor", "Product");
    EXPECT_EQ(settings.filePath(), configFile());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("Vendor/Product")));
    EXPECT_FALSE(std::filesystem::exists(configFile()));

    // The inner ':' turns into a space and the trailing '?' leaves nothing behind.
    Settings odd("Vendor", "Pro:duct?");
    EXPECT_EQ(odd.filePath(), dir.file("Vendor/Pro duct/config.txt"));
}

TEST_F(SettingsTest, MissingFileLoadsEmptyAndSaveWritesTree)
{
    Settings settings("Vendor", "Product");
    EXPECT_FALSE(settings.load());
    EXPECT_EQ(settings.readInt("", "OnStart", 0), 0);
    settings.writeInt("Audio", "ApiIndex", 0);
    settings.writeInt("Audio", "Exclusive", 1);
    // An empty section name puts the key at the top level of the tree.
    settings.writeInt("", "OnStart", 2);
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(slurp(configFile()), "{\n    \"Audio\": {\n        \"ApiIndex\": 0,\n        \"Exclusive\": 1\n"
                                   "    },\n    \"OnStart\": 2\n}");
    EXPECT_FALSE(std::filesystem::exists(configFile() + ".bak"));

    Settings again("Vendor", "Product");
    EXPECT_TRUE(again.load());
    EXPECT_EQ(again.readInt("", "OnStart", 0), 2);
    EXPECT_EQ(again.readInt("Audio", "Exclusive", 0), 1);
}

TEST_F(SettingsTest, EmptyTreeSavesBraces)
{
    Settings settings("Vendor", "Product");
    settings.load();
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(slurp(configFile()), "{}");
}

TEST_F(SettingsTest, BrokenFileIsKeptAsBackup)
{
    const std::string broken = "{\"OnStart\": 2} trailing";
    dir.write("Vendor/Product/config.txt", broken);
    Settings settings("Vendor", "Product");
    // The text after the brace spoils the whole file: even the well-formed OnStart is not taken
    // over, so the default 0 comes back, not 2.
    EXPECT_FALSE(settings.load());
    EXPECT_EQ(settings.readInt("", "OnStart", 0), 0);
    settings.writeInt("", "Volume", 3);
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(slurp(configFile() + ".bak"), broken);
    EXPECT_EQ(slurp(configFile()), "{\n    \"Volume\": 3\n}");

    // Only the first save moves the file aside.
    settings.writeInt("", "Volume", 4);
    ASSERT_TRUE(settings.save());
    // A second move would have replaced the backup with the file holding Volume 3.
    EXPECT_EQ(slurp(configFile() + ".bak"), broken);
}

TEST_F(SettingsTest, ClearDeletesFileAndTree)
{
    Settings settings("Vendor", "Product");
    settings.load();
    settings.writeString("S", "k", "v");
    ASSERT_TRUE(settings.save());
    settings.clear();
    EXPECT_FALSE(std::filesystem::exists(configFile()));
    EXPECT_EQ(settings.readString("S", "k", "d"), "d");
}

TEST_F(SettingsTest, StringListsRoundTrip)
{
    using List = Settings::StringList;
    Settings settings("Vendor", "Product");
    settings.load();
    // Separators and backslashes stand alone, at the end and next to each other, where an escape
    // could be misread as a split.
    const List cases[] = {
        {"a", "b;c"}, {"/music/a;b.X7U", "c:\\x\\"}, {"", ""}, {"a", ""}, {"\\;", ";"}, {"x"},
    };
    for (const List& items : cases) {
        settings.writeStrings("MRU", "k", items, ";");
        EXPECT_EQ(settings.readStrings("MRU", "k", ';'), items);
    }
    settings.writeStrings("MRU", "k", {"a", "b;c"}, ";");
    EXPECT_EQ(settings.readString("MRU", "k", ""), "a;b\\;c");

    // The empty list and a list of one empty item both store the empty text.
    for (const List& empty : {List{}, List{""}}) {
        settings.writeStrings("MRU", "k", empty, ";");
        // The default "x" would come back if the key were missing, so "" proves that it was
        // stored.
        EXPECT_EQ(settings.readString("MRU", "k", "x"), "");
        EXPECT_TRUE(settings.readStrings("MRU", "k", ';').empty());
    }
}

TEST_F(SettingsTest, HandWrittenListsSplitAtSeparators)
{
    using List = Settings::StringList;
    // A trailing separator adds an empty last item: "a;;b;" gives four items and ";" gives two.
    const struct
    {
        const char* text;
        List items;
    } cases[] = {
        {"a;b", {"a", "b"}},
        {"a;;b;", {"a", "", "b", ""}},
        {";", {"", ""}},
        {"C:\\dir\\x", {"C:\\dir\\x"}}, // a backslash before another letter stays
        {"tail\\", {"tail\\"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Settings::splitList(c.text, ';'), c.items) << c.text;
    // Empty text is the exception: it gives no items, not one empty item.
    EXPECT_TRUE(Settings::splitList("", ';').empty());
    // Missing key: empty list.
    Settings settings("Vendor", "Product");
    settings.load();
    EXPECT_TRUE(settings.readStrings("MRU", "none", ';').empty());
}
