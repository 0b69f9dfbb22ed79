// The main window's file commands under Xvfb: new windows, the New menu,
// the user and library exports by model family and the patch-name exports
// for sequencers, with the save panel answered by the test; and the
// commands that read the document in a window that has none; the menu items
// after Save As and as a window goes.
#include "app/CommandIds.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/PatchListView.h"
#include "app/SampleImportDlg.h"
#include "app/WaveListView.h"
#include "audio/Sample.h"
#include "core/CoreApp.h"
#include "core/FileStamp.h"
#include "core/MessageBoxes.h"
#include "core/ScopeGuard.h"
#include "instrument/X7_Document.h"
#include "platform/NativeMenu.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/DialogAnswers.h"
#include "tests/app/ExportedFiles.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/EventLimit.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestDocuments.h"
#include "tests/support/YsfcWriter.h"
#include "ui/Button.h"
#include "ui/Command.h"
#include "ui/FilePrompts.h"
#include "ui/HistoryCombo.h"
#include "ui/Menu.h"
#include "ui/NComposite.h"
#include "ui/ProgressDlg.h"
#include "ui/TabCtrl.h"
#include "ui/RichLabel.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;

namespace {

// The program's delegate with the program's device description.
class DeviceDelegate : public AppDelegate
{
public:
    DeviceDelegate()
    {
        std::ifstream in(std::string(FERROWIN_SOURCE_DIR) + "/resources/device-src/Ferrowin.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto device = std::make_unique<testsupport::FakeMidiDevice>();
        device->addXml(text.str());
        m_device = std::move(device);
    }
};

// The save panel while the object lives: records each request and answers
// with the next path of the script ("" cancels).
class ScriptedSavePanel
{
public:
    struct Request
    {
        std::string title;
        std::string path;
        std::string filter;
    };

    ScriptedSavePanel()
    {
        FilePanels panels;
        panels.save = [this](WindowId, std::string_view title, const std::string& path, std::string_view filter) {
            requests.push_back({std::string(title), path, std::string(filter)});
            if (answers.empty())
                return std::string();
            std::string answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
        m_old = SetFilePanels(panels);
    }
    ~ScriptedSavePanel() { SetFilePanels(m_old); }

    std::vector<Request> requests;
    std::vector<std::string> answers;

private:
    FilePanels m_old;
};

std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The main windows other than `known`.
std::vector<Ferrowin*> otherWindows(const std::vector<DocumentWindow*>& known)
{
    std::vector<Ferrowin*> out;
    for (DocumentWindow* w : DocumentWindow::m_windows)
        if (std::find(known.begin(), known.end(), w) == known.end())
            if (auto* f = dynamic_cast<Ferrowin*>(w))
                out.push_back(f);
    return out;
}

// Closes the windows and waits until they have deleted themselves.
void closeAll(std::vector<Ferrowin*> windows)
{
    for (Ferrowin* w : windows)
        w->closeWindow();
    pumpUntil(
        [&] {
            for (Ferrowin* w : windows)
                if (std::find(DocumentWindow::m_windows.begin(), DocumentWindow::m_windows.end(), w)
                    != DocumentWindow::m_windows.end())
                    return false;
            return true;
        },
        10s);
}

class FerrowinFiles : public FerrowinFixture
{
protected:
    void SetUp() override
    {
        FerrowinFixture::SetUp();
        if (IsSkipped())
            return;
        app().installDelegate(std::make_unique<DeviceDelegate>());
        m_folder = home().path() / "files";
        std::filesystem::create_directories(m_folder);
    }

    // A main window on a user file of the test's folder.
    std::unique_ptr<Ferrowin> openUserFile(const std::string& name)
    {
        const std::filesystem::path path = m_folder / name;
        if (ferrotest::makeUserFile(path, {"Kick"}).empty())
            return nullptr;
        return ferrotest::showFileWindow(path);
    }

    // Saves the window's document under the name in the test's folder with
    // File > Save As; the new path once the window shows it, else empty.
    std::string saveAsFromMenu(Ferrowin& w, const std::string& name)
    {
        const std::string path = (m_folder / name).string();
        ScriptedSavePanel panel;
        panel.answers = {path};
        if (!ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w.menu()), "_File", "Save _As..."))
            return {};
        return pumpUntil([&] { return w.filePath == path; }, 10s) ? path : std::string();
    }

    // The bytes of the file.
    static std::vector<uint8_t> bytesOf(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // "Damaged.X7U" in the test's folder: a user file of one waveform per
    // name whose chunks of these ids cannot be found (one byte of each id
    // in the catalogue changed); its bytes, empty when it could not be made.
    std::vector<uint8_t> damagedUserFile(const std::vector<std::string>& waves, const std::vector<std::string>& ids)
    {
        const std::filesystem::path path = m_folder / "Damaged.X7U";
        if (ferrotest::makeUserFile(path, waves).empty())
            return {};
        const std::vector<uint8_t> whole = bytesOf(path);
        const std::vector<uint8_t> damaged = testsupport::withChunkIdsDamaged(whole, ids);
        if (damaged == whole)
            return {};
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
        return damaged == bytesOf(path) ? damaged : std::vector<uint8_t>();
    }

    // While the object lives, the open panel of an import answers with
    // "Saw.wav" of the test's folder.
    class SawToImport
    {
    public:
        explicit SawToImport(const std::filesystem::path& folder) : path(folder / "Saw.wav")
        {
            const std::vector<uint8_t> bytes = fixtures::wav(3000, 1);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            m_old = SetFilePanels({});
            FilePanels panels = m_old;
            panels.openMany = [this](WindowId, std::string_view, const std::string&, std::string_view) {
                return qv::vector<std::string>{path.string()};
            };
            SetFilePanels(panels);
        }
        ~SawToImport() { SetFilePanels(m_old); }
        SawToImport(const SawToImport&) = delete;
        SawToImport& operator=(const SawToImport&) = delete;

        const std::filesystem::path path;

    private:
        FilePanels m_old;
    };

    // A window on "Damaged.X7U" of the test's folder, shown, once the load's
    // word of the damage has been answered; none when either did not come.
    std::unique_ptr<Ferrowin> openDamagedFile(const ferrotest::AnsweredBoxes& boxes)
    {
        auto w = ferrotest::showFileWindow(m_folder / "Damaged.X7U");
        if (!w)
            return nullptr;
        w->showWindow(true);
        if (!pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s) ||
            !pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 10s))
            ferrotest::closeWindow(w);
        return w;
    }

    // The file read as a window reads it; `said` gets the texts of the
    // boxes its load showed.
    static std::unique_ptr<X7_Document> readBack(const std::filesystem::path& file, std::vector<std::string>& said)
    {
        ferrotest::AnsweredBoxes boxes;
        auto back = std::make_unique<X7_Document>();
        back->newDocument(XS_Document::TypeOfFilename(file.string()));
        EXPECT_TRUE(back->fromFile(file.string())) << back->status;
        said = boxes.texts();
        return back;
    }

    // The waveforms of the document, each as its name and its number of
    // keybanks.
    static std::vector<std::string> wavesHeld(const X7_Document& doc)
    {
        std::vector<std::string> waves;
        for (const XS_Bank<XS_Wave>* bank : doc.waves)
            for (const XS_Wave* wave : bank->filled())
                waves.push_back(wave->name() + " " + std::to_string(wave->data.keybanks.size()));
        return waves;
    }

    // File > Import Waveforms... with the saw: true once it is the user
    // bank's waveform at `slot`, whole, and no dialog is left open.
    static bool importSaw(Ferrowin& w, size_t slot)
    {
        if (!ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w.menu()), {"_File", "Import _Waveforms..."}))
            return false;
        const bool imported = pumpUntil(
            [&] {
                const XS_Wave* added = w.xdoc()->waves.findBank(1)->items[slot];
                return added->hasData() && added->data.keybanks.size() == 1 &&
                       !Application::instance()->activeDialogId();
            },
            20s);
        pumpUntil([] { return false; }, 300ms);
        return imported;
    }

    std::filesystem::path m_folder;
};

} // namespace

TEST_F(FerrowinFiles, NewFileCommandsOpenFurtherWindows)
{
    auto w = openUserFile("first.X7U");
    ASSERT_TRUE(w);
    const std::vector<DocumentWindow*> before = DocumentWindow::m_windows;

    w->onCommand(Cmd::NewZodoverBackupFile);
    std::vector<Ferrowin*> added = otherWindows(before);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_NE(added[0]->xdoc(), nullptr);
    EXPECT_EQ(added[0]->xdoc()->kind, 3);
    EXPECT_EQ(added[0]->filePath, "ZodoverBackup");
    EXPECT_TRUE(ferrotest::isMapped(*added[0]));
    EXPECT_EQ(w->filePath, (m_folder / "first.X7U").string()) << "the first window keeps its file";
    EXPECT_EQ(w->xdoc()->kind, 1);
    closeAll(added);

    // The New menu pops up at the pointer; its "MODX User File" entry opens
    // a window on a new MODX user document.
    bool popped = false;
    apptest::pollOnGuiThread([&] {
        GtkWidget* menu = ui::NativeMenuWidget(*w->m_new_menu);
        if (!menu || !gtk_widget_get_mapped(menu))
            return false;
        popped = true;
        ferrotest::activateMenuItem(menu, "MODX User File");
        return true;
    });
    w->onCommand(Cmd::New);
    EXPECT_TRUE(popped);
    added = otherWindows(before);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_NE(added[0]->xdoc(), nullptr);
    EXPECT_EQ(added[0]->xdoc()->kind, 5);
    EXPECT_EQ(added[0]->xdoc()->model, "MODX2");
    closeAll(added);
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinFiles, UserAndLibraryExportsFollowTheModelFamily)
{
    qv::ScopedRecordingMessageBoxes boxes;
    perftest::ScriptedBoxes dialogs;
    auto w = openUserFile("Song.X7U");
    ASSERT_TRUE(w);
    const std::string path = w->filePath;
    const std::string title = w->windowTitle();
    struct Row
    {
        int id;
        const char* model;
        const char* extension;
        const char* title;
    };
    const Row rows[] = {
        {Cmd::ExportUserFile, "MODX2", "X8U", "Export User File"},
        {Cmd::ExportUserFile, "ZodoverM2", "X8U", "Export User File"},
        {Cmd::ExportUserFile, "Zodover3", "X7U", "Export User File"},
        {Cmd::ExportLibraryFile, "Zodover1", "X7L", "Export Library File"},
        {Cmd::ExportLibraryFile, "MODX1", "X8L", "Export Library File"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " " + row.model);
        w->xdoc()->model = row.model;
        // Zodover M documents are read for import only: their exports end
        // in the document's own refusal.
        const bool writable = !XS_Document::IsModelZodoverM(row.model);
        {
            // Cancelled: nothing written, nothing changed.
            ScriptedSavePanel panel;
            const std::vector<std::string> files = filesIn(m_folder);
            w->onCommand(row.id);
            ASSERT_EQ(panel.requests.size(), 1u);
            EXPECT_EQ(panel.requests[0].title, row.title);
            EXPECT_EQ(std::filesystem::path(panel.requests[0].path).stem(), "Song") << "the file's title is proposed";
            EXPECT_NE(panel.requests[0].filter.find(std::string("*.") + row.extension), std::string::npos)
                << panel.requests[0].filter;
            EXPECT_EQ(std::count(panel.requests[0].filter.begin(), panel.requests[0].filter.end(), '*'), 1)
                << panel.requests[0].filter;
            EXPECT_EQ(filesIn(m_folder), files);
        }
        if (writable) {
            ScriptedSavePanel panel;
            const std::string target = (m_folder / (std::string("out.") + row.extension)).string();
            panel.answers = {target};
            dialogs.asked.clear();
            w->onCommand(row.id);
            EXPECT_TRUE(std::filesystem::exists(target));
            for (const auto& box : boxes.boxes())
                ADD_FAILURE() << box.text;
            EXPECT_EQ(dialogs.asked, std::vector<std::string>{"1 File saved\n" + target});
            std::filesystem::remove(target);
        }
        EXPECT_EQ(w->filePath, path);
        EXPECT_EQ(w->windowTitle(), title);
        EXPECT_FALSE(w->isDocumentModified());
    }
    ferrotest::closeWindow(w);
}

