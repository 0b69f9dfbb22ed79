/*
 * Drives a tab control through layout, painting, mouse, wheel, keys and renaming, and compares the
 * results with exact numbers. Text widths come from a fixed measuring backend that is swapped in
 * for each test, so positions do not depend on installed fonts. Layout follows setRect, but hit
 * testing works on outlines that exist only after a draw, so mouse tests paint first. Selection
 * changes are watched through signals, and renames are only reported: the tab keeps its text until
 * its owner changes it.
 */
#include "tests/ui/WidgetFixture.h"

#include "ui/InlineEdit.h"
#include "ui/TabCtrl.h"
#include "ui/TextMeasure.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace {

// Every text is `width` pixels wide, or 200 when it starts with "long".
struct FixedMetrics
{
    // Installs the measuring backend for the lifetime of the object. The lambda copies `width`,
    // because the backend outlives this constructor call, and the backend it displaced is kept for
    // the destructor to put back.
    explicit FixedMetrics(float width)
    {
        ui::TextMeasureBackend b;
        b.textWidth = [width](const ui::Font&, std::string_view t) {
            return t.rfind("long", 0) == 0 ? 200.0f : width;
        };
        b.fontHeight = [](const ui::Font&) { return 15; };
        previous = ui::SetTextMeasureBackend(std::move(b));
    }
    ~FixedMetrics() { ui::SetTextMeasureBackend(std::move(previous)); }
    ui::TextMeasureBackend previous;
};

class TabCtrlTest : public WidgetFixture
{
protected:
    // Draws into a throwaway painter. Only the side effect counts: drawing gives the tabs the
    // outlines that hitTest needs.
    void paint(ui::TabCtrl& tabs)
    {
        themetest::TracePainter p;
        tabs.draw(p, tabs.rect().size().toLocalRect());
    }
    // As a member it is in place before the test body builds its first control, and it is removed
    // before the base fixture goes.
    FixedMetrics metrics{30};
};

} // namespace

TEST_F(TabCtrlTest, TabsArePlacedOverlappingAndShrunkToFit)
{
    ui::TabCtrl tabs(ui::TabCtrl::Bottom, *window);
    tabs.addTabs({"a", "b", "c"});
    tabs.setRect({0, 0, 400, 28});
    EXPECT_EQ(tabs.tab(0).place, (ui::Rect{0, 0, 62, 28}));
    // Neighbours overlap by 3: each tab starts 62 - 3 = 59 after the one before it.
    EXPECT_EQ(tabs.tab(1).place, (ui::Rect{59, 0, 62, 28}));
    EXPECT_EQ(tabs.tab(2).place, (ui::Rect{118, 0, 62, 28}));

    tabs.setRect({0, 0, 150, 28});
    // Three full tabs would reach 118 + 62 = 180, so all shrink alike to 51 with the overlap of 3
    // kept. The last one ends at 96 + 51 = 147, inside the 150.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs.tab(i).place.x, 48.0f * float(i));
        EXPECT_EQ(tabs.tab(i).place.width, 51.0f);
    }

    tabs.setTabText(0, "long text");
    tabs.setRect({0, 0, 800, 28});
    EXPECT_EQ(tabs.tab(0).place.width, 174.0f); // text capped at 150
}

TEST_F(TabCtrlTest, OffsetMovesTheFirstTab)
{
    ui::TabCtrl tabs(ui::TabCtrl::Bottom, *window);
    tabs.addTabs({"a", "b"});
    tabs.setOffset(10);
    tabs.setRect({0, 0, 400, 28});
    EXPECT_EQ(tabs.tab(0).place.x, 10.0f);
    // The offset shifts the whole row: 10 + 59 = 69.
    EXPECT_EQ(tabs.tab(1).place.x, 69.0f);
}

