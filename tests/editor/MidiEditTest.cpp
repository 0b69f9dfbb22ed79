// The value edit field on the fake device: value and data, the send road in
// order, the edges of the model, what it takes in, tap tempo and typing on a
// fake clock, keys, the mouse, its panel dialog and its drawing.
#include "core/XmlElement.h"
#include "editor/MidiEdit.h"
#include "editor/ParamSearch.h"
#include "midi/Sysex.h"
#include "tests/editor/ControlFixtures.h"
#include "tests/support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace ctrltest;

namespace {

class MidiEditTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // Fields read the time from `now`, so the tests move it by hand. The function holds this
        // fixture, which is why TearDown puts the old clock back.
        oldClock = SetEditClock([this] { return now; });
    }
    void TearDown() override
    {
        SetEditClock(std::move(oldClock));
        ControlTest::TearDown();
    }
    // Makes a field of 120 by 30, the size that the mouse tests count on. With a panel, the field
    // uses it as its client and is added to it; without one, it talks to the device through
    // `loose`.
    std::unique_ptr<MidiEdit> field(const EditInfo& info, Panel* panel = nullptr)
    {
        // The two pointers have unrelated static types, and the cast gives both branches a common
        // one.
        auto f = std::make_unique<MidiEdit>(*window, panel ? static_cast<IMidiDeviceClient*>(panel) : &loose, info);
        if (panel)
            panel->addControl(f.get());
        f->setRect({0, 0, 120, 30});
        return f;
    }
    // A parameter with an address and a range but no controller, NRPN or synthesizer number. A
    // change therefore sends just "change" and "request".
    static EditInfo numeric(int min = 0, int max = 127)
    {
        EditInfo e;
        e.param = addressed(0x102040, min, max);
        return e;
    }
    // Sets the clock to an absolute time and presses Enter there. Times must rise within a series.
    void tapAt(MidiEdit& f, double seconds)
    {
        now = int64_t(seconds * 1e9);
        f.onKeyDown(key(Key::Return));
    }

    // Nanoseconds. The clock starts above zero because a last tap of 0 means that there is no tap
    // series.
    int64_t now = 1'000'000'000;
    EditClock oldClock;
    MidiDeviceClient loose{&device};
};

TEST_F(MidiEditTest, ValueAndDataBothWays)
{
    device.setTable("T", std::vector<TableData>{{10, "Ten", ""}, {20, "Twenty", ""}, {30, "Thirty", ""}});
    EditInfo inv = numeric();
    inv.param.inv = true;
    EditInfo bits = numeric();
    bits.param.bit = 4;
    bits.param.bits = 3;
    bits.param.data = 0x8F;
    EditInfo table = numeric();
    table.param.loadItems(device, "T", 0, -1);
    auto fi = field(inv), fb = field(bits), ft = field(table);

    const struct
    {
        MidiEdit* f;
        int value;
        // Inverted, 100 becomes 127 - 100 = 27. The bit field puts 5 at bit 4 and keeps the rest:
        // 0x8F | 0x50 = 0xDF. Entry 1 of the table is 20, and an index past its end has no data,
        // so -1.
        int data;
    } toData[] = {{fi.get(), 100, 27}, {fb.get(), 5, 0xDF}, {ft.get(), 1, 20}, {ft.get(), 3, -1}, {fi.get(), -1, -1}};
    for (const auto& row : toData) {
        row.f->setValue(row.value);
        // The row with -1 is brought to the state without a value through resetValues.
        if (row.value == -1)
            row.f->resetValues();
        EXPECT_EQ(row.f->getData(), row.data) << row.value;
    }
    const struct
    {
        MidiEdit* f;
        int data;
        bool taken;
        int value;
    } fromData[] = {{fi.get(), 27, true, 100}, {fb.get(), 0xDF, true, 5}, {ft.get(), 20, true, 1},
                    {ft.get(), 25, false, 1}, {ft.get(), -1, false, 1}};
    for (const auto& row : fromData) {
        EXPECT_EQ(row.f->setData(row.data), row.taken) << row.data;
        EXPECT_EQ(row.f->value(), row.value) << row.data;
    }
    // A value wider than the field is masked before the shift.
    fb->info.param.data = 0x0F;
    // Three bits hold 0 to 7, so 9 is masked to 1. That gives 0x10 over the 0x0F already there,
    // and no bit spills into the neighbours.
    fb->setValue(9);
    EXPECT_EQ(fb->getData(), 0x1F);
}

