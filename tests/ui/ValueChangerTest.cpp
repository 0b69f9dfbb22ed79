/*
 * Checks how a drag turns pointer positions into values, on a simulated screen with a simulated
 * pointer. The fake replaces the pointer backend, so the changer's warps and hiding end up in its
 * fields. A drag runs start, move, stop; showing the pointer again is queued, so the driver has to
 * be pumped before that can be seen.
 */
#include "core/HeadlessGuiDriver.h"
#include "ui/ValueChanger.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A screen (0, 0, 1600, 1000) and a pointer that only records.
struct FakePointer
{
    // The hooks capture this, so the object must stay where it is while they are installed.
    FakePointer()
    {
        ui::PointerBackend b;
        b.mousePos = [this] { return pos; };
        b.moveMouse = [this](ui::Point p) {
            pos = p;
            moves.push_back(p);
        };
        b.showMouse = [this](bool s) { visible = s; };
        b.workspaceRect = [](ui::Point) { return ui::Rect{0, 0, 1600, 1000}; };
        previous = ui::SetPointerBackend(std::move(b));
    }
    ~FakePointer() { ui::SetPointerBackend(std::move(previous)); }

    ui::Point pos{300, 0};
    bool visible = true;
    std::vector<ui::Point> moves;
    ui::PointerBackend previous;
};

} // namespace

TEST(ValueChangerTest, VerticalDragMapsTheScreenOntoTheRange)
{
    HeadlessGuiDriver gui;
    FakePointer fake;
    ui::ValueChanger vc;
    vc.start(0, -127, 127, ui::Vertical, 0);
    // Five pixels are left free at each end: rows 0 to 999 give 5 to 994, and columns 0 to 1599
    // give 5 to 1594.
    EXPECT_EQ(vc.span[0], 5);
    EXPECT_EQ(vc.span[1], 994);
    EXPECT_FALSE(fake.visible);

    // The first move puts the pointer where the start value lies: 0 is the middle of -127 to 127,
    // hence row 500.
    EXPECT_EQ(vc.move(std::nullopt), 0);
    ASSERT_EQ(fake.moves.size(), 1u);
    EXPECT_EQ(fake.moves[0], (ui::Point{300, 500}));
    EXPECT_EQ(vc.move(ui::Point{300, 5}), 127);
    EXPECT_EQ(vc.move(ui::Point{300, 994}), -126); // -126.5 truncated toward zero
    // Beyond the span the value stops at the limit.
    EXPECT_EQ(vc.move(ui::Point{300, 2000}), -127);
    EXPECT_EQ(fake.moves.size(), 1u); // warped on the first move only

    vc.stop(std::nullopt);
    EXPECT_EQ(fake.pos, (ui::Point{300, 0}));
    EXPECT_FALSE(fake.visible); // shown again through the queue
    gui.pump();
    EXPECT_TRUE(fake.visible);
}

TEST(ValueChangerTest, HorizontalDragAndOutOfRangeStart)
{
    HeadlessGuiDriver gui;
    FakePointer fake;
    ui::ValueChanger vc;
    // A start value of 500 is held to the maximum of 127.
    vc.start(500, 0, 127, ui::Horizontal, 127);
    EXPECT_EQ(vc.startValue, 127);
    EXPECT_EQ(vc.span[0], 5);
    EXPECT_EQ(vc.span[1], 1594);
    vc.move(ui::Point{10, 10});
    EXPECT_EQ(fake.moves.back(), (ui::Point{1594, 10}));
    EXPECT_EQ(vc.move(ui::Point{5, 10}), 0);
    vc.stop(ui::Point{7, 8});
    EXPECT_EQ(fake.pos, (ui::Point{7, 8}));
    // Runs the queued show while the fake still exists.
    gui.pump();
}

// Steps go to the next multiple of a quarter: 0 to 127 has 128 values, so 70 goes up to 96 or down
// to 64. Results may leave the range, as 96 to 128 does, and the caller has to limit them.
TEST(ValueChangerTest, QuarterPaging)
{
    struct Case
    {
        int lo, hi, v, up, down;
    };
    for (const Case c : {Case{0, 127, 64, 96, 32}, Case{0, 127, 96, 128, 64}, Case{0, 127, 70, 96, 64},
                         Case{-127, 127, 0, 64, -64}, Case{-127, 127, 64, 128, 0}, Case{-127, 127, -64, 0, -128},
                         Case{-127, 127, -70, -64, -128}, Case{0, 99, 50, 75, 25}, Case{0, 99, 0, 25, -25}}) {
        EXPECT_EQ(ui::QuarterPageUp(c.lo, c.hi, c.v), c.up) << c.lo << ".." << c.hi << " " << c.v;
        EXPECT_EQ(ui::QuarterPageDown(c.lo, c.hi, c.v), c.down) << c.lo << ".." << c.hi << " " << c.v;
    }
}
