// The MIDI control interface and template, buttons and check boxes: the road
// of a value to the instrument and back, the display tests, the template's
// tip, sizes and panel test, and the two button controls.
#include "editor/MidiButton.h"
#include "editor/MidiEdit.h"
#include "editor/MidiKnob.h"
#include "editor/MidiLabel.h"
#include "midi/BulkDump.h"
#include "midi/Sysex.h"
#include "tests/editor/ControlFixtures.h"
#include "tests/support/RecordingPainter.h"
#include "ui/ColorSettings.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace {

class MidiCtrlTest : public ControlTest
{
protected:
    // Writes the device's messages into the journal that the panel and application hooks also use,
    // so one comparison checks the order between them.
    void journalSends()
    {
        device.onSent = [this](const testsupport::SentMessage& m) { journal.push_back("send " + m.kind); };
    }
};

// A knob with every route set: parameter address, controller, NRPN, synthesizer parameter and
// request group. One change of its value therefore shows up once on each of them.
KnobInfo valueKnob()
{
    KnobInfo k;
    k.param = addressed(0x102030);
    k.param.controller = 7;
    k.param.nrpn = 300;
    k.param.synthParam = 5;
    k.request = 3;
    return k;
}

} // namespace

TEST_F(MidiCtrlTest, UserChangeTravelsTheWholeRoadInOrder)
{
    FakePanel& panel = makePanel();
    BulkDump dump(&device);
    Sysex block;
    // The block covers 0x40 bytes from 0x102000, so the knob's address 0x102030 falls at offset
    // 0x30, inside it. It starts as zeros, so a 70 found there later was written by the change.
    block.createBulkDump(0x102000, std::vector<uint8_t>(0x40, 0));
    dump.push_back(block);
    panel.dump = &dump;
    MidiKnob knob(*window, &panel, valueKnob());
    panel.addControl(&knob);
    // The handler reads the dump while the signal is being delivered. "edited 70 dump 70" thus
    // proves that the dump was updated before the signal, not merely by the end of the change.
    panel.paramEdited.connect([&](const ParamInfo& p, int v) {
        journal.push_back("edited " + std::to_string(v) + " dump " + std::to_string(dump[0].getParameterData(p)));
    });
    journalSends();

    knob.changeValue(70);
    // The panel hears "changed" before the first message leaves, and the synthesizer comes last.
    // The application's report is absent because it is posted; it appears only after the drain
    // below.
    EXPECT_EQ(journal, (Journal{"updated 70 0", "enabling", "changed 70 0", "send cc", "send change", "send request",
                                "send nrpn", "requestGroup 3", "edited 70 dump 70", "synth 5 70"}));
    ASSERT_EQ(device.sent.size(), 4u);
    EXPECT_EQ(device.sent[0].bytes[0], 7);
    EXPECT_EQ(device.sent[0].bytes[1], 70);
    EXPECT_EQ(device.sent[1].address, 0x102030);
    EXPECT_EQ(device.sent[1].value(), 70);
    // The NRPN number goes out as two 7-bit halves: 300 is 2 * 128 + 44, so the bytes are 2 and
    // 44. The value 70 fits in the low data byte.
    EXPECT_EQ(device.sent[3].bytes[0], 300 >> 7);
    EXPECT_EQ(device.sent[3].bytes[1], 300 & 0x7F);
    EXPECT_EQ(device.sent[3].bytes[3], 70);
    drain();
    EXPECT_EQ(journal.back(), "app changed 70 0");

    // The same value sends and notifies nothing; performValueChange sends it.
    journal.clear();
    // Both records are emptied, so that what is checked from here on comes from the repeated value
    // alone.
    device.sent.clear();
    knob.changeValue(70);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(device.sent.empty());
    // A knob changes only on a new value: the forced road of the interface
    // goes through performValueChange after a reset.
    knob.resetValues();
    knob.performValueChange(70, 0);
    EXPECT_EQ(device.kinds(), (std::vector<std::string>{"cc", "change", "request", "nrpn"}));
}

