// Stacked panels, their selection and keyboard focus, the piano and tab
// selectors of a panel, focus movement and lookups, on the fake device.
#include "core/XmlElement.h"
#include "editor/MidiCaptionCtrl.h"
#include "editor/MidiEdit.h"
#include "editor/MidiKnob.h"
#include "editor/PianoCtrl.h"
#include "tests/editor/ControlFixtures.h"
#include "ui/TabCtrl.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace {

// Loads panels from one XML description into a fake device and checks what they show, send and
// select. Tests of stacked panels go through makeTabs() and loadSection(), then call key and mouse
// handlers directly, with input.keys standing for the held modifiers. Tests of a single panel use
// makePanel() from the base fixture instead. Work that the controls post to the task queue happens
// in drain(), so several tests check the state both before and after it. The device, the window
// and the event log are shared with the base fixture.
class TabPanelTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The description is in place before a test loads a section. An xx in an address takes the
        // panel's index as a byte, while an xx in a title shows that index counted from one.
        device.xml().addString(descriptionXml(R"(
          <section name="Parts" title="Part" tab_count="16" iter_offsets="16">
            <section title="Part xx"><edit title="Lvl" address="31xx00" no_title="1"/>
              <knob title="Pan" address="31xx01"/></section>
          </section>
          <section name="Few" title="Few" tab_count="3">
            <section title="P xx"><knob title="Pan" address="32xx01"/></section>
          </section>
          <section name="Children" title="Kids" tab_margin="abc">
            <section title="One"><knob title="A" address="330001"/></section>
            <section title="Two"><knob title="B" address="330002"/></section>
          </section>
          <section name="Tabs" title="Part" tab_count="2">
            <section title="Part xx"><knob title="Common" address="34xx00" width="43"/>
              <knob title="Second" address="34xx01" width="34"/>
              <tab title="Osc"><knob title="Only0" address="34xx02" width="26"/></tab>
              <tab title="Filter"><knob title="Only1" address="34xx03" width="26"/></tab></section>
          </section>
          <section name="Piano" title="Key xx" type="DrumKey" iter="0">
            <edit title="Vol" address="31xx00"/><piano/>
          </section>
          <section name="Tabber" title="Elem xx" iter="0">
            <edit title="Vol" address="35xx00"/><tabber tabs="E1|E2|E3"/>
          </section>
          <section name="Focus"><label title="L"/><knob title="K1" address="360000"/>
            <knob title="K2" address="360001"/><label title="M"/><knob title="K3" address="360002"/>
            <panel section="Sub" iter="3"/></section>
          <section name="Sub" title="Sub"><edit title="Items" address="370000"/></section>
        )"));
    }
    TabPanel& makeTabs()
    {
        tabs = std::make_unique<TabPanel>(*window);
        tabs->device = &device;
        return *tabs;
    }
    void TearDown() override
    {
        // The panels hold a plain pointer to the device and were built on the window, so they go
        // before the base fixture is torn down.
        tabs.reset();
        ControlTest::TearDown();
    }
    static int address(Panel& panel, std::size_t k)
    {
        // The cast is unchecked: control k has to be a MidiEdit. knob() below differs, as it gives
        // null for a control of another kind.
        return static_cast<MidiEdit*>(panel.controls()[k])->info.param.address;
    }
    static MidiKnob* knob(Panel& panel, std::size_t k) { return dynamic_cast<MidiKnob*>(panel.controls()[k]); }

    std::unique_ptr<TabPanel> tabs;
};

TEST_F(TabPanelTest, StackedPanelsFromACountOrOnePerChild)
{
    TabPanel& t = makeTabs();
    ASSERT_TRUE(t.loadSection("Parts", Iter(), ""));
    ASSERT_EQ(t.panels.size(), 16u);
    // 2 + 16 = 18 = 0x12, which turns 31xx00 into 0x311200. The title leaves the offset out and
    // counts from one, hence "Part 3".
    EXPECT_EQ(address(*t.panels[2], 0), 0x311200) << "index 2 plus offset 16";
    EXPECT_EQ(t.panels[2]->title(), "Part 3");
    EXPECT_FLOAT_EQ(t.tabRoom, 1.0f);
    EXPECT_EQ(t.headerPanel->controls().size(), 2u) << "one header label per column";

    auto other = std::make_unique<TabPanel>(*window);
    other->device = &device;
    ASSERT_TRUE(other->loadSection("Kids", Iter(), "")) << "found by its title";
    // Without a tab_count there is one panel for each child section, here "One" and "Two".
    EXPECT_EQ(other->panels.size(), 2u);
    // The value falls to 0, not to the 1 that "Parts" gets by leaving the attribute out.
    EXPECT_FLOAT_EQ(other->tabRoom, 0.0f) << "a malformed tab_margin";
    EXPECT_FALSE(std::make_unique<TabPanel>(*window)->loadSection("Nowhere", Iter(), ""));
}

