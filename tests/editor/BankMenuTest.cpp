// The patch menu's model by bank and by category, and getPatch with a
// scripted pop-up.
#include "editor/BankMenu.h"
#include "core/NumberText.h"
#include "midi/DeviceBank.h"
#include "tests/editor/MenuOutline.h"
#include "tests/support/FakeMidiDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using menutest::outline;
using testsupport::FakeMidiDevice;

namespace {

// Appends the index to the stem, counting from 0, so numbered("Voice ", 128) runs from "Voice 0"
// to "Voice 127". The menus count programs from 1, so the name ending in 2 stands beside "003".
std::vector<std::string> numbered(const std::string& stem, int count)
{
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k)
        names.push_back(stem + std::to_string(k));
    return names;
}

// Program texts "001" ... as the instrument counts.
class BankMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Program numbers start at 0 and the shown text at 1: program 4 gives "005", and program
        // 255 still fits the three digits as "256". A test may replace this hook before it loads a
        // menu.
        device.programText = [](Patch p) { return qv::itos_width(p.program() + 1, 3); };
    }
    FakeMidiDevice device;
    // Googletest builds a new fixture for each test, so banks added in one test do not reach the
    // next.
    BankSet set;
};

} // namespace

TEST_F(BankMenuTest, OneBankListsItsProgramsDirectly)
{
    device.addBank(set, 0x3F00, "User 1", numbered("Voice ", 128));
    BankMenu menu;
    // A patch holds the bank above its low byte and the program in that byte. 0x3F0005 is program
    // 5 of bank 0x3F00, which is why k == 5 alone carries the check mark below.
    menu.loadByBank(device, Patch(0x3F0005), set);
    ASSERT_EQ(menu.items().size(), 128u);
    for (std::size_t k = 0; k < 128; ++k) {
        ui::Command* c = menu.items()[k]->command();
        // A submenu entry is itself a ui::Menu, so the null cast shows that a lone bank adds no
        // submenu level.
        EXPECT_EQ(dynamic_cast<ui::Menu*>(menu.items()[k].get()), nullptr);
        EXPECT_EQ(std::get<int>(c->data), int(0x3F0000 + k));
        EXPECT_EQ(c->isChecked(), k == 5) << k;
    }
    EXPECT_EQ(menu.items()[2]->command()->title(), "003  Voice 2");
}

TEST_F(BankMenuTest, TwoBanksGiveTwoSubmenus)
{
    device.addBank(set, 0x3F00, "User 1", {"a", "b"});
    device.addBank(set, 0x3F01, "User 2", {"c", "d"});
    struct Case
    {
        // Read as bank, then program: 0x3F0101 is program 1 of bank 0x3F01, so both "User 2" and
        // its second item "d" are marked.
        uint32_t current;
        const char* outline;
    };
    const Case cases[] = {
        {0x3F0101, "User 1{001  a,002  b},User 2*{001  c,002  d*}"},
        {0x3F0000, "User 1*{001  a*,002  b},User 2{001  c,002  d}"},
        {0x3F0105, "User 1,User 2*"},  // the bank is current, no program is
        {0x3F8101, "User 1,User 2"},   // bit 7 set in the bank's LSB
        {0x3F0181, "User 1,User 2"},   // bit 7 set in the program
        {Patch::none, "User 1,User 2"},
    };
    for (const Case& c : cases) {
        BankMenu menu;
        menu.loadByBank(device, Patch(c.current), set);
        // Collects the top level alone, with a star behind a checked title, for the cases that
        // state no submenu contents.
        std::string shallow;
        for (const auto& item : menu.items())
            shallow += (shallow.empty() ? "" : ",") + item->command()->title() + (item->command()->isChecked() ? "*" : "");
        // A brace in the expected text selects the full outline; without one the titles and marks
        // of the top level are compared.
        if (std::string(c.outline).find('{') != std::string::npos) {
            EXPECT_EQ(outline(menu), c.outline) << std::hex << c.current;
        } else {
            EXPECT_EQ(shallow, c.outline) << std::hex << c.current;
        }
    }
}

TEST_F(BankMenuTest, GroupPathsNestTheBanks)
{
    device.addBank(set, 0x3F00, "User 1", {"a"}, "User");
    device.addBank(set, 0x3F01, "User 2", {"b"}, "User");
    // The bar in a group path separates levels, so this bank sits in Factory inside Preset.
    // "Loose" gets no path and stays at the top level.
    device.addBank(set, 0x4000, "Bank F", {"c"}, "Preset|Factory");
    device.addBank(set, 0x4100, "Loose", {"d"});
    BankMenu menu;
    // The current patch is program 0 of bank 0x4000. Its mark has to appear on the item and on the
    // three menus around it, so that the user can follow the marks down.
    menu.loadByBank(device, Patch(0x400000), set);
    EXPECT_EQ(outline(menu), "User{User 1{001  a},User 2{001  b}},Preset*{Factory*{Bank F*{001  c*}}},Loose{001  d}");
}

