// Output ports: convenience, guarded and raw sends, packets, the send lock
// and the send queue, over the fake backend.
#include "midi/MidiPort.h"
#include "midi/Sysex.h"

#include "tests/midi/MidiPortTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::FakeMidiBackend;
using testsupport::MidiBytes;
using Texts = std::vector<std::string>;

// A test can look at a send from two sides: wire() gives what the destination got, and
// sender.log() the order of the callbacks, with "can" for the question, "drv" for the raw send and
// "sent" for the report.
class MidiOutPortTest : public FakeMidiTest
{
protected:
    // The destination has to be there before InitMidiPorts, and both before open(), which goes by
    // the name.
    MidiOutPortTest()
    {
        synth = fake->addDestination("Synth");
        InitMidiPorts();
        port.name = "Synth";
        EXPECT_TRUE(port.open());
    }

    // What reached the destination, one text per message or packet.
    Texts wire() const { return hexTexts(fake->packets(synth)); }
    // Empties both records together, so that the next checks see one step alone.
    void clear()
    {
        fake->clearSent();
        sender.clear();
    }

    MidiEndpoint synth = 0;
    // Declared before the port that points to it, so it outlives the port.
    RecordingSender sender;
    MidiOutPort port{&sender};
};

} // namespace

TEST_F(MidiOutPortTest, ConvenienceSendsAreVettedSentAndReportedOneByOne)
{
    struct Case
    {
        const char* name;
        std::function<bool(MidiOutPort&)> send;
        Texts messages;
    };
    // Values scale to 0-127 with rounding: 0.5 * 127 = 63.5 becomes 40 hex. Velocity 0 turns a
    // note on into a note off with velocity 40. Channel -1 stands for the sender's outChannel,
    // here 3, hence B3 and E3. The manual reset sends the controllers that have a reset value in
    // ControllerTable, and an empty channel range sends nothing yet still succeeds.
    const Case cases[] = {
        {"note on, velocity 0", [](MidiOutPort& p) { return p.sendNoteOn(60, MidiValue(0.0), 0); }, {"80 3C 40"}},
        {"note on, velocity 1", [](MidiOutPort& p) { return p.sendNoteOn(60, MidiValue(1.0), 0); }, {"90 3C 7F"}},
        {"note off", [](MidiOutPort& p) { return p.sendNoteOff(60, MidiValue(0.5), 2); }, {"82 3C 40"}},
        {"note, channel not mapped", [](MidiOutPort& p) { return p.sendNote(true, 61, MidiValue(0.5), 5); }, {"95 3D 40"}},
        {"controller", [](MidiOutPort& p) { return p.sendController(7, MidiValue(0.5), -1); }, {"B3 07 40"}},
        {"local on", [](MidiOutPort& p) { return p.sendLocalControl(true, 1); }, {"B1 7A 7F"}},
        {"local off", [](MidiOutPort& p) { return p.sendLocalControl(false, 1); }, {"B1 7A 00"}},
        {"notes off", [](MidiOutPort& p) { return p.sendNotesOff(-1); }, {"B3 7B 00"}},
        {"sounds off", [](MidiOutPort& p) { return p.sendSoundsOff(-1); }, {"B3 7B 00", "B3 78 00"}},
        {"reset controllers", [](MidiOutPort& p) { return p.resetControllers(4); }, {"B4 79 00"}},
        {"reset pitch bend", [](MidiOutPort& p) { return p.resetPitchBend(-1); }, {"E3 00 40"}},
        {"reset manually",
         [](MidiOutPort& p) { return p.resetControllersManually(0, 0); },
         {"B0 01 00", "B0 07 64", "B0 0A 40", "B0 0B 7F", "B0 47 40", "B0 48 40", "B0 49 40", "B0 4A 40",
          "B0 4B 40", "B0 5B 0C", "B0 5D 00"}},
        {"reset manually, no channel", [](MidiOutPort& p) { return p.resetControllersManually(1, 0); }, {}},
        {"song select", [](MidiOutPort& p) { return p.songSelect(5); }, {"F3 05"}},
        {"start", [](MidiOutPort& p) { return p.midiStart(); }, {"FA"}},
        {"stop", [](MidiOutPort& p) { return p.midiStop(); }, {"FC"}},
    };
    sender.outChannel = 3;
    for (const Case& c : cases) {
        clear();
        EXPECT_TRUE(c.send(port)) << c.name;
        EXPECT_EQ(wire(), c.messages) << c.name; // one packet per message
        Texts expected;
        // A send of several messages finishes one before it asks about the next: "sounds off" logs
        // can, drv, sent for 7B and then again for 78.
        for (const std::string& m : c.messages)
            expected.insert(expected.end(), {"can " + m, "drv " + m, "sent " + m});
        EXPECT_EQ(sender.log(), expected) << c.name;
    }
}

