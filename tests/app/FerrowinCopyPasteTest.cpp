// Copy and paste between main windows through the shared item clipboards,
// the Paste commands' states, performances made from waveforms, the
// chromatic split, and live sets sent from performances, then pasted or
// moved into the bank, each carried out through the main window's commands.
#include "app/CommandIds.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "core/MessageBoxes.h"
#include "platform/NativeMenu.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/ListWindowFixture.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/app/ViewListFixture.h"
#include "tests/app/XViewFixtures.h"
#include "tests/platform/DragTestSupport.h"
#include "tests/support/EventLimit.h"
#include "ui/Command.h"
#include "ui/NComposite.h"
#include "ui/TabCtrl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;
using ferrotest::xdotool;

namespace {

class FerrowinCopyPaste : public FerrowinFixture
{
protected:
    void SetUp() override
    {
        FerrowinFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(Ferrowin::m_wave_clipboard.count, 0) << "an earlier test left a clipboard filled";
        ASSERT_EQ(Ferrowin::m_perf_clipboard.count, 0);
    }

    // A main window on a user file holding one waveform per name.
    std::unique_ptr<Ferrowin> openWindow(const std::string& file, const std::vector<std::string>& names)
    {
        const std::filesystem::path path = home().path() / file;
        if (ferrotest::makeUserFile(path, names).empty())
            return nullptr;
        return ferrotest::showFileWindow(path);
    }

    static void select(NListView* list, int current, const qv::vector<int>& extra = {})
    {
        list->setCurSel(current, extra);
        list->flushSelectionChanged();
    }

    static std::vector<std::string> waveNames(Ferrowin& w, int rows)
    {
        std::vector<std::string> out;
        for (int r = 0; r < rows; ++r) {
            const XS_Wave* wave = w.waveList->native()->itemAt(r);
            out.push_back(wave && wave->hasData() ? wave->name() : "");
        }
        return out;
    }

    ferrotest::ClipboardsEmptied m_emptied;
};

// A file of the kind its name gives with one performance per name in the
// first slots of the user bank, and what `more` adds, written to disk; false
// when it could not be made.
bool writePerfFile(const std::filesystem::path& path, const std::vector<std::string>& names,
                   const std::function<void(X7_Document&)>& more = {})
{
    const perftest::ResourceFolder templates;
    X7_Document doc;
    doc.newDocument(XS_Document::TypeOfFilename(path.string()));
    for (size_t i = 0; i < names.size(); ++i)
        if (!perftest::makePerf(doc, 1, int(i), names[i], {})->hasData())
            return false;
    if (more)
        more(doc);
    return doc.toFile(path.string());
}

// A click (Shift held when `shift`) on the centre of a shown list's cell.
void clickCell(NListView& list, int row, int column, bool shift = false)
{
    const auto [x, y] = ferrotest::cellCentre(list, row, column);
    std::vector<std::string> args{"mousemove", std::to_string(x), std::to_string(y)};
    if (shift)
        args.insert(args.end(), {"keydown", "shift", "click", "1", "keyup", "shift"});
    else
        args.insert(args.end(), {"click", "1"});
    xdotool(args);
}

// Shows a page of the window with its Alt key (`key`: "alt+5"); true once
// the page's list is on screen.
bool showPage(Ferrowin& w, const char* key, NListView& list)
{
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(w)});
    xdotool({"key", key});
    return pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(ListTreeViewOf(list))); }, 5s);
}

// A click on a row's name; true once the row is the list's one selection
// and the list has the focus.
bool pickRow(NListView& list, int row)
{
    clickCell(list, row, 1);
    return pumpUntil([&] { return list.isFocused() && list.curSel() == row && list.selectedRowsCount() == 1; },
                     testsupport::kEventLimit);
}

// A click on a library tab of the window; true once its lists show the bank.
bool clickLibraryTab(Ferrowin& w, int tab)
{
    const ui::TabCtrl_Item& item = w.libraryTabs->tab(tab);
    const ui::Point at =
        w.libraryTabs->toScreen(ui::Point{item.place.x + item.place.width / 2, item.place.height / 2});
    xdotool({"mousemove", std::to_string(int(at.x)), std::to_string(int(at.y)), "click", "1"});
    return pumpUntil([&] { return w.perfList->native()->bank() == w.xdoc()->perfs.findBank(tab + 1); },
                     testsupport::kEventLimit);
}

