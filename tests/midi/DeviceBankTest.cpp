/*
 * Covers banks of patch names that a device builds from its ini description, and the sets that
 * group them. A set reads a section that lists banks, the device keeps one bank object per number,
 * and a bank takes its names from its own section and then from a user file in the device folder.
 * The fixture adds the description before the test body runs, so a user file or a preset mark has
 * to be in place before the set is constructed.
 */
#include "midi/DeviceBank.h"

#include "core/FileAccess.h"
#include "core/IniFile.h"
#include "tests/midi/DeviceTestSupport.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// A bank number is written as two decimal parts or as one hex number of 14 bits: 63,0 gives
// 0x3F00, and 1F81 splits into 1F81 >> 7 = 3F and 1F81 & 7F = 01, which gives 0x3F01. Text before
// the bar is the group. Entries without a key fill the slots in order, while 3=Strings and 5=Lead
// name their slot.
const char* const kDescription = "[Banks]\n"
                                 "=63,0,Factory|Preset 1\n"
                                 "=1F81,Factory|Preset 2\n"
                                 "=0,1,User 1\n"
                                 "[HexBanks]\n"
                                 "=1F80,Factory|Preset 1\n"
                                 "[Preset 1]\n"
                                 "Total=64\n"
                                 "=Grand\n"
                                 "=Init Voice\n"
                                 "=\n"
                                 "3=Strings\n"
                                 "[Preset 2]\n"
                                 "Total=16\n"
                                 "[User 1]\n"
                                 "5=Lead\n";

std::string fileText(const std::string& path)
{
    return qv::file_to_string(path);
}

class DeviceBankTest : public ::testing::Test
{
protected:
    void SetUp() override { device.ini().addString(kDescription); }

    // This member has to stand before the device, because members are built in the order of
    // declaration and the device is given its address.
    TempDir dir;
    TestDevice device{"Zodover", &dir};
};

} // namespace

TEST_F(DeviceBankTest, BankListsInBothFormsNameTheSameBank)
{
    BankSet set(&device, "Banks");
    ASSERT_EQ(set.banks.size(), 3u);
    const DeviceBank* preset = set.banks[0];
    EXPECT_EQ(preset->bank, 0x3F00);
    EXPECT_EQ(preset->name, "Preset 1");
    EXPECT_EQ(set.groups.at(preset), "Factory");
    EXPECT_EQ(set.banks[1]->bank, 0x3F01);
    EXPECT_EQ(set.banks[2]->bank, 0x0001);
    EXPECT_EQ(set.groups.at(set.banks[2]), "");

    BankSet hex(&device, "HexBanks");
    ASSERT_EQ(hex.banks.size(), 1u);
    EXPECT_EQ(hex.banks[0], preset) << "the device keeps one bank per number";
    EXPECT_EQ(hex.groups.at(preset), "Factory");

    EXPECT_TRUE(BankSet(&device, "Missing").banks.empty());
}

TEST_F(DeviceBankTest, NamesComeFromTotalAndPresentEntries)
{
    BankSet set(&device, "Banks");
    const DeviceBank* preset = set.banks[0];
    ASSERT_EQ(preset->names.size(), 64u);
    EXPECT_EQ(preset->names[0], "Grand");
    EXPECT_EQ(preset->names[1], "---") << "an ignored name keeps the slot empty";
    EXPECT_EQ(preset->names[2], "---") << "an empty entry keeps the slot empty";
    EXPECT_EQ(preset->names[3], "Strings");

    const DeviceBank* user = set.banks[2];
    // A section without Total gets 128 slots, and a slot without an entry holds the placeholder
    // ---.
    ASSERT_EQ(user->names.size(), 128u);
    for (std::size_t k = 0; k < 128; ++k)
        EXPECT_EQ(user->names[k], k == 5 ? "Lead" : "---") << k;
    EXPECT_EQ(set.totalPatchesCount(), 64 + 16 + 128);

    // A bank whose section is missing still joins, with 128 empty slots.
    device.ini().addString("[Lost]\n=2,0,Nowhere\n");
    BankSet lost(&device, "Lost");
    ASSERT_EQ(lost.banks.size(), 1u);
    EXPECT_EQ(lost.banks[0]->names.size(), 128u);
}

