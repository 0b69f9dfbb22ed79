// The document view's file commands: removing unused waveforms with its
// report and undo step, the catalogue export through the save panel, the
// searches' dialog titles and rows, and the smart-morph picture dialog.
#include "app/PatchListView.h"
#include "app/XView.h"
#include "app/XViewFileOps.h"
#include "core/CoreApp.h"
#include "core/FileAccess.h"
#include "core/ScopeGuard.h"
#include "midi/MidiApp.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDocuments.h"
#include "tests/support/YsfcWriter.h"
#include "ui/DocTemplate.h"
#include "ui/FilePrompts.h"
#include "ui/Icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace perftest;

namespace {

// A view with a single template, whose kind 1 is the one SetUp passes to newView().
class TestView : public XView
{
public:
    TestView() { templates.push_back(DocTemplate(1, "User", {"X7U"}, "User", "")); }
};

// Gives each test a fresh view on an empty user document, with message boxes recorded in boxes
// instead of shown. The list maker is global state: SetUp swaps it before the view is built, and
// TearDown destroys the view before putting the old one back.
class XViewFileOps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // setMaker() hands back the maker it replaces, which TearDown needs to restore.
        oldList = NListViewPrivate::setMaker({});
        CoreApp::markGuiThread();
        view = std::make_unique<TestView>();
        view->newView(1);
        // Borrowed from the view, so it must not be used after TearDown has reset the view.
        doc = view->xdoc();
    }
    void TearDown() override
    {
        view.reset();
        NListViewPrivate::setMaker(oldList);
    }

    // The length of the undo list; tests compare it before and after a command to count the steps
    // it added.
    int snapshots() const { return static_cast<int>(view->undoList.undoList.size()); }

    testsupport::HeadlessWindows natives;
    NListViewPrivate::Maker oldList;
    ResourceFolder resources;
    ScriptedBoxes boxes;
    MidiApp midi{std::make_unique<FakeDevice>()};
    // Declared after natives, boxes and midi, so even without the reset in TearDown it would be
    // destroyed before them.
    std::unique_ptr<TestView> view;
    X7_Document* doc = nullptr;
};

} // namespace

// Two waveforms are filled but the performance plays just the one in slot 0, so one removal is
// expected. The command then runs again on the result to cover the case with nothing left to do.
TEST_F(XViewFileOps, RemoveUnusedReportsAndTakesOneStep)
{
    fillWave(waveAt(*doc, 1, 0), "Used");
    fillWave(waveAt(*doc, 1, 1), "Unused");
    makePerf(*doc, 1, 0, "P", {0x10001});
    // Lets the undo list take in the edits made above before its length is read, so that the one
    // step counted later belongs to the command.
    view->undoCheck();
    // Cleared so that a set flag at the end can come from the command alone.
    view->setDocumentModified(false);
    const int before = snapshots();
    view->removeUnusedWaveforms();
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], "Removed 1 Waveform");
    EXPECT_EQ(boxes.titles[0], "");
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_TRUE(view->isDocumentModified());

    // Nothing more to remove: the undo list and the flag stay as they were.
    view->setDocumentModified(false);
    view->removeUnusedWaveforms();
    // The recorder still holds the first run's message, so the second one is at index 1.
    ASSERT_EQ(boxes.asked.size(), 2u);
    EXPECT_EQ(boxes.asked[1], "No waveforms removed");
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_FALSE(view->isDocumentModified());
    EXPECT_TRUE(waveAt(*doc, 1, 0)->hasData());
}