TEST_F(TabPanelTest, TabWidthsAndTheCaptionFollowTheTabs)
{
    TabPanel& t = makeTabs();
    ASSERT_TRUE(t.loadSection("Tabs", Iter(), ""));
    ASSERT_EQ(t.panels.size(), 2u);
    ASSERT_NE(t.tabCtrl, nullptr);
    const auto& c = t.panels[0]->controls();
    ASSERT_EQ(c.size(), 4u);
    // The expected tab widths below rest on these three widths, so a difference here ends the test
    // before they are compared.
    ASSERT_EQ(c[0]->widget()->defaultWidth(), 50);
    ASSERT_EQ(c[1]->widget()->defaultWidth(), 40);
    ASSERT_EQ(c[2]->widget()->defaultWidth(), 30);
    EXPECT_EQ(t.margins.left, 10);
    EXPECT_EQ(t.margins.right, 10);
    EXPECT_EQ(t.tabWidth(-1), 131);
    // Tab 0 adds 40 to the 131 above: the 30 of its knob "Only0" and 10 more.
    EXPECT_EQ(t.tabWidth(0), 171);
    EXPECT_EQ(t.title(), "Part - Osc");
    EXPECT_FALSE(c[3]->widget()->isVisible());

    input.keys = 2; // Alt
    // Digits count from one and tabs from zero, so Alt+2 selects tab 1.
    KeyEvent e = key('2');
    t.onKeyDown(e);
    EXPECT_TRUE(e.handled);
    EXPECT_EQ(t.tabCtrl->selectedTab(), 1);
    EXPECT_EQ(t.title(), "Part - Filter");
    EXPECT_TRUE(c[3]->widget()->isVisible());
    EXPECT_FALSE(c[2]->widget()->isVisible());
    EXPECT_FALSE(t.panels[1]->controls()[2]->widget()->isVisible()) << "every panel shows the same tab";
}

TEST_F(TabPanelTest, ControlDigitsAndArrowsMoveTheFocusBetweenPanels)
{
    TabPanel& t = makeTabs();
    ASSERT_TRUE(t.loadSection("Parts", Iter(), ""));
    // With nothing focused the list holds a single -1; it is not empty.
    EXPECT_EQ(t.currentPanels(), (qv::vector<int>{-1}));
    // The rows build on each other, since each starts from the focus the previous one left. With 1
    // held, a digit picks panel digit - 1, and '0' stands for ten, so panel 9. Adding Shift (1 + 4
    // = 5) adds ten: '3' gives 10 + 3 - 1 = 12, and '#' counts as the same key. Up on panel 0
    // stays there and is still handled.
    const struct
    {
        int keys;
        int key;
        int panel;
    } table[] = {
        {1, '0', 9}, {5, '#', 12}, {5, '3', 12}, {1, '1', 0}, {1, Key::Down, 1}, {1, Key::Up, 0}, {1, Key::Up, 0},
    };
    for (const auto& row : table) {
        input.keys = row.keys;
        KeyEvent e = key(row.key);
        t.onKeyDown(e);
        EXPECT_TRUE(e.handled) << row.key;
        EXPECT_EQ(t.focusedIndex(), row.panel) << row.key;
    }
    input.keys = 1;
    t.onKeyDown(key('9'));
    EXPECT_EQ(t.currentPanels(), (qv::vector<int>{8}));
    // The focus goes to the second control of panel 8, so that the move down can show that the
    // column is kept and not reset to the first control.
    knob(*t.panels[8], 1)->widget()->setFocused();
    t.onKeyDown(key(Key::Down));
    EXPECT_EQ(t.focusedIndex(), 9);
    EXPECT_EQ(t.panels[9]->selectedItemIndex(), 1) << "the focus keeps its column";
    KeyEvent plain = key('Q');
    t.onKeyDown(plain);
    EXPECT_FALSE(plain.handled);

    TabPanel few(*window);
    few.device = &device;
    ASSERT_TRUE(few.loadSection("Few", Iter(), ""));
    // The same keys gave panel 12 above, but here the highest index is 2.
    input.keys = 5;
    few.onKeyDown(key('#'));
    EXPECT_EQ(few.focusedIndex(), 2) << "clamped to the last panel";
    input.keys = 0;
}