// Ctrl+S; true once the window's document is saved.
bool saveWithKeys(Ferrowin& w)
{
    xdotool({"key", "ctrl+s"});
    return pumpUntil([&] { return !w.isDocumentModified(); }, 10s);
}

// The screen point of the empty area a row's height below the last row of a
// shown list; none when the list shows no room there.
std::optional<std::pair<int, int>> belowLastRow(NListView& list)
{
    GtkTreeView* tree = ListTreeViewOf(list);
    const int last = list.rows() - 1;
    if (last < 0)
        return std::nullopt;
    GtkTreePath* path = gtk_tree_path_new_from_indices(last, -1);
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(tree, path, gtk_tree_view_get_column(tree, 1), &cell);
    gtk_tree_path_free(path);
    const auto [x, y] = ferrotest::cellCentre(list, last, 1);
    const int below = y + cell.height * 3 / 2;
    const int bottom =
        ferrotest::screenCentreOf(GTK_WIDGET(tree)).second + gtk_widget_get_allocated_height(GTK_WIDGET(tree)) / 2;
    if (cell.height <= 0 || below >= bottom - 2)
        return std::nullopt;
    return std::make_pair(x, below);
}

// "<slot position> <name>" of each performance the used slots of a live
// set's first page call up, "<patch> missing" for one the file lacks.
std::vector<std::string> calledUp(const X7_Document& doc, const XS_Live& live)
{
    std::vector<std::string> out;
    for (const XS_DLST::Slot& slot : live.data.pages[0].slots) {
        if (!slot.used)
            continue;
        const Patch patch(static_cast<uint32_t>(slot.perf));
        const XS_Bank<XS_Perf>* bank = doc.perfs.findBank(XS_Perf::BankOfPatch(patch, doc.model));
        const XS_Perf* perf = bank ? bank->at(XS_Perf::IndexOfPatch(patch, doc.model)) : nullptr;
        out.push_back(perf && perf->hasData()
                          ? std::to_string(XS_Perf::IndexOfPatch(patch, doc.model)) + " " + perf->name()
                          : std::to_string(slot.perf) + " missing");
    }
    return out;
}

std::vector<std::string> perfNames(const X7_Document& doc)
{
    std::vector<std::string> out;
    for (const XS_Perf* perf : doc.perfs.findBank(1)->items)
        if (perf->hasData())
            out.push_back(perf->name());
    return out;
}

// Names the first step of a test that went wrong, so that the test can go
// on and fail at its end naming it.
struct FirstFailedStep
{
    std::string failed;
    bool operator()(bool ok, const std::string& name)
    {
        if (!ok && failed.empty())
            failed = name;
        return ok;
    }
};

} // namespace

