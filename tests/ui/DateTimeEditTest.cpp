// The date and time edit without a display: masks of the display formats,
// wrapping and clamping of typed parts, day correction, the calendar's pick
// and a stored month outside the year.
#include "tests/ui/HeadlessNatives.h"
#include "tests/ui/WidgetFixture.h"

#include "ui/DateTimeEdit.h"
#include "ui/NCalendarCtrl.h"

#include <gtest/gtest.h>

#include <variant>

using namespace widgettest;

namespace {

// Drives a date and time edit without a display and compares both the stored DateTime and the
// numbers shown in its fields. A test chooses a display format, sets a start value, then types
// into a field or picks a day in the popup calendar. Parts are numbered 0 to 5 for day, month,
// year, hour, minute and second, and segment() turns such a part into its field in the current
// format, or -1 when the format leaves it out.
class DateTimeEditTest : public WidgetFixture
{
protected:
    uitest::HeadlessNatives headless;
    void SetUp() override
    {
        // The base creates the window that the edit is built on, so it runs first here and last in
        // TearDown.
        WidgetFixture::SetUp();
        dt.emplace(*window);
        dt->setRect({10, 10, 220, 22});
    }
    void TearDown() override
    {
        dt.reset();
        WidgetFixture::TearDown();
    }
    // The mask as the edit's parts give it back.
    std::string mask() const
    {
        std::string m;
        // A part is either a digit count or literal text: 2, "/", 2, "/", 4 gives "##/##/####".
        for (const auto& part : dt->edit()->parts())
            if (const int* n = std::get_if<int>(&part))
                m += std::string(static_cast<std::size_t>(*n), '#');
            else
                m += std::get<std::string>(part);
        return m;
    }
    // Types a value into a part's field as the edit reports it.
    void enter(int part, int value)
    {
        // The value goes to the current field, so the field has to be chosen first.
        dt->edit()->setCurrentIndex(dt->segment(part));
        dt->edit()->changeValue(value);
    }
    std::optional<ui::DateTimeEdit> dt;
};

} // namespace

TEST_F(DateTimeEditTest, DisplayFormatsChooseTheMask)
{
    EXPECT_EQ(dt->displayFormat(), 0x70);
    struct Case
    {
        int flags;
        const char* mask;
        int hourSegment;
    };
    // Dropping the day moves the hour: it is field 3 with 0x76 but field 2 with 0x66.
    for (const Case c : {Case{0x70, "##/##/####", -1}, Case{0x76, "##/##/####   ##:##", 3},
                         Case{0x07, "##:##:##", 0}, Case{0x60, "##/####", -1}, Case{0x66, "##/####   ##:##", 2},
                         Case{0x05, "", -1}}) {
        dt->setDisplayFormat(c.flags);
        EXPECT_EQ(mask(), c.mask) << std::hex << c.flags;
        EXPECT_EQ(dt->segment(3), c.hourSegment) << std::hex << c.flags;
    }
    dt->setDisplayFormat(0x77);
    dt->setDateTime(DateTime(2024, 3, 5, 9, 7, 5));
    const int shown[6] = {5, 3, 2024, 9, 7, 5};
    // With all six parts shown, field and part numbers are the same.
    for (int part = 0; part < 6; ++part)
        EXPECT_EQ(dt->edit()->getNumber(part), shown[part]);
    EXPECT_EQ(dt->defaultHeight(), int(22 * dt->scaleUIX()));
}

