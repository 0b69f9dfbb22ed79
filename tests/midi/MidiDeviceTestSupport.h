/*
 * Supports device tests with a canned identity exchange, a scriptable MidiDevice and a guard that
 * runs a CoreApp in a throwaway folder. A test sets the public fields of the device to choose its
 * answers, lets messages arrive, and then reads the vectors and counters that the overrides fill.
 * The guard depends on order: the environment is redirected before the core is built and restored
 * only after the core is gone.
 */
#pragma once
// A device that answers identity replies as "TestSynth", records what it
// receives on the GUI thread, and an application core whose settings live
// in a temporary configuration folder.
#include "core/CoreApp.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"
#include "tests/support/FakeMidiBackend.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace devicetest {

using testsupport::MidiBytes;

// An identity reply of the test instrument (maker 0x43 at byte 5).
inline MidiBytes identityReply()
{
    return {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x43, 0x00, 0x44, 0x7F, 0x1C, 0x00, 0x00, 0x00, 0x01, 0xF7};
}

inline bool isIdentityRequest(std::span<const uint8_t> b)
{
    // The size test comes first to keep the indexing in bounds. Byte 2, the device id, is not
    // compared, so a request to any id matches.
    return b.size() >= 6 && b[0] == 0xF0 && b[1] == 0x7E && b[3] == 0x06 && b[4] == 0x01;
}

class TestSynth : public MidiDevice
{
public:
    TestSynth() : MidiDevice("Yamaha", "TestSynth") {}
    // Closes the ports while the overrides and vectors of this class still exist; in the base
    // destructor a virtual call would no longer reach them.
    ~TestSynth() override { closePorts(); }

    std::string checkId(std::span<const uint8_t> b) override
    {
        return b.size() > 5 && b[5] == 0x43 ? "TestSynth" : "";
    }
    std::string checkVersion(std::span<const uint8_t>) override { return versionText; }
    bool hasRec8() override { return rec8; }
    bool hasKeyboard() override { return keyboard; }
    bool hasDeviceId() override { return deviceNumber; }
    bool hasSecondaryPorts() override { return secondary; }
    void setSecondaryPorts() override { ++secondaryCalls; }
    int paramTimeout() const override { return 150; }
    bool setBulkAddress(BulkDump&, unsigned address) override
    {
        // Recorded before the answer is chosen, so framedAt also lists the addresses that were
        // refused.
        framedAt.push_back(address);
        return !refuseAddress;
    }

    void onReceive(MidiInPort&, MidiMessage m) override { shorts.push_back(m); }
    void onReceive(MidiInPort&, const Sysex& s) override { sysex.push_back(MidiBytes(s.bytes().begin(), s.bytes().end())); }
    void onReceive(MidiInPort&, Patch p, int channel) override { patches.emplace_back(p, channel); }
    void onReceive(MidiInPort&, NrpnMessage n, int channel) override { nrpns.emplace_back(n, channel); }

    std::string versionText = "1.02.3";
    bool rec8 = false;
    bool keyboard = true;
    bool deviceNumber = false;
    bool secondary = false;
    int secondaryCalls = 0;
    bool refuseAddress = false;
    std::vector<unsigned> framedAt;
    std::vector<MidiMessage> shorts;
    std::vector<MidiBytes> sysex;
    std::vector<std::pair<Patch, int>> patches;
    std::vector<std::pair<NrpnMessage, int>> nrpns;
};

// Points XDG_CONFIG_HOME and TMPDIR at a temporary folder for the life of
// the object and runs an application core there.
class ScopedCoreApp
{
public:
    ScopedCoreApp()
    {
        std::filesystem::create_directories(dir.file("config"));
        std::filesystem::create_directories(dir.file("tmp"));
        configHome.emplace("XDG_CONFIG_HOME", dir.file("config"));
        tmpDir.emplace("TMPDIR", dir.file("tmp"));
        // Built last, so the core starts with both variables already pointing at existing folders.
        app.emplace();
    }
    ~ScopedCoreApp()
    {
        // Queued tasks run while the core still exists; the members are then reset in the reverse
        // of their construction order.
        CoreApp::runPendingTasks();
        app.reset();
        tmpDir.reset();
        configHome.reset();
    }
    CoreApp* operator->() { return &*app; }

    // Declared before the other members and so destroyed after them: the folder outlives the core
    // that uses it.
    testsupport::TempDir dir;

private:
    std::optional<testsupport::ScopedEnv> configHome;
    std::optional<testsupport::ScopedEnv> tmpDir;

public:
    std::optional<CoreApp> app;
};

} // namespace devicetest
