// The value menu's model: items, submenus from parent paths, checks,
// colours, the application's veto, and getValue with a scripted pop-up.
#include "core/StringUtils.h"
#include "editor/ParamMenu.h"
#include "midi/MidiApp.h"
#include "tests/editor/MenuOutline.h"
#include "tests/support/FakeMidiDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using menutest::outline;
using testsupport::FakeMidiDevice;

namespace {

// Both ends belong to the range: 0 to 127 gives 128 items in the first test, and a max below min
// gives none. The other fields keep their defaults until a test sets them.
ParamInfo range(int min, int max)
{
    ParamInfo p;
    p.min = min;
    p.max = max;
    return p;
}

// Parent paths 'A', 'A|B' and none, then 'A' and 'A|B' again.
ParamInfo pathTable(FakeMidiDevice& device)
{
    // The range covers the five rows, so a value is a row index. The data numbers 10 to 14 match
    // no index, which makes a mix-up of value and data show.
    ParamInfo p = range(0, 4);
    p.table = &device.setTable("Paths", {TableData(10, "a1", "A"), TableData(11, "b1", "A|B"), TableData(12, "top", ""),
                                         TableData(13, "a2", "A"), TableData(14, "b2", "A|B")});
    return p;
}

} // namespace

TEST(ParamMenuModel, EveryValueWithoutATable)
{
    ParamInfo p = range(0, 127);
    // The offset moves the shown number only: value 70 reads as 70 - 64 = +6, while the item still
    // carries 70.
    p.offset = -64;
    p.prefix = "Pan";
    p.metric = "%";
    ParamMenu menu;
    menu.init(p, 70);
    // This has to be an ASSERT, because the loop indexes all 128 items.
    ASSERT_EQ(menu.items().size(), 128u);
    for (int v = 0; v < 128; ++v) {
        ui::Command* c = menu.items()[std::size_t(v)]->command();
        EXPECT_EQ(dynamic_cast<ui::Menu*>(menu.items()[std::size_t(v)].get()), nullptr);
        EXPECT_EQ(c->title(), p.displayValue(v));
        EXPECT_EQ(std::get<int>(c->data), v);
        EXPECT_TRUE(c->isCheckable());
        EXPECT_TRUE(c->isEnabled());
        EXPECT_EQ(c->isChecked(), v == 70) << v;
    }
    EXPECT_EQ(menu.items()[70]->command()->title(), "Pan +6%");
    EXPECT_EQ(menu.info.prefix, "Pan") << "the menu lists its own copy";
}

TEST(ParamMenuModel, ParentPathsBecomeNestedSubmenus)
{
    FakeMidiDevice device;
    ParamInfo p = pathTable(device);
    ParamMenu none;
    none.init(p, -1);
    // Braces hold a submenu's items and a star marks a check. Row 4 joins the B made for row 1,
    // although "top" came in between, and B stays ahead of a2 because row 1 created it first.
    EXPECT_EQ(outline(none), "A{a1,B{b1,b2},a2},top");

    ParamMenu inB;
    inB.init(p, 1);
    EXPECT_EQ(outline(inB), "A*{a1,B*{b1*,b2},a2},top") << "the path to the current value is checked";

    ParamMenu inA;
    inA.init(p, 3);
    // Submenu A exists since row 0, but gets its check only when row 3 is added to it.
    EXPECT_EQ(outline(inA), "A*{a1,B{b1,b2},a2*},top") << "a reused submenu is checked later";

    // The values of the items, not their data.
    std::vector<int> values;
    for (ui::Command* c : menutest::commands(none, false))
        values.push_back(std::get<int>(c->data));
    // The order is that of the outline, depth first: a1 is 0, b1 is 1, b2 is 4, a2 is 3 and top is
    // 2.
    EXPECT_EQ(values, (std::vector<int>{0, 1, 4, 3, 2}));
}

TEST(ParamMenuModel, OrdinaryItemOfTheSameTitleIsNoSubmenu)
{
    FakeMidiDevice device;
    ParamInfo p = range(0, 1);
    // Row 0 is a plain item called A and row 1 names A as its parent. The search for a parent must
    // match submenus only, since a plain item cannot take x.
    p.table = &device.setTable("Clash", {TableData(0, "A", ""), TableData(1, "x", "A")});
    ParamMenu menu;
    menu.init(p, -1);
    EXPECT_EQ(outline(menu), "A,A{x}");
}

TEST(ParamMenuModel, AmpersandsShowOnce)
{
    FakeMidiDevice device;
    ParamInfo p = range(0, 1);
    p.table = &device.setTable("Styles", {TableData(0, "Rock & Roll", "R&B"), TableData(1, "Jazz", "")});
    ParamMenu menu;
    menu.init(p, -1);
    // A doubled ampersand is drawn as one, while a single one would mark a mnemonic. Submenu
    // titles and item titles both need the doubling.
    EXPECT_EQ(outline(menu), "R&&B{Rock && Roll},Jazz");
}

TEST(ParamMenuModel, NothingCheckedForNoOrAnOutsideValue)
{
    FakeMidiDevice device;
    // -1 means no current value, 5 is one past the last row and 200 is far outside.
    for (const int current : {-1, 5, 200}) {
        ParamMenu menu;
        ParamInfo p = pathTable(device);
        menu.init(p, current);
        EXPECT_EQ(menutest::checkedCount(menu), 0) << current;
    }
}

