// Importing patch files into the patch list: where the files land, which
// are taken as they are, translated or skipped, and what gets selected.
#include "core/FileAccess.h"
#include "tests/librarian/TransferTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/FilePrompts.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace librariantest;

namespace {

class PatchImportTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        FilePanels panels;
        panels.openMany = [this](WindowId, std::string_view, const std::string&, std::string_view filter) {
            filters.emplace_back(filter);
            return chosen;
        };
        previousPanels = SetFilePanels(panels);
    }
    void TearDown() override
    {
        SetFilePanels(previousPanels);
        TransferTest::TearDown();
    }
    // A patch file of the fake kind named `patchName`, its model byte
    // replaced by `model`.
    std::string patchFile(const std::string& file, const std::string& patchName, uint8_t model = 0x02)
    {
        std::unique_ptr<PatchDump> dump = testsupport::namedPatch(device, kVoice, patchName);
        for (Sysex& message : *dump) {
            message.setSysexByte(7, model);
            message.updateChecksum();
        }
        const std::string path = dir.file(file);
        EXPECT_TRUE(dump->toFile(path));
        return path;
    }
    std::string textFile(const std::string& file, const std::string& text)
    {
        const std::string path = dir.file(file);
        std::ofstream(path) << text;
        return path;
    }
    void import() { list().importFiles("Import Patches", "Patch Files (*.syx)", "Zodover"); }

    testsupport::TempDir dir;
    qv::vector<std::string> chosen;
    std::vector<std::string> filters;
    FilePanels previousPanels;
};

} // namespace

TEST_F(PatchImportTest, FilesLandFromTheCurrentRowOnAndAreSelected)
{
    chosen = {patchFile("1.syx", "I1"), patchFile("2.syx", "I2", 0x07), patchFile("3.syx", "I3", 0x0D)};
    TypePatchGroup* group = add(typeGroup("Free"));
    for (const char* n : {"A", "B", "C"})
        group->addPatchDump(named(n), -1);
    show(group);
    list().setCurSel(2, {});
    settle();
    import();
    EXPECT_EQ(filters, std::vector<std::string>{"Patch Files (*.syx)"});
    EXPECT_EQ(names(group), (std::vector<std::string>{"A", "B", "I1", "I2", "I3", "C"}));
    // The other models' files were translated to this one.
    for (int row = 2; row < 5; ++row)
        EXPECT_EQ(group->patchDumpAt(row)->front().model(), "Zodover");
    EXPECT_EQ(selection(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(list().curSel(), 2);
    EXPECT_TRUE(view->isDocumentModified());
    EXPECT_EQ(view->updates, std::vector<bool>{false});

    // No current row: appended.
    list().setCurSel(-1, {});
    chosen = {patchFile("4.syx", "I4")};
    import();
    EXPECT_EQ(names(group).back(), "I4");
    EXPECT_EQ(selection(), std::vector<int>{6});
}

TEST_F(PatchImportTest, ABankGroupFillsFromRowZeroAndStopsAtItsEnd)
{
    chosen = {patchFile("1.syx", "I1"), patchFile("2.syx", "I2"), patchFile("3.syx", "I3")};
    BankPatchGroup* group = add(bankGroup(0x4000, 2));
    show(group);
    list().setCurSel(-1, {});
    import();
    EXPECT_EQ(names(group), (std::vector<std::string>{"I1", "I2"}));
    EXPECT_EQ(selection(), (std::vector<int>{0, 1}));
}

TEST_F(PatchImportTest, FilesOfNoKnownModelOrWithoutMessagesAreSkipped)
{
    chosen = {patchFile("odd.syx", "Odd", 0x33), textFile("text.syx", "no messages here"), patchFile("ok.syx", "OK")};
    TypePatchGroup* group = add(typeGroup("Free"));
    show(group);
    settle();
    import();
    EXPECT_EQ(names(group), std::vector<std::string>{"OK"});

    // Nothing importable: nothing changes.
    chosen = {chosen[0], chosen[1]};
    settle();
    import();
    EXPECT_EQ(group->itemCount(), 1);
    EXPECT_FALSE(view->isDocumentModified());
}
