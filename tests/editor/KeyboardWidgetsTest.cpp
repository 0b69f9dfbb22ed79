// The piano keyboard object, the keyboard widget and the knob and wheel:
// key classes and state, integer layout and hit testing, the painted colours
// (platform painter into memory), mouse scripts and the value controls.
#include "editor/Piano.h"
#include "editor/PianoCtrl.h"
#include "editor/RangeCtrl.h"
#include "tests/editor/ControlFixtures.h"
#include "tests/support/RecordingPainter.h"
#include "tests/ui/CairoCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace ctrltest;

namespace {

// With both scales at 1, layout units equal pixels and the numbers below can be checked by hand.
struct UnitScaler : ui::Scaler
{
    float scaleUIX() const override { return 1; }
    float scaleDPI() const override { return 1; }
};

Color rgb(int r, int g, int b)
{
    Color c;
    c.setRgb(r, g, b);
    return c.setAlpha(255);
}

// A full keyboard with white keys 20 pixels wide.
struct Keyboard
{
    Keyboard() { piano.whiteWidth = ui::DynValue(20); }
    // Must stay ahead of the piano, which is constructed with it; members are initialised in the
    // order of their declaration.
    UnitScaler scaler;
    Piano piano{scaler, 0, 127};
};

} // namespace

// ---- Keys and state

TEST(Piano, KeyClassesAndInvalidKeys)
{
    // One bit for each semitone of the octave. White keys 0, 2, 4, 5, 7, 9 and 11 add up to 0xAB5,
    // black keys 1, 3, 6, 8 and 10 to 0x54A.
    int white = 0, black = 0;
    for (int k = 0; k < 12; ++k) {
        white |= Piano::IsKeyWhite(k) ? 1 << k : 0;
        black |= Piano::IsKeyBlack(k) ? 1 << k : 0;
        // Keys 0 to 7 are compared with 120 to 127 in the top octave. From 8 on, k + 120 would
        // pass 127, so the key itself is used.
        EXPECT_EQ(Piano::IsKeyWhite(k + 120 < 128 ? k + 120 : k), Piano::IsKeyWhite(k)) << k;
    }
    EXPECT_EQ(white, 0xAB5);
    EXPECT_EQ(black, 0x54A);

    Keyboard kb;
    Piano& p = kb.piano;
    for (int bad : {-1, 128, 200}) {
        EXPECT_FALSE(Piano::IsKeyWhite(bad)) << bad;
        EXPECT_FALSE(Piano::IsKeyBlack(bad)) << bad;
        EXPECT_EQ(p.keyVelocity(bad), 0.0) << bad;
        // Invalid keys have no state: every operation passes over them.
        p.setKeyVelocity(bad, MidiValue(1.0));
        p.selectKey(bad);
        p.toggleKeySelection(bad);
        p.unselectKey(bad);
        p.setKeyData(bad, 0, 5);
        EXPECT_FALSE(p.isKeySelected(bad)) << bad;
    }
    // None of the calls with an invalid key may have touched a valid one.
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(p.keyVelocity(k), 0.0) << k;
    EXPECT_TRUE(p.selectedKeys().empty());

    // Selected out of order, and 61 is toggled off again; the list comes back in ascending order.
    for (int k : {90, 3, 61, 127, 0})
        p.selectKey(k);
    p.toggleKeySelection(61);
    EXPECT_EQ(p.selectedKeys(), (std::vector<int>{0, 3, 90, 127}));
    p.setKeyVelocity(60, MidiValue(0.75));
    EXPECT_DOUBLE_EQ(p.keyVelocity(60), 0.75);
    p.resetKeyVelocities();
    EXPECT_EQ(p.keyVelocity(60), 0.0);

    // Setting class 3 first brings classes 0 to 2 into being as well. They get the plain key
    // colours, the first of each pair for white keys and the second for black ones.
    p.setDataColors(3, rgb(1, 2, 3), rgb(4, 5, 6));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(p.dataColors(c).first, rgb(255, 255, 224)) << c;
        EXPECT_EQ(p.dataColors(c).second, rgb(0, 0, 0)) << c;
    }
    EXPECT_EQ(p.dataColors(3).first, rgb(1, 2, 3));
}