TEST(ParamMenuModel, ColoursForItemsOnly)
{
    FakeMidiDevice device;
    ParamInfo p = range(0, 2);
    p.table = &device.setTable("Colours", {TableData(0, "Red", "Warm"), TableData(1, "Navy", ""),
                                           TableData(2, "Gold", "Warm")});
    p.color_provider = "Named";
    ParamMenu menu;
    menu.init(p, -1);
    EXPECT_EQ(outline(menu), "Warm{Red,Gold},Navy");
    for (const auto& item : menu.items()) {
        if (auto* sub = dynamic_cast<ui::Menu*>(item.get())) {
            EXPECT_FALSE(sub->command()->colorFunction());
            // The function is called further down, so it must be present before the test goes on.
            ASSERT_TRUE(sub->items()[0]->command()->colorFunction());
        }
    }
    const auto& red = dynamic_cast<ui::Menu&>(*menu.items()[0]).items()[0]->command()->colorFunction();
    const Color c = red("Red");
    EXPECT_EQ(c.red(), 255);
    EXPECT_EQ(c.green(), 0);
    EXPECT_EQ(c.blue(), 0);

    ParamMenu plain;
    p.color_provider.clear();
    plain.init(p, -1);
    for (ui::Command* cmd : menutest::commands(plain))
        EXPECT_FALSE(cmd->colorFunction());
}

TEST(ParamMenuModel, EmptyRangesAndMissingItems)
{
    ParamMenu empty;
    ParamInfo reversed = range(5, 4);
    empty.init(reversed, 5);
    EXPECT_TRUE(empty.items().empty());

    FakeMidiDevice device;
    // Only values 0, 1 and 2 have a table entry. The other five of the eight values get no item,
    // and the menu does not fail on them.
    ParamInfo wide = range(-2, 5);
    wide.table = &device.setTable("Three", std::vector<std::string>{"x", "y", "z"});
    ParamMenu three;
    three.init(wide, 2);
    EXPECT_EQ(outline(three), "x,y,z*");
}

TEST(ParamMenuModel, TheApplicationMayLeaveItemsOut)
{
    class Picky : public MidiApp
    {
    public:
        // The names are the parent path followed by the item's own title, so back() is the title.
        // Returning false leaves the item out.
        bool canAppendParamMenu(ParamMenu* menu, const qv::vector<std::string>& names) override
        {
            asked.push_back(menu);
            seen.push_back(qx<char>::join(names, "/"));
            return names.back() != "b1" && names.back() != "top";
        }
        std::vector<ParamMenu*> asked;
        std::vector<std::string> seen;
    };
    FakeMidiDevice device;
    ParamInfo p = pathTable(device);
    ParamMenu menu;
    {
        // The application is not passed to init; it is asked because it is alive while the menu is
        // built.
        Picky app;
        menu.init(p, -1);
        EXPECT_EQ(app.seen, (std::vector<std::string>{"A/a1", "A/B/b1", "top", "A/a2", "A/B/b2"}));
        EXPECT_EQ(app.asked, std::vector<ParamMenu*>(5, &menu));
    }
    // A submenu is made only once an item for it is accepted. With b1 refused, B first appears for
    // b2, after a2, and not before it as in the full menu.
    EXPECT_EQ(outline(menu), "A{a1,a2,B{b2}}");
}

TEST(ParamMenuModel, PathAndBaseOfLoadParam)
{
    ParamInfo p = range(0, 2);
    ParamMenu menu;
    // With base 100, the current number 101 is value 1, so the second item is checked, and its
    // data is 100 + 1.
    menu.loadParam({"Group"}, 100, p, 101);
    EXPECT_EQ(outline(menu), "Group{0},1*,2") << "the path goes to the first item only";
    EXPECT_EQ(std::get<int>(menutest::commands(menu, false)[1]->data), 101);
}

TEST(ParamMenuGetValue, ReturnsTheChosenValueAndDestroysTheMenu)
{
    FakeMidiDevice device;
    ParamInfo p = pathTable(device);
    // The counters cover the whole process, so the test compares with their level before the call
    // and not with zero.
    const int menusBefore = LeakDetector<ui::Menu>::counter.load();
    const int commandsBefore = LeakDetector<ui::Command>::counter.load();
    int menusShown = 0;
    std::string shown;
    {
        menutest::ScriptedMenus script("b2", [&](ui::Menu& m) {
            // Counted inside the script, while the menu is still open: the root, A and B make
            // three.
            menusShown = LeakDetector<ui::Menu>::counter.load() - menusBefore;
            shown = outline(m);
        });
        EXPECT_EQ(ParamMenu::getValue({10, 10}, p, 0), 4);
        EXPECT_EQ(script.execs, 1);
    }
    EXPECT_EQ(shown, "A*{a1*,B{b1,b2},a2},top");
    EXPECT_EQ(menusShown, 3);
    EXPECT_EQ(LeakDetector<ui::Menu>::counter.load(), menusBefore);
    EXPECT_EQ(LeakDetector<ui::Command>::counter.load(), commandsBefore);

    {
        // Without a title to choose, the script dismisses the menu. That gives -1, the same result
        // as an empty range.
        menutest::ScriptedMenus dismiss(std::nullopt);
        EXPECT_EQ(ParamMenu::getValue({10, 10}, p, 0), -1);
        ParamInfo none = range(1, 0);
        EXPECT_EQ(ParamMenu::getValue({10, 10}, none, 0), -1);
    }
    EXPECT_EQ(LeakDetector<ui::Menu>::counter.load(), menusBefore);
}
