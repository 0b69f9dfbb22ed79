// The duplicate waveform dialog in a real window under Xvfb: alternate group
// shading, the selection buttons clicked through the X server, the delete
// question and its No, the notice when there are no duplicates, a library's
// copy deleted with every performance still playing a waveform, and a
// damaged file whose performances without their data keep what they may
// play.
#include "app/DuplicateWaveDlg.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/app/RealWindowFixture.h"
#include "tests/support/EventLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDocuments.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

using namespace perftest;
using namespace std::chrono_literals;

namespace {

class DuplicateWaveDlgWindow : public apptest::RealWindowFixture
{
protected:
    void SetUp() override
    {
        apptest::RealWindowFixture::SetUp();
        doc.newDocument(3);
    }

    ResourceFolder resources;
    X7_Document doc;
};

// The source's file opened with its performance data chunk not found (its
// catalogue id damaged). The load's warning is taken here, whether or not
// an earlier test of the process installed the program's message boxes.
bool openDamaged(X7_Document& source, X7_Document& damaged)
{
    static std::vector<std::string> said;
    said.clear();
    const auto program = std::exchange(
        X7_Document::warningBox, [](std::string_view message, std::string_view) { said.emplace_back(message); });
    damaged.newDocument(source.kind);
    const bool loaded =
        damaged.fromBuffer(testsupport::withChunkIdsDamaged(testsupport::storedBytes(source), {"DPFM"}));
    X7_Document::warningBox = program;
    EXPECT_EQ(said.size(), 1u) << "the load did not say what it lost";
    return loaded;
}

// The dialog given the document's duplicates, as the view gives them.
bool offerDuplicates(DuplicateWaveDlg& dlg, const X7_Document& doc)
{
    Duplicates<WaveItem> table;
    FindDuplicateWaves(doc, table);
    return dlg.setData(table);
}

} // namespace

TEST_F(DuplicateWaveDlgWindow, GroupsShadeAlternatelyButtonsTickAndNoKeepsTheDialog)
{
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    // Three groups of two, the first member of each the larger.
    const char* names[] = {"Alpha", "Bravo", "Charlie"};
    for (int g = 0; g < 3; ++g) {
        fillWave(waveAt(doc, 1, 2 * g), names[g], 1, 16 + 4 * g);
        fillWave(waveAt(doc, 2, 2 * g), names[g], 1, 8);
    }
    ScriptedBoxes boxes;
    DuplicateWaveDlg dlg(&doc, nullptr);
    Duplicates<WaveItem> table;
    FindDuplicateWaves(doc, table);
    ASSERT_TRUE(dlg.setData(table));
    DuplicateWaveListView* list = dlg.list();
    ASSERT_EQ(list->rows(), 6);
    EXPECT_EQ(list->items.selectedItems(), (qv::vector<int>{1, 3, 5}));
    int ended = 0;
    dlg.beginModal([&](int r) { ended = r; });
    GtkTreeView* tree = ListTreeViewOf(*list);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(tree)) != FALSE; }, 5s));
    pt::pump(300ms);
    GtkWidget* toplevel = gtk_widget_get_toplevel(ContentViewOf(dlg));
    pt::screenshot(toplevel, "duplicate-waveforms");

    EXPECT_EQ(list->itemText(0, 1), list->items[0].item.wave->name());
    EXPECT_EQ(list->itemText(1, 0), doc.printItemNumber(list->items[1].item.wave));
    EXPECT_EQ(list->itemText(1, 2), "1");

    // Rows 0, 2 and 4 (all even, so without the alternating band) open the
    // three groups: plain, shaded by black at 12/255, plain.
    auto background = [&](int row) {
        const GdkRectangle cell = pt::listCellOnToplevel(*list, toplevel, row, 1);
        return pt::pixelAt(toplevel, cell.x + cell.width - 12, cell.y + cell.height / 2);
    };
    std::vector<unsigned> shades;
    for (int row : {0, 2, 4})
        shades.push_back(background(row));
    EXPECT_EQ(list->items[2].group % 2, 0);
    for (int shift : {16, 8, 0}) {
        const int plain = int((shades[0] >> shift) & 0xFF);
        const int shaded = int((shades[1] >> shift) & 0xFF);
        const int expected = plain - static_cast<int>(plain * 12 / 255.0 + 0.5);
        EXPECT_NEAR(shaded, expected, 2) << std::hex << shades[0] << " " << shades[1];
        EXPECT_NEAR(int((shades[2] >> shift) & 0xFF), plain, 1);
    }

    // Select None, then Select All Duplicates, through the X server.
    ASSERT_TRUE(click(*dlg.selectNoneButton()));
    EXPECT_TRUE(pt::pumpUntil([&] { return list->items.selectedItems().empty(); }, testsupport::kEventLimit));
    ASSERT_TRUE(click(*dlg.selectAllButton()));
    EXPECT_TRUE(pt::pumpUntil([&] { return list->items.selectedItems().size() == 3u; }, testsupport::kEventLimit));
    EXPECT_EQ(list->items.selectedItems(), (qv::vector<int>{1, 3, 5}));

    // Two ticked: the question counts them; No keeps the dialog and its ticks.
    list->setItemChecked(5, 0, false);
    boxes.answers = {ui::ResultNo};
    dlg.endDialog(ui::ResultOK);
    pt::pump(100ms);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], "Are you sure you want to delete 2 Waveforms?");
    EXPECT_EQ(boxes.titles[0], "");
    EXPECT_FALSE(dlg.isDismissed());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(list->items.selectedItems(), (qv::vector<int>{1, 3}));
    EXPECT_TRUE(waveAt(doc, 2, 0)->hasData());

    dlg.endDialog(ui::ResultCancel);
    pt::pumpUntil([&] { return dlg.isDismissed(); }, 3s);
    EXPECT_EQ(ended, ui::ResultCancel);
    EXPECT_TRUE(waveAt(doc, 2, 0)->hasData());
}