TEST_F(TabCtrlTest, HitTestFollowsTheDrawnOutlineAndPrefersTheSelectedTab)
{
    ui::TabCtrl tabs(ui::TabCtrl::Bottom, *window);
    tabs.addTabs({"a", "b"});
    tabs.setRect({0, 0, 400, 28});
    EXPECT_EQ(tabs.hitTest({30, 20}), -1); // not drawn yet
    paint(tabs);
    EXPECT_EQ(tabs.hitTest({30, 20}), 0);
    EXPECT_EQ(tabs.hitTest({1, 1}), -1); // inside the rectangle, outside the shape

    int selections = 0;
    tabs.tabSelected.connect([&] { ++selections; });
    tabs.onMouseDown(mouse(1, 1, 1));
    EXPECT_EQ(tabs.selectedTab(), -1);

    // The selected tab is drawn wider and over its neighbours.
    for (int selected : {0, 1}) {
        tabs.selectTab(selected);
        paint(tabs);
        // Tab 0 spans 0 to 62 and tab 1 starts at 59. With tab 0 selected, x = 62 is past its
        // rectangle but still hits it. With tab 1 selected, x = 60 lies in both rectangles and the
        // selected one wins.
        const float overlapX = selected == 0 ? 62 : 60;
        EXPECT_EQ(tabs.hitTest({overlapX, 20}), selected) << selected;
    }
    // Both come from selectTab, which signals too; the press at (1, 1) hit no tab and added none.
    EXPECT_EQ(selections, 2);

    std::vector<int> clicks;
    tabs.tabClicked.connect([&](int b) { clicks.push_back(b); });
    tabs.onMouseDown(mouse(1, 30, 20));
    EXPECT_EQ(tabs.selectedTab(), 0);
    // The signal carries 1 although the tab pressed is tab 0, so its argument is not the index of
    // that tab.
    EXPECT_EQ(clicks, std::vector<int>{1});
}

TEST_F(TabCtrlTest, DrawingStaysInsideTheStrip)
{
    ui::TabCtrl tabs(ui::TabCtrl::Top, *window);
    tabs.addTabs({"a", "b"});
    tabs.setRect({0, 0, 200, 22});
    tabs.selectTab(1);
    themetest::TracePainter p;
    tabs.draw(p, {0, 0, 200, 22});
    ASSERT_FALSE(p.ops.empty());
    // The clip is the first operation and its restore the last, so no tab can paint outside the
    // strip or leave the clip set.
    EXPECT_EQ(p.ops.front(), "clip 0,0,200,22");
    EXPECT_EQ(p.ops.back(), "restore");
    EXPECT_FALSE(tabs.tab(0).outline.empty());
}

TEST_F(TabCtrlTest, RemovingMovesTheSelectionWithoutSignal)
{
    struct Case
    {
        int selected, removed, expected;
    };
    // In order: the selected last tab goes and the new last one is selected; a selected middle tab
    // goes and its successor slides into the index; an earlier tab goes and the index drops by
    // one; a later tab goes and nothing changes.
    for (const Case c : {Case{2, 2, 1}, Case{1, 1, 1}, Case{2, 0, 1}, Case{0, 2, 0}}) {
        ui::TabCtrl tabs(ui::TabCtrl::Bottom, *window);
        tabs.addTabs({"a", "b", "c"});
        tabs.selectTab(c.selected);
        // Read before the removal, while the old indices still hold. The case {2, 2, 1} does not
        // use it and is checked by its own branch below.
        const std::string survivor = c.selected == c.removed && c.removed != 2 ? "c" : tabs.tab(c.selected).text;
        int selections = 0;
        // Connected after selectTab, so the count covers the removal alone.
        tabs.tabSelected.connect([&] { ++selections; });
        EXPECT_EQ(tabs.removeTab(c.removed), 0);
        EXPECT_EQ(tabs.selectedTab(), c.expected) << c.selected << c.removed;
        if (c.selected == 2 && c.removed == 2) {
            EXPECT_EQ(tabs.tab(1).text, "b");
        } else {
            EXPECT_EQ(tabs.tab(tabs.selectedTab()).text, survivor);
        }
        EXPECT_TRUE(tabs.tab(tabs.selectedTab()).selected);
        EXPECT_EQ(selections, 0);
    }
    ui::TabCtrl one(ui::TabCtrl::Bottom, *window);
    one.addTab("x", 7);
    // The id 7 is separate from the index, which is 0. removeTab takes an index and returns -1
    // when there is no such tab.
    one.selectTabId(7);
    EXPECT_EQ(one.selectedTab(), 0);
    EXPECT_EQ(one.removeTab(3), -1);
    EXPECT_EQ(one.removeTab(0), 0);
    EXPECT_EQ(one.selectedTab(), -1);
}

