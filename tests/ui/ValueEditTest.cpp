/*
 * Feeds key, character, wheel and mouse events straight into a number edit on the headless window
 * and checks the value it ends with. Each test sets a range first, since that decides which input
 * is accepted. Typed text is applied later than the characters arrive, so the typing helper runs
 * the GUI queue until the edit has finished; the other handlers are checked right after the call.
 */
#include "tests/ui/WidgetFixture.h"

#include "ui/ValueEdit.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace widgettest;
using namespace std::chrono_literals;

namespace {

class ValueEditTest : public WidgetFixture
{
protected:
    // Types the text and waits for it to be applied, or applies it with
    // Return.
    void type(ui::ValueEdit& edit, const std::string& text, bool byReturn = false)
    {
        // The cast keeps a byte above 127 from becoming a negative character code where char is
        // signed.
        for (char c : text) {
            CharEvent e;
            e.ch = static_cast<unsigned char>(c);
            edit.onChar(e);
        }
        if (byReturn)
            edit.onKeyDown(key(Key::Return));
        gui.runUntil([&] { return !edit.isTyping(); }, 5000ms);
    }
};

} // namespace

TEST_F(ValueEditTest, KeysPageToQuarterMarksInsideTheRange)
{
    ui::ValueEdit edit(*window);
    edit.setRange(-127, 127, "");
    ASSERT_TRUE(edit.setValue(0));
    struct Step
    {
        int32_t key;
        int expected;
    };
    // One edit runs through all steps, so each starts at the previous result. The quarters of
    // -127..127 lie near -64, 0 and 64; paging stops at the outer marks instead of going on to the
    // limits. Home is the maximum and End the minimum.
    for (const Step s : {Step{Key::PageUp, 64}, Step{Key::PageUp, 64}, Step{Key::PageDown, 0},
                         Step{Key::PageDown, -64}, Step{Key::PageDown, -64}, Step{Key::Home, 127},
                         Step{Key::Up, 127}, Step{Key::End, -127}, Step{Key::Down, -127}, Step{Key::Right, -126}}) {
        edit.onKeyDown(key(s.key));
        EXPECT_EQ(edit.value(), s.expected) << s.key;
    }
    ui::ValueEdit other(*window);
    other.setRange(0, 127, "");
    // A value outside the range is refused, not clamped: the edit keeps the -1 it had before any
    // value was set. Setting the present value again also returns false.
    EXPECT_FALSE(other.setValue(200));
    EXPECT_EQ(other.value(), -1);
    EXPECT_TRUE(other.setValue(12));
    EXPECT_FALSE(other.setValue(12));
}

TEST_F(ValueEditTest, TypedNumbers)
{
    ui::ValueEdit edit(*window);
    edit.setRange(-127, 127, "");
    edit.setValue(5);
    // The rows share one edit, so a refused text is expected to leave the previous row's number:
    // "200" leaves 1, and ".5" leaves the -3 of "-3.9". In the last row 44100 exceeds 127 and the
    // old 1000 stays, which also shows that narrowing the range does not clamp the value.
    struct Case
    {
        const char* typed;
        int expected;
        int limit = 127; // the range is -limit..limit
    };
    // A decimal point or comma ends the number; what follows is dropped.
    for (const Case c : {Case{"-12", -12}, Case{"1x", 1}, Case{"99999999999", 1}, Case{"-99999999999", 1},
                         Case{"200", 1}, Case{"1-2", 0}, Case{"-", 0}, Case{"12,5", 12}, Case{"1.5", 1},
                         Case{"20", 20}, Case{"1,5", 1}, Case{"-3.9", -3}, Case{".5", -3}, Case{"7,-2", 7},
                         // A point or comma before three digits groups
                         // thousands, as frame counts are written; one
                         // mark groups, the other then ends the number.
                         // The rows of the wide range are confirmed with
                         // Return, as a frame count is.
                         Case{"44,100", 44100, 2000000}, Case{"1.5", 1, 2000000}, Case{"44.100", 44100, 2000000},
                         Case{"12,5", 12, 2000000}, Case{"1,000,000", 1000000, 2000000}, Case{"-3", -3, 2000000},
                         Case{"1,000.5", 1000, 2000000}, Case{"1,00", 1, 2000000}, Case{"1.000,5", 1000, 2000000},
                         Case{"1,0000", 1, 2000000}, Case{"1.000.000", 1000000, 2000000},
                         Case{"1,000.000", 1000, 2000000}, Case{"0,500", 0, 2000000}, Case{"1234,567", 1234, 2000000},
                         Case{"-1,000", -1000, 2000000}, Case{"1,000-2", 1, 2000000}, Case{"1,000,", 1000, 2000000},
                         Case{"12,345,678", 1000, 2000000}, Case{"44,100", 1000, 127}}) {
        edit.setRange(-c.limit, c.limit, "");
        type(edit, c.typed, c.limit != 127);
        EXPECT_EQ(edit.value(), c.expected) << c.typed;
    }
}

TEST_F(ValueEditTest, DisplayWheelAndDefault)
{
    ui::ValueEdit edit(*window);
    edit.setRange(0, 127, " dB");
    std::vector<int> values;
    edit.valueChanged.connect([&](int v) { values.push_back(v); });
    edit.setValue(12);
    EXPECT_EQ(edit.text(), "12 dB");
    // The fraction of a wheel step is dropped: 12 + 2.7 gives 14. A step that would pass the
    // maximum is ignored as a whole, so 200 leaves 14.
    edit.onMouseWheel(mouse(0, 0, 0, 2.7f));
    EXPECT_EQ(edit.value(), 14);
    edit.onMouseWheel(mouse(0, 0, 0, 200));
    EXPECT_EQ(edit.value(), 14);
    edit.defaultValue = 64;
    edit.onMouseDoubleClick(mouse(1, 10, 10));
    EXPECT_EQ(edit.value(), 64);
    EXPECT_EQ(values, (std::vector<int>{12, 14, 64}));
    // The silent setter changes the value without the signal, so the list keeps its three entries.
    EXPECT_TRUE(edit.silentSetValue(3));
    EXPECT_EQ(values.size(), 3u);
}

TEST_F(ValueEditTest, ClickOnTheBarSetsTheValue)
{
    ui::ValueEdit edit(*window);
    edit.setRange(0, 100, "");
    edit.setValue(0);
    edit.setRect({0, 0, 108, 24});
    const ui::Rect bar = edit.sliderRect();
    EXPECT_EQ(bar, (ui::Rect{3, 19, 102, 2}));
    // The bar's middle is x = 3 + 51 = 54, halfway along its 102 units, hence 50 of 0..100.
    edit.onMouseDown(mouse(1, int(bar.x + bar.width / 2), int(bar.y)));
    EXPECT_EQ(edit.value(), 50);
    edit.onMouseMove(mouse(1, int(bar.x + bar.width), int(bar.y)));
    EXPECT_EQ(edit.value(), 100);
    edit.onMouseUp(mouse(1, 0, 0));
    edit.onMouseMove(mouse(1, int(bar.x), int(bar.y)));
    EXPECT_EQ(edit.value(), 100); // the drag has ended
}
