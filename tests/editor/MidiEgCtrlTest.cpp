// Envelope values and nodes read from their text, the envelope editor's
// value rules, keys, clipboard and reception, and its geometry and painting.
#include "editor/MidiEgCtrl.h"
#include "midi/Sysex.h"
#include "tests/editor/ControlFixtures.h"
#include "tests/support/RecordingPainter.h"
#include "tests/ui/CairoCanvas.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace ctrltest;

namespace {

// Builds envelope editors from compact node texts and checks how they parse, link, send, receive
// and draw their values. In a text, "|" separates nodes and ";" separates a node's id, label, time
// and level, where a value is a row of key=value words. A test makes its editor with makeEg, sets
// node values directly, then drives it through keys, messages or a painter. What the editor sends
// is read from device.sent and its change notices from journal. The value -1 stands for "not known
// yet". The clipboard is static and shared by all editors, so the test that fills it also empties
// it.
class MidiEgCtrlTest : public ControlTest
{
protected:
    // The tune callback edits the EgInfo before the control is constructed from it, so flags such
    // as step or small are already in place when the constructor runs.
    std::unique_ptr<MidiEgCtrl> makeEg(const std::string& nodes, ui::Rect r = {0, 0, 200, 100},
                                       std::function<void(EgInfo&)> tune = {})
    {
        EgInfo info;
        info.nodes = nodes;
        // An empty std::function throws when called, so the default argument has to be skipped.
        if (tune)
            tune(info);
        auto eg = std::make_unique<MidiEgCtrl>(*window, &makePanel(), info);
        eg->setRect(r);
        return eg;
    }
};

} // namespace