TEST_F(DateTimeEditTest, TypedPartsWrapClampAndDaysAreCorrected)
{
    dt->setDisplayFormat(0x77);
    struct Case
    {
        DateTime start;
        int part;
        int typed;
        DateTime result;
    };
    // Month, hour, minute and second wrap (month 13 becomes 1, minute -1 becomes 59), while the
    // year is clamped to 1601 to 9999. The day is then cut to the month's length: 31 in February
    // gives 29 in 2024 and 28 in 2023, and going from 31 March to April gives 30.
    const Case cases[] = {
        {{2024, 5, 10, 10, 20, 30}, 1, 13, {2024, 1, 10, 10, 20, 30}},
        {{2024, 5, 10, 10, 20, 30}, 1, 0, {2024, 12, 10, 10, 20, 30}},
        {{2024, 5, 10, 10, 20, 30}, 3, 24, {2024, 5, 10, 0, 20, 30}},
        {{2024, 5, 10, 10, 0, 30}, 4, -1, {2024, 5, 10, 10, 59, 30}},
        {{2024, 5, 10, 10, 20, 0}, 5, -1, {2024, 5, 10, 10, 20, 59}},
        {{2024, 5, 10, 10, 20, 30}, 2, 99999, {9999, 5, 10, 10, 20, 30}},
        {{2024, 5, 10, 10, 20, 30}, 2, 1000, {1601, 5, 10, 10, 20, 30}},
        {{2024, 2, 10, 10, 20, 30}, 0, 31, {2024, 2, 29, 10, 20, 30}},
        {{2023, 2, 10, 10, 20, 30}, 0, 31, {2023, 2, 28, 10, 20, 30}},
        {{2023, 4, 10, 10, 20, 30}, 0, 31, {2023, 4, 30, 10, 20, 30}},
        {{2023, 4, 10, 10, 20, 30}, 0, 0, {2023, 4, 1, 10, 20, 30}},
        {{2023, 3, 31, 10, 20, 30}, 1, 4, {2023, 4, 30, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        dt->setDateTime(c.start);
        enter(c.part, c.typed);
        EXPECT_EQ(dt->dateTime(), c.result) << c.part << " " << c.typed;
        const int parts[6] = {c.result.day, c.result.month, c.result.year, c.result.hour, c.result.minute,
                              c.result.second};
        // The field must show the corrected number too, not the one typed.
        EXPECT_EQ(dt->edit()->getNumber(c.part), parts[c.part]);
    }
}

TEST_F(DateTimeEditTest, AStoredMonthOutsideTheYearEndsTheDaySearchAndClearsTheTime)
{
    dt->setDisplayFormat(0x07);
    // No day fits month 0, so the day falls from 15 to 1.
    dt->setDateTime(DateTime(2024, 0, 15, 10, 20, 30));
    dt->validateDate();
    EXPECT_EQ(dt->dateTime(), DateTime(2024, 0, 1, 0, 0, 0));
    dt->setDateTime(DateTime(2024, 13, 31, 10, 20, 30));
    dt->validateDate();
    EXPECT_EQ(dt->dateTime(), DateTime(2024, 13, 1, 0, 0, 0));
    // The null date also clears the time.
    dt->setDateTime(DateTime(1900, 1, 1, 10, 20, 30));
    dt->validateDate();
    EXPECT_EQ(dt->dateTime(), DateTime(1900, 1, 1, 0, 0, 0));
}

TEST_F(DateTimeEditTest, ACalendarPickKeepsTheTimeAndMovesToTheDay)
{
    dt->setDisplayFormat(0x76);
    dt->setDateTime(DateTime(2024, 5, 10, 10, 20, 0));
    dt->dropButton()->clicked();
    ASSERT_TRUE(dt->popup().isWindowVisible());
    EXPECT_EQ(dt->popup().calendar()->selectedDate(), (Date{2024, 5, 10}));
    // The edit starts at x 10 and ends at y 10 + 22 = 32; the popup opens under that corner, in
    // screen coordinates.
    EXPECT_EQ(dt->popup().windowRect().x, 110);
    EXPECT_EQ(dt->popup().windowRect().y, 232);

    dt->edit()->setCurrentIndex(dt->segment(3));
    CharEvent digit;
    digit.ch = '7';
    // Leaves a half-typed 7 in the hour, which the pick below must drop so that the hour stays 10.
    dt->edit()->onChar(digit);
    dt->popup().calendar()->setSelectedDate({2024, 6, 15});
    dt->popup().calendar()->dateChanged();
    EXPECT_FALSE(dt->popup().isWindowVisible());
    gui.pump();
    EXPECT_EQ(dt->dateTime(), DateTime(2024, 6, 15, 10, 20, 0));
    EXPECT_EQ(dt->edit()->currentIndex(), dt->segment(0));
    EXPECT_EQ(dt->edit()->typedText(), "");
    // Time enough for a delayed commit of the typed digit to show itself, had one been left
    // behind.
    gui.runFor(std::chrono::milliseconds(900));
    EXPECT_EQ(dt->dateTime(), DateTime(2024, 6, 15, 10, 20, 0));
    // Picked while on a date field: that field stays current.
    dt->edit()->setCurrentIndex(dt->segment(1));
    dt->popup().calendar()->setSelectedDate({2025, 1, 2});
    dt->popup().calendar()->dateChanged();
    gui.pump();
    EXPECT_EQ(dt->dateTime(), DateTime(2025, 1, 2, 10, 20, 0));
    EXPECT_EQ(dt->edit()->currentIndex(), dt->segment(1));
}
