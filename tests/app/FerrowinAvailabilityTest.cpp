// The main window's command states: what the kind and model of the loaded
// file show, and what each list's selection enables, disables, shows and
// hides; the undo state and the library tabs.
#include "app/ArpListView.h"
#include "app/CommandIds.h"
#include "app/CurveListView.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "platform/NativeMenu.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/ViewListFixture.h"
#include "ui/Command.h"
#include "ui/Menu.h"
#include "ui/NComposite.h"
#include "ui/TabCtrl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;

namespace {

// A main window on a new file of the kind, written with the model (empty:
// the kind's own) and opened from disk.
std::unique_ptr<Ferrowin> openNewFile(const std::filesystem::path& folder, int kind, const std::string& model)
{
    static const char* const kExtensions[] = {"", "X7U", "X7L", "X7A", "", "X8U", "X8L", "X8A"};
    X7_Document doc;
    doc.newDocument(kind);
    if (!model.empty()) {
        doc.model = model;
        doc.version = XS_Document::VersionOfModel(model);
    }
    const std::filesystem::path path = folder / (model + "file." + kExtensions[kind]);
    if (!doc.toFile(path.string()))
        return nullptr;
    return ferrotest::showFileWindow(path);
}

bool shown(const Ferrowin& w, int id)
{
    return w.command(id)->isVisible();
}

bool enabled(const Ferrowin& w, int id)
{
    return w.command(id)->isEnabled();
}

// The bank commands of a family from first on that are shown, as bank numbers.
std::vector<int> shownBanks(const Ferrowin& w, int first)
{
    std::vector<int> out;
    for (int bank = 1; bank <= 9; ++bank)
        if (shown(w, first + bank - 1))
            out.push_back(bank);
    return out;
}

// Selects the rows of a list, the first current, and lets it report.
void select(NListView* list, int current, const qv::vector<int>& extra = {})
{
    list->setCurSel(current, extra);
    list->flushSelectionChanged();
}

XS_Keybank* makeKeybank(bool stereo)
{
    auto* k = new XS_Keybank;
    k->audio.left = Buffer(200, 1);
    if (stereo) {
        k->audio.right = Buffer(200, 2);
        k->audio.channels = 2;
    }
    k->end_point = 100;
    return k;
}

} // namespace

TEST_F(FerrowinFixture, LoadedFileShowsTheCommandsOfItsKindAndModel)
{
    struct Row
    {
        int kind;
        const char* model;
        bool exportLibrary; // Cmd::ExportLibraryFile
        bool exportUser;    // Cmd::ExportUserFile
        bool backup;        // Library submenu, Cmd::RenameLibrary, Move to submenus
        bool initialize;    // Cmd::PerfInitialize
        bool sendToLive;    // Cmd::PerfSendToLiveSets
    };
    const Row rows[] = {
        {1, "", true, false, false, true, true},        {2, "", false, true, false, true, true},
        {3, "", false, false, true, true, true},        {7, "", false, false, true, true, true},
        {3, "Zodover1", false, false, true, false, false}, {1, "Zodover2", true, false, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + " " + row.model);
        auto w = openNewFile(home().path(), row.kind, row.model);
        ASSERT_TRUE(w);
        EXPECT_EQ(shown(*w, Cmd::ExportLibraryFile), row.exportLibrary);
        EXPECT_EQ(shown(*w, Cmd::ExportUserFile), row.exportUser);
        EXPECT_EQ(w->m_library_menu->command()->isVisible(), row.backup);
        EXPECT_EQ(shown(*w, Cmd::RenameLibrary), row.backup);
        EXPECT_EQ(shown(*w, Cmd::PerfInitialize), row.initialize);
        EXPECT_EQ(shown(*w, Cmd::PerfSendToLiveSets), row.sendToLive);

        // The Move to submenus appear in a backup once a selected item holds
        // data; in user and library files they stay hidden.
        X7_Document& doc = *w->xdoc();
        listtest::givePerfData(*doc.perfs.findBank(1)->items[0], "P");
        doc.waves.findBank(1)->items[0]->addKeybank(makeKeybank(false));
        listtest::giveItemData(*doc.arps.findBank(1)->items[0], "A");
        listtest::giveItemData(*doc.curves.findBank(1)->items[0], "C");
        w->updateView(true);
        ui::Command* const moveTo[] = {w->m_perf_move_to, w->m_wave_move_to, w->m_arp_move_to, w->m_curve_move_to};
        NListView* const lists[] = {w->perfList->native(), w->waveList->native(), w->arpList->native(),
                                    w->curveList->native()};
        for (size_t i = 0; i < std::size(lists); ++i) {
            select(lists[i], 1);
            EXPECT_FALSE(moveTo[i]->isVisible()) << i << ": only an empty slot selected";
            select(lists[i], 0);
            EXPECT_EQ(moveTo[i]->isVisible(), row.backup) << i;
        }
        ferrotest::closeWindow(w);
    }
}

