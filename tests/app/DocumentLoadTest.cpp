// A file loading into the main window while the user works on: the loader
// is held at its first steps while the test clicks a library tab, repaints
// and sends every command, then runs on while the window repaints. Nothing
// may reach the document being filled (the ThreadSanitizer run takes this
// test too). And the window's commands once a load has ended: after a copy
// made elsewhere meanwhile, and after a load that failed.
#include "app/CommandIds.h"
#include "app/Ferrowin.h"
#include "app/WaveListView.h"
#include "platform/NativeMenu.h"
#include "tests/app/DialogAnswers.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/support/EventLimit.h"
#include "ui/Command.h"
#include "ui/FilePrompts.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"
#include "ui/TabCtrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;

namespace {

// The commands that need no document (New, Open, Close, Exit, set-up and
// help) stay while a file loads.
bool freeCommand(int id)
{
    for (int free : {1, 2, 3, 4, 6, 7, 10, 23, 177, 178, 180, 183, 184, 190})
        if (id == free)
            return true;
    return false;
}

// Holds the loader at its second progress step until released; afterwards
// each further step waits (at most 2 s) for one more round of the GUI
// thread's repaints, so that the two run side by side. The handshake is
// relaxed on purpose: it orders nothing for the race detector.
struct LoadGate
{
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<int> guiRounds{0};
    std::atomic<int> steps{0};
    std::atomic<int> inside{0};

    // A test that ends early lets a held loader go before the gate goes.
    ~LoadGate()
    {
        release = true;
        guiRounds.fetch_add(1000);
        while (inside.load() > 0)
            std::this_thread::sleep_for(1ms);
    }

    void step(int position)
    {
        inside.fetch_add(1);
        struct Leave
        {
            std::atomic<int>& count;
            ~Leave() { count.fetch_sub(1); }
        } leave{inside};
        steps.fetch_add(1, std::memory_order_relaxed);
        if (position == 2 && !release.load()) {
            held = true;
            const auto end = std::chrono::steady_clock::now() + 30s;
            while (!release && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(1ms);
            held = false;
            return;
        }
        const int seen = guiRounds.load(std::memory_order_relaxed);
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (guiRounds.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    }

    // Lets the loader go and runs the GUI thread, one more round for each
    // step, until the window's load has ended (at most 30 s).
    bool releaseUntilLoaded(const Ferrowin& w)
    {
        release = true;
        return pumpUntil(
            [&] {
                guiRounds.fetch_add(1, std::memory_order_relaxed);
                return !w.isLoading();
            },
            30s);
    }
};

// Lets the loader's steps pass through the gate for its lifetime; at the
// end the previous hook is back and no dispatch probe is left.
class GateHook
{
public:
    explicit GateHook(LoadGate& gate)
        : m_old(DocumentWindow::setLoadStepHook([&gate](int position, int total) {
              if (total > 0)
                  gate.step(position);
          }))
    {
    }
    ~GateHook()
    {
        DocumentWindow::setLoadStepHook(std::move(m_old));
        Ferrowin::setDispatchProbe({});
    }
    GateHook(const GateHook&) = delete;
    GateHook& operator=(const GateHook&) = delete;

private:
    DocumentWindow::LoadStepHook m_old;
};

class DocumentLoadThreads : public FerrowinFixture
{
};

} // namespace

TEST_F(DocumentLoadThreads, NothingReachesTheDocumentWhileItLoads)
{
    const std::filesystem::path path = home().path() / "Load.X7A";
    constexpr int kWaves = 40;
    ASSERT_FALSE(ferrotest::makeFileOfWaves(path, kWaves).empty());

    LoadGate gate;
    const GateHook hook(gate);

    auto w = std::make_unique<Ferrowin>();
    ASSERT_TRUE(w->showFile(path.string()));
    ASSERT_TRUE(pumpUntil([&] { return gate.held.load(); }, 20s)) << "the loader never reached its second step";
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w) && w->libraryTabs->tab(2).place.width > 0; }, 10s));
    EXPECT_TRUE(w->isLoading());

    // Every command that needs a document is disabled, the library tabs too.
    std::vector<int> enabledDuringLoad;
    std::vector<int> documentCommands;
    for (int id = 1; id < 200; ++id) {
        const ui::Command* c = w->command(id);
        if (!c || freeCommand(id))
            continue;
        documentCommands.push_back(id);
        if (c->isEnabled())
            enabledDuringLoad.push_back(id);
    }
    EXPECT_GT(documentCommands.size(), 100u);
    EXPECT_EQ(enabledDuringLoad, std::vector<int>{});
    EXPECT_FALSE(w->libraryTabs->isEnabled());

    // A click on a library tab chooses no bank of the loading document.
    const int tabBefore = w->libraryTabs->selectedTab();
    const ui::TabCtrl_Item& tab = w->libraryTabs->tab(2);
    const ui::Point at = w->libraryTabs->toScreen(ui::Point{tab.place.x + tab.place.width / 2, tab.place.height / 2});
    ASSERT_TRUE(ferrotest::xdotool({"mousemove", std::to_string(int(at.x)), std::to_string(int(at.y)), "sleep", "0.1",
                                    "click", "1"}));
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(w->libraryTabs->selectedTab(), tabBefore);
    EXPECT_EQ(w->waveList->native()->bank(), nullptr);

    // Every command sent to the window does nothing; a probe stands in for
    // the operations, so that none runs even where the guard failed.
    std::vector<int> dispatched;
    int current = 0;
    Ferrowin::setDispatchProbe([&](const Ferrowin::DispatchCall&) { dispatched.push_back(current); });
    for (int id : documentCommands) {
        current = id;
        app().postCommand(*w, id);
        CoreApp::processTasks();
    }
    Ferrowin::setDispatchProbe({});
    EXPECT_EQ(dispatched, std::vector<int>{});

    // Repaints while held, then while the loader runs on.
    w->invalidateWindow();
    pumpUntil([] { return false; }, 50ms);
    gate.release = true;
    ASSERT_TRUE(pumpUntil(
        [&] {
            w->invalidateWindow();
            gate.guiRounds.fetch_add(1, std::memory_order_relaxed);
            return !w->isLoading();
        },
        30s));

    // The document is in place, whole, and everything is available again.
    X7_Document* doc = w->xdoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(w->filePath, path.string());
    const XS_Bank<XS_Wave>* user = doc->waves.findBank(1);
    ASSERT_NE(user, nullptr);
    int withData = 0;
    for (const XS_Wave* wave : user->items)
        withData += wave && wave->hasData() ? 1 : 0;
    EXPECT_EQ(withData, kWaves);
    EXPECT_GE(gate.steps.load(), kWaves);
    EXPECT_TRUE(w->libraryTabs->isEnabled());
    EXPECT_TRUE(w->command(Cmd::ExportFileWaveforms)->isEnabled());
    EXPECT_TRUE(w->command(Cmd::RemoveUnusedWaveforms)->isEnabled());
    EXPECT_EQ(w->waveList->native()->bank(), user);
    ferrotest::closeWindow(w);
}

