// The panel dialog: value-chosen subsections, buttons, offline dialogs,
// closing, modeless holders and the field's own dialog.
#include "core/XmlElement.h"
#include "editor/MidiEdit.h"
#include "tests/editor/ControlFixtures.h"
#include "ui/Button.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace {

// Opens panel dialogs on a small device description and checks which panel they show, what they
// ask the device for and how they close. SetUp adds the description and connects the model, after
// which a test passes a LaunchInfo from launch() to a PanelDlg. The dialog picks its section by
// name, or a subsection by value, and builds the panel that firstTitle inspects. Requests are read
// from device.sent and window events from app.events, so tests clear these lists before the step
// they want to observe.
class PanelDlgTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        device.xml().addString(descriptionXml(R"(
          <section name="Voice" title="Voice">
            <section value="12" title="Twelve"><knob title="A" address="200000"/></section>
            <section value="022C" title="Hex"><knob title="B" address="200001"/></section>
            <section value="556" title="Dec"><knob title="C" address="200002"/></section>
          </section>
          <section name="Plain" title="Plain"><knob title="K" address="210000"/></section>
          <section name="Stack" title="Stack" tab="1" tab_count="2">
            <section title="S xx"><knob title="K" address="22xx00"/></section></section>
        )"));
        device.connectModel("Zodover");
    }
    // A negative value leaves the section value unset, which is different from asking for value 0.
    static LaunchInfo launch(const std::string& section, const std::string& subsection = {}, int value = -1)
    {
        LaunchInfo l;
        l.section = section;
        l.subsection = subsection;
        if (value >= 0)
            l.setSectionValue(value);
        return l;
    }
    // Gives an empty string when there is no panel, when the panel is of another kind such as a
    // TabPanel, or when it has no controls.
    static std::string firstTitle(PanelDlg& dlg)
    {
        auto* p = dynamic_cast<Panel*>(dlg.panel);
        return p && !p->controls().empty() ? p->controls()[0]->gInfo().title : std::string();
    }
};

TEST_F(PanelDlgTest, ValueChosenSubsections)
{
    // The value is split into two seven-bit halves before it is compared: 300 is 2 and 44. "hex"
    // writes them as "022C", while "dec" writes 2 x 256 + 44 = "556". No section carries 13, and
    // -1 means no value was given, so these rows build no panel.
    const struct
    {
        const char* subsection;
        int value;
        const char* title;
    } table[] = {{"dec", 12, "A"}, {"hex", 300, "B"}, {"dec", 300, "C"}, {"dec", 13, ""}, {"hex", -1, ""}};
    for (const auto& row : table) {
        PanelDlg dlg(nullptr, launch("Voice", row.subsection, row.value), unsigned(-1), false);
        EXPECT_EQ(firstTitle(dlg), row.title) << row.subsection << " " << row.value;
        EXPECT_EQ(dlg.panel != nullptr, *row.title != 0);
    }
}

TEST_F(PanelDlgTest, ChangingTheValueSwitchesOrCloses)
{
    PanelDlg dlg(nullptr, launch("Voice", "dec", 12), unsigned(-1), false);
    ASSERT_TRUE(dlg.isWindowVisible());
    dlg.changeSection(300);
    EXPECT_EQ(firstTitle(dlg), "C");
    EXPECT_EQ(dlg.windowTitle(), "Dec");
    // The new panel's request is looked for only once the pending events have run.
    drain();
    EXPECT_EQ(requestedAddresses(device).back(), 0x200002) << "the new panel asks for its values";
    // No subsection matches 13, so the dialog closes instead of keeping the old panel on screen.
    dlg.changeSection(13);
    EXPECT_FALSE(dlg.isWindowVisible());
    EXPECT_EQ(app.events.back(), "close");
}

