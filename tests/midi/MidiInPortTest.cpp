// Input ports: packets become short messages and whole system-exclusive
// messages, delivered on the MIDI thread of the fake backend.
#include "midi/MidiPort.h"

#include "tests/midi/MidiPortTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::MidiBytes;

// The port opens by name, so the constructor adds the source and calls InitMidiPorts before
// open().
class MidiInPortTest : public FakeMidiTest
{
protected:
    MidiInPortTest()
    {
        keys = fake->addSource("Keys");
        InitMidiPorts();
        port.name = "Keys";
        EXPECT_TRUE(port.open());
    }

    // Delivery happens on the backend's thread, so waitIdle has to come before the messages are
    // read. Clearing the receiver leaves the port alone: a system-exclusive message left open by
    // one call is still open in the next.
    std::vector<std::string> receive(std::vector<MidiBytes> packets)
    {
        receiver.clear();
        fake->input(keys, std::move(packets));
        fake->waitIdle();
        return receiver.messages();
    }

    MidiEndpoint keys = 0;
    // Declared before the port, which holds its address; members are destroyed in reverse order,
    // so the port goes first.
    RecordingReceiver receiver;
    MidiInPort port{&receiver};
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(MidiInPortTest, ShortMessagesOnePacketEach)
{
    struct Case
    {
        const char* packet;
        Texts messages;
    };
    // The status byte fixes the length: C0 and F3 take one data byte, 90 and E0 two, F8, FE and F6
    // none. In the second row 3C 00 follows a finished note on and is dropped instead of becoming
    // a second note.
    const Case cases[] = {
        {"90 3C 64 80 3C 40", {"90 3C 64", "80 3C 40"}},
        {"90 3C 64 3C 00", {"90 3C 64"}}, // no running status on input
        {"F8", {"F8"}},
        {"C0 05 F3 01", {"C0 05", "F3 01"}},
        {"3C 64", {}},
        {"90 3C", {}}, // incomplete
        {"F6 FE E0 00 40", {"F6", "FE", "E0 00 40"}},
        {"F7 C1 02", {"C1 02"}}, // an end without a beginning
    };
    for (const Case& c : cases)
        EXPECT_EQ(receive({hexBytes(c.packet)}), c.messages) << c.packet;
    EXPECT_TRUE(receive({{}}).empty()); // an empty packet is skipped
}

TEST_F(MidiInPortTest, SystemExclusiveMessagesAreDeliveredWholeAndOnce)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> packets;
        Texts messages;
    };
    // F8 and FE may fall inside an open message: they are delivered at once and left out of its
    // bytes. Another status byte ends the open message without delivery, so F0 43 10 followed by
    // 90 3C 64 yields just the note.
    const Case cases[] = {
        {"three packets", {"F0 43 10", "7F 1C 02 00", "00 14 01 F7"}, {"F0 43 10 7F 1C 02 00 00 14 01 F7"}},
        {"then a note", {"F0 43 10 7F 1C 02 00 00 14 01 F7 90 3C 64"}, {"F0 43 10 7F 1C 02 00 00 14 01 F7", "90 3C 64"}},
        {"cut by a note", {"F0 43 10", "90 3C 64"}, {"90 3C 64"}},
        {"clock between parts", {"F0 43 10", "F8", "7F 1C F7"}, {"F8", "F0 43 10 7F 1C F7"}},
        {"clock inside", {"F0 43 FE 10 F7"}, {"FE", "F0 43 10 F7"}},
        {"two in one packet", {"F0 01 F7 F0 02 F7"}, {"F0 01 F7", "F0 02 F7"}},
        {"a new start drops the open one", {"F0 01 02", "F0 03 F7"}, {"F0 03 F7"}},
        {"end alone", {"F0 7E 7F", "F7"}, {"F0 7E 7F F7"}},
    };
    for (const Case& c : cases) {
        std::vector<MidiBytes> packets;
        for (const char* p : c.packets)
            packets.push_back(hexBytes(p));
        EXPECT_EQ(receive(packets), c.messages) << c.name;
        // One packet list per packet gives the same result.
        receiver.clear();
        for (const char* p : c.packets)
            fake->input(keys, {hexBytes(p)});
        // The packets came in separate lists, so the wait covers the last of them before the
        // result is read.
        fake->waitIdle();
        EXPECT_EQ(receiver.messages(), c.messages) << c.name << " (separate lists)";
    }
}

