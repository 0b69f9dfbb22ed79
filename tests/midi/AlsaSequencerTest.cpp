// The ALSA sequencer backend. Machines without a sequencer (CI has none)
// must not fail: the client is not created, the lists stay empty and every
// send fails, quietly. Where a sequencer exists, a second client of the test
// plays the instrument on the other end.
#include "midi/AlsaMidiBackend.h"
#include "midi/MidiInit.h"
#include "midi/MidiPort.h"

#include "tests/midi/MidiPortTestSupport.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Texts = std::vector<std::string>;
using testsupport::MidiBytes;

// Tests only that the device exists, not that this user may open it. Where it exists without
// access, both backend tests skip: the first because it is there, the second because it cannot be
// used.
bool sequencerPresent()
{
    return access("/dev/snd/seq", F_OK) == 0;
}

// Installs a fresh ALSA backend for the life of the object.
struct AlsaBackendScope
{
    AlsaBackendScope() { SetMidiBackend(std::make_unique<AlsaMidiBackend>()); }
    ~AlsaBackendScope()
    {
        // The shutdown comes first, while the backend it has to close is still installed. Only
        // then is the backend taken away and the port setup run again, so that later tests do not
        // see its ports.
        MIDI_Shutdown();
        SetMidiBackend(nullptr);
        InitMidiPorts();
    }
};

bool contains(const MidiPortList& list, const std::string& name)
{
    return std::any_of(list.begin(), list.end(), [&](const MidiPortInfo& p) { return p.name == name; });
}

// A second sequencer client with one duplex port, standing for an
// instrument.
class Peer
{
public:
    bool open()
    {
        // Non-blocking mode matters for receive(): reading with nothing waiting returns an error
        // at once, so the loop can watch its deadline.
        if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            return false;
        snd_seq_set_client_name(m_seq, "Peer Box");
        snd_seq_set_input_buffer_size(m_seq, 64 * 1024);
        // The two SUBS capabilities allow other clients to subscribe to the port, in both
        // directions. Without them the backend could not connect to it.
        m_port = snd_seq_create_simple_port(m_seq, "Peer Box Port",
                                            SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return m_port >= 0;
    }
    ~Peer()
    {
        // The handle is still null if open() was never called or failed.
        if (m_seq)
            snd_seq_close(m_seq);
    }

    // Sends to whoever reads from the peer's port.
    void sendNote(uint8_t key, uint8_t velocity)
    {
        snd_seq_event_t ev;
        // The event is an uninitialised local, so it is cleared before any field is set.
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_noteon(&ev, 0, key, velocity);
        output(ev);
    }
    void sendSysex(const MidiBytes& bytes, std::size_t piece)
    {
        // The last piece takes what is left: 1000 bytes in pieces of 256 go out as 256, 256, 256
        // and 232. The piece size must not be 0, or the loop would never advance.
        for (std::size_t from = 0; from < bytes.size(); from += piece) {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            snd_seq_ev_set_sysex(&ev, unsigned(std::min(piece, bytes.size() - from)),
                                 const_cast<uint8_t*>(bytes.data() + from));
            output(ev);
        }
    }

    // The events that arrive within the time, as bytes: note-ons as three
    // bytes, system-exclusive pieces joined.
    MidiBytes receive(std::size_t count, std::chrono::milliseconds within = std::chrono::milliseconds(2000))
    {
        MidiBytes got;
        const auto until = std::chrono::steady_clock::now() + within;
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            snd_seq_event_t* ev = nullptr;
            if (snd_seq_event_input(m_seq, &ev) < 0 || !ev) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (ev->type == SND_SEQ_EVENT_SYSEX) {
                // The bytes are copied out before the next event is read, since the event only
                // points at them.
                const auto* p = static_cast<const uint8_t*>(ev->data.ext.ptr);
                got.insert(got.end(), p, p + ev->data.ext.len);
            } else if (ev->type == SND_SEQ_EVENT_NOTEON) {
                // The status byte is rebuilt from the event, so channel 0 gives 0x90. Event types
                // other than these two are dropped.
                got.insert(got.end(), {uint8_t(0x90 | ev->data.note.channel), ev->data.note.note,
                                       ev->data.note.velocity});
            }
        }
        return got;
    }

private:
    void output(snd_seq_event_t& ev)
    {
        snd_seq_ev_set_source(&ev, m_port);
        // The event is addressed to the subscribers of the port and sent directly, past any queue
        // and past the output buffer. Without a subscriber nobody receives it, so the other side
        // must have opened its port first.
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(m_seq, &ev);
    }

    snd_seq_t* m_seq = nullptr;
    int m_port = -1;
};

// Returns as soon as enough messages are there or after two seconds. On a timeout it hands back
// what did arrive, so the failed comparison shows it.
Texts waitFor(const RecordingReceiver& receiver, std::size_t count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (receiver.messages().size() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return receiver.messages();
}

} // namespace

TEST(AlsaSequencer, OpensOrFailsCleanly)
{
    snd_seq_t* seq = nullptr;
    const int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (rc < 0) {
        // A failed open must leave the handle null, so there is nothing to close in this branch.
        EXPECT_EQ(seq, nullptr);
        EXPECT_NE(snd_strerror(rc), nullptr);
    } else {
        ASSERT_NE(seq, nullptr);
        EXPECT_GE(snd_seq_client_id(seq), 0);
        snd_seq_close(seq);
    }
}

