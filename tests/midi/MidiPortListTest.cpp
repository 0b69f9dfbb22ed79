// The port lists, opening ports by name and the combo helpers, over the fake
// MIDI backend.
#include "midi/MidiInit.h"
#include "midi/MidiPort.h"

#include "tests/midi/MidiPortTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::FakeMidiBackend;

// Reduces a port list to its names in list order, so that a whole list can be compared in one
// expectation.
std::vector<std::string> names(const MidiPortList& list)
{
    std::vector<std::string> result;
    for (const MidiPortInfo& info : list)
        result.push_back(info.name);
    return result;
}

// Stands for the toolkit's value combo: items, a current index and the free
// text shown when nothing is selected.
class FakeCombo
{
public:
    // Replaces the items only; the index and text of an earlier selection stay until selectText
    // runs.
    void setItems(qv::vector<std::string>&& items) { m_items = std::move(items); }
    // The first equal item wins and clears the free text. Without a match the index becomes -1 and
    // `otherwise` is shown, which is how a stored port that is absent stays visible.
    void selectText(const std::string& text, const std::string& otherwise)
    {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i] == text) {
                m_index = int(i);
                m_text.clear();
                return;
            }
        }
        m_index = -1;
        m_text = otherwise;
    }
    // Index -1, meaning nothing selected, gives an empty string, as does an index past the end.
    std::string itemText(int i) const
    {
        return i >= 0 && std::size_t(i) < m_items.size() ? m_items[std::size_t(i)] : std::string();
    }
    int value() const { return m_index; }

    // Plays the user's pick: it sets the index without a range check and leaves the free text
    // alone.
    void choose(int index) { m_index = index; }
    const std::string& shownText() const { return m_text; }
    std::vector<std::string> items() const { return {m_items.begin(), m_items.end()}; }

private:
    qv::vector<std::string> m_items;
    int m_index = -1;
    std::string m_text;
};

} // namespace

TEST(MidiPortList, AdjustPortsNumbersRepeatsInEnumerationOrderThenSortsNaturally)
{
    // The three "Port" entries at 1, 3 and 4 become "Port", "Port (2)" and "Port (3)". Numbering
    // has to come before sorting, because it depends on enumeration order. "alpha" sorts ahead of
    // "Port" although 'a' follows 'P' in ASCII, so case does not decide the order.
    MidiPortList list{{0, "Port 10"}, {1, "Port"}, {2, "Port 9"}, {3, "Port"}, {4, "Port"}, {5, ""}, {6, "alpha"}};
    AdjustPorts(list);
    // Digits sort before other characters, digit runs by value, empty last.
    EXPECT_EQ(names(list), (std::vector<std::string>{"alpha", "Port", "Port 9", "Port 10", "Port (2)", "Port (3)", ""}));
    // The plain name stays with the first in enumeration order.
    EXPECT_EQ(list[1].index, 1);
    // Sorting moves the entries but each keeps its enumeration index, which still tells equal
    // names apart.
    EXPECT_EQ(list[4].index, 3);
    EXPECT_EQ(list[5].index, 4);
}

TEST_F(FakeMidiTest, DisplayNamesPutTheModelFirstUnlessTheNameHoldsIt)
{
    struct Case
    {
        const char* name;
        const char* model;
        const char* shown;
    };
    // Model and name are joined by a space. "synth" is found in "Synth Port" regardless of case,
    // so it is not added again; an empty model or name adds no stray space.
    const Case cases[] = {
        {"Port", "Synth", "Synth Port"},
        {"Synth Port", "synth", "Synth Port"},
        {"Out", "", "Out"},
        {"", "Box", "Box"},
    };
    for (const Case& c : cases)
        fake->addDestination(c.name, c.model);
    ASSERT_TRUE(InitMidiPorts());
    // The list is sorted, so its positions do not follow `cases` and each name is searched for
    // instead.
    std::vector<std::string> shown = names(MidiOutPorts());
    for (const Case& c : cases)
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.shown), shown.end()) << c.shown;
    EXPECT_TRUE(MidiInPorts().empty());
}