TEST_F(MidiOutPortTest, ResetManuallyCoversEveryChannelOfTheRange)
{
    // The range includes both ends: 11 controllers on each of two channels make 22 messages, from
    // BE to BF.
    EXPECT_TRUE(port.resetControllersManually(14, 15));
    const Texts sent = wire();
    ASSERT_EQ(sent.size(), 22u);
    EXPECT_EQ(sent.front(), "BE 01 00");
    EXPECT_EQ(sent.back(), "BF 5D 00");
}

TEST_F(MidiOutPortTest, TheIdentityRequestIsARawSendWithTheDeviceNumber)
{
    // The third byte is the sender's device number, 7F with this sender. The log has no "can" or
    // "sent" line because the request goes out raw.
    EXPECT_TRUE(port.idRequest());
    EXPECT_EQ(wire(), Texts{"F0 7E 7F 06 01 F7"});
    EXPECT_EQ(sender.log(), Texts{"drv F0 7E 7F 06 01 F7"});

    // Overriding deviceId alone changes that byte to 10.
    class Numbered : public IMidiSender
    {
        int deviceId() const override { return 0x10; }
    } numbered;
    MidiOutPort other(&numbered);
    other.name = "Synth";
    ASSERT_TRUE(other.open());
    clear();
    EXPECT_TRUE(other.idRequest());
    EXPECT_EQ(wire(), Texts{"F0 7E 10 06 01 F7"});
}

TEST_F(MidiOutPortTest, AVetoStopsTheSendAndTheReport)
{
    sender.veto = true;
    // The guarded sends take their message by reference, as the sender may alter it, so a named
    // variable is needed.
    MidiMessage msg(0x90, 60, 100);
    EXPECT_FALSE(port.sendMidiMessage(msg, SendNormal));
    EXPECT_FALSE(port.sendNoteOn(60, MidiValue(1.0), 0));
    Sysex sysex(hexBytes("F0 43 10 7F 1C 02 00 00 14 01 F7"));
    EXPECT_FALSE(port.sendSysex(sysex, SendNormal));
    Patch patch(0x3F, 2, 5);
    EXPECT_FALSE(port.sendPatch(patch, 1, SendNormal));
    EXPECT_FALSE(port.sendNrpn(NrpnMessage(1, 2, 3, 4), 0, SendNormal));
    EXPECT_TRUE(wire().empty());
    // rfind with position 0 tests for a prefix: a vetoed send leaves nothing but questions in the
    // log.
    for (const std::string& line : sender.log())
        EXPECT_EQ(line.rfind("can ", 0), 0u) << line;
}

TEST_F(MidiOutPortTest, TheSenderMayAlterAMessageBeforeItGoes)
{
    class Transposer : public RecordingSender
    {
        // This replaces the recording version, which is why the log below has no "can" lines.
        bool canSend(MidiOutPort&, MidiMessage& m, SendMethod) override
        {
            m = MidiMessage(m.status(), uint8_t(m.data1() + 12), m.data2());
            return true;
        }
    } transposer;
    MidiOutPort other(&transposer);
    other.name = "Synth";
    ASSERT_TRUE(other.open());
    clear();
    MidiMessage msg(0x90, 60, 100);
    EXPECT_TRUE(other.sendMidiMessage(msg, SendNormal));
    // The change reaches the caller's variable too: 60 + 12 = 72, which is 48 hex on the wire.
    EXPECT_EQ(msg, MidiMessage(0x90, 72, 100));
    EXPECT_EQ(wire(), Texts{"90 48 64"});
    EXPECT_EQ(transposer.log(), (Texts{"drv 90 48 64", "sent 90 48 64"}));
}

