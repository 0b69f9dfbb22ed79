// The document view on small documents built in memory: panel title and
// keybank binding, tabs, keyboard classes, undo steps, item selection and
// the waveform export.
#include "tests/app/XViewFixtures.h"

#include "editor/MidiEdit.h"
#include "editor/MidiKnob.h"
#include "audio/AudioOut.h"
#include "instrument/XS_Arp.h"
#include "ui/TabCtrl.h"

#include <filesystem>
#include <fstream>

using namespace viewtest;
namespace fs = std::filesystem;

// Follows the panel title and the binding through its selection states: waveform and keybank,
// waveform alone, nothing, and a compressed keybank. The bound keybank and the wave editor's frame
// count are checked along with the title, since a change of row has to move all three together.
TEST_F(XViewTest, PanelTitleAndBinding)
{
    TestView& v = open(1);
    // Each pair is a low and a high key. The blanks around the name are there for the title check
    // below, which expects a plain "Pad".
    XS_Wave* pad = addWave(v, 1, 0, "  Pad ", {{36, 47}, {48, 59}, {60, 71}});
    addWave(v, 1, 1, "Solo", {{0, 127}});
    v.refresh();
    // The list has a row for each of the bank's 1024 slots, filled or not, so a waveform's row
    // equals its slot.
    ASSERT_EQ(v.waves()->rows(), 1024);

    v.selectWaveRow(0);
    // Rows count from 0 and titles from 1, so row 1 reads "Keybank #2" and slot 0 reads
    // "USER:0001".
    v.selectKeybankRow(1);
    EXPECT_EQ(v.keybankPanel->title(), "USER:0001 Pad - Keybank #2");
    EXPECT_EQ(v.boundKeybank(), pad->data.keybanks[1]);
    EXPECT_GT(v.waveEditor->frameCount(), 0);

    // Turning the bound "Level" knob writes the keybank's level byte.
    auto* level = dynamic_cast<MidiKnob*>(v.keybankPanel->itemFromTitle("Level", int(ItemType::Knob), 0));
    ASSERT_NE(level, nullptr);
    level->changeValue(77);
    EXPECT_EQ(pad->data.keybanks[1]->volume, 77);

    // No keybank row: the keybank count, singular for one.
    v.selectKeybankRow(-1);
    EXPECT_EQ(v.keybankPanel->title(), "USER:0001 Pad - 3 Keybanks");
    EXPECT_EQ(v.boundKeybank(), nullptr);
    EXPECT_EQ(v.waveEditor->frameCount(), 0);
    v.selectWaveRow(1);
    v.selectKeybankRow(-1);
    EXPECT_EQ(v.keybankPanel->title(), "USER:0002 Solo - 1 Keybank");

    // No waveform row.
    v.selectWaveRow(-1);
    // Calling the handler directly makes the view read the selection again. With no waveform the
    // title falls back to number 0000.
    v.onKeybankSelected();
    EXPECT_EQ(v.keybankPanel->title(), "USER:0000 No Waveform");
    EXPECT_EQ(v.boundKeybank(), nullptr);
    EXPECT_EQ(v.waveEditor->frameCount(), 0);

    // A compressed keybank is bound but not drawn.
    pad->data.keybanks[0]->format = XS_Keybank::LPC;
    v.selectWaveRow(0);
    v.selectKeybankRow(0);
    EXPECT_EQ(v.boundKeybank(), pad->data.keybanks[0]);
    EXPECT_EQ(v.waveEditor->frameCount(), 0);
}