TEST(AlsaMidiBackend, WithoutASequencerNothingOpensAndNothingIsSent)
{
    if (sequencerPresent())
        GTEST_SKIP() << "an ALSA sequencer exists here; this covers machines without one";
    // Capturing starts before the backend is created and ends after the scope has shut it down, so
    // output from the whole life of the backend is counted.
    testing::internal::CaptureStderr();
    {
        AlsaBackendScope scope;
        EXPECT_EQ(MIDI_Init(), 0);
        EXPECT_TRUE(MidiInPorts().empty());
        EXPECT_TRUE(MidiOutPorts().empty());
        MidiInPort in(nullptr);
        MidiOutPort out(nullptr);
        // Three kinds of name are tried: one that looks like a real port, the marker for no port,
        // and an empty one.
        for (const char* name : {"Midi Through Port-0", MIDI_NO_PORT, ""}) {
            in.name = name;
            out.name = name;
            EXPECT_FALSE(in.open());
            EXPECT_FALSE(out.open());
        }
        // No open succeeded, so each way of sending has to report failure instead of dropping the
        // data unnoticed.
        MidiMessage msg(0x90, 60, 100);
        EXPECT_FALSE(out.sendMidiMessage(msg, SendNormal));
        EXPECT_FALSE(out.sendNoteOn(60, MidiValue(1.0), 0));
        EXPECT_FALSE(out.idRequest());
        EXPECT_FALSE(out.drvSend(std::span<const uint8_t>(hexBytes("F0 01 F7"))));
        // The backend refuses ports without a client.
        AlsaMidiBackend backend;
        struct : MidiPacketReceiver
        {
            void receivePackets(std::span<const MidiPacket>) override {}
        } receiver;
        // An id of 0 means that no port was created.
        EXPECT_EQ(backend.createInputPort("x", receiver), 0u);
        EXPECT_EQ(backend.createOutputPort("x"), 0u);
        EXPECT_EQ(backend.sourceCount(), 0);
        EXPECT_EQ(backend.endpointName(1), "");
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    // One line is tolerated, so a single notice about the absent sequencer is fine, but not one
    // for every failed call.
    EXPECT_LE(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST(AlsaMidiBackend, TalksToAnotherSequencerClient)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer this user may open here (/dev/snd/seq)";
    // The peer opens before MIDI_Init so that its port already exists when the port lists are
    // read.
    Peer peer;
    ASSERT_TRUE(peer.open()) << "a second client of the sequencer opens its port";
    AlsaBackendScope scope;
    EXPECT_EQ(MIDI_Init(), 1);
    // Ports are listed under the port name, not under the client name Peer Box.
    const std::string name = "Peer Box Port";
    ASSERT_TRUE(contains(MidiInPorts(), name));
    ASSERT_TRUE(contains(MidiOutPorts(), name));

    // Declared before the input port that refers to it, so it is destroyed after that port.
    RecordingReceiver receiver;
    MidiInPort in(&receiver);
    MidiOutPort out(nullptr);
    in.name = name;
    out.name = name;
    ASSERT_TRUE(in.open());
    ASSERT_TRUE(out.open());

    // The identity request reaches the peer; its reply arrives whole.
    ASSERT_TRUE(out.idRequest());
    EXPECT_EQ(hexText(peer.receive(6)), "F0 7E 7F 06 01 F7");
    const MidiBytes reply = hexBytes("F0 7E 7F 06 02 43 00 41 02 06 00 00 00 7F F7");
    // The 15 bytes leave in two pieces of 8 and 7, yet the receiver must see a single message.
    peer.sendSysex(reply, 8);
    EXPECT_EQ(waitFor(receiver, 1), Texts{hexText(reply)});

    // Notes both ways; two note-ons in a row both keep their status.
    receiver.clear();
    // Key 60 is 0x3C, and the full value of 1.0 becomes the highest velocity, 0x7F.
    ASSERT_TRUE(out.sendNoteOn(60, MidiValue(1.0), 0));
    EXPECT_EQ(hexText(peer.receive(3)), "90 3C 7F");
    peer.sendNote(62, 100);
    peer.sendNote(64, 100);
    EXPECT_EQ(waitFor(receiver, 2), (Texts{"90 3E 64", "90 40 64"}));

    // A long message in pieces arrives once, whole, both ways.
    MidiBytes bulk(1000, 0x55);
    bulk.front() = 0xF0;
    bulk.back() = 0xF7;
    receiver.clear();
    peer.sendSysex(bulk, 256);
    EXPECT_EQ(waitFor(receiver, 1), Texts{hexText(bulk)});
    // waitFor returns at the first message, so a second, surplus one would go unnoticed. The pause
    // gives it time to arrive before the count is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(receiver.messages().size(), 1u);
    ASSERT_TRUE(out.drvSend(std::span<const uint8_t>(bulk)));
    EXPECT_EQ(peer.receive(bulk.size()), bulk);

    // The ports are closed explicitly, before the scope shuts down the backend they were opened
    // on.
    in.close();
    out.close();
}