TEST_F(MidiOutPortTest, GuardedSendsReportOnlyWithTheNormalMethod)
{
    MidiMessage msg(0xB0, 7, 100);
    // A silent send is still vetted; it leaves out just the final report.
    EXPECT_TRUE(port.sendMidiMessage(msg, SendSilent));
    EXPECT_EQ(sender.log(), (Texts{"can B0 07 64", "drv B0 07 64"}));
    clear();

    Sysex sysex(hexBytes("F0 43 10 7F 1C 02 00 00 14 01 F7"));
    EXPECT_TRUE(port.sendSysex(sysex, SendNormal));
    const std::string bytes = "F0 43 10 7F 1C 02 00 00 14 01 F7";
    EXPECT_EQ(sender.log(), (Texts{"can " + bytes, "drv " + bytes, "sent " + bytes}));
    EXPECT_EQ(wire(), Texts{bytes});
    clear();
    EXPECT_TRUE(port.sendSysex(sysex, SendSilent));
    EXPECT_EQ(sender.log(), (Texts{"can " + bytes, "drv " + bytes}));
    clear();

    EXPECT_TRUE(port.sendNrpn(NrpnMessage(1, 2, 3, 4), 5, SendNormal));
    EXPECT_EQ(wire(), (Texts{"B5 63 01", "B5 62 02", "B5 06 03", "B5 26 04"}));
    const Texts log = sender.log();
    // One question, four raw messages, one report: an NRPN is vetted and reported as a whole, not
    // per controller.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log.front(), "can nrpn B5 63 01 B5 62 02 B5 06 03 B5 26 04");
    EXPECT_EQ(log.back(), "sent nrpn B5 63 01 B5 62 02 B5 06 03 B5 26 04");
}

TEST_F(MidiOutPortTest, APatchIsBankAndProgramAndIsReportedAfterAPause)
{
    std::atomic<int64_t> programSentAt{0};
    // Notes when the program change, the last of the three messages, reaches the destination. The
    // time is atomic so that it does not matter which thread runs the responder.
    fake->setResponder([&](FakeMidiBackend&, MidiEndpoint, const MidiPacketList& packets) {
        if (packets[0][0] == 0xC1)
            programSentAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
    });
    // Bank MSB 3F, bank LSB 02, program 05; the log text shows the program as 006.
    Patch patch(0x3F0205);
    EXPECT_TRUE(port.sendPatch(patch, 1, SendNormal));
    const auto reportedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    EXPECT_EQ(wire(), (Texts{"B1 00 3F", "B1 20 02", "C1 05"}));
    EXPECT_EQ(sender.log(), (Texts{"can patch 063/002:006 1", "drv B1 00 3F", "drv B1 20 02", "drv C1 05",
                                   "sent patch 063/002:006 1"}));
    // sendPatch returns after its report, so at least 50 ms must lie between the program change
    // and the return.
    EXPECT_GE(std::chrono::steady_clock::duration(reportedAt - programSentAt.load()), std::chrono::milliseconds(50));
    // The responder refers to a local variable, so it is taken off before the test ends.
    fake->setResponder(nullptr);

    // The raw form neither asks nor reports.
    clear();
    EXPECT_TRUE(port.drvSend(Patch(0, 0, 1), 2));
    EXPECT_EQ(wire(), (Texts{"B2 00 00", "B2 20 00", "C2 01"}));
    EXPECT_EQ(sender.log(), (Texts{"drv B2 00 00", "drv B2 20 00", "drv C2 01"}));
}

TEST_F(MidiOutPortTest, RawSendsSkipTheVetoAndTheReport)
{
    // With the veto on, a raw send that asked first would fail here.
    sender.veto = true;
    EXPECT_TRUE(port.drvSend(MidiMessage(0x90, 60, 100)));
    EXPECT_TRUE(port.drvSend(NrpnMessage(1, 2, 3, 4), 0));
    // The temporary bytes last until the end of the full expression, long enough for the span to
    // be used by the call.
    EXPECT_TRUE(port.drvSend(std::span<const uint8_t>(hexBytes("F0 01 F7"))));
    EXPECT_EQ(wire(), (Texts{"90 3C 64", "B0 63 01", "B0 62 02", "B0 06 03", "B0 26 04", "F0 01 F7"}));
    for (const std::string& line : sender.log())
        EXPECT_EQ(line.rfind("drv ", 0), 0u) << line;
}

