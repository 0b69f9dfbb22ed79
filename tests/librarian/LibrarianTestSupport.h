#pragma once
// Trees of the librarian's tests over the fake device and patches.
#include "librarian/Library.h"
#include "midi/MidiDevice.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/FakePatchDump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace librariantest {

using testsupport::FakeMidiDevice;

constexpr int kVoice = 5;

// Installs the librarian's bank group maker for one test and puts the
// previous one back.
template <class Device = FakeMidiDevice>
class LibrarianTestOf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFactory = MidiDevice::bankPatchGroupFactory;
        librarian::InstallBankPatchGroupFactory();
        testsupport::useFakePatches(device);
        device.bankTypes = {{0x4000, kVoice}, {0x4001, kVoice}, {0x4002, 6}};
    }
    void TearDown() override { MidiDevice::bankPatchGroupFactory = savedFactory; }

    // A bank group of `slots` empty patches.
    BankPatchGroup* bankGroup(uint16_t bank, int slots, Device* owner = nullptr)
    {
        auto* group = (owner ? owner : &device)->createBankPatchGroup(bank);
        for (int i = 0; i < slots; ++i)
            group->addPatchDump(nullptr, -1);
        return group;
    }
    TypePatchGroup* typeGroup(const std::string& name, int kind = kVoice)
    {
        return new TypePatchGroup(&device, name, kind);
    }
    PatchDump* named(const std::string& name, int kind = kVoice)
    {
        return testsupport::namedPatch(device, kind, name).release();
    }
    // Puts a patch named `name` into the row of a bank group.
    void fill(PatchGroup* group, int row, const std::string& name, const std::string& comment = {})
    {
        PatchDump* dump = group->patchDumpAt(row);
        dump->init();
        dump->setName(name);
        dump->comment = comment;
    }

    Device device;
    MidiDevice::BankPatchGroupFactory savedFactory = nullptr;
};

using LibrarianTest = LibrarianTestOf<>;

} // namespace librariantest