// In a file whose performance data cannot be found the command judges no
// waveform: it says why, and the document, its undo list and its modified
// flag stay as they were.
TEST_F(XViewFileOps, RemoveUnusedSaysWhyItCannotJudgeADamagedFile)
{
    // The same content as in the previous test, where slot 1 was removed. Here the performance
    // chunk's id is damaged on the way in, so the different outcome comes from the damage.
    X7_Document source;
    source.newDocument(1);
    fillWave(waveAt(source, 1, 0), "Used");
    fillWave(waveAt(source, 1, 1), "Unused");
    makePerf(source, 1, 0, "P", {0x10001});
    const X7_Document::WarningFunction previous = X7_Document::warningBox;
    X7_Document::warningBox = nullptr;
    // The callback is static and shared by all documents. The guard restores it on every way out,
    // including the early return of a failed ASSERT.
    const qv::scope_guard restore([previous] { X7_Document::warningBox = previous; });
    view->resetView();
    ASSERT_TRUE(doc->fromBuffer(testsupport::withChunkIdsDamaged(testsupport::storedBytes(source), {"DPFM"})));
    view->updateView(true);
    view->undoCheck();
    view->setDocumentModified(false);
    const int before = snapshots();

    view->removeUnusedWaveforms();
    // Comparing the whole list also proves that the command showed exactly one message.
    EXPECT_EQ(boxes.asked, std::vector<std::string>{"No waveforms removed: this file is damaged, and performances "
                                                    "that have lost their data may play any of its waveforms"});
    EXPECT_EQ(snapshots(), before);
    EXPECT_FALSE(view->isDocumentModified());
    EXPECT_TRUE(waveAt(*doc, 1, 0)->hasData());
    // This waveform is unused in the source document, yet it must stay, because the performance
    // that would show this has lost its data.
    EXPECT_TRUE(waveAt(*doc, 1, 1)->hasData());
}

// Replaces the save panel with a function that notes what it was asked and answers with a path in
// a temporary folder, then compares the written file with the catalogue text.
TEST_F(XViewFileOps, CatalogueGoesToTheChosenFileUnderTheRememberedFolderKey)
{
    fillWave(waveAt(*doc, 1, 0), "Grand");
    testsupport::TempDir dir;
    const std::string target = (dir.path() / "out.txt").string();
    std::string asked;
    FilePanels panels;
    panels.save = [&](WindowId, std::string_view title, const std::string&, std::string_view filter) {
        // Title and filter are joined with a bar, so the text before the first bar is the title
        // checked below.
        asked = std::string(title) + "|" + std::string(filter);
        return target;
    };
    const FilePanels old = SetFilePanels(panels);
    view->exportFileCatalog();
    // The panel function refers to locals of this test, so it must be taken out before they go.
    SetFilePanels(old);
    EXPECT_EQ(asked.substr(0, asked.find('|')), "Export Catalog");
    EXPECT_NE(asked.find("txt"), std::string::npos);
    EXPECT_EQ(qv::file_to_string(target), FileCatalogText(*doc, theMidiApp()->device()));
    // A check that does not depend on FileCatalogText(): slot 0 is listed with the one-based
    // number 0001.
    EXPECT_NE(qv::file_to_string(target).find("0001 Grand\n"), std::string::npos);
    EXPECT_EQ(boxes.asked, std::vector<std::string>{"1 File saved\n" + target});
    boxes.asked.clear();

    // A cancelled panel writes nothing and says nothing.
    std::filesystem::remove(target);
    const FilePanels none = SetFilePanels({});
    view->exportFileCatalog();
    SetFilePanels(none);
    // The first export's file was deleted above, so a file here could come only from the second
    // call.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(boxes.asked.empty());
}