TEST_F(FerrowinCopyPaste, WaveformsCopiedInOneWindowPasteIntoAnother)
{
    auto a = openWindow("a.X7U", {"Kick", "Pad"});
    auto b = openWindow("b.X7U", {"Loop"});
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->command(Cmd::WavePaste)->isEnabled());
    EXPECT_FALSE(b->command(Cmd::WavePaste)->isEnabled());

    select(a->waveList->native(), 0, {1});
    a->onCommand(Cmd::WaveCopy);
    EXPECT_EQ(Ferrowin::m_wave_clipboard.count, 2);
    EXPECT_TRUE(a->command(Cmd::WavePaste)->isEnabled());
    EXPECT_TRUE(b->command(Cmd::WavePaste)->isEnabled()) << "every window's Paste follows the shared clipboard";

    // Ctrl+V in B's list posts its Paste number, disabled or not.
    select(b->waveList->native(), 3);
    app().postCommand(*b, Cmd::WavePaste);
    ASSERT_TRUE(pumpUntil([&] { return waveNames(*b, 5)[3] == "Kick"; }, 5s));
    EXPECT_EQ(waveNames(*b, 6), (std::vector<std::string>{"Loop", "", "", "Kick", "Pad", ""}));
    EXPECT_TRUE(b->command(Cmd::WavePaste)->isEnabled());
    EXPECT_TRUE(b->isDocumentModified());
    EXPECT_EQ(waveNames(*a, 3), (std::vector<std::string>{"Kick", "Pad", ""})) << "the source is unchanged";

    // Pasting again pastes the same waveforms again; Paste stays enabled.
    select(b->waveList->native(), 6);
    b->onCommand(Cmd::WavePaste);
    EXPECT_EQ(waveNames(*b, 9), (std::vector<std::string>{"Loop", "", "", "Kick", "Pad", "", "Kick", "Pad", ""}));
    EXPECT_EQ(Ferrowin::m_wave_clipboard.count, 2);
    EXPECT_TRUE(b->command(Cmd::WavePaste)->isEnabled());

    // Copying an empty slot empties the clipboard and disables Paste.
    select(b->waveList->native(), 1);
    b->onCommand(Cmd::WaveCopy);
    EXPECT_EQ(Ferrowin::m_wave_clipboard.count, 0);
    EXPECT_FALSE(b->command(Cmd::WavePaste)->isEnabled());
    EXPECT_FALSE(a->command(Cmd::WavePaste)->isEnabled());

    b->setDocumentModified(false);
    ferrotest::closeWindow(b);
    ferrotest::closeWindow(a);
}

