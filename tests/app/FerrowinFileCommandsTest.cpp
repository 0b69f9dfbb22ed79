// The main window's file commands under Xvfb: new windows, the New menu,
// the user and library exports by model family and the patch-name exports
// for sequencers, with the save panel answered by the test; and the
// commands that read the document in a window that has none; the menu items
// after Save As and as a window goes.
#include "app/Ferrowin.h"
#include "core/CoreApp.h"
#include "core/MessageBoxes.h"
#include "instrument/X7_Document.h"
#include "platform/NativeMenu.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/support/FakeMidiDevice.h"
#include "ui/Command.h"
#include "ui/FilePrompts.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

    std::filesystem::path m_folder;
};

} // namespace

TEST_F(FerrowinFiles, NewFileCommandsOpenFurtherWindows)
{
    auto w = openUserFile("first.X7U");
    ASSERT_TRUE(w);
    const std::vector<DocumentWindow*> before = DocumentWindow::m_windows;

    w->onCommand(2);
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
    w->onCommand(6);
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
        {12, "MODX2", "X8U", "Export User File"},      {12, "ZodoverM2", "X8U", "Export User File"},
        {12, "Zodover3", "X7U", "Export User File"},   {13, "Zodover1", "X7L", "Export Library File"},
        {13, "MODX1", "X8L", "Export Library File"},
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
            w->onCommand(row.id);
            EXPECT_TRUE(std::filesystem::exists(target));
            for (const auto& box : boxes.boxes())
                ADD_FAILURE() << box.text;
            for (const auto& text : dialogs.asked)
                ADD_FAILURE() << text;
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
        {18, "MODX1", "MODX", "Patch Script Files (*.txt)", {"out.txt"}},
        {19, "Zodover2", "Zodover", "Instrument Definition Files (*.ins)", {"out.ins"}},
        {20, "ZodoverM2", "Zodover M", "Midnam Files (*.midnam)", {"out.midnam"}},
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
        {
            ScriptedSavePanel panel;
            panel.answers = {(out / row.written[0]).string()};
            w->onCommand(row.id);
        }
        std::vector<std::string> got = filesIn(out);
        if (row.id == 20) {
            ASSERT_EQ(got.size(), 2u) << "the device file beside the MIDNAM document";
            EXPECT_EQ(std::filesystem::path(got[0]).extension(), ".middev");
            got.erase(got.begin());
        }
        EXPECT_EQ(got, row.written);
        for (const auto& box : boxes.boxes())
            ADD_FAILURE() << box.text;
        for (const auto& text : dialogs.asked)
            ADD_FAILURE() << text;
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
    const std::vector<bool> pasteStates{w->command(44)->isEnabled(), w->command(68)->isEnabled(),
                                        w->command(101)->isEnabled()};
    for (int id : {12, 13, 18, 19, 20, 43, 67, 100, 119, 139, 161})
        app().postCommand(*w, id);
    pumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(panel.requests.empty());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(filesIn(m_folder).empty());
    EXPECT_EQ(pasteStates, (std::vector<bool>{w->command(44)->isEnabled(), w->command(68)->isEnabled(),
                                              w->command(101)->isEnabled()}));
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
    ui::Command* save = w->command(8);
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