TEST_F(MidiInPortTest, AnEndlessMessageNeverGrowsTheBufferPastTheCap)
{
    const std::size_t total = 10 * 1024 * 1024;
    MidiBytes chunk(4096, 0x11);
    chunk[0] = 0xF0;
    fake->input(keys, {chunk});
    // Just the first chunk starts with F0. From here on a chunk is 4096 data bytes below 80, so
    // the 10 MiB count as one message that never ends.
    chunk[0] = 0x22;
    for (std::size_t sent = chunk.size(); sent < total; sent += chunk.size())
        fake->input(keys, {chunk});
    fake->waitIdle();
    // The capacity is compared, not the size, so that growth of the allocation itself is held to
    // the cap.
    EXPECT_LE(port.sysexBufferCapacity(), MidiInPort::maxSysexSize);
    EXPECT_TRUE(receiver.messages().empty());

    // The rest of the dropped message and its end are ignored; the next
    // message arrives.
    EXPECT_EQ(receive({hexBytes("22 22 F7 90 3C 64"), hexBytes("F0 43 10 F7")}),
              (Texts{"90 3C 64", "F0 43 10 F7"}));

    // A message of exactly the cap still arrives.
    MidiBytes largest(MidiInPort::maxSysexSize, 0x33);
    largest.front() = 0xF0;
    largest.back() = 0xF7;
    const Texts got = receive({largest});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], hexText(largest));
    // One data byte more makes the message maxSysexSize + 1 bytes long. It is dropped whole, not
    // delivered in a shortened form.
    largest.insert(largest.begin() + 1, 0x33);
    EXPECT_TRUE(receive({largest}).empty());
    EXPECT_LE(port.sysexBufferCapacity(), MidiInPort::maxSysexSize);
}

TEST_F(MidiInPortTest, AClosedPortReceivesNothing)
{
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(receive({hexBytes("90 3C 64")}).empty());
    // The same port object can be opened again, and the note sent while it was closed does not
    // turn up later.
    ASSERT_TRUE(port.open());
    EXPECT_EQ(receive({hexBytes("90 3C 64")}), Texts{"90 3C 64"});
}

TEST_F(FakeMidiTest, APortWithoutReceiverTakesEverything)
{
    const MidiEndpoint keys = fake->addSource("Keys");
    InitMidiPorts();
    MidiInPort port(nullptr);
    EXPECT_EQ(port.receiver, &DefaultMidiReceiver());
    port.name = "Keys";
    ASSERT_TRUE(port.open());
    fake->input(keys, {hexBytes("90 3C 64 F0 01 F7")});
    fake->waitIdle();
}

namespace {

// Counts deliveries and takes its time with each one.
class SlowReceiver : public IMidiReceiver
{
public:
    // The sleep keeps running true for at least 200 microseconds, so a delivery that overlaps the
    // port's destruction can be seen by the test thread. Both fields are atomic because the two
    // threads share them.
    void drvReceive(MidiInPort&, MidiMessage) override
    {
        running.store(true);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++count;
        running.store(false);
    }
    std::atomic<bool> running{false};
    std::atomic<int> count{0};
};

} // namespace

TEST_F(FakeMidiTest, APortDestroyedWhilePacketsArriveIsNeverDeliveredToAfterwards)
{
    const MidiEndpoint keys = fake->addSource("Keys");
    InitMidiPorts();
    for (int round = 0; round < 20; ++round) {
        SlowReceiver receiver;
        auto port = std::make_unique<MidiInPort>(&receiver);
        port->name = "Keys";
        ASSERT_TRUE(port->open());
        // 50 packets of two messages make 100 deliveries, at least 20 ms of work, so packets are
        // still pending when the port goes.
        for (int i = 0; i < 50; ++i)
            fake->input(keys, {hexBytes("90 3C 64 80 3C 40")});
        // Waiting for the first delivery makes sure that the port is destroyed in mid-stream and
        // not before anything arrived.
        while (receiver.count.load() == 0)
            std::this_thread::yield();
        port.reset(); // returns only when no delivery runs
        EXPECT_FALSE(receiver.running.load());
        const int delivered = receiver.count.load();
        // The backend works through the remaining packets here; a late delivery would raise the
        // count above the value just read.
        fake->waitIdle();
        EXPECT_EQ(receiver.count.load(), delivered);
    }
}