TEST_F(FerrowinCopyPaste, PerformanceAndLiveSetClipboardsStayApart)
{
    auto w = openWindow("p.X7U", {"Kick"});
    ASSERT_TRUE(w);
    X7_Document& doc = *w->xdoc();
    listtest::givePerfData(*doc.perfs.findBank(1)->items[0], "Perf A");
    listtest::givePerfData(*doc.perfs.findBank(1)->items[1], "Perf B");
    listtest::giveLiveData(*doc.lives.findBank(1)->items[0], "Live A", 1, XS_Perf::PatchAtLocation(1, 0, doc.model));
    w->updateView(true);
    PatchListView* perfs = w->perfList->native();
    LiveListView* lives = w->liveList->native();

    select(lives, 0);
    w->onCommand(Cmd::LiveCopy);
    ASSERT_EQ(Ferrowin::m_live_clipboard.count, 1);
    const int innerPerfs = Ferrowin::m_live_clipboard.perfs.count;
    EXPECT_EQ(innerPerfs, 1) << "the live set's performance goes with it";
    EXPECT_TRUE(w->command(Cmd::LivePaste)->isEnabled());
    EXPECT_EQ(Ferrowin::m_perf_clipboard.count, 0) << "copying live sets leaves the performance clipboard";
    EXPECT_FALSE(w->command(Cmd::PerfPaste)->isEnabled());

    select(perfs, 0, {1});
    w->onCommand(Cmd::PerfCopy);
    EXPECT_EQ(Ferrowin::m_perf_clipboard.count, 2);
    EXPECT_TRUE(w->command(Cmd::PerfPaste)->isEnabled());
    EXPECT_EQ(Ferrowin::m_live_clipboard.count, 1);
    EXPECT_EQ(Ferrowin::m_live_clipboard.perfs.count, innerPerfs);

    // Only empty slots: the clipboard empties and Paste is disabled.
    select(perfs, 5, {6});
    w->onCommand(Cmd::PerfCopy);
    EXPECT_EQ(Ferrowin::m_perf_clipboard.count, 0);
    EXPECT_FALSE(w->command(Cmd::PerfPaste)->isEnabled());
    EXPECT_EQ(Ferrowin::m_live_clipboard.count, 1);
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinCopyPaste, CtrlCInTheKeybankListCopiesTheSelectedKeybanks)
{
    auto w = openWindow("k.X7U", {"Kick"});
    ASSERT_TRUE(w);
    XS_Wave& wave = *w->xdoc()->waves.findBank(1)->items[0];
    wave.addKeybank(viewtest::makeKeybank(70, 80, 75));
    w->updateView(true);
    select(w->waveList->native(), 0);
    KeybankListView* keybanks = w->keybankList->native();
    ASSERT_EQ(keybanks->rows(), 2);
    select(keybanks, 0, {1});
    EXPECT_FALSE(w->command(Cmd::KeybankPaste)->isEnabled());
    {
        viewtest::Keys ctrl(1);
        KeyEvent c;
        c.key = 'C';
        keybanks->onKeyDown(c);
        EXPECT_TRUE(c.handled);
    }
    ASSERT_TRUE(pumpUntil([] { return Ferrowin::m_keybank_clipboard.count == 2; }, 5s));
    EXPECT_TRUE(w->command(Cmd::KeybankPaste)->isEnabled());
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinCopyPaste, PerformancesFromWaveformsNeedACurrentSlot)
{
    perftest::ResourceFolder resources;
    perftest::ScriptedBoxes boxes;
    auto w = openWindow("c.X7U", {"Kick", "Pad"});
    ASSERT_TRUE(w);
    select(w->waveList->native(), 0, {1});
    PatchListView* perfs = w->perfList->native();
    perfs->setCurSel(-1, {});
    perfs->flushSelectionChanged();
    ASSERT_EQ(perfs->curSel(), -1);
    w->onCommand(Cmd::WaveCreateAwm2Performances);
    EXPECT_EQ(boxes.asked, std::vector<std::string>{"Please select a Performance in Performances List!"});
    EXPECT_EQ(w->xdoc()->perfs.findBank(1)->nonEmptyCount(), 0);
    EXPECT_FALSE(w->isDocumentModified());
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinCopyPaste, ChromaticSplitCountsUpFromTheFirstRoot)
{
    auto w = openWindow("s.X7U", {"Kick"});
    ASSERT_TRUE(w);
    XS_Wave& wave = *w->xdoc()->waves.findBank(1)->items[0];
    wave.addKeybank(viewtest::makeKeybank(0, 127, 64));
    wave.addKeybank(viewtest::makeKeybank(0, 127, 64));
    w->updateView(true);
    select(w->waveList->native(), 0);
    KeybankListView* keybanks = w->keybankList->native();
    ASSERT_EQ(keybanks->rows(), 3);
    for (const auto& [root, keys] : std::vector<std::pair<int, std::vector<int>>>{{60, {60, 61, 62}},
                                                                                 {126, {126, 127, 0}}}) {
        SCOPED_TRACE(root);
        select(keybanks, 0, {1, 2});
        keybanks->keybankAt(0)->note_center = uint8_t(root);
        w->onCommand(Cmd::KeybankChromaticSplit);
        std::vector<int> low, high;
        for (int r = 0; r < 3; ++r) {
            const XS_Keybank* k = wave.data.keybanks[size_t(r)];
            low.push_back(k->note_lo);
            high.push_back(k->note_hi);
        }
        EXPECT_EQ(low, keys);
        EXPECT_EQ(high, keys) << "one key each";
    }
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}