TEST_F(MidiEditTest, AChangeTravelsTheWholeRoadInOrder)
{
    FakePanel& panel = makePanel();
    EditInfo e = numeric();
    e.param.controller = 7;
    e.param.nrpn = 0x1234;
    e.param.synthParam = 3;
    e.request = 5;
    auto f = field(e, &panel);
    uint8_t byte = 0;
    f->setVariable(&byte, 1);
    // Binding the variable already shows its value, so its traces are dropped and the journal
    // starts with the change.
    journal.clear();
    f->valueChanged.connect([&](int v) { journal.push_back("value " + std::to_string(v)); });
    // Each entry records the bound byte at that moment, which shows when it is written:
    // dataChanged still sees 0, the first message already sees 100.
    f->dataChanged.connect([&](int d) { journal.push_back("data " + std::to_string(d) + " byte " + std::to_string(byte)); });
    device.onSent = [&](const testsupport::SentMessage& m) {
        journal.push_back("send " + m.kind + " byte " + std::to_string(byte));
    };
    f->changeValue(100);
    // The bound variable is written between the signals and the first message. Unlike a knob, the
    // field reports "changed" to its panel last, after the sends and the bracketed synthesizer
    // change.
    EXPECT_EQ(journal, (Journal{"updated 100 0", "enabling", "value 100", "data 100 byte 0", "send cc byte 100",
                                "send change byte 100", "send request byte 100", "send nrpn byte 100",
                                "requestGroup 5", "begin 3", "synth 3 100", "end 3", "changed 100 0"}));
    ASSERT_EQ(device.sent.size(), 4u);
    EXPECT_EQ(device.sent[0].bytes[0], 7);
    EXPECT_EQ(device.sent[0].bytes[1], 100);
    EXPECT_EQ(device.sent[3].bytes[0], 0x24);
    EXPECT_EQ(device.sent[3].bytes[1], 0x34);
    EXPECT_EQ(device.sent[3].bytes[2], 0);
    EXPECT_EQ(device.sent[3].bytes[3], 100);
    // The hook refers to `byte`, a local, while the device lives on in the fixture.
    device.onSent = nullptr;
}

TEST_F(MidiEditTest, ModelEdges)
{
    auto f = field(numeric());
    // From no value, -1 is clamped to the minimum, 0, and sent like any other change.
    f->changeValue(-1);
    EXPECT_EQ(f->value(), 0);
    EXPECT_EQ(device.kinds(), (std::vector<std::string>{"change", "request"}));

    device.setTable("EMPTY", std::vector<std::string>{});
    device.sent.clear();
    f->setItems("EMPTY", 0, -1);
    // The maximum is the first index plus the count less one: with no items, 0 + 0 - 1 = -1. No
    // value fits such a range, so neither 5 nor 0 is taken below and nothing is sent.
    EXPECT_EQ(f->info.param.max, -1);
    EXPECT_EQ(f->value(), -1) << "0 lies outside the new range";
    f->changeValue(5);
    f->changeValue(0);
    EXPECT_EQ(f->value(), -1);
    EXPECT_TRUE(device.sent.empty());

    auto g = field(numeric());
    g->setValue(100);
    g->setItems("", 0, 50);
    // 100 lies above the new maximum of 50. The field drops it and goes blank instead of clamping
    // it.
    EXPECT_EQ(g->value(), -1);
    EXPECT_EQ(g->text(), "");
    g->setItemList({"X"});
    ASSERT_NE(g->info.param.table, nullptr);
    EXPECT_EQ(g->info.param.max, 0);
    EXPECT_EQ(g->itemText(0), "X");
    // A range becomes numbered items: 1 to 3 are the indices 0 to 2, so the maximum is 2 and index
    // 2 reads "3".
    g->setRange(1, 3, "ms");
    EXPECT_EQ(g->info.param.max, 2);
    EXPECT_EQ(g->itemText(2), "3");
    EXPECT_EQ(g->info.param.metric, "ms");
    EXPECT_TRUE(device.sent.empty()) << "nothing is sent by new items";

    // A value beyond the table's end (max above it) sends no change.
    device.setTable("THREE", std::vector<std::string>{"a", "b", "c"});
    g->setItems("THREE", 0, 5);
    g->changeValue(4);
    // 4 is within 0 to 5 but has no entry among the three, so there is no data to send. The
    // request still goes out.
    EXPECT_EQ(device.kinds(), (std::vector<std::string>{"request"}));
}

