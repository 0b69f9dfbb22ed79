// The panel description's readers and the loader's walk on small XML
// fixtures of a fake device.
#include "core/XmlElement.h"
#include "editor/MidiEdit.h"
#include "editor/MidiLabel.h"
#include "editor/PanelDescription.h"
#include "tests/editor/ControlFixtures.h"
#include "ui/Events.h"
#include "ui/Layout.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ctrltest;

namespace {

// One element from text, for the attribute readers.
struct Element
{
    // Keeps the parsed element inside the object, so the pointer &e.e handed to the readers is
    // good for as long as the Element lives.
    explicit Element(const std::string& text) { e.fromString(text); }
    XmlElement e;
};

// Tests either hand single elements to a panel's readers or describe a whole document and load a
// section from it by name.
class PanelLoaderTest : public ControlTest
{
protected:
    // The description of the device: the fixture's XML text.
    void describe(const std::string& xml) { device.xml().addString(xml); }

    // Keeps the order of the panel's controls, so comparing the result with a list also checks the
    // order in which the loader made them.
    std::vector<std::string> titles(const Panel& panel, ItemType kind) const
    {
        std::vector<std::string> out;
        for (IMidiCtrl* c : panel.controls())
            if (c->type() == kind)
                out.push_back(c->gInfo().title);
        return out;
    }
};

TEST(PanelSyntax, NumbersListsAndTexts)
{
    // One text with the results of both readers: integer for ReadDescriptionInt, autoInteger for
    // ReadDescriptionAutoInt.
    struct Case
    {
        const char* text;
        int integer;
        int autoInteger;
    };
    // The readers differ on sign and hex: "-12" is -12 for the first and 0 for the second, "0x1F"
    // is 0 for the first and 31 for the second. Text that isn't wholly a number, or doesn't fit an
    // int, gives 0 rather than a partial or clamped value, so "12a" is not 12.
    const Case cases[] = {
        {"-12", -12, 0}, {"12a", 0, 0}, {"", 0, 0},           {"0x1F", 0, 31},         {"0x", 0, 0},
        {"-5", -5, 0},   {"31", 31, 31}, {"99999999999", 0, 0}, {"-2147483648", INT_MIN, 0}, {"0xFFFFFFFFF", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDescriptionInt(c.text), c.integer) << c.text;
        EXPECT_EQ(ReadDescriptionAutoInt(c.text), c.autoInteger) << c.text;
    }
    // An item that is no number becomes 0 and keeps its place, so the positions of the others
    // don't move. Empty text gives no items, while a lone separator stands between two empty ones
    // and gives two zeros.
    EXPECT_EQ(parse_values("3|-1|x"), (qv::vector<int>{3, -1, 0}));
    EXPECT_TRUE(parse_values("").empty());
    EXPECT_EQ(parse_values("|"), (qv::vector<int>{0, 0}));

    // Both the doubled percent sign and the XML entity are reduced to single characters. For
    // desc::present the fallback 1 counts just for a missing attribute: size="x" is there but
    // unreadable, and gives 0.
    Element a(R"(<edit title="a%%b&amp;c" size="x"/>)");
    EXPECT_EQ(desc::text(&a.e, "title"), "a%b&c");
    EXPECT_EQ(desc::present(&a.e, "size", 1), 0);
    EXPECT_EQ(desc::present(&a.e, "absent", 1), 1);
}

// Sizes in a description are scaled on reading: 100 comes out as 117 and 50 as 58. The expected
// numbers hold for the scale the fixture runs with.
TEST_F(PanelLoaderTest, CommonAttributesScaleAndKeys)
{
    FakePanel& panel = makePanel();
    struct Case
    {
        const char* xml;
        // Stands in for the width when the element gives none: 80 pushed comes out as 94, and
        // without it the width falls back to 106.
        int colwidth; // pushed metric, 0 none
        int width;
        int height;
        int keyCode;
    };
    // F5 is four past F1 in the key codes, and a single letter gives its character code, 97 for
    // "a". A height that isn't given stays 0, unlike the width, which has a default.
    const Case cases[] = {
        {R"(<edit width="100" key="F5"/>)", 0, 117, 0, Key::F1 + 4},
        {R"(<edit width="50" height="50" key="a"/>)", 0, 58, 58, 97},
        {R"(<edit/>)", 80, 94, 0, 0},
        {R"(<edit/>)", 0, 106, 0, 0},
    };
    for (const Case& c : cases) {
        Element e(c.xml);
        if (c.colwidth)
            panel.setControlWidth(c.colwidth);
        CommonInfo info;
        panel.readCommon(&e.e, info, Iter());
        EXPECT_EQ(info.width, c.width) << c.xml;
        EXPECT_EQ(info.height, c.height) << c.xml;
        EXPECT_EQ(info.keyCode, c.keyCode) << c.xml;
        // Undoes the push from this round; otherwise the last case would read 94 instead of the
        // default 106.
        if (c.colwidth)
            panel.popMetric("colwidth");
    }
    // A section width of -1 counts as not given and yields the same 106 as an edit without a
    // width.
    Element section(R"(<section width="-1"/>)");
    EXPECT_EQ(panel.sectionWidth(&section.e), 106);

    // The index is counted from 0 but shown from 1, so with Iter(1) "Filter xx" becomes "Filter
    // 2". A rule that names a control without listing values reacts to the value 1, which is why
    // enable_values and show_values both hold {1} here; hide_values comes from its own list.
    Element rules(R"(<check enable="Filter xx" hide_values="0|3" show="Mode"/>)");
    CommonInfo info;
    panel.readCommon(&rules.e, info, Iter(1));
    EXPECT_EQ(info.enable, "Filter 2");
    EXPECT_EQ(info.enable_values, (qv::vector<int32_t>{1}));
    EXPECT_EQ(info.hide_values, (qv::vector<int32_t>{0, 3}));
    EXPECT_EQ(info.show_values, (qv::vector<int32_t>{1}));
}

TEST_F(PanelLoaderTest, HugeSizesLoadWithinBounds)
{
    // Sizes of a damaged description at int's ends: read within the size
    // bounds, scaled and summed without leaving int.
    const std::string big = "2147483647", small = "-2147483648";
    // Pasted into many elements below, so that edits, knobs, labels and separators meet the same
    // oversized numbers at several nesting levels.
    const std::string huge = "width=\"" + big + "\" height=\"" + big + "\" rows=\"" + big + "\"";
    // "Huge" puts the extremes on the section's own metrics, on fields, columns and an inner
    // section. "Rows" puts them on the caption width, the tab margin and the contents of two tabs.
    describe(R"(<root>
      <section name="Huge" title="Huge" width=")" + big + R"(" colwidth=")" + big + R"(" spacing_x=")" + big +
             R"(" spacing_y=")" + big + R"(" margins=")" + big + ";" + big + ";" + small + ";" + big + R"(">
        <edit title="E" address="310000" )" + huge + R"(/>
        <edit title="R" address="310001" radio="1" radio_rows=")" + big + R"(" items="A|B|C"/>
        <knob title="K" address="310002"/>
        <label title="L" )" + huge + R"(/><sep )" + huge + R"(/><sep width=")" + small + R"("/>
        <col width=")" + big + R"("/>
        <edit title="N" address="310003" width=")" + small + R"(" height=")" + small + R"(" rows=")" + small +
             R"("/>
        <section title="Inner" width=")" + big + R"(" margins_x=")" + big + ";" + big + R"(">
          <knob title="K2" address="310004" )" + huge + R"(/></section>
      </section>
      <section name="Rows" title="Rows" tab_count="3" capwidth=")" + big + R"(" tab_margin=")" + big + R"(">
        <section title="P xx"><knob title="A" address="32xx00" )" + huge + R"(/>
          <label title="L" )" + huge + R"(/><tab title="X"><knob title="B" address="32xx01" )" + huge + R"(/></tab>
          <tab title="Y"><edit title="C" address="32xx02" )" + huge + R"(/></tab></section>
      </section>
    </root>)");
    // The largest size a control may have after scaling. Rows are not scaled, so they are held
    // against kMaxDescriptionSize itself.
    const int most = DescriptionSizeToUnits(kMaxDescriptionSize);
    const auto within = [](int v, int limit) { return v >= -limit && v <= limit; };
    // Both ends are excluded: a sum that wrapped below zero fails, and so does one that stuck at
    // int's maximum.
    const auto bounded = [&](const AbstractPanel& panel, const char* what) {
        EXPECT_GT(panel.defaultWidth(), 0) << what;
        EXPECT_LT(panel.defaultWidth(), std::numeric_limits<int>::max()) << what;
        EXPECT_GT(panel.defaultHeight(), 0) << what;
        EXPECT_LT(panel.defaultHeight(), std::numeric_limits<int>::max()) << what;
    };
    // The same section is loaded once in either direction, so both ways of laying out have to cope
    // with the sizes.
    for (const ui::Direction direction : {ui::Vertical, ui::Horizontal}) {
        FakePanel& panel = makePanel(direction);
        ASSERT_TRUE(panel.loadSection("Huge", Iter(), ""));
        // With no controls the loop below would check nothing and still pass.
        ASSERT_FALSE(panel.controls().empty());
        for (IMidiCtrl* c : panel.controls()) {
            EXPECT_TRUE(within(c->gInfo().width, most)) << c->gInfo().title << " " << c->gInfo().width;
            EXPECT_TRUE(within(c->gInfo().height, most)) << c->gInfo().title << " " << c->gInfo().height;
            EXPECT_TRUE(within(c->gInfo().rows, kMaxDescriptionSize)) << c->gInfo().title;
            EXPECT_LT(c->widget()->defaultWidth(), std::numeric_limits<int>::max()) << c->gInfo().title;
            EXPECT_LT(c->widget()->defaultHeight(), std::numeric_limits<int>::max()) << c->gInfo().title;
        }
        panel.setRect({0, 0, 300, 300});
        bounded(panel, direction == ui::Vertical ? "vertical" : "horizontal");
    }
    TabPanel tabs(*window);
    // The device holds the description, so it is set before loadSection() looks for the section.
    tabs.device = &device;
    ASSERT_TRUE(tabs.loadSection("Rows", Iter(), ""));
    // One panel for each count of tab_count, although the description writes the inner section
    // once.
    ASSERT_EQ(tabs.panels.size(), 3u);
    EXPECT_EQ(tabs.panels.front()->captionWidth, kMaxDescriptionSize);
    tabs.setRect({0, 0, 300, 300});
    // 0 and 1 are the pages "X" and "Y" of the inner section; -1 is the number used for contents
    // outside the pages.
    for (int tab : {-1, 0, 1}) {
        EXPECT_GT(tabs.tabWidth(tab), 0) << tab;
        EXPECT_LT(tabs.tabWidth(tab), std::numeric_limits<int>::max()) << tab;
    }
    bounded(tabs, "tabs");
}

// Checks what readParam() fills in when attributes are left out or combined.
TEST_F(PanelLoaderTest, ParameterRules)
{
    FakePanel& panel = makePanel();
    device.setTable("Five", std::vector<std::string>{"a", "b", "c", "d", "e"});
    struct Case
    {
        const char* xml;
        int bit;
        int bits;
        int max;
    };
    // A bit without bits is a field one bit wide, while bits without a bit leaves bit at -1. The
    // maximum follows the size: 7 bits a byte gives 2^14 - 1 = 16383 for two bytes, 4 bits a
    // nibble gives 2^8 - 1 = 255. With items it is the last index, 4 for five names, and a max in
    // the element overrides both, in hex too: "0x20" is 32.
    const Case cases[] = {
        {R"(<knob bits="3"/>)", -1, 3, 127},
        {R"(<knob/>)", -1, 0, 127},
        {R"(<knob bit="2"/>)", 2, 1, 127},
        {R"(<knob size="2"/>)", -1, 0, 16383},
        {R"(<knob size="2" nibbles="1"/>)", -1, 0, 255},
        {R"(<knob items="Five"/>)", -1, 0, 4},
        {R"(<knob items="Five" max="9"/>)", -1, 0, 9},
        {R"(<knob max="0x20"/>)", -1, 0, 32},
    };
    for (const Case& c : cases) {
        Element e(c.xml);
        ParamInfo p;
        panel.readParam(&e.e, p, Iter());
        EXPECT_EQ(p.bit, c.bit) << c.xml;
        EXPECT_EQ(p.bits, c.bits) << c.xml;
        EXPECT_EQ(p.max, c.max) << c.xml;
    }
    // The address is hex and "xx" takes the index as two digits, unlike in titles, where it counts
    // from 1: Iter(7) turns 31xx00 into 0x310700.
    Element addressed(R"(<knob address="31xx00" channel="3" controller="74" default="0x10"/>)");
    ParamInfo p;
    panel.readParam(&addressed.e, p, Iter(7));
    EXPECT_EQ(p.address, 0x310700);
    EXPECT_EQ(p.channel, 3); // the template's value: "3" reads as 3
    EXPECT_EQ(p.controller, 74);
    EXPECT_EQ(p.defaultValue, 16);
    // -1 stays "no address" instead of being read as hex digits, and a controller that isn't given
    // is -1 as well.
    Element none(R"(<knob address="-1"/>)");
    ParamInfo q;
    panel.readParam(&none.e, q, Iter());
    EXPECT_EQ(q.address, -1);
    EXPECT_EQ(q.controller, -1);
}

TEST_F(PanelLoaderTest, TitlesAndPanelKey)
{
    FakePanel& panel = makePanel();
    struct Case
    {
        const char* xml;
        // Indices from the outermost level inwards; an empty list leaves the panel without an
        // index.
        std::vector<int> indices;
        bool suffix;
        const char* title;
    };
    // A title with bars is a list of names chosen by the index. Without an index it stays whole,
    // and an index past the end takes the last name, so 7 gives "C". With the suffix the type
    // follows with its own number: a drum key as a note name, 36 being C3, other types counted
    // from 1, so index 3 is "Osc 4". Without a title the suffix stands alone, with no dash.
    const Case cases[] = {
        {R"(<section title="A|B|C"/>)", {}, false, "A|B|C"},
        {R"(<section title="A|B|C"/>)", {0}, false, "A"},
        {R"(<section title="A|B|C"/>)", {1}, false, "B"},
        {R"(<section title="A|B|C"/>)", {7}, false, "C"},
        {R"(<section title="Part xx"/>)", {2}, false, "Part 3"},
        {R"(<section title="Kit" type="DrumKey"/>)", {36}, true, "Kit - Drum Key C3"},
        {R"(<section type="DrumKey"/>)", {36}, true, "Drum Key C3"},
        {R"(<section title="Part" type="Osc"/>)", {3}, true, "Part - Osc 4"},
        {R"(<section title="Part" type="Osc"/>)", {3}, false, "Part"},
    };
    for (const Case& c : cases) {
        Element e(c.xml);
        Iter it;
        // Wraps the iterator built so far, so the last index in the list becomes the innermost
        // one.
        for (int i : c.indices)
            it = Iter(it, i);
        panel.setFullIter(it);
        EXPECT_EQ(panel.calcTitle(&e.e, c.suffix), c.title) << c.xml;
    }
    describe(R"(<root><section name="Voice"/></root>)");
    // Set before loading because the base is part of the key, written as six hex digits. The index
    // goes in as it is: 2 stays 2, not 3 as in a title.
    panel.addressItemsBase = 0x1F00;
    EXPECT_TRUE(panel.loadSection("Voice", Iter(2), ""));
    EXPECT_EQ(panel.panelKey, "Voice|2|001F00");
}

// Loads small sections that cover the walk's special cases and compares the edit titles, which
// show what was visited, skipped or repeated, and in which order.
TEST_F(PanelLoaderTest, LoaderTable)
{
    describe(R"(<root>
      <template name="drums"><edit title="Drum" condition="drum"/></template>
      <template name="self"><edit title="Self"/><include template="self"/></template>
      <template name="a"><include template="b"/></template>
      <template name="b"><edit title="B"/><include template="a"/></template>
      <section name="Repeat"><repeat count="3"><edit title="Part xx"/></repeat></section>
      <section name="Unlisted"><unknown><edit title="Hidden"/><section><edit title="Deep"/></section></unknown></section>
      <section name="Missing"><include template="nothing"/><edit title="After"/></section>
      <section name="Cond"><edit title="Drum" condition="drum"/><edit title="Any"/></section>
      <section name="Include"><include template="drums" flag="drumkit"/></section>
      <section name="Self"><include template="self"/></section>
      <section name="Cycle"><include template="a"/></section>
      <section name="Tabs"><edit title="Before"/><tab title="One"><edit title="In1"/></tab>
        <tab title="Two"><edit title="In2"/></tab><edit title="After"/></section>
    </root>)");
    FakePanel& panel = makePanel();
    struct Case
    {
        const char* section;
        const char* flags;
        std::vector<std::string> edits;
    };
    // An element with an unlisted tag is skipped with its whole content, so "Hidden" and "Deep"
    // both vanish. A missing template is passed over and the walk goes on to "After". The flag
    // "drumkit" satisfies the condition "drum", whether the caller gives it or the include does.
    // In "Cycle", a includes b, b adds "B" and includes a again; that inner include is skipped,
    // which leaves one "B".
    const Case cases[] = {
        {"Repeat", "", {"Part 1", "Part 2", "Part 3"}},
        {"Unlisted", "", {}},
        {"Missing", "", {"After"}},
        {"Cond", "drumkit", {"Drum", "Any"}},
        {"Cond", "", {"Any"}},
        {"Include", "", {"Drum"}},
        {"Self", "", {"Self"}},
        {"Cycle", "", {"B"}},
        {"Tabs", "", {"Before", "In1", "In2", "After"}},
    };
    // One panel serves all the cases, so a load has to replace the controls of the one before.
    // "Tabs" must stay last, because the checks after the loop look at what it left in the panel.
    for (const Case& c : cases) {
        EXPECT_TRUE(panel.loadSection(c.section, Iter(), c.flags)) << c.section;
        EXPECT_EQ(titles(panel, ItemType::Edit), c.edits) << c.section;
    }
    // Tabs: -1 before the first, then 0, 1, and the last page after it ends.
    std::vector<int> pages;
    for (IMidiCtrl* c : panel.controls())
        if (c->type() == ItemType::Edit)
            pages.push_back(c->gInfo().tab);
    EXPECT_EQ(pages, (std::vector<int>{-1, 0, 1, 1}));
    EXPECT_EQ(panel.tabTitles, (qv::vector<std::string>{"One", "Two"}));

    // A failed load leaves the panel empty; it doesn't keep the section that was there before.
    EXPECT_FALSE(panel.loadSection("Nowhere", Iter(), ""));
    EXPECT_TRUE(panel.controls().empty());
    EXPECT_TRUE(panel.widgetLayout()->children().empty());
}

// The installed factory notes the tags it is asked for and answers with an edit field whatever the
// tag, so the number of edits shows which elements went through it.
TEST_F(PanelLoaderTest, FieldsGoThroughTheFactory)
{
    describe(R"(<section name="Fields"><edit title="E"/><combo/><string/><patch/><file/><knob/></section>)");
    std::vector<std::string> asked;
    // The factory is shared by all panels, and the call that sets it hands back the former one.
    // The new one refers to the local list "asked", so it must not outlive this test.
    const Panel::FieldFactory previous =
        Panel::setFieldFactory([&](Panel& panel, const std::string& tag, const XmlElement* element,
                                   const CommonInfo& common, const Iter& it) -> IMidiCtrl* {
            asked.push_back(tag);
            return new MidiEdit(panel.window(), &panel, panel.readEditInfo(element, common, it));
        });
    FakePanel& panel = makePanel();
    panel.loadSection("Fields", Iter(), "");
    // Put back before the checks, so a failing check can't leave the test's factory in place for
    // the tests that follow.
    Panel::setFieldFactory(previous);
    // Five tags reach the factory in document order. The knob doesn't: it is built elsewhere and
    // keeps its own type.
    EXPECT_EQ(asked, (std::vector<std::string>{"edit", "combo", "string", "patch", "file"}));
    EXPECT_EQ(titles(panel, ItemType::Edit).size(), 5u);
    EXPECT_EQ(titles(panel, ItemType::Knob).size(), 1u);
}

// The frame row of a vertical panel's section: its direct columns.
std::size_t frameColumns(const Panel& panel)
{
    // The frame row may be missing, in which case there are no columns to count.
    return panel.rowLayout != nullptr ? panel.rowLayout->children().size() : 0;
}

// Checks the loader's layout decisions: when a column opens, where titles go, how separators and
// knobs are sized, and how a header is derived from a loaded panel.
TEST_F(PanelLoaderTest, LayoutColumnsRowsAndHeader)
{
    describe(R"(<root>
      <section name="Cols"><knob title="A"/><col/><knob title="B"/><col/><col/><knob title="C"/></section>
      <section name="Row" title="Row"><label title="L"/><edit title="Titled"/><sep width="50"/><sep width="1"/></section>
      <section name="Bottom"><edit title="T" bottom="1"/></section>
      <section name="Multi"><knob multi_title="Env" width="40"/><knob multi_title="Env" width="40"/>
        <knob multi_title="Env" width="40"/><check title="On"/></section>
      <section name="Knob"><knob width="50"/></section>
    </root>)");
    FakePanel& panel = makePanel();
    ASSERT_TRUE(panel.loadSection("Cols", Iter(), ""));
    // Three <col/> would allow four columns, but the two in a row between B and C count as one
    // break, so no empty column appears.
    EXPECT_EQ(frameColumns(panel), 3u);

    FakePanel& row = makePanel(ui::Horizontal);
    ASSERT_TRUE(row.loadSection("Row", Iter(), ""));
    std::vector<std::pair<int, int>> seps;
    EXPECT_EQ(titles(row, ItemType::Edit), (std::vector<std::string>{"Titled"}));
    // In the horizontal panel neither the <label> nor the edit's title makes a label control; the
    // two found here are the separators, whose title is a single space.
    for (IMidiCtrl* c : row.controls()) {
        if (c->type() != ItemType::Label)
            continue;
        EXPECT_EQ(c->gInfo().title, " ");
        seps.emplace_back(c->gInfo().width, c->gInfo().height);
    }
    // Width 50 is scaled to 56, but 1 stays 1, so a thin line keeps its thickness. The height is 1
    // for both.
    EXPECT_EQ(seps, (std::vector<std::pair<int, int>>{{56, 1}, {1, 1}}));
    EXPECT_EQ(row.title(), "Row");

    // With bottom="1" the title's label comes after its edit; without it the label comes first.
    ASSERT_TRUE(panel.loadSection("Bottom", Iter(), ""));
    ASSERT_EQ(panel.controls().size(), 2u);
    EXPECT_EQ(panel.controls()[0]->type(), ItemType::Edit);
    EXPECT_EQ(panel.controls()[1]->type(), ItemType::Label);

    // The knob's height isn't in the description; 45 follows from the loader, not from the width
    // of 58.
    ASSERT_TRUE(panel.loadSection("Knob", Iter(), ""));
    ASSERT_EQ(panel.controls().size(), 1u);
    EXPECT_EQ(panel.controls()[0]->gInfo().width, 58);
    EXPECT_EQ(panel.controls()[0]->gInfo().height, 45);

    FakePanel& source = makePanel();
    ASSERT_TRUE(source.loadSection("Multi", Iter(), ""));
    FakePanel& header = makePanel(ui::Horizontal);
    // The header is made from the controls of the source panel, so the source has to be loaded
    // first. Neighbours with the same multi_title share one header item: three knobs and a check
    // give two items.
    header.loadAsHeader(&source, "");
    ASSERT_EQ(header.controls().size(), 2u);
    IMidiCtrl* env = header.controls()[0];
    EXPECT_EQ(env->gInfo().title, "Env");
    int three = 0;
    for (int k = 0; k < 3; ++k)
        three += source.controls()[std::size_t(k)]->widget()->defaultWidth();
    // The shared item has to span its three knobs exactly: their widths plus the two gaps between
    // them, with each gap cut to a whole number after scaling, as int(2 * scale).
    EXPECT_EQ(env->widget()->defaultWidth(), three + 2 * int(2 * source.scaleUIX()));
    EXPECT_TRUE(header.controls()[1]->gInfo().center);
}

} // namespace
