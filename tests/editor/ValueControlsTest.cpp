// Knob, drawbars, range and label: gestures, reception and the pixels that
// carry their meaning (drawn by the platform painter into memory).
#include "ui/Clipboard.h"
#include "editor/MidiDrawbarCtrl.h"
#include "editor/MidiKnob.h"
#include "editor/MidiLabel.h"
#include "editor/MidiRange.h"
#include "midi/Sysex.h"
#include "tests/editor/ControlFixtures.h"
#include "tests/support/RecordingPainter.h"
#include "tests/ui/CairoCanvas.h"
#include "ui/ColorSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace ctrltest;

namespace {

// Drives single value controls by calling their key, mouse, character and MIDI handlers, then
// checks the value, the messages recorded by the fake device, and the drawing. A user's change
// shows up in device.sent as a "change" followed by a "request", so tests clear that list just
// before the step they look at. Drawing is checked either as recorded painter calls or as pixels
// of a memory canvas. Typed values and blinking depend on time, so waitFor() runs the task queue
// until they arrive.
class ValueControlsTest : public ControlTest
{
protected:
    // Runs the GUI queue until `done` or the deadline.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        // The steady clock keeps the deadline unaffected by changes to the system time.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The condition is asked once more, so a result that came with the last drain() still
        // counts when the time is up.
        return done();
    }
};

// A clipboard of the test's own.
struct Clipboard
{
    Clipboard()
    {
        // The backend is global and its functions capture this object, so it must stay where it is
        // until the destructor puts the old backend back.
        old = ui::SetClipboardBackend({[this](const std::string& t) { text = t; }, [this] { return text; }});
    }
    ~Clipboard() { ui::SetClipboardBackend(std::move(old)); }
    std::string text;
    ui::ClipboardBackend old;
};

// Here and below, the alpha test keeps an unpainted pixel from counting as either colour, and blue
// is ignored.
bool greenish(cairotest::Pixel p) { return p.a > 100 && p.g > 150 && p.r < 110; }
bool reddish(cairotest::Pixel p) { return p.a > 100 && p.r > 150 && p.g < 110; }

} // namespace

// ---- Knob

// A value past the end of its table has no data: no change goes out, but
// the request still does, so that the knob shows what the instrument holds.
TEST_F(ValueControlsTest, KnobValuePastItsTableStillAsksTheInstrument)
{
    KnobInfo k;
    k.param = addressed(0x102050);
    MidiKnob knob(*window, &makePanel(), k);
    device.setTable("THREE", std::vector<std::string>{"a", "b", "c"});
    // The range reaches to 5 but the table ends at index 2, so 4 is a legal value with no entry
    // behind it.
    knob.setItems("THREE", 0, 5);
    device.sent.clear();
    knob.changeValue(4);
    EXPECT_EQ(takeSent(), (std::vector<std::string>{"request"}));
    // Index 1 has an entry, so the change goes out ahead of the request.
    knob.changeValue(1);
    EXPECT_EQ(takeSent(), (std::vector<std::string>{"change", "request"}));
}

// An emptied item list takes the old items off the knob (an inline table of
// one bar), and a range's unit is on show at once, without a further change.
TEST_F(ValueControlsTest, KnobItemListsAndRangesShowAtOnce)
{
    KnobInfo k;
    k.param = addressed(0x102050);
    MidiKnob knob(*window, &makePanel(), k);
    knob.setItemList({"a", "b", "c"});
    knob.setValue(2);
    EXPECT_EQ(knob.text(), "c");
    knob.setItemList({});
    ASSERT_NE(knob.info.param.table, nullptr);
    EXPECT_EQ(knob.info.param.table->name, "|");
    // The maximum follows the new table's size and not that of the old three-item list.
    EXPECT_EQ(knob.info.param.max, int(knob.info.param.table->size()) - 1);
    EXPECT_EQ(knob.value(), -1) << "item 2 is gone";
    EXPECT_EQ(knob.text(), "");

    knob.setValue(3);
    // 3 fits into 0 to 10 and is kept. The text becomes the number with its unit, so the inline
    // table no longer supplies it.
    knob.setRange(0, 10, "dB");
    EXPECT_EQ(knob.info.param.max, 10);
    EXPECT_EQ(knob.value(), 3);
    EXPECT_EQ(knob.text(), "3dB");
    EXPECT_TRUE(device.sent.empty()) << "new items send nothing";
}