// Save As with a name ending in the extension of another type of the family:
// a user file is written as a library file of its model (the window keeps
// its file); a backup cannot be one and says so, writing nothing.
TEST_F(FerrowinFiles, SaveAsUnderAnotherTypesExtensionExportsOrRefuses)
{
    qv::ScopedRecordingMessageBoxes boxes;
    perftest::ScriptedBoxes dialogs;
    const std::pair<std::string, std::string> copies[] = {{"Song.X7U", "lib.X7L"}, {"Song.X8U", "lib.X8L"}};
    for (const auto& [file, copy] : copies) {
        SCOPED_TRACE(file + " as " + copy);
        auto user = openUserFile(file);
        ASSERT_TRUE(user);
        const std::string model = user->xdoc()->model;
        std::vector<std::string> files = filesIn(m_folder);
        files.push_back(copy);
        std::sort(files.begin(), files.end());
        {
            ScriptedSavePanel panel;
            panel.answers = {(m_folder / copy).string()};
            EXPECT_TRUE(user->saveAs());
        }
        EXPECT_EQ(filesIn(m_folder), files);
        EXPECT_EQ(user->filePath, (m_folder / file).string());
        EXPECT_TRUE(user->xdoc()->isUser());
        EXPECT_TRUE(boxes.boxes().empty());
        ferrotest::closeWindow(user);

        // The copy reads back as a library file of the same model holding
        // the user file's waveform.
        X7_Document written;
        ASSERT_TRUE(written.fromFile((m_folder / copy).string())) << written.status;
        EXPECT_TRUE(written.isLibrary());
        EXPECT_EQ(written.model, model);
        std::vector<std::string> waves;
        for (const XS_Bank<XS_Wave>* bank : written.waves)
            for (const XS_Wave* wave : bank->items)
                if (wave->hasData())
                    waves.push_back(wave->name());
        EXPECT_EQ(waves, std::vector<std::string>{"Kick"});
    }

    // The exports take a name typed with a third type's extension the same
    // way: a library copy is written, a backup refused.
    {
        auto user = openUserFile("Song.X7U");
        ASSERT_TRUE(user);
        std::vector<std::string> files = filesIn(m_folder);
        files.push_back("copy.X7L");
        std::sort(files.begin(), files.end());
        ScriptedSavePanel panel;
        panel.answers = {(m_folder / "copy.X7L").string(), (m_folder / "all.X7A").string()};
        user->onCommand(Cmd::ExportUserFile);
        EXPECT_EQ(filesIn(m_folder), files);
        X7_Document copy;
        ASSERT_TRUE(copy.fromFile((m_folder / "copy.X7L").string())) << copy.status;
        EXPECT_TRUE(copy.isLibrary());
        EXPECT_TRUE(boxes.boxes().empty());
        user->onCommand(Cmd::ExportLibraryFile);
        EXPECT_EQ(filesIn(m_folder), files);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text,
                  "Cannot save file\n\nall.X7A\n\nThis document cannot be written as Zodover Backup Files.");
        EXPECT_EQ(user->filePath, (m_folder / "Song.X7U").string());
        boxes.clear();
        ferrotest::closeWindow(user);
    }

    const std::filesystem::path backup = m_folder / "All.X7A";
    ASSERT_FALSE(ferrotest::makeUserFile(backup, {"Pad"}).empty());
    auto w = ferrotest::showFileWindow(backup);
    ASSERT_TRUE(w);
    const std::vector<std::string> before = filesIn(m_folder);
    {
        ScriptedSavePanel panel;
        panel.answers = {(m_folder / "l1.X7L").string()};
        EXPECT_FALSE(w->saveAs());
    }
    EXPECT_EQ(filesIn(m_folder), before);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "Cannot save file\n\nl1.X7L\n\nThis document cannot be written as Zodover Library Files.");
    EXPECT_EQ(w->filePath, backup.string());
    ferrotest::closeWindow(w);
}

// Save As, and the exports, with a name whose extension names a file kind
// the window's document cannot be written as: one box says so and nothing
// is written, the window staying on its file. The Zodover M kinds are read
// for import only and the Connect kinds never opened, so they are refused
// as the other family's kinds and the backup are; the window's own kind and
// its user or library copy are written. A name that is only such an
// extension (".Y2U") is refused as "r3.Y2U" is; one that is only the
// extension of a kind it is written as (".X8U"), or only a point, has no
// name to write under and is refused as such: a file so named would be
// hidden and never open again.
TEST_F(FerrowinFiles, SaveAsUnderAKindTheDocumentCannotBeWrittenAsIsRefused)
{
    qv::ScopedRecordingMessageBoxes boxes;
    perftest::ScriptedBoxes dialogs;
    struct Row
    {
        const char* file; // the window's
        int command;
        const char* typed;
        const char* refused; // the type the box names; null: written
        const char* why = nullptr; // otherwise the reason the box gives
    };
    const char* noName = "Type a name before the extension.";
    const Row rows[] = {
        {"Song.X8U", Cmd::SaveAs, "r3.Y2U", "Zodover M User Files"},
        {"Song.X8U", Cmd::SaveAs, "r3.Y2L", "Zodover M Library Files"},
        {"Song.X8U", Cmd::SaveAs, "r3.y2u", "Zodover M User Files"},
        {"Song.X8U", Cmd::SaveAs, "r3.X8B", "Zodover Connect Files"},
        {"Song.X8U", Cmd::SaveAs, "r3.X7B", "Zodover Connect Files"},
        {"Song.X8U", Cmd::SaveAs, "r3.X7U", "Zodover User Files"},
        {"Song.X8U", Cmd::SaveAs, "r3.X7L", "Zodover Library Files"},
        {"Song.X8U", Cmd::SaveAs, "r3.X8A", "MODX Backup Files"},
        {"Song.X8U", Cmd::ExportLibraryFile, "r4.Y2L", "Zodover M Library Files"},
        {"Song.X8U", Cmd::ExportLibraryFile, "r4.X8B", "Zodover Connect Files"},
        {"Song.X8U", Cmd::SaveAs, "r3.X8L", nullptr},
        {"Song.X8U", Cmd::SaveAs, "r3.X8U", nullptr},
        {"Song.X7U", Cmd::SaveAs, "r5.Y2U", "Zodover M User Files"},
        {"Song.X7U", Cmd::SaveAs, "r5.X7B", "Zodover Connect Files"},
        {"Song.X7U", Cmd::SaveAs, "r5.X8U", "MODX User Files"},
        {"Song.X7U", Cmd::SaveAs, "r5.X7U", nullptr},
        {"Song.X8U", Cmd::SaveAs, ".Y2U", "Zodover M User Files"},
        {"Song.X8U", Cmd::SaveAs, ".y2l", "Zodover M Library Files"},
        {"Song.X8U", Cmd::SaveAs, ".X8B", "Zodover Connect Files"},
        {"Song.X8U", Cmd::SaveAs, ".X7U", "Zodover User Files"},
        {"Song.X8U", Cmd::SaveAs, ".x8a", "MODX Backup Files"},
        {"Song.X8U", Cmd::ExportLibraryFile, ".Y2L", "Zodover M Library Files"},
        {"Song.X8U", Cmd::ExportLibraryFile, ".X7B", "Zodover Connect Files"},
        {"Song.X8U", Cmd::ExportLibraryFile, ".X8U", nullptr, noName},
        {"Song.X8U", Cmd::SaveAs, ".X8U", nullptr, noName},
        {"Song.X8U", Cmd::SaveAs, ".x8u", nullptr, noName},
        {"Song.X8U", Cmd::SaveAs, ".X8L", nullptr, noName},
        {"Song.X8U", Cmd::ExportLibraryFile, ".X8L", nullptr, noName},
        {"Song.X8U", Cmd::SaveAs, ".", nullptr, noName},
    };
    std::unique_ptr<Ferrowin> w;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.command) + " " + row.typed);
        if (!w || std::filesystem::path(w->filePath).filename() != row.file) {
            if (w)
                ferrotest::closeWindow(w);
            w = openUserFile(row.file);
            ASSERT_TRUE(w);
        }
        const std::string path = w->filePath;
        const std::string title = w->windowTitle();
        const std::vector<std::string> files = filesIn(m_folder);
        const std::filesystem::path target = m_folder / row.typed;
        boxes.clear();
        {
            ScriptedSavePanel panel;
            panel.answers = {target.string()};
            w->onCommand(row.command);
            EXPECT_EQ(panel.requests.size(), 1u);
        }
        if (row.refused || row.why) {
            EXPECT_EQ(filesIn(m_folder), files) << "nothing written";
            const std::string why =
                row.why ? std::string(row.why) : std::string("This document cannot be written as ") + row.refused + ".";
            const std::vector<std::string> expected{std::string("Cannot save file\n\n") + row.typed + "\n\n" + why};
            std::vector<std::string> shown;
            for (const auto& box : boxes.boxes())
                shown.push_back(box.text);
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(w->filePath, path);
            EXPECT_EQ(w->windowTitle(), title);
        } else {
            for (const auto& box : boxes.boxes())
                ADD_FAILURE() << box.text;
            X7_Document written;
            ASSERT_TRUE(written.fromFile(target.string())) << written.status;
            EXPECT_EQ(written.kind, XS_Document::TypeOfFilename(row.typed));
        }
    }
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinFiles, PatchNameExportsProposeTheFamilyName)
{
    qv::ScopedRecordingMessageBoxes boxes;
    perftest::ScriptedBoxes dialogs;
    auto w = openUserFile("Names.X7U");
    ASSERT_TRUE(w);
    struct Row
    {
        int id;
        const char* model;
        const char* name;
        const char* filter;
        std::vector<std::string> written;
    };
    const Row rows[] = {
        {Cmd::ExportForCubase, "MODX1", "MODX", "Patch Script Files (*.txt)", {"out.txt"}},
        {Cmd::ExportForCakewalk, "Zodover2", "Zodover", "Instrument Definition Files (*.ins)", {"out.ins"}},
        {Cmd::ExportForDigitalPerformer, "ZodoverM2", "Zodover M", "Midnam Files (*.midnam)", {"out.midnam"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        w->xdoc()->model = row.model;
        const std::vector<std::string> files = filesIn(m_folder);
        {
            ScriptedSavePanel panel;
            w->onCommand(row.id);
            ASSERT_EQ(panel.requests.size(), 1u);
            EXPECT_EQ(panel.requests[0].title, "Save");
            EXPECT_EQ(std::filesystem::path(panel.requests[0].path).stem(), row.name);
            EXPECT_EQ(panel.requests[0].filter, row.filter);
            EXPECT_EQ(filesIn(m_folder), files) << "cancelled: nothing written";
        }
        const std::filesystem::path out = home().path() / "out";
        std::filesystem::create_directories(out);
        dialogs.asked.clear();
        {
            ScriptedSavePanel panel;
            panel.answers = {(out / row.written[0]).string()};
            w->onCommand(row.id);
        }
        std::vector<std::string> got = filesIn(out);
        std::string saved = "1 File saved\n" + (out / row.written[0]).string();
        if (row.id == Cmd::ExportForDigitalPerformer) {
            ASSERT_EQ(got.size(), 2u) << "the device file beside the MIDNAM document";
            EXPECT_EQ(std::filesystem::path(got[0]).extension(), ".middev");
            saved = "2 Files saved\n" + (out / row.written[0]).string() + "\n" + (out / got[0]).string();
            got.erase(got.begin());
        }
        EXPECT_EQ(got, row.written);
        for (const auto& box : boxes.boxes())
            ADD_FAILURE() << box.text;
        EXPECT_EQ(dialogs.asked, std::vector<std::string>{saved});
        std::filesystem::remove_all(out);
        EXPECT_FALSE(w->isDocumentModified());
    }
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinFiles, CommandsThatReadTheDocumentDoNothingWithoutOne)
{
    qv::ScopedRecordingMessageBoxes boxes;
    perftest::ScriptedBoxes dialogs;
    ScriptedSavePanel panel;
    panel.answers = {(m_folder / "never.X7U").string()};
    auto w = std::make_unique<Ferrowin>();
    ASSERT_EQ(w->document(), nullptr);
    const std::vector<bool> pasteStates{w->command(Cmd::PerfPaste)->isEnabled(),
                                        w->command(Cmd::WavePaste)->isEnabled(),
                                        w->command(Cmd::KeybankPaste)->isEnabled()};
    for (int id : {Cmd::ExportUserFile, Cmd::ExportLibraryFile, Cmd::ExportForCubase, Cmd::ExportForCakewalk,
        Cmd::ExportForDigitalPerformer, Cmd::PerfCopy, Cmd::WaveCopy, Cmd::KeybankCopy, Cmd::ArpCopy, Cmd::CurveCopy,
        Cmd::LiveCopy})
        app().postCommand(*w, id);
    pumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(panel.requests.empty());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(filesIn(m_folder).empty());
    EXPECT_EQ(pasteStates, (std::vector<bool>{w->command(Cmd::PerfPaste)->isEnabled(),
                                           w->command(Cmd::WavePaste)->isEnabled(),
                                              w->command(Cmd::KeybankPaste)->isEnabled()}));
    // Never shown: closing would leave it alive; it goes at once.
    w.reset();
}

// After Save As under a new name (which rebuilds the Recent Files menu), the
// menu items follow their commands, also changes reported from a worker
// thread; and a window deleted while such a change still waits in the task
// queue (GTK has taken its menu items down with it) is left without any
// change reaching an item that is gone.
TEST_F(FerrowinFiles, MenuItemsFollowTheirCommandsAfterSaveAsAndUntilTheWindowIsGone)
{
    perftest::ScriptedBoxes dialogs;
    auto w = openUserFile("Song.X7U");
    ASSERT_TRUE(w);
    GtkWidget* bar = ui::NativeMenuWidget(*w->menu());
    const std::string renamed = saveAsFromMenu(*w, "Renamed.X7U");
    ASSERT_FALSE(renamed.empty()) << "saved as Renamed.X7U";
    EXPECT_EQ(w->mruFileAt(0), renamed);
    EXPECT_EQ(w->mruFileAt(1), (m_folder / "Song.X7U").string());

    // The File menu's Save item follows its command, changed on the GUI
    // thread and from a worker.
    ui::Command* save = w->command(Cmd::Save);
    auto saveItem = [&] {
        GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(ferrotest::menuItemLabeled(bar, "_File")));
        return file ? ferrotest::menuItemLabeled(file, "_Save") : nullptr;
    };
    ASSERT_NE(saveItem(), nullptr);
    for (const bool worker : {false, true}) {
        const bool enabled = !save->isEnabled();
        if (worker)
            std::thread([&] { save->setEnabled(enabled); }).join();
        else
            save->setEnabled(enabled);
        EXPECT_TRUE(pumpUntil([&] { return saveItem() && gtk_widget_get_sensitive(saveItem()) == enabled; }, 5s))
            << (worker ? "from a worker" : "on the GUI thread");
    }

    // A change from a worker still queued as the window is deleted.
    const bool enabled = !save->isEnabled();
    std::thread([&] { save->setEnabled(enabled); }).join();
    w.reset();
    CoreApp::runPendingTasks();
}

// A window's File menu opens at a click on its title just as the window
// becomes active again (after a file saved under a new name, another window
// in front meanwhile), and its New entry opens a window of its own.
TEST_F(FerrowinFiles, FileMenuOpensInAWindowActivatedAgainAfterSaveAs)
{
    perftest::ScriptedBoxes dialogs;
    auto w = openUserFile("Song.X7U");
    ASSERT_TRUE(w);
    GtkWidget* bar = ui::NativeMenuWidget(*w->menu());
    const std::string renamed = saveAsFromMenu(*w, "Renamed.X7U");
    ASSERT_FALSE(renamed.empty()) << "saved as Renamed.X7U";
    auto other = openUserFile("Other.X7U");
    ASSERT_TRUE(other);
    // Beside the first window, not over its menu bar.
    ferrotest::xdotool({"windowmove", "--sync", ferrotest::xidOf(*other), "900", "500"});
    ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*other)});
    ASSERT_TRUE(pumpUntil([&] { return other->isWindowActivated() && !w->isWindowActivated(); }, 5s));

    const std::vector<DocumentWindow*> before = DocumentWindow::m_windows;
    std::string miss;
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(bar, {"_File", "New", "Zodover User File"}, true, &miss)) << miss;
    std::vector<Ferrowin*> added;
    EXPECT_TRUE(pumpUntil(
        [&] {
            added = otherWindows(before);
            return added.size() == 1 && added[0]->xdoc() && ferrotest::isMapped(*added[0]);
        },
        10s));
    if (!added.empty() && added[0]->xdoc()) {
        EXPECT_TRUE(added[0]->xdoc()->isUser());
    }
    EXPECT_EQ(w->filePath, renamed);
    closeAll(added);
    ferrotest::closeWindow(other);
    ferrotest::closeWindow(w);
}

