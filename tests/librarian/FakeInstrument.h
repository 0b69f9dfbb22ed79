#pragma once
// A scripted instrument for the librarian's transfers: the simulated
// instrument on the fake MIDI backend answers identity requests and bulk
// requests from its table (and stays silent on the request it is told to),
// and InstrumentDevice is the librarian's test device talking to it, with
// a mode the test sets (-1: the mode cannot be read), patch and edit-buffer
// locations below 0x10000 and re-addressing on every send, as the real
// instrument's dumps do.
#include "core/CoreApp.h"
#include "midi/MidiPort.h"
#include "tests/librarian/LibrarianTestSupport.h"
#include "tests/midi/ZodoverTestSupport.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace librariantest {

using testsupport::FakeMidiBackend;
using testsupport::MidiBytes;

// The fake kind of patch as the instrument sends it: a reply without any
// data block (header and footer only) is an empty slot, an empty patch.
class InstrumentPatch : public testsupport::FakePatchDump
{
public:
    using FakePatchDump::FakePatchDump;
    bool fromPatch(Patch patch, bool flag) override
    {
        if (!FakePatchDump::fromPatch(patch, flag))
            return false;
        if (std::none_of(begin(), end(), [](const Sysex& m) { return m.dataSize() > 0; }))
            clear();
        return true;
    }
};

class InstrumentDevice : public FakeMidiDevice
{
public:
    // The edit buffer of a dump type is the location kEditBuffer + type.
    static constexpr int kEditBuffer = 0x7F00;

    ~InstrumentDevice() override { closePorts(); }

    // The location of a patch: bank LSB and program.
    static int location(Patch patch) { return patch.lsb() << 8 | patch.program(); }

    std::string checkId(std::span<const uint8_t> reply) override
    {
        return reply.size() > 5 && reply[5] == 0x43 ? model() : std::string();
    }
    int getPatchAddress(Patch patch) override { return patch.isComplete() ? location(patch) : -1; }
    int getEditBuffer(int type) override { return kEditBuffer + (type & 0xFF); }
    int paramTimeout() const override { return 400; }
    int bulkTimeout() const override { return timeout; }
    // Frames the dump for the location, as the instrument's sends do.
    bool setBulkAddress(BulkDump& dump, unsigned address) override
    {
        Sysex header;
        header.createBulkDump(0x0E0000 | address, {});
        Sysex footer;
        footer.createBulkDump(0x0F0000 | address, {});
        if (dump.empty() || (dump.front().address() >> 16) != 0x0E)
            dump.insert(dump.begin(), header);
        else
            dump.front().setAddress(0x0E0000 | address);
        if ((dump.back().address() >> 16) != 0x0F)
            dump.push_back(footer);
        else
            dump.back().setAddress(0x0F0000 | address);
        return true;
    }
    using FakeMidiDevice::canSend;
    bool canSend(MidiOutPort& port, Sysex& message, SendMethod method) override
    {
        if (refuseBulk && message.isValidBulk())
            return false;
        return FakeMidiDevice::canSend(port, message, method);
    }
    bool canSend(MidiOutPort& port, Patch& patch, int channel, SendMethod method) override
    {
        if (refusePatch)
            return false;
        return MidiDevice::canSend(port, patch, channel, method);
    }

    int getMode() override { return mode.load(); }
    void setMode(int m) override
    {
        std::lock_guard lock(m_lock);
        modesSet.push_back(m);
        mode = m;
    }
    int getBankMode(uint16_t bank) override
    {
        std::lock_guard lock(m_lock);
        const auto found = bankModes.find(bank);
        return found != bankModes.end() ? found->second : -1;
    }
    int getDumpTypeMode(int type) override
    {
        std::lock_guard lock(m_lock);
        const auto found = typeModes.find(type);
        return found != typeModes.end() ? found->second : -1;
    }
    void storeAllPatches() override { ++storeAllCalls; }
    void patchChangeByType(int type, int program) override
    {
        std::lock_guard lock(m_lock);
        typeChanges.emplace_back(type, program);
    }
    std::vector<int> takeModesSet()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(modesSet, {});
    }

    std::atomic<int> mode{0};
    std::atomic<int> storeAllCalls{0};
    std::atomic<bool> refuseBulk{false};
    std::atomic<bool> refusePatch{false};
    int timeout = 1500;
    // Set before a transfer starts.
    std::map<uint16_t, int> bankModes;
    std::map<int, int> typeModes;
    std::vector<std::pair<int, int>> typeChanges;

private:
    std::mutex m_lock;
    std::vector<int> modesSet;
};

// The librarian's tests over the instrument on open, connected ports in an
// application core of their own.
class InstrumentTest : public LibrarianTestOf<InstrumentDevice>
{
protected:
    void SetUp() override
    {
        LibrarianTestOf<InstrumentDevice>::SetUp();
        device.makePatchDump = [](MidiDevice* owner, int kind) -> std::unique_ptr<PatchDump> {
            return std::make_unique<InstrumentPatch>(owner, kind);
        };
        MidiDevice::setEventWaitFunction(&zodovertest::noWait);
        MidiDevice::setSysexSleepFunction(&zodovertest::noWait);
        synthOut = backend->addDestination("Synth");
        synthIn = backend->addSource("Synth");
        InitMidiPorts();
        backend->setResponder(
            [this](FakeMidiBackend& b, MidiEndpoint, const MidiPacketList& p) { sim.respond(b, synthIn, p); });
        device.setPorts("Synth", "Synth");
        device.openPorts();
        ASSERT_TRUE(device.mainOutPort().isOpen());
        device.connectModel(device.model());
    }
    void TearDown() override
    {
        backend->setResponder({});
        device.closePorts();
        CoreApp::runPendingTasks();
        MidiDevice::setEventWaitFunction(nullptr);
        MidiDevice::setSysexSleepFunction(nullptr);
        LibrarianTestOf<InstrumentDevice>::TearDown();
    }

    // The instrument answers a request of the patch's location with the
    // dump, framed.
    void answer(int location, const PatchDump& dump)
    {
        std::vector<MidiBytes> reply;
        Sysex header;
        header.createBulkDump(0x0E0000 | uint32_t(location), {});
        reply.push_back(zodovertest::toBytes(header));
        for (const Sysex& message : dump)
            if ((message.address() >> 16) != 0x0E && (message.address() >> 16) != 0x0F)
                reply.push_back(zodovertest::toBytes(message));
        Sysex footer;
        footer.createBulkDump(0x0F0000 | uint32_t(location), {});
        reply.push_back(zodovertest::toBytes(footer));
        sim.setBulk(location, std::move(reply));
    }
    // The location holds an empty slot.
    void answerEmpty(int location) { answer(location, InstrumentPatch(&device, kVoice)); }
    // The instrument holds a patch of the fake kind named `name` there.
    void answerNamed(int location, const std::string& name, int kind = kVoice)
    {
        answer(location, *testsupport::namedPatch(device, kind, name));
    }
    // The messages the instrument received that are no identity requests.
    std::vector<MidiBytes> received()
    {
        std::vector<MidiBytes> out;
        for (MidiBytes& m : sim.messages())
            if (!devicetest::isIdentityRequest(m))
                out.push_back(std::move(m));
        return out;
    }

    devicetest::ScopedCoreApp core;
    testsupport::ScopedMidiBackend<FakeMidiBackend> backend;
    MidiEndpoint synthOut = 0, synthIn = 0;
    zodovertest::SimulatedZodover sim;
};

} // namespace librariantest
