// Importing patch files into the patch list: where the files land, which
// are taken as they are, translated or skipped, and what gets selected; and
// editing the selected patches in a panel dialog.
#include "core/FileAccess.h"
#include "core/XmlElement.h"
#include "editor/MidiKnob.h"
#include "editor/Panel.h"
#include "midi/MidiApp.h"
#include "tests/librarian/TransferTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/FilePrompts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace librariantest;

namespace {

// Runs importFiles() with no real file prompt: SetUp() swaps in panels whose multi-file prompt
// notes the filter it was given and hands back `chosen`. A test writes its files into `dir`, sets
// `chosen`, shows a group and then compares rows, selection and document state.
class PatchImportTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        FilePanels panels;
        // The lambda reads and writes members of this fixture, so it must not stay installed after
        // the test; TearDown() puts the earlier panels back before the base class is torn down.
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
            // The checksum is recomputed once the model byte has changed, so that the file differs
            // from a normal dump in its model and not in having a stale sum.
            message.updateChecksum();
        }
        const std::string path = dir.file(file);
        EXPECT_TRUE(dump->toFile(path));
        return path;
    }
    std::string textFile(const std::string& file, const std::string& text)
    {
        const std::string path = dir.file(file);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the import opens the path.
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
    // The three files carry model bytes 0x02, 0x07 and 0x0D; only the first is what patchFile()
    // writes by default.
    chosen = {patchFile("1.syx", "I1"), patchFile("2.syx", "I2", 0x07), patchFile("3.syx", "I3", 0x0D)};
    TypePatchGroup* group = add(typeGroup("Free"));
    for (const char* n : {"A", "B", "C"})
        group->addPatchDump(named(n), -1);
    show(group);
    // Row 2 is "C". The files go in before it, which pushes "C" from row 2 to row 5 and leaves the
    // new patches at rows 2 to 4.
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
    // Three files make one entry, not one for each file.
    EXPECT_EQ(view->updates, std::vector<bool>{false});

    // No current row: appended.
    list().setCurSel(-1, {});
    chosen = {patchFile("4.syx", "I4")};
    import();
    EXPECT_EQ(names(group).back(), "I4");
    // The group held six patches after the first import, so the appended one is row 6.
    EXPECT_EQ(selection(), std::vector<int>{6});
}

TEST_F(PatchImportTest, ABankGroupFillsFromRowZeroAndStopsAtItsEnd)
{
    chosen = {patchFile("1.syx", "I1"), patchFile("2.syx", "I2"), patchFile("3.syx", "I3")};
    // Two slots for three files: "I3" finds no room and is dropped. With no current row a bank
    // starts at row 0, where a type group appends.
    BankPatchGroup* group = add(bankGroup(0x4000, 2));
    show(group);
    list().setCurSel(-1, {});
    import();
    EXPECT_EQ(names(group), (std::vector<std::string>{"I1", "I2"}));
    EXPECT_EQ(selection(), (std::vector<int>{0, 1}));
}

TEST_F(PatchImportTest, FilesOfNoKnownModelOrWithoutMessagesAreSkipped)
{
    // The two unusable files come first, which shows that a skipped file neither ends the import
    // nor takes up a row.
    chosen = {patchFile("odd.syx", "Odd", 0x33), textFile("text.syx", "no messages here"), patchFile("ok.syx", "OK")};
    TypePatchGroup* group = add(typeGroup("Free"));
    show(group);
    settle();
    import();
    EXPECT_EQ(names(group), std::vector<std::string>{"OK"});

    // Nothing importable: nothing changes.
    chosen = {chosen[0], chosen[1]};
    // The import above added a patch, so the state has to be settled again before the document can
    // be expected to be unmodified.
    settle();
    import();
    EXPECT_EQ(group->itemCount(), 1);
    EXPECT_FALSE(view->isDocumentModified());
}

namespace {

// The application's device for the panel dialog.
class DeviceApp : public MidiApp
{
public:
    // The device is borrowed, not owned, and must outlive this object; the fixture resets `app`
    // before the base class is torn down.
    explicit DeviceApp(MidiDevice* device) : m_device(device) {}
    MidiDevice* device() const override { return m_device; }

private:
    MidiDevice* m_device;
};

// The panel editing of selected patches: a section with one knob on a free
// byte of the fake patch; the dialog's run is the test's.
class PanelEditTest : public TransferTest
{
protected:
    // The knob's address in the XML of SetUp() has to name this same byte, or turning the knob
    // would not show in levelOf().
    static constexpr uint32_t kLevel = testsupport::FakePatchDump::kBlock + 0x18;