// The runner is called in place of the dialog and receives the list already filled. It copies out
// the titles and texts, since the list is lent to it for the call.
TEST_F(XViewFileOps, SearchesOfferEveryItemOfTheKindUnderTheirTitles)
{
    fillWave(waveAt(*doc, 1, 3), "Pad");
    fillWave(waveAt(*doc, 1, 0), "Bass");
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
    const SearchDialogRunner old = SetSearchDialogRunner([&](WindowId, const std::string& title, NListView& list) {
        titles.push_back(title);
        std::vector<std::string> names;
        for (int r = 0; r < list.rows(); ++r)
            names.push_back(list.itemText(r, 0) + " " + list.itemText(r, 1));
        rows.push_back(names);
        // The list must still be hidden when it is handed over.
        EXPECT_FALSE(list.isVisible());
        return -2;
    });
    view->searchWaves();
    view->searchArps();
    view->searchCurves();
    view->searchPatches();
    view->searchLives();
    // The runner captures locals by reference, so the old one goes back before they end.
    SetSearchDialogRunner(old);
    EXPECT_EQ(titles, (std::vector<std::string>{"Waveform Search", "Arpeggio Search", "Curve Search",
                                                "Performance Search", "Live Set Search"}));
    // Stops the test before the indexing below if one of the five searches did not reach the
    // runner.
    ASSERT_EQ(rows.size(), 5u);
    // Positions are one-based: slot 0 shows as USER:1 and slot 3 as USER:4, although slot 3 was
    // filled first.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Bass USER:1", "Pad USER:4"}));
    // Index 2 is the curve search, and this document was given no curves.
    EXPECT_TRUE(rows[2].empty());
}