// ---- Geometry

TEST(Piano, IntegerGeometry)
{
    Keyboard kb;
    const Piano& p = kb.piano;
    // 75 white keys of 20 pixels with a 1 pixel gap between them: 75 * 21 - 1 = 1574.
    const ui::Rect area{0, 0, 1574, 100};
    const ui::Rect c4 = p.keyRect(area, 60), cs4 = p.keyRect(area, 61);
    // Key 60 is white key number 35, counted from 0: 35 * 21 = 735.
    EXPECT_EQ(c4.x, 735);
    EXPECT_EQ(c4.width, 20);
    EXPECT_EQ(c4.height, 100);
    // The black key is centred on the gap at 755: 14 pixels wide, it starts at 755 - 7 = 748. Its
    // height is 68 percent of the area's.
    EXPECT_EQ(cs4.x, 748);
    EXPECT_EQ(cs4.width, 14);
    EXPECT_EQ(cs4.height, 68);
    // Heights are cut and not rounded: 57 * 0.68 = 38.76 gives 38.
    EXPECT_EQ(p.keyRect({0, 0, 1574, 57}, 61).height, std::trunc(57 * 0.68f));
    // A black key maps to the white key below it, here 60.
    EXPECT_EQ(Piano::keyToWhiteKey(61), 35);
    EXPECT_EQ(p.whitePos(62), 756);
    EXPECT_EQ(Piano::whiteKeyToKey(74), 127);
    EXPECT_EQ(Piano::whiteKeyToKey(75), -1);
    EXPECT_EQ(p.pianoWidth(), 75 * 21 - 1);
    // The area's left edge is added to the position: 10 + 36 * 21 = 766.
    EXPECT_EQ(p.keyRect({10, 5, 1574, 100}, 62).x, 766);
}