TEST_F(MidiEditTest, TakingValuesIn)
{
    MidiInPort in(nullptr);
    const struct
    {
        int controller;
        int after;
    } reset[] = {{1, 0}, {10, 64}, {71, 64}, {75, 64}, {11, 127}, {7, 33}};
    for (const auto& row : reset) {
        EditInfo e;
        e.param.controller = row.controller;
        e.param.max = 127;
        auto f = field(e);
        f->setValue(33);
        // Controller 121 resets all controllers; the field takes it although its own controller is
        // another number.
        f->onReceive(in, MidiMessage(0xB9, 121, 0));
        EXPECT_EQ(f->value(), row.after) << row.controller;
    }
    EditInfo cc;
    cc.param.controller = 7;
    cc.param.channel = 2;
    cc.param.max = 127;
    auto c = field(cc);
    // The low four bits of the status byte are the channel: 0xB2 is the field's channel 2, 0xB3
    // below is not.
    c->onReceive(in, MidiMessage(0xB2, 7, 99));
    EXPECT_EQ(c->value(), 99);
    c->onReceive(in, MidiMessage(0xB3, 7, 5));
    EXPECT_EQ(c->value(), 99) << "another channel";

    device.setTable("T", std::vector<TableData>{{10, "Ten", ""}, {20, "Twenty", ""}});
    EditInfo t = numeric();
    t.param.loadItems(device, "T", 0, -1);
    auto ft = field(t);
    ft->setValue(0);
    Sysex reply;
    // The reply carries table data, not an index: 20 is the second entry, so the field shows 1.
    reply.createParamChange(t.param, 20);
    ft->onReceive(in, reply);
    EXPECT_EQ(ft->value(), 1);
    reply.createParamChange(t.param, 15);
    ft->onReceive(in, reply);
    EXPECT_EQ(ft->value(), 1) << "no table entry";
    // Shown value and cached data can differ: data without an entry leaves the value alone but is
    // still remembered.
    EXPECT_EQ(ft->info.param.data, 15) << "the cached data follows";

    EditInfo n;
    n.param.nrpn = 0x1234;
    n.param.max = 16383;
    auto fn = field(n);
    fn->onReceive(in, NrpnMessage(0x24, 0x34, 1, 5), 0);
    // The two data bytes join as 1 * 128 + 5 = 133. The maximum of 16383 is the most that two
    // 7-bit bytes can hold.
    EXPECT_EQ(fn->value(), 133);

    EditInfo note = numeric();
    note.param.note = true;
    auto fnote = field(note);
    fnote->onKeyDown(key(Key::F1 + 1));
    EXPECT_TRUE(fnote->isWaiting());
    device.sent.clear();
    // A note-on with velocity 0 means note off, so the field goes on waiting.
    fnote->onReceive(in, MidiMessage(0x90, 60, 0));
    EXPECT_EQ(fnote->value(), -1) << "velocity 0";
    fnote->onReceive(in, MidiMessage(0x90, 60, 100));
    EXPECT_EQ(fnote->value(), 60);
    EXPECT_FALSE(fnote->isWaiting());
    // A note taken while waiting counts as the user's choice and is sent on, unlike the other
    // values received here.
    EXPECT_EQ(device.kinds(), (std::vector<std::string>{"change", "request"}));

    // A bound variable: shown, written with its width, emptied when unbound.
    for (int width : {1, 2, -1}) {
        // The word starts below 256 and the range ends at 255, so its upper bytes stay zero. On a
        // little-endian machine a write of one or two bytes therefore gives the same word as a
        // full one.
        int32_t word = 200;
        auto fv = field(numeric(0, 255));
        fv->setVariable(&word, width);
        EXPECT_EQ(fv->value(), 200) << width;
        fv->changeValue(201);
        EXPECT_EQ(word, 201) << width;
        fv->setVariable(nullptr, width);
        EXPECT_EQ(fv->value(), -1);
        EXPECT_EQ(fv->variable(), nullptr);
    }
    // Nothing that came in was sent back.
}

