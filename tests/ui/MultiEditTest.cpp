// The segmented number edit: fields from a mask, typed digits committed after
// 750 ms within the field's range, keys, mouse and drawing; and the framed
// multi-line text edit's change signal.
#include "tests/ui/HeadlessNatives.h"
#include "tests/ui/WidgetFixture.h"

#include "ui/MultiEdit.h"
#include "ui/TextEdit.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace widgettest;
using namespace std::chrono_literals;

namespace {

// Each test calls the edit's handlers directly, and gui.runFor() drives the pause after typing.
// The two results to watch are the numbers held by the fields and the change signals collected in
// reports.
class MultiEditTest : public WidgetFixture
{
protected:
    // As a member it exists before SetUp() builds the edit and is destroyed only after TearDown()
    // has run.
    uitest::HeadlessNatives headless;
    void SetUp() override
    {
        WidgetFixture::SetUp();
        edit.emplace(*window);
        edit->setRect({0, 0, 200, 22});
        edit->setMask("##/##/####");
        edit->valueChanged.connect([this](int f, int v) { reports.emplace_back(f, v); });
    }
    // The edit was built on the window, so it has to go before the base class tears down.
    void TearDown() override
    {
        edit.reset();
        WidgetFixture::TearDown();
    }
    // Returns only the text entries of the trace, one for each part of the mask in drawing order,
    // so "##/##/####" gives five.
    std::vector<std::string> paint()
    {
        themetest::TracePainter p;
        edit->draw(p, {0, 0, 200, 22});
        return p.only("text");
    }
    // With wait the clock runs 900 ms, past the 750 ms pause, so the digits are committed on
    // return. Without it they are still pending, which is what the tests of early commits need.
    void type(const std::string& digits, bool wait = true)
    {
        for (char c : digits) {
            CharEvent e;
            // Going through unsigned char keeps a character above 127 from turning into a negative
            // number.
            e.ch = static_cast<unsigned char>(c);
            edit->onChar(e);
        }
        if (wait)
            gui.runFor(900ms);
    }
    std::optional<ui::MultiEdit> edit;
    // Pairs of field index and new value, in the order the signal arrived.
    std::vector<std::pair<int, int>> reports;
};

} // namespace

TEST_F(MultiEditTest, MaskGivesFieldsAndLiteralsAndEmptyFieldsShowUnderscores)
{
    ASSERT_EQ(edit->fieldCount(), 3);
    EXPECT_EQ(edit->field(0).digits, 2);
    EXPECT_EQ(edit->field(1).digits, 2);
    EXPECT_EQ(edit->field(2).digits, 4);
    ASSERT_EQ(edit->parts().size(), 5u);
    EXPECT_EQ(std::get<std::string>(edit->parts()[1]), "/");
    EXPECT_EQ(std::get<std::string>(edit->parts()[3]), "/");

    edit->setNumber(1, 5);
    edit->setPadded(1, true);
    // Parts start 4 px in; a field is its digits' width plus 1 px each side.
    const std::vector<std::string> texts = paint();
    // Traced from the left: field 0 starts at 4, its text at 5 is 20 wide and 1 px follows, so the
    // slash starts at 26. With 10 for the slash, field 1 starts at 36 and its text at 37. The next
    // slash takes 58 to 68, so field 2 starts at 68 and its text at 69.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].substr(0, 20), "text '__' 5,0,20,22 ");
    EXPECT_EQ(texts[1].substr(0, 20), "text '/' 26,0,10,22 ");
    EXPECT_EQ(texts[2].substr(0, 20), "text '05' 37,0,20,22");
    EXPECT_EQ(texts[4].substr(0, 21), "text '____' 69,0,40,2");
    EXPECT_EQ(edit->field(0).left, 4);
    EXPECT_EQ(edit->field(1).left, 36);
    EXPECT_EQ(edit->field(2).left, 68);
    edit->setPadded(1, false);
    EXPECT_EQ(edit->fieldText(1), "5");
}