TEST_F(BankMenuTest, AmpersandsShowOnceInBothLayouts)
{
    // The second name has a colon, so it also gets a place in the category layout. The first has
    // none and shows up by bank only.
    device.addBank(set, 0x3F00, "User 1", {"Rock & Roll", "Keys:R&B"});
    BankMenu byBank;
    byBank.loadByBank(device, Patch(), set);
    EXPECT_EQ(outline(byBank), "001  Rock && Roll,002  Keys:R&&B");
    BankMenu byCategory;
    byCategory.loadByCategory(device, Patch(), set, "");
    EXPECT_EQ(outline(byCategory), "Keys{User 1:002 Keys:R&&B}");
}

TEST_F(BankMenuTest, NameProviderReplacesTheBanksNames)
{
    device.addBank(set, 0x3F00, "User 1", {"a", "b"});
    BankMenu menu;
    // The provider has to be set before the load, which builds the titles. It receives the program
    // counted from 0, hence "P0" beside "001".
    menu.nameProvider = [](Patch p) { return "P" + std::to_string(p.program()); };
    menu.loadByBank(device, Patch(), set);
    EXPECT_EQ(outline(menu), "001  P0,002  P1");
}

TEST_F(BankMenuTest, ItemTextsByBankAndByCategory)
{
    device.addBank(set, 0x3F00, "Bank 1", {"x"});
    // With "Bank 1" present this bank becomes a submenu. The reference is kept so that a name can
    // be changed between two loads.
    DeviceBank& bank = device.addBank(set, 0x3F01, "Bank 2", {"a", "b", "Grand Piano"});
    BankMenu byBank;
    byBank.loadByBank(device, Patch(), set);
    // Casting to a reference throws std::bad_cast if the second entry is not a submenu, which
    // fails the test at once.
    const auto& bank2 = dynamic_cast<ui::Menu&>(*byBank.items()[1]);
    EXPECT_EQ(bank2.items()[2]->command()->title(), "003  Grand Piano");

    // The next load has to pick up the new name. The part before the colon becomes the menu title,
    // while the item keeps the full name after bank and program.
    bank.names[2] = "Piano:Grand";
    BankMenu byCategory;
    byCategory.loadByCategory(device, Patch(0x3F0102), set, "");
    EXPECT_EQ(outline(byCategory), "Piano*{Bank 2:003 Piano:Grand*}");

    // Without a program text the blank after it goes too: "Bank 2:Piano:Grand".
    device.programText = [](Patch) { return std::string(); };
    BankMenu bare;
    bare.loadByCategory(device, Patch(), set, "");
    EXPECT_EQ(outline(bare), "Piano{Bank 2:Piano:Grand}");
}

TEST_F(BankMenuTest, NamesWithoutACategoryGiveNoItem)
{
    // The category is the text before the first colon, so "A:B:C" belongs to A. A name without a
    // colon or with nothing before it is left out, while "Z:" counts. The items left keep their
    // own program numbers, 003 and 005.
    device.addBank(set, 0x3F00, "B", {":X", "Plain", "A:B:C", ":", "Z:"});
    BankMenu menu;
    menu.loadByCategory(device, Patch(), set, "");
    EXPECT_EQ(outline(menu), "A{B:003 A:B:C},Z{B:005 Z:}");
}

TEST_F(BankMenuTest, CategoriesFollowTheOrderTable)
{
    device.addBank(set, 0x3F00, "B1", {"Pad:1", "Bass:1", "Lead:1", "Pad:2", "Odd:1"});
    device.addBank(set, 0x3F01, "B2", {"Bass:2", "Lead:2", "Pad:3"});
    // Sorting by value gives Odd 0, Bass 1, Pad 3, Lead 9. If the first entry for Lead counted,
    // its 2 would put it ahead of Pad.
    device.setTable("Order", {TableData(3, "Pad", ""), TableData(1, "Bass", ""), TableData(2, "Lead", ""),
                              TableData(9, "Lead", "")});
    BankMenu ordered;
    ordered.loadByCategory(device, Patch(), set, "Order");
    // Odd is not in the table (0); a repeated name takes its last value.
    EXPECT_EQ(outline(ordered), "Odd{B1:005 Odd:1},Bass{B1:002 Bass:1,B2:001 Bass:2},Pad{B1:001 Pad:1,B1:004 Pad:2,"
                                "B2:003 Pad:3},Lead{B1:003 Lead:1,B2:002 Lead:2}");

    BankMenu firstSeen;
    firstSeen.loadByCategory(device, Patch(), set, "");
    // Here the categories stand in the order in which the banks first mention them. Inside a
    // category the items follow bank and program order.
    EXPECT_EQ(outline(firstSeen), "Pad{B1:001 Pad:1,B1:004 Pad:2,B2:003 Pad:3},Bass{B1:002 Bass:1,B2:001 Bass:2},"
                                  "Lead{B1:003 Lead:1,B2:002 Lead:2},Odd{B1:005 Odd:1}");

    // A table that exists but has no rows must leave the first-seen order as it is.
    device.setTable("Nothing", std::vector<std::string>{});
    BankMenu emptyTable;
    emptyTable.loadByCategory(device, Patch(), set, "Nothing");
    EXPECT_EQ(outline(emptyTable), outline(firstSeen));
}