// The bytes begin like a PNG but stop inside the first chunk, so the picture is present as data
// yet cannot be decoded. Both the dialog and the list cell have to cope with that.
TEST_F(XViewFileOps, MorphPictureDialogAndTruncatedBytes)
{
    // A truncated PNG decodes to nothing: the dialog shows no image.
    const unsigned char truncated[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'};
    PngDlg dlg(truncated, nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Smart Morph Image");
    EXPECT_TRUE(dlg.viewer()->image().isEmpty());

    // Nor does the Morph cell paint anything for it.
    XS_Perf* perf = makePerf(*doc, 1, 0, "Morph", {});
    XS_Morph* morph = doc->morphs.createBank(1)->items[0];
    // The list finds a performance's morph through the document, and the two belong together by
    // content number. Both sit in slot 0 of bank 1.
    ASSERT_EQ(morph->contentNumber(), perf->contentNumber());
    morph->data = Buffer(4, 1);
    morph->data2 = Buffer(truncated, truncated + sizeof truncated);
    // Without this link the cell would have no picture to try, and the count of 0 below would
    // prove nothing.
    ASSERT_EQ(doc->perfMorph(perf), morph);
    PatchListView list(*view, view.get());
    list.setBank(doc->perfs.findBank(1));
    // Counts the images drawn, which is all this test needs to know of the painting.
    struct Counting : ui::Painter
    {
        int images = 0;
        void drawImage(ui::Rect, const ui::Image&, float) override { ++images; }
    } painter;
    list.onDrawItem(painter, {0, 0, 58, 20}, 0, 4);
    EXPECT_EQ(painter.images, 0);
}

// A file in which none of the data chunks of performances, smart morphs,
// arpeggios, curves and live sets is found (one byte of each catalogue id
// changed) keeps those items without their data: the lists draw them and
// show their texts, the searches and the catalogue name them, and the
// document is saved and read back with them.
TEST_F(XViewFileOps, ItemsWithoutTheirDataAreShownAndSaved)
{
    // The source document lives in the inner block, so just its stored bytes reach the part that
    // loads them.
    std::vector<uint8_t> image;
    {
        X7_Document source;
        source.newDocument(1);
        fillWave(waveAt(source, 1, 0), "Wave");
        XS_Perf* perf = makePerf(source, 1, 0, "Grand", {0x10001});
        perf->morphReset = false; // its smart morph is written
        XS_Morph* morph = source.morphs.createBank(1)->items[0];
        morph->data = Buffer(4, 1);
        morph->data2 = Buffer(3, 2);
        XS_Arp* arp = source.arps.createBank(1)->items[0];
        arp->data = Buffer(8, 3);
        arp->setName("Arp");
        XS_Curve* curve = source.curves.createBank(1)->items[0];
        curve->data = Buffer(5, 4);
        curve->setName("Curve");
        XS_Live* live = source.lives.createBank(1)->items[0];
        live->initLiveSet(0, 8);
        live->setName("Set");
        live->data.pages[0].slots[0].used = true;
        // The slot points at the performance created above, so the stored live set refers to an
        // item whose data will be lost as well.
        live->data.pages[0].slots[0].perf = int(perf->patch(source.model).value);
        Archive out;
        ASSERT_TRUE(source.storeDocument(out));
        Buffer bytes;
        out.toBuffer(bytes);
        image.assign(bytes.begin(), bytes.end());
    }
    // The waveform chunks are not in this list, and the warning expected below accordingly names
    // no waveforms.
    image = testsupport::withChunkIdsDamaged(image, {"DPFM", "DSOM", "DSPG", "DARP", "DCRV", "DLST"});

    // Static so that the lambda below can reach it without a capture; cleared because a repeated
    // run in the same process would find the old messages.
    static std::vector<std::string> told;
    told.clear();
    const X7_Document::WarningFunction previous = X7_Document::warningBox;
    X7_Document::warningBox = [](std::string_view message, std::string_view) { told.emplace_back(message); };
    const qv::scope_guard restore([previous] { X7_Document::warningBox = previous; });

    view->resetView();
    ASSERT_TRUE(doc->fromBuffer(image));
    view->updateView(true);
    // All five kinds are reported in a single message, each with its lost and total count.
    EXPECT_EQ(told, std::vector<std::string>{"The file is damaged: 1 of 1 performances of this file have lost their "
                                             "data, 1 of 1 arpeggios of this file have lost their data, 1 of 1 Smart "
                                             "Morph items of this file have lost their data, 1 of 1 curves of this "
                                             "file have lost their data, and 1 of 1 live sets of this file have lost "
                                             "their data"});
    // Items that lost their stored data still answer true to hasData(), so the code below treats
    // them as present.
    ASSERT_TRUE(perfAt(*doc, 1, 0)->hasData());
    ASSERT_TRUE(doc->morphs.findBank(1)->items[0]->hasData());
    // The source performance played a waveform, but that reference was part of the lost data.
    EXPECT_TRUE(doc->perfWaves(perfAt(*doc, 1, 0)).empty());

    PatchListView list(*view, view.get());
    list.setBank(doc->perfs.findBank(1));
    testsupport::RecordingPainter painter;
    // Nothing is compared here: the loop passes if every column can be drawn and read for such an
    // item.
    for (int column = 0; column < list.columns(); ++column) {
        list.onDrawItem(painter, {0, 0, 80, 20}, 0, column);
        list.itemText(0, column);
    }

    std::vector<std::string> titles;
    // Reads every cell of every result, so an item without data is exercised in each search's list
    // too.
    const SearchDialogRunner old = SetSearchDialogRunner([&](WindowId, const std::string& title, NListView& found) {
        titles.push_back(title);
        for (int r = 0; r < found.rows(); ++r)
            for (int c = 0; c < found.columns(); ++c)
                found.itemText(r, c);
        return -2;
    });
    view->searchArps();
    view->searchCurves();
    view->searchPatches();
    view->searchLives();
    SetSearchDialogRunner(old);
    EXPECT_EQ(titles.size(), 4u);

    const std::string catalogue = FileCatalogText(*doc, theMidiApp()->device());
    // The names survive the damage, so the catalogue can still list these items by name.
    EXPECT_NE(catalogue.find(":Arp\n"), std::string::npos) << catalogue;
    EXPECT_NE(catalogue.find(" Curve\n"), std::string::npos) << catalogue;

    // Stores the damaged document and loads the result into a fresh one, showing that the items
    // kept without their data can be written and read again.
    Archive saved;
    ASSERT_TRUE(doc->storeDocument(saved));
    Buffer bytes;
    saved.toBuffer(bytes);
    X7_Document back;
    back.newDocument(1);
    ASSERT_TRUE(back.fromBuffer(bytes));
    EXPECT_TRUE(back.perfs.findBank(1)->items[0]->hasData());
    EXPECT_TRUE(back.morphs.findBank(1)->items[0]->hasData());
    EXPECT_EQ(back.arps.findBank(1)->items[0]->name(), "Arp");
    EXPECT_EQ(back.lives.findBank(1)->items[0]->name(), "Set");
}