TEST_F(DuplicateWaveDlgWindow, NoGroupShowsTheNotice)
{
    fillWave(waveAt(doc, 1, 0), "Piano", 3);
    fillWave(waveAt(doc, 2, 0), "Piano", 4);
    ScriptedBoxes boxes;
    DuplicateWaveDlg dlg(&doc, nullptr);
    Duplicates<WaveItem> table;
    FindDuplicateWaves(doc, table);
    EXPECT_FALSE(dlg.setData(table));
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], "No duplicates found");
    EXPECT_EQ(boxes.titles[0], "Remove Duplicates");
}

// "Pad" in two libraries, each played by its own library's performance and
// the second copy also by a user performance. Deleting the ticked copy (the
// second) through the dialog leaves every performance playing a waveform
// that exists, in the document and in the file saved from it, whether the
// copies hold the same samples or not.
TEST_F(DuplicateWaveDlgWindow, DeletingALibrarysCopyKeepsEveryPerformancePlaying)
{
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    struct Case
    {
        const char* what;
        int seedA, seedB;
    };
    for (const Case& c : {Case{"the same samples", 5, 5}, Case{"other samples", 1, 2}}) {
        SCOPED_TRACE(c.what);
        doc.newDocument(3);
        fillWave(waveAt(doc, 2, 0), "Pad", 2, 8, c.seedA);
        fillWave(waveAt(doc, 3, 0), "Pad", 2, 8, c.seedB);
        makePerf(doc, 2, 0, "Lib A Pad", {0x20001});
        makePerf(doc, 3, 0, "Lib B Pad", {0x30001});
        makePerf(doc, 1, 0, "User Pad", {0x30001});

        ScriptedBoxes boxes;
        boxes.answers = {ui::ResultYes};
        DuplicateWaveDlg dlg(&doc, nullptr);
        Duplicates<WaveItem> table;
        FindDuplicateWaves(doc, table);
        ASSERT_TRUE(dlg.setData(table));
        ASSERT_EQ(dlg.list()->items.selectedItems(), (qv::vector<int>{1}));
        ASSERT_EQ(dlg.list()->items[1].item.wave, waveAt(doc, 3, 0));
        int ended = 0;
        dlg.beginModal([&](int r) { ended = r; });
        ui::Button* ok = dlg.getButton(ui::ResultOK);
        ASSERT_NE(ok, nullptr);
        ASSERT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_mapped(ContentViewOf(dlg)) != FALSE; }, 5s));
        ASSERT_TRUE(click(*ok));
        ASSERT_TRUE(pt::pumpUntil([&] { return dlg.isDismissed(); }, testsupport::kEventLimit));
        EXPECT_EQ(ended, ui::ResultOK);
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_FALSE(waveAt(doc, 3, 0)->hasData());

        // Every performance plays "Pad" of the first library, before and
        // after a save and a reload.
        auto check = [](X7_Document& d, const char* when) {
            for (const auto& [bank, name] : {std::pair{2, "Lib A Pad"}, {3, "Lib B Pad"}, {1, "User Pad"}}) {
                const XS_Perf* perf = perfAt(d, bank, 0);
                EXPECT_EQ(perf->name(), name) << when;
                EXPECT_EQ(perf->waveforms(d.model), (qv::vector<int>{0x20001})) << when << ": " << name;
                for (const int id : perf->waveforms(d.model)) {
                    const XS_Wave* wave = d.waves.findPatch(id, d.model);
                    EXPECT_TRUE(wave && wave->hasData()) << when << ": " << name << " plays " << std::hex << id;
                }
            }
        };
        check(doc, "in the document");
        testsupport::TempDir dir;
        const std::string path = (dir.path() / "Duplicates.X7A").string();
        ASSERT_TRUE(doc.toFile(path)) << doc.status;
        X7_Document reloaded;
        ASSERT_TRUE(reloaded.fromFile(path)) << reloaded.status;
        check(reloaded, "after a reload");
    }
}