// While a file loads, the numbers that need no document still run and keep
// their states; every other number, the posted-only ones (an item's
// information, the lists' context menus) among them, is refused.
TEST_F(DocumentLoadThreads, OnlyTheCommandsThatNeedNoDocumentRunWhileAFileLoads)
{
    const std::filesystem::path path = home().path() / "Free.X7A";
    ASSERT_FALSE(ferrotest::makeFileOfWaves(path, 4).empty());

    LoadGate gate;
    const GateHook hook(gate);

    auto w = std::make_unique<Ferrowin>();
    std::vector<int> enabledBefore;
    for (int id = 1; id < 200; ++id)
        if (const ui::Command* c = w->command(id); c && c->isEnabled())
            enabledBefore.push_back(id);
    ASSERT_TRUE(w->showFile(path.string()));
    ASSERT_TRUE(pumpUntil([&] { return gate.held.load(); }, 20s)) << "the loader never reached its second step";
    ASSERT_TRUE(w->isLoading());

    // The registered commands that need no document keep the states they
    // had (Product Page stays off: no address is set).
    std::vector<int> enabledDuringLoad, freeEnabledBefore;
    for (int id = 1; id < 200; ++id)
        if (const ui::Command* c = w->command(id); c && c->isEnabled())
            enabledDuringLoad.push_back(id);
    for (int id : enabledBefore)
        if (freeCommand(id))
            freeEnabledBefore.push_back(id);
    EXPECT_EQ(enabledDuringLoad, freeEnabledBefore);

    // Every number posted to the window: a probe stands in for the
    // operations, so that New, Close and Exit only say that they would run.
    std::vector<int> dispatched;
    int current = 0;
    Ferrowin::setDispatchProbe([&](const Ferrowin::DispatchCall&) { dispatched.push_back(current); });
    for (int id = 0; id < 200; ++id) {
        current = id;
        app().postCommand(*w, id);
        CoreApp::processTasks();
    }
    Ferrowin::setDispatchProbe({});
    std::vector<int> free;
    for (int id = 0; id < 200; ++id)
        if (freeCommand(id))
            free.push_back(id);
    EXPECT_EQ(dispatched, free);

    ASSERT_TRUE(gate.releaseUntilLoaded(*w));
    EXPECT_NE(w->xdoc(), nullptr);
    ferrotest::closeWindow(w);
}