namespace {

// A PCM WAV file of 44,100 frames (an odd count, not a multiple of 16) of a
// sine with a little noise, 16 or 24 bits, mono or stereo, with a forward
// loop when loopEnd > 0.
std::vector<uint8_t> oddWav(int channels, int bits, uint32_t loopStart = 0, uint32_t loopEndInclusive = 0)
{
    constexpr int kFrames = 44100;
    const int width = bits / 8;
    testsupport::Bytes fmt;
    fmt.le16(1).le16(uint16_t(channels)).le32(44100).le32(uint32_t(44100 * width * channels))
        .le16(uint16_t(width * channels)).le16(uint16_t(bits));
    testsupport::Bytes data;
    uint32_t noise = 12345;
    const double full = bits == 24 ? 8388607.0 : 32767.0;
    for (int i = 0; i < kFrames; ++i)
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1103515245u + 12345u;
            const double v = 0.6 * std::sin(2 * M_PI * 331 * i / 44100.0 + c) + 0.01 * double(noise >> 16) / 65536.0;
            data.le(uint64_t(int64_t(std::lround(v * full))), width);
        }
    std::vector<fixtures::Chunk> chunks{fixtures::chunk("fmt ", fmt.data()), fixtures::chunk("data", data.data())};
    if (loopEndInclusive > 0)
        chunks.push_back(fixtures::smplChunk(60, loopStart, loopEndInclusive));
    return fixtures::riff("WAVE", chunks);
}

// The bytes of a WAV file's chunk (empty when missing).
std::string wavChunkOf(const std::filesystem::path& file, const std::string& id)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, id) == 0)
            return bytes.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

} // namespace

// ---- What the commands say when they end ---------------------------------------------------

namespace {

// The files under a folder, with their paths, in name order.
std::vector<std::string> pathsUnder(const std::filesystem::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// WAV files of an odd length, imported as a waveform and as keybanks of it,
// come back sample for sample through every export of keybank audio: Export
// Keybanks, Export Waveforms and Export File Waveforms, each chosen from the
// menu bar. The 24-bit files come back as the 16 bits the import keeps, and
// the loop stays where the file had it.
TEST_F(FerrowinFiles, ImportedWavFilesExportSampleForSample)
{
    struct Source
    {
        const char* name;
        int channels;
        int bits;
    };
    // In name order: the import takes a folder's files so.
    const Source sources[] = {{"Mono16", 1, 16}, {"Mono24", 1, 24}, {"Stereo16", 2, 16}, {"Stereo24", 2, 24}};
    std::vector<std::string> paths;
    std::vector<std::string> expected; // interleaved 16-bit frames, keybank by keybank
    for (const Source& s : sources) {
        const std::filesystem::path path = m_folder / (std::string(s.name) + ".wav");
        const std::vector<uint8_t> bytes = s.bits == 16 && s.channels == 1 ? oddWav(1, 16, 1000, 40999)
                                                                           : oddWav(s.channels, s.bits);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        paths.push_back(path.string());
        if (s.bits == 16) {
            expected.push_back(wavChunkOf(path, "data"));
        } else {
            // What the import keeps of a 24-bit file: its own 16-bit reading.
            Sample read;
            ASSERT_TRUE(read.fromFile(path.string()));
            ASSERT_EQ(read.audio.bits, 16);
            const Buffer frames = read.audio.toInterleaved();
            expected.emplace_back(frames.begin(), frames.end());
        }
    }

    std::vector<std::string> folders;
    FilePanels panels;
    std::vector<qv::vector<std::string>> toOpen{{paths[0]}, {paths[1], paths[2], paths[3]}};
    panels.openMany = [&](WindowId, std::string_view, const std::string&, std::string_view) {
        qv::vector<std::string> next;
        if (!toOpen.empty()) {
            next = toOpen.front();
            toOpen.erase(toOpen.begin());
        }
        return next;
    };
    panels.dir = [&](WindowId, std::string_view, const std::string&) {
        const std::filesystem::path out = m_folder / ("out" + std::to_string(folders.size()));
        std::filesystem::create_directories(out);
        folders.push_back(out.string());
        return out.string();
    };
    const FilePanels oldPanels = SetFilePanels(panels);
    perftest::ScriptedBoxes boxes;
    // The file-name dialog after the keybank import: skipped with its button.
    struct Skip
    {
        bool ran = false;
        bool clicked = false;
    } skip;
    const guint skipper = g_timeout_add(
        100,
        +[](gpointer data) -> gboolean {
            Application* app = Application::instance();
            auto* dialog = app ? dynamic_cast<SampleImportDlg*>(ui::Window::getWindow(app->activeDialogId())) : nullptr;
            if (!dialog || !ferrotest::isMapped(*dialog))
                return G_SOURCE_CONTINUE;
            auto& s = *static_cast<Skip*>(data);
            s.ran = true;
            ferrotest::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
            const ui::Button* button = dialog->getButton(ui::ResultCancel);
            const ui::Point p = button->toScreen(ui::Point{button->rect().width / 2, button->rect().height / 2});
            s.clicked = ferrotest::xdotool({"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y)), "click", "1"});
            return G_SOURCE_REMOVE;
        },
        &skip);

    auto w = ferrotest::shownWindow<Ferrowin>(1);
    GtkWidget* bar = ui::NativeMenuWidget(*w->menu());
    WaveListView& waves = *w->waveList->native();
    KeybankListView& keybanks = *w->keybankList->native();
    auto keybankCount = [&] {
        const XS_Wave* wave = waves.bank() ? waves.bank()->items[0] : nullptr;
        return wave && wave->hasData() ? int(wave->data.keybanks.size()) : 0;
    };
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(bar, {"_File", "Import _Waveforms..."}));
    ASSERT_TRUE(pumpUntil([&] { return keybankCount() == 1; }, 20s)) << "the waveform was not imported";
    const auto [wx, wy] = ferrotest::cellCentre(waves, 0, 1);
    ferrotest::xdotool({"mousemove", std::to_string(wx), std::to_string(wy), "click", "1"});
    ASSERT_TRUE(pumpUntil([&] { return waves.curSel() == 0 && keybanks.rows() == 1; }, testsupport::kEventLimit));
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(bar, {"_Edit", "Keybank", "Import _Keybanks..."}));
    const bool imported = pumpUntil(
        [&] { return skip.ran && keybankCount() == 4 && !Application::instance()->activeDialogId(); }, 30s);
    if (!skip.ran)
        g_source_remove(skipper);
    EXPECT_TRUE(skip.clicked) << "Skip was not clicked in the names dialog";
    ASSERT_TRUE(imported) << "the keybanks were not imported";
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(keybanks.selectedRows().size(), 3u) << "the imported keybanks are selected";

    // Each export into a folder of its own; the files found by their
    // keybank numbers.
    const struct
    {
        std::vector<std::string> menu;
        std::vector<int> keybankNumbers;
    } exports[] = {{{"_Edit", "Keybank", "E_xport Keybanks..."}, {2, 3, 4}},
                   {{"_Edit", "Waveform", "Export Waveforms..."}, {1, 2, 3, 4}},
                   {{"_File", "_Export File Waveforms..."}, {1, 2, 3, 4}}};
    for (const auto& e : exports) {
        SCOPED_TRACE(e.menu.back());
        const size_t before = folders.size();
        const size_t boxesBefore = boxes.asked.size();
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(bar, e.menu));
        // The summary box ends each export.
        ASSERT_TRUE(pumpUntil([&] { return boxes.asked.size() > boxesBefore; }, 20s)) << "no summary";
        ASSERT_EQ(folders.size(), before + 1);
        std::map<int, std::filesystem::path> written;
        for (const auto& f : std::filesystem::recursive_directory_iterator(folders.back()))
            if (f.path().extension() == ".wav") {
                const std::string name = f.path().stem().string();
                const size_t hash = name.find(" #");
                if (hash != std::string::npos)
                    written[std::stoi(name.substr(hash + 2))] = f.path();
            }
        std::vector<int> numbers;
        for (const auto& [number, file] : written)
            numbers.push_back(number);
        EXPECT_EQ(numbers, e.keybankNumbers);
        for (const auto& [number, file] : written) {
            SCOPED_TRACE(file.filename().string());
            const Source& s = sources[size_t(number - 1)];
            const std::string fmt = wavChunkOf(file, "fmt ");
            ASSERT_GE(fmt.size(), 16u);
            EXPECT_EQ(int(uint8_t(fmt[2])), s.channels);
            EXPECT_EQ(int(uint8_t(fmt[14])), 16);
            const std::string data = wavChunkOf(file, "data");
            const std::string& want = expected[size_t(number - 1)];
            EXPECT_EQ(data.size(), want.size()) << "frames written: " << data.size() / (2 * s.channels);
            EXPECT_TRUE(data == want) << "the samples differ";
            if (number == 1) {
                // The loop of the file: start 1000, end 40999 as stored.
                const std::string smpl = wavChunkOf(file, "smpl");
                uint32_t start = 0, end = 0;
                if (smpl.size() >= 60) {
                    std::memcpy(&start, smpl.data() + 44, 4);
                    std::memcpy(&end, smpl.data() + 48, 4);
                }
                EXPECT_EQ(start, 1000u);
                EXPECT_EQ(end, 40999u);
            }
        }
    }
    SetFilePanels(oldPanels);
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}

// Every export chosen from the menu bar, its file or folder typed into the
// chooser, ends in one notice in the words of Export Keybanks: what was
// saved over where it went.
TEST_F(FerrowinFiles, EveryExportEndsSayingWhatItSavedAndWhere)
{
    auto w = openUserFile("Song.X7U");
    ASSERT_TRUE(w);
    GtkWidget* bar = ui::NativeMenuWidget(*w->menu());
    const std::filesystem::path out = home().path() / "out";
    struct Case
    {
        std::vector<std::string> menu;
        std::string typed;   // under `out`: a file, or a folder made first
        bool folder;
        std::string heading; // of the notice; its body lists what was written
    };
    const Case cases[] = {
        {{"_File", "Export Library File..."}, "Song.X7L", false, "1 File saved"},
        {{"_File", "Export _File Catalog..."}, "catalog.txt", false, "1 File saved"},
        {{"_File", "Export for DAW", "Export for Cubase..."}, "names.txt", false, "1 File saved"},
        {{"_File", "Export for DAW", "Export for Cakewalk..."}, "names.ins", false, "1 File saved"},
        {{"_File", "Export for DAW", "Export for Digital Performer..."}, "names.midnam", false, "2 Files saved"},
        {{"_File", "_Export File Waveforms..."}, "waves", true, "1 Waveform saved"},
        {{"_Edit", "Keybank", "E_xport Keybanks..."}, "keybanks", true, "1 Keybank saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu.back());
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(c.folder ? out / c.typed : out);
        ferrotest::AnsweredBoxes boxes;
        ferrotest::ChooserScript chooser(ferrotest::typed(out / c.typed));
        std::string miss;
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(bar, c.menu, true, &miss)) << miss;
        const bool ended = pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 30s);
        EXPECT_TRUE(chooser.typed) << "the path was typed into the chooser";
        const std::vector<std::string> written = pathsUnder(out);
        EXPECT_FALSE(written.empty()) << "nothing written";
        EXPECT_TRUE(ended) << "no notice";
        if (written.empty() || !ended)
            continue;
        ASSERT_EQ(boxes.shown.size(), 1u) << boxes.texts().front();
        EXPECT_EQ(boxes.shown[0].heading, c.heading);
        if (c.folder) {
            // The folder the export made for the file's waveforms.
            const std::filesystem::path made = boxes.shown[0].body;
            EXPECT_EQ(made.parent_path(), out / c.typed) << boxes.shown[0].body;
            EXPECT_EQ(written.front().rfind(made.string() + "/", 0), 0u) << written.front();
        } else {
            std::vector<std::string> listed;
            std::stringstream lines(boxes.shown[0].body);
            for (std::string line; std::getline(lines, line);)
                listed.push_back(line);
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, written);
        }
    }
    EXPECT_EQ(w->filePath, (m_folder / "Song.X7U").string());
    ferrotest::closeWindow(w);
}