TEST_F(MidiCtrlTest, ReceivedValuesOnlyShow)
{
    FakePanel& panel = makePanel();
    MidiKnob knob(*window, &panel, valueKnob());
    panel.addControl(&knob);
    journalSends();
    MidiInPort in(nullptr);

    // The three messages carry different values, 33, 44 and 55, so each check can only pass
    // through its own route: address, NRPN, then controller.
    Sysex change;
    change.createParamChange(knob.info.param, 33);
    panel.onReceive(in, change);
    EXPECT_EQ(knob.value(), 33);
    // The first two bytes are the halves of 300, and the data bytes 0 and 44 make 0 * 128 + 44 =
    // 44.
    panel.onReceive(in, NrpnMessage(300 >> 7, 300 & 0x7F, 0, 44), 0);
    EXPECT_EQ(knob.value(), 44);
    // 0xB0 is a control change on the first channel, here for controller 7 of the knob.
    panel.onReceive(in, MidiMessage(0xB0, 7, 55));
    EXPECT_EQ(knob.value(), 55);
    drain();
    // Each value only updates the display and the enabling. A "changed", "edited", "synth" or
    // "send" entry would mean that a received value was treated as a user's edit and echoed to the
    // instrument.
    EXPECT_EQ(journal, (Journal{"updated 33 0", "enabling", "updated 44 0", "enabling", "updated 55 0", "enabling"}));
    EXPECT_TRUE(device.sent.empty());
}

TEST_F(MidiCtrlTest, WithoutPanelNothingIsNotifiedAndOnlyTheOwnFlagDeletes)
{
    testsupport::FakeMidiDevice& dev = device;
    MidiDeviceClient client(&dev);
    MidiKnob knob(*window, &client, valueKnob());
    // A plain client is no panel, so every step that needs one is skipped, while the device still
    // gets all four messages.
    EXPECT_EQ(knob.panel(), nullptr);
    knob.changeValue(12);
    drain();
    // Only the synthesizer hears of it.
    EXPECT_EQ(journal, (Journal{"synth 5 12"}));
    EXPECT_EQ(dev.kinds(), (std::vector<std::string>{"cc", "change", "request", "nrpn"}));
    // Disabling alone does not make this knob deleted; in the next test a horizontal panel does
    // that to a check box.
    knob.setEnabled(false);
    EXPECT_FALSE(knob.isDeleted());
    knob.setDeleted(true);
    EXPECT_TRUE(knob.isDeleted());
}

TEST_F(MidiCtrlTest, HorizontalPanelDrawsDisabledCheckBoxesDeletedButNotButtons)
{
    FakePanel& panel = makePanel(ui::Horizontal);
    CheckInfo ci;
    ci.param = addressed(0x102031);
    MidiCheckBox box(*window, &panel, ci);
    MidiButton button(*window, &panel, ButtonInfo{});
    box.setRect({0, 0, 80, 22});
    button.setRect({0, 30, 80, 22});
    box.setEnabled(false);
    button.setEnabled(false);
    EXPECT_TRUE(box.isDeleted());
    EXPECT_FALSE(button.isDeleted());

    // The deleted state is recognized by its fill colour, derived from the box's own colour
    // settings. The button is tested against the same colour, so a button painted in any other
    // fill passes.
    const Color deletedFill = box.colorSettings().panelColor().brighter(0.95);
    // Each call draws into a fresh recorder, so fills from an earlier widget can't be found by
    // mistake.
    auto paintsDeleted = [&](ui::Widget& w) {
        testsupport::RecordingPainter p;
        w.draw(p, {0, 0, 80, 22});
        for (const auto& c : p.calls)
            if (c.op == "fillRoundedRect" && c.color == deletedFill)
                return true;
        return false;
    };
    EXPECT_TRUE(paintsDeleted(box));
    EXPECT_FALSE(paintsDeleted(button));

    // "no_disable" keeps a control out of the deleted state.
    CheckInfo keep = ci;
    keep.no_disable = true;
    MidiCheckBox kept(*window, &panel, keep);
    // The request is ignored altogether: the flag stays off and the box stays enabled.
    kept.setDeleted(true);
    EXPECT_FALSE(kept.isDeletedFlag());
    EXPECT_TRUE(kept.isEnabled());
}

TEST_F(MidiCtrlTest, AccessibilityNames)
{
    struct Case
    {
        std::string description, tip, title, id;
        std::vector<int> launch;
        std::string expected;
    };
    // The first text that is set wins, in the order description, tip, title, id. A title of one
    // blank counts as empty. The launch indices are added to a title, as in "Part-2,5", but not to
    // an id, so "id2" stays bare.
    const Case cases[] = {
        {"Desc", "Tip", "Title", "id1", {}, "Desc"},
        {"", "Tip", "Title", "id1", {}, "Tip"},
        {"", "", "Title", "id1", {}, "Title"},
        {"", "", "", "id1", {}, "id1"},
        {"", "", " ", "id2", {2, 5}, "id2"},
        {"", "", "Part", "id3", {2, 5}, "Part-2,5"},
    };
    for (const Case& c : cases) {
        LabelInfo li;
        li.description = c.description;
        li.tip = c.tip;
        li.title = c.title;
        li.id = c.id;
        for (int i : c.launch)
            li.launch.launchIter.indices.push_back(i);
        MidiLabel label(*window, &makePanel(), li);
        EXPECT_EQ(label.accessibilityName(), c.expected) << c.title;
    }
}