// Send to Live Sets stores all eight live sets of the bank, seven of them
// without a used slot and as initialised: those are empty slots for a
// paste, the info line and the list. A live set pasted within its file calls
// up the performances it used; pasted into another file it brings them
// along. Keys, clicks and menus as a user gives them; the saved files read
// back.
TEST_F(FerrowinCopyPaste, SentLiveSetsPasteIntoEmptySlotsWithinAndAcrossFiles)
{
    perftest::ScriptedBoxes boxes;
    const std::filesystem::path stage = home().path() / "Stage.X7U";
    const std::filesystem::path other = home().path() / "Other.X7U";
    ASSERT_TRUE(writePerfFile(stage, {"Alpha", "Beta", "Gamma"}));
    ASSERT_TRUE(writePerfFile(other, {"Other"}));
    // The test goes on to save and read back after a step that went wrong.
    FirstFailedStep step;

    auto w = ferrotest::showFileWindow(stage);
    ASSERT_TRUE(w);
    w->setWindowRect({0, 0, 900, 700});
    X7_Document& doc = *w->xdoc();
    XS_Bank<XS_Live>* lives = doc.lives.findBank(1);
    ASSERT_TRUE(lives && lives->items.size() == 8u);
    PatchListView* perfList = w->perfList->native();
    LiveListView* liveList = w->liveList->native();

    // Three performances to the live sets.
    step(showPage(*w, "alt+4", *perfList), "the Performances page");
    step(pickRow(*perfList, 0), "click on performance 1");
    clickCell(*perfList, 2, 1, true);
    step(pumpUntil([&] { return perfList->selectedRowsCount() == 3; }, testsupport::kEventLimit),
         "shift+click on performance 3");
    std::string miss;
    step(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_Edit", "Performance", "_Send to Live Sets"},
                                      false, &miss),
         "Send to Live Sets: " + miss);
    step(pumpUntil([&] { return lives->nonEmptyCount() == 8; }, 5s), "eight live sets stored");
    EXPECT_NE(w->fileInfo().find("Live Sets: 1"), std::string::npos) << w->fileInfo();

    // Live set 1 copied with Ctrl+C and pasted into live set 2 with Ctrl+V.
    step(showPage(*w, "alt+5", *liveList), "the Live Sets page");
    EXPECT_EQ(liveList->itemColor(1, 0), liveList->textColor().blended(80)) << "live set 2 shows as empty";
    step(pickRow(*liveList, 0), "click on live set 1");
    xdotool({"key", "ctrl+c"});
    step(pumpUntil([] { return Ferrowin::m_live_clipboard.count == 1; }, 5s), "Ctrl+C");
    step(pickRow(*liveList, 1), "click on live set 2");
    xdotool({"key", "ctrl+v"});
    step(pumpUntil([&] { return !lives->items[1]->isEmpty() || !boxes.asked.empty(); }, 5s), "Ctrl+V");
    EXPECT_EQ(boxes.asked, std::vector<std::string>{}) << "the paste was refused or asked about";
    EXPECT_EQ(liveList->itemColor(1, 0), liveList->textColor());
    EXPECT_NE(w->fileInfo().find("Live Sets: 2"), std::string::npos) << w->fileInfo();
    step(saveWithKeys(*w), "saving " + stage.filename().string());

    // Into the other file's first live set.
    auto v = ferrotest::showFileWindow(other);
    ASSERT_TRUE(v);
    v->setWindowRect({300, 100, 900, 700});
    LiveListView* otherLives = v->liveList->native();
    step(showPage(*v, "alt+5", *otherLives), "the other file's Live Sets page");
    step(pickRow(*otherLives, 0), "click on the other file's live set 1");
    xdotool({"key", "ctrl+v"});
    step(pumpUntil([&] { return !v->xdoc()->lives.findBank(1)->items[0]->isEmpty(); }, 5s),
         "Ctrl+V in the other file");
    step(saveWithKeys(*v), "saving " + other.filename().string());
    ferrotest::closeWindow(v);
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);

    X7_Document savedStage, savedOther;
    ASSERT_TRUE(savedStage.fromFile(stage.string())) << savedStage.status;
    ASSERT_TRUE(savedOther.fromFile(other.string())) << savedOther.status;
    const std::vector<std::string> own{"0 Alpha", "1 Beta", "2 Gamma"};
    EXPECT_EQ(perfNames(savedStage), (std::vector<std::string>{"Alpha", "Beta", "Gamma"})) << "no copies";
    EXPECT_EQ(calledUp(savedStage, *savedStage.lives.findBank(1)->items[0]), own);
    EXPECT_EQ(calledUp(savedStage, *savedStage.lives.findBank(1)->items[1]), own);
    EXPECT_EQ(perfNames(savedOther), (std::vector<std::string>{"Other", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(calledUp(savedOther, *savedOther.lives.findBank(1)->items[0]),
              (std::vector<std::string>{"1 Alpha", "2 Beta", "3 Gamma"}));
    EXPECT_EQ(step.failed, "") << "a step failed";
}

// Send to Live Sets leaves the live sets of its bank that it did not fill
// as initialised, empty slots for a move as for a paste: a live set moved
// into the bank from a library takes the first of them and brings the
// performance it calls up. Keys, clicks and menus as a user gives them; the
// saved file reads back.
TEST_F(FerrowinCopyPaste, ALiveSetMovedAfterSendToLiveSetsTakesTheFirstInitialisedSlot)
{
    listwindow::Boxes boxes;
    const std::filesystem::path stage = home().path() / "Stage.X7A";
    ASSERT_TRUE(writePerfFile(stage, {"Alpha", "Beta"}, [](X7_Document& doc) {
        perftest::makePerf(doc, 2, 0, "Library", {});
        listtest::giveLiveData(*doc.lives.findBank(2)->items[0], "Gig", 1,
                               XS_Perf::PatchAtLocation(2, 0, doc.model));
    }));
    FirstFailedStep step;

    auto w = ferrotest::showFileWindow(stage);
    ASSERT_TRUE(w);
    w->setWindowRect({0, 0, 900, 700});
    X7_Document& doc = *w->xdoc();
    XS_Bank<XS_Live>* user = doc.lives.findBank(1);
    ASSERT_TRUE(user && user->items.size() == 8u);
    ASSERT_EQ(doc.lives.findBank(2)->items[0]->name(), "Gig");
    PatchListView* perfList = w->perfList->native();
    LiveListView* liveList = w->liveList->native();

    step(showPage(*w, "alt+4", *perfList), "the Performances page");
    step(pickRow(*perfList, 0), "click on performance 1");
    std::string miss;
    step(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_Edit", "Performance", "_Send to Live Sets"},
                                      false, &miss),
         "Send to Live Sets: " + miss);
    step(pumpUntil([&] { return user->nonEmptyCount() == 8; }, 5s), "eight live sets stored");

    // The library's live set, on the LIB1 tab, moved to the user bank.
    step(clickLibraryTab(*w, 1) && liveList->bank() == doc.lives.findBank(2), "click on the LIB1 tab");
    step(showPage(*w, "alt+5", *liveList), "the Live Sets page");
    step(pickRow(*liveList, 0), "click on the library's live set");
    step(ferrotest::chooseFromMenuBar(ui::NativeMenuWidget(*w->menu()), {"_Edit", "Live Set", "Move to", "USER"},
                                      false, &miss),
         "Move to USER: " + miss);
    step(pumpUntil([&] { return !user->items[1]->isEmpty() || !boxes.seen().empty(); }, testsupport::kEventLimit),
         "the move");
    for (const listwindow::Box& box : boxes.seen())
        ADD_FAILURE() << box.kind << ": " << box.text;
    EXPECT_FALSE(doc.lives.findBank(2)->items[0]->hasData());
    EXPECT_NE(w->fileInfo().find("Live Sets: 2"), std::string::npos) << w->fileInfo();
    step(saveWithKeys(*w), "saving " + stage.filename().string());
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);

    X7_Document saved;
    ASSERT_TRUE(saved.fromFile(stage.string())) << saved.status;
    const XS_Bank<XS_Live>& lives = *saved.lives.findBank(1);
    std::vector<std::string> names;
    for (const XS_Live* live : lives.items)
        names.push_back(live->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Live Set 1", "Gig", "Live Set 3", "Live Set 4", "Live Set 5",
                                               "Live Set 6", "Live Set 7", "Live Set 8"}));
    EXPECT_EQ(calledUp(saved, *lives.items[0]), std::vector<std::string>{"0 Alpha"});
    EXPECT_EQ(calledUp(saved, *lives.items[1]), std::vector<std::string>{"2 Library"}) << "brought along";
    EXPECT_FALSE(saved.lives.findBank(2)->items[0]->hasData());
    EXPECT_EQ(step.failed, "") << "a step failed";
}