// A keybank row beyond the waveform's keybanks (the keybanks were deleted
// under it) unbinds everything: painting and turning "Level" touch no freed
// keybank.
TEST_F(XViewTest, StaleKeybankRowUnbinds)
{
    TestView& v = open(1);
    XS_Wave* pad = addWave(v, 1, 0, "Pad", {{36, 47}, {48, 59}, {60, 71}});
    v.refresh();
    v.selectWaveRow(0);
    v.selectKeybankRow(2);
    ASSERT_EQ(v.boundKeybank(), pad->data.keybanks[2]);
    // Row 2 stays selected in the list while the waveform shrinks to one keybank, so the row now
    // points past the end.
    pad->deleteKeybanks({1, 2});
    // This has to run before anything paints or edits, because until then the panel and the wave
    // editor may still refer to the deleted keybank.
    v.onKeybankSelected();
    EXPECT_EQ(v.boundKeybank(), nullptr);
    EXPECT_EQ(v.waveEditor->frameCount(), 0);
    for (const char* title : {"Root", "Mode"}) {
        auto* edit = dynamic_cast<MidiEdit*>(v.keybankPanel->itemFromTitle(title, int(ItemType::Edit), 0));
        ASSERT_NE(edit, nullptr) << title;
        // Unbound fields hold a null variable rather than the address of a byte in the deleted
        // keybank.
        EXPECT_EQ(edit->variable(), nullptr) << title;
    }
    auto* level = dynamic_cast<MidiKnob*>(v.keybankPanel->itemFromTitle("Level", int(ItemType::Knob), 0));
    ASSERT_NE(level, nullptr);
    level->changeValue(12);
    v.paintAll();
    // 255 is the level the keybank started with. The 12 turned above must not spill over to the
    // one keybank that is left.
    EXPECT_EQ(pad->data.keybanks[0]->volume, 255);
}

