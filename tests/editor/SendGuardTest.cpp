// What the controls send, over random descriptions, gestures and messages:
// only 7-bit controller and NRPN bytes, parameter data that fits the
// parameter (and is the shown value's data), and the control's own
// addresses. What the guard stops is logged.
#include "core/QvDebug.h"
#include "ui/Clipboard.h"
#include "editor/MidiButton.h"
#include "editor/MidiDrawbarCtrl.h"
#include "editor/MidiEgCtrl.h"
#include "editor/MidiKnob.h"
#include "editor/MidiRange.h"
#include "midi/Sysex.h"
#include "tests/editor/ControlFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <map>
#include <set>

using namespace ctrltest;

namespace {

// Both tests build controls from random descriptions, drive them with random gestures and
// messages, and let the device record what goes out. Checking has two halves. The onSent hook
// looks at a parameter change at the moment it is sent, while the control still shows the value
// that belongs to it. Afterwards checkSent goes through the recorded list for addresses and byte
// ranges, then clears it for the next control. The hook refers to the control, so a test removes
// it before the control is destroyed.
class SendGuardTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The sink, like the clipboard and pointer backends below, captures this fixture, so
        // TearDown has to put the old ones back before the fixture goes away.
        oldSink = setDebugLogSink([this](std::string_view t) { logged.emplace_back(t); });
        oldClipboard = ui::SetClipboardBackend({[this](const std::string& t) { clip = t; }, [this] { return clip; }});
        ui::PointerBackend pointer;
        // Position and movement share pointerAt, so a control that moves the pointer reads the new
        // place back, and the real mouse is left alone.
        pointer.mousePos = [this] { return pointerAt; };
        pointer.moveMouse = [this](ui::Point p) { pointerAt = p; };
        pointer.showMouse = [](bool) {};
        pointer.workspaceRect = [](ui::Point) { return ui::Rect{0, 0, 1000, 800}; };
        oldPointer = ui::SetPointerBackend(pointer);
    }
    void TearDown() override
    {
        ui::SetPointerBackend(oldPointer);
        ui::SetClipboardBackend(std::move(oldClipboard));
        setDebugLogSink(std::move(oldSink));
        ControlTest::TearDown();
    }

    // Both ends are included and lo must not exceed hi. Each call advances the shared generator,
    // so an added or removed draw changes all later ones.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool coin() { return pick(0, 1) == 1; }

    // A description of the kinds the property covers: sizes 1-4, nibbles,
    // tables, ranges beyond 127, NRPN numbers up to 32767, or no address.
    ParamInfo randomParam()
    {
        ParamInfo p;
        p.size = uint8_t(pick(1, 4));
        p.nibbles = pick(0, 3) == 0;
        // One description in five keeps no address. Of the rest, one in four takes any 24-bit
        // number, which may have bit 7 set in a byte. The others are built from three 7-bit bytes:
        // 1, 2 and 3 give 0x010203.
        if (pick(0, 4) != 0)
            p.address = pick(0, 3) == 0 ? pick(0, 0xFFFFFF) : (pick(0, 0x7F) << 16 | pick(0, 0x7F) << 8 | pick(0, 0x7F));
        // NRPN numbers have 14 bits, so those above 16383 do not fit: 20000 >> 7 is 156, more than
        // a 7-bit byte holds.
        if (coin())
            p.nrpn = int16_t(pick(0, 32767));
        if (coin())
            p.controller = int8_t(pick(0, 127));
        p.channel = int8_t(pick(-1, 15));
        p.min = pick(0, 3) == 0 ? pick(-300, 0) : 0;
        // The spans lie on both sides of what 7-bit bytes can carry: 127 fills one byte and 16383
        // fills two, while 1 << 30 is too much even for four, which hold 28 bits.
        const int tops[] = {1, 99, 127, 255, 16383, 100000, 1 << 30};
        p.max = p.min + tops[pick(0, 6)];
        p.offset = coin() ? 0 : -pick(1, 64);
        p.inv = pick(0, 4) == 0;
        if (pick(0, 4) == 0) {
            p.bit = pick(0, 6);
            p.bits = pick(1, 3);
        }
        if (pick(0, 4) == 0) {
            std::vector<TableData> entries;
            const int n = pick(1, 6);
            // Table data goes up to 1 << 20, which needs three 7-bit bytes, so many entries are
            // too large for a parameter of size 1 or 2.
            for (int k = 0; k < n; ++k)
                entries.emplace_back(pick(0, 1 << 20), "item" + std::to_string(k), std::string());
            // The counter gives each table a name of its own. It goes up only in the next line,
            // because loadItems must ask for the name just registered.
            device.setTable("T" + std::to_string(tableCount), std::move(entries));
            p.loadItems(device, "T" + std::to_string(tableCount++), 0, -1);
        }
        return p;
    }

    void randomMessages(IMidiCtrl& c, const std::vector<const MidiParam*>& params)
    {
        MidiInPort in(nullptr);
        MidiOutPort out(nullptr);
        for (int i = 0; i < 6; ++i) {
            // The list must not be empty, or pick would get the bounds 0 and -1.
            const MidiParam& p = *params[std::size_t(pick(0, int(params.size()) - 1))];
            switch (pick(0, 3)) {
            case 0:
                if (p.hasAddress()) {
                    Sysex s;
                    // The upper end, 1 << 28, is one more than four 7-bit bytes can hold.
                    s.createParamChange(p, pick(0, 1 << 28));
                    c.onReceive(in, s);
                }
                break;
            case 1:
                // These bytes run to 255, so a control also receives numbers and values that are
                // not 7-bit and must not pass them on.
                c.onReceive(in, NrpnMessage(uint8_t(pick(0, 255)), uint8_t(pick(0, 255)), uint8_t(pick(0, 255)),
                                            uint8_t(pick(0, 255))),
                            pick(0, 15));
                break;
            case 2:
                // The status bytes 0x80 to 0xBF cover note off, note on, key pressure and
                // controller changes on all 16 channels.
                c.onReceive(in, MidiMessage(uint8_t(pick(0x80, 0xBF)), uint8_t(pick(0, 127)), uint8_t(pick(0, 127))));
                break;
            default:
                // An outgoing message with the parameter's own NRPN number, split into two 7-bit
                // halves: 300 becomes 2 and 44.
                c.onSend(out, NrpnMessage(uint8_t(p.nrpn >> 7 & 0x7F), uint8_t(p.nrpn & 0x7F), uint8_t(pick(0, 127)),
                                          uint8_t(pick(0, 127))),
                         pick(0, 15));
                break;
            }
        }
    }

    void randomGestures(ui::Widget& w)
    {
        const int keys[] = {Key::Up, Key::Down, Key::Left, Key::Right, Key::Home, Key::End, Key::PageUp, Key::PageDown,
                            ' ', '3', Key::Delete, '+', '-'};
        for (int i = 0; i < 6; ++i) {
            switch (pick(0, 4)) {
            case 0:
                // The upper bound 12 is the last index of keys and has to follow the array when a
                // key is added.
                w.onKeyDown(key(keys[pick(0, 12)]));
                break;
            case 1:
                w.onMouseWheel(mouse(0, pick(0, 200), pick(0, 100), float(pick(-30, 30)) / 2));
                break;
            case 2: {
                w.onMouseDown(mouse(1, pick(0, 200), pick(0, 100)));
                // The pointer moves between press and move, independently of the event's own
                // coordinates. The range reaches beyond all four edges of the 1000 by 800
                // workspace.
                pointerAt = {float(pick(-50, 1100)), float(pick(-50, 900))};
                w.onMouseMove(mouse(1, pick(0, 200), pick(0, 100)));
                w.onMouseUp(mouse(1, 0, 0));
                break;
            }
            case 3:
                w.onMouseDoubleClick(mouse(1, pick(0, 200), pick(0, 100)));
                break;
            default:
                break;
            }
        }
        drain();
    }

    // Every parameter change must carry exactly `expected(address)` for the
    // parameter `param(address)`: masked bytes would hide data that does not fit.
    void expectData(std::function<const MidiParam*(int64_t)> param, std::function<int64_t(int64_t)> expected,
                    const char* kind)
    {
        // The two functions are copied into the hook, but what they capture by reference is not,
        // so the control they look at must outlive the hook.
        device.onSent = [=](const testsupport::SentMessage& m) {
            // Controller, NRPN and request messages are left to checkSent.
            if (m.kind != "change")
                return;
            const MidiParam* p = param(m.address);
            // In a lambda ASSERT leaves only the lambda. That is enough to keep a null parameter
            // from the next line and from `expected`.
            ASSERT_NE(p, nullptr) << kind;
            EXPECT_EQ(m.value(p->nibbles ? 4 : 7), expected(m.address)) << kind;
        };
    }

    // Checks every recorded message against the control's own parameters.
    void checkSent(const std::vector<const MidiParam*>& own, const char* kind)
    {
        std::set<int64_t> addresses;
        for (const MidiParam* p : own)
            if (p->hasAddress())
                addresses.insert(p->lookupAddress());
        for (const testsupport::SentMessage& m : device.sent) {
            // Counted over all rounds, so that a test can show at its end that messages were
            // really sent and the checks did not pass on an empty list.
            ++seen[m.kind];
            if (m.kind == "cc") {
                EXPECT_TRUE(m.bytes[0] >= 0 && m.bytes[0] <= 127 && m.bytes[1] >= 0 && m.bytes[1] <= 127) << kind;
            } else if (m.kind == "nrpn") {
                for (int b : m.bytes)
                    EXPECT_TRUE(b >= 0 && b <= 127) << kind;
            } else if (m.kind == "change" || m.kind == "request") {
                EXPECT_TRUE(addresses.count(m.address)) << kind << std::hex << " " << m.address;
                // The mask picks bit 7 of the three address bytes: 0x01FF00 would fail, 0x017F00
                // passes.
                EXPECT_EQ(m.address & 0x808080, 0) << kind;
            }
        }
        device.sent.clear();
    }

    std::map<std::string, int> seen;
    // The seed is fixed, and each test gets a new fixture, so a test draws the same sequence
    // whether it runs alone or after the other.
    std::mt19937 rng{4711};
    int tableCount = 0;
    std::vector<std::string> logged;
    DebugLogSink oldSink;
    ui::ClipboardBackend oldClipboard;
    ui::PointerBackend oldPointer;
    ui::Point pointerAt{};
    std::string clip;
};

} // namespace