TEST_F(MultiEditTest, TypedDigitsCommitWithinTheRange)
{
    edit->setRange(0, 1, 31);
    edit->setRange(1, 1, 12);
    edit->setNumber(1, 7);
    // The field holds two digits, so the 3 is not taken. The pending "12" already shows as the
    // field's text, although nothing has been reported yet.
    type("123", false);
    EXPECT_EQ(edit->typedText(), "12");
    EXPECT_EQ(edit->fieldText(0), "12");
    EXPECT_TRUE(reports.empty());
    gui.runFor(900ms);
    EXPECT_EQ(edit->getNumber(0), 12);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 12}}));

    edit->setCurrentIndex(1);
    // 13 lies above the limit of 12, so the pause discards it: the field keeps 7, no report is
    // added and the typed text is emptied.
    type("13");
    EXPECT_EQ(edit->getNumber(1), 7);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(edit->typedText(), "");

    // A field change commits at once.
    type("9", false);
    edit->onKeyDown(key(Key::Right));
    EXPECT_EQ(edit->getNumber(1), 9);
    EXPECT_EQ(edit->currentIndex(), 2);
    // A new mask commits into the rebuilt field of the old index.
    type("2024", false);
    // The digits were typed into field 2. They have to survive the rebuilding of the fields and
    // land in the new field 2, while the current index returns to 0.
    edit->setMask("##:##:####");
    EXPECT_EQ(edit->getNumber(2), 2024);
    EXPECT_EQ(edit->currentIndex(), 0);
    // Letters do nothing.
    CharEvent letter;
    letter.ch = 'a';
    edit->onChar(letter);
    EXPECT_EQ(edit->typedText(), "");
}

TEST_F(MultiEditTest, KeysWrapAndStepWithoutTheRange)
{
    edit->setRange(0, 1, 31);
    edit->setNumber(0, 31);
    // One key press with the index and the handled flag expected after it. The steps build on each
    // other, starting from field 0: Left wraps to 2, Right wraps back to 0, and a space moves on
    // just as Right does.
    struct Step
    {
        int32_t key;
        int current;
        bool handled;
    };
    for (const Step s : {Step{Key::Left, 2, false}, Step{Key::Right, 0, false}, Step{Key::Right, 1, false},
                         Step{' ', 2, false}, Step{Key::Right, 0, false}}) {
        const KeyEvent e = key(s.key);
        edit->onKeyDown(e);
        EXPECT_EQ(edit->currentIndex(), s.current) << s.key;
        EXPECT_EQ(e.handled, s.handled) << s.key;
    }
    // Kept in a variable because onKeyDown() marks the event itself and the flag is read
    // afterwards. Unlike the field changes above, a step counts as handled.
    const KeyEvent up = key(Key::Up);
    edit->onKeyDown(up);
    EXPECT_TRUE(up.handled);
    // The range limits typed digits but not steps: 31 goes to 32 although the upper limit is 31.
    EXPECT_EQ(edit->getNumber(0), 32);
    edit->onKeyDown(key(Key::Home));
    EXPECT_EQ(edit->getNumber(0), 1);
    edit->onKeyDown(key(Key::End));
    EXPECT_EQ(edit->getNumber(0), 31);
    edit->onKeyDown(key(Key::Down));
    // The list begins with 32, so the setNumber(0, 31) at the start was not reported; only changes
    // made by keys are in it.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 32}, {0, 1}, {0, 31}, {0, 30}}));
    // Home and End without limits do nothing.
    edit->setCurrentIndex(2);
    edit->onKeyDown(key(Key::Home));
    edit->onKeyDown(key(Key::End));
    EXPECT_EQ(reports.size(), 4u);
}