// Two windows on copies of a file whose live set 1 calls up its one
// performance and whose live sets 2 to 8 are as Send to Live Sets left them.
// In one, live set 2 is renamed; then live set 1 of the other is dragged onto
// the empty area below the last row of its Live Sets list. The live set
// lands where a paste finds room, in the first free slot (live set 3), and
// brings its performance along, as one undo step of its own: Ctrl+Z takes the
// drop back and keeps the rename, Ctrl+Y brings the drop back. Keys, clicks
// and the drag as a user gives them.
TEST_F(FerrowinCopyPaste, ALiveSetDroppedBelowTheLastRowTakesTheFirstFreeSlotAsAnUndoStepOfItsOwn)
{
    listwindow::Boxes boxes;
    const std::filesystem::path stage = home().path() / "Stage.X7U";
    const std::filesystem::path copy = home().path() / "Copy.X7U";
    ASSERT_TRUE(writePerfFile(stage, {"Alpha"},
                              [](X7_Document& doc) { ASSERT_TRUE(doc.sendToLiveSets(doc.perfs.findBank(1), {0})); }));
    std::filesystem::copy_file(stage, copy);
    FirstFailedStep step;

    auto from = ferrotest::showFileWindow(copy);
    auto to = ferrotest::showFileWindow(stage);
    ASSERT_TRUE(from && to);
    from->setWindowRect({0, 0, 640, 700});
    to->setWindowRect({660, 0, 640, 700});
    X7_Document& doc = *to->xdoc();
    // Undo and redo reload the document: its banks are found anew.
    const auto names = [&doc] {
        std::vector<std::string> out;
        for (const XS_Live* live : doc.lives.findBank(1)->items)
            out.push_back(live->name() + (live->isEmpty() ? "" : " *"));
        return out;
    };
    const auto live = [&doc](size_t row) -> const XS_Live& { return *doc.lives.findBank(1)->items[row]; };
    ASSERT_EQ(names(), (std::vector<std::string>{"Live Set 1 *", "Live Set 2", "Live Set 3", "Live Set 4", "Live Set 5",
                                                 "Live Set 6", "Live Set 7", "Live Set 8"}));

    // Live set 1 of the other window picked, then live set 2 of this one
    // renamed in place: F2, the name, Return.
    LiveListView& source = *from->liveList->native();
    step(showPage(*from, "alt+5", source), "the other window's Live Sets page");
    step(pickRow(source, 0), "click on the other window's live set 1");
    LiveListView& target = *to->liveList->native();
    step(showPage(*to, "alt+5", target), "the Live Sets page");
    step(pickRow(target, 1), "click on live set 2");
    const size_t before = to->undoList.undoList.size();
    xdotool({"key", "F2"});
    GtkWindow* top = GtkWindowOf(to->windowId());
    step(pumpUntil(
             [&] {
                 GtkWidget* focus = gtk_window_get_focus(top);
                 return GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus);
             },
             5s),
         "F2 opens the name's editor");
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "Mine"});
    xdotool({"key", "Return"});
    step(pumpUntil([&] { return live(1).name() == "Mine"; }, 5s), "the rename");
    const size_t renamed = to->undoList.undoList.size();
    EXPECT_EQ(renamed, before + 1) << "the rename's undo step";

    // Live set 1 of the other window dragged below the last row.
    const std::optional<std::pair<int, int>> below = belowLastRow(target);
    ASSERT_TRUE(below) << "no empty area below the last row of the Live Sets list";
    {
        pt::XdoDrag drag(GTK_WIDGET(ListTreeViewOf(source)));
        const auto [x, y] = ferrotest::cellCentre(source, 0, 1);
        step(drag.begin(x, y), "the drag begins on live set 1");
        step(drag.moveTo(below->first, below->second, true), "the drag over the empty area of the other list");
        step(drag.release(), "the release");
    }
    step(pumpUntil([&] { return !live(2).isAsInitialised(2, 8) || !boxes.seen().empty(); }, testsupport::kEventLimit),
         "the drop");
    for (const listwindow::Box& box : boxes.seen())
        ADD_FAILURE() << box.kind << ": " << box.text;
    const std::vector<std::string> dropped{"Live Set 1 *", "Mine", "Live Set 1 *", "Live Set 4", "Live Set 5",
                                           "Live Set 6", "Live Set 7", "Live Set 8"};
    EXPECT_EQ(names(), dropped);
    EXPECT_EQ(calledUp(doc, live(2)), std::vector<std::string>{"1 Alpha"}) << "its performance brought along";
    EXPECT_EQ(perfNames(doc), (std::vector<std::string>{"Alpha", "Alpha"}));
    EXPECT_EQ(target.curSel(), 2);
    EXPECT_EQ(to->undoList.undoList.size(), renamed + 1) << "the drop's undo step";

    // Ctrl+Z takes back the drop alone; Ctrl+Y brings it back.
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(*to)});
    xdotool({"key", "ctrl+z"});
    step(pumpUntil([&] { return perfNames(doc).size() == 1; }, 5s), "Ctrl+Z");
    EXPECT_EQ(names(), (std::vector<std::string>{"Live Set 1 *", "Mine", "Live Set 3", "Live Set 4", "Live Set 5",
                                                 "Live Set 6", "Live Set 7", "Live Set 8"}))
        << "the drop undone, the rename kept";
    EXPECT_TRUE(live(2).isAsInitialised(2, 8));
    xdotool({"key", "ctrl+y"});
    step(pumpUntil([&] { return perfNames(doc).size() == 2; }, 5s), "Ctrl+Y");
    EXPECT_EQ(names(), dropped);
    EXPECT_EQ(calledUp(doc, live(2)), std::vector<std::string>{"1 Alpha"});

    to->setDocumentModified(false);
    ferrotest::closeWindow(to);
    ferrotest::closeWindow(from);
    EXPECT_EQ(step.failed, "") << "a step failed";
}