TEST_F(MidiOutPortTest, EverySendOnAClosedPortFailsAndSendsNothing)
{
    port.close();
    clear();
    MidiMessage msg(0x90, 60, 100);
    Sysex sysex(hexBytes("F0 43 10 7F 1C 02 00 00 14 01 F7"));
    Patch patch(0x3F0205);
    // Covers the raw, guarded and convenience sends, since they have to fail alike on a closed
    // port. The last channel range is a full one, because an empty range would succeed without
    // sending.
    const std::vector<std::function<bool()>> sends = {
        [&] { return port.drvSend(msg); },
        [&] { return port.drvSend(std::span<const uint8_t>(sysex.bytes())); },
        [&] { return port.drvSend(patch, 0); },
        [&] { return port.drvSend(NrpnMessage(1, 2, 3, 4), 0); },
        [&] { return port.sendMidiMessage(msg, SendNormal); },
        [&] { return port.sendSysex(sysex, SendNormal); },
        [&] { return port.sendPatch(patch, 0, SendNormal); },
        [&] { return port.sendNrpn(NrpnMessage(1, 2, 3, 4), 0, SendNormal); },
        [&] { return port.sendNoteOn(60, MidiValue(1.0), 0); },
        [&] { return port.sendSoundsOff(0); },
        [&] { return port.resetControllersManually(0, 15); },
        [&] { return port.songSelect(1); },
        [&] { return port.idRequest(); },
    };
    for (std::size_t i = 0; i < sends.size(); ++i)
        EXPECT_FALSE(sends[i]()) << "send " << i;
    port.flush();
    EXPECT_TRUE(fake->handOvers(synth).empty());
    // The guarded sends may still ask the sender, but neither a raw send nor a report may follow.
    for (const std::string& line : sender.log())
        EXPECT_EQ(line.rfind("can ", 0), 0u) << line;
}

TEST_F(MidiOutPortTest, LongRawSendsLeaveAsPacketsOf256BytesInOneHandOver)
{
    // Either side of the packet limit, and a longer one: 257 splits into 256 + 1, and 1000 into 3
    // * 256 + 232.
    for (const std::size_t size : {std::size_t(256), std::size_t(257), std::size_t(1000)}) {
        clear();
        MidiBytes bytes(size, 0x11);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        EXPECT_TRUE(port.drvSend(std::span<const uint8_t>(bytes)));
        // A hand-over is one packet list given to the backend, so the pieces of a long message
        // have to travel together.
        const auto handOvers = fake->handOvers(synth);
        ASSERT_EQ(handOvers.size(), 1u) << size;
        std::vector<std::size_t> sizes;
        MidiBytes joined;
        for (const MidiBytes& p : handOvers[0].packets) {
            sizes.push_back(p.size());
            joined.insert(joined.end(), p.begin(), p.end());
        }
        const std::vector<std::size_t> expected = size == 256   ? std::vector<std::size_t>{256}
                                                  : size == 257 ? std::vector<std::size_t>{256, 1}
                                                                : std::vector<std::size_t>{256, 256, 256, 232};
        EXPECT_EQ(sizes, expected);
        // Joining the packets must give back the input, with nothing lost, repeated or moved.
        EXPECT_EQ(joined, bytes);
    }
}

namespace {

// Blocks in waitSysex until released, and records the order of events.
class BlockingSender : public IMidiSender
{
public:
    void waitSysex(std::span<const uint8_t>) override
    {
        // note() takes the lock itself, so it has to be called before this function locks the
        // mutex, which is not recursive.
        note("wait begins");
        std::unique_lock lock(m_lock);
        ++m_waiting;
        m_changed.notify_all();
        // The lock is given up while waiting, so other threads can record events and call
        // release() in the meantime.
        m_changed.wait(lock, [this] { return m_released; });
        // A release is used up by the waiter it lets through; the next pause needs another one.
        m_released = false;
        // Added directly, since the lock is held here and note() would deadlock.
        m_order.push_back("wait ends");
    }
    void note(std::string event)
    {
        std::lock_guard lock(m_lock);
        m_order.push_back(std::move(event));
    }
    // The count goes up with each pause begun and never down, so 2 means that the second pause has
    // begun, even if the first is over.
    void waitUntilWaiting(int count)
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_waiting >= count; });
    }
    // The flag stays set until a waiter takes it. Two calls before that count as one.
    void release()
    {
        std::lock_guard lock(m_lock);
        m_released = true;
        // The condition variable serves both the pausing sender and waitUntilWaiting, so everyone
        // is woken to check their own condition.
        m_changed.notify_all();
    }
    std::vector<std::string> order()
    {
        std::lock_guard lock(m_lock);
        return m_order;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_released = false;
    std::vector<std::string> m_order;
};

} // namespace