TEST(Piano, HitTestTable)
{
    Keyboard kb;
    Piano& p = kb.piano;
    const ui::Rect area{0, 0, 1574, 100};
    // Key 61 starts at 748 and is 14 wide, yet column 762 still belongs to it; 763 is the first
    // that doesn't. Key 63 likewise begins at 776 - 7 = 769.
    struct Case
    {
        float x, y;
        int key;
    } cases[] = {
        {756, 67, 61}, {762, 67, 61}, {763, 67, 62}, {756, 68, 62}, // black zone ends at 68
        {755, 90, 62},                                              // the gap column before D
        {769, 50, 63}, {-2, 50, -1},  {740, 5000, 60},              // below the keyboard: the white key
        {1573, 99, 127}, {1580, 99, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.hitTest(area, {c.x, c.y}), c.key) << c.x << "," << c.y;

    // Narrowing the range takes keys out of hit testing: a point on one of them gives -1 or a
    // neighbour within the range. The two heights cover the black key zone and the part below it.
    p.rangeLow = 24;
    p.rangeHigh = 96;
    int hits23 = 0, hits97 = 0;
    for (int x = 0; x < 1574; ++x)
        for (int y : {10, 90}) {
            const int k = p.hitTest(area, {float(x), float(y)});
            hits23 += k == 23;
            hits97 += k == 97;
            EXPECT_TRUE(k == -1 || (k >= 24 && k <= 96));
        }
    EXPECT_EQ(hits23 + hits97, 0);
}

// ---- Drawing

TEST(Piano, PaintedKeyColours)
{
    UnitScaler scaler;
    Piano p(scaler, 0, 23);
    p.whiteWidth = ui::DynValue(20);
    // Keys 0 and 1 are now out of range, giving one white and one black key to look at in grey.
    p.rangeLow = 2;
    p.setKeyVelocity(4, MidiValue(0.5));
    p.setKeyVelocity(6, MidiValue(0.5));
    p.setDataColors(0, rgb(255, 0, 0), rgb(255, 0, 0));
    p.setDataColors(1, rgb(0, 255, 0), rgb(0, 255, 0));
    // Key 7 belongs to both classes, and the higher class must win: green over red.
    p.setKeyData(7, 0, 1);
    p.setKeyData(7, 1, 1);
    // Data value 0 counts as no data, so key 5 keeps its plain colour instead of turning red.
    p.setKeyData(5, 0, 0);
    p.selectKey(9);
    p.selectKey(8);
    p.selectKey(11);
    // Key 11 is both selected and sounding. Selecting darkens the colour underneath to about 86
    // percent: 240, 192, 128 become 206, 165, 110, just as 255 becomes 219 on key 9.
    p.setKeyVelocity(11, MidiValue(1.0));

    cairotest::Canvas canvas(p.pianoWidth(), 100);
    p.draw(canvas.painter, {0, 0, float(p.pianoWidth()), 100});
    // White key n covers the columns from 21 * n to 21 * n + 19. So x = 94 lies on number 4, which
    // is key 7, and x = 136 on number 6, which is key 11.
    struct Case
    {
        int x, y, r, g, b, a;
        const char* what;
    } cases[] = {
        {5, 90, 206, 206, 206, 255, "white out of range"},
        {20, 30, 144, 144, 144, 255, "black out of range"},
        {30, 90, 255, 255, 224, 255, "white"},
        {41, 30, 0, 0, 0, 255, "black"},
        {52, 90, 240, 192, 128, 255, "white pressed"},
        {83, 30, 240, 192, 128, 255, "black pressed"},
        {66, 90, 255, 255, 224, 255, "class value 0"},
        {94, 90, 0, 255, 0, 255, "class 1 over class 0"},
        {115, 90, 219, 219, 192, 255, "white selected"},
        {104, 30, 128, 128, 128, 255, "black selected"},
        {136, 90, 206, 165, 110, 255, "white sounding and selected"},
        {20, 90, 0, 0, 0, 0, "gap"},
    };
    for (const Case& c : cases)
        cairotest::expectPixel(canvas.at(c.x, c.y), c.r, c.g, c.b, c.a, c.what);
}

// ---- The keyboard widget

class PianoCtrlTest : public ControlTest
{
protected:
    void SetUp() override
    {
        // The base class provides the window that the control is built on, so it goes first.
        ControlTest::SetUp();
        ctrl.emplace(20, 5.0f, *window);
        ctrl->setRect({0, 0, 1574, 100});
        // Velocities are cut to four characters, which drops the further decimals: 0.903 is noted
        // as "0.90".
        connections.push_back(ctrl->noteChanged.connect([this](bool on, int key, MidiValue v) {
            notes.push_back((on ? "on " : "off ") + std::to_string(key) + " " + std::to_string(v.get()).substr(0, 4));
        }));
        connections.push_back(ctrl->keyClicked.connect([this](int key) { notes.push_back("click " + std::to_string(key)); }));
    }
    void TearDown() override
    {
        // The connections go before the control whose signals they hang on, and the control before
        // its window.
        connections.clear();
        ctrl.reset();
        ControlTest::TearDown();
    }
    std::optional<PianoCtrl> ctrl;
    std::vector<std::string> notes;
    std::vector<qv::scoped_connection> connections;
};

TEST_F(PianoCtrlTest, DefaultSizeOfTheDialogKeyboard)
{
    PianoCtrl small(11, 3.85f, *window);
    // 75 * (11 + 1) - 1 = 899.
    EXPECT_EQ(small.defaultWidth(), 899);
    // The second constructor argument is the height as a multiple of the white key's width: 11 *
    // 3.85 = 42.35, cut to 42.
    EXPECT_EQ(small.defaultHeight(), 42);
}

TEST_F(PianoCtrlTest, VelocityByClickHeight)
{
    // A strike gets louder towards the front of the key, from 0.1 at its upper edge to 1.0 some
    // way before the lower one. The key's own height counts: row 34 of a 68 pixel black key gives
    // 0.6, like row 50 of a 100 pixel white one.
    struct Case
    {
        int key, y;
        double v;
    } cases[] = {{60, 0, 0.1}, {60, 50, 0.6}, {60, 84, 1.0}, {60, 99, 1.0}, {61, 34, 0.6}, {61, 57, 1.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(ctrl->calcVelocity(c.key, c.y).get(), c.v, 1e-3) << c.key << " at " << c.y;
}

TEST_F(PianoCtrlTest, GlissandoAndRelease)
{
    ctrl->onMouseDown(mouse(1, 740, 75));
    ctrl->onMouseMove(mouse(1, 741, 95)); // same key: nothing
    ctrl->onMouseMove(mouse(1, 752, 34));
    ctrl->onMouseMove(mouse(1, 765, 50));
    ctrl->onMouseMove(mouse(1, -5, 50)); // off every key: nothing
    ctrl->onMouseUp(mouse(1, 765, 50));
    // The old key is released before the new one sounds, always at 0.5. The click comes last and
    // names the key on which the button was let go.
    EXPECT_EQ(notes, (std::vector<std::string>{"on 60 0.90", "off 60 0.50", "on 61 0.60", "off 61 0.50",
                                               "on 62 0.60", "off 62 0.50", "click 62"}));
    // -1 means that no key is held by the mouse.
    EXPECT_EQ(ctrl->mouseKey, -1);
    // The anchor stays on the last key clicked and is one end of a later Shift selection.
    EXPECT_EQ(ctrl->anchorKey, 62);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(ctrl->piano.keyVelocity(k), 0.0);
}

TEST_F(PianoCtrlTest, PlayNoteAndClickOnALitKey)
{
    ctrl->playNote(60, MidiValue(0.7));
    ctrl->playNote(64, MidiValue(0.0)); // not sounding: only releases, so nothing
    // Key 60 is already sounding, so it is released before it is struck again; otherwise two
    // note-ons would face a single note-off.
    ctrl->onMouseDown(mouse(1, 740, 50));
    ctrl->onMouseUp(mouse(1, 740, 50));
    // A double click strikes the key just as a press does. No mouse release follows here, so the
    // note lasts until playNote() with velocity 0 ends it.
    ctrl->onMouseDoubleClick(mouse(1, 740, 50));
    ctrl->playNote(60, MidiValue(0.0));
    EXPECT_EQ(notes, (std::vector<std::string>{"on 60 0.70", "off 60 0.50", "on 60 0.60", "off 60 0.50",
                                               "click 60", "on 60 0.60", "off 60 0.50"}));
}

TEST_F(PianoCtrlTest, SelectionWithModifiers)
{
    ctrl->selectable = true;
    // The modifiers come from the shared input state and not from the mouse event, so they are set
    // for the whole click and cleared afterwards: 1 is Control, 2 Alt and 4 Shift.
    auto click = [&](int key, int keys) {
        input.keys = keys;
        const ui::Rect r = ctrl->piano.keyRect({0, 0, 1574, 100}, key);
        ctrl->onMouseDown(mouse(1, int(r.x + 3), 60));
        ctrl->onMouseUp(mouse(1, int(r.x + 3), 60));
        input.keys = 0;
    };
    click(60, 0);
    // A plain click selects nothing, but it leaves the anchor at 60 for the Shift click that
    // follows.
    EXPECT_TRUE(ctrl->piano.selectedKeys().empty());
    click(48, 4); // Shift
    std::vector<int> range;
    for (int k = 48; k <= 60; ++k)
        range.push_back(k);
    // The range includes both ends and works downwards too, from the anchor 60 to 48.
    EXPECT_EQ(ctrl->piano.selectedKeys(), range);
    click(64, 2); // Alt: kept
    EXPECT_EQ(ctrl->piano.selectedKeys(), range);
    click(65, 0);
    EXPECT_TRUE(ctrl->piano.selectedKeys().empty());
    click(72, 1); // Control with nothing selected: the anchor and the key
    EXPECT_EQ(ctrl->piano.selectedKeys(), (std::vector<int>{65, 72}));
    // A second Control click takes 72 out again and leaves 65 selected.
    click(72, 1);
    EXPECT_EQ(ctrl->piano.selectedKeys(), (std::vector<int>{65}));
}

TEST_F(PianoCtrlTest, GapsShowThePianoColour)
{
    cairotest::Canvas canvas(200, 100);
    ctrl->draw(canvas.painter, {0, 0, 200, 100});
    // The piano itself leaves the gaps unpainted, as the transparent pixel in the test above
    // shows; the widget fills them.
    cairotest::expectPixel(canvas.at(20, 90), 185, 183, 180, 255, "gap");
    cairotest::expectPixel(canvas.at(30, 90), 255, 255, 224, 255, "key");
}

// ---- Knob and wheel

TEST_F(ControlTest, RangeValueChanges)
{
    KnobCtrl knob("Cutoff", *window);
    std::vector<int> seen;
    qv::scoped_connection c = knob.valueChanged.connect([&](int v) { seen.push_back(v); });
    EXPECT_EQ(knob.accessibilityId(), 8);
    // -1 is the state before any value has been set.
    EXPECT_EQ(knob.value, -1);
    knob.changeValue(40);
    knob.changeValue(40);
    knob.changeValue(500);
    // Three changes but two signals: repeating 40 reports nothing, and 500 is limited to 127
    // before it is reported.
    EXPECT_EQ(seen, (std::vector<int>{40, 127}));
    EXPECT_EQ(knob.value, 127);
    EXPECT_EQ(knob.text(), "127");
    knob.value = 10;
    knob.onMouseWheel(mouse(0, 5, 5, 2.7f));
    // The fraction is dropped: 10 + 2.7 = 12.7 gives 12.
    EXPECT_EQ(knob.value, 12);
    knob.onMouseWheel(mouse(0, 5, 5, -1.5f));
    EXPECT_EQ(knob.value, 10); // trunc(10.5)

    WheelCtrl bend("Pitch Bend", *window);
    bend.maximum = 16383;
    bend.restValue = 8192;
    bend.changeValue(8192);
    EXPECT_EQ(bend.tip(), "Pitch Bend");
    bend.onMouseDown(mouse(1, 5, 50));
    EXPECT_TRUE(bend.dragging);
    bend.changeValue(12000); // as a drag would
    bend.onMouseUp(mouse(1, 5, 10));
    EXPECT_EQ(bend.value, 8192);
    EXPECT_FALSE(bend.dragging);
    bend.onMouseWheel(mouse(0, 5, 5, 3));
    // A control with a rest value ignores the mouse wheel, as no release would follow to bring it
    // back.
    EXPECT_EQ(bend.value, 8192);

    WheelCtrl mod("Modulation Wheel", *window);
    mod.changeValue(30);
    mod.onMouseDown(mouse(1, 5, 50));
    mod.changeValue(70);
    mod.onMouseUp(mouse(1, 5, 10));
    // Without a rest value the wheel stays where it was let go.
    EXPECT_EQ(mod.value, 70);
    mod.onMouseWheel(mouse(0, 5, 5, 3));
    EXPECT_EQ(mod.value, 73);
}

namespace {

// The centre of the pixels that differ between two paintings.
struct Diff
{
    double x = 0, y = 0;
    int count = 0;
};

// Paints both versions on canvases of the same size and averages the coordinates of the pixels
// that differ, which tells where the change lies without fixing its exact shape.
Diff diffCentre(const std::function<void(ui::Painter&)>& a, const std::function<void(ui::Painter&)>& b, int w, int h)
{
    cairotest::Canvas ca(w, h), cb(w, h);
    a(ca.painter);
    b(cb.painter);
    Diff d;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const cairotest::Pixel p = ca.at(x, y), q = cb.at(x, y);
            // The differences of the four channels are added up, and the threshold passes over
            // faint ones such as slight changes in edge smoothing.
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + std::abs(p.a - q.a) > 24) {
                d.x += x;
                d.y += y;
                ++d.count;
            }
        }
    // With no differing pixel the centre stays at 0, 0, which looks like a real position; callers
    // check the count first.
    if (d.count > 0) {
        d.x /= d.count;
        d.y /= d.count;
    }
    return d;
}

} // namespace

TEST_F(ControlTest, KnobCaptionAndIndicator)
{
    KnobCtrl knob("Volume", *window);
    const ui::Rect r{0, 0, 90, 80};
    knob.setRect(r);
    // Draws the knob with the given value and counts the matching pixels from just below the knob
    // to the lower edge, so the knob's own colours don't count.
    auto captionPixels = [&](int value, const std::function<bool(cairotest::Pixel)>& match) {
        knob.value = value;
        cairotest::Canvas canvas(90, 80);
        knob.draw(canvas.painter, r);
        int n = 0;
        for (int y = int(knob.knobRect.y + knob.knobRect.height) + 1; y < 80; ++y)
            for (int x = 0; x < 90; ++x)
                n += match(canvas.at(x, y)) ? 1 : 0;
        return n;
    };
    auto red = [](cairotest::Pixel p) { return p.a > 200 && p.r > 200 && p.g < 60 && p.b < 60; };
    auto grey = [](cairotest::Pixel p) { return p.a > 200 && std::abs(p.r - 220) <= 2 && p.r == p.g && p.g == p.b; };
    // The caption is red at 0 and grey from 1 on, so both sides of the switch are tried.
    EXPECT_GT(captionPixels(0, red), 0);
    EXPECT_GT(captionPixels(1, grey), 0);
    EXPECT_EQ(captionPixels(1, red), 0);

    testsupport::RecordingPainter rec;
    KnobCtrl cutoff("Cutoff", *window);
    cutoff.draw(rec, {0, 0, 90, 80});
    bool upper = false;
    // The caption is drawn in capitals, whatever the spelling of the control's name.
    for (const auto& call : rec.calls)
        upper = upper || (call.op == "drawText" && call.text == "CUTOFF");
    EXPECT_TRUE(upper);
    testsupport::RecordingPainter none;
    // With a height of 2 there is no room for the control, and draw() must return without a single
    // painter call.
    cutoff.draw(none, {0, 0, 60, 2});
    EXPECT_TRUE(none.calls.empty());

    // The indicator: lower left at the minimum, top in the middle, lower right at the maximum.
    knob.maximum = 100;
    // The value is captured by copy, because the returned function runs after this call has ended;
    // the knob is shared and takes on the value at each painting.
    auto paint = [&](int value) {
        return [&knob, r, value](ui::Painter& p) {
            knob.value = value;
            knob.draw(p, r);
        };
    };
    const double cx = knob.knobRect.x + knob.knobRect.width / 2, cy = knob.knobRect.y + knob.knobRect.height / 2;
    // Value -1 serves as the baseline, so what differs is what the value adds to the picture.
    const Diff lo = diffCentre(paint(-1), paint(0), 90, 80);
    const Diff mid = diffCentre(paint(-1), paint(50), 90, 80);
    const Diff hi = diffCentre(paint(-1), paint(100), 90, 80);
    ASSERT_GT(lo.count, 0);
    ASSERT_GT(mid.count, 0);
    ASSERT_GT(hi.count, 0);
    EXPECT_LT(lo.x, cx - 3);
    // y grows downwards, so a larger y is lower on the knob. The margins demand a clear offset
    // from the centre and not an exact angle.
    EXPECT_GT(lo.y, cy + 1);
    EXPECT_NEAR(mid.x, cx, 1.5);
    EXPECT_LT(mid.y, cy - 5);
    EXPECT_GT(hi.x, cx + 3);
    EXPECT_GT(hi.y, cy + 1);
}

TEST_F(ControlTest, WheelThumbFollowsTheValue)
{
    WheelCtrl wheel("Modulation Wheel", *window);
    const ui::Rect r{0, 0, 20, 100};
    wheel.setRect(r);
    auto paint = [&](int value) {
        return [&wheel, r, value](ui::Painter& p) {
            wheel.value = value;
            wheel.draw(p, r);
        };
    };
    const Diff lo = diffCentre(paint(-1), paint(0), 20, 100);
    const Diff hi = diffCentre(paint(-1), paint(127), 20, 100);
    ASSERT_GT(lo.count, 0);
    ASSERT_GT(hi.count, 0);
    // The minimum puts the thumb in the lowest fifth of the 100 pixels and the maximum in the
    // highest.
    EXPECT_GT(lo.y, 80);
    EXPECT_LT(hi.y, 20);
}