TEST(EgNodeText, NodeAndValueTexts)
{
    EgNode node;
    // The text ends in an empty level part, which leaves the level without a binding and so not
    // adjustable, while the nrpn word makes the time adjustable.
    node.fromString("a;ATK;nrpn=300 max=99;", Iter());
    EXPECT_EQ(node.id, "a");
    EXPECT_EQ(node.label, "ATK");
    EXPECT_EQ(node.time.param.nrpn, 300);
    EXPECT_EQ(node.time.minimum, 0);
    EXPECT_EQ(node.time.maximum, 99);
    EXPECT_TRUE(node.time.adjustable);
    EXPECT_FALSE(node.level.adjustable);
    EXPECT_EQ(node.level.defaultValue, 0);

    struct Case
    {
        const char* text;
        int nrpn, minimum, maximum, offset, defaultValue, link, size;
        bool adjustable, inverted;
    };
    // Words are read from left to right, so order matters: nrpn=5 after watch=1 clears the link,
    // while watch=1 after nrpn=5 keeps both. An offset of -64 also sets the default to 64, the raw
    // value shown as zero, and leaves the minimum alone. The size keeps its low eight bits: 300 -
    // 256 = 44. An empty number or a bare "0x" reads as 0, a negative minimum becomes 0, and a
    // malformed word such as "inv" without "=" or "max=1=2" changes nothing.
    const Case cases[] = {
        {"nrpn=5 watch=1", 5, 0, 127, 0, 0, 1, 1, true, false},
        {"watch=1 nrpn=5", 5, 0, 127, 0, 0, 0, 1, true, false},
        {"nrpn=5 adjust=0", 5, 0, 127, 0, 0, 0, 1, false, false},
        {"min=0x1F", -1, 31, 127, 0, 0, 0, 1, false, false},
        {"min=-5", -1, 0, 127, 0, 0, 0, 1, false, false},
        {"offset=-64", -1, 0, 127, -64, 64, 0, 1, false, false},
        {"offset=-64 min=10", -1, 10, 127, -64, 64, 0, 1, false, false},
        {"size=300", -1, 0, 127, 0, 0, 0, 44, false, false},
        {"max=", -1, 0, 0, 0, 0, 0, 1, false, false},
        {"inv max=1=2", -1, 0, 127, 0, 0, 0, 1, false, false},
        {"inv=1 default=7 watch=-1", -1, 0, 127, 0, 7, -1, 1, false, true},
        {"max=0x", -1, 0, 0, 0, 0, 0, 1, false, false},
        {"offset=x5 default=3", -1, 0, 127, 0, 3, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        EgValue v;
        v.parseItAddress(c.text, Iter());
        EXPECT_EQ(v.param.nrpn, c.nrpn) << c.text;
        EXPECT_EQ(v.minimum, c.minimum) << c.text;
        EXPECT_EQ(v.maximum, c.maximum) << c.text;
        EXPECT_EQ(v.offset, c.offset) << c.text;
        EXPECT_EQ(v.defaultValue, c.defaultValue) << c.text;
        EXPECT_EQ(v.link, c.link) << c.text;
        EXPECT_EQ(v.param.size, c.size) << c.text;
        EXPECT_EQ(v.adjustable, c.adjustable) << c.text;
        EXPECT_EQ(v.inverted, c.inverted) << c.text;
    }

    // The address template is expanded with the loop indices.
    EgValue addressed;
    addressed.parseItAddress("address=1020xx", Iter(5));
    EXPECT_EQ(addressed.param.address, 0x102005);
    EXPECT_TRUE(addressed.adjustable);

    EgValue shown;
    shown.adjustable = true;
    shown.offset = -64;
    // The text is value plus offset, with a plus sign above zero when an offset is set: 70 - 64
    // gives "+6" and 10 - 64 gives "-54". The unset value -1 is tested before the offset is
    // applied, otherwise it would read "-65".
    const std::pair<int, const char*> texts[] = {{70, "+6"}, {64, "0"}, {10, "-54"}, {-1, "--"}};
    for (auto [value, text] : texts) {
        shown.value = value;
        EXPECT_EQ(shown.toString(), text);
    }
    shown.offset = 0;
    shown.value = 5;
    EXPECT_EQ(shown.toString(), "5");
    // A value that is not adjustable shows dashes even though it still holds 5.
    shown.adjustable = false;
    EXPECT_EQ(shown.toString(), "--");
}

TEST_F(MidiEgCtrlTest, NodesInheritTheFirstNodesCommonSettings)
{
    // Node b has an empty time part. It takes the range limit 63 from node a's time but not the
    // NRPN number, since two nodes sharing a parameter would move together.
    auto eg = makeEg("a;A;nrpn=1 max=63;|b;B;;nrpn=2|");
    ASSERT_EQ(eg->nodes().size(), 3u);
    EXPECT_EQ(eg->nodes()[1].time.maximum, 63);
    EXPECT_EQ(eg->nodes()[1].time.param.nrpn, -1);
    EXPECT_FALSE(eg->nodes()[1].time.adjustable);
    // The trailing "|" adds a node without bindings, fixed at its default 0.
    const EgNode& last = eg->nodes()[2];
    EXPECT_FALSE(last.time.adjustable || last.level.adjustable);
    eg->fixValues();
    EXPECT_EQ(last.time.value, 0);
    EXPECT_EQ(last.level.value, 0);
}

TEST_F(MidiEgCtrlTest, LinksReadTheFixedPreviousAndTheUnfixedNext)
{
    auto eg = makeEg("a;;default=10;|b;;watch=-1;|c;;watch=1;|d;;nrpn=4;");
    auto& n = eg->nodes();
    // Node d is bound to an NRPN, so its value comes from outside and the pass keeps the 50 set
    // here. Node c links one node ahead and copies it.
    n[3].time.value = 50;
    eg->fixValues();
    EXPECT_EQ(n[0].time.value, 10);
    // Node b follows a, which this pass already fixed.
    EXPECT_EQ(n[1].time.value, 10);
    EXPECT_EQ(n[2].time.value, 50);

    // A link +1 reads the next node's value as it was before the pass.
    auto chain = makeEg("a;;watch=1;|b;;default=20;");
    // Nodes are fixed in ascending order. In the first pass node a looks at b while b is still -1
    // and ends at 0; b then gets its default 20, which a picks up in the second pass.
    chain->fixValues();
    EXPECT_EQ(chain->nodes()[0].time.value, 0); // b was still unset: clamped up to the minimum
    chain->fixValues();
    EXPECT_EQ(chain->nodes()[0].time.value, 20);
}

TEST_F(MidiEgCtrlTest, SpaceWalksTheAdjustableNodesAndStopsAfterOneRound)
{
    // Nothing is selected at first, so the search begins at node 0. Node b has no binding and is
    // stepped over, and after node c the search wraps to a.
    auto eg = makeEg("a;;nrpn=1;|b;;;|c;;;nrpn=2");
    eg->onKeyDown(key(' '));
    EXPECT_EQ(eg->selected(), 0);
    eg->onKeyDown(key(' '));
    EXPECT_EQ(eg->selected(), 2);
    eg->onKeyDown(key(' '));
    EXPECT_EQ(eg->selected(), 0);

    // With no adjustable node the search has to end after one round with the selection still at
    // -1; without that limit it would never finish.
    auto fixed = makeEg("a;;;|b;;;");
    fixed->onKeyDown(key(' '));
    EXPECT_EQ(fixed->selected(), -1);
}

TEST_F(MidiEgCtrlTest, ArrowsSendEvenAtTheEndOfTheRangeAndReportTheFirstIdsIndex)
{
    // The first time has both an address and an NRPN number, so one change sends three messages:
    // the parameter change, a request for it, and the NRPN form.
    auto eg = makeEg("a;;address=102010 min=5 nrpn=9;|a;;address=102011;");
    auto& n = eg->nodes();
    n[0].time.value = 5;
    n[1].time.value = 7;
    eg->onKeyDown(key(' '));
    ASSERT_EQ(eg->selected(), 0);
    // The value already sits at its minimum 5, so Left cannot lower it, yet 5 is sent and reported
    // again.
    eg->onKeyDown(key(Key::Left));
    EXPECT_EQ(device.kinds(), (std::vector<std::string>{"change", "request", "nrpn"}));
    EXPECT_EQ(device.sent[0].value(), 5);
    EXPECT_EQ(device.sent[2].bytes[3], 5);
    // A notice holds the new value followed by the node index.
    EXPECT_EQ(journal.front(), "changed 5 0");
    journal.clear();
    // Both nodes carry the id "a": the second reports the first one's index.
    eg->changeTime(n[1], 8, true);
    EXPECT_EQ(journal.front(), "changed 8 0");
    eg->changeLevel(n[1], 8, true); // the level has no binding: nothing at all
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(MidiEgCtrlTest, CopyAndPasteBetweenRanges)
{
    auto from = makeEg("a;ATK;nrpn=1;nrpn=2|h;HOLD;nrpn=3;nrpn=4");
    // Values are stored as fractions of their range so that they fit editors with other limits: 64
    // of 127 becomes about 0.504.
    from->nodes()[0].time.value = 0;
    from->nodes()[0].level.value = 64;
    from->nodes()[1].time.value = 127;
    from->nodes()[1].level.value = 0;
    from->copy();
    ASSERT_EQ(MidiEgCtrl::m_clipboard.nodes.size(), 2u);
    EXPECT_NEAR(MidiEgCtrl::m_clipboard.nodes[0].level, 64.0 / 127, 1e-9);

    auto to = makeEg("a;ATK;nrpn=5 max=99;nrpn=6 max=99|i;INIT;nrpn=7;nrpn=8");
    // The first level becomes 0.504 x 99 = 49.9 and is cut down to 49, not rounded up.
    to->paste();
    EXPECT_EQ(to->nodes()[0].level.value, 49);
    // HOLD pastes onto INIT: the full time (1) in the inherited range 0-99.
    EXPECT_EQ(to->nodes()[1].time.value, 99);
    EXPECT_EQ(to->nodes()[1].level.value, 0);

    // Around a negative offset: -1 at the minimum, 0 at the zero, 1 at the top.
    auto swing = makeEg("a;L;nrpn=1 offset=-64;nrpn=2 offset=-64");
    // The two sides of the zero are scaled separately, because 64 steps lie below it and 63 above:
    // (0 - 64) / 64 = -1 and (127 - 64) / 63 = 1.
    const std::pair<int, double> values[] = {{0, -1.0}, {64, 0.0}, {127, 1.0}};
    for (auto [v, n] : values) {
        swing->nodes()[0].level.value = v;
        swing->nodes()[0].time.value = 64;
        swing->copy();
        EXPECT_DOUBLE_EQ(MidiEgCtrl::m_clipboard.nodes[0].level, n) << v;
    }
    // The clipboard outlives the editors, so its nodes would otherwise still be there for a later
    // test.
    MidiEgCtrl::m_clipboard.nodes.clear();
}

TEST_F(MidiEgCtrlTest, NrpnInputAndEcho)
{
    auto eg = makeEg("a;;nrpn=300;nrpn=301 inv=1");
    MidiInPort in(nullptr);
    MidiOutPort out(nullptr);
    // The first two numbers are the high and low seven bits of the parameter: 2 x 128 + 44 = 300,
    // the time's NRPN. The last is the value.
    eg->onReceive(in, NrpnMessage(2, 44, 0, 50), 0);
    EXPECT_EQ(eg->nodes()[0].time.value, 50);
    // 200 lies above the maximum 127, so the message is dropped and not clamped; the time keeps
    // 50.
    eg->onReceive(in, NrpnMessage(2, 44, 0, 200), 0);
    EXPECT_EQ(eg->nodes()[0].time.value, 50);
    // Messages sent from elsewhere are followed too, so the editor stays in step with what the
    // device was told.
    eg->onSend(out, NrpnMessage(2, 44, 0, 60), 0);
    EXPECT_EQ(eg->nodes()[0].time.value, 60);
    // An inverted value ignores NRPN input and echo.
    eg->onReceive(in, NrpnMessage(2, 45, 0, 10), 0);
    EXPECT_EQ(eg->nodes()[0].level.value, -1);
    // Taking over a received or echoed value neither sends nor reports a change, which would
    // otherwise bounce messages back and forth.
    EXPECT_TRUE(device.sent.empty());
    EXPECT_TRUE(journal.empty());

    // Replies: inverted values store maximum - data.
    auto addressed = makeEg("a;;address=102010;address=102011 inv=1");
    Sysex reply;
    reply.createParamChange(addressed->nodes()[0].level.param, 27);
    // The reply carries 27 and the level is inverted over 0-127, so 127 - 27 = 100 is stored.
    addressed->onReceive(in, reply);
    EXPECT_EQ(addressed->nodes()[0].level.value, 100);
}

TEST_F(MidiEgCtrlTest, GeometryOfThreeNodes)
{
    auto eg = makeEg("a;A;nrpn=1;nrpn=2|b;B;nrpn=3;nrpn=4|c;C;nrpn=5;nrpn=6");
    auto& n = eg->nodes();
    const int times[] = {10, 64, 127}, levels[] = {0, 127, 64};
    for (int i = 0; i < 3; ++i) {
        n[std::size_t(i)].time.value = times[i];
        n[std::size_t(i)].level.value = levels[i];
    }
    EXPECT_EQ(eg->margin(), 8);
    EXPECT_EQ(eg->legendBand(), 56);
    // The graph runs from x 8 to x 191, and three nodes leave two columns: 183 / 2 = 91.5.
    EXPECT_FLOAT_EQ(eg->columnStep(), 91.5f);
    // Each x starts from the previous node and adds the time's share of a column: 8 + 10 x 91.5 /
    // 127 = 15, then 64 / 127 of a column leads to 61, and a full column to 152. Levels run
    // upwards from y 36 to y 8, so 64 gives 36 - 28 x 64 / 128 = 22.
    const ui::Point expected[] = {{15, 36}, {61, 8}, {152, 22}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(eg->getDrawPoint(i), expected[i]) << i;
    // A node is hit from a pixel or so away, not just on its exact point (61, 8).
    EXPECT_EQ(eg->nodeOver({62, 9}), 1);
    EXPECT_EQ(eg->nodeOver({40, 40}), -1);

    // A time maximum of 0 places the node on the previous one.
    n[1].time.maximum = 0;
    EXPECT_EQ(eg->getDrawPoint(1).x, 15);

    // One node leaves no column to spread over, so the graph has no width and drawing writes no
    // text, not even the legend.
    auto single = makeEg("a;A;nrpn=1;nrpn=2");
    EXPECT_LE(single->graphRect().width, 0);
    testsupport::RecordingPainter p;
    single->draw(p, {0, 0, 200, 100});
    for (const auto& c : p.calls)
        EXPECT_NE(c.op, "drawText") << c.text;
}

TEST_F(MidiEgCtrlTest, UnsetValuesShowDashesInTheLegend)
{
    auto eg = makeEg("a;A;nrpn=1;nrpn=2|b;B;;nrpn=4");
    eg->nodes()[0].time.value = 3;
    // Resetting discards the 3 set above, so node a shows dashes like node b, whose time has no
    // binding at all.
    eg->resetValues();
    testsupport::RecordingPainter p;
    eg->draw(p, {0, 0, 200, 100});
    std::vector<std::string> texts;
    for (const auto& c : p.calls)
        if (c.op == "drawText")
            texts.push_back(c.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Time", "Level", "A", "--", "--", "B", "--", "--"}));
    EXPECT_FALSE(eg->allValid());

    // The small form and a hidden legend both shrink the band to 1 pixel; the small form also
    // narrows the margin from 8 to 3.
    auto small = makeEg("a;A;nrpn=1;nrpn=2|b;B;nrpn=3;nrpn=4", {0, 0, 200, 100}, [](EgInfo& i) { i.small = true; });
    EXPECT_EQ(small->margin(), 3);
    EXPECT_EQ(small->legendBand(), 1);
    testsupport::RecordingPainter q;
    small->draw(q, {0, 0, 200, 100});
    for (const auto& c : q.calls)
        EXPECT_NE(c.op, "drawText");
    auto hidden = makeEg("a;A;;", {0, 0, 200, 100}, [](EgInfo& i) { i.hide_legend = true; });
    EXPECT_EQ(hidden->legendBand(), 1);
}

namespace {

// The largest gap in a single channel, so a change of colour counts even when the overall
// brightness stays the same.
int difference(cairotest::Pixel a, cairotest::Pixel b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

} // namespace

TEST_F(MidiEgCtrlTest, ZeroLineMirroredGradientAndSteps)
{
    // Level offset -64 over 0-127: the zero line at value 64, y = int(36 - 28 x 64 / 128) = 22.
    auto eg = makeEg("a;A;nrpn=1;nrpn=2 offset=-64|b;B;nrpn=3;nrpn=4");
    for (EgNode& n : eg->nodes())
        n.level.value = 127;
    // Times 0 and 127 put the two nodes at the left and right ends of the graph, so the filled
    // area covers the sampled column x 100.
    eg->nodes()[0].time.value = 0;
    eg->nodes()[1].time.value = 127;
    cairotest::Canvas filled(200, 100);
    eg->draw(filled.painter, {0, 0, 200, 100});
    // Drawn again without values, the same editor gives the bare background that the fill is
    // measured against.
    eg->resetValues();
    cairotest::Canvas empty(200, 100);
    eg->draw(empty.painter, {0, 0, 200, 100});

    int dashes = 0, gaps = 0;
    // Row 22 is compared with row 26 just below it, at 170 columns. Both counts must be clearly
    // above zero: a solid line would leave no gaps, a missing one no dashes.
    for (int x = 10; x < 180; ++x)
        (difference(empty.at(x, 22), empty.at(x, 26)) > 20 ? dashes : gaps)++;
    EXPECT_GT(dashes, 60);
    EXPECT_GT(gaps, 20);
    // The area between the zero line and the levels at the top: strongest at
    // the top, clear towards the middle of the graph.
    EXPECT_GT(difference(filled.at(100, 10), empty.at(100, 10)), 40);
    EXPECT_LT(difference(filled.at(100, 21), empty.at(100, 21)), 12);
}

TEST_F(MidiEgCtrlTest, SteppedSegmentsRunLevelThenRise)
{
    // Without values the nodes stay unset, which gives a picture of the background alone. The
    // canvas is returned on the heap because the editor that painted it ends with the call.
    auto paint = [&](bool step, bool values) {
        auto eg = makeEg("a;A;nrpn=1;nrpn=2|b;B;nrpn=3;nrpn=4", {0, 0, 200, 100}, [&](EgInfo& i) { i.step = step; });
        if (values) {
            eg->nodes()[0].time.value = 0;
            eg->nodes()[0].level.value = 0;
            eg->nodes()[1].time.value = 127;
            eg->nodes()[1].level.value = 127;
        }
        auto canvas = std::make_unique<cairotest::Canvas>(200, 100);
        eg->draw(canvas->painter, {0, 0, 200, 100});
        return canvas;
    };
    auto base = paint(false, false);
    auto straight = paint(false, true);
    auto stepped = paint(true, true);
    // Points (8, 36) and (191, 8): the step runs along y 36, then up x 191.
    EXPECT_GT(difference(stepped->at(100, 36), base->at(100, 36)), 60);
    EXPECT_LT(difference(straight->at(100, 36), base->at(100, 36)), 30);
    EXPECT_GT(difference(stepped->at(191, 22), base->at(191, 22)), 60);
    int nearLine = 0;
    // The straight line passes x 100 at about y 22, halfway between 36 and 8. Smoothing can spread
    // it over neighbouring rows, so the strongest of four rows is taken.
    for (int y = 20; y <= 23; ++y)
        nearLine = std::max(nearLine, difference(straight->at(100, y), base->at(100, y)));
    EXPECT_GT(nearLine, 60);
    EXPECT_LT(difference(stepped->at(100, 22), base->at(100, 22)), 30);
}
