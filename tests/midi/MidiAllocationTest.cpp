// Short system-exclusive messages, the value codecs and the state tables work
// without the heap, so the MIDI input thread may use them freely; so do the
// sends of an output port. The
// sanitizers of the test build call a hook for every allocation; the
// counter only runs on the thread that switches it on.
#include "midi/MidiMessage.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/FakeMidiBackend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace {

using testsupport::countAllocations;
// The call returns false when allocations cannot be counted, and each test then skips itself,
// since a count of zero would mean nothing.
const auto installHooks = testsupport::allocationHooksInstalled;

} // namespace

TEST(MidiAllocation, ShortSysexNeedsNoHeap)
{
    if (!installHooks())
        GTEST_SKIP() << "needs a sanitizer build to count allocations";
    // A counter that missed allocations would report zero for the real checks too, so one known
    // allocation is counted first.
    ASSERT_EQ(countAllocations([] { std::vector<int> v(100); }), 1); // the counter works

    const MidiParam p(0x310018, 5, false);
    int value = 0;
    // The checks stay outside the counted block because a failing one builds its message on the
    // heap. The result leaves through a captured int.
    const int allocations = countAllocations([&] {
        Sysex change;
        change.createParamChange(p, 300); // 15 bytes
        Sysex copy = change;
        Sysex other;
        other.copySysex(copy);
        other.analyse();
        other.setParameterData(p, 301);
        value = other.getParameterData(p);
        Sysex request;
        request.createParamRequest(p);
        // This covers construction from a view of another message's bytes, and the next line
        // covers the move. Both have to work inside the object's own storage, as the copies above
        // do.
        Sysex fromBytes(request.bytes());
        Sysex moved(std::move(fromBytes));
        value += moved.getParameterPos(p);
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(value, 300); // 301 plus position -1 of a request
}

TEST(MidiAllocation, CodecsAndTablesNeedNoHeap)
{
    if (!installHooks())
        GTEST_SKIP() << "needs a sanitizer build to count allocations";
    int sink = 0;
    const int allocations = countAllocations([&] {
        std::array<uint8_t, 4> bytes{};
        WriteMidiValue(bytes, 1234);
        // This overwrites the same four bytes, so both reads below see what the nibble form left.
        // The sum matters merely as a use of the results.
        WriteMidiValueNibbles(bytes, 0x1234);
        sink += ReadMidiValue(bytes) + ReadMidiValueNibbles(bytes);
        ControllerTable controllers;
        controllers.setValue(1, 7, MidiValue(0.5));
        sink += int(controllers.value(1, 7).get() * 2);
        PatchTable patches;
        NrpnTable nrpns;
        // Controllers 0 and 32 and the program change make up one patch selection. Controller 99
        // selects part of an NRPN number and controller 6 enters data, so both tables get messages
        // that change their state.
        for (const MidiMessage m : {MidiMessage(0xB0, 0, 63), MidiMessage(0xB0, 32, 2), MidiMessage(0xC0, 5),
                                    MidiMessage(0xB0, 99, 1), MidiMessage(0xB0, 6, 3)}) {
            sink += patches.readMessage(m);
            sink += nrpns.readMessage(m);
        }
        sink += int(patches.at(0).value & 0xFF) + NrpnMessage(1, 2, 3, 4).getMidiMessages(0)[0];
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(sink, 0);
}

TEST(MidiAllocation, SendsNeedNoHeap)
{
    if (!installHooks())
        GTEST_SKIP() << "needs a sanitizer build to count allocations";
    testsupport::ScopedMidiBackend<testsupport::NullMidiBackend> backend;
    MidiOutPort port(nullptr);
    port.name = "Null Out";
    // Opening happens before counting starts, so the limit of zero applies to the sends alone.
    ASSERT_TRUE(port.open());
    std::array<uint8_t, 256> bulk{};
    bulk.front() = 0xF0;
    bulk.back() = 0xF7;
    bool sent = true;
    const int allocations = countAllocations([&] {
        for (int i = 0; i < 250; ++i) {
            // The call stands to the left of &&, so a send still happens after an earlier one
            // failed, and the packet count below stays meaningful.
            sent = port.sendNoteOn(60, MidiValue(1.0), 0) && sent;
            sent = port.sendController(7, MidiValue(0.5), 1) && sent;
            MidiMessage clock(0xF8, 0);
            sent = port.sendMidiMessage(clock, SendNormal) && sent;
            sent = port.drvSend(MidiMessage(0x80, 60, 64)) && sent;
        }
        for (int i = 0; i < 1000; ++i)
            sent = port.drvSend(std::span<const uint8_t>(bulk)) && sent;
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(sent);
    // 250 rounds of four short messages plus 1000 bulk messages make 2000 packets.
    EXPECT_EQ(backend->packetsSent(), 2000u);
}
