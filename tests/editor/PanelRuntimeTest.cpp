// The loaded panel at work: rules, group requests, lookups, tab pages and
// the value announcements, on the fake device.
#include "core/XmlElement.h"
#include "editor/MidiButton.h"
#include "editor/MidiEdit.h"
#include "editor/MidiRange.h"
#include "tests/editor/ControlFixtures.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace {

// Starts from a loaded section and then drives the panel by hand, setting values and calling the
// panel's handlers directly.
class PanelRuntimeTest : public ControlTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the description goes into its device.
        ControlTest::SetUp();
        device.xml().addString(R"(<root>
          <section name="Rules">
            <check title="Filter" address="100000"/>
            <edit title="Cut" enable="Filter" address="100001" group="5"/>
            <edit title="Keep" enable="Filter" no_disable="1" address="100002"/>
            <edit title="Pref" enable="Filter" enable_prefixes="A" address="100003"/>
            <edit title="Mode" address="100004" group="7"/>
            <check title="Shown" show="Mode" hide_values="0|3" address="100005"/>
            <check title="Only1" enable="Mode" address="100006"/>
            <range title="Keys" low="100007" high="100008" group="5"/>
          </section>
          <section name="Pages"><edit title="Always"/><tab title="A"><edit title="On A"/></tab>
            <tab title="B"><edit title="On B"/></tab></section>
        </root>)");
    }
    // Finds a control by title and kind. The result is null if nothing matches or the control
    // isn't a T, so callers check it before use.
    template <class T>
    T* item(Panel& panel, const std::string& title, ItemType kind)
    {
        return dynamic_cast<T*>(panel.itemFromTitle(title, static_cast<int>(kind), 0));
    }
};

// "Filter" and "Mode" drive the other controls by title. The test changes a driver's value,
// reports the change and looks at the dependents.
TEST_F(PanelRuntimeTest, EnablingAndVisibilityRules)
{
    FakePanel& panel = makePanel();
    ASSERT_TRUE(panel.loadSection("Rules", Iter(), ""));
    auto* filter = item<MidiCheckBox>(panel, "Filter", ItemType::Check);
    auto* cut = item<MidiEdit>(panel, "Cut", ItemType::Edit);
    auto* keep = item<MidiEdit>(panel, "Keep", ItemType::Edit);
    auto* pref = item<MidiEdit>(panel, "Pref", ItemType::Edit);
    auto* mode = item<MidiEdit>(panel, "Mode", ItemType::Edit);
    auto* shown = item<MidiCheckBox>(panel, "Shown", ItemType::Check);
    auto* only1 = item<MidiCheckBox>(panel, "Only1", ItemType::Check);
    ASSERT_TRUE(filter && cut && keep && pref && mode && shown && only1);

    // Off and then on again, so that switching back is tested as well as switching off.
    for (int v : {1, 0, 1}) {
        filter->setValue(v);
        // The qualified call runs Panel's own version even if FakePanel overrides it.
        panel.Panel::changeEnabling(filter);
        EXPECT_EQ(cut->widget()->isEnabled(), v == 1);
        EXPECT_TRUE(pref->widget()->isEnabled()) << "a check box never drives prefixes";
    }
    // Deletion overrules the enabling rule: "Cut" goes off although the filter is on, while
    // no_disable keeps "Keep" usable.
    panel.setDeleted(true);
    EXPECT_FALSE(cut->widget()->isEnabled());
    EXPECT_TRUE(keep->widget()->isEnabled());
    // A rule that fires during deletion must not bring the control back. Once deletion ends, the
    // filter's 1 counts again.
    filter->setValue(1);
    panel.Panel::changeEnabling(filter);
    EXPECT_FALSE(cut->widget()->isEnabled());
    panel.setDeleted(false);
    EXPECT_TRUE(cut->widget()->isEnabled());

    // The value 2 separates the two rules: "Shown" hides just at 0 and 3 and is visible, while
    // "Only1" wants exactly 1 and is disabled.
    for (int v : {0, 1, 2, 3, 4}) {
        mode->setValue(v);
        panel.Panel::changeEnabling(mode);
        EXPECT_EQ(shown->widget()->isVisible(), v != 0 && v != 3) << v;
        EXPECT_EQ(only1->widget()->isEnabled(), v == 1) << v;
    }
}

