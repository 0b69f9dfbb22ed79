// The control descriptions: key codes, section values, sizes, rule values,
// drawbar values and the initial values of every kind.
#include "editor/CommonInfo.h"

#include <gtest/gtest.h>

#include <string>

TEST(CommonInfo, KeyCodes)
{
    // F followed by a number n gives 0x0100002F + n, so F12 gives 0x0100003B. An F without a
    // usable number counts as n = 0. Other texts give the code of their character, 65 for "A", and
    // no text gives 0.
    const std::pair<const char*, int> cases[] = {
        {"F5", 0x01000034}, {"F12", 0x0100003B}, {"F1", 0x01000030}, {"Fx", 0x0100002F},
        {"F", 0x0100002F},  {"A", 65},           {"", 0},            {"1", 49},
    };
    for (const auto& [text, code] : cases) {
        CommonInfo info;
        info.setKey(text);
        EXPECT_EQ(info.keyCode, code) << text;
        // The text is kept as given, even where no number could be read from it.
        EXPECT_EQ(info.key, text);
    }
}

TEST(CommonInfo, SectionValueTexts)
{
    LaunchInfo hex;
    hex.subsection = "hex";
    // The result tells whether the text changed. 129 is 1 * 128 + 1, and "hex" writes the two
    // seven-bit halves as two hex digits each: "01" and "01". The largest value, 0x3FFF, gives
    // "7F7F".
    EXPECT_TRUE(hex.setSectionValue(129));
    EXPECT_EQ(hex.sectionValue, "0101");
    EXPECT_FALSE(hex.setSectionValue(129));
    EXPECT_EQ(hex.sectionValue, "0101");
    EXPECT_TRUE(hex.setSectionValue(0x3FFF));
    EXPECT_EQ(hex.sectionValue, "7F7F");

    LaunchInfo dec;
    dec.subsection = "dec";
    EXPECT_TRUE(dec.setSectionValue(129));
    // "dec" joins the same halves as bytes: 1 * 256 + 1 = 257.
    EXPECT_EQ(dec.sectionValue, "257");

    LaunchInfo other;
    // The comparison is case-sensitive, so "Dec" is no known format. The call then clears the text
    // and reports a change only if there was something to clear.
    other.subsection = "Dec";
    EXPECT_FALSE(other.setSectionValue(129)) << "empty already";
    other.sectionValue = "12";
    EXPECT_TRUE(other.setSectionValue(129));
    EXPECT_EQ(other.sectionValue, "");
    EXPECT_FALSE(other.setSectionValue(5));
}

TEST(CommonInfo, DescriptionSizes)
{
    // The results drop the fraction: with a factor of 1.17, 22 would give 25.74 and is expected as
    // 25, and 10 would give 11.7 and is expected as 11.
    const std::pair<int, int> cases[] = {{100, 117}, {22, 25}, {50, 58}, {10, 11}, {0, 0}, {1, 1}};
    for (const auto& [given, units] : cases)
        EXPECT_EQ(DescriptionSizeToUnits(given), units) << given;
}

TEST(CommonInfo, RulesWithoutValuesMeanOne)
{
    CommonInfo info;
    info.settleRuleValues();
    EXPECT_TRUE(info.enable_values.empty());
    EXPECT_TRUE(info.show_values.empty());

    info.enable = "Mode";
    info.show = "Type";
    // Values without a hide rule must pass through untouched; the default of 1 goes to rules that
    // are named but have no values.
    info.hide_values = {3, 4};
    info.settleRuleValues();
    EXPECT_EQ(info.enable_values, (qv::vector<int32_t>{1}));
    EXPECT_EQ(info.show_values, (qv::vector<int32_t>{1}));
    EXPECT_EQ(info.hide_values, (qv::vector<int32_t>{3, 4}));

    CommonInfo given;
    given.enable = "Mode";
    // Values already given must win over the default.
    given.enable_values = {2, 5};
    given.settleRuleValues();
    EXPECT_EQ(given.enable_values, (qv::vector<int32_t>{2, 5}));
}