TEST_F(ValueControlsTest, KnobKeysAndPaging)
{
    KnobInfo k;
    k.param = addressed(0x102050);
    MidiKnob knob(*window, &makePanel(), k);
    // Start from a known value, as a new knob holds -1.
    knob.changeValue(0);
    std::vector<int> pages;
    for (int i = 0; i < 4; ++i) {
        knob.onKeyDown(key(Key::PageUp));
        pages.push_back(knob.value());
    }
    // Each page is 32, and the last step stops at 127 because 96 + 32 = 128 is past the maximum.
    EXPECT_EQ(pages, (std::vector<int>{32, 64, 96, 127}));
    knob.onKeyDown(key(Key::PageDown));
    // Paging down from 127 gives 96 and not 95: it goes to the next multiple of 32.
    EXPECT_EQ(knob.value(), 96);
    knob.onKeyDown(key(Key::Home));
    // Home goes to the maximum and End to the minimum, the reverse of what a text field would
    // suggest.
    EXPECT_EQ(knob.value(), 127);
    knob.onKeyDown(key(Key::End));
    EXPECT_EQ(knob.value(), 0);
    input.keys = 1;
    knob.onKeyDown(key(Key::Home));
    // With a modifier held the key leaves the value alone; otherwise it would be 127 again.
    EXPECT_EQ(knob.value(), 0);
    input.keys = 0;

    // Middle button, or left and right together: the default, else the centre.
    input.buttons = 2;
    knob.onMouseDown(mouse(4, 5, 5));
    EXPECT_EQ(knob.value(), 64);
    // Move away from 64 first, or the next gesture could do nothing and still pass.
    knob.changeValue(3);
    input.buttons = 1 | 4;
    knob.onMouseDown(mouse(1, 5, 5));
    EXPECT_EQ(knob.value(), 64);
    input.buttons = 0;
    KnobInfo withDefault = k;
    withDefault.param.defaultValue = 100;
    MidiKnob other(*window, &makePanel(), withDefault);
    other.onMouseDoubleClick(mouse(1, 5, 5));
    // A default of its own wins over the centre value 64.
    EXPECT_EQ(other.value(), 100);
}

TEST_F(ValueControlsTest, KnobResetAllControllersAndTables)
{
    MidiInPort in(nullptr);
    // Pairs of controller and the value expected after Reset All Controllers (121). Each knob
    // starts at 33, so the last pair shows that controller 7 is left alone.
    const std::pair<int, int> resets[] = {{10, 64}, {11, 127}, {1, 0}, {7, 33}};
    for (auto [controller, expected] : resets) {
        KnobInfo k;
        k.param.controller = int8_t(controller);
        k.param.max = 127;
        MidiKnob knob(*window, &makePanel(), k);
        knob.setValue(33);
        device.sent.clear();
        knob.onReceive(in, MidiMessage(0xB5, 121, 0));
        EXPECT_EQ(knob.value(), expected) << controller;
        // A value taken from reception is not echoed to the instrument.
        EXPECT_TRUE(device.sent.empty());
    }

    device.setTable("Waves", std::vector<TableData>{{10, "A", ""}, {20, "B", ""}});
    KnobInfo t;
    t.param = addressed(0x102051);
    t.param.loadItems(device, "Waves", 0, -1);
    MidiKnob table(*window, &makePanel(), t);
    Sysex reply;
    // The message carries the entry's data, not its index: 20 belongs to "B", so the knob shows 1.
    reply.createParamChange(t.param, 20);
    table.onReceive(in, reply);
    EXPECT_EQ(table.value(), 1);
    // No entry has the data 15, so the knob keeps its last value.
    reply.createParamChange(t.param, 15);
    table.onReceive(in, reply);
    EXPECT_EQ(table.value(), 1);
}