TEST_F(FakeMidiTest, ThreeDestinationsOfOneNameAndTheResultOfInitMidiPorts)
{
    // The result tells whether a destination exists, so it is false here and turns true with the
    // first one.
    EXPECT_FALSE(InitMidiPorts());
    EXPECT_TRUE(MidiOutPorts().empty());
    const MidiEndpoint first = fake->addDestination("Port");
    EXPECT_TRUE(InitMidiPorts());
    fake->addDestination("Port");
    fake->addDestination("Port");
    // Inputs and outputs are numbered separately: the source keeps the plain name "Port" despite
    // three destinations of that name.
    fake->addSource("Port");
    ASSERT_TRUE(InitMidiPorts());
    const MidiPortList outs = MidiOutPorts();
    EXPECT_EQ(names(outs), (std::vector<std::string>{"Port", "Port (2)", "Port (3)"}));
    EXPECT_EQ(outs[0].index, 0);
    EXPECT_EQ(names(MidiInPorts()), std::vector<std::string>{"Port"});

    // "Port" is the first enumerated destination.
    MidiOutPort port(nullptr);
    port.name = "Port";
    ASSERT_TRUE(port.open());
    // The packet must arrive at `first`; a mix-up among the equal names would leave that endpoint
    // empty.
    port.drvSend(MidiMessage(0xF8, 0));
    EXPECT_EQ(fake->packets(first).size(), 1u);
}

TEST_F(FakeMidiTest, PortsOpenByNameAfterTheirEndpointMoved)
{
    const MidiEndpoint gone = fake->addSource("Gone");
    const MidiEndpoint keys = fake->addSource("Keys");
    const MidiEndpoint goneOut = fake->addDestination("Gone");
    const MidiEndpoint synth = fake->addDestination("Synth");
    ASSERT_TRUE(InitMidiPorts());
    MidiInPort in(nullptr);
    MidiOutPort out(nullptr);
    in.name = "Keys";
    out.name = "Synth";
    // The id is the port's enumeration position, looked up by name: "Gone" holds 0, so "Keys" and
    // "Synth" are at 1.
    EXPECT_EQ(in.id(), 1);
    EXPECT_EQ(out.id(), 1);

    fake->removeEndpoint(gone);
    fake->removeEndpoint(goneOut);
    // The lists have to be rebuilt after endpoints change; the same port objects then find their
    // names at position 0.
    ASSERT_TRUE(InitMidiPorts());
    EXPECT_EQ(in.id(), 0);
    ASSERT_TRUE(in.open());
    ASSERT_TRUE(out.open());
    EXPECT_EQ(fake->portNames(), (std::vector<std::string>{"Keys", "Synth"})); // named after the port

    RecordingReceiver receiver;
    in.receiver = &receiver;
    fake->input(keys, {hexBytes("90 3C 64")});
    // Waits for the fake to finish delivering before the recorded messages are read.
    fake->waitIdle();
    EXPECT_EQ(receiver.messages(), std::vector<std::string>{"90 3C 64"});
    out.drvSend(MidiMessage(0xFA, 0));
    EXPECT_EQ(hexText(fake->bytes(synth)), "FA");
}

TEST_F(FakeMidiTest, OpenFailsForNoneEmptyAndUnknownNamesAndWhenThePlatformRefuses)
{
    fake->addSource("Keys");
    fake->addDestination("Synth");
    InitMidiPorts();
    // Names must match exactly: "keys" differs only in case and "Synth " only by a trailing space,
    // and both fail.
    for (const char* name : {MIDI_NO_PORT, "", "Nowhere", "keys", "Synth "}) {
        MidiInPort in(nullptr);
        MidiOutPort out(nullptr);
        in.name = name;
        out.name = name;
        EXPECT_FALSE(in.open()) << name;
        EXPECT_FALSE(out.open()) << name;
        EXPECT_FALSE(in.isOpen());
        EXPECT_FALSE(out.isOpen());
    }
    fake->failPortCreation(true);
    MidiInPort in(nullptr);
    in.name = "Keys";
    EXPECT_FALSE(in.open());
    EXPECT_FALSE(in.isOpen());
    // A refused open leaves the object usable, so the same port opens once the platform allows it.
    fake->failPortCreation(false);
    EXPECT_TRUE(in.open());
}

