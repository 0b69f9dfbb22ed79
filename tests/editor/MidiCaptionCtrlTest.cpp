// The panel caption: height, selection by mouse with modifiers, dragging
// panels with the insertion bar, and the application hooks it posts.
#include "editor/ControlServices.h"
#include "editor/MidiCaptionCtrl.h"
#include "tests/editor/ControlFixtures.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace {

class MidiCaptionCtrlTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        tabs.emplace(*window, ui::Horizontal);
        // Four captions, 90 wide, stand at x = 10, 110, 210 and 310. The drag test relies on the
        // first offset.
        for (int k = 0; k < 4; ++k) {
            FakePanel& p = makePanel(ui::Horizontal, &*tabs);
            p.iter = Iter(k);
            tabs->panels.push_back(&p);
            captions.push_back(std::make_unique<MidiCaptionCtrl>(&p));
            p.caption = captions.back().get();
            captions.back()->draggable = true;
            captions.back()->setRect({float(10 + 100 * k), 0, 90, 22});
        }
        tabs->focused = tabs->panels[0];
        ControlServices s;
        // Replaces the start of a real drag and keeps only the number of items it would carry; -1
        // means that none was started.
        s.startDrag = [this](ui::Widget*, ui::Size, const std::vector<ControlServices::PaintFn>& items, Color) {
            dragItems = int(items.size());
        };
        oldServices = SetControlServices(std::move(s));
    }
    void TearDown() override
    {
        SetControlServices(std::move(oldServices));
        // Teardown runs against the order of SetUp: the captions point at panels placed under
        // `tabs`, and `tabs` was built on the window of the base fixture.
        captions.clear();
        tabs.reset();
        ControlTest::TearDown();
    }

    std::vector<bool> selection() const
    {
        std::vector<bool> out;
        for (Panel* p : tabs->panels)
            out.push_back(p->isSelected());
        return out;
    }
    // Presses and releases on a caption. The modifiers reach it through the fake input state, not
    // the mouse event: 1 acts as Ctrl and 4 as Shift. They are cleared afterwards so that they
    // don't leak into the next step.
    void click(int panel, int keys, int buttons = MouseButton::Left)
    {
        input.keys = keys;
        captions[std::size_t(panel)]->onMouseDown(mouse(buttons, 5, 5));
        captions[std::size_t(panel)]->onMouseUp(mouse(buttons, 5, 5));
        input.keys = 0;
    }

    std::optional<FakeTabPanel> tabs;
    std::vector<std::unique_ptr<MidiCaptionCtrl>> captions;
    int dragItems = -1;
    ControlServices oldServices;
};

} // namespace

TEST_F(MidiCaptionCtrlTest, HeightOfAnEmptyCaptionInAVerticalPanel)
{
    FakePanel& vertical = makePanel(ui::Vertical);
    MidiCaptionCtrl caption(&vertical);
    // The heights below are pixels at scale 1, so another scale ends the test here.
    ASSERT_EQ(caption.scaleUIX(), 1.0f);
    EXPECT_EQ(caption.defaultHeight(), 5);
    caption.setText("Filter");
    EXPECT_EQ(caption.defaultHeight(), 25);
    EXPECT_EQ(captions[0]->defaultHeight(), 22);
    EXPECT_FALSE(caption.isTabStop());
}

TEST_F(MidiCaptionCtrlTest, ShiftExtendsCtrlTogglesPlainClears)
{
    // Shift selects the run from the focused panel, 0, to the clicked one, 2.
    click(2, 4);
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, true, false}));
    click(1, 1);
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, true, false}));
    click(3, 1);
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, true, true}));
    // A right click on a selected panel keeps the selection, on another clears it.
    click(3, 0, MouseButton::Right);
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, true, true}));
    click(1, 0, MouseButton::Right);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false}));
    // Ctrl with nothing selected selects the focused panel first.
    click(2, 1);
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, true, false}));
    // A plain click clears the selection and does not select the panel it hits.
    click(2, 0);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(MidiCaptionCtrlTest, DragCarriesTheSelectedPanelsAndDropsThroughTheApplication)
{
    tabs->panels[1]->setSelected(true);
    tabs->panels[3]->setSelected(true);
    // The drag starts on caption 0, which is not selected; it carries the selected panels 1 and 3
    // and leaves panel 0 out.
    captions[0]->onDragBegin(mouse(1, 5, 5));
    EXPECT_EQ(dragItems, 2);
    EXPECT_EQ(captions[0]->draggedIndices(), (qv::vector<int>{1, 3}));

    tabs->slots = {{0, {10, 50, 100, 30}}, {1, {10, 80, 100, 30}}};
    MidiCaptionCtrl& c = *captions[0];
    DragEvent e;
    // Event positions are relative to the caption at x = 10, so 10 here means x = 20 in the tab
    // panel, inside both slots.
    e.x = 20 - 10;
    e.y = 60;
    c.onDragMove(e);
    // The bar starts 5 left of the slot, is 10 wider and lies 2 above its top: slot 0 at y = 50
    // gives 48, slot 1 at y = 80 gives 78.
    EXPECT_EQ(c.insertionBar(), (ui::Rect{5, 48, 110, 1}));
    const int redraws = c.insertionRedraws();
    // 65 is still in slot 0, which spans 50 to 80, so the bar stays put and nothing is redrawn.
    e.y = 65;
    c.onDragMove(e);
    EXPECT_EQ(c.insertionRedraws(), redraws);
    e.y = 90;
    c.onDragMove(e);
    EXPECT_EQ(c.insertionBar(), (ui::Rect{5, 78, 110, 1}));
    e.y = 500;
    c.onDragMove(e);
    EXPECT_EQ(c.insertionBar(), (ui::Rect{}));
    EXPECT_EQ(c.dropIndex(), -1);

    // Onto its own slot: nothing, and the selection stays.
    e.y = 60;
    c.onDragMove(e);
    c.onDrop(DropEvent{});
    drain();
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false, true}));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(c.insertionBar(), (ui::Rect{}));

    e.y = 90;
    c.onDragMove(e);
    c.onDrop(DropEvent{});
    // The drop clears the selection at once, but the application hears of it only when the queue
    // is drained. The dragged indices must therefore be kept apart from the selection.
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(journal.empty());
    drain();
    EXPECT_EQ(journal, (Journal{"app drop 1 3 at 1"}));
}

TEST_F(MidiCaptionCtrlTest, MenuAndDoubleClickArePostedAndDroppedWithTheCaption)
{
    captions[1]->onContextMenu(mouse(2, 5, 5));
    captions[1]->onMouseDoubleClick(mouse(1, 5, 5));
    EXPECT_TRUE(journal.empty());
    drain();
    EXPECT_EQ(journal, (Journal{"app menu", "app double"}));
    journal.clear();
    captions[2]->onContextMenu(mouse(2, 5, 5));
    // The panel's pointer is cleared before the caption is destroyed, so that it doesn't dangle
    // while the queue is drained.
    tabs->panels[2]->caption = nullptr;
    captions[2].reset();
    drain();
    EXPECT_TRUE(journal.empty());
}