TEST_F(TabCtrlTest, KeysWheelAndNextTab)
{
    ui::TabCtrl tabs(ui::TabCtrl::Bottom, *window);
    tabs.nextTab(false); // no tabs: nothing
    tabs.nextTab(true);
    EXPECT_EQ(tabs.selectedTab(), -1);

    tabs.addTabs({"a", "b", "c"});
    // With no tab selected, going forward starts at the first one. nextTab wraps round at both
    // ends, while the arrow keys and the wheel stop there.
    tabs.nextTab(false);
    EXPECT_EQ(tabs.selectedTab(), 0);
    tabs.onKeyDown(key(Key::Left));
    EXPECT_EQ(tabs.selectedTab(), 0);
    tabs.nextTab(true);
    EXPECT_EQ(tabs.selectedTab(), 2);
    tabs.onKeyDown(key(Key::Right));
    EXPECT_EQ(tabs.selectedTab(), 2);
    tabs.onKeyDown(key(Key::Left));
    EXPECT_EQ(tabs.selectedTab(), 1);
    tabs.onMouseWheel(mouse(0, 0, 0, 1.7f));
    EXPECT_EQ(tabs.selectedTab(), 2);
    tabs.onMouseWheel(mouse(0, 0, 0, 1));
    EXPECT_EQ(tabs.selectedTab(), 2);
    tabs.nextTab(false);
    EXPECT_EQ(tabs.selectedTab(), 0);
    EXPECT_EQ(tabs.accessibilityName(), "Tab with 3 items");
    EXPECT_EQ(tabs.accessibilityValue(), "a");
    tabs.unselectTab();
    EXPECT_EQ(tabs.accessibilityValue(), "");
}

TEST_F(TabCtrlTest, RenameEmitsOnlyForANewText)
{
    ui::TabCtrl tabs(ui::TabCtrl::Bottom, *window);
    tabs.addTabs({"a", "b"});
    tabs.selectTab(1);
    std::vector<std::pair<int, std::string>> renames;
    tabs.tabRenamed.connect([&](int i, std::string t) { renames.emplace_back(i, t); });
    // The arguments are the old and the new text. Equal texts emit nothing; otherwise the signal
    // names the selected tab, here index 1.
    tabs.finishRename("b", "b");
    tabs.finishRename("b", "z");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0], (std::pair<int, std::string>{1, "z"}));
    EXPECT_EQ(tabs.tab(1).text, "b"); // the owner renames

    // The in-place field opens over the selected tab with its text.
    struct Case
    {
        const char* typed;
        bool commit;
        std::size_t renames;
    };
    // `renames` is a running total that starts at 1 from the call above. An unchanged text and a
    // dismissed edit leave it there; only the third case raises it to 2.
    for (const Case c : {Case{"b", true, 1}, Case{"y", false, 1}, Case{"long name", true, 2}}) {
        // The argument limits the length of the name, which is why "long name" arrives as "long"
        // at the end.
        tabs.editSelectedTab(4);
        InlineEdit* editor = tabs.renameEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "b");
        EXPECT_EQ(editor->rect(), tabs.tab(1).editRect);
        editor->setText(c.typed);
        editor->dismiss(c.commit);
        EXPECT_EQ(tabs.renameEditor(), nullptr);
        // The control forgets the field at once, but the total is compared only after queued work
        // has run.
        gui.pump();
        EXPECT_EQ(renames.size(), c.renames) << c.typed;
    }
    EXPECT_EQ(renames.back(), (std::pair<int, std::string>{1, "long"}));
    // A control that goes with its field open.
    {
        ui::TabCtrl other(ui::TabCtrl::Bottom, *window);
        other.addTabs({"x"});
        other.selectTab(0);
        other.editSelectedTab(-1);
        ASSERT_NE(other.renameEditor(), nullptr);
    }
    // Runs whatever the open field left in the queue, now that its control is gone.
    gui.pump();
    tabs.unselectTab();
    tabs.editSelectedTab(4);
    EXPECT_EQ(tabs.renameEditor(), nullptr);
}