TEST_F(SendGuardTest, KnobsSendOnlyWhatFits)
{
    for (int round = 0; round < 150; ++round) {
        KnobInfo k;
        k.param = randomParam();
        MidiKnob knob(*window, &makePanel(), k);
        knob.setRect({0, 0, 200, 100});
        // The checks read the knob's own copy of the description, not the one in k.
        const ParamInfo& p = knob.info.param;
        // A parameter change carries exactly the data of the shown value.
        device.onSent = [&](const testsupport::SentMessage& m) {
            if (m.kind != "change")
                return;
            const int bitsPerByte = p.nibbles ? 4 : 7;
            const int64_t data = m.value(bitsPerByte);
            // This holds only if the knob stores its new value before it sends.
            EXPECT_EQ(data, p.valueToData(knob.value(), nullptr));
            EXPECT_LE(data, IMidiCtrl::maxData(p));
            // Checked byte by byte as well, so that a byte too large for its place is found even
            // when the combined number looks right.
            for (int b : m.data)
                EXPECT_LE(b, p.nibbles ? 0x0F : 0x7F);
        };
        for (int i = 0; i < 4; ++i) {
            // The two calls differ on purpose in their input: this one gets numbers far outside
            // the range, the next one only values within it. The max there keeps the bounds of
            // pick in order if max lies below min.
            knob.changeValue(pick(-10, 1 << 30));
            knob.performValueChange(pick(p.min, std::max(p.min, p.max)), 0);
            randomGestures(knob);
            randomMessages(knob, {&p});
        }
        // The hook refers to knob and p, which end with this round.
        device.onSent = nullptr;
        checkSent({&p}, "knob");
    }
    // Refusals are logged, never silent; and plenty went out.
    EXPECT_FALSE(logged.empty());
    EXPECT_GT(seen["cc"], 50);
    EXPECT_GT(seen["change"], 50);
    EXPECT_GT(seen["nrpn"], 50);
}