// Every export chosen from the menu bar into a place that takes no files,
// its file or folder typed into the chooser, says why in its one box: the
// read-only disk (a folder that the user may not write to where no disk can
// be mounted), under the path it could not make.
TEST_F(FerrowinFiles, AnExportThatCannotWriteSaysWhy)
{
    const std::filesystem::path out = home().path() / "out";
    std::filesystem::create_directories(out);
    // Takes back the disk or the folder's permissions, also when a step fails.
    struct Place
    {
        std::filesystem::path folder;
        bool mounted = false;
        ~Place()
        {
            if (mounted)
                ::umount2(folder.c_str(), MNT_DETACH);
            ::chmod(folder.c_str(), 0755);
        }
    } place{out};
    std::string why = "The disk is read-only";
    place.mounted = ::mount("tmpfs", out.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    if (!place.mounted) {
        ::chmod(out.c_str(), 0555);
        if (::access(out.c_str(), W_OK) == 0)
            GTEST_SKIP() << "no read-only disk could be mounted, and permissions do not bind this user";
        why = "No permission to write there";
    }
    auto w = openUserFile("Song.X7U");
    ASSERT_TRUE(w);
    GtkWidget* bar = ui::NativeMenuWidget(*w->menu());
    struct Case
    {
        std::vector<std::string> menu;
        std::string typed;   // under `out`, "" for `out` itself
        std::string shown;   // the path the box names
    };
    const Case cases[] = {
        {{"_File", "Export _File Catalog..."}, "catalog.txt", (out / "catalog.txt").string()},
        {{"_File", "Export for DAW", "Export for Cubase..."}, "names.txt", (out / "names.txt").string()},
        {{"_File", "_Export File Waveforms..."}, "", (out / "Song").string()},
        {{"_Edit", "Keybank", "E_xport Keybanks..."}, "", (out / "1 Kick").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu.back());
        ferrotest::AnsweredBoxes boxes;
        ferrotest::ChooserScript chooser(ferrotest::typed(c.typed.empty() ? out : out / c.typed));
        std::string miss;
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(bar, c.menu, true, &miss)) << miss;
        const bool ended = pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 30s);
        EXPECT_TRUE(chooser.typed) << "the path was typed into the chooser";
        ASSERT_TRUE(ended) << "no box";
        pumpUntil([] { return false; }, 300ms);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Cannot save file\n" + c.shown + "\n\n" + why});
        EXPECT_TRUE(pathsUnder(out).empty());
    }
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}

// Send to Live Sets of one performance gives all eight live sets of the
// bank their defaults and fills a slot of the first: the catalogue then
// lists the one live set in use, as many as the summary line counts.
TEST_F(FerrowinFiles, TheCatalogueListsTheLiveSetsInUseAsTheSummaryCounts)
{
    const std::filesystem::path file = m_folder / "Live.X7U";
    {
        perftest::ResourceFolder templates;
        X7_Document doc;
        doc.newDocument(1);
        perftest::makePerf(doc, 1, 0, "Drums", {});
        ASSERT_TRUE(doc.toFile(file.string()));
    }
    auto w = ferrotest::showFileWindow(file);
    ASSERT_TRUE(w);
    GtkWidget* bar = ui::NativeMenuWidget(*w->menu());
    w->pageTabs->selectTabId(XView::PerfPageId);
    w->perfList->native()->setCurSel(0, {});
    w->perfList->native()->flushSelectionChanged();
    pumpUntil([] { return false; }, 300ms);
    std::string miss;
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(bar, {"_Edit", "Performance", "_Send to Live Sets"}, true, &miss)) << miss;
    ASSERT_TRUE(pumpUntil([&] { return w->xdoc()->lives[0]->items[7]->hasData(); }, 10s)) << "nothing sent";
    pumpUntil([] { return false; }, 300ms);
    const std::string info = w->fileInfo();
    EXPECT_NE(info.find("Live Sets: 1"), std::string::npos) << info;

    const std::filesystem::path catalog = m_folder / "catalog.txt";
    {
        ferrotest::AnsweredBoxes boxes;
        ferrotest::ChooserScript chooser(ferrotest::typed(catalog));
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(bar, {"_File", "Export _File Catalog..."}, true, &miss)) << miss;
        EXPECT_TRUE(pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 20s));
        EXPECT_TRUE(chooser.typed);
    }
    const std::string text = testsupport::readText(catalog);
    const size_t from = text.find("LIVE SETS\n\n");
    const size_t to = text.find("PERFORMANCES");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << text;
    EXPECT_EQ(text.substr(from, to - from), "LIVE SETS\n\nUSER\n\n001 Live Set 1\n\n");
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}

// Save As from a user file with a library file's name writes a library copy
// and says so, and where: the window stays on the user file.
TEST_F(FerrowinFiles, SaveAsALibraryNameSaysWhereTheLibraryCopyWent)
{
    auto w = openUserFile("Song.X7U");
    ASSERT_TRUE(w);
    const std::filesystem::path copy = m_folder / "lib.X7L";
    ferrotest::AnsweredBoxes boxes;
    ferrotest::ChooserScript chooser(ferrotest::typed(copy));
    std::string miss;
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_File", "Save _As..."}, true, &miss))
        << miss;
    const bool ended = pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 20s);
    EXPECT_TRUE(chooser.typed);
    ASSERT_TRUE(std::filesystem::exists(copy));
    X7_Document written;
    ASSERT_TRUE(written.fromFile(copy.string()));
    EXPECT_TRUE(written.isLibrary());
    ASSERT_TRUE(ended) << "no word of the copy";
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"Library copy saved\n" + copy.string() + "\n\nThis window still shows Song.X7U."});
    EXPECT_EQ(w->filePath, (m_folder / "Song.X7U").string());
    EXPECT_EQ(w->windowTitle(), "Song.X7U");
    ferrotest::closeWindow(w);
}

// Save As from a MODX file with a Zodover M file's name, typed into the
// chooser, says the document cannot be written as one and writes nothing:
// the window stays on its file.
TEST_F(FerrowinFiles, SaveAsAZodoverMNameIsRefused)
{
    auto w = openUserFile("Song.X8U");
    ASSERT_TRUE(w);
    const std::vector<std::string> files = filesIn(m_folder);
    ferrotest::AnsweredBoxes boxes;
    ferrotest::ChooserScript chooser(ferrotest::typed(m_folder / "r3.Y2U"));
    std::string miss;
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_File", "Save _As..."}, true, &miss))
        << miss;
    const bool ended = pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 20s);
    EXPECT_TRUE(chooser.typed);
    EXPECT_TRUE(ended) << "no word of the refusal";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Cannot save file\nr3.Y2U\n\n"
                                                      "This document cannot be written as Zodover M User Files."});
    EXPECT_EQ(filesIn(m_folder), files);
    EXPECT_EQ(w->filePath, (m_folder / "Song.X8U").string());
    EXPECT_EQ(w->windowTitle(), "Song.X8U");
    EXPECT_FALSE(w->isDocumentModified());
    ferrotest::closeWindow(w);
}