// The file a window is loading, chosen again with File > Open in that
// window while the loader is held: the hand-over finds the loading window
// (the file goes to the top of the recent files) and no second window opens
// it; the load then ends in the one window.
TEST_F(DocumentLoadThreads, AFileOpenedAgainWhileItLoadsStaysWithItsWindow)
{
    const std::filesystem::path path = home().path() / "Twice.X7A";
    ASSERT_FALSE(ferrotest::makeFileOfWaves(path, 4).empty());

    LoadGate gate;
    const GateHook hook(gate);

    auto w = std::make_unique<Ferrowin>();
    ASSERT_TRUE(w->showFile(path.string()));
    ASSERT_TRUE(pumpUntil([&] { return gate.held.load(); }, 20s)) << "the loader never reached its second step";
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 10s));
    {
        ferrotest::AnsweredBoxes boxes;
        ferrotest::ChooserScript chooser(ferrotest::typed(path));
        std::string miss;
        EXPECT_TRUE(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_File", "_Open..."}, true, &miss))
            << miss;
        EXPECT_TRUE(pumpUntil([&] { return w->mruFileAt(0) == path.string() || DocumentWindow::m_windows.size() > 1; },
                              20s))
            << "the file was not handed over";
        EXPECT_TRUE(chooser.typed) << "the path was not typed into the chooser";
        EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_TRUE(w->isLoading()) << "the hand-over came after the load";
    EXPECT_EQ(DocumentWindow::m_windows.size(), 1u) << "a second window opens the file";
    ASSERT_TRUE(gate.releaseUntilLoaded(*w));
    EXPECT_EQ(w->filePath, path.string());
    // A second window, had one opened, ends its load before it is closed.
    for (DocumentWindow* d : std::vector<DocumentWindow*>(DocumentWindow::m_windows))
        if (d != w.get()) {
            pumpUntil([&] { return !d->isLoading(); }, 30s);
            d->setDocumentModified(false);
            d->closeWindow();
        }
    ferrotest::closeWindow(w);
}

namespace {

// The main window's commands once a load has ended, with the shared
// clipboards empty at the start and emptied again at the end.
class DocumentLoadEnd : public FerrowinFixture
{
protected:
    void SetUp() override
    {
        FerrowinFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(Ferrowin::m_wave_clipboard.count, 0) << "an earlier test left the clipboard filled";
    }

    // Clicks a row of a shown list; true once it is the current row.
    static bool clickRow(NListView& list, int row)
    {
        const auto [x, y] = ferrotest::cellCentre(list, row, 1);
        ferrotest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        return pumpUntil([&] { return list.curSel() == row; }, testsupport::kEventLimit);
    }

    static bool fromMenu(Ferrowin& w, const std::vector<std::string>& path)
    {
        return ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w.menu()), path);
    }

    ferrotest::ClipboardsEmptied m_emptied;
};

} // namespace

