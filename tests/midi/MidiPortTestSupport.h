/*
 * Turns MIDI traffic into hexadecimal text, so that tests can compare plain strings and read the
 * failures. The receiver and sender below format each callback with hexText and append the line to
 * a list guarded by a mutex; reading a list returns a copy, so a test can look at it while another
 * thread delivers. The fixture installs the fake backend before a test body starts and removes it
 * after the body's local ports are gone.
 */
#pragma once
// Helpers of the MIDI port tests: hexadecimal bytes, a receiver that records
// every delivery and a sender that records every question and report.
#include "core/BufferT.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"
#include "tests/support/FakeMidiBackend.h"

#include <gtest/gtest.h>

#include <mutex>
#include <span>
#include <string>
#include <vector>

// Parses text such as "90 3C 64" into the bytes 0x90, 0x3C and 0x64, copied out so that they
// outlive the temporary Buffer.
inline std::vector<uint8_t> hexBytes(const char* text)
{
    const Buffer b = Buffer::fromString(text);
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

inline std::string hexText(std::span<const uint8_t> bytes)
{
    return PrintBuffer(bytes);
}

// Prints only as many bytes as the message has: a start message, 0xFA, gives "FA" and not "FA 00
// 00". The length must not exceed the three bytes held here.
inline std::string hexText(MidiMessage m)
{
    const uint8_t bytes[3] = {m.status(), m.data1(), m.data2()};
    return PrintBuffer(std::span<const uint8_t>(bytes, std::size_t(m.length())));
}

// Every delivery as hexadecimal text, short and system-exclusive alike.
class RecordingReceiver : public IMidiReceiver
{
public:
    void drvReceive(MidiInPort&, MidiMessage message) override { add(hexText(message)); }
    void drvReceive(MidiInPort&, std::span<const uint8_t> bytes) override { add(hexText(bytes)); }

    std::vector<std::string> messages() const
    {
        std::lock_guard lock(m_lock);
        return m_messages;
    }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_messages.clear();
    }

private:
    // The text is complete before the lock is taken, so the lock covers only the append.
    void add(std::string text)
    {
        std::lock_guard lock(m_lock);
        m_messages.push_back(std::move(text));
    }
    // Mutable so that the const messages() can lock it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_messages;
};

// Logs "can ...", "drv ..." and "sent ..." lines; `veto` refuses every
// guarded send; `outChannel` is the channel used for channel -1.
class RecordingSender : public IMidiSender
{
public:
    bool veto = false;
    int outChannel = -1;

    void onDrvSend(MidiOutPort&, MidiMessage m) override { add("drv " + hexText(m)); }
    void onDrvSend(MidiOutPort&, std::span<const uint8_t> bytes) override { add("drv " + hexText(bytes)); }
    // The message comes in by reference, which would let a sender alter it; this one only logs it
    // and leaves it unchanged.
    bool canSend(MidiOutPort&, MidiMessage& m, SendMethod) override { return ask("can " + hexText(m)); }
    bool canSend(MidiOutPort&, Sysex& s, SendMethod) override { return ask("can " + hexText(s.bytes())); }
    bool canSend(MidiOutPort&, Patch& p, int channel, SendMethod) override
    {
        return ask("can patch " + p.toString() + " " + std::to_string(channel));
    }
    bool canSend(MidiOutPort&, NrpnMessage n, int channel, SendMethod) override
    {
        return ask("can nrpn " + n.toDataString(channel));
    }
    void onSend(MidiOutPort&, MidiMessage m) override { add("sent " + hexText(m)); }
    void onSend(MidiOutPort&, const Sysex& s) override { add("sent " + hexText(s.bytes())); }
    void onSend(MidiOutPort&, Patch p, int channel) override
    {
        add("sent patch " + p.toString() + " " + std::to_string(channel));
    }
    void onSend(MidiOutPort&, NrpnMessage n, int channel) override { add("sent nrpn " + n.toDataString(channel)); }
    // With the default outChannel of -1, channel -1 stays -1.
    int effectiveOutChannel(int channel) const override { return channel < 0 ? outChannel : channel; }

    std::vector<std::string> log() const
    {
        std::lock_guard lock(m_lock);
        return m_log;
    }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_log.clear();
    }

protected:
    // Open to derived senders, so that their own lines join the log in order of occurrence.
    void add(std::string line)
    {
        std::lock_guard lock(m_lock);
        m_log.push_back(std::move(line));
    }
    // Logs the question before answering, so a vetoed send still leaves its "can" line, with no
    // veto marked in the text.
    bool ask(std::string line)
    {
        add(std::move(line));
        return !veto;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_log;
};

// The hexadecimal texts of packets.
inline std::vector<std::string> hexTexts(const std::vector<testsupport::MidiBytes>& packets)
{
    // One string per packet keeps the packet boundaries visible, which joined bytes would lose.
    std::vector<std::string> texts;
    for (const auto& p : packets)
        texts.push_back(hexText(p));
    return texts;
}

// A fake backend with a client, installed for the life of the fixture.
class FakeMidiTest : public ::testing::Test
{
protected:
    // Tests add endpoints through this member; since it belongs to the fixture, each test starts
    // with a fresh backend.
    testsupport::ScopedMidiBackend<testsupport::FakeMidiBackend> fake;
};