    void SetUp() override
    {
        TransferTest::SetUp();
        // A skip or fatal failure in the base SetUp() returns only from that function, so it is
        // checked here before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        device.xml().addString(R"(<root><section name="Tone" title="Tone">
            <knob title="Level" address="300018"/></section></root>)");
        app.emplace(&device);
        // Stands in for the dialog's modal loop: it keeps the launch data, turns the knob through
        // `edits` and returns `result` as the closing button. A missing knob is reported with
        // EXPECT, since ASSERT cannot be used in a lambda that returns a value, and the loop
        // therefore tests `knob` again.
        previousRunner = PanelDlg::setModalRunner([this](PanelDlg& dialog) {
            ++runs;
            launched = dialog.launch();
            auto* panel = dynamic_cast<Panel*>(dialog.panel);
            auto* knob = panel && !panel->controls().empty() ? dynamic_cast<MidiKnob*>(panel->controls()[0]) : nullptr;
            EXPECT_NE(knob, nullptr);
            for (int value : edits)
                if (knob)
                    knob->changeValue(value);
            // Read while the dialog is still open, which tells an edit made in place from one
            // written after closing. With several rows there is no dump and the value stays -1.
            if (launched.dump)
                heldOnClose = launched.dump->getParameterData(level());
            return result;
        });
        runnerInstalled = true;
    }
    void TearDown() override
    {
        // If SetUp() returned early, `previousRunner` was never filled, and restoring it would
        // install an empty runner.
        if (runnerInstalled)
            PanelDlg::setModalRunner(std::move(previousRunner));
        app.reset();
        TransferTest::TearDown();
    }
    static MidiParam level() { return MidiParam(kLevel, 1, false); }
    static int levelOf(const PatchGroup* group, int row) { return group->patchDumpAt(row)->getParameterData(level()); }

    std::optional<DeviceApp> app;
    PanelDlg::ModalRunner previousRunner;
    bool runnerInstalled = false;
    // The knob's values, in order, and how the dialog is closed.
    std::vector<int> edits;
    int result = ui::ResultOK;
    int runs = 0;
    LaunchInfo launched;
    int heldOnClose = -1;
};

} // namespace

TEST_F(PanelEditTest, OneDumpIsEditedInPlaceAndSeveralGetTheLastValues)
{
    struct Case
    {
        const char* what;
        qv::vector<int> rows;
        std::vector<int> edits;
        int result;
        bool edited;
        std::vector<int> levels; // of rows 0-2 afterwards (1, 2, 3 before)
    };
    // In the first case the knob goes to 5 and then 9; rows 0 and 2 both end at 9 although the
    // dialog is cancelled, and row 1 keeps its 2.
    const Case cases[] = {
        {"two dumps, one knob turned twice, Cancel", {0, 2}, {5, 9}, ui::ResultCancel, true, {9, 2, 9}},
        {"one dump", {1}, {7}, ui::ResultOK, true, {1, 7, 3}},
        {"nothing turned", {0, 1}, {}, ui::ResultOK, false, {1, 2, 3}},
        {"nothing selected", {}, {4}, ui::ResultOK, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearLibrary();
        TypePatchGroup* group = add(typeGroup("Free"));
        for (int row = 0; row < 3; ++row) {
            group->addPatchDump(named("P" + std::to_string(row)), -1);
            group->patchDumpAt(row)->setParameterData(level(), row + 1);
        }
        show(group);
        // The first row becomes the current one and the others the additional selection, so {0, 2}
        // gives setCurSel(0, {2}). The empty case must skip this, as front() and begin() + 1 need
        // an element.
        if (!c.rows.empty())
            list().setCurSel(c.rows.front(), qv::vector<int>(c.rows.begin() + 1, c.rows.end()));
        settle();
        runs = 0;
        heldOnClose = -1;
        edits = c.edits;
        result = c.result;

        EXPECT_EQ(list().editPatchDumps("Tone"), c.edited);
        EXPECT_EQ(runs, c.rows.empty() ? 0 : 1);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(levelOf(group, row), c.levels[std::size_t(row)]) << "row " << row;
        // `launched` is not reset between cases, so it is looked at only when this case ran the
        // dialog.
        if (runs == 1) {
            EXPECT_EQ(launched.section, "Tone");
            EXPECT_TRUE(launched.modal);
            EXPECT_TRUE(launched.offline) << "the instrument is never asked";
            // One dump is the panel's own; several are written afterwards.
            EXPECT_EQ(launched.dump, c.rows.size() == 1 ? group->patchDumpAt(c.rows[0]) : nullptr);
        }
        if (c.rows.size() == 1) {
            EXPECT_EQ(heldOnClose, 7) << "the dump holds the edit when the dialog closes";
        }
        // The caller decides about the document.
        EXPECT_FALSE(view->isDocumentModified());
        EXPECT_TRUE(view->updates.empty());
    }
}