TEST_F(ValueControlsTest, KnobValueTitleAfterADrag)
{
    FakePanel& panel = makePanel(ui::Vertical);
    KnobInfo k;
    k.title = "Cutoff";
    k.value_title = 2;
    k.param = addressed(0x102052);
    MidiKnob knob(*window, &panel, k);
    knob.setRect({0, 0, 80, 80});
    knob.changeValue(40);
    knob.onMouseDown(mouse(1, 10, 10));
    // The press alone switches to the value; no drag is needed.
    EXPECT_TRUE(knob.showsValueTitle());
    knob.onMouseUp(mouse(1, 10, 10));
    // The pointer put back where the press was: the title until it moves.
    knob.onMouseMove(mouse(0, 10, 10));
    // This move reports the same place as the press, so it does not bring the value back.
    EXPECT_FALSE(knob.showsValueTitle());
    testsupport::RecordingPainter p;
    knob.draw(p, {0, 0, 80, 80});
    ASSERT_FALSE(p.calls.empty());
    bool title = false;
    // One matching text call is enough, whatever else the knob draws.
    for (const auto& c : p.calls)
        title = title || (c.op == "drawText" && c.text == "Cutoff");
    EXPECT_TRUE(title);
}

TEST_F(ValueControlsTest, KnobTypedValueCommitsOnceAfterThePause)
{
    KnobInfo k;
    k.param = addressed(0x102053);
    MidiKnob knob(*window, &makePanel(), k);
    CharEvent seven, zero;
    seven.ch = '7';
    zero.ch = '0';
    knob.onChar(seven);
    knob.onChar(zero);
    // The digits are collected first. If each were applied at once, the knob would pass through 7
    // on its way to 70.
    EXPECT_EQ(knob.value(), -1);
    ASSERT_TRUE(waitFor([&] { return knob.value() == 70; }, std::chrono::seconds(5)));
    // A single pair shows that no value in between was sent.
    EXPECT_EQ(device.kinds(), (std::vector<std::string>{"change", "request"}));
}

TEST_F(ValueControlsTest, KnobArcsAroundAnOffset)
{
    MidiDeviceClient loose(&device);
    KnobInfo k;
    k.param.max = 127;
    // The offset makes 64 the zero point, since 64 - 64 = 0.
    k.param.offset = -64;
    MidiKnob knob(*window, &loose, k);
    knob.setRect({0, 0, 100, 100});
    // Draws the knob at a value and reads the pixel in the middle of its arc at the given angle.
    auto probe = [&](int value, double angle) {
        knob.setValue(value);
        cairotest::Canvas canvas(100, 100);
        knob.draw(canvas.painter, {0, 0, 100, 100});
        const ui::Rect c = knob.circleRect();
        // For this size R1 is 9.4 and R2 is 9.4 / 1.618 = 5.8. The band starts R2 outside the
        // circle and is R1 thick, so its middle lies e = 5.8 + 4.7 = 10.5 outside. These
        // proportions have to match the knob's drawing, or the probe misses the band.
        const float R1 = std::max(2.5f, 0.094f * 100), R2 = std::max(R1 / 1.618034f, 1.5f);
        const float e = R2 + R1 / 2;
        const ui::Rect arc{c.x - e, c.y - e, c.width + 2 * e, c.height + 2 * e};
        const ui::Point at = arc.getDegPoint(angle, 1.0);
        return canvas.at(int(at.x), int(at.y));
    };
    // Above the zero point (64, at about 89 degrees) the arc runs clockwise
    // in green; below it in red.
    EXPECT_TRUE(greenish(probe(110, 50)));
    // Angles fall as values rise: 110 fills from about 89 degrees down past 50, while 20 fills
    // upwards past 130.
    EXPECT_TRUE(reddish(probe(20, 130)));
    // Outside the arc's sweep the track shows neither.
    EXPECT_FALSE(greenish(probe(110, 150)));
    EXPECT_FALSE(reddish(probe(20, 50)));
}

// ---- Drawbars