TEST_F(MidiOutPortTest, ARawSendWaitsForThePauseOfThePreviousOne)
{
    BlockingSender blocking;
    MidiOutPort bulk(&blocking);
    bulk.name = "Synth";
    ASSERT_TRUE(bulk.open());
    // Runs when a packet reaches the destination, so the order shows arrivals mixed with the begin
    // and end of the pauses.
    fake->setResponder([&](FakeMidiBackend&, MidiEndpoint, const MidiPacketList& packets) {
        blocking.note("sent " + hexText(packets[0]));
    });
    const MidiBytes first = hexBytes("F0 01 F7");
    const MidiBytes second = hexBytes("F0 02 F7");
    std::thread a([&] { bulk.drvSend(std::span<const uint8_t>(first)); });
    // The first send is now in its pause; starting the second thread earlier would leave open
    // which of them goes first.
    blocking.waitUntilWaiting(1);
    std::thread b([&] { bulk.drvSend(std::span<const uint8_t>(second)); });
    // Short messages do not wait for the pause.
    EXPECT_TRUE(bulk.drvSend(MidiMessage(0xF8, 0)));
    // Gives the second thread time to reach the port. If it did not wait, its F0 02 F7 would be
    // recorded before "wait ends".
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    blocking.release();
    // The second pause has to begin before the next release. Released too soon, the two calls
    // could merge into one and leave the second thread waiting for good.
    blocking.waitUntilWaiting(2);
    blocking.release();
    a.join();
    b.join();
    fake->setResponder(nullptr);
    EXPECT_EQ(blocking.order(), (Texts{"sent F0 01 F7", "wait begins", "sent F8", "wait ends", "sent F0 02 F7",
                                       "wait begins", "wait ends"}));
}

TEST_F(MidiOutPortTest, TheQueueCollectsAndFlushesInOneBurst)
{
    port.useQueue(true);
    // A queued send returns false because nothing has gone out yet. The three values for
    // controller 7 on one channel collapse to the last, 30, which is 1E.
    for (const int value : {10, 20, 30})
        EXPECT_FALSE(port.sendController(7, MidiValue(value / 127.0), 0));
    EXPECT_FALSE(port.sendNoteOn(60, MidiValue(100 / 127.0), 0));
    MidiMessage program(0xC0, 5);
    EXPECT_FALSE(port.sendMidiMessage(program, SendNormal));
    EXPECT_FALSE(port.drvSend(std::span<const uint8_t>(hexBytes("F0 01 F7"))));
    EXPECT_FALSE(port.drvSend(MidiMessage(0x80, 60, 64)));
    EXPECT_TRUE(fake->handOvers(synth).empty());
    // Drops the questions asked while queueing, so that the log below comes from the flush alone.
    sender.clear();

    port.flush();
    const auto handOvers = fake->handOvers(synth);
    ASSERT_EQ(handOvers.size(), 1u);
    // The order is not that of the calls: the program change and the system-exclusive message move
    // ahead of the controller and the first note, while the note on stays before its note off.
    EXPECT_EQ(wire(), Texts{"C0 05 F0 01 F7 B0 07 1E 90 3C 64 80 3C 40"});
    // The burst is one raw send; the queued messages are not reported one by one.
    EXPECT_EQ(sender.log(), Texts{"drv C0 05 F0 01 F7 B0 07 1E 90 3C 64 80 3C 40"});

    // The queue stays on and starts empty; switching it on again empties it.
    clear();
    port.flush();
    EXPECT_TRUE(fake->handOvers(synth).empty());
    EXPECT_FALSE(port.sendController(1, MidiValue(1.0), 2));
    EXPECT_FALSE(port.sendNoteOn(61, MidiValue(1.0), 0));
    EXPECT_FALSE(port.midiStart());
    // Without this call the flush below would send the controller, the note and the start message.
    port.useQueue(true);
    port.flush();
    EXPECT_TRUE(fake->handOvers(synth).empty());

    // Nothing is sent from a closed port; switched off, sends go out again.
    EXPECT_FALSE(port.sendController(1, MidiValue(1.0), 2));
    port.useQueue(false);
    port.close();
    // Empties the records, so that a hand-over found below can come from the flush alone.
    clear();
    port.flush();
    EXPECT_TRUE(fake->handOvers(synth).empty());
    ASSERT_TRUE(port.open());
    // True again, because the message goes straight out instead of into the queue.
    EXPECT_TRUE(port.midiStart());
}

