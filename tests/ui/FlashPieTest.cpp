/*
 * Checks a button that flashes in one or two colours and a pie chart painted on an off-screen
 * canvas. The flash tests run the GUI queue until the button's custom colour has the expected
 * value, since the colour steps are posted there by a timer. The pie tests paint on a fresh canvas
 * each time and read single pixels back, classed by their dominant colour.
 */
#include "tests/ui/CairoCanvas.h"
#include "tests/ui/WidgetFixture.h"

#include "ui/FlashButton.h"
#include "ui/PieChart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace widgettest;
using namespace std::chrono_literals;

namespace {

using FlashPieTest = WidgetFixture;

const Color red = Color(1, 0, 0, 1), green = Color(0, 1, 0, 1), blue = Color(0, 0, 1, 1);

// The dominant channel of a pixel: 0 red, 1 green, 2 blue, -1 none.
int dominant(cairotest::Pixel p)
{
    // Mostly transparent pixels count as no colour, so the faint edge of a wedge is not mistaken
    // for its inside.
    if (p.a < 200)
        return -1;
    if (p.r > 150 && p.g < 80 && p.b < 80)
        return 0;
    if (p.g > 150 && p.r < 80 && p.b < 80)
        return 1;
    if (p.b > 150 && p.r < 80 && p.g < 80)
        return 2;
    return -1;
}

} // namespace

TEST_F(FlashPieTest, OneColourFlashReturnsToTheNormalFace)
{
    ui::FlashButton button(*window);
    button.flash(red, 40ms);
    EXPECT_EQ(button.customColor(), std::optional<Color>(red));
    gui.runUntil([&] { return !button.isFlashing(); }, 3000ms);
    EXPECT_FALSE(button.customColor().has_value());
    EXPECT_FALSE(button.isFlashing());
}

TEST_F(FlashPieTest, TwoColoursAlternateUntilTheOwnerSetsTheFace)
{
    ui::FlashButton button(*window);
    button.flash(red, blue, 30ms);
    gui.runUntil([&] { return button.customColor() == std::optional<Color>(blue); }, 3000ms);
    EXPECT_EQ(button.customColor(), std::optional<Color>(blue));
    gui.runUntil([&] { return button.customColor() == std::optional<Color>(red); }, 3000ms);
    EXPECT_EQ(button.customColor(), std::optional<Color>(red));
    button.setCustomColor(green);
    // Tells the button that its owner has set the face. The 100 ms that follow cover three steps
    // of 30 ms, and none may bring red or blue back.
    button.onSetColor();
    gui.runFor(100ms);
    EXPECT_EQ(button.customColor(), std::optional<Color>(green));
}

TEST_F(FlashPieTest, DestroyedWithStepsQueued)
{
    auto button = std::make_unique<ui::FlashButton>(*window);
    button->flash(red, blue, 5ms);
    std::this_thread::sleep_for(60ms); // ticks post steps that are not run yet
    button.reset();
    gui.runFor(50ms); // the queued steps find the button gone
}

TEST_F(FlashPieTest, PieWedgesAndFullCircle)
{
    ui::PieChart pie(*window);
    {
        cairotest::Canvas canvas(100, 100);
        pie.draw(canvas.painter, {0, 0, 100, 100}); // no entries
        EXPECT_EQ(canvas.at(50, 50).a, 0);
    }
    pie.entries = {{1, red}, {1, green}, {2, blue}};
    {
        cairotest::Canvas canvas(100, 100);
        pie.draw(canvas.painter, {0, 0, 100, 100});
        // The values add up to 4, so red and green get a quarter each and blue a half. The wedges
        // run anticlockwise from the right: red upper right, green upper left, blue below.
        EXPECT_EQ(dominant(canvas.at(68, 32)), 0);
        EXPECT_EQ(dominant(canvas.at(32, 32)), 1);
        EXPECT_EQ(dominant(canvas.at(50, 75)), 2);
        EXPECT_EQ(canvas.at(2, 2).a, 0); // outside the circle
    }
    // A zero entry takes no wedge, and green with 5 of 5 must fill the whole circle.
    pie.entries = {{0, red}, {5, green}};
    {
        cairotest::Canvas canvas(100, 100);
        pie.draw(canvas.painter, {0, 0, 100, 100});
        for (auto [x, y] : {std::pair{68, 32}, {32, 32}, {50, 75}, {75, 50}})
            EXPECT_EQ(dominant(canvas.at(x, y)), 1) << x << "," << y;
    }
    // With a sum of zero there are no shares to work out, and nothing is painted.
    pie.entries = {{0, red}, {0, green}};
    {
        cairotest::Canvas canvas(100, 100);
        pie.draw(canvas.painter, {0, 0, 100, 100});
        EXPECT_EQ(canvas.at(50, 50).a, 0);
    }
}