// Tab 0 is the user bank and tab n is bank n + 1, whose name is stored in libraryNames[n - 1].
// Bank 2 is therefore tab 1 and name 0, and a slip by one in any of these mappings shows up here.
TEST_F(XViewTest, LibraryTabsOfABackup)
{
    TestView& v = open(3);
    X7_Document* doc = v.xdoc();
    addWave(v, 2, 0, "A", {{0, 127}});
    addWave(v, 3, 0, "B", {{0, 127}});
    doc->libraryNames.assign(8, std::string());
    doc->libraryNames[0] = "Strings";
    v.refresh();
    ASSERT_TRUE(v.libraryTabs->isVisible());
    ASSERT_EQ(v.libraryTabs->count(), 9);
    // There are three kinds of label: the stored name for "Strings", "Library2" for an occupied
    // library without a name, and "LIB3" onwards for empty ones.
    const char* texts[] = {"USER", "Strings", "Library2", "LIB3", "LIB4", "LIB5", "LIB6", "LIB7", "LIB8"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(v.libraryTabs->tab(i).text, texts[i]) << i;
    // An occupied library has no colour function at all. An empty one has a function that returns
    // the shaded button colour.
    EXPECT_FALSE(bool(v.libraryTabs->tab(1).color));
    EXPECT_TRUE(bool(v.libraryTabs->tab(3).color)); // shaded
    EXPECT_EQ(v.libraryTabs->tab(3).color(), v.colorSettings().buttonColor().luminated(0.9));
    // Only occupied libraries can be renamed; a rename is stored and is an edit.
    EXPECT_FALSE(v.isBankNameEditable(1));
    EXPECT_TRUE(v.isBankNameEditable(3));
    EXPECT_FALSE(v.isBankNameEditable(4));
    // The flag is cleared first so that the check below can credit the rename with setting it.
    v.setDocumentModified(false);
    // Tab 2 writes name 1, as the user tab in front has no entry among the library names.
    v.libraryTabs->tabRenamed(2, "Keys");
    EXPECT_EQ(doc->libraryNames[1], "Keys");
    EXPECT_EQ(v.libraryTabs->tab(2).text, "Keys");
    EXPECT_TRUE(v.isDocumentModified());

    // Emptied, a library forgets its stored name.
    doc->waves.findBank(2)->items[0]->deleteData();
    // Deleting the data does not touch the stored names. It is this handler that notices the empty
    // bank, clears its name and relabels the tab.
    v.onDocumentChanged();
    EXPECT_TRUE(doc->libraryNames[0].empty());
    EXPECT_EQ(v.libraryTabs->tab(1).text, "LIB1");
    EXPECT_TRUE(bool(v.libraryTabs->tab(1).color));
}

// Hiding the row must not leave the waveform list without a bank: it still shows bank 1.
TEST_F(XViewTest, UserFileHidesTheLibraryRow)
{
    TestView& v = open(1);
    v.refresh();
    EXPECT_FALSE(v.libraryTabs->isVisible());
    EXPECT_FALSE(v.libraryGap->isVisible());
    EXPECT_NE(v.waves()->bank(), nullptr);
    EXPECT_EQ(v.waves()->bank()->bank, 1);
}

TEST_F(XViewTest, PageTabsByChunkAndAltKeys)
{
    TestView& v = open(1);
    // With its chunk id changed, the document no longer has an "EARP" chunk, and the arpeggio page
    // loses its tab. The tabs after it move up one place.
    for (XS_Chunk* chunk : v.xdoc()->chunks)
        if (chunk->id == "EARP")
            chunk->id = "XARP";
    v.refresh();
    std::vector<std::string> tabs;
    for (int i = 0; i < v.pageTabs->count(); ++i)
        tabs.push_back(v.pageTabs->tab(i).text);
    EXPECT_EQ(tabs, (std::vector<std::string>{"Waveforms", "Curves", "Performances", "Live Sets"}));
    Keys alt(2);
    KeyEvent e;
    // The digit counts the tabs that are shown, not the page ids. With the arpeggio tab gone, '2'
    // reaches "Curves".
    e.key = '2';
    v.onKeyDown(e);
    EXPECT_TRUE(e.handled);
    EXPECT_EQ(v.pageTabs->tab(v.pageTabs->selectedTab()).text, "Curves");
    EXPECT_TRUE(v.curvePage->isVisible());
    EXPECT_FALSE(v.wavePage->isVisible());
    KeyEvent nine;
    // There are four tabs, so '9' names none of them and the selection has to stay where it was.
    nine.key = '9';
    v.onKeyDown(nine);
    EXPECT_EQ(v.pageTabs->tab(v.pageTabs->selectedTab()).text, "Curves");
}

TEST_F(XViewTest, KeyboardClasses)
{
    TestView& v = open(1);
    ASSERT_NE(v.keyboard(), nullptr);
    // The third number is the root. The first keybank's root, 60, lies outside its own range 36 to
    // 47, so range and root marks can be told apart. The second keybank's low key, 60, is above
    // its high key, 50.
    addWave(v, 1, 0, "Pad", {{36, 47, 60}, {60, 50, 61}});
    v.refresh();
    v.selectWaveRow(0);
    v.selectKeybankRow(0);
    const Piano& piano = v.keyboard()->piano;
    auto has = [&](int key, int cls) { return piano.keyData(key, cls) != 0; };
    // The loop runs past both ends of the range and over keys 50 to 60, where the reversed keybank
    // must add no range mark.
    for (int key = 30; key < 80; ++key) {
        const bool inRange = key >= 36 && key <= 47;
        EXPECT_EQ(has(key, 0), inRange) << key;
        EXPECT_EQ(has(key, 1), inRange) << key;
        EXPECT_EQ(has(key, 2), key == 60) << key; // root of keybank 0
    }
    // A reversed range marks only its root, when selected.
    v.selectKeybankRow(1);
    // Key 55 would be marked if the ends 60 and 50 were swapped into order.
    EXPECT_FALSE(has(55, 0));
    EXPECT_TRUE(has(61, 2));
    EXPECT_FALSE(has(60, 2));

    // Ctrl+click outside every range clears the keybank selection; without
    // Ctrl nothing changes.
    v.selectKeybankRow(0);
    // Key 100 is in neither range. This first click comes before Ctrl is set, so the selected row
    // must survive it.
    v.onNoteClicked(100);
    EXPECT_EQ(v.keybanks()->selectedRows().size(), 1u);
    Keys ctrl(1);
    v.onNoteClicked(100);
    // Delivers a selection notice that may still be pending, so the check sees the settled state.
    v.keybanks()->flushSelectionChanged();
    EXPECT_TRUE(v.keybanks()->selectedRows().empty());
    // Key 40 lies in 36 to 47, so the click selects the first keybank again from an empty
    // selection.
    v.onNoteClicked(40);
    EXPECT_EQ(v.keybanks()->curSel(), 0);
}

TEST_F(XViewTest, PanelEditsWithinTheDelayMakeOneUndoStep)
{
    TestView& v = open(1);
    addWave(v, 1, 0, "Pad", {{36, 47}});
    v.refresh();
    v.selectWaveRow(0);
    v.selectKeybankRow(0);
    // Records the present state first, so that the size taken next already covers the setup and
    // the growth below comes from the knob alone.
    v.undoCheck();
    const size_t before = v.undoList.undoList.size();
    auto* level = dynamic_cast<MidiKnob*>(v.keybankPanel->itemFromTitle("Level", int(ItemType::Knob), 0));
    ASSERT_NE(level, nullptr);
    // Each turn leaves the timer running, so the three values are still waiting to be recorded
    // together when the loop ends.
    for (int value : {10, 20, 30}) {
        level->changeValue(value);
        EXPECT_TRUE(v.changeTimer.isRunning());
    }
    // Stands in for the delay running out: the timer is stopped so it cannot fire a second time,
    // then its callback is run by hand.
    v.changeTimer.cancel();
    v.changeTimer.callback();
    EXPECT_EQ(v.undoList.undoList.size(), before + 1);
    EXPECT_TRUE(v.isDocumentModified());

    // Undo replaces the document: the panel binds the restored keybank.
    v.undo();
    // The waveform has to be fetched again through the list, as pointers into the document from
    // before the undo no longer belong to it.
    XS_Wave* restored = v.waves()->itemAt(0);
    ASSERT_NE(restored, nullptr);
    // Back to 255, the level before the first turn, and not to 10 or 20: the three turns are
    // undone as one.
    EXPECT_EQ(restored->data.keybanks[0]->volume, 255);
    EXPECT_EQ(v.boundKeybank(), restored->data.keybanks[0]);
    // The knob itself outlives the undo. Only its binding moved, so the same pointer now writes to
    // the restored keybank.
    level->changeValue(40);
    EXPECT_EQ(restored->data.keybanks[0]->volume, 40);

    // Thirty different levels, each recorded as its own step, are more than the list keeps.
    for (int i = 0; i < 30; ++i) {
        v.waves()->itemAt(0)->data.keybanks[0]->volume = uint8_t(i);
        v.undoCheck();
    }
    // The list also holds the current state, so 16 steps back make 17 entries.
    EXPECT_EQ(v.undoList.undoList.size(), 17u); // 16 steps
}

TEST_F(XViewTest, SelectingItems)
{
    {
        TestView& v = open(3);
        XS_Wave* w = addWave(v, 3, 0, "Bank3 first", {{0, 127}});
        XS_Arp* arp = v.xdoc()->arps.findBank(1)->items[0];
        v.refresh();
        v.selectWaveform(w);
        // Bank 3 is tab 2. Selecting a waveform switches library, page and row together, starting
        // from whatever was shown.
        EXPECT_EQ(v.libraryTabs->selectedTab(), 2);
        EXPECT_EQ(v.pageTabs->tab(v.pageTabs->selectedTab()).id, 0);
        EXPECT_EQ(v.waves()->curSel(), 0);
        EXPECT_EQ(v.waves()->bank()->bank, 3);
        v.selectArp(arp);
        EXPECT_EQ(v.libraryTabs->selectedTab(), 0);
        EXPECT_EQ(v.pageTabs->tab(v.pageTabs->selectedTab()).id, 1);
        EXPECT_EQ(v.arpList->native()->curSel(), 0);
        // A null item is ignored, so the arpeggio page chosen just before stays in front.
        v.selectWaveform(nullptr);
        EXPECT_EQ(v.pageTabs->tab(v.pageTabs->selectedTab()).id, 1);
        close();
    }
    TestView& u = open(1);
    XS_Wave* w = addWave(u, 1, 4, "Fifth", {{0, 127}});
    u.refresh();
    const int tabs = u.libraryTabs->count();
    u.selectWaveform(w);
    EXPECT_EQ(u.waves()->curSel(), 4);
    // In a file without libraries, selecting an item must not add tabs to the hidden row.
    EXPECT_EQ(u.libraryTabs->count(), tabs);
}

// ---- Export --------------------------------------------------------------------------------

TEST_F(XViewTest, ExportLayoutAndNumberedFolders)
{
    TestView& v = open(3);
    // Only the stem "MyFile" is used, as the name of the export folder. The files go under root(),
    // not beside this path.
    v.filePath = "/somewhere/MyFile.X7A";
    X7_Document* doc = v.xdoc();
    doc->libraryNames.assign(8, std::string());
    doc->libraryNames[0] = "Strings";
    // Slot 11 has number 12 in the low 16 bits of its content number, which gives the folder "12
    // Violin". Bank 2 gives "LIB1" followed by the stored name.
    XS_Wave* violin = addWave(v, 2, 11, "Violin", {{0, 40}, {41, 80}, {81, 127}});
    XS_Wave* packed = addWave(v, 2, 12, "Packed", {{0, 127}});
    packed->data.keybanks[0]->format = XS_Keybank::WXC;
    addWave(v, 1, 0, "../x", {{0, 127}});
    v.refresh();
    ASSERT_EQ(violin->contentNumber() & 0xFFFF, 12);

    const auto first = v.exportFileBankWaveKeybanks(root());
    // The count is of waveforms, not files: "Packed" is included although it writes no file.
    EXPECT_EQ(first.first, 3);
    EXPECT_EQ(first.second, root() + "/MyFile");
    const std::string wave = root() + "/MyFile/LIB1 Strings/12 Violin";
    // Keybank index 2 becomes "#3", followed by the name of its root note.
    const std::string file = wave + "/Violin #3 " + PrintNote(violin->data.keybanks[2]->note_center) + ".wav";
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(countFiles(wave), 3);
    // All keybanks compressed: the folder, no file.
    EXPECT_TRUE(fs::is_directory(root() + "/MyFile/LIB1 Strings/13 Packed"));
    EXPECT_EQ(countFiles(root() + "/MyFile/LIB1 Strings/13 Packed"), 0);
    // A name with a path in it stays inside the file folder.
    EXPECT_EQ(countEntries(root() + "/MyFile/USER"), 1);
    EXPECT_TRUE(fs::is_directory(root() + "/MyFile/USER/1 ..x"));
    EXPECT_FALSE(fs::exists(root() + "/MyFile/x"));
    EXPECT_TRUE(boxes.boxes().empty());

    // The WAV reads back with its loop and instrument chunks.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_NE(bytes.find("smpl"), std::string::npos);
    EXPECT_NE(bytes.find("inst"), std::string::npos);

    // A second export to the same place gets a numbered folder of its own, and the first one is
    // not written into.
    const auto second = v.exportFileBankWaveKeybanks(root());
    EXPECT_EQ(second.second, root() + "/MyFile (2)");
    EXPECT_TRUE(fs::is_directory(root() + "/MyFile (2)/LIB1 Strings/12 Violin"));
}

TEST_F(XViewTest, ExportCancelledAfterTheFirstWaveform)
{
    TestView& v = open(3);
    addWave(v, 1, 0, "One", {{0, 127}});
    addWave(v, 1, 1, "Two", {{0, 127}});
    addWave(v, 2, 0, "Three", {{0, 127}});
    v.refresh();
    fs::create_directories(root() + "/F");
    ProgressDlg progress;
    progress.start("Exporting Waveforms", 3, "");
    // The user cancels while the first step keeps the window responsive.
    CoreApp::post([&progress] { progress.done(0); });
    // The waveform in progress is finished and counted, and the cancel takes effect before the
    // next one.
    EXPECT_EQ(v.exportFileBanks(progress, root() + "/F"), 1);
    EXPECT_TRUE(fs::is_directory(root() + "/F/USER/1 One"));
    // The single entry is USER. No folder was made for the library that holds "Three".
    EXPECT_EQ(countEntries(root() + "/F"), 1);
    EXPECT_EQ(countEntries(root() + "/F/USER"), 1);
}

TEST_F(XViewTest, ExportOfAFileWithoutWaveforms)
{
    TestView& v = open(1);
    v.filePath = "/x/Empty.X7U";
    v.refresh();
    const auto result = v.exportFileBankWaveKeybanks(root());
    // The file's folder is made even when there is nothing to put in it, and that does not count
    // as a failure.
    EXPECT_EQ(result.first, 0);
    EXPECT_TRUE(fs::is_directory(root() + "/Empty"));
    EXPECT_EQ(countEntries(root() + "/Empty"), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

// A folder name over 255 bytes cannot be made: one error box, nothing
// counted, and the summary is not shown.
TEST_F(XViewTest, ExportFolderFailureReportsOnce)
{
    TestView& v = open(3);
    v.filePath = "/x/Long.X7A";
    v.xdoc()->libraryNames.assign(8, std::string());
    v.xdoc()->libraryNames[0] = std::string(300, 'n');
    addWave(v, 2, 0, "A", {{0, 127}});
    // A second waveform in the same library, so that a failure reported per waveform would show
    // two boxes.
    addWave(v, 2, 1, "B", {{0, 127}});
    v.refresh();
    const auto result = v.exportFileBankWaveKeybanks(root());
    EXPECT_EQ(result.first, 0);
    EXPECT_TRUE(v.exportFailed());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string text = boxes.boxes()[0].text;
    EXPECT_EQ(text.rfind("Cannot save file\n\n", 0), 0u);
    const std::string why = "\n\nThe name is too long";
    // The size is compared first because the subtraction is unsigned and would wrap around for a
    // text shorter than the ending.
    EXPECT_TRUE(text.size() > why.size() && text.compare(text.size() - why.size(), why.size(), why) == 0) << text;
}

TEST_F(XViewTest, TogglePlayLoopsOnlyLoopKeybanks)
{
    AudioOut::ScopedOpenForTest output(true);
    TestView& v = open(1);
    XS_Wave* pad = addWave(v, 1, 0, "Pad", {{36, 47}, {48, 59}});
    pad->data.keybanks[0]->play_mode = 0; // loop
    pad->data.keybanks[1]->play_mode = 1; // one shot
    v.refresh();
    v.selectWaveRow(0);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        v.selectKeybankRow(row);
        // Both rows play through the wave editor's one voice, so the loop mode and note of the
        // first must be replaced for the second.
        SampleSource& voice = v.waveEditor->source;
        v.keybankTogglePlay();
        EXPECT_TRUE(voice.playing.load());
        // The two fields run opposite ways: play_mode 0 gives loopMode 1, and play_mode 1 gives
        // loopMode 0.
        EXPECT_EQ(voice.osc.zone.loopMode, row == 0 ? 1 : 0);
        EXPECT_EQ(voice.note, pad->data.keybanks[size_t(row)]->note_center);
        // Pressed again it stops (no audio thread answers: the view stops it).
        v.keybankTogglePlay();
        EXPECT_FALSE(voice.playing.load());
    }
}

TEST_F(XViewTest, PageTabsShadedByTheShownLibrary)
{
    TestView& v = open(3);
    // Bank 3 is tab 2, while the view starts on the user tab. The waveform page therefore counts
    // as empty until that tab is selected.
    addWave(v, 3, 5, "Only in LIB2", {{0, 127}});
    v.refresh();
    ASSERT_EQ(v.pageTabs->tab(0).id, 0);
    EXPECT_FALSE(v.isPageOccupied(XView::WavePageId));
    EXPECT_TRUE(bool(v.pageTabs->tab(0).color));
    EXPECT_TRUE(v.isPageOccupied(7)); // beyond the pages
    // Choosing the tab is enough to update the shading, with no refresh in between.
    v.libraryTabs->selectTab(2);
    EXPECT_TRUE(v.isPageOccupied(XView::WavePageId));
    EXPECT_FALSE(bool(v.pageTabs->tab(0).color));
    EXPECT_FALSE(v.isPageOccupied(XView::ArpPageId));
    EXPECT_TRUE(bool(v.pageTabs->tab(1).color));

    // A live set counts when it calls up a performance, not when it is
    // only stored.
    XS_Live* live = v.xdoc()->lives.findBank(3)->items[0];
    live->setName("Stored");
    // A name and a size alone leave the page unoccupied. Marking one slot as used, below, is what
    // changes the answer.
    live->data.size = 1;
    EXPECT_FALSE(v.isPageOccupied(XView::LivePageId));
    live->data.pages[0].slots[0].used = true;
    EXPECT_TRUE(v.isPageOccupied(XView::LivePageId));
}

TEST_F(XViewTest, ListsTakeTheMetalColours)
{
    TestView& v = open(1);
    const Color metal = v.colorSettings().metalColor();
    // The lists are of different classes, so each is cast to the common base to share one braced
    // list.
    for (NListView* list : {static_cast<NListView*>(v.waves()), static_cast<NListView*>(v.keybanks()),
                            static_cast<NListView*>(v.arpList->native())}) {
        ASSERT_TRUE(bool(list->backgroundColorProvider()));
        // The provider is called for its colour, so the check is on what the list would get when
        // it asks.
        EXPECT_EQ(list->backgroundColorProvider()(), metal);
        ASSERT_TRUE(bool(list->accentColorProvider()));
        EXPECT_EQ(list->accentColorProvider()(), metal.brighter(0.5));
    }
}