// Save As and the user and library exports, answered in the chooser with a
// name whose extension is of no file kind ("r5-out.bin"): the kind's
// extension is added, so that what is written opens again; a name that ends
// in a point ("r8.") gets it after that point ("r8.X7L"). Each file is then
// opened with File > Open through the chooser, and opens.
TEST_F(FerrowinFiles, ANameOfNoKindGetsTheKindsExtensionAndOpensAgain)
{
    ASSERT_FALSE(ferrotest::makeUserFile(m_folder / "Song.X7U", {"Kick"}).empty());
    const struct
    {
        const char* window; // the file the command runs in
        std::vector<std::string> item;
        const char* typed;
        const char* written;
        bool library;
        bool saidSaved; // the exports say where the copy went
    } rows[] = {
        {"Song.X7U", {"_File", "Export Library File..."}, "r6-out.bin", "r6-out.bin.X7L", true, true},
        {"r6-out.bin.X7L", {"_File", "Export User File..."}, "r7.wav", "r7.wav.X7U", false, true},
        {"r6-out.bin.X7L", {"_File", "Export User File..."}, "r9.", "r9.X7U", false, true},
        {"Song.X7U", {"_File", "Export Library File..."}, "r8.", "r8.X7L", true, true},
        {"Song.X7U", {"_File", "Save _As..."}, "r10.", "r10.X7U", false, false},
        {"Song.X7U", {"_File", "Save _As..."}, "r5-out.bin", "r5-out.bin.X7U", false, false},
    };
    std::unique_ptr<Ferrowin> w;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        if (!w || w->filePath != (m_folder / row.window).string()) {
            if (w)
                ferrotest::closeWindow(w);
            w = ferrotest::showFileWindow(m_folder / row.window);
            ASSERT_TRUE(w) << row.window << " does not open";
        }
        const std::filesystem::path written = m_folder / row.written;
        ferrotest::AnsweredBoxes boxes;
        ferrotest::ChooserScript chooser(ferrotest::typed(m_folder / row.typed));
        std::string miss;
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), row.item, true, &miss)) << miss;
        EXPECT_TRUE(pumpUntil(
            [&] {
                return std::filesystem::exists(written) && !w->isSaving()
                       && (!row.saidSaved || (!boxes.shown.empty() && boxes.shown.back().answered));
            },
            20s))
            << "nothing written under " << row.written;
        pumpUntil([] { return false; }, 300ms);
        EXPECT_TRUE(chooser.typed) << "the name was not typed into the chooser";
        EXPECT_FALSE(std::filesystem::exists(m_folder / row.typed)) << "written as typed";
        std::vector<std::string> said;
        for (const auto& box : boxes.shown)
            said.push_back(box.heading);
        EXPECT_EQ(said, row.saidSaved ? std::vector<std::string>{"1 File saved"} : std::vector<std::string>{});
        X7_Document read;
        ASSERT_TRUE(read.fromFile(written.string())) << read.status;
        EXPECT_EQ(read.isLibrary(), row.library);
    }
    // Save As moved the window to its file.
    ASSERT_TRUE(w);
    EXPECT_EQ(w->filePath, (m_folder / "r5-out.bin.X7U").string());
    EXPECT_EQ(w->windowTitle(), "r5-out.bin.X7U");
    ferrotest::closeWindow(w);

    // Each opens again through File > Open, in a window on a new document.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.written);
        auto start = ferrotest::shownWindow<Ferrowin>(1);
        const std::vector<DocumentWindow*> before{start.get()};
        const std::filesystem::path written = m_folder / row.written;
        ferrotest::AnsweredBoxes boxes;
        ferrotest::ChooserScript chooser(ferrotest::typed(written));
        std::string miss;
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*start->menu()), {"_File", "_Open..."}, true,
                                                 &miss))
            << miss;
        const bool shown = pumpUntil(
            [&] {
                for (DocumentWindow* d : DocumentWindow::m_windows)
                    if (d->filePath == written.string() && !d->isLoading())
                        return true;
                return !boxes.shown.empty();
            },
            20s);
        pumpUntil([] { return false; }, 300ms);
        EXPECT_TRUE(chooser.typed);
        EXPECT_TRUE(shown);
        for (const auto& box : boxes.shown)
            ADD_FAILURE() << box.heading << "\n" << box.body;
        bool found = false;
        for (DocumentWindow* d : DocumentWindow::m_windows)
            found = found || (d->filePath == written.string() && d->windowTitle() == row.written);
        EXPECT_TRUE(found) << "no window shows " << row.written;
        closeAll(otherWindows(before));
        ferrotest::closeWindow(start);
    }
}

// A file that fails to open leaves the window on the document it showed,
// with its counts in the info line, once the error has been told.
TEST_F(FerrowinFiles, FailedOpenKeepsTheDocumentAndItsCounts)
{
    auto w = ferrotest::shownWindow<Ferrowin>(1);
    ASSERT_TRUE(w->xdoc());
    const X7_Document* shown = w->xdoc();
    const std::string info = w->fileInfo();
    ASSERT_NE(info.find("Waveforms: 0"), std::string::npos) << info;
    const std::string title = w->windowTitle();
    const std::filesystem::path bad = m_folder / "bad.X7U";
    {
        std::ofstream(bad, std::ios::binary) << "YAMAHA-YSFC 4.0.5";
    }
    ferrotest::AnsweredBoxes boxes;
    ferrotest::ChooserScript chooser(ferrotest::typed(bad));
    std::string miss;
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_File", "_Open..."}, true, &miss))
        << miss;
    ASSERT_TRUE(pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered && !w->isLoading(); }, 20s))
        << "no error for the damaged file";
    EXPECT_TRUE(chooser.typed);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].body.find("bad.X7U"), std::string::npos) << boxes.shown[0].body;
    EXPECT_EQ(w->xdoc(), shown) << "the window shows the document it had";
    EXPECT_EQ(w->fileInfo(), info);
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(DocumentWindow::m_windows.size(), 1u);
    ferrotest::closeWindow(w);
}

// A user file whose sample data or keybank records cannot be found (one byte
// of the chunk's id in the catalogue changed) says as it opens what its
// waveforms lost. The user has been told before a Ctrl+S, and the chunk that
// was not recognised goes back into the file with the samples in it. The
// save writes back what could not be attached: with the id put back, the
// saved file holds the keybanks the file held before the damage; a copy
// saved with Save As says the same as it opens.
TEST_F(FerrowinFiles, FileWithoutItsSampleDataSaysSoBeforeASave)
{
    struct Case
    {
        const char* chunk;
        const char* warning;
    };
    const Case cases[] = {
        {"DWIM", "The file is damaged: 2 of 2 keybanks of this file are incomplete"},
        {"DWFM", "The file is damaged: 2 of 2 waveforms of this file have lost their keybanks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::filesystem::path path = m_folder / (std::string("Renamed") + c.chunk + ".X7U");
        ASSERT_FALSE(ferrotest::makeUserFile(path, {"Kick", "Snare"}).empty());
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::vector<uint8_t> whole = bytes;
        // The chunk's id in the catalogue gets one changed byte; its items
        // (everything after its id and size) are looked for in the saved file.
        std::vector<uint8_t> items;
        for (size_t at = 64; at + 8 <= bytes.size() && at < 64 + testsupport::be32At(bytes, 32); at += 8)
            if (std::equal(c.chunk, c.chunk + 4, bytes.begin() + long(at))) {
                bytes[at + 2] = 0xB6;
                const size_t chunk = testsupport::be32At(bytes, at + 4);
                items.assign(bytes.begin() + long(chunk) + 8,
                             bytes.begin() + long(chunk + 8 + testsupport::be32At(bytes, chunk + 4)));
            }
        ASSERT_GT(items.size(), 100u);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }

        ferrotest::AnsweredBoxes boxes;
        auto w = ferrotest::showFileWindow(path);
        ASSERT_TRUE(w);
        w->showWindow(true);
        ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
        const bool told = pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 10s);
        EXPECT_TRUE(told) << "nothing said of the lost samples";
        if (told) {
            EXPECT_EQ(boxes.shown.size(), 1u);
            EXPECT_NE(boxes.texts()[0].find(c.warning), std::string::npos) << boxes.texts()[0];
        }

        const size_t shownBefore = boxes.shown.size();
        const FileStamp unsaved = FileStamp::of(path.string());
        ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
        ferrotest::xdotool({"key", "ctrl+s"});
        ASSERT_TRUE(pumpUntil([&] { return !(FileStamp::of(path.string()) == unsaved); }, 10s))
            << "Ctrl+S wrote nothing";
        std::vector<uint8_t> saved;
        {
            std::ifstream in(path, std::ios::binary);
            saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Nothing was edited: the file is written as it was.
        EXPECT_EQ(saved, bytes);
        EXPECT_EQ(boxes.shown.size(), shownBefore) << "a box as the file was saved";
        EXPECT_NE(std::search(saved.begin(), saved.end(), items.begin(), items.end()), saved.end())
            << "the unrecognised chunk's items are not in the saved file";

        // The saved file with the chunk's id put back holds the keybanks,
        // with their points, that the file held before the damage.
        std::vector<uint8_t> mended = saved;
        for (size_t at = 64; at + 8 <= mended.size() && at < 64 + testsupport::be32At(mended, 32); at += 8)
            if (mended[at] == uint8_t(c.chunk[0]) && mended[at + 1] == uint8_t(c.chunk[1]) &&
                mended[at + 2] == 0xB6 && mended[at + 3] == uint8_t(c.chunk[3]))
                mended[at + 2] = uint8_t(c.chunk[2]);
        X7_Document before;
        X7_Document after;
        before.newDocument(1);
        after.newDocument(1);
        ASSERT_TRUE(before.fromBuffer(whole));
        ASSERT_TRUE(after.fromBuffer(mended));
        EXPECT_EQ(boxes.shown.size(), shownBefore) << "a box as the mended file was read";
        for (size_t wave = 0; wave < 2; ++wave) {
            const auto& was = before.waves[0]->items[wave]->data.keybanks;
            const auto& is = after.waves[0]->items[wave]->data.keybanks;
            ASSERT_EQ(is.size(), was.size()) << "waveform " << wave;
            ASSERT_FALSE(was.empty());
            for (size_t k = 0; k < was.size(); ++k) {
                EXPECT_EQ(is[k]->audio.left, was[k]->audio.left) << "waveform " << wave;
                EXPECT_EQ(is[k]->start_point, was[k]->start_point) << "waveform " << wave;
                EXPECT_EQ(is[k]->loop_point, was[k]->loop_point) << "waveform " << wave;
                EXPECT_EQ(is[k]->end_point, was[k]->end_point) << "waveform " << wave;
                EXPECT_EQ(is[k]->sample_size, was[k]->sample_size) << "waveform " << wave;
            }
        }

        // A copy saved with Save As says the same as it opens.
        const std::string copy = saveAsFromMenu(*w, std::string("Copy") + c.chunk + ".X7U");
        EXPECT_FALSE(copy.empty()) << "Save As did not save";
        if (!copy.empty()) {
            auto reopened = ferrotest::showFileWindow(copy);
            ASSERT_TRUE(reopened);
            reopened->showWindow(true);
            const bool again = pumpUntil(
                [&] { return boxes.shown.size() > shownBefore && boxes.shown.back().answered; }, 10s);
            EXPECT_TRUE(again) << "nothing said as the saved copy opened";
            if (again) {
                EXPECT_EQ(boxes.shown.size(), shownBefore + 1);
                EXPECT_NE(boxes.texts().back().find(c.warning), std::string::npos) << boxes.texts().back();
            }
            ferrotest::closeWindow(reopened);
        }
        ferrotest::closeWindow(w);
    }
}

