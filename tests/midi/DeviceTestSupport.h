#pragma once
// A device of the tests: its user files live in a temporary folder, and the
// answers that the dump, bank and request code asks for can be set per test.
// FakePatch is a kind of patch laid out in one bulk message at 0x300000:
// name at 0x00 (8 bytes), main category at 0x10, sub category at 0x11, two
// referenced patches at 0x20 and 0x23.
#include "core/BufferT.h"
#include "midi/MidiDevice.h"
#include "midi/PatchDump.h"
#include "midi/Sysex.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

inline Sysex bulkMessage(uint32_t address, std::vector<uint8_t> data)
{
    Sysex s;
    s.createBulkDump(address, data);
    return s;
}

class TestDevice : public MidiDevice
{
public:
    explicit TestDevice(const std::string& model = "Zodover", const testsupport::TempDir* folder = nullptr)
        : MidiDevice("Yamaha", model)
    {
        setUserFolder(folder != nullptr ? folder->path().string() : std::string());
    }

    bool isUserBank(uint16_t bank) override { return userBanks.count(bank) > 0; }
    bool isPresetBank(uint16_t bank) override { return presetBanks.count(bank) > 0; }
    bool isNameIgnored(const std::string& name) override { return name == ignoredName; }
    int paramTimeout() const override { return paramMs; }
    int bulkTimeout() const override { return bulkMs; }
    std::unique_ptr<PatchDump> createPatchDump(int type) override;

    std::set<uint16_t> userBanks;
    std::set<uint16_t> presetBanks;
    std::string ignoredName = "Init Voice";
    bool makesPatchDumps = true;
    std::atomic<int> paramMs{550};
    std::atomic<int> bulkMs{1100};
};

class FakePatch : public PatchDump
{
public:
    static constexpr uint32_t kBlock = 0x300000;
    static constexpr int kDataSize = 0x30;

    explicit FakePatch(MidiDevice* device) : PatchDump(device) {}

    void initAs(const std::string& model) override
    {
        initModels.push_back(model);
        clear();
        std::vector<uint8_t> data(kDataSize, 0);
        const std::string init = "Init";
        std::copy(init.begin(), init.end(), data.begin());
        push_back(bulkMessage(kBlock, data));
    }
    int type() const override { return 7; }
    MidiParam paramName() const override { return MidiParam(kBlock, 8, false); }
    MidiParam paramCategory(bool sub) const override { return MidiParam(kBlock + (sub ? 0x11 : 0x10), 1, false); }
    MidiParam paramPatch(int part) const override { return MidiParam(kBlock + 0x20 + 3 * part, 1, false); }
    int partCount() const override { return 2; }

    std::vector<std::string> initModels;
};

inline std::unique_ptr<PatchDump> TestDevice::createPatchDump(int type)
{
    if (!makesPatchDumps || type != 7)
        return nullptr;
    return std::make_unique<FakePatch>(this);
}