// A file whose performance data cannot be found (the chunk's catalogue id
// damaged). With a user performance among them, any waveform may be played:
// the notice says that the copies found were left alone, and why. With a library's
// performance only, that library's copies of "Lib" stay unticked whatever
// the buttons do, the line under the list says why, and OK deletes the copy
// of "Pad" in USER alone.
TEST_F(DuplicateWaveDlgWindow, ADamagedFileLeavesAloneWhatPerformancesWithoutTheirDataMayPlay)
{
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    {
        SCOPED_TRACE("a user performance");
        X7_Document source;
        source.newDocument(1);
        fillWave(waveAt(source, 1, 0), "Pad", 1, 8, 5);
        fillWave(waveAt(source, 1, 3), "Pad", 1, 8, 5);
        makePerf(source, 1, 0, "Grand", {0x10004});
        X7_Document damaged;
        ASSERT_TRUE(openDamaged(source, damaged));
        ScriptedBoxes boxes;
        DuplicateWaveDlg dlg(&damaged, nullptr);
        EXPECT_FALSE(offerDuplicates(dlg, damaged));
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_EQ(boxes.asked[0], "No duplicates removed: 1 group of duplicates was found and left alone\n\nLeft "
                                  "alone because this file is damaged: 2 Waveforms that performances with lost data "
                                  "may play");
        EXPECT_TRUE(waveAt(damaged, 1, 3)->hasData());
    }

    SCOPED_TRACE("a library performance");
    X7_Document source;
    source.newDocument(3);
    fillWave(waveAt(source, 1, 0), "Pad", 1, 8, 6);
    fillWave(waveAt(source, 1, 1), "Pad", 1, 8, 6);
    fillWave(waveAt(source, 1, 2), "Lib", 1, 8, 5);
    fillWave(waveAt(source, 2, 0), "Lib", 1, 8, 5);
    fillWave(waveAt(source, 2, 1), "Lib", 1, 8, 5);
    makePerf(source, 2, 0, "Library", {0x20002});
    X7_Document damaged;
    ASSERT_TRUE(openDamaged(source, damaged));
    ScriptedBoxes boxes;
    boxes.answers = {ui::ResultYes};
    DuplicateWaveDlg dlg(&damaged, nullptr);
    ASSERT_TRUE(offerDuplicates(dlg, damaged));
    DuplicateWaveListView* list = dlg.list();
    ASSERT_EQ(list->rows(), 5);
    ASSERT_NE(dlg.leftAloneLabel(), nullptr);
    EXPECT_EQ(dlg.leftAloneLabel()->text(),
              "Left alone because this file is damaged: 2 Waveforms that performances with lost data may play");
    const auto tickedWaves = [&] {
        std::vector<const XS_Wave*> out;
        for (const int row : list->items.selectedItems())
            out.push_back(list->items[static_cast<std::size_t>(row)].item.wave);
        return out;
    };
    const std::vector<const XS_Wave*> padCopy = {waveAt(damaged, 1, 1)};
    EXPECT_EQ(tickedWaves(), padCopy);
    int ended = 0;
    dlg.beginModal([&](int r) { ended = r; });
    ASSERT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_mapped(ContentViewOf(dlg)) != FALSE; }, 5s));
    pt::screenshot(gtk_widget_get_toplevel(ContentViewOf(dlg)), "duplicate-waveforms-damaged");

    // Select None, then Select All Duplicates, through the X server; a tick
    // asked for on a copy left alone is not taken.
    ASSERT_TRUE(click(*dlg.selectNoneButton()));
    EXPECT_TRUE(pt::pumpUntil([&] { return list->items.selectedItems().empty(); }, testsupport::kEventLimit));
    ASSERT_TRUE(click(*dlg.selectAllButton()));
    EXPECT_TRUE(pt::pumpUntil([&] { return !list->items.selectedItems().empty(); }, testsupport::kEventLimit));
    EXPECT_EQ(tickedWaves(), padCopy);
    for (int row = 0; row < list->rows(); ++row)
        if (list->items[static_cast<std::size_t>(row)].item.leftAlone) {
            list->setItemChecked(row, 0, true);
            EXPECT_FALSE(list->isItemChecked(row, 0)) << row;
        }

    ui::Button* ok = dlg.getButton(ui::ResultOK);
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(click(*ok));
    ASSERT_TRUE(pt::pumpUntil([&] { return dlg.isDismissed(); }, testsupport::kEventLimit));
    EXPECT_EQ(ended, ui::ResultOK);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], "Are you sure you want to delete 1 Waveform?");
    EXPECT_FALSE(waveAt(damaged, 1, 1)->hasData());
    for (const auto& [bank, position] : {std::pair{1, 0}, {1, 2}, {2, 0}, {2, 1}})
        EXPECT_TRUE(waveAt(damaged, bank, position)->hasData()) << bank << ":" << position;
}