TEST_F(BankMenuTest, AtMost256ProgramsPerBank)
{
    // The program takes one byte of the patch, so index 255 gives 0x3F00FF and index 256 would run
    // into the bank number.
    device.addBank(set, 0x3F00, "Big", numbered("n", 300));
    BankMenu byBank;
    byBank.loadByBank(device, Patch(), set);
    ASSERT_EQ(byBank.items().size(), 256u);
    EXPECT_EQ(std::get<int>(byBank.items()[255]->command()->data), 0x3F00FF);

    // A separate set keeps "Big" out of the category menu, so the one category comes from "Cats"
    // alone.
    BankSet categories;
    device.addBank(categories, 0x3F01, "Cats", [] {
        std::vector<std::string> names;
        for (int k = 0; k < 300; ++k)
            names.push_back("C:" + std::to_string(k));
        return names;
    }());
    BankMenu byCategory;
    byCategory.loadByCategory(device, Patch(), categories, "");
    ASSERT_EQ(byCategory.items().size(), 1u);
    const auto& c = dynamic_cast<ui::Menu&>(*byCategory.items()[0]);
    ASSERT_EQ(c.items().size(), 256u);
    EXPECT_EQ(c.items()[255]->command()->title(), "Cats:256 C:255");
}

TEST_F(BankMenuTest, EmptySetGivesAnEmptyMenu)
{
    BankMenu byBank;
    // Patch 0 names a program that the set does not hold; the load must cope with that and add
    // nothing.
    byBank.loadByBank(device, Patch(0), set);
    EXPECT_TRUE(byBank.items().empty());
    BankMenu byCategory;
    byCategory.loadByCategory(device, Patch(0), set, "");
    EXPECT_TRUE(byCategory.items().empty());
}

TEST_F(BankMenuTest, GetPatchReturnsTheChoiceAndDestroysTheMenu)
{
    device.addBank(set, 0x3F00, "User 1", {"a", "b"});
    device.addBank(set, 0x3F01, "User 2", {"Pad:c", "d"});
    // Counts taken before any menu exists. Equal counts at the end show that getPatch left no menu
    // or command behind, whether an item was chosen or the menu dismissed.
    const int menusBefore = LeakDetector<ui::Menu>::counter.load();
    const int commandsBefore = LeakDetector<ui::Command>::counter.load();
    std::string shown;
    {
        // The script picks the item with this title and hands over the menu while it is open. The
        // outline is copied to a string because the menu is gone once getPatch returns.
        menutest::ScriptedMenus script("002  b", [&](ui::Menu& m) { shown = outline(m); });
        bool asked = false;
        // The provider knows the names of bank 0x3F00 and answers "?" for others, so the "?" items
        // under "User 2" prove that its answers replace the stored names "Pad:c" and "d".
        const Patch chosen = BankMenu::getPatch({5, 5}, device, set, Patch(0x3F0100), false, "", [&](Patch p) {
            asked = true;
            return p.bank() == 0x3F00 ? std::string(p.program() == 0 ? "a" : "b") : std::string("?");
        });
        EXPECT_EQ(chosen, Patch(0x3F0001));
        EXPECT_TRUE(asked);
    }
    EXPECT_EQ(shown, "User 1{001  a,002  b},User 2*{001  ?*,002  ?}");
    {
        menutest::ScriptedMenus script("User 2:001 Pad:c", [&](ui::Menu& m) { shown = outline(m); });
        EXPECT_EQ(BankMenu::getPatch({5, 5}, device, set, Patch(), true, "", {}), Patch(0x3F0100));
    }
    EXPECT_EQ(shown, "Pad{User 2:001 Pad:c}");
    {
        // With no title to pick the script dismisses the menu, and getPatch must then return the
        // value 0xFFFFFF.
        menutest::ScriptedMenus dismiss(std::nullopt);
        EXPECT_EQ(BankMenu::getPatch({5, 5}, device, set, Patch(), false, "", {}).value, 0xFFFFFFu);
    }
    EXPECT_EQ(LeakDetector<ui::Menu>::counter.load(), menusBefore);
    EXPECT_EQ(LeakDetector<ui::Command>::counter.load(), commandsBefore);
}