TEST_F(TabPanelTest, ShiftClickSelectsARangeThatIsEditedTogether)
{
    TabPanel& t = makeTabs();
    ASSERT_TRUE(t.loadSection("Parts", Iter(), ""));
    // The focused panel is the anchor: the Shift click on the caption of panel 5 selects from here
    // up to there.
    knob(*t.panels[2], 1)->widget()->setFocused();
    ASSERT_EQ(t.focusedIndex(), 2);
    input.keys = 4; // Shift
    static_cast<MidiCaptionCtrl*>(t.panels[5]->caption)->onMouseDown(mouse(1, 2, 2));
    input.keys = 0;
    EXPECT_EQ(t.currentPanels(), (qv::vector<int>{2, 3, 4, 5}));

    MidiKnob* three = knob(*t.panels[3], 1);
    // Focusing a panel inside the selection keeps the range, as the change made here still reaches
    // panels 2, 4 and 5.
    three->widget()->setFocused();
    int signalled = 0;
    qv::scoped_connection c(t.panels[3]->valueChanged.connect([&](IMidiCtrl*, int, int) { ++signalled; }));
    three->changeValue(77);
    EXPECT_EQ(signalled, 1) << "the signal at once";
    EXPECT_NE(knob(*t.panels[2], 1)->value(), 77) << "the other panels only when the tasks run";
    // The change is passed on to the rest of the selection by queued tasks, which run here.
    drain();
    for (int k : {2, 4, 5})
        EXPECT_EQ(knob(*t.panels[std::size_t(k)], 1)->value(), 77) << k;
    // Panels 6 and 1 lie just outside the range on either side and keep their values.
    EXPECT_NE(knob(*t.panels[6], 1)->value(), 77);
    EXPECT_NE(knob(*t.panels[1], 1)->value(), 77);

    // A report posted before the tab panel goes is dropped.
    knob(*t.panels[4], 1)->widget()->setFocused();
    knob(*t.panels[4], 1)->changeValue(5);
    tabs.reset();
    // No expectation follows. The test is that the queue runs to its end although the panels
    // behind the posted report are gone.
    drain();
}

TEST_F(TabPanelTest, HitTestFindsPanelsAndTheSlotAfterTheLast)
{
    TabPanel& t = makeTabs();
    ASSERT_TRUE(t.loadSection("Few", Iter(), ""));
    // The panels need a layout before their rectangles can be used for hit tests.
    t.setRect({0, 0, float(t.defaultWidth()), float(t.defaultHeight())});
    const ui::Rect last = t.panels[2]->rect();
    ASSERT_GT(last.height, 0);
    EXPECT_EQ(t.hitTest({last.x + 4, last.y + 2}).first, 2);
    // Just below panel 2 the result is 3, one past the last valid index, so a caller must not use
    // it on panels unchecked. Further down it is -1.
    EXPECT_EQ(t.hitTest({last.x + 4, last.y + last.height + 4}).first, 3);
    EXPECT_EQ(t.hitTest({last.x + 4, last.y + 3 * last.height + 40}).first, -1);
}

TEST_F(TabPanelTest, TabClickWithTheSecondButtonPostsTheMenu)
{
    TabPanel& t = makeTabs();
    ASSERT_TRUE(t.loadSection("Tabs", Iter(), ""));
    t.onTabClicked(2);
    // The click only posts the menu; the event appears once the queue has run.
    EXPECT_TRUE(app.events.empty());
    drain();
    EXPECT_EQ(app.events, (std::vector<std::string>{"tab menu 0"}));
    EXPECT_EQ(t.focusedIndex(), 0) << "the first panel takes the focus";
}

TEST_F(TabPanelTest, PianoSelectorPicksTheLastIndex)
{
    device.connectModel("Zodover");
    FakePanel& panel = makePanel();
    ASSERT_TRUE(panel.loadSection("Piano", Iter(), ""));
    auto* piano = dynamic_cast<PianoCtrl*>(panel.selector);
    ASSERT_NE(piano, nullptr);
    // Key 24 stands for index 0, so a key's index is its number minus 24.
    EXPECT_EQ(piano->piano.keyData(24, 0), 1);
    const std::string before = panel.title();
    EXPECT_EQ(before, "Key 1 - Drum Key C0");
    app.events.clear();
    // Key 100 lies above the range, so title, address and event log all have to stay as they were.
    panel.onPianoKey(100);
    EXPECT_EQ(panel.title(), before);
    EXPECT_EQ(address(panel, 1), 0x310000) << "no change outside 24..96";
    EXPECT_TRUE(app.events.empty());

    // 31 - 24 = 7, which gives address 0x310700 and, counted from one, "Key 8". The mark on the
    // piano moves from key 24 to key 31, and the new address is requested once.
    panel.onPianoKey(31);
    EXPECT_EQ(panel.iter.indices.back(), 7);
    EXPECT_EQ(address(panel, 1), 0x310700);
    EXPECT_EQ(panel.title(), "Key 8 - Drum Key G0");
    EXPECT_EQ(piano->piano.keyData(31, 0), 1);
    EXPECT_EQ(piano->piano.keyData(24, 0), 0);
    EXPECT_EQ(app.events, (std::vector<std::string>{"receive"}));
    EXPECT_EQ(requestedAddresses(device), (std::vector<int>{0x310700}));
}