TEST_F(MidiCtrlTest, TemplateTipSizesAndPanelTest)
{
    struct TipCase
    {
        std::string tip, title, key, expected;
        bool fromInfo;
    };
    // A key is added in brackets to the tip, or to the title when there is no tip, even if both
    // are empty. A title without a key gives no tip, and only then is tipFromInfo false.
    const TipCase tips[] = {
        {"", "Volume", "F5", "Volume (F5)", true},
        {"", "", "F5", " (F5)", true},
        {"Loudness", "Volume", "F5", "Loudness (F5)", true},
        {"Loudness", "Volume", "", "Loudness", true},
        {"", "Volume", "", "", false},
    };
    for (const TipCase& c : tips) {
        KnobInfo k;
        k.tip = c.tip;
        k.title = c.title;
        k.setKey(c.key);
        MidiKnob knob(*window, &makePanel(), k);
        EXPECT_EQ(knob.tip(), c.expected);
        EXPECT_EQ(knob.tipFromInfo, c.fromInfo);
    }

    FakePanel& panel = makePanel();
    MidiKnob knob(*window, &panel, KnobInfo{});
    MidiButton button(*window, &panel, ButtonInfo{});
    const float s = knob.scaleUIX();
    // The default widths, 90 for a knob and 85 for a button, are scaled and then cut to whole
    // pixels. A width in the info replaces the default before scaling.
    EXPECT_EQ(knob.defaultWidth(), int(90 * s));
    EXPECT_EQ(button.defaultWidth(), int(85 * s));
    KnobInfo wide;
    wide.width = 50;
    EXPECT_EQ(MidiKnob(*window, &panel, wide).defaultWidth(), int(50 * s));

    panel.spacing_y = 4;
    KnobInfo tall;
    tall.rows = 3;
    MidiKnob rows(*window, &panel, tall);
    ASSERT_EQ(s, 1.0f);
    // Three rows of 22 and the two gaps of 4 between them make 66 + 8 = 74.
    EXPECT_EQ(rows.defaultHeight(), 74);
    EXPECT_EQ(knob.defaultHeight(), 22);

    // Ghost inside ghost: no panel colours; an ordinary panel: panel colours.
    FakePanel& outer = makePanel();
    outer.ghost = true;
    FakePanel& inner = makePanel(ui::Vertical, &outer);
    inner.ghost = true;
    MidiKnob ghostly(*window, &inner, KnobInfo{});
    EXPECT_FALSE(ghostly.isOnPanel());
    // With has_panels set on the outer ghost, the same knob counts as on a panel, although both
    // panels around it are still ghosts. The answer is worked out at each call, not stored when
    // the knob is made.
    outer.has_panels = true;
    EXPECT_TRUE(ghostly.isOnPanel());
    EXPECT_TRUE(knob.isOnPanel());
    // A control without any panel is not on one, whatever its device.
    MidiDeviceClient loose(&device);
    EXPECT_FALSE(MidiKnob(*window, &loose, KnobInfo{}).isOnPanel());
}

TEST_F(MidiCtrlTest, FocusReportIsPostedAndDroppedForADestroyedControl)
{
    FakePanel& panel = makePanel();
    {
        // This knob dies at the end of the block, between posting its report and the drain.
        // Running the report anyway would use a destroyed control.
        MidiKnob knob(*window, &panel, KnobInfo{});
        knob.onSetFocus();
    }
    drain();
    EXPECT_TRUE(journal.empty());
    MidiKnob knob(*window, &panel, KnobInfo{});
    knob.onSetFocus();
    EXPECT_TRUE(journal.empty());
    drain();
    EXPECT_EQ(journal, (Journal{"app focused"}));
}

// ---- Check box

