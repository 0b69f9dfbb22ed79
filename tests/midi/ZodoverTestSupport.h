#pragma once
// A simulated instrument on the fake MIDI backend for the Zodover model's
// tests: it answers the identity request, parameter requests from a memory
// map (0x000009 only for its own device number), bulk requests with the
// framed dumps stored per location, applies parameter changes, and keeps
// every message it was sent, in order.
//
// TestZodover records the model's pauses instead of waiting and asks with a
// short time-out.
#include "core/ResourceBuffer.h"
#include "midi/BulkDump.h"
#include "midi/MidiMessage.h"
#include "midi/Sysex.h"
#include "midi/zodover/Zodover.h"
#include "tests/midi/MidiDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zodovertest {

using testsupport::FakeMidiBackend;
using testsupport::MidiBytes;

// Cuts a byte stream into messages: F0 ... F7, or a status byte and its
// data bytes.
inline std::vector<MidiBytes> splitMessages(const MidiBytes& bytes)
{
    std::vector<MidiBytes> out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t status = bytes[i];
        std::size_t end = i + 1;
        if (status == 0xF0) {
            while (end < bytes.size() && bytes[end - 1] != 0xF7)
                ++end;
        } else {
            const int length = MidiMessage::lengthOf(status);
            end = i + std::size_t(length > 0 ? length : 1);
        }
        end = std::min(end, bytes.size());
        out.emplace_back(bytes.begin() + long(i), bytes.begin() + long(end));
        i = end;
    }
    return out;
}

inline MidiBytes toBytes(const Sysex& s)
{
    return MidiBytes(s.bytes().begin(), s.bytes().end());
}

inline MidiBytes paramChangeBytes(uint32_t address, int value)
{
    Sysex s;
    s.createParamChange(MidiParam(int32_t(address), 1, false), value);
    return toBytes(s);
}

inline MidiBytes paramRequestBytes(uint32_t address)
{
    Sysex s;
    s.createParamRequest(MidiParam(int32_t(address), 1, false));
    return toBytes(s);
}

// A framed dump: header 0E mm ll, the blocks, footer 0F mm ll.
inline std::vector<MidiBytes> framedDump(int location, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& blocks)
{
    std::vector<MidiBytes> out;
    Sysex s;
    s.createBulkDump(0x0E0000 | uint32_t(location), {});
    out.push_back(toBytes(s));
    for (const auto& [address, data] : blocks) {
        s.createBulkDump(address, data);
        out.push_back(toBytes(s));
    }
    s.createBulkDump(0x0F0000 | uint32_t(location), {});
    out.push_back(toBytes(s));
    return out;
}

class SimulatedZodover
{
public:
    static MidiBytes defaultIdentity()
    {
        return {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x43, 0x00, 0x00, 0x4F, 0x06, 0x00, 0x00, 0x00, 0x00, 0xF7};
    }

    void respond(FakeMidiBackend& backend, MidiEndpoint source, const MidiPacketList& packets)
    {
        const MidiBytes all(packets.bytes().begin(), packets.bytes().end());
        std::vector<MidiBytes> replies;
        {
            std::lock_guard lock(m_lock);
            for (MidiBytes& m : splitMessages(all)) {
                handle(m, replies);
                m_messages.push_back(std::move(m));
            }
        }
        if (!replies.empty())
            backend.input(source, std::move(replies));
    }

    std::vector<MidiBytes> messages() const
    {
        std::lock_guard lock(m_lock);
        return m_messages;
    }
    void clearMessages()
    {
        std::lock_guard lock(m_lock);
        m_messages.clear();
    }
    int value(uint32_t address) const
    {
        std::lock_guard lock(m_lock);
        const auto it = memory.find(address);
        return it == memory.end() ? -1 : it->second;
    }
    void set(uint32_t address, int v)
    {
        std::lock_guard lock(m_lock);
        memory[address] = v;
    }
    void erase(uint32_t address)
    {
        std::lock_guard lock(m_lock);
        memory.erase(address);
    }
    void setBulk(int location, std::vector<MidiBytes> messages)
    {
        std::lock_guard lock(m_lock);
        bulks[location] = std::move(messages);
    }
    // Writes the text into consecutive one-byte parameters.
    void setText(uint32_t address, const std::string& text)
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            set(address + uint32_t(i), static_cast<uint8_t>(text[i]));
    }

    MidiBytes identity = defaultIdentity();
    int deviceNumber = 0;
    bool answersIdentity = true;

