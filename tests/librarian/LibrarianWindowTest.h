#pragma once
// Librarian dialogs in real windows under Xvfb: the fake device with its
// fake patches and the librarian's bank groups, and message boxes answered
// by the test. Everything installed is put back after each test.
#include "librarian/Library.h"
#include "tests/editor/RealWindowFixture.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/FakePatchDump.h"
#include "ui/MessageBox.h"

#include <string>
#include <vector>

namespace librariantest {

class LibrarianWindowTest : public realwin::RealWindowTest
{
protected:
    static constexpr int kKind = 5;

    void SetUp() override
    {
        RealWindowTest::SetUp();
        if (!app)
            return;
        m_savedFactory = MidiDevice::bankPatchGroupFactory;
        librarian::InstallBankPatchGroupFactory();
        testsupport::useFakePatches(device);
        device.bankTypes = {{0x4000, kKind}, {0x4001, kKind}};
        device.programText = [](Patch p) { return "A" + std::to_string(1001 + p.program()).substr(1); };
        m_savedBoxes = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion completion) {
            boxes.push_back(r);
            const int answer = answers.empty() ? ui::ResultNo : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            if (completion)
                completion(answer);
            return answer;
        });
        m_installed = true;
    }
    void TearDown() override
    {
        if (m_installed) {
            SetMessageBoxBackend(std::move(m_savedBoxes));
            MidiDevice::bankPatchGroupFactory = m_savedFactory;
        }
        RealWindowTest::TearDown();
    }

    // A bank group of `slots` empty patches.
    BankPatchGroup* bankGroup(uint16_t bank, int slots, const std::string& name)
    {
        auto* group = device.createBankPatchGroup(bank);
        group->name = name;
        for (int i = 0; i < slots; ++i)
            group->addPatchDump(nullptr, -1);
        return group;
    }
    // Makes the row a patch named `name` with the comment.
    static void fill(PatchGroup* group, int row, const std::string& name, const std::string& comment = {})
    {
        PatchDump* dump = group->patchDumpAt(row);
        dump->init();
        dump->setName(name);
        dump->comment = comment;
    }
    PatchDump* named(const std::string& name)
    {
        return testsupport::namedPatch(device, kKind, name).release();
    }
    static void refer(PatchGroup* group, int row, int part, uint32_t patch)
    {
        PatchDump* dump = group->patchDumpAt(row);
        dump->setParameterPatch(dump->paramPatch(part), Patch(patch));
    }
    static uint32_t reference(PatchGroup* group, int row, int part)
    {
        const PatchDump* dump = group->patchDumpAt(row);
        return dump->getParameterPatch(dump->paramPatch(part)).value;
    }

    testsupport::FakeMidiDevice device;
    // Every box shown, in order; each is answered with the next answer
    // (No when none is left).
    std::vector<MessageBoxRequest> boxes;
    std::vector<int> answers;

private:
    MidiDevice::BankPatchGroupFactory m_savedFactory = nullptr;
    MessageBoxShow m_savedBoxes;
    bool m_installed = false;
};

} // namespace librariantest