TEST_F(MidiEditTest, TapTempoOnTheFakeClock)
{
    EditInfo e = numeric(0, 300);
    e.tempo = true;
    auto f = field(e);
    EXPECT_EQ(f->tip(), "Tap Tempo (Enter)");
    f->setValue(90);
    // The first tap has no interval to measure, so it only starts the series and blanks the old
    // 90. The second, half a second later, gives 60 / 0.5 = 120.
    tapAt(*f, 10);
    EXPECT_EQ(f->text(), "");
    tapAt(*f, 10.5);
    EXPECT_EQ(f->value(), 120);
    tapAt(*f, 11);
    EXPECT_EQ(f->value(), 120);

    auto slow = field(e);
    // Gaps of three seconds would mean a tempo of 20, which the range allows, yet they count as no
    // series and give no value.
    for (double t : {20.0, 23.0, 26.0}) {
        tapAt(*slow, t);
        EXPECT_EQ(slow->value(), -1) << t;
    }

    auto mean = field(e);
    double t = 40;
    // Seven taps give six intervals of 0.5 s, and the loop leaves `t` one step past the last tap,
    // hence the - 0.5 below. The eighth tap pushes out the oldest interval: 60 / ((5 * 0.5 + 0.6)
    // / 6) is about 116.1.
    for (int k = 0; k < 7; ++k, t += 0.5)
        tapAt(*mean, t);
    tapAt(*mean, t - 0.5 + 0.6);
    EXPECT_EQ(mean->value(), 116) << "five intervals of 0.5 s and one of 0.6 s";

    EditInfo d = numeric(0, 3000);
    d.tempo = true;
    d.param.divide = 10;
    auto tenths = field(d);
    tapAt(*tenths, 60);
    tapAt(*tenths, 60.5);
    // With a divisor of 10 the value counts tenths, so a tempo of 120 is stored as 1200.
    EXPECT_EQ(tenths->value(), 1200);

    // Another key ends the series.
    tenths->onKeyDown(key('Q'));
    EXPECT_EQ(tenths->tapState().lastTap, 0);
}

TEST_F(MidiEditTest, TypedDigitsCommitAfterThePause)
{
    auto f = field(numeric());
    CharEvent c;
    for (char ch : std::string("12")) {
        c.ch = static_cast<unsigned char>(ch);
        f->onChar(c);
    }
    // Digits are only collected while typing goes on; the value changes after a pause, timed by a
    // real timer that waitUntil lets run.
    EXPECT_EQ(f->value(), -1);
    ASSERT_TRUE(waitUntil([&] { return f->value() == 12; }, std::chrono::seconds(5)));
    for (char ch : std::string("999")) {
        c.ch = static_cast<unsigned char>(ch);
        f->onChar(c);
    }
    // Commits at once without the pause. 999 is refused, not clamped to 127, and the typed text
    // goes either way.
    f->onTextEntry();
    EXPECT_EQ(f->value(), 12) << "out of range";
    f->onTextEntry();
    EXPECT_EQ(f->value(), 12) << "the typed text was cleared";
}