TEST_F(MidiCtrlTest, CheckBoxClicksDoubleClicksAndInvert)
{
    FakePanel& panel = makePanel();
    CheckInfo ci;
    ci.param = addressed(0x102040);
    MidiCheckBox box(*window, &panel, ci);
    // -1 means that no value is known yet. A click from there turns the box on.
    EXPECT_EQ(box.value(), -1);
    box.onClicked();
    EXPECT_EQ(box.value(), 1);
    EXPECT_TRUE(box.isChecked());
    box.resetValues();
    // From the same unknown state a double click ends at 0, where a single click ends at 1.
    box.onMouseDoubleClick(mouse(1, 5, 5));
    EXPECT_EQ(box.value(), 0);

    // With "invert", data 0 shows on; a click sends 1 and shows off.
    CheckInfo inv = ci;
    inv.invert = true;
    MidiCheckBox inverted(*window, &panel, inv);
    MidiInPort in(nullptr);
    Sysex zero;
    zero.createParamChange(inv.param, 0);
    inverted.onReceive(in, zero);
    EXPECT_TRUE(inverted.isOn());
    // The first box has already sent messages; they go so that sent[0] is the message of the click
    // below.
    device.sent.clear();
    inverted.onClicked();
    EXPECT_FALSE(inverted.isOn());
    ASSERT_GE(device.sent.size(), 1u);
    EXPECT_EQ(device.sent[0].kind, "change");
    EXPECT_EQ(device.sent[0].value(), 1);

    // Keys: "+" and arrows switch without modifiers.
    inverted.onKeyDown(key(Key::Left));
    EXPECT_EQ(inverted.value(), 0);
    inverted.onKeyDown(key('+'));
    EXPECT_EQ(inverted.value(), 1);
}

TEST_F(MidiCtrlTest, SoloMuteUseAndBitFields)
{
    FakePanel& panel = makePanel();
    // The iteration index names the part: the solo message below carries 3 as its data.
    panel.iter = Iter(3);
    CheckInfo solo;
    solo.solo = true;
    solo.mute = true;
    solo.what = "part";
    {
        MidiCheckBox box(*window, &panel, solo);
        box.onClicked();
        ASSERT_EQ(device.sent.size(), 1u);
        EXPECT_EQ(device.sent[0].kind, "solo");
        EXPECT_TRUE(device.sent[0].on);
        EXPECT_EQ(device.sent[0].data, std::vector<int>{3});
        // Emptied just before the box is destroyed, so the one message found afterwards can only
        // come from its destructor.
        device.sent.clear();
    }
    // Destroyed, the box releases its part.
    ASSERT_EQ(device.sent.size(), 1u);
    EXPECT_EQ(device.sent[0].kind, "solo");
    EXPECT_FALSE(device.sent[0].on);
    device.sent.clear();

    // A "use" box that turns off greys its panel before anything is sent.
    CheckInfo use;
    use.use = true;
    use.param = addressed(0x102041);
    MidiCheckBox useBox(*window, &panel, use);
    useBox.onClicked();
    EXPECT_FALSE(panel.isGrayed());
    bool grayedAtSend = false;
    // The state is read while a message is going out, since a look after the click could not tell
    // which came first. Each message overwrites it, so the last one decides.
    device.onSent = [&](const testsupport::SentMessage&) { grayedAtSend = panel.isGrayed(); };
    useBox.onClicked();
    EXPECT_TRUE(grayedAtSend);
    // The hook refers to locals of this test, while the device belongs to the fixture and outlives
    // them. It is removed before later sends can overwrite the result.
    device.onSent = nullptr;
    device.sent.clear();

    // A bit-field box merges into the last data received, else into `data`.
    CheckInfo bit;
    bit.param = addressed(0x102042);
    // One bit at position 2 gives the mask 0x04. With nothing received, turning it on gives 0x01 |
    // 0x04 = 0x05.
    bit.param.bit = 2;
    bit.param.bits = 1;
    bit.param.data = 0x01;
    MidiCheckBox bitBox(*window, &panel, bit);
    bitBox.performValueChange(1, 0);
    ASSERT_GE(device.sent.size(), 1u);
    EXPECT_EQ(device.sent[0].value(), 0x05);
    device.sent.clear();
    MidiInPort in(nullptr);
    Sysex reply;
    reply.createParamChange(bit.param, 0x42);
    bitBox.onReceive(in, reply);
    // 0x42 has bit 2 clear, so the box shows 0. Turning it on keeps the other bits received: 0x42
    // | 0x04 = 0x46, no longer built on the 0x01 of the info.
    EXPECT_EQ(bitBox.value(), 0);
    bitBox.performValueChange(1, 0);
    ASSERT_GE(device.sent.size(), 1u);
    EXPECT_EQ(device.sent[0].value(), 0x46);
}

// ---- Buttons