TEST_F(MidiOutPortTest, ALongBurstLeavesInPacketsOf256Bytes)
{
    // 100 notes of three bytes make 300, so 256 + 44. The cut ignores message borders: 85 notes
    // fill 255 bytes, and the first packet ends with the status byte of the 86th.
    port.useQueue(true);
    for (int i = 0; i < 100; ++i)
        port.sendNoteOn(i, MidiValue(1.0), 0);
    port.flush();
    const auto handOvers = fake->handOvers(synth);
    ASSERT_EQ(handOvers.size(), 1u);
    ASSERT_EQ(handOvers[0].packets.size(), 2u);
    EXPECT_EQ(handOvers[0].packets[0].size(), 256u);
    EXPECT_EQ(handOvers[0].packets[1].size(), 44u);
}

TEST_F(MidiOutPortTest, FourThreadsSendWhileTheReaderDelivers)
{
    const MidiEndpoint keys = fake->addSource("Keys");
    // Called again because the source was added after the fixture had set up the ports.
    InitMidiPorts();
    std::atomic<int> received{0};
    class Counter : public IMidiReceiver
    {
    public:
        explicit Counter(std::atomic<int>& n) : m_n(n) {}
        void drvReceive(MidiInPort&, MidiMessage) override { ++m_n; }

    private:
        std::atomic<int>& m_n;
    } counter(received);
    MidiInPort in(&counter);
    in.name = "Keys";
    ASSERT_TRUE(in.open());
    // The senders make 16000 sends besides the bursts, and this test checks counts, not contents,
    // so the backend need not keep them.
    fake->setRecording(false);

    const int packets = 100000;
    std::thread reader([&] {
        // 100 lists of 1000 packets, with one note in each packet.
        for (int i = 0; i < packets; i += 1000) {
            std::vector<MidiBytes> list(1000, hexBytes("90 3C 64"));
            fake->input(keys, std::move(list));
        }
    });
    std::vector<std::thread> senders;
    std::atomic<int> sent{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // run.
        senders.emplace_back([&, t] {
            const MidiBytes sysex = hexBytes("F0 43 10 7F 1C 02 00 00 14 01 F7");
            for (int i = 0; i < 2000; ++i) {
                sent += port.sendNoteOn(60 + t, MidiValue(1.0), t);
                sent += port.drvSend(std::span<const uint8_t>(sysex));
                // Four times per thread, the queue is switched for the port that the four threads
                // share. Sends from the others can then land in the queue and return false, or be
                // dropped when it is switched on again.
                if (i % 500 == 0) {
                    port.useQueue(true);
                    port.sendController(7, MidiValue(0.5), t);
                    port.flush();
                    port.useQueue(false);
                }
            }
        });
    }
    for (std::thread& t : senders)
        t.join();
    reader.join();
    // The reader has handed over its lists, but their delivery may still be going on, so the count
    // is read after this wait.
    fake->waitIdle();
    EXPECT_EQ(received.load(), packets);
    // The number sent depends on how the threads interleave with the queue switching, so no exact
    // value can be expected; the input side has no such loss.
    EXPECT_GT(sent.load(), 0);
}

TEST_F(FakeMidiTest, AScriptedInstrumentAnswersTheIdentityRequest)
{
    const MidiEndpoint synthIn = fake->addSource("Synth");
    const MidiEndpoint synthOut = fake->addDestination("Synth");
    InitMidiPorts();
    // Plays the instrument: the request, compared as joined bytes, triggers an answer on the
    // matching source. The answer is split in mid-message, so the input port has to put the two
    // packets together.
    fake->setResponder([synthIn](FakeMidiBackend& backend, MidiEndpoint, const MidiPacketList& packets) {
        if (hexText(packets.bytes()) == "F0 7E 7F 06 01 F7")
            backend.input(synthIn, {hexBytes("F0 7E 7F 06 02 43 00 41"), hexBytes("02 06 00 00 00 7F F7")});
    });
    RecordingReceiver receiver;
    MidiInPort in(&receiver);
    // A port without a sender uses 7F as the device number, which is what the responder compares
    // with.
    MidiOutPort out(nullptr);
    in.name = out.name = "Synth";
    ASSERT_TRUE(in.open());
    ASSERT_TRUE(out.open());
    EXPECT_TRUE(out.idRequest());
    // The answer arrives on the backend's thread, so it may not be there yet when idRequest
    // returns.
    fake->waitIdle();
    EXPECT_EQ(receiver.messages(), Texts{"F0 7E 7F 06 02 43 00 41 02 06 00 00 00 7F F7"});
    EXPECT_EQ(hexText(fake->bytes(synthOut)), "F0 7E 7F 06 01 F7");
    fake->setResponder(nullptr);
}