TEST(CommonInfo, DrawbarValues)
{
    DrawbarInfo info;
    // Five entries fill the first five bars and the rest become 0.
    info.setDrawbarValues("8;8;6;0;3");
    const std::array<int32_t, 9> five{8, 8, 6, 0, 3, 0, 0, 0, 0};
    EXPECT_EQ(info.drawbar_values, five);
    // Entries past the ninth are dropped. The call replaces the whole array, so nothing of the
    // previous registration remains.
    info.setDrawbarValues("1;2;3;4;5;6;7;8;9;10;11");
    const std::array<int32_t, 9> nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(info.drawbar_values, nine);
    info.setDrawbarValues("");
    EXPECT_EQ(info.drawbar_values, (std::array<int32_t, 9>{}));
}

TEST(CommonInfo, InitialValuesOfEveryKind)
{
    const CommonInfo common;
    EXPECT_EQ(common.tab, -1);
    EXPECT_EQ(common.rows, 1);
    EXPECT_EQ(common.width, 0);
    EXPECT_FALSE(common.dynamicWidth.has_value());
    EXPECT_EQ(common.keyCode, 0);
    EXPECT_EQ(common.launch.dump, nullptr);
    EXPECT_EQ(common.launch.colwidth, 0);
    EXPECT_FALSE(common.launch.modal);
    EXPECT_TRUE(common.launch.launchIter.indices.empty());

    const EditInfo edit;
    EXPECT_EQ(edit.radio_rows, 1);
    EXPECT_EQ(edit.param2.address, -1) << "no address2";
    EXPECT_FALSE(edit.param2.hasAddress());
    EXPECT_FALSE(edit.combo);

    const ParamInfo param;
    EXPECT_EQ(param.address, -1);
    EXPECT_EQ(param.min, 0);
    // The maximum starts below the minimum of 0, so an untouched parameter has an empty range.
    EXPECT_EQ(param.max, -1);
    EXPECT_EQ(param.defaultValue, -1);
    EXPECT_EQ(param.synthParam, -1);
    // Divisor and multiplier start at 1, which leaves a value unchanged.
    EXPECT_EQ(param.divide, 1);
    EXPECT_EQ(param.multi, 1);
    EXPECT_EQ(param.bit, -1);
    EXPECT_EQ(param.bits, 0);
    EXPECT_EQ(param.table, nullptr);
    EXPECT_EQ(param.data, 0);

    const EgInfo eg;
    EXPECT_EQ(eg.label1, "Time");
    EXPECT_EQ(eg.label2, "Level");
    EXPECT_EQ(eg.fixed_time, 0);

    EXPECT_EQ(DrawbarInfo().drawbar_values, (std::array<int32_t, 9>{}));
    EXPECT_EQ(ButtonInfo().value, 0);
    EXPECT_EQ(ButtonInfo().icon_size, 0);
    EXPECT_FALSE(CheckInfo().invert);
    EXPECT_EQ(KnobInfo().value_title, 0);
    EXPECT_FALSE(LabelInfo().header);
    EXPECT_EQ(StringInfo().chars, 0);
    EXPECT_FALSE(PatchEditInfo().nameProvider);
    EXPECT_FALSE(RangeInfo().no_reverse);

    // Every kind reads as its common part.
    KnobInfo knob;
    knob.title = "Cutoff";
    // Binding a reference instead of copying keeps the knob whole and shows that the common fields
    // are reachable through the base type.
    const CommonInfo& asCommon = knob;
    EXPECT_EQ(asCommon.title, "Cutoff");
}

TEST(CommonInfo, CopiesShareOnlyTheTable)
{
    EditInfo a;
    a.enable_values = {1, 2};
    a.param.prefix = "Ch";
    // The copy must own its value list and its texts: the third value and the new prefix given to
    // b may not show up in a.
    EditInfo b = a;
    b.enable_values.push_back(3);
    b.param.prefix = "Part";
    EXPECT_EQ(a.enable_values.size(), 2u);
    EXPECT_EQ(a.param.prefix, "Ch");
}