TEST_F(DeviceBankTest, StoredNamesGoToTheBankFile)
{
    BankSet set(&device, "Banks");
    DeviceBank* bank = set.banks[1];
    ASSERT_EQ(bank->bank, 0x3F01);
    bank->setName(4, "Pad");
    // The call names slot 5 only, yet it writes the 16 slots of the bank, so Pad from slot 4
    // reaches the file too. The empty name leaves slot 5 with the placeholder.
    ASSERT_TRUE(bank->store(5, ""));
    const std::string path = (dir.path() / "3F01.ini").string();
    EXPECT_EQ(device.getUserBankFile(0x3F01), path);
    std::string expected = "[Preset 2]\n";
    for (int k = 0; k < 16; ++k)
        expected += k == 4 ? "=Pad\n" : "=---\n";
    EXPECT_EQ(fileText(path), expected);

    bank->setName(3, "Brass");
    // The two special names act differently: (empty) is refused and leaves Brass, while the
    // ignored name Init Voice turns the slot back into the placeholder.
    bank->setName(3, "(empty)");
    EXPECT_EQ(bank->names[3], "Brass");
    bank->setName(3, "Init Voice");
    EXPECT_EQ(bank->names[3], "---");
    // The bank has slots 0 to 15, so 16 is refused.
    EXPECT_FALSE(bank->store(16, "Past"));

    // More names than the bank holds: the bank's count is stored.
    std::vector<std::string> names(40, "N");
    ASSERT_TRUE(bank->store(names));
    EXPECT_EQ(bank->names.size(), 16u);
    IniFile stored;
    ASSERT_TRUE(stored.addFile(path));
    EXPECT_EQ(stored.sections.at("Preset 2")->intValues.size(), 16u);
}

TEST_F(DeviceBankTest, UserFileOverridesUnlessPresetAndDeleteRestores)
{
    dir.write("0001.ini", std::string_view("[User 1]\n=Bass\n=\n=Init Voice\n"));
    dir.write("3F00.ini", std::string_view("[Preset 1]\n=Mine\n"));
    device.presetBanks = {0x3F00};
    BankSet set(&device, "Banks");
    DeviceBank* user = set.banks[2];
    EXPECT_EQ(user->names[0], "Bass");
    EXPECT_EQ(user->names[1], "---");
    EXPECT_EQ(user->names[2], "---");
    // The file names three slots, so slot 5 keeps the name from the description.
    EXPECT_EQ(user->names[5], "Lead");
    EXPECT_EQ(set.banks[0]->names[0], "Grand") << "preset banks read no user file";

    // Deleting also reloads the names, so Bass is gone from memory without a call to sync.
    ASSERT_TRUE(user->deleteUserData());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "0001.ini"));
    EXPECT_EQ(user->names[0], "---");
    EXPECT_EQ(user->names[5], "Lead");

    // sync reads the file again.
    dir.write("0001.ini", std::string_view("[User 1]\n=Organ\n"));
    set.sync();
    EXPECT_EQ(user->names[0], "Organ");
}

TEST_F(DeviceBankTest, FailedWriteKeepsTheOldFile)
{
    BankSet set(&device, "Banks");
    DeviceBank* bank = set.banks[2];
    ASSERT_TRUE(bank->store(0, "First"));
    const std::string path = device.getUserBankFile(bank->bank);
    const std::string before = fileText(path);

    // A child process whose file-size limit makes every write fail (a full
    // disk); permissions would not stop a test that runs as root.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Crossing the size limit raises SIGXFSZ, which would end the process. Once the signal is
        // ignored, the write returns an error that store can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Sixteen bytes are far fewer than a file of 128 names needs. The limit binds the child
        // only, so the parent can go on writing.
        struct rlimit limit{16, 16};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(10);
        // Status 10 means the limit could not be set, 11 that the store claimed success, and 0
        // that it reported the failure. _exit skips destructors, so the child does not tear down
        // the folder object it shares with the parent.
        _exit(bank->store(1, "Second") ? 11 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fileText(path), before);

    // A folder without write permission stops files from being created or renamed in it, but not
    // an existing file from being overwritten. The check therefore relies on store writing through
    // a new file.
    if (geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0555);
        EXPECT_FALSE(bank->store(1, "Second"));
        ::chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(fileText(path), before);
    }

    // Without a user folder nothing is written anywhere.
    TestDevice homeless;
    homeless.ini().addString(kDescription);
    BankSet other(&homeless, "Banks");
    EXPECT_EQ(homeless.getUserBankFile(1), "");
    EXPECT_FALSE(other.banks[2]->store(0, "x"));
}