// Escape drops the digits still being typed; a step key applies them first
// and steps from the typed value, which then does not land over the step.
TEST_F(MidiEditTest, EscapeDropsTypedDigitsAndStepKeysStepFromThem)
{
    const struct
    {
        int32_t key;
        // All start from 50 with "12" typed. Escape keeps 50, the arrows step from 12 to 13 or 11,
        // Page Up goes to the next multiple of 32, and Home goes to the maximum whatever was
        // typed.
        int expected;
    } cases[] = {{Key::Escape, 50}, {Key::Up, 13}, {Key::Down, 11}, {Key::PageUp, 32}, {Key::Home, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto f = field(numeric());
        f->setValue(50);
        CharEvent ch;
        for (char digit : std::string("12")) {
            ch.ch = static_cast<unsigned char>(digit);
            f->onChar(ch);
        }
        f->onKeyDown(key(c.key));
        EXPECT_EQ(f->value(), c.expected);
        EXPECT_FALSE(f->isTyping());
        // Nothing lands after the pause.
        waitUntil([] { return false; }, std::chrono::milliseconds(900));
        // A commit timer left running would have put 12 back by now.
        EXPECT_EQ(f->value(), c.expected);
    }
}

TEST_F(MidiEditTest, KeysStepPagesAndEnds)
{
    auto f = field(numeric());
    f->setValue(0);
    // Pages go by multiples of 32, and the last one stops at 127. Page Down from there lands on
    // 96, the multiple below, not on 127 - 32 = 95.
    for (int expected : {32, 64, 96, 127, 127}) {
        f->onKeyDown(key(Key::PageUp));
        EXPECT_EQ(f->value(), expected);
    }
    f->onKeyDown(key(Key::PageDown));
    EXPECT_EQ(f->value(), 96);
    f->onKeyDown(key(Key::Home));
    EXPECT_EQ(f->value(), 127);

    EditInfo d = numeric();
    // With a delta, the page is that delta and the steps still land on its multiples: 15 goes up
    // to 20 and down to 10.
    d.param.delta = 10;
    auto fd = field(d);
    fd->setValue(15);
    fd->onKeyDown(key(Key::PageUp));
    EXPECT_EQ(fd->value(), 20);
    fd->setValue(15);
    fd->onKeyDown(key(Key::PageDown));
    EXPECT_EQ(fd->value(), 10);

    EditInfo combo = numeric(0, 10);
    combo.combo = true;
    auto fc = field(combo);
    fc->setValue(5);
    fc->onKeyDown(key(Key::PageUp));
    // A combo lists its first value at the top, so keys that go up lower the value, and Home goes
    // to the first one.
    EXPECT_LT(fc->value(), 5) << "a combo steps down on Page Up";
    fc->onKeyDown(key(Key::Home));
    EXPECT_EQ(fc->value(), 0);

    EditInfo radio = numeric(1, 4);
    radio.radio = true;
    // Four choices in two rows make two columns, so Down adds 2: 1 becomes 3. The next would be 5,
    // outside 1 to 4, and is ignored.
    radio.radio_rows = 2;
    auto fr = field(radio);
    fr->setValue(1);
    fr->onKeyDown(key(Key::Down));
    EXPECT_EQ(fr->value(), 3) << "two columns";
    fr->onKeyDown(key(Key::Down));
    EXPECT_EQ(fr->value(), 3) << "outside the range";
    fr->setValue(3);
    for (int expected : {4, 1, 2}) {
        fr->onKeyDown(key(' '));
        EXPECT_EQ(fr->value(), expected) << "space cycles within min..max";
    }

    EditInfo note = numeric();
    note.param.note = true;
    auto fn = field(note);
    fn->onKeyDown(key(Key::F1 + 1));
    EXPECT_TRUE(fn->isWaiting());
    // The event is kept in a variable because the field marks it as handled, which tells the
    // caller that Escape was used up and must not also close a dialog.
    KeyEvent esc = key(Key::Escape);
    fn->onKeyDown(esc);
    EXPECT_TRUE(esc.handled);
    EXPECT_FALSE(fn->isWaiting());
}

TEST_F(MidiEditTest, MouseWheelSliderArrowsAndMenus)
{
    auto f = field(numeric());
    f->setValue(10);
    f->onMouseWheel(mouse(0, 5, 5, 3));
    EXPECT_EQ(f->value(), 13);
    const ui::Rect s = f->sliderRect();
    // The middle of the slider is half of 0 to 127, 63.5, cut to 63.
    f->onMouseDown(mouse(MouseButton::Left, int(s.x + s.width / 2), int(s.y + s.height / 2)));
    f->onMouseUp(mouse(MouseButton::Left, 0, 0));
    EXPECT_EQ(f->value(), 63);
    f->onMouseDown(mouse(MouseButton::Fourth, 1, 1));
    EXPECT_EQ(f->value(), 62);
    f->onMouseDown(mouse(MouseButton::Fifth, 1, 1));
    EXPECT_EQ(f->value(), 63);
    f->onMouseDown(mouse(MouseButton::Middle, 1, 1));
    EXPECT_EQ(f->value(), 64) << "the default";
    f->setValue(3);
    f->onMouseDoubleClick(mouse(MouseButton::Left, 1, 1));
    EXPECT_EQ(f->value(), 64);

    int menus = 0;
    // Replaces the pop-up with one that counts its runs and at once answers 7, so no menu loop
    // blocks the test.
    auto old = MidiEdit::setMenuRunner([&](ui::Point, ParamInfo&, int) {
        ++menus;
        return 7;
    });
    EditInfo combo = numeric(0, 10);
    combo.combo = true;
    auto fc = field(combo);
    fc->setValue(5);
    fc->onMouseWheel(mouse(0, 5, 5, 1));
    EXPECT_EQ(fc->value(), 4) << "a combo moves the other way";
    const ui::Rect a = fc->arrowRect();
    // A press near the bottom of the arrows moves down the list, which for a combo means a higher
    // value; near the top it goes the other way. Neither opens the menu.
    fc->onMouseDown(mouse(MouseButton::Left, int(a.x + a.width / 2), int(a.y + a.height - 2)));
    EXPECT_EQ(fc->value(), 5);
    EXPECT_EQ(fc->pressedArrow(), 1);
    fc->onMouseUp(mouse(MouseButton::Left, 0, 0));
    EXPECT_EQ(fc->pressedArrow(), 0);
    fc->onMouseDown(mouse(MouseButton::Left, int(a.x + a.width / 2), int(a.y + 2)));
    EXPECT_EQ(fc->value(), 4);
    EXPECT_EQ(menus, 0);
    fc->onMouseDown(mouse(MouseButton::Left, 5, 5));
    // The first press opened the menu, which closed at once. A second press 20 ms later is taken
    // for the click that closed it and opens nothing. After a further 60 ms the menu opens again.
    now += 20'000'000;
    fc->onMouseDown(mouse(MouseButton::Left, 5, 5));
    EXPECT_EQ(menus, 1) << "within 50 ms of the close";
    EXPECT_EQ(fc->value(), 7);
    now += 60'000'000;
    fc->dropDown();
    EXPECT_EQ(menus, 2);
    fc->onMouseDown(mouse(MouseButton::Fourth, 1, 1));
    EXPECT_EQ(fc->value(), 8);
    fc->onMouseDown(mouse(MouseButton::Fifth, 1, 1));
    EXPECT_EQ(fc->value(), 7);
    // Only a double click of the left button restores the default; the fourth button's counts as
    // one more step.
    fc->onMouseDoubleClick(mouse(MouseButton::Fourth, 1, 1));
    EXPECT_EQ(fc->value(), 8) << "one more press";
    MidiEdit::setMenuRunner(std::move(old));

    EditInfo radio = numeric(1, 4);
    radio.radio = true;
    auto fr = field(radio);
    EXPECT_EQ(fr->defaultHeight(), 22) << "one row at scale 1";
    testsupport::RecordingPainter painter;
    // The cells that the hit test looks at are laid out while drawing, so the field must be drawn
    // first.
    fr->draw(painter, fr->rect());
    EXPECT_EQ(fr->radioHitTest({1, 15}), 1) << "cell 0 stands for min";
    EXPECT_EQ(fr->radioHitTest({119, 15}), 4);
    fr->setItemList({"a", "b"});
    EXPECT_EQ(fr->radioHitTest({119, 15}), -1) << "no cell of the old range answers before the next paint";
    fr->draw(painter, fr->rect());
    // The new items start at index 0, so the first cell now answers 0 where the old range answered
    // 1.
    EXPECT_EQ(fr->radioHitTest({1, 15}), 0);
    EXPECT_EQ(fr->radioHitTest({119, 15}), 1);
}

TEST_F(MidiEditTest, RightReleaseReportsOpensTheDialogOrSearches)
{
    FakePanel& panel = makePanel();
    EditInfo rc = numeric();
    rc.right_click = true;
    auto f = field(rc, &panel);
    journal.clear();
    f->onMouseUp(mouse(MouseButton::Right, 1, 1));
    // With right_click set, the release is reported to the panel, and the 1 at the end tells it
    // from an ordinary change, which ends in 0.
    EXPECT_EQ(journal, (Journal{"changed 0 1"}));

    std::vector<MidiEdit*> searched;
    // The opener only notes the field that asked, so no search window is shown.
    auto old = SetParamSearchOpener([&](const ParamSearchRequest& r) { searched.push_back(r.edit); });
    device.setTable("T", std::vector<std::string>{"a", "b"});
    EditInfo combo = numeric();
    combo.combo = true;
    combo.param.loadItems(device, "T", 0, -1);
    auto fc = field(combo, &panel);
    fc->onMouseUp(mouse(MouseButton::Right, 1, 1));
    EXPECT_EQ(searched, (std::vector<MidiEdit*>{fc.get()}));
    SetParamSearchOpener(std::move(old));
}

TEST_F(MidiEditTest, ValueChosenPanelDialog)
{
    device.xml().addString(descriptionXml(R"(
      <section name="Elem"><section value="12" title="Twelve"><knob title="A" address="200000"/></section>
        <section value="13" title="Thirteen"><knob title="B" address="200001"/></section></section>)"));
    FakePanel& panel = makePanel();
    EditInfo e = numeric();
    e.launch.section = "Elem";
    // The value picks the subsection, written as a decimal number: 12 selects the one whose value
    // is "12".
    e.launch.subsection = "dec";
    auto f = field(e, &panel);
    f->showPanelDlg();
    EXPECT_EQ(f->panelDialog(), nullptr) << "no value";
    f->setValue(12);
    f->showPanelDlg();
    ASSERT_NE(f->panelDialog(), nullptr);
    PanelDlg* first = f->panelDialog();
    f->showPanelDlg();
    EXPECT_EQ(f->panelDialog(), first) << "activated, not replaced";
    f->setValue(13);
    // The open dialog follows the value only when the queue is drained, so it still holds the old
    // section here.
    EXPECT_EQ(first->launch().sectionValue, "12") << "posted";
    drain();
    EXPECT_EQ(first->launch().sectionValue, "13");
    f->setValue(100);
    drain();
    // The dialog is hidden, not deleted, so `first` is still valid here.
    EXPECT_FALSE(first->isWindowVisible()) << "no subsection for the value";

    device.setTable("OFFT", std::vector<std::string>{"Off", "On"});
    EditInfo off = e;
    off.param.loadItems(device, "OFFT", 0, -1);
    auto g = field(off, &panel);
    g->setValue(0);
    g->showPanelDlg();
    // There is a value, 0, but its item reads "Off", and such a value opens nothing.
    EXPECT_EQ(g->panelDialog(), nullptr) << "shows off";
    EXPECT_EQ(g->sectionData(5), 0xFFFF) << "beyond the table";
}

TEST_F(MidiEditTest, DrawingFormsTipsAndIds)
{
    testsupport::RecordingPainter painter;
    FakePanel& panel = makePanel();
    auto f = field(numeric(), &panel);
    // Only the panel is marked as deleted; the field takes that over when it draws and leaves out
    // its text and slider.
    panel.setDeleted(true);
    f->draw(painter, f->rect());
    ASSERT_EQ(painter.calls.size(), 1u) << "only the deleted area";
    EXPECT_EQ(painter.calls[0].op, "fillRoundedRect");
    panel.setDeleted(false);

    EditInfo numbers = numeric();
    // A negative count pads with zeros to that many digits: 7 becomes "007".
    numbers.param.numbers = -3;
    auto fn = field(numbers);
    fn->setValue(7);
    drain();
    EXPECT_EQ(fn->tip(), "007");

    EditInfo combo = numeric();
    combo.combo = true;
    EXPECT_EQ(field(combo)->accessibilityId(), 4);
    EXPECT_EQ(fn->accessibilityId(), 8);

    EditInfo note = numeric();
    note.param.note = true;
    auto fw = field(note);
    fw->setValue(60);
    fw->startWaiting();
    EXPECT_FALSE(fw->blinkPhase());
    // The tick is called by hand, so the two phases can be checked without waiting for the timer.
    fw->blinkTick();
    EXPECT_TRUE(fw->blinkPhase());
    fw->blinkTick();
    EXPECT_FALSE(fw->blinkPhase());
    fw->stopWaiting();
}

} // namespace