TEST_F(PanelRuntimeTest, GroupRequestsCacheAndLookups)
{
    FakePanel& panel = makePanel();
    ASSERT_TRUE(panel.loadSection("Rules", Iter(), ""));
    // Clears the record first, so the count covers this one call, and counts requests alone among
    // the messages sent.
    const auto requests = [&](int group) {
        device.sent.clear();
        panel.Panel::requestGroup(group);
        int n = 0;
        for (const auto& m : device.sent)
            n += m.kind == "request";
        return n;
    };
    EXPECT_EQ(requests(5), 0) << "disconnected";
    device.connectModel("Zodover");
    // Group 0 asks for nothing, while -1 means all groups.
    EXPECT_EQ(requests(0), 0);
    // Three check boxes, four edit fields and the range's two parameters
    // ask; group 5 is the "Cut" field and the range.
    EXPECT_EQ(requests(-1), 9);
    EXPECT_EQ(requests(5), 3);

    // Cache all, then send again: check box, edits and the range's low and high.
    panel.cacheGroup(-1);
    // Eight entries for nine parameters: the range is cached as one entry with both its values,
    // and restoring sends them as two changes.
    ASSERT_EQ(panel.cache.size(), 8u);
    device.sent.clear();
    panel.restoreCache();
    std::vector<int64_t> addresses;
    for (const auto& m : device.sent)
        if (m.kind == "change")
            addresses.push_back(m.address);
    EXPECT_EQ(addresses.size(), 9u);
    // EXPECT_EQ lets the test run on after a failure, so the size is checked again before
    // indexing.
    if (addresses.size() == 9u) {
        EXPECT_EQ(addresses[7], 0x100007);
        EXPECT_EQ(addresses[8], 0x100008);
    }

    // A label precedes each titled edit: kind -1 finds the edit, never the label.
    const int k = panel.indexFromTitle("Cut", -1, 0);
    // Stops here if nothing was found, since -1 would be used as an index on the next line.
    ASSERT_GE(k, 0);
    EXPECT_EQ(panel.controls()[std::size_t(k)]->type(), ItemType::Edit);
    EXPECT_EQ(panel.indexFromTitle("Nothing", -1, 0), -1);
}

TEST_F(PanelRuntimeTest, TabPagesAndLoadingSilence)
{
    FakePanel& panel = makePanel();
    ASSERT_TRUE(panel.loadSection("Pages", Iter(), ""));
    // Controls outside the tabs carry page -1 and stay visible whichever page is chosen.
    panel.selectTab(1);
    for (IMidiCtrl* c : panel.controls()) {
        const int page = c->gInfo().tab;
        EXPECT_EQ(c->widget()->isVisible(), page == -1 || page == 1) << c->gInfo().title;
    }
    // Choosing -1 turns the paging off and shows the controls of both pages together.
    panel.selectTab(-1);
    for (IMidiCtrl* c : panel.controls())
        EXPECT_TRUE(c->widget()->isVisible());

    // Loading: no signal, no posted report.
    int signalled = 0;
    // Declared after the counter, so the connection is cut before the counter it refers to goes
    // away.
    qv::scoped_connection connection(panel.valueChanged.connect([&](IMidiCtrl*, int, int) { ++signalled; }));
    panel.loading = true;
    journal.clear();
    panel.Panel::onValueChanged(panel.controls().front(), 1, 0);
    drain();
    EXPECT_EQ(signalled, 0);
    EXPECT_TRUE(journal.empty());
    panel.loading = false;
    // The signal goes out within the call, while the report to the application is posted and waits
    // until drain() runs the tasks.
    panel.Panel::onValueChanged(panel.controls().front(), 1, 0);
    EXPECT_EQ(signalled, 1);
    EXPECT_TRUE(journal.empty()) << "the application hears only when the tasks run";
    drain();
    EXPECT_EQ(journal, (Journal{"app changed 1 0"}));

    // A report pending when the panel is cleared is dropped.
    journal.clear();
    panel.Panel::onValueChanged(panel.controls().front(), 2, 0);
    panel.clear();
    drain();
    EXPECT_TRUE(journal.empty());
}

} // namespace