TEST_F(ValueControlsTest, DrawbarClipboardKeysMouseAndControllers)
{
    // The clipboard is replaced before the first copy, so the test leaves the system's own
    // untouched.
    Clipboard clipboard;
    DrawbarInfo d;
    d.param = addressed(0x102060);
    d.param.controller = 20;
    d.setDrawbarValues("0;1;2;3;4;5;6;7;8");
    MidiDrawbarCtrl bars(*window, &makePanel(), d);
    bars.setRect({0, 0, 300, 150});
    bars.copy();
    // One digit for each of the nine bars, showing the positions they start with.
    EXPECT_EQ(clipboard.text, "888000000");

    // Characters other than digits are skipped, so the bars get 8, 8, 6 and 0; the other five
    // stand at 0.
    clipboard.text = "8 8-6x0";
    bars.paste();
    const int expected[] = {8, 8, 6, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(bars.position(i), expected[i]) << i;
    // Nine bars with a change and a request each. Stopping here on a different count keeps the
    // indexing below within the list.
    ASSERT_EQ(device.sent.size(), 18u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(device.sent[std::size_t(2 * i)].kind, "change");
        // Each bar has its own address, counted up from the base: bar 8 is at 0x102068.
        EXPECT_EQ(device.sent[std::size_t(2 * i)].address, 0x102060 + i);
        EXPECT_EQ(device.sent[std::size_t(2 * i)].value(), expected[i]);
        EXPECT_EQ(device.sent[std::size_t(2 * i + 1)].kind, "request");
    }
    EXPECT_TRUE(journal.empty()); // drawbars report nothing
    device.sent.clear();

    // Right at drawbar 8 and Left at drawbar 0 stay.
    for (int i = 0; i < 12; ++i)
        bars.onKeyDown(key(Key::Right));
    EXPECT_EQ(bars.selected(), 8);
    for (int i = 0; i < 12; ++i)
        bars.onKeyDown(key(Key::Left));
    EXPECT_EQ(bars.selected(), 0);

    // Mouse on painted columns.
    cairotest::Canvas canvas(300, 150);
    bars.draw(canvas.painter, {0, 0, 300, 150});
    auto centre = [&](int bar) {
        const ui::Rect r = bars.columnRect(bar);
        return std::pair<int, int>{int(r.x + r.width / 2), int(r.y + r.height / 2)};
    };
    bars.setPosition(3, 3);
    auto [x3, y3] = centre(3);
    bars.onMouseDoubleClick(mouse(1, x3, y3));
    // A double click sends a drawn bar to 0, and a bar at 0 to the full 8.
    EXPECT_EQ(bars.position(3), 0);
    bars.onMouseDoubleClick(mouse(1, x3, y3));
    EXPECT_EQ(bars.position(3), 8);
    bars.setPosition(4, 4);
    auto [x4, y4] = centre(4);
    bars.onMouseWheel(mouse(0, x4, y4, 1.5f));
    // A turn of 1.5 moves the bar two whole steps, and a positive turn lowers the position. The
    // large negative turn below ends at the limit 8.
    EXPECT_EQ(bars.position(4), 2);
    bars.onMouseWheel(mouse(0, x4, y4, -20));
    EXPECT_EQ(bars.position(4), 8);

    // Controllers c .. c + 8 play the drawbars.
    device.sent.clear();
    MidiInPort in(nullptr);
    // The bars listen to controllers 20 to 28, so 29 is the first one past them.
    bars.onReceive(in, MidiMessage(0xB0, 29, 5));
    EXPECT_TRUE(device.sent.empty());
    bars.onReceive(in, MidiMessage(0xB0, 22, 5));
    // 22 - 20 = 2. Unlike the knob's reset, this reception is passed on to the instrument, at the
    // address of bar 2.
    EXPECT_EQ(bars.position(2), 5);
    ASSERT_EQ(device.sent.size(), 2u);
    EXPECT_EQ(device.sent[0].address, 0x102062);
    EXPECT_EQ(device.sent[0].value(), 5);
}

TEST_F(ValueControlsTest, DrawbarWithoutAddressOrPastTheLowByteSendsNothing)
{
    DrawbarInfo d;
    d.setDrawbarValues("0;1;2;3;4;5;6;7;8");
    MidiDrawbarCtrl loose(*window, &makePanel(), d);
    // These bars have values but no address, so there is nowhere to send them.
    loose.updateSynth();
    EXPECT_TRUE(device.sent.empty());
    // Address bytes in a system exclusive message have seven bits. Bar 4 would need 0x7C + 4 =
    // 0x80, so sending ends with bar 3.
    d.param = addressed(0x10207C);
    MidiDrawbarCtrl edge(*window, &makePanel(), d);
    edge.updateSynth();
    ASSERT_EQ(device.sent.size(), 8u); // bars 0-3: 7C, 7D, 7E, 7F
    EXPECT_EQ(device.sent.back().address, 0x10207F);
}

TEST_F(ValueControlsTest, DrawbarAtZeroShowsOnlyItsHandle)
{
    DrawbarInfo d;
    d.setDrawbarValues("0;1;2;3;4;5;6;7;8");
    MidiDrawbarCtrl bars(*window, &makePanel(), d);
    bars.setRect({0, 0, 300, 150});
    cairotest::Canvas canvas(300, 150);
    bars.draw(canvas.painter, {0, 0, 300, 150});
    const ui::Rect r3 = bars.columnRect(3), r0 = bars.columnRect(0);
    // The header takes 22 * 0.88 = 19.36, cut to 19 pixels; the rows probed below are counted from
    // its lower edge.
    const int header = int(22 * 0.88f);
    const int x3 = int(r3.x + r3.width / 2), x0 = int(r0.x + r0.width / 2);
    // Drawbar 3 (at 0): the light handle right under the header, nothing below.
    const auto handle = canvas.at(x3, int(r3.y) + header + 2);
    EXPECT_GT(handle.a, 150);
    EXPECT_GT(handle.b, 180);
    // An alpha of 0 means that nothing was painted here, not even a background.
    EXPECT_EQ(canvas.at(x3, int(r3.y) + header + 30).a, 0);
    // Drawbar 0 (at 8): segments fill the stick there.
    EXPECT_GT(canvas.at(x0 + 3, int(r0.y) + header + 30).a, 200);
}

// ---- Range

TEST_F(ValueControlsTest, RangeNoReverseAndPushes)
{
    RangeInfo r;
    r.low = addressed(0x102070);
    r.high = addressed(0x102071);
    r.no_reverse = true;
    MidiRange range(*window, &makePanel(), r);
    // The high end is set first, so that moving the low end past it has something to push.
    range.changeHighValue(60);
    device.sent.clear();
    journal.clear();
    range.changeLowValue(70);
    // In value(), true asks for the low end and false for the high end.
    EXPECT_EQ(range.value(true), 70);
    EXPECT_EQ(range.value(false), 70);
    // The low end sends its pair first and the pushed high end follows with its own. The journal
    // shows the same order, with 0 for low and 1 for high.
    ASSERT_EQ(device.kinds(), (std::vector<std::string>{"change", "request", "change", "request"}));
    EXPECT_EQ(device.sent[0].address, 0x102070);
    EXPECT_EQ(device.sent[2].address, 0x102071);
    EXPECT_EQ(journal, (Journal{"changed 70 0", "changed 70 1"}));

    MidiRange unset(*window, &makePanel(), r);
    device.sent.clear();
    unset.changeLowValue(70);
    // A high end that was never set stays at -1: it is not pushed, and nothing is sent for it.
    EXPECT_EQ(unset.value(false), -1);
    EXPECT_EQ(device.kinds(), (std::vector<std::string>{"change", "request"}));

    // A double click opens the range to its full width, including an end that was unset.
    unset.onMouseDoubleClick(mouse(1, 1, 1));
    EXPECT_EQ(unset.value(true), 0);
    EXPECT_EQ(unset.value(false), 127);
}

TEST_F(ValueControlsTest, RangeMouseOnAndBesideTheBar)
{
    RangeInfo r;
    r.low = addressed(0x102070);
    r.high = addressed(0x102071);
    MidiRange range(*window, &makePanel(), r);
    range.setRect({0, 0, 200, 30});
    const ui::Rect bar = range.sliderRect();
    const int mid = int(bar.x + bar.width / 2);
    range.onMouseDown(mouse(1, mid, int(bar.y + 2)));
    // On the bar the value follows the pointer's place in proportion, with the fraction cut off.
    EXPECT_EQ(range.value(true), int(127 * (float(mid) - bar.x) / bar.width));
    range.onMouseMove(mouse(1, int(bar.x + bar.width), int(bar.y + 2)));
    // The press set the low end; dragging on to the right edge sets the high one.
    EXPECT_EQ(range.value(false), 127);
    range.onMouseUp(mouse(1, 0, 0));

    // Beside the bar: left of the centre the low end, right of it the high end.
    testsupport::FakeMidiDevice* dev = &device;
    (void)dev;
    // The fake pointer is the variable "at": the control reads it and moves it through these
    // functions, so the test can place it without a real mouse.
    ui::PointerBackend pointer;
    ui::Point at{0, 0};
    pointer.mousePos = [&] { return at; };
    pointer.moveMouse = [&](ui::Point p) { at = p; };
    pointer.showMouse = [](bool) {};
    pointer.workspaceRect = [](ui::Point) { return ui::Rect{0, 0, 1010, 800}; };
    // The functions refer to local variables, so the old backend has to be back before this test
    // returns.
    ui::PointerBackend old = ui::SetPointerBackend(pointer);
    range.onMouseDown(mouse(1, 2, 1));
    range.onMouseMove(mouse(1, 2, 1)); // first move: the pointer goes to the value's place
    // From here on the pointer's own position counts. The events keep reporting the same
    // coordinates while "at" changes.
    at.x = 5;
    range.onMouseMove(mouse(1, 2, 1));
    EXPECT_EQ(range.value(true), 0);
    range.onMouseUp(mouse(1, 0, 0));
    range.onMouseDown(mouse(1, 198, 1));
    range.onMouseMove(mouse(1, 198, 1));
    at.x = 1005;
    range.onMouseMove(mouse(1, 198, 1));
    EXPECT_EQ(range.value(false), 127);
    // On a workspace 1010 wide, 5 gives 0 and 1005 gives 127, so 505 is halfway: 63.5, rounded to
    // 64.
    at.x = 505;
    range.onMouseMove(mouse(1, 198, 1));
    EXPECT_EQ(range.value(false), 64);
    range.onMouseUp(mouse(1, 0, 0));
    ui::SetPointerBackend(old);
    // Run what the gestures have queued while the range still exists.
    drain();
}

TEST_F(ValueControlsTest, RangeLearnsFromNotesAndTypedText)
{
    RangeInfo r;
    r.low = addressed(0x102070);
    r.high = addressed(0x102071);
    r.low.note = r.high.note = true;
    MidiRange range(*window, &makePanel(), r);
    MidiInPort in(nullptr);
    // F1 + 1 is F2. The first press makes the low end wait for a note.
    range.onKeyDown(key(Key::F1 + 1));
    EXPECT_TRUE(range.isWaiting(true));
    // The blinking is driven through the task queue, so it needs waitFor() and not a single check.
    const bool blinked = waitFor([&] { return range.blinkOn(); }, std::chrono::seconds(3));
    EXPECT_TRUE(blinked);
    // A note-on with velocity 0 means note-off in MIDI, so it must not be learned; the same key
    // with velocity 100 is.
    range.onReceive(in, MidiMessage(0x92, 60, 0));
    EXPECT_EQ(range.value(true), -1);
    range.onReceive(in, MidiMessage(0x92, 60, 100));
    EXPECT_EQ(range.value(true), 60);
    EXPECT_FALSE(range.isWaiting(true));

    range.onKeyDown(key(Key::F1 + 1));
    // The second press moves the waiting on from the low end to the high end.
    range.onKeyDown(key(Key::F1 + 1));
    EXPECT_TRUE(range.isWaiting(false));
    CharEvent c;
    for (char ch : std::string("90")) {
        c.ch = static_cast<unsigned char>(ch);
        range.onChar(c);
    }
    // The typed 90 takes effect after a pause and also ends the waiting, just as a note does.
    ASSERT_TRUE(waitFor([&] { return range.value(false) == 90; }, std::chrono::seconds(5)));
    EXPECT_FALSE(range.isWaiting(false));

    // Outside the learn mode typing changes nothing.
    c.ch = '5';
    range.onChar(c);
    // The entry is completed by hand here, so the test need not wait for the pause.
    range.onTextEntry();
    EXPECT_EQ(range.value(true), 60);
    EXPECT_EQ(range.value(false), 90);
}

TEST_F(ValueControlsTest, PianoStripLightsTheKeysOfAReversedRange)
{
    RangeInfo r;
    r.low = addressed(0x102070);
    r.high = addressed(0x102071);
    r.low.note = true;
    r.piano = true;
    MidiRange range(*window, &makePanel(), r);
    const int w = range.defaultWidth();
    range.setRect({0, 0, float(w), 30});
    // Without no_reverse the low end may lie above the high end; neither pushes the other.
    range.setValue(true, 70);
    range.setValue(false, 50);
    cairotest::Canvas canvas(w, 30);
    range.draw(canvas.painter, {0, 0, float(w), 30});
    const ui::Rect bar = range.sliderRect();
    const int y = int(bar.y + bar.height - 2);
    int wrong = 0;
    for (int k = 0; k < 128; ++k) {
        // Each key takes two pixels, so key 70 is read 140 pixels from the left edge of the bar.
        const auto p = canvas.at(int(bar.x) + 2 * k, y);
        const bool lit = p.r == 255 && p.g == 255 && p.b == 224;
        // A reversed range covers the outside: keys up to 50 and from 70 are lit, while 60, for
        // instance, is dark.
        if (lit != (k <= 50 || k >= 70))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// ---- Label

TEST_F(ValueControlsTest, LabelIdsWidthsAndDimming)
{
    FakePanel& vertical = makePanel(ui::Vertical);
    LabelInfo blank;
    blank.title = " ";
    EXPECT_EQ(MidiLabel(*window, &vertical, blank).accessibilityId(), 0);
    LabelInfo named;
    named.title = "Filter";
    MidiLabel plain(*window, &vertical, named);
    // The blank label took no number, so the first label with a title gets 1.
    EXPECT_EQ(plain.accessibilityId(), 1);

    LabelInfo header = named;
    header.header = true;
    header.width = 120;
    MidiLabel head(*window, &vertical, header);
    // A header uses the width it was given, scaled, and not the width of its text.
    EXPECT_EQ(head.defaultWidth(), int(120 * head.scaleUIX()));
    // The scale is cut to a whole number before doubling: at 1.5 the extra width would be 2 and
    // not 3. A centred label gets no such extra.
    EXPECT_EQ(plain.defaultWidth(), plain.ui::Label::defaultWidth() + 2 * int(plain.scaleUIX()));
    LabelInfo centred = named;
    centred.center = true;
    MidiLabel mid(*window, &vertical, centred);
    EXPECT_EQ(mid.defaultWidth(), mid.ui::Label::defaultWidth());

    // Gives the opacity of the first text drawn, or -1 if there is none, which the ASSERT_GT below
    // turns into a failure.
    auto textAlpha = [](MidiLabel& l) {
        testsupport::RecordingPainter p;
        l.draw(p, {0, 0, 100, 22});
        for (const auto& c : p.calls)
            if (c.op == "drawText")
                return c.color.alpha();
        return -1;
    };
    const int full = textAlpha(plain);
    ASSERT_GT(full, 0);
    plain.setEnabled(false);
    // Dimming scales the opacity by 96/255 and rounds: 255 would become 96, and 200 would become
    // 75.
    EXPECT_EQ(textAlpha(plain), int(float(full) * 96.0f / 255.0f + 0.5f));
    // The label is enabled again first, so the dimming that follows comes from the grayed panel
    // alone.
    plain.setEnabled(true);
    vertical.setGrayed(true);
    EXPECT_EQ(textAlpha(plain), int(float(full) * 96.0f / 255.0f + 0.5f));
}