// A performance pasted into an empty library of a backup fills it: Rename
// (Ctrl+R) is available at once, not only once another tab is chosen, and
// renames the library; undone, the paste empties it and Rename goes again.
// Keys and clicks as a user gives them.
TEST_F(FerrowinCopyPaste, ALibraryFilledByAPasteCanBeRenamedAtOnce)
{
    perftest::ScriptedBoxes boxes;
    const std::filesystem::path backup = home().path() / "Backup.X7A";
    ASSERT_TRUE(writePerfFile(backup, {"Alpha"}));
    FirstFailedStep step;

    auto w = ferrotest::showFileWindow(backup);
    ASSERT_TRUE(w);
    w->setWindowRect({0, 0, 900, 700});
    PatchListView* perfList = w->perfList->native();
    const ui::Command* rename = w->command(Cmd::RenameLibrary);
    ASSERT_TRUE(rename && rename->isVisible());
    auto libraryFilled = [&] { return w->xdoc()->isBankOccupied(2); };

    step(showPage(*w, "alt+4", *perfList), "the Performances page");
    step(pickRow(*perfList, 0), "click on performance 1");
    xdotool({"key", "ctrl+c"});
    step(pumpUntil([] { return Ferrowin::m_perf_clipboard.count == 1; }, 5s), "Ctrl+C");
    step(clickLibraryTab(*w, 1), "click on the LIB1 tab");
    EXPECT_FALSE(libraryFilled());
    EXPECT_FALSE(rename->isEnabled()) << "Rename of an empty library";
    step(pickRow(*perfList, 0), "click on the library's first slot");
    xdotool({"key", "ctrl+v"});
    step(pumpUntil([&] { return libraryFilled() || !boxes.asked.empty(); }, 5s), "Ctrl+V");
    EXPECT_EQ(boxes.asked, std::vector<std::string>{}) << "the paste was refused or asked about";
    EXPECT_TRUE(rename->isEnabled()) << "Rename right after the paste";

    xdotool({"key", "ctrl+r"});
    step(pumpUntil([&] { return w->libraryTabs->renameEditor() != nullptr; }, 5s), "Ctrl+R opens the tab's editor");
    xdotool({"key", "ctrl+a", "K", "e", "y", "s", "Return"});
    step(pumpUntil([&] { return w->libraryTabs->tab(1).text == "Keys"; }, 5s), "typing the library's name");
    EXPECT_EQ(w->xdoc()->libraryNames.at(0), "Keys");

    // Undone, the rename and the paste leave the library empty again.
    xdotool({"key", "ctrl+z", "ctrl+z"});
    step(pumpUntil([&] { return !libraryFilled(); }, 5s), "Ctrl+Z twice");
    EXPECT_EQ(w->libraryTabs->selectedTab(), 1);
    EXPECT_FALSE(rename->isEnabled()) << "Rename of the emptied library";
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
    EXPECT_EQ(step.failed, "") << "a step failed";
}