TEST_F(MidiCtrlTest, CommandButtonSendsValueAndNrpnThenReports)
{
    FakePanel& panel = makePanel();
    ButtonInfo bi;
    bi.value = 5;
    bi.param.nrpn = 0x1234;
    MidiButton button(*window, &panel, bi);
    journalSends();
    button.onClicked();
    ASSERT_EQ(device.sent.size(), 1u);
    const auto& m = device.sent[0];
    // 0x1234 splits into 0x1234 >> 7 = 0x24 and 0x1234 & 0x7F = 0x34, and the value 5 into 0 and
    // 5.
    EXPECT_EQ((std::vector<int>{m.bytes[0], m.bytes[1], m.bytes[2], m.bytes[3]}),
              (std::vector<int>{0x24, 0x34, 0x00, 0x05}));
    // A button reports after sending, while a knob reports to its panel first. The report holds 0,
    // not the 5 that was sent.
    EXPECT_EQ(journal, (Journal{"send nrpn", "changed 0 0"}));
}

TEST_F(MidiCtrlTest, LaunchButtonHandsItsClickToTheEditField)
{
    FakePanel& panel = makePanel();
    EditInfo ei;
    ei.title = "Voice";
    ei.launch.section = "voice";
    ei.launch.subsection = "dec";
    MidiEdit named(*window, &panel, ei);
    panel.addControl(&named);
    EditInfo other;
    other.title = "Other";
    other.launch.section = "other";
    other.launch.subsection = "dec";
    MidiEdit last(*window, &panel, other);
    panel.addControl(&last);

    ButtonInfo bi;
    bi.title = "&Voice...";
    bi.launch.section = "voice";
    bi.launch.subsection = "dec";
    MidiButton button(*window, &panel, bi);
    // "Other" was added later and stands nearer, but its section differs, so the button goes past
    // it to the field of its own section.
    EXPECT_EQ(button.buddy(), &named);

    // The preceding field of the same section is taken first.
    MidiEdit same(*window, &panel, ei);
    panel.addControl(&same);
    MidiButton second(*window, &panel, bi);
    // The button looks for its field when it is made, among the controls added so far. It now
    // finds two of the same section and takes the nearer one.
    EXPECT_EQ(second.buddy(), &same);
    const int before = PanelDlg::liveCount();
    same.setValue(3); // a value-chosen section needs a value
    second.onClicked();
    // The dialog belongs to the field and the button keeps none. The live count shows that one
    // dialog was opened, not one by each.
    EXPECT_NE(same.panelDialog(), nullptr);
    EXPECT_EQ(second.dialog(), nullptr);
    EXPECT_EQ(PanelDlg::liveCount(), before + 1);
}

TEST_F(MidiCtrlTest, ModalLaunchRunsAndDeletesTheDialog)
{
    FakePanel& panel = makePanel();
    ButtonInfo bi;
    bi.launch.section = "arp";
    bi.launch.modal = true;
    MidiButton button(*window, &panel, bi);
    int runs = 0;
    std::string section;
    // The runner stands in for the modal loop, which would otherwise wait for a user. It copies
    // the section name because the dialog is deleted once the runner returns.
    auto old = MidiButton::setModalRunner([&](PanelDlg& dlg) {
        ++runs;
        section = dlg.launch().section;
        return 0;
    });
    const int before = PanelDlg::liveCount();
    button.onClicked();
    // The runner is shared by all buttons and this one refers to locals, so it is put back before
    // anything else is checked.
    MidiButton::setModalRunner(std::move(old));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(section, "arp");
    EXPECT_EQ(button.dialog(), nullptr);
    // The count is back where it was, so the dialog was deleted and not just hidden.
    EXPECT_EQ(PanelDlg::liveCount(), before);
    EXPECT_EQ(journal, (Journal{"changed 0 0"}));
}

TEST_F(MidiCtrlTest, ADestroyedControlLeavesItsPanel)
{
    FakePanel& panel = makePanel();
    auto knob = std::make_unique<MidiKnob>(*window, &panel, valueKnob());
    panel.addControl(knob.get());
    EXPECT_TRUE(panel.hasMidiControls());
    // The test never takes the knob off the panel: destroying it does that. Otherwise the panel
    // would pass the next message to a dead pointer.
    knob.reset();
    EXPECT_FALSE(panel.hasMidiControls());
    MidiInPort in(nullptr);
    panel.onReceive(in, MidiMessage(0xB0, 7, 1)); // reaches no destroyed control
    EXPECT_TRUE(journal.empty());
}