// A user file whose keybank records cannot be found (one byte of the chunk's
// id in the catalogue changed), edited as a user edits it: the warning
// answered, the waveform renamed, a WAV imported, Ctrl+S. Once the id is put
// back, the records the file keeps would pair with the wrong waveforms: the
// save asks first and offers a new name. The damaged file stays as it was;
// the new file holds the imported waveform whole and the renamed one without
// its keybanks.
TEST_F(FerrowinFiles, AnEditedDamagedFileIsSavedUnderANewName)
{
    const std::filesystem::path path = m_folder / "Damaged.X7U";
    const std::vector<uint8_t> damaged = damagedUserFile({"Kick"}, {"DWFM"});
    ASSERT_FALSE(damaged.empty());
    // The import's open panel answers with the WAV; the save chooser is the
    // desktop's.
    const SawToImport saw(m_folder);

    ferrotest::AnsweredBoxes boxes;
    auto w = openDamagedFile(boxes);
    ASSERT_TRUE(w) << "nothing said of the lost keybanks";

    // The waveform renamed in its row.
    NListView& list = *w->waveList->native();
    ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    const auto [x, y] = ferrotest::cellCentre(list, 0, 0);
    ferrotest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    ASSERT_TRUE(pumpUntil([&] { return list.isFocused() && list.curSel() == 0; }, testsupport::kEventLimit));
    ferrotest::xdotool({"key", "F2"});
    GtkWindow* top = GtkWindowOf(w->windowId());
    ASSERT_TRUE(pumpUntil(
        [&] {
            GtkWidget* focus = gtk_window_get_focus(top);
            return GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus);
        },
        5s));
    ferrotest::xdotool({"key", "ctrl+a"});
    ferrotest::xdotool({"type", "--delay", "20", "Renamed"});
    ferrotest::xdotool({"key", "Return"});
    ASSERT_TRUE(pumpUntil([&] { return w->xdoc()->waves.findBank(1)->items[0]->name() == "Renamed"; }, 5s));

    // A WAV imported into the next slot.
    ASSERT_TRUE(importSaw(*w, 1)) << "the WAV was not imported";

    // Ctrl+S: the question, answered Yes, then the save chooser with a new
    // name.
    const std::filesystem::path saved = m_folder / "Saved.X7U";
    const size_t boxesBefore = boxes.shown.size();
    ferrotest::ChooserScript chooser(ferrotest::typed(saved));
    ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    ferrotest::xdotool({"key", "ctrl+s"});
    const bool asked = pumpUntil([&] { return boxes.shown.size() > boxesBefore; }, 10s);
    ASSERT_TRUE(asked) << "Ctrl+S wrote over the damaged file without a question";
    EXPECT_NE(boxes.texts()[boxesBefore].find("This file is damaged"), std::string::npos)
        << boxes.texts()[boxesBefore];
    EXPECT_NE(boxes.texts()[boxesBefore].find("Damaged.X7U"), std::string::npos) << boxes.texts()[boxesBefore];
    ASSERT_TRUE(pumpUntil([&] { return w->filePath == saved.string() && !w->isDocumentModified(); }, 20s))
        << "the changes were not saved under the new name";
    EXPECT_TRUE(chooser.typed);
    EXPECT_EQ(bytesOf(path), damaged) << "the damaged file was written";

    // The new file: the imported waveform whole, the renamed one without its
    // keybanks, said as it opens.
    X7_Document back;
    back.newDocument(1);
    ASSERT_TRUE(back.fromFile(saved.string())) << back.status;
    EXPECT_EQ(back.waves.findBank(1)->items[0]->name(), "Renamed");
    EXPECT_TRUE(back.waves.findBank(1)->items[0]->data.keybanks.empty());
    ASSERT_EQ(back.waves.findBank(1)->items[1]->data.keybanks.size(), 1u);
    EXPECT_EQ(back.waves.findBank(1)->items[1]->data.keybanks[0]->audio.left,
              w->xdoc()->waves.findBank(1)->items[1]->data.keybanks[0]->audio.left);
    const std::vector<uint8_t> written = bytesOf(saved);
    for (size_t at = 64; at + 8 <= written.size() && at < 64 + testsupport::be32At(written, 32); at += 8)
        EXPECT_NE(written[at + 2], 0xB6) << "the new file keeps the chunk that was not recognised";

    // Ctrl+S again writes the new file without a question.
    const size_t boxesAfter = boxes.shown.size();
    w->xdoc()->waves.findBank(1)->items[1]->setName("Saw Two");
    w->setDocumentModified(true);
    ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    ferrotest::xdotool({"key", "ctrl+s"});
    EXPECT_TRUE(pumpUntil([&] { return !w->isDocumentModified(); }, 10s));
    EXPECT_EQ(boxes.shown.size(), boxesAfter);
    ferrotest::closeWindow(w);
}

// A user file of one waveform whose entries cannot be found ("EWFM" damaged),
// edited as a user edits it: the warning answered, a WAV imported, Ctrl+S,
// Yes to the question, Return in the save chooser that offers
// "Damaged (2).X7U". The question says what the new file leaves out; the new
// file opens with no word and holds the saw; the damaged file stays as it
// was.
TEST_F(FerrowinFiles, ADamagedFileSavedUnderANewNameOpensWhole)
{
    const std::vector<uint8_t> damaged = damagedUserFile({"Kick"}, {"EWFM"});
    ASSERT_FALSE(damaged.empty());
    const SawToImport saw(m_folder);
    ferrotest::AnsweredBoxes boxes;
    auto w = openDamagedFile(boxes);
    ASSERT_TRUE(w) << "nothing said of the lost entries";
    ASSERT_TRUE(importSaw(*w, 0)) << "the WAV was not imported";

    const std::filesystem::path offered = m_folder / "Damaged (2).X7U";
    const size_t asked = boxes.shown.size();
    ferrotest::ChooserScript chooser([](GtkFileChooser* c) {
        const bool focused = ferrotest::hasKeyboard(c);
        return ferrotest::answers(c, [&] { ferrotest::xdotool({"key", "Return"}); }) && focused;
    });
    ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    ferrotest::xdotool({"key", "ctrl+s"});
    ASSERT_TRUE(pumpUntil([&] { return boxes.shown.size() > asked && boxes.shown[asked].answered; }, 10s))
        << "Ctrl+S asked nothing";
    EXPECT_NE(boxes.texts()[asked].find("a file of a new name is written without it, leaving out 1 waveform whose "
                                        "entries were lost."),
              std::string::npos)
        << boxes.texts()[asked];
    ASSERT_TRUE(pumpUntil([&] { return w->filePath == offered.string() && !w->isDocumentModified(); }, 20s))
        << "Return in the chooser did not save under the name it offered";
    EXPECT_TRUE(chooser.typed);
    EXPECT_EQ(bytesOf(m_folder / "Damaged.X7U"), damaged) << "the damaged file was written";

    // The new file opens with no word, and holds the saw.
    std::vector<std::string> said;
    const auto back = readBack(offered, said);
    EXPECT_EQ(said, std::vector<std::string>());
    EXPECT_EQ(wavesHeld(*back), std::vector<std::string>{"Saw 1"});
    const XS_Wave& held = *back->waves.findBank(1)->items[0];
    ASSERT_EQ(held.data.keybanks.size(), 1u);
    EXPECT_EQ(held.data.keybanks[0]->audio.left,
              w->xdoc()->waves.findBank(1)->items[0]->data.keybanks[0]->audio.left);
    ferrotest::closeWindow(w);
}

// A damaged file saved twice under new names, each time as the first was:
// the warning answered, a WAV imported, Ctrl+S, Yes to the question, Return
// in the save chooser. The second offer is "Damaged (3).X7U", whether the
// first copy is closed, open in another window, or open there and gone from
// the disk: Return overwrites nothing, the first copy stays byte for byte as
// it was and its window stays open on it.
TEST_F(FerrowinFiles, ADamagedFileSavedAgainIsOfferedTheFirstFreeName)
{
    const std::filesystem::path path = m_folder / "Damaged.X7U";
    const std::vector<uint8_t> damaged = damagedUserFile({"Kick"}, {"EWFM"});
    ASSERT_FALSE(damaged.empty());
    const SawToImport saw(m_folder);
    const std::filesystem::path first = m_folder / "Damaged (2).X7U";
    const std::filesystem::path second = m_folder / "Damaged (3).X7U";

    // The damaged file opened in a window of its own and saved under the
    // name the chooser offers: Return when it offers `expected`, Escape
    // otherwise. The window, once it shows the new file; `offered` gets the
    // name the chooser proposed.
    const auto saveACopy = [&](const std::filesystem::path& expected, std::string& offered) {
        ferrotest::AnsweredBoxes boxes;
        auto w = openDamagedFile(boxes);
        if (!w) {
            ADD_FAILURE() << "nothing said of the lost entries";
            return w;
        }
        EXPECT_TRUE(importSaw(*w, 0)) << "the WAV was not imported";
        const size_t asked = boxes.shown.size();
        ferrotest::ChooserScript chooser([&](GtkFileChooser* c) {
            gchar* name = gtk_file_chooser_get_current_name(c);
            offered = name ? name : "";
            g_free(name);
            const bool free = offered == expected.filename().string();
            const bool focused = ferrotest::hasKeyboard(c);
            return ferrotest::answers(c, [&] { ferrotest::xdotool({"key", free ? "Return" : "Escape"}); }) && free
                   && focused;
        });
        ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
        ferrotest::xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(pumpUntil([&] { return boxes.shown.size() > asked && boxes.shown[asked].answered; }, 10s))
            << "Ctrl+S asked nothing";
        EXPECT_TRUE(pumpUntil([&] { return chooser.ran && !w->isSaving(); }, 20s)) << "no save chooser";
        pumpUntil([&] { return w->filePath == expected.string() && !w->isDocumentModified(); }, 20s);
        EXPECT_TRUE(chooser.typed) << "the chooser offered " << offered;
        EXPECT_EQ(w->filePath, expected.string());
        // Not saved: the window closes at the end without asking.
        w->setDocumentModified(false);
        return w;
    };
    // Whether the window is still open, on its file.
    const auto stillShows = [](const Ferrowin* w, const std::filesystem::path& file) {
        const auto& all = DocumentWindow::m_windows;
        return std::find(all.begin(), all.end(), w) != all.end() && !w->isDismissed() && w->filePath == file.string();
    };

    enum class First
    {
        Closed,
        Open,
        OpenAndGone
    };
    for (const First how : {First::Closed, First::Open, First::OpenAndGone}) {
        SCOPED_TRACE(how == First::Closed ? "the first copy closed"
                     : how == First::Open ? "the first copy open in another window"
                                          : "the first copy open in another window, gone from the disk");
        std::string offered;
        auto copy = saveACopy(first, offered);
        ASSERT_TRUE(copy);
        EXPECT_EQ(offered, "Damaged (2).X7U");
        ASSERT_TRUE(std::filesystem::exists(first));
        const std::vector<uint8_t> written = bytesOf(first);
        if (how == First::Closed)
            ferrotest::closeWindow(copy);
        if (how == First::OpenAndGone)
            std::filesystem::remove(first);

        auto again = saveACopy(second, offered);
        ASSERT_TRUE(again);
        EXPECT_EQ(offered, "Damaged (3).X7U");
        EXPECT_TRUE(std::filesystem::exists(second));
        if (how == First::OpenAndGone)
            EXPECT_FALSE(std::filesystem::exists(first)) << "written under the name another window shows";
        else
            EXPECT_EQ(bytesOf(first), written) << "the first copy was written";
        if (copy) {
            EXPECT_TRUE(stillShows(copy.get(), first)) << "the first copy's window went";
            ferrotest::closeWindow(copy);
        }
        ferrotest::closeWindow(again);
        EXPECT_EQ(bytesOf(path), damaged) << "the damaged file was written";
        std::filesystem::remove(first);
        std::filesystem::remove(second);
    }
}