TEST_F(PanelDlgTest, OfflineDialogsNeverAsk)
{
    LaunchInfo l = launch("Voice", "dec", 12);
    {
        PanelDlg online(nullptr, l, unsigned(-1), false);
        EXPECT_EQ(requestedAddresses(device), (std::vector<int>{0x200000}));
        device.sent.clear();
        online.onKeyDown(key(Key::F1 + 4));
        EXPECT_EQ(requestedAddresses(device), (std::vector<int>{0x200000})) << "F5";
    }
    device.sent.clear();
    l.offline = true;
    // Opening, F5 and switching sections would each request values online; offline the panel still
    // switches to "C" but the device sees no request.
    PanelDlg dlg(nullptr, l, unsigned(-1), false);
    dlg.onKeyDown(key(Key::F1 + 4));
    dlg.changeSection(300);
    drain();
    EXPECT_EQ(firstTitle(dlg), "C");
    EXPECT_TRUE(requestedAddresses(device).empty());
}

TEST_F(PanelDlgTest, ModalButtonsDoneAndTabPanels)
{
    LaunchInfo l = launch("Plain");
    l.modal = true;
    {
        PanelDlg ok(nullptr, l, unsigned(-1), false);
        EXPECT_NE(ok.getButton(ui::ResultOK), nullptr);
        EXPECT_EQ(ok.getButton(ui::ResultCancel), nullptr);
        EXPECT_FALSE(ok.isWindowVisible()) << "a modal dialog waits for its loop";
    }
    // The last constructor argument decides whether a Cancel button joins OK.
    PanelDlg both(nullptr, l, unsigned(-1), true);
    EXPECT_NE(both.getButton(ui::ResultCancel), nullptr);
    auto* panel = dynamic_cast<Panel*>(both.panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->controls().size(), 1u);
    app.events.clear();
    EXPECT_TRUE(both.done(ui::ResultOK));
    EXPECT_EQ(app.events, (std::vector<std::string>{"close"}));
    // Once done() has run, the panel object still exists but its controls are gone, so pointers to
    // them must not be kept past that call.
    EXPECT_TRUE(panel->controls().empty());

    PanelDlg stack(nullptr, launch("Stack"), unsigned(-1), false);
    auto* tabs = dynamic_cast<TabPanel*>(stack.panel);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->panels.size(), 2u);
}

TEST_F(PanelDlgTest, ShowModelessActivatesTheHeldDialogAndDoPanelRunsModally)
{
    std::unique_ptr<PanelDlg> holder;
    PanelDlg::ShowModeless(holder, nullptr, "Plain", 0);
    ASSERT_TRUE(holder);
    PanelDlg* first = holder.get();
    const int live = PanelDlg::liveCount();
    // While the holder is filled, a second call keeps the same dialog, and the live count shows
    // that no other was created beside it.
    PanelDlg::ShowModeless(holder, nullptr, "Plain", 0);
    EXPECT_EQ(holder.get(), first);
    EXPECT_EQ(PanelDlg::liveCount(), live);
    holder.reset();

    std::string section;
    // The runner stands in for the modal loop, which would otherwise wait for a user. Its result
    // becomes DoPanel's result, and the former runner is kept so that it can be put back
    // afterwards.
    auto old = PanelDlg::setModalRunner([&](PanelDlg& dlg) {
        section = dlg.launch().section;
        EXPECT_EQ(dlg.panel->metric("colwidth"), 70);
        return int(ui::ResultOK);
    });
    EXPECT_EQ(PanelDlg::DoPanel(nullptr, "Plain", 70, true, "ignored"), ui::ResultOK);
    PanelDlg::setModalRunner(std::move(old));
    EXPECT_EQ(section, "Plain");
}

TEST_F(PanelDlgTest, AddressItemsBaseAndPanelKey)
{
    LaunchInfo l = launch("Plain");
    l.address_offset = 2;
    PanelDlg dlg(nullptr, l, 0x10, false);
    auto* panel = dynamic_cast<Panel*>(dlg.panel);
    ASSERT_NE(panel, nullptr);
    // The base given to the constructor and the launch offset are added: 0x10 + 2 = 0x12. The
    // panel key holds the sum as six hex digits, so the same section at another address gets a
    // different key.
    EXPECT_EQ(panel->addressItemsBase, 0x12);
    EXPECT_EQ(panel->panelKey, "Plain|000012");
    EXPECT_EQ(panel->margins.top, 10);
    EXPECT_EQ(panel->margins.bottom, 13);
}

} // namespace