TEST_F(FakeMidiTest, ClosingAnOutputSendsAllNotesOffOnEveryChannelThroughTheVeto)
{
    const MidiEndpoint synth = fake->addDestination("Synth");
    InitMidiPorts();
    // Declared before the port that points to it, so it is destroyed after that port.
    RecordingSender sender;
    MidiOutPort out(&sender);
    out.name = "Synth";
    ASSERT_TRUE(out.open());
    out.close();
    EXPECT_FALSE(out.isOpen());
    EXPECT_TRUE(fake->portNames().empty());

    std::vector<std::string> expected;
    std::string wire;
    // Builds the expected traffic, "B0 7B 00" up to "BF 7B 00". Each message is logged three times
    // in a fixed order: the question, the driver send and the report. `wire` joins the same bytes
    // with spaces to match hexText of everything sent.
    for (int channel = 0; channel < 16; ++channel) {
        const std::string msg = hexText(MidiMessage(uint8_t(0xB0 | channel), 0x7B, 0));
        expected.insert(expected.end(), {"can " + msg, "drv " + msg, "sent " + msg});
        wire += (channel ? " " : "") + msg;
    }
    EXPECT_EQ(sender.log(), expected);
    EXPECT_EQ(hexText(fake->bytes(synth)), wire);

    // A vetoed notes-off still lets the port go.
    ASSERT_TRUE(out.open());
    sender.veto = true;
    // The bytes of the first close are still recorded and would hide whether the vetoed close sent
    // anything.
    fake->clearSent();
    out.close();
    EXPECT_TRUE(fake->bytes(synth).empty());
    EXPECT_TRUE(fake->portNames().empty());
}

TEST_F(FakeMidiTest, PortsCompareByTheirPlatformPort)
{
    fake->addDestination("A");
    fake->addDestination("B");
    InitMidiPorts();
    MidiOutPort a(nullptr), b(nullptr);
    MidiInPort c(nullptr), d(nullptr);
    // Two closed ports are equal because neither holds a platform port. Names play no part: after
    // closing, "A" and "B" compare equal again.
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(c == d);
    a.name = "A";
    b.name = "B";
    ASSERT_TRUE(a.open());
    EXPECT_FALSE(a == b);
    ASSERT_TRUE(b.open());
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == a);
    a.close();
    b.close();
    EXPECT_TRUE(a == b);
}

TEST_F(FakeMidiTest, ComboListsNoneAndThePortsAndSelectsTheStoredName)
{
    fake->addDestination("Synth");
    fake->addDestination("Piano");
    InitMidiPorts();
    MidiOutPort port(nullptr);
    FakeCombo combo;

    // Entry 0 is "(none)" and the ports follow in sorted order, so "Piano" is 1 and "Synth" is 2
    // although Synth was added first.
    InitMidiPortCombo(combo, port); // never chosen
    EXPECT_EQ(combo.items(), (std::vector<std::string>{"(none)", "Piano", "Synth"}));
    EXPECT_EQ(combo.value(), 0);

    port.name = "Synth";
    InitMidiPortCombo(combo, port);
    EXPECT_EQ(combo.value(), 2);

    port.name = "Gone Synth";
    InitMidiPortCombo(combo, port);
    EXPECT_EQ(combo.value(), -1);
    EXPECT_EQ(combo.shownText(), "Gone Synth (not present)");
    // Nothing is selected (-1), so the stored name survives and the port can be found again if its
    // device returns.
    ValidateMidiPortCombo(combo, port); // left as it was
    EXPECT_EQ(port.name, "Gone Synth");

    // A real selection replaces the stored name.
    combo.choose(1);
    ValidateMidiPortCombo(combo, port);
    EXPECT_EQ(port.name, "Piano");
    EXPECT_TRUE(port.open());

    combo.choose(0); // "(none)": the open port closes and stays closed
    ValidateMidiPortCombo(combo, port);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.name, "(none)");
    EXPECT_FALSE(port.open());
    InitMidiPortCombo(combo, port);
    EXPECT_EQ(combo.value(), 0);
}

TEST(MidiInit, WithTheFakeBackendTellsWhetherADestinationExists)
{
    testsupport::ScopedMidiBackend<FakeMidiBackend> fake; // MIDI_Init ran with no endpoint
    EXPECT_TRUE(fake->hasClient());
    // Returns 0 while there is no destination and 1 once one exists.
    EXPECT_EQ(MIDI_Init(), 0);
    fake->addDestination("Synth");
    EXPECT_EQ(MIDI_Init(), 1);
    MIDI_Shutdown();
    EXPECT_FALSE(fake->hasClient());
}