TEST_F(DeviceBankTest, NavigationWrapsAroundTheSet)
{
    BankSet set;
    set.addBank(&device, 0x0A00, "A", "", 128);
    set.addBank(&device, 0x0B00, "B", "", 64);
    set.addBank(&device, 0x0C00, "C", "", 16);
    const Patch lastOfC(0x0C, 0, 15);
    EXPECT_EQ(set.nextPatch(lastOfC), Patch(0x0A, 0, 0));
    EXPECT_EQ(set.prevPatch(Patch(0x0A, 0, 0)), lastOfC);
    EXPECT_EQ(set.nextPatch(Patch(0x0A, 0, 5)), Patch(0x0A, 0, 6));
    EXPECT_EQ(set.prevPatch(Patch(0x0B, 0, 0)), Patch(0x0A, 0, 127));
    // The program number carries over but is cut to the last slot of the target bank: 100 becomes
    // 63 in a bank of 64 and 15 in a bank of 16.
    EXPECT_EQ(set.patchOfNextBank(Patch(0x0A, 0, 100)), Patch(0x0B, 0, 63));
    EXPECT_EQ(set.patchOfPrevBank(Patch(0x0A, 0, 100)), Patch(0x0C, 0, 15));
    EXPECT_EQ(set.nextBank(0x0C00), 0x0A00);
    EXPECT_EQ(set.prevBank(0x0A00), 0x0C00);
    // A number outside the set has no neighbour and comes back unchanged.
    EXPECT_EQ(set.nextBank(0x0D00), 0x0D00);
    EXPECT_EQ(set.firstPatch(), Patch(0x0A, 0, 0));
    EXPECT_EQ(set.lastPatch(), lastOfC);
    EXPECT_EQ(set.lastPatchOfBank(0x0D00), Patch(0x0D, 0, 127));
    EXPECT_EQ(set.nextPatch(Patch(0x0D, 0, 3)), Patch(0x0A, 0, 0)) << "a bank outside the set starts over";

    BankSet one;
    one.addBank(&device, 0x0B00, "B", "", 64);
    EXPECT_EQ(one.nextPatch(Patch(0x0B, 0, 63)), Patch(0x0B, 0, 0));
    EXPECT_EQ(one.patchOfNextBank(Patch(0x0B, 0, 7)), Patch(0x0B, 0, 7));

    BankSet none;
    EXPECT_EQ(none.firstPatch(), Patch());
    EXPECT_EQ(none.nextPatch(Patch(1, 0, 0)), Patch());
}

TEST_F(DeviceBankTest, NamesAndBankTexts)
{
    BankSet set(&device, "Banks");
    EXPECT_EQ(set.patchName(Patch(0x3F, 0, 0)), "Grand");
    EXPECT_EQ(set.patchName(Patch(0x3F, 0, 1)), "") << "---";
    EXPECT_EQ(set.patchName(Patch(0x3F, 0, 100)), "");
    EXPECT_EQ(set.patchName(Patch(0x40, 0, 0)), "");
    EXPECT_EQ(set.findPatch("Lead"), Patch(0, 1, 5));
    EXPECT_EQ(set.findPatch("None"), Patch());

    // A bank the device does not know prints as its two halves in decimal, 0x3F as 063 and 0x05 as
    // 005. Once it exists its name is printed, without the leading device name.
    EXPECT_EQ(device.printBank(0x3F05), "063/005");
    device.createBank("Zodover Preset 1", 0x3F05, 0);
    EXPECT_EQ(device.printBank(0x3F05), "Preset 1");
    // Creating a number that exists returns the old bank with its first name.
    EXPECT_EQ(device.createBank("Other", 0x3F05, 3)->name, "Zodover Preset 1");

    // Only banks listed in the section are removed, so 0x3F05, created by hand, has to be deleted
    // separately.
    BankSet::DeleteSet(&device, "Banks");
    EXPECT_EQ(device.getBank(0x3F00), nullptr);
    EXPECT_EQ(device.getBank(0x0001), nullptr);
    EXPECT_NE(device.getBank(0x3F05), nullptr);
    EXPECT_TRUE(device.deleteBank(0x3F05));
    EXPECT_FALSE(device.deleteBank(0x3F05));
}

TEST_F(DeviceBankTest, SelectBanksOffersGroupsAndLabels)
{
    // A lambda without captures can still write to static variables, which is how the arguments
    // reach the checks below.
    static BankSet::PathItems offered;
    static std::string offeredKey;
    const auto previous = std::exchange(
        BankSet::promptPathItems,
        [](std::string_view, const BankSet::PathItems& items, std::string_view, std::string_view key, bool multiple,
           bool) -> std::vector<int> {
            offered = items;
            offeredKey = std::string(key);
            // Index 9 lies outside the three offered items and has to be dropped. Putting 2 before
            // 0 shows that the result follows the order of the answer, not that of the set.
            return multiple ? std::vector<int>{2, 0, 9} : std::vector<int>{};
        });
    BankSet set(&device, "Banks");
    const BankSet chosen = set.selectBanks("Export", "Banks:", "ExportBanks", false);
    // The prompt is shared by the whole program, so it is put back before the first check that
    // could leave the test early.
    BankSet::promptPathItems = previous;

    const BankSet::PathItems expected = {{"Factory", "Preset 1"}, {"Factory", "Preset 2"}, {"", "User 1"}};
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(offeredKey, "ExportBanks");
    ASSERT_EQ(chosen.banks.size(), 2u);
    EXPECT_EQ(chosen.banks[0], set.banks[2]);
    EXPECT_EQ(chosen.banks[1], set.banks[0]);
    EXPECT_TRUE(chosen.groups.empty());

    EXPECT_TRUE(set.selectBanks("Export", "", "k", false).banks.empty()) << "the headless prompt chooses nothing";
}