TEST_F(TabPanelTest, TabSelectorPicksTheLastIndex)
{
    device.connectModel("Zodover");
    FakePanel& panel = makePanel();
    ASSERT_TRUE(panel.loadSection("Tabber", Iter(), ""));
    auto* strip = dynamic_cast<ui::TabCtrl*>(panel.selector);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->selectedTab(), 0);
    app.events.clear();
    // Tab 2 becomes the last index, so 35xx00 turns into 0x350200 and the title into "Elem 3". The
    // queue is run before the checks.
    strip->selectTab(2);
    drain();
    EXPECT_EQ(address(panel, 1), 0x350200);
    EXPECT_EQ(panel.title(), "Elem 3");
    EXPECT_EQ(app.events, (std::vector<std::string>{"receive"}));
    EXPECT_EQ(requestedAddresses(device), (std::vector<int>{0x350200}));
}

TEST_F(TabPanelTest, FocusMovesSkipLabelsAndLookupsFindChildPanels)
{
    FakePanel& panel = makePanel();
    ASSERT_TRUE(panel.loadSection("Focus", Iter(), ""));
    const auto& c = panel.controls();
    // The controls are L, K1, K2, M and K3 at 0 to 4, so the knobs are at 1, 2 and 4.
    EXPECT_EQ(panel.selectFirstItem(0, 0), 1) << "labels are no tab stops";
    EXPECT_EQ(panel.selectedItemIndex(), 1);
    EXPECT_TRUE(panel.hasFocus());
    panel.nextControl(true);
    EXPECT_EQ(panel.selectedItemIndex(), 2);
    panel.nextControl(true);
    EXPECT_EQ(panel.selectedItemIndex(), 4);
    panel.nextControl(true);
    EXPECT_EQ(panel.selectedItemIndex(), 4) << "no wrapping";
    // Starting at 5, past K3, the search begins again at the front and finds K1.
    EXPECT_EQ(panel.selectFirstItem(5, 0), 1) << "wraps once";
    EXPECT_EQ(panel.selectLastItem(), 4);
    // A disabled control is passed over like a label, which leaves K2 as the last stop.
    c[4]->widget()->setEnabled(false);
    EXPECT_EQ(panel.selectLastItem(), 2);

    ASSERT_EQ(panel.childPanels.size(), 1u);
    // A child panel's full name is its section and its iter joined by a bar. getPanel() wants the
    // whole name, getPanelStartingWith() a prefix.
    EXPECT_EQ(panel.getPanel("Sub|3"), panel.childPanels[0]);
    EXPECT_EQ(panel.getPanel("Sub"), nullptr);
    EXPECT_EQ(panel.getPanelStartingWith("Sub"), panel.childPanels[0]);
    EXPECT_EQ(panel.getPanelStartingWith("X"), nullptr);
}

TEST_F(TabPanelTest, AddressItemsGiveEditFieldsTheirTables)
{
    device.setTable("WAVES", std::vector<std::string>{"Sine", "Saw", "Square"});
    FakePanel& panel = makePanel();
    ASSERT_TRUE(panel.loadSection("Sub", Iter(), ""));
    auto* edit = dynamic_cast<MidiEdit*>(panel.itemFromTitle("Items", 2, 0));
    ASSERT_NE(edit, nullptr);
    // The field now answers to 0x370000 + 2, so the first call below finds no match and the second
    // does.
    edit->info.param.addressOffset = 2;
    panel.setAddressItems(0x370000, "WAVES");
    EXPECT_EQ(edit->info.param.table, nullptr) << "the address without the offset";
    panel.setAddressItems(0x370002, "WAVES");
    ASSERT_NE(edit->info.param.table, nullptr);
    // Three items have the indices 0 to 2.
    EXPECT_EQ(edit->info.param.max, 2);
}

} // namespace