// Once a damaged file's document no longer lines up with what the file
// keeps (a WAV imported beside a waveform whose keybank records were lost),
// Save As and Export Library File to a new name say what the new file leaves
// out, as Ctrl+S does. No writes nothing: the window stays on its file,
// edited, and keeps what the file kept. Yes writes a file that opens with no
// word; after the export the window still shows the damaged file, after
// Save As the new file, and then shows what that file holds and saves into
// it without a question.
TEST_F(FerrowinFiles, SaveAsAndExportsSayWhatADamagedFileLeavesOut)
{
    const std::filesystem::path path = m_folder / "Damaged.X7U";
    const std::vector<uint8_t> damaged = damagedUserFile({"Kick"}, {"DWFM"});
    ASSERT_FALSE(damaged.empty());
    std::unique_ptr<Ferrowin> w;
    {
        const SawToImport saw(m_folder);
        ferrotest::AnsweredBoxes boxes;
        w = openDamagedFile(boxes);
        ASSERT_TRUE(w) << "nothing said of the lost keybanks";
        ASSERT_TRUE(importSaw(*w, 1)) << "the WAV was not imported";
    }
    // The question: what the new file leaves out, then whether to write it.
    const auto asks = [](const std::string& box) {
        return box.find("a file of a new name is written without it, leaving out the sample data of 1 waveform "
                        "whose keybanks were lost.") != std::string::npos &&
               box.find("Do you want to write the new file without it?") != std::string::npos;
    };
    const std::string asItWas = w->xdoc()->whyNotWrittenOverItsFile();
    ASSERT_FALSE(asItWas.empty());

    // Each command with the answer: "n" (No) or "Return" (Yes); the box it
    // showed, none when it showed none.
    struct Command
    {
        std::vector<std::string> menu;
        std::string name;
    };
    const Command exportLibrary{{"_File", "Export Library File..."}, "Export.X7L"};
    const Command saveAs{{"_File", "Save _As..."}, "New.X7U"};
    const auto run = [&](const Command& command, const std::string& key) {
        ferrotest::AnsweredBoxes boxes({}, key);
        ScriptedSavePanel panel;
        panel.answers = {(m_folder / command.name).string()};
        const FileStamp was = FileStamp::of((m_folder / command.name).string());
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), command.menu));
        pumpUntil(
            [&] {
                return (!boxes.shown.empty() && boxes.shown.back().answered) ||
                       !(FileStamp::of((m_folder / command.name).string()) == was);
            },
            10s);
        pumpUntil([&] { return !w->isSaving() && !Application::instance()->activeDialogId(); }, 10s);
        return boxes.texts().empty() ? std::string() : boxes.texts().front();
    };
    // The new file opens with no word; its waveforms by name, and how many
    // keybanks each has.
    const auto opened = [&](const std::string& name) {
        std::vector<std::string> said;
        const auto back = readBack(m_folder / name, said);
        EXPECT_EQ(said, std::vector<std::string>()) << name;
        return wavesHeld(*back);
    };

    for (const Command* command : {&exportLibrary, &saveAs}) {
        SCOPED_TRACE(command->name + ", No");
        const std::string question = run(*command, "n");
        EXPECT_TRUE(asks(question)) << question;
        EXPECT_FALSE(std::filesystem::exists(m_folder / command->name)) << "written without a word, or after No";
        EXPECT_EQ(w->filePath, path.string());
        EXPECT_TRUE(w->isDocumentModified());
        EXPECT_EQ(w->xdoc()->whyNotWrittenOverItsFile(), asItWas) << "the document forgot what its file keeps";
    }

    // Yes: the export leaves the window on its file as it was, Save As
    // takes the window to the new file.
    for (const auto& [command, takesTheWindow] : {std::pair{&exportLibrary, false}, std::pair{&saveAs, true}}) {
        SCOPED_TRACE(command->name + ", Yes");
        const std::string question = run(*command, "Return");
        EXPECT_TRUE(asks(question)) << question;
        ASSERT_TRUE(std::filesystem::exists(m_folder / command->name));
        EXPECT_EQ(opened(command->name), (std::vector<std::string>{"Kick 0", "Saw 1"}));
        const std::string shown = takesTheWindow ? (m_folder / command->name).string() : path.string();
        EXPECT_TRUE(pumpUntil([&] { return w->filePath == shown; }, 5s)) << w->filePath;
        EXPECT_EQ(w->isDocumentModified(), !takesTheWindow);
        EXPECT_EQ(w->xdoc()->whyNotWrittenOverItsFile(), takesTheWindow ? std::string() : asItWas);
        EXPECT_EQ(w->xdoc()->waves.findBank(1)->items[0]->dataMissing(), !takesTheWindow)
            << "the window does not show what its file holds";
    }
    EXPECT_EQ(bytesOf(path), damaged) << "the damaged file was written";

    // Saved again into the new file without a question.
    ferrotest::AnsweredBoxes boxes;
    w->xdoc()->waves.findBank(1)->items[1]->setName("Saw Two");
    w->setDocumentModified(true);
    ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    ferrotest::xdotool({"key", "ctrl+s"});
    EXPECT_TRUE(pumpUntil([&] { return !w->isDocumentModified(); }, 10s));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(opened(saveAs.name), (std::vector<std::string>{"Kick 0", "Saw Two 1"}));
    ferrotest::closeWindow(w);
}

// A user file whose keybanks' sample data cannot be found ("DWIM" damaged),
// exported as a user exports it: each export chosen from the menu bar, its
// folder typed into the chooser, the rows clicked. Nothing the file lost is
// written, and no export makes a folder for it: one with nothing else to
// write says that it saved nothing and what it left out, and once a WAV is
// imported beside the damaged waveforms the exports write it and end with
// the note every export ends with, naming what they left out and why.
TEST_F(FerrowinFiles, ExportsOfADamagedFileSayWhatTheyLeftOut)
{
    ASSERT_FALSE(damagedUserFile({"Kick", "Snare"}, {"DWIM"}).empty());
    const SawToImport saw(m_folder);
    std::unique_ptr<Ferrowin> w;
    {
        ferrotest::AnsweredBoxes boxes;
        w = openDamagedFile(boxes);
        ASSERT_TRUE(w) << "nothing said of the lost sample data";
    }
    GtkWidget* bar = ui::NativeMenuWidget(*w->menu());
    WaveListView& waves = *w->waveList->native();
    KeybankListView& keybanks = *w->keybankList->native();
    // Clicks the rows from `first` to `last` of the list (the last with
    // Shift); true once they are the list's selection.
    const auto clickRows = [](NListView& list, int first, int last) {
        const auto [x, y] = ferrotest::cellCentre(list, first, 1);
        ferrotest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        if (last != first) {
            const auto [lx, ly] = ferrotest::cellCentre(list, last, 1);
            ferrotest::xdotool({"keydown", "shift", "mousemove", std::to_string(lx), std::to_string(ly), "click", "1",
                                "keyup", "shift"});
        }
        qv::vector<int> rows;
        for (int row = first; row <= last; ++row)
            rows.push_back(row);
        return pumpUntil(
            [&] {
                qv::vector<int> selected = list.selectedRows();
                std::sort(selected.begin(), selected.end());
                return selected == rows;
            },
            5s);
    };
    const std::filesystem::path out = home().path() / "out";
    const std::string lost = "Left out because this file is damaged: USER:1 Kick and USER:2 Snare, whose sample "
                             "data was lost";
    struct Case
    {
        std::vector<std::string> menu;
        int firstRow, lastRow; // of the waveform list
        bool keybank;          // the first keybank row clicked
        const char* typed;     // the folder chosen, under `out`
        const char* made;      // the folder made in it, "" for none
        std::string heading;
        std::string body;                 // "%s" for the folder made
        std::vector<std::string> written; // under it, each file without its note name
    };
    const std::vector<std::string> exportKeybanks{"_Edit", "Keybank", "E_xport Keybanks..."};
    const std::vector<std::string> exportWaveforms{"_Edit", "Waveform", "Export Waveforms..."};
    const std::vector<std::string> exportFile{"_File", "_Export File Waveforms..."};
    const Case damagedOnly[] = {
        {exportKeybanks, 0, 0, true, "keybanks", "", "No keybanks saved",
         "Left out because this file is damaged: keybank 1 of USER:1 Kick, whose sample data was lost", {}},
        {exportWaveforms, 0, 1, false, "waveforms", "", "No waveforms saved", lost, {}},
        {exportFile, 0, 0, false, "file", "", "No waveforms saved", lost, {}},
    };
    const Case withSaw[] = {
        {exportWaveforms, 0, 2, false, "waveforms2", "USER", "1 Waveform saved", "%s\n\n" + lost, {"3 Saw/Saw #1"}},
        {exportFile, 0, 0, false, "file2", "Damaged", "1 Waveform saved", "%s\n\n" + lost, {"USER/3 Saw/Saw #1"}},
    };
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(clickRows(waves, c.firstRow, c.lastRow)) << "the waveform rows were not selected";
        if (c.keybank) {
            ASSERT_TRUE(clickRows(keybanks, 0, 0)) << "the keybank row was not selected";
        }
        const std::filesystem::path chosen = out / c.typed;
        std::filesystem::create_directories(chosen);
        ferrotest::AnsweredBoxes boxes;
        ferrotest::ChooserScript chooser(ferrotest::typed(chosen));
        std::string miss;
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(bar, c.menu, true, &miss)) << miss;
        const bool ended = pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 30s);
        EXPECT_TRUE(chooser.typed) << "the folder was not typed into the chooser";
        pumpUntil([] { return false; }, 300ms);
        ASSERT_TRUE(ended) << "no note";
        ASSERT_EQ(boxes.shown.size(), 1u) << boxes.texts().back();
        const std::string made = *c.made ? (chosen / c.made).string() : std::string();
        std::string body = c.body;
        if (const size_t at = body.find("%s"); at != std::string::npos)
            body.replace(at, 2, made);
        EXPECT_EQ(boxes.shown[0].heading, c.heading);
        EXPECT_EQ(boxes.shown[0].body, body);
        // The folder made and nothing else; no empty folder in it.
        EXPECT_EQ(apptest::exportedFiles(chosen, made), c.written);
    };
    for (const Case& c : damagedOnly)
        run(c);
    ASSERT_TRUE(importSaw(*w, 2)) << "the WAV was not imported";
    for (const Case& c : withSaw)
        run(c);
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}

// Remove Duplicate Waveforms on a user file with two pairs of copies whose
// performance data cannot be found ("DPFM" damaged): that performance may
// play any waveform, so both pairs stay. The command, chosen from the menu
// bar, says that it found them and left them alone, and why; it claims no
// file without duplicates, and changes nothing.
TEST_F(FerrowinFiles, RemoveDuplicatesOfADamagedFileSaysWhatItLeftAlone)
{
    {
        perftest::ResourceFolder templates;
        X7_Document source;
        source.newDocument(1);
        perftest::fillWave(perftest::waveAt(source, 1, 0), "Pad", 1, 8, 5);
        perftest::fillWave(perftest::waveAt(source, 1, 1), "Pad", 1, 8, 5);
        perftest::fillWave(perftest::waveAt(source, 1, 2), "Bass", 2, 8, 6);
        perftest::fillWave(perftest::waveAt(source, 1, 3), "Bass", 2, 8, 6);
        perftest::makePerf(source, 1, 0, "Grand", {0x10001});
        const Buffer damaged = testsupport::withChunkIdsDamaged(testsupport::storedBytes(source), {"DPFM"});
        std::ofstream(m_folder / "Damaged.X7U", std::ios::binary)
            .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
    }
    ferrotest::AnsweredBoxes boxes;
    auto w = openDamagedFile(boxes);
    ASSERT_TRUE(w) << "nothing said of the lost performance data";
    const size_t before = boxes.shown.size();
    std::string miss;
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()),
                                             {"_Edit", "Remove Duplicate Waveforms..."}, true, &miss))
        << miss;
    ASSERT_TRUE(pumpUntil([&] { return boxes.shown.size() > before && boxes.shown.back().answered; }, 10s))
        << "nothing said";
    pumpUntil([] { return false; }, 300ms);
    ASSERT_EQ(boxes.shown.size(), before + 1) << boxes.texts().back();
    EXPECT_EQ(boxes.shown[before].heading, "No duplicates removed: 2 groups of duplicates were found and left alone");
    EXPECT_EQ(boxes.shown[before].body,
              "Left alone because this file is damaged: 4 Waveforms that performances with lost data may play");
    EXPECT_EQ(wavesHeld(*w->xdoc()), (std::vector<std::string>{"Pad 1", "Pad 1", "Bass 2", "Bass 2"}));
    EXPECT_FALSE(w->isDocumentModified());
    ferrotest::closeWindow(w);
}