private:
    void handle(const MidiBytes& m, std::vector<MidiBytes>& replies)
    {
        if (m.size() >= 6 && m[0] == 0xF0 && m[1] == 0x7E && m[3] == 0x06 && m[4] == 0x01) {
            if (answersIdentity)
                replies.push_back(identity);
            return;
        }
        if (m.size() < 10 || m[0] != 0xF0 || m[1] != 0x43 || m[3] != 0x7F || m[4] != 0x1C)
            return;
        const int kind = m[2] & 0x70;
        const int number = m[2] & 0x0F;
        const uint32_t address = uint32_t(m[6]) << 16 | uint32_t(m[7]) << 8 | m[8];
        switch (kind) {
        case 0x10: // parameter change
            if (m.size() >= 11)
                memory[address] = m[9];
            return;
        case 0x30: { // parameter request
            if (address == 0x000009 && number != deviceNumber)
                return;
            const auto it = memory.find(address);
            if (it != memory.end()) {
                MidiBytes reply = paramChangeBytes(address, it->second);
                reply[2] = uint8_t(0x10 | number);
                replies.push_back(std::move(reply));
            }
            return;
        }
        case 0x20: { // bulk request
            if (++bulkRequests == silentRequest)
                return;
            const int location = (address >> 16) == 0x0E ? int(address & 0xFFFF) : int(address);
            const auto it = bulks.find(location);
            if (it != bulks.end())
                replies.insert(replies.end(), it->second.begin(), it->second.end());
            return;
        }
        default:
            return;
        }
    }

    mutable std::mutex m_lock;
    std::vector<MidiBytes> m_messages;

public:
    // Bulk requests asked so far; the one numbered `silentRequest` (from 1)
    // gets no answer.
    int bulkRequests = 0;
    int silentRequest = 0;
    // The device-number test parameter is there from the start.
    std::map<uint32_t, int> memory{{0x000009, 0}};
    std::map<int, std::vector<MidiBytes>> bulks;
};

// Points the resource loader at the build's resources for the object's life.
class ScopedResources
{
public:
    ScopedResources()
    {
        const char* bin = std::getenv("FERROWIN_BINARY_DIR");
        if (bin != nullptr)
            SetResourceBufferFolder((std::filesystem::path(bin) / "resources").string());
    }
    ~ScopedResources() { SetResourceBufferFolder(""); }
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;
};

class TestZodover : public Zodover
{
public:
    void pause(int milliseconds) override
    {
        std::lock_guard lock(m_lock);
        pauses.push_back(milliseconds);
    }
    int paramTimeout() const override { return paramMs; }
    // Waits far above the simulated instrument's answer time, so that a
    // loaded machine (sanitizers, two cores) never makes an answer late.
    int bulkTimeout() const override { return 1500; }
    // The user files of the test live in a folder of its own.
    void useFolder(const std::string& folder) { setUserFolder(folder); }

    std::vector<int> takePauses()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(pauses, {});
    }

    int paramMs = 1000;
    std::vector<int> pauses;

private:
    std::mutex m_lock;
};

inline std::vector<int> g_sysexSleeps;
inline void recordSysexSleep(int ms)
{
    g_sysexSleeps.push_back(ms);
}
inline void noWait(int) {}

// The model on open ports to a simulated instrument, in an application core
// with its own configuration folder.
class ZodoverFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MidiDevice::setEventWaitFunction(&noWait);
        MidiDevice::setSysexSleepFunction(&recordSysexSleep);
        g_sysexSleeps.clear();
        MidiDevice::resetFirstConnect();
        g_version_checked = false;
        synthOut = backend->addDestination("Zodover");
        synthIn = backend->addSource("Zodover");
        InitMidiPorts();
        backend->setResponder(
            [this](FakeMidiBackend& b, MidiEndpoint, const MidiPacketList& p) { sim.respond(b, synthIn, p); });
        device.setPorts("Zodover", "Zodover");
        device.openPorts();
        ASSERT_TRUE(device.mainOutPort().isOpen());
    }
    void TearDown() override
    {
        backend->setResponder({});
        device.closePorts();
        CoreApp::runPendingTasks();
        MidiDevice::setEventWaitFunction(nullptr);
        MidiDevice::setSysexSleepFunction(nullptr);
        g_version_checked = false;
    }
    void setVersion(int a, int b, int c, int d)
    {
        sim.set(0x0B0000, a);
        sim.set(0x0B0001, b);
        sim.set(0x0B0002, c);
        sim.set(0x0B0003, d);
    }
    // The messages sent since the last call, without the requests.
    std::vector<MidiBytes> sentChanges()
    {
        std::vector<MidiBytes> out;
        for (MidiBytes& m : sim.messages())
            if (!(m.size() > 2 && m[0] == 0xF0 && (m[2] & 0x70) == 0x30))
                out.push_back(std::move(m));
        sim.clearMessages();
        return out;
    }
    std::vector<MidiBytes> all()
    {
        std::vector<MidiBytes> out = sim.messages();
        sim.clearMessages();
        return out;
    }

    ScopedResources resources;
    devicetest::ScopedCoreApp core;
    testsupport::ScopedMidiBackend<FakeMidiBackend> backend;
    MidiEndpoint synthOut = 0, synthIn = 0;
    SimulatedZodover sim;
    TestZodover device;
};

} // namespace zodovertest