// Digits still being typed: Escape drops them, a step key applies them first
// and steps from the typed value (which then does not land over the step),
// and the window ending the typing applies or drops them at once.
TEST_F(MultiEditTest, PendingDigitsAreDroppedByEscapeAndAppliedBeforeASteps)
{
    // Every row starts from 20 with a pending 5. Key 0 stands for no key press: the window then
    // ends the typing, and finish chooses between applying (5) and dropping (20). Up and Down give
    // 6 and 4 because they step from the 5, not from the 20.
    const struct
    {
        int32_t key;
        bool finish;
        int expected;
    } cases[] = {{Key::Escape, false, 20}, {Key::Up, false, 6}, {Key::Down, false, 4}, {Key::Home, false, 1},
                 {Key::End, false, 31}, {0, true, 5}, {0, false, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " finish " << c.finish);
        edit->setRange(0, 1, 31);
        edit->setCurrentIndex(0);
        edit->setNumber(0, 20);
        edit->setFocused();
        ASSERT_TRUE(edit->isFocused());
        type("5", false);
        if (c.key != 0)
            edit->onKeyDown(key(c.key));
        else
            window->finishTyping(c.finish);
        EXPECT_EQ(edit->getNumber(0), c.expected);
        EXPECT_EQ(edit->typedText(), "");
        // Runs past the pause once more. A commit still waiting would now put 5 over the stepped
        // value, for example over the 6 after Up.
        gui.runFor(900ms);
        EXPECT_EQ(edit->getNumber(0), c.expected) << "after the pause";
    }
}

// Focus moving to another control applies the digits at once.
TEST_F(MultiEditTest, PendingDigitsApplyWhenTheFocusLeaves)
{
    ui::MultiEdit other(*window);
    other.setRect({0, 30, 200, 22});
    other.setMask("##");
    edit->setRange(0, 1, 31);
    edit->setFocused();
    ASSERT_TRUE(edit->isFocused());
    type("7", false);
    other.setFocused();
    ASSERT_TRUE(other.isFocused());
    // The clock has not been run since the 7 was typed, so this commit can only come from the
    // change of focus.
    EXPECT_EQ(edit->getNumber(0), 7);
    EXPECT_EQ(edit->typedText(), "");
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 7}}));
}

TEST_F(MultiEditTest, MouseSelectsTheFieldUnderThePointerAndTheWheelSteps)
{
    paint();
    edit->setCurrentIndex(1);
    // x = 2 lies before the first field, which starts at 4, so the current field stays 1. Below,
    // 80 falls into field 2 (from 68) and 10 into field 0 (4 to 26).
    edit->onMouseDown(mouse(1, 2, 5)); // left of the first field
    EXPECT_EQ(edit->currentIndex(), 1);
    edit->onMouseDown(mouse(1, 80, 5));
    EXPECT_EQ(edit->currentIndex(), 2);
    edit->onMouseDown(mouse(1, 10, 5));
    EXPECT_EQ(edit->currentIndex(), 0);
    edit->setNumber(1, 5);
    // The wheel first selects the field under the pointer, here field 1 (36 to 58), and then steps
    // it. Fractions round down, not towards zero: 1.6 adds 1 (5 to 6) and -2.7 takes away 3 (6 to
    // 3).
    edit->onMouseWheel(mouse(0, 40, 5, 1.6f));
    EXPECT_EQ(edit->currentIndex(), 1);
    EXPECT_EQ(edit->getNumber(1), 6);
    edit->onMouseWheel(mouse(0, 40, 5, -2.7f));
    EXPECT_EQ(edit->getNumber(1), 3);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 6}, {1, 3}}));
}

TEST_F(MultiEditTest, TextEditRepublishesChanges)
{
    // A text set by the program is reported too, once and as a whole with its line break.
    ui::TextEdit text(*window);
    std::vector<std::string> seen;
    text.textChanged.connect([&](const std::string& s) { seen.push_back(s); });
    text.setText("line 1\nline 2");
    EXPECT_EQ(text.text(), "line 1\nline 2");
    EXPECT_EQ(seen, (std::vector<std::string>{"line 1\nline 2"}));
}