TEST_F(SendGuardTest, EveryOtherKindStaysInsideItsParameters)
{
    // Each round builds five kinds of control, each in a block of its own, so one is gone before
    // the next sets its hook.
    for (int round = 0; round < 60; ++round) {
        {
            CheckInfo ci;
            ci.param = randomParam();
            MidiCheckBox box(*window, &makePanel(), ci);
            // The data is worked out when the message arrives, from the state the box has at that
            // moment: 1 for checked, 0 for unchecked.
            expectData([&](int64_t) { return &box.info.param; },
                       [&](int64_t) { return box.info.param.valueToData(box.isChecked() ? 1 : 0, nullptr); }, "check");
            for (int i = 0; i < 3; ++i) {
                box.onClicked();
                box.performValueChange(pick(0, 1), 0);
                randomGestures(box);
                randomMessages(box, {&box.info.param});
            }
            device.onSent = nullptr;
            checkSent({&box.info.param}, "check");
        }
        {
            ButtonInfo bi;
            bi.param = randomParam();
            // One button in four may get a value of up to 1 << 30, which often cannot fit the
            // parameter. A change that does go out must carry the value unaltered.
            bi.value = pick(0, 3) == 0 ? pick(0, 1 << 30) : pick(0, 127);
            MidiButton button(*window, &makePanel(), bi);
            expectData([&](int64_t) { return &button.info.param; }, [&](int64_t) { return button.info.value; },
                       "button");
            button.onClicked();
            device.onSent = nullptr;
            checkSent({&button.info.param}, "button");
        }
        {
            RangeInfo ri;
            ri.low = randomParam();
            ri.high = ri.low;
            // Flipping the lowest bit gives the upper end a neighbouring address that always
            // differs: 0x10 becomes 0x11 and 0x11 becomes 0x10. A missing address stays -1, as the
            // flip would make it -2.
            ri.high.address = ri.low.address == -1 ? -1 : (ri.low.address ^ 1);
            ri.no_reverse = coin();
            MidiRange range(*window, &makePanel(), ri);
            range.setRect({0, 0, 200, 30});
            // Both ends send through the same hook, so the address decides which parameter and
            // which value a message is compared with.
            expectData([&](int64_t a) { return a == range.info.low.lookupAddress() ? &range.info.low : &range.info.high; },
                       [&](int64_t a) { return range.value(a == range.info.low.lookupAddress()); }, "range");
            for (int i = 0; i < 3; ++i) {
                range.changeLowValue(pick(-10, 1 << 30));
                range.changeHighValue(pick(-10, 1 << 30));
                randomGestures(range);
                randomMessages(range, {&range.info.low, &range.info.high});
            }
            device.onSent = nullptr;
            checkSent({&range.info.low, &range.info.high}, "range");
        }
        {
            DrawbarInfo di;
            di.param = randomParam();
            di.param.table = nullptr;
            // The ninth position gets a random value from 8 upwards, so that one setting of a bar
            // may not fit while the others are small.
            di.drawbar_values = {0, 1, 2, 3, 4, 5, 6, 7, pick(8, 1 << 30)};
            MidiDrawbarCtrl bars(*window, &makePanel(), di);
            bars.setRect({0, 0, 200, 100});
            expectData([&](int64_t) { return &bars.info.param; },
                       [&](int64_t a) {
                           // Bars have consecutive addresses. A message to base + 3 belongs to bar
                           // 3, whose position is then the index of the value it must carry.
                           return bars.info.drawbar_values[std::size_t(bars.position(int(a - bars.info.param.address)))];
                       },
                       "drawbar");
            // The text has one to nine digits, so a paste may also offer fewer digits than there
            // are bars.
            clip = std::to_string(pick(0, 999999999));
            bars.paste();
            randomGestures(bars);
            randomMessages(bars, {&bars.info.param});
            device.onSent = nullptr;
            std::vector<MidiParam> own;
            for (int i = 0; i < 9; ++i) {
                MidiParam p = bars.info.param;
                p.address = bars.info.param.address + i;
                own.push_back(p);
            }
            // Pointers are taken only once `own` is complete, because push_back may move its
            // elements.
            std::vector<const MidiParam*> ptrs;
            for (const MidiParam& p : own)
                ptrs.push_back(&p);
            // Without a base address, -1 + i would give 0 to 7 for the later bars, which look like
            // real addresses. An empty list makes any parameter message a failure instead.
            if (!bars.info.param.hasAddress())
                ptrs.clear();
            checkSent(ptrs, "drawbar");
        }
        {
            EgInfo ei;
            // Writes one value as text, such as "size=2 max=300 nrpn=5 address=010203 inv=1", with
            // the last three parts left out at random.
            auto value = [&] {
                std::string t = "size=" + std::to_string(pick(1, 4)) + " max=" + std::to_string(pick(1, 1 << 20));
                if (coin())
                    t += " nrpn=" + std::to_string(pick(0, 32767));
                if (coin()) {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "%06X", unsigned(pick(0, 0x7F7F7F)));
                    t += std::string(" address=") + hex;
                }
                if (pick(0, 3) == 0)
                    t += " inv=1";
                return t;
            };
            // Nodes are numbered downwards, so n > 1 puts a bar after each node but the last:
            // n2...|n1...
            for (int n = pick(1, 4); n > 0; --n)
                ei.nodes += "n" + std::to_string(n) + ";L;" + value() + ";" + value() + (n > 1 ? "|" : "");
            MidiEgCtrl eg(*window, &makePanel(), ei);
            eg.setRect({0, 0, 200, 100});
            std::vector<const MidiParam*> own;
            for (const EgNode& node : eg.nodes()) {
                own.push_back(&node.time.param);
                own.push_back(&node.level.param);
            }
            // Finds the time or level value that owns an address, and gives null for an address
            // that belongs to none.
            auto valueAt = [&](int64_t a) -> const EgValue* {
                for (const EgNode& node : eg.nodes())
                    for (const EgValue* v : {&node.time, &node.level})
                        if (v->param.hasAddress() && v->param.lookupAddress() == a)
                            return v;
                return nullptr;
            };
            expectData([&](int64_t a) -> const MidiParam* { return valueAt(a) ? &valueAt(a)->param : nullptr; },
                       [&](int64_t a) {
                           // Not null here, because the hook has already stopped at its ASSERT for
                           // an unknown address.
                           const EgValue* v = valueAt(a);
                           // An inverted value is sent counted from the top: with a maximum of
                           // 100, a shown 30 goes out as 70.
                           return int64_t(v->inverted ? v->maximum - v->value : v->value);
                       },
                       "eg");
            for (int i = 0; i < 3; ++i) {
                // Each node has two values, time and level, so the index runs to twice the number
                // of nodes less one.
                eg.performValueChange(pick(-5, 1 << 30), pick(0, 2 * int(eg.nodes().size()) - 1));
                randomGestures(eg);
                randomMessages(eg, own);
            }
            device.onSent = nullptr;
            checkSent(own, "eg");
        }
    }
    // The counts are summed over the five kinds of control, so this shows that each message kind
    // occurred, not that each control sent it.
    for (const char* kind : {"change", "request", "nrpn"})
        EXPECT_GT(seen[kind], 0) << kind;
}