TEST_F(FerrowinFixture, SelectionsSetTheItemCommands)
{
    auto w = openNewFile(home().path(), 3, "");
    ASSERT_TRUE(w);
    X7_Document& doc = *w->xdoc();
    PatchListView* perfs = w->perfList->native();
    WaveListView* waves = w->waveList->native();
    KeybankListView* keybanks = w->keybankList->native();

    // Performances: the list's own bank is hidden in its Move to submenu.
    listtest::givePerfData(*doc.perfs.findBank(1)->items[0], "User");
    listtest::givePerfData(*doc.perfs.createBank(4)->items[0], "Lib3");
    w->updateView(true);
    select(perfs, 0);
    EXPECT_EQ(shownBanks(*w, Cmd::PerfMoveToUser), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    perfs->setBank(doc.perfs.findBank(4));
    select(perfs, 0);
    EXPECT_EQ(shownBanks(*w, Cmd::PerfMoveToUser), (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9}))
        << "LIB3 hidden on bank 4";
    EXPECT_TRUE(w->m_perf_move_to->isVisible());
    for (int id : {Cmd::PerfInitialize, Cmd::PerfFavorite, Cmd::PerfRename, Cmd::PerfEditCategory, Cmd::PerfCopy,
        Cmd::PerfDelete, Cmd::PerfSendToLiveSets})
        EXPECT_TRUE(enabled(*w, id)) << id;
    // Only empty slots selected.
    select(perfs, 1, {2, 3});
    EXPECT_TRUE(enabled(*w, Cmd::PerfInitialize));
    for (int id : {Cmd::PerfFavorite, Cmd::PerfRename, Cmd::PerfEditCategory, Cmd::PerfCopy, Cmd::PerfDelete,
        Cmd::PerfSendToLiveSets})
        EXPECT_FALSE(enabled(*w, id)) << id;
    EXPECT_EQ(shownBanks(*w, Cmd::PerfMoveToUser), std::vector<int>{});
    EXPECT_FALSE(w->m_perf_move_to->isVisible());
    // A slot with data among them, but not current: Rename follows the current one.
    select(perfs, 1, {0});
    EXPECT_TRUE(enabled(*w, Cmd::PerfFavorite));
    EXPECT_FALSE(enabled(*w, Cmd::PerfRename));

    // Waveforms: mono keybanks in the first, a stereo one in the second.
    XS_Bank<XS_Wave>& user = *doc.waves.findBank(1);
    user.items[0]->addKeybank(makeKeybank(false));
    user.items[0]->addKeybank(makeKeybank(false));
    user.items[1]->addKeybank(makeKeybank(true));
    w->updateView(true);
    waves->setBank(&user);
    select(waves, 0);
    EXPECT_FALSE(shown(*w, Cmd::WaveMerge)) << "one waveform";
    EXPECT_TRUE(shown(*w, Cmd::WaveCreateAwm2Performances));
    EXPECT_TRUE(shown(*w, Cmd::WaveCreateDrumKitPerformance));
    EXPECT_FALSE(enabled(*w, Cmd::WaveNew));
    EXPECT_TRUE(enabled(*w, Cmd::WaveRename));
    EXPECT_TRUE(enabled(*w, Cmd::WaveExport));
    select(waves, 0, {1});
    EXPECT_TRUE(shown(*w, Cmd::WaveMerge)) << "two waveforms with data";
    select(waves, 5, {0});
    EXPECT_TRUE(enabled(*w, Cmd::WaveNew)) << "an empty slot current";
    EXPECT_FALSE(enabled(*w, Cmd::WaveRename));
    EXPECT_FALSE(enabled(*w, Cmd::WaveExport));
    EXPECT_TRUE(enabled(*w, Cmd::WaveCopy));
    EXPECT_TRUE(enabled(*w, Cmd::WaveDelete));
    EXPECT_FALSE(shown(*w, Cmd::WaveMerge));
    select(waves, 5);
    EXPECT_FALSE(shown(*w, Cmd::WaveCreateAwm2Performances)) << "no waveform with data";
    EXPECT_FALSE(enabled(*w, Cmd::WaveCopy));
    EXPECT_FALSE(enabled(*w, Cmd::WaveDelete));

    // Keybanks: conversion to mono and invert need a stereo one.
    select(waves, 0);
    ASSERT_EQ(keybanks->waveform(), user.items[0]);
    select(keybanks, 0, {1});
    EXPECT_FALSE(enabled(*w, Cmd::KeybankConvertToMono));
    EXPECT_FALSE(enabled(*w, Cmd::KeybankStereoInvert));
    for (int id : {Cmd::KeybankParameters, Cmd::KeybankNormalize, Cmd::KeybankTrim, Cmd::KeybankCrossfade,
        Cmd::KeybankTranspose, Cmd::KeybankCopy, Cmd::KeybankDelete, Cmd::KeybankSplitEqually,
        Cmd::KeybankChromaticSplit, Cmd::KeybankExport})
        EXPECT_TRUE(enabled(*w, id)) << id;
    EXPECT_TRUE(enabled(*w, Cmd::KeybankSampleEdit));
    EXPECT_TRUE(enabled(*w, Cmd::KeybankPlay));
    select(waves, 1);
    select(keybanks, 0);
    EXPECT_TRUE(enabled(*w, Cmd::KeybankConvertToMono));
    EXPECT_TRUE(enabled(*w, Cmd::KeybankStereoInvert));

    // Curves follow the current row, arpeggios the selected count.
    for (int i : {0, 1}) {
        listtest::giveItemData(*doc.arps.findBank(1)->items[size_t(i)], "A");
        listtest::giveItemData(*doc.curves.findBank(1)->items[size_t(i)], "C");
    }
    w->updateView(true);
    select(w->curveList->native(), 4, {0, 1});
    EXPECT_FALSE(enabled(*w, Cmd::CurveCopy));
    EXPECT_FALSE(enabled(*w, Cmd::CurveDelete));
    EXPECT_FALSE(enabled(*w, Cmd::CurveRename));
    EXPECT_EQ(shownBanks(*w, Cmd::CurveMoveToUser), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    select(w->arpList->native(), 4, {0, 1});
    EXPECT_TRUE(enabled(*w, Cmd::ArpCopy));
    EXPECT_TRUE(enabled(*w, Cmd::ArpDelete));
    EXPECT_FALSE(enabled(*w, Cmd::ArpRename));

    // Live sets: Edit and Rename follow the current row, Copy and Delete the
    // selected live sets, Initialize any selected row.
    listtest::giveLiveData(*doc.lives.findBank(1)->items[0], "Live");
    w->updateView(true);
    LiveListView* lives = w->liveList->native();
    select(lives, 1, {0});
    EXPECT_TRUE(enabled(*w, Cmd::LiveInitialize));
    EXPECT_FALSE(enabled(*w, Cmd::LiveEdit));
    EXPECT_FALSE(enabled(*w, Cmd::LiveRename));
    EXPECT_TRUE(enabled(*w, Cmd::LiveCopy));
    EXPECT_TRUE(enabled(*w, Cmd::LiveDelete));
    EXPECT_TRUE(w->m_live_move_to->isVisible());
    select(lives, 0);
    EXPECT_TRUE(enabled(*w, Cmd::LiveEdit));
    EXPECT_TRUE(enabled(*w, Cmd::LiveRename));
    select(lives, 2);
    EXPECT_FALSE(enabled(*w, Cmd::LiveCopy));
    EXPECT_FALSE(w->m_live_move_to->isVisible());

    // Undo state.
    w->undoChanged(true, false);
    EXPECT_TRUE(enabled(*w, Cmd::Undo));
    EXPECT_FALSE(enabled(*w, Cmd::Redo));
    w->undoChanged(false, true);
    EXPECT_FALSE(enabled(*w, Cmd::Undo));
    EXPECT_TRUE(enabled(*w, Cmd::Redo));

    // A double click on a library tab renames only with the left button alone.
    doc.waves.findBank(2)->items[0]->addKeybank(makeKeybank(false));
    w->updateView(true);
    w->libraryTabs->selectTab(1);

    // The tabs' context menu pops up the Library menu and runs its choice
    // through the dispatch.
    bool popped = false;
    apptest::pollOnGuiThread([&] {
        GtkWidget* menu = ui::NativeMenuWidget(*w->m_library_menu);
        if (!menu || !gtk_widget_get_mapped(menu))
            return false;
        popped = true;
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* c = children; c; c = c->next) {
            const gchar* label = GTK_IS_MENU_ITEM(c->data) ? gtk_menu_item_get_label(GTK_MENU_ITEM(c->data)) : nullptr;
            if (label && std::string(label) == "_Rename" && gtk_widget_get_visible(GTK_WIDGET(c->data)))
                gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(c->data), TRUE);
        }
        g_list_free(children);
        return true;
    });
    std::vector<Ferrowin::DispatchCall> calls;
    Ferrowin::DispatchProbe old =
        Ferrowin::setDispatchProbe([&](const Ferrowin::DispatchCall& c) { calls.push_back(c); });
    w->libraryTabs->tabContextMenu();
    Ferrowin::setDispatchProbe(std::move(old));
    EXPECT_TRUE(popped);
    ASSERT_EQ(calls.size(), 1u);
    const auto* operation = std::any_cast<void (XView::*)()>(&calls[0].operation);
    EXPECT_TRUE(operation && *operation == &XView::renameLibrary);

    w->libraryTabs->tabDoubleClicked(2);
    EXPECT_EQ(w->libraryTabs->renameEditor(), nullptr);
    w->libraryTabs->tabDoubleClicked(1);
    EXPECT_NE(w->libraryTabs->renameEditor(), nullptr);
    ferrotest::closeWindow(w);
}