// Import Keybanks with a file it cannot read: the progress dialog has gone
// before the error is shown.
TEST_F(FerrowinFiles, ImportKeybanksTellsItsErrorAfterItsProgressHasGone)
{
    auto w = openUserFile("Song.X7U");
    ASSERT_TRUE(w);
    ASSERT_NE(w->keybankList->native()->waveform(), nullptr);
    const std::filesystem::path bad = m_folder / "broken.wav";
    {
        const std::string junk("RIFF\x10\0\0\0WAVEjunkjunk", 20);
        std::ofstream(bad, std::ios::binary) << junk;
    }
    ferrotest::AnsweredBoxes boxes([] { return ferrotest::progressShown() ? "progress shown" : "progress gone"; });
    ferrotest::ChooserScript chooser(ferrotest::typed(bad));
    std::string miss;
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_Edit", "Keybank", "Import _Keybanks..."},
                                             true, &miss))
        << miss;
    ASSERT_TRUE(pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 20s)) << "no error";
    EXPECT_TRUE(chooser.typed);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].body.find("broken.wav"), std::string::npos) << boxes.shown[0].body;
    EXPECT_EQ(boxes.shown[0].probed, "progress gone");
    EXPECT_EQ(w->keybankList->native()->rows(), 1);
    ferrotest::closeWindow(w);
}

// A name typed into the Import Keybanks chooser for a file that is not
// there says that the file was not found, as File > Open does, and adds no
// keybank.
TEST_F(FerrowinFiles, KeybankImportOfANameNotThereSaysItWasNotFound)
{
    auto w = openUserFile("Song.X7U");
    ASSERT_TRUE(w);
    XS_Wave* wave = w->keybankList->native()->waveform();
    ASSERT_NE(wave, nullptr);
    const size_t keybanks = wave->data.keybanks.size();
    ferrotest::AnsweredBoxes boxes;
    ferrotest::ChooserScript chooser(ferrotest::typed(m_folder / "gone C2.wav"));
    std::string miss;
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_Edit", "Keybank", "Import _Keybanks..."},
                                             true, &miss))
        << miss;
    EXPECT_TRUE(pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 30s)) << "no box";
    EXPECT_TRUE(chooser.typed);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"File not found!\ngone C2.wav"});
    EXPECT_EQ(wave->data.keybanks.size(), keybanks);
    EXPECT_FALSE(w->isDocumentModified());
    ferrotest::closeWindow(w);
}

// The file-name dialog of Import Keybanks says which names its pattern
// matches: "tone C2" has no velocity part for the first default pattern,
// which the dialog says; a pattern typed to fit it fills the keybank.
TEST_F(FerrowinFiles, KeybankNamesDialogSaysWhetherTheNamesMatch)
{
    auto w = openUserFile("Song.X7U");
    ASSERT_TRUE(w);
    XS_Wave* wave = w->keybankList->native()->waveform();
    ASSERT_NE(wave, nullptr);
    const std::filesystem::path tone = m_folder / "tone C2.wav";
    {
        const std::vector<uint8_t> bytes = fixtures::wav(3000, 1);
        std::ofstream(tone, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   std::streamsize(bytes.size()));
    }
    // The dialog driven as it shows, from the GUI thread's loop (it runs
    // a loop of its own): what it said at first, after the typed pattern,
    // and whether OK was clicked.
    struct Seen
    {
        int stage = 0;
        std::string first, firstRow, typed, name, key;
        bool clicked = false;
    };
    auto seen = std::make_shared<Seen>();
    const auto until = std::chrono::steady_clock::now() + 60s;
    apptest::pollOnGuiThread([seen, until] {
        auto statusOf = [](SampleImportDlg& dlg) {
            std::string text;
            for (const auto& block : dlg.statusLabel()->richText().blocks())
                text += block.text;
            return text;
        };
        int& stage = seen->stage;
        Application* a = Application::instance();
        auto* dlg = a ? dynamic_cast<SampleImportDlg*>(ui::Window::getWindow(a->activeDialogId())) : nullptr;
        if (std::chrono::steady_clock::now() > until) {
            // Given up: the dialog must not hold the test.
            if (dlg)
                dlg->endDialog(ui::ResultCancel);
            return true;
        }
        if (!dlg || !ferrotest::isMapped(*dlg))
            return false;
        if (stage == 0) {
            pumpUntil([] { return false; }, 300ms);
            seen->first = statusOf(*dlg);
            seen->firstRow = dlg->list()->itemText(0, 2);
            // A click into the pattern box, its text replaced by typing.
            const ui::Rect r = dlg->patternBox()->toScreen(
                ui::Rect{0, 0, dlg->patternBox()->rect().width, dlg->patternBox()->rect().height});
            ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*dlg)});
            ferrotest::xdotool({"mousemove", std::to_string(int(r.x + 40)), std::to_string(int(r.y + r.height / 2)),
                                "click", "1"});
            ferrotest::xdotool({"key", "ctrl+a"});
            ferrotest::xdotool({"type", "--delay", "20", "{name} {key}"});
            stage = 1;
            return false;
        }
        if (stage == 1) {
            if (dlg->list()->itemText(0, 3) != "C2")
                return false;
            seen->typed = statusOf(*dlg);
            seen->name = dlg->list()->itemText(0, 2);
            seen->key = dlg->list()->itemText(0, 3);
            ui::Button* ok = dlg->getButton(ui::ResultOK);
            const ui::Rect r = ok->toScreen(ui::Rect{0, 0, ok->rect().width, ok->rect().height});
            seen->clicked = ferrotest::xdotool({"mousemove", std::to_string(int(r.x + r.width / 2)),
                                                std::to_string(int(r.y + r.height / 2)), "click", "1"});
            stage = 2;
        }
        return true;
    });
    ferrotest::ChooserScript chooser(ferrotest::typed(tone));
    std::string miss;
    EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_Edit", "Keybank", "Import _Keybanks..."},
                                             true, &miss))
        << miss;
    EXPECT_TRUE(pumpUntil([&] { return seen->stage == 2 && wave->data.keybanks.size() == 2; }, 60s))
        << "stage " << seen->stage << ", first said \"" << seen->first << "\"";
    EXPECT_TRUE(chooser.typed);
    EXPECT_EQ(seen->first, "The file name does not match the pattern");
    EXPECT_EQ(seen->firstRow, "(no match)");
    EXPECT_EQ(seen->typed, "The file name matches");
    EXPECT_EQ(seen->name, "tone");
    EXPECT_EQ(seen->key, "C2");
    EXPECT_TRUE(seen->clicked);
    ASSERT_EQ(wave->data.keybanks.size(), 2u);
    EXPECT_EQ(wave->data.keybanks[1]->note_center, 48);
    EXPECT_EQ(wave->name(), "tone");
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}

// Under a window manager, the dialogs that a command of the second of two
// windows opens without naming a parent (the progress dialog of an export
// and of an import, the file-name dialog after the keybank import) are
// transient for that window and lie over it, and the program's windows keep
// their order: the first never comes in front of the second. The command
// runs on once its chooser has closed, before the manager has given the
// keyboard focus back to the window.
TEST_F(FerrowinFiles, DialogsOfTheSecondWindowShowOverItUnderAWindowManager)
{
    if (!testsupport::runsUnderWindowManager())
        return;
    auto first = openUserFile("First.X7U");
    auto second = openUserFile("Second.X7U");
    ASSERT_TRUE(first && second);
    ferrotest::RootEvents x;
    ASSERT_TRUE(x.ok());
    const unsigned long firstId = ferrotest::xidNumberOf(GTK_WIDGET(GtkWindowOf(first->windowId())));
    const unsigned long secondId = ferrotest::xidNumberOf(GTK_WIDGET(GtkWindowOf(second->windowId())));
    // The program's main windows as the manager stacks them, bottom to top.
    const auto mains = [&] {
        std::vector<unsigned long> order;
        for (unsigned long id : x.clientStacking())
            if (id == firstId || id == secondId)
                order.push_back(id);
        return order;
    };
    const std::vector<unsigned long> stacked{firstId, secondId};
    ferrotest::xdotool({"windowactivate", "--sync", std::to_string(secondId)});
    ASSERT_TRUE(pumpUntil([&] { return second->isWindowActivated() && mains() == stacked; }, testsupport::kEventLimit))
        << "the second window is not the active one in front";

    const std::filesystem::path out = home().path() / "out";
    std::filesystem::create_directories(out);
    struct Case
    {
        std::vector<std::string> menu;
        std::filesystem::path typed;       // into the command's chooser
        std::vector<std::string> dialogs;  // the titles of those it opens
    };
    const Case cases[] = {
        {{"_File", "_Export File Waveforms..."}, out, {"Exporting Waveforms"}},
        {{"_File", "Import _Keybanks..."},
         m_folder / "Kick.wav",
         {"Import Keybanks", "Extract Keybank Information from Filenames"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu.back());
        // Each dialog looked at while the manager shows it: what it is
        // transient for, whether it lies inside the second window, the order
        // of the three; the file-name dialog then skipped with its button.
        struct Seen
        {
            int looks = 0;
            std::string fault;
            bool skipped = false;
        };
        auto seen = std::make_shared<std::map<std::string, Seen>>();
        auto watching = std::make_shared<bool>(true);
        apptest::pollOnGuiThread([&x, seen, watching, firstId, secondId, dialogs = c.dialogs] {
            if (!*watching)
                return true;
            Application* a = Application::instance();
            for (ui::Window* w : a ? a->windows() : qv::vector<ui::Window*>{}) {
                auto* dialog = dynamic_cast<ui::Dialog*>(w);
                const std::string title = dialog ? dialog->windowTitle() : std::string();
                if (std::find(dialogs.begin(), dialogs.end(), title) == dialogs.end() || !ferrotest::isMapped(*dialog))
                    continue;
                const unsigned long id = ferrotest::xidNumberOf(GTK_WIDGET(GtkWindowOf(dialog->windowId())));
                if (!x.isManaged(id))
                    continue;
                Seen& s = (*seen)[title];
                ++s.looks;
                const auto r = x.screenRect(id);
                const auto area = x.screenRect(secondId);
                std::vector<unsigned long> order;
                for (unsigned long client : x.clientStacking())
                    if (client == firstId || client == secondId || client == id)
                        order.push_back(client);
                std::string fault;
                if (const unsigned long owner = x.transientFor(id); owner != secondId)
                    fault = owner == firstId ? "transient for the first window"
                                             : "transient for " + std::to_string(owner);
                else if (r.x < area.x || r.y < area.y || r.x + r.width > area.x + area.width
                         || r.y + r.height > area.y + area.height)
                    fault = "at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width)
                            + "x" + std::to_string(r.height) + ", outside the second window at "
                            + std::to_string(area.x) + "," + std::to_string(area.y) + " "
                            + std::to_string(area.width) + "x" + std::to_string(area.height);
                else if (order != std::vector<unsigned long>{firstId, secondId, id})
                    fault = order.size() == 3 && order[0] == secondId ? "the first window came in front of the second"
                                                                       : "stacked out of order";
                if (s.fault.empty())
                    s.fault = fault;
                if (title == "Extract Keybank Information from Filenames" && !s.skipped) {
                    s.skipped = true;
                    const ui::Button* skip = dialog->getButton(ui::ResultCancel);
                    const ui::Point p = skip->toScreen(ui::Point{skip->rect().width / 2, skip->rect().height / 2});
                    ferrotest::xdotool({"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y)), "click", "1"});
                }
            }
            return false;
        });
        ferrotest::AnsweredBoxes boxes;
        ferrotest::ChooserScript chooser(ferrotest::typed(c.typed));
        std::string miss;
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*second->menu()), c.menu, true, &miss)) << miss;
        const bool ended = pumpUntil(
            [&] {
                if (seen->size() < c.dialogs.size() || Application::instance()->activeDialogId())
                    return false;
                for (const auto& b : boxes.shown)
                    if (!b.answered)
                        return false;
                return true;
            },
            60s);
        *watching = false;
        EXPECT_TRUE(chooser.typed);
        EXPECT_TRUE(ended) << "not every dialog showed and closed";
        for (const std::string& title : c.dialogs) {
            const auto it = seen->find(title);
            if (it == seen->end()) {
                ADD_FAILURE() << title << " was not seen under the manager";
                continue;
            }
            EXPECT_EQ(it->second.fault, "") << title << " (looked at " << it->second.looks << " times)";
        }
        EXPECT_EQ(mains(), stacked) << "the program's windows changed places";
    }
    first->setDocumentModified(false);
    second->setDocumentModified(false);
    ferrotest::closeWindow(first);
    ferrotest::closeWindow(second);
}