// A waveform copied with Ctrl+C in one window while another loads a file:
// Paste stays off in the loading window until its load ends, then follows
// the full clipboard there and pastes.
TEST_F(DocumentLoadEnd, PasteFollowsACopyMadeInAnotherWindowDuringTheLoad)
{
    const std::filesystem::path source = home().path() / "Source.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(source, {"Kick"}).empty());
    auto a = ferrotest::showFileWindow(source);
    ASSERT_TRUE(a);
    const std::filesystem::path path = home().path() / "Load.X7A";
    ASSERT_FALSE(ferrotest::makeFileOfWaves(path, 8).empty());

    LoadGate gate;
    const GateHook hook(gate);

    auto b = std::make_unique<Ferrowin>();
    ASSERT_TRUE(b->showFile(path.string()));
    ASSERT_TRUE(pumpUntil([&] { return gate.held.load(); }, 20s)) << "the loader never reached its second step";
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*a) && ferrotest::isMapped(*b); }, 10s));
    EXPECT_FALSE(b->command(Cmd::WavePaste)->isEnabled());

    // The loading window aside, the source window in front: its first
    // waveform clicked and copied.
    a->setWindowRect({0, 0, 760, 560});
    b->setWindowRect({420, 300, 760, 560});
    pumpUntil([] { return false; }, 300ms);
    ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*a)});
    pumpUntil([&] { return a->isWindowActivated(); }, 3s);
    ASSERT_TRUE(clickRow(*a->waveList->native(), 0));
    ferrotest::xdotool({"key", "ctrl+c"});
    ASSERT_TRUE(pumpUntil([] { return Ferrowin::m_wave_clipboard.count == 1; }, 5s)) << "Ctrl+C copied nothing";
    EXPECT_TRUE(a->command(Cmd::WavePaste)->isEnabled());
    EXPECT_FALSE(b->command(Cmd::WavePaste)->isEnabled()) << "Paste came on in the window whose file is loading";

    ASSERT_TRUE(gate.releaseUntilLoaded(*b));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(b->command(Cmd::WavePaste)->isEnabled()) << "Paste is off with the clipboard full";

    // Edit > Waveform > Paste on the first empty row of the loaded file.
    ferrotest::xdotool({"windowfocus", "--sync", ferrotest::xidOf(*b)});
    pumpUntil([&] { return b->isWindowActivated(); }, 3s);
    ASSERT_TRUE(clickRow(*b->waveList->native(), 8));
    EXPECT_TRUE(fromMenu(*b, {"_Edit", "Waveform", "_Paste"}));
    EXPECT_TRUE(pumpUntil(
        [&] {
            const XS_Wave* pasted = b->waveList->native()->itemAt(8);
            return pasted && pasted->hasData() && pasted->name() == "Kick";
        },
        testsupport::kEventLimit))
        << "the waveform was not pasted";
    b->setDocumentModified(false);
    ferrotest::closeWindow(b);
    ferrotest::closeWindow(a);
}

// A file that cannot be read, chosen with File > Open in a new window: the
// error is told, and the window is left with a new empty document of its
// kind to work in, its lists and commands following that document.
TEST_F(DocumentLoadEnd, AFailedLoadLeavesAnEmptyDocumentToWorkIn)
{
    const std::filesystem::path broken = home().path() / "Broken.X7U";
    {
        std::ofstream out(broken, std::ios::binary);
        out << "this is no file of the instrument";
    }
    std::vector<std::string> errors;
    const MessageBoxBackend oldErrors = SetErrorBoxBackend([&](std::string_view message, std::string_view title, WindowId) {
        errors.push_back(std::string(title) + "|" + std::string(message));
    });
    FilePanels panels;
    panels.open = [&](WindowId, std::string_view, const std::string&, std::string_view) { return broken.string(); };
    const FilePanels oldPanels = SetFilePanels(panels);

    auto w = ferrotest::shownWindow<Ferrowin>(1);
    ASSERT_TRUE(fromMenu(*w, {"_File", "_Open..."}));
    ASSERT_TRUE(pumpUntil([&] { return !errors.empty() && !w->isLoading(); }, 10s));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(errors, std::vector<std::string>{"Document Error|Error loading file\n\nBroken.X7U\n\nStatus: Illegal file"});

    X7_Document* doc = w->xdoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->isUser());
    EXPECT_NE(doc->waves.findBank(1), nullptr);
    EXPECT_EQ(w->waveList->native()->bank(), doc->waves.findBank(1)) << "the waveform list shows no bank";
    EXPECT_GT(w->pageTabs->count(), 0);
    EXPECT_FALSE(w->command(Cmd::Undo)->isEnabled());
    EXPECT_FALSE(w->command(Cmd::WavePaste)->isEnabled()) << "Paste with an empty clipboard";
    EXPECT_TRUE(w->command(Cmd::Save)->isEnabled());

    // Edit > Waveform > New Waveform on the first row makes one there.
    ASSERT_TRUE(clickRow(*w->waveList->native(), 0));
    EXPECT_TRUE(fromMenu(*w, {"_Edit", "Waveform", "_New Waveform"}));
    EXPECT_TRUE(pumpUntil(
        [&] {
            const XS_Wave* made = doc->waves.findBank(1) ? doc->waves.findBank(1)->items[0] : nullptr;
            return made && made->hasData();
        },
        testsupport::kEventLimit))
        << "no waveform was made";
    EXPECT_TRUE(pumpUntil([&] { return w->command(Cmd::Undo)->isEnabled(); }, 3s));
    // The name it offers for editing is taken as it stands.
    if (pumpUntil([&] { return w->waveList->native()->inlineEdit() != nullptr; }, 2s)) {
        ferrotest::xdotool({"key", "Return"});
        pumpUntil([&] { return w->waveList->native()->inlineEdit() == nullptr; }, 3s);
    }

    SetFilePanels(oldPanels);
    SetErrorBoxBackend(oldErrors);
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}
