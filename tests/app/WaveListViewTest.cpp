// The waveform list of the document view in a real window under Xvfb: its
// table (columns, colours, tips), sorting, renaming, new waveforms, delete,
// paste, move, merge, drag and drop, keys, import and export.
#include "app/AppDelegate.h"
#include "app/CommandIds.h"
#include "app/KeybankListView.h"
#include "app/WaveEditor.h"
#include "app/WaveListView.h"
#include "app/XView.h"
#include "audio/InstrumentFile.h"
#include "audio/Sample.h"
#include "audio/WaveSynth.h"
#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/EnumFiles.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "core/TextConversions.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Clipboard.h"
#include "instrument/X7_Import.h"
#include "platform/CairoPainter.h"
#include "platform/DragDrop.h"
#include "platform/NListViewGtk.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/audio/ImportFixtures.h"
#include "tests/audio/InstrumentFixtures.h"
#include "tests/instrument/YamahaXSFixtures.h"
#include "tests/platform/DragTestSupport.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/app/ListWindowFixture.h"
#include "tests/app/XViewFixtures.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/EventLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "ui/AnyWidget.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Dialog.h"
#include "ui/FilePrompts.h"
#include "ui/InlineEdit.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace listwindow;

// Runs RunProgress with the real dialog and records the run: its title, the
// dialog while it runs, the toplevel titles seen and the end of the done
// function.
struct ProgressSpy
{
    ProgressSpy()
    {
        m_previous = SetRunProgressBackend([this](const std::string& title, int steps,
                                                  std::function<void(ProgressDlg&)> work,
                                                  std::function<void(ProgressDlg&)> done, const std::string& text) {
            ++runs;
            this->title = title;
            this->steps = steps;
            finished = steps <= 0;
            auto* run = new Progress(std::move(work), [this, done](ProgressDlg& d) {
                if (done)
                    done(d);
                dialog = nullptr;
                finished = true;
            });
            dialog = &run->dialog();
            run->start(title, steps, text);
        });
    }
    ~ProgressSpy() { SetRunProgressBackend(m_previous); }

    // Waits for the run's end, noting the titles of the shown toplevels.
    bool wait()
    {
        return runUntil([this] {
            GList* tops = gtk_window_list_toplevels();
            for (GList* t = tops; t; t = t->next)
                if (gtk_widget_get_visible(GTK_WIDGET(t->data)))
                    if (const char* s = gtk_window_get_title(GTK_WINDOW(t->data)))
                        shownTitles.insert(s);
            g_list_free(tops);
            return finished;
        });
    }

    int runs = 0;
    int steps = 0;
    std::string title;
    ProgressDlg* dialog = nullptr;
    bool finished = false;
    std::set<std::string> shownTitles;

private:
    RunProgressBackend m_previous;
};

// The set-up the list tests share: a display, the application, the test
// boxes and a folder for files; a test adds the progress spy (before any
// run) and shows its document view (`open`). All go in the reverse order.
class WaveList : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!pt::setUp())
            GTEST_SKIP() << "no X display";
        session.emplace();
        boxes.emplace();
    }

    // Shows the document view of a new file of the kind; false when it did
    // not show.
    bool open(int kind = kUserKind)
    {
        lw.emplace(kind);
        return lw->ok;
    }

    std::optional<Session> session;
    std::optional<Boxes> boxes;
    std::optional<ProgressSpy> spy;
    testsupport::TempDir dir;
    std::optional<ListWindow> lw;
};

// The thread test, run on its own under ThreadSanitizer.
class WaveListThreads : public WaveList
{
};

} // namespace

// The table: the columns, the numbers padded to the row count's digits,
// 1024 numbered empty rows without a bank, keybank counts and sizes.
TEST_F(WaveList, ColumnsAndCells)
{
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    EXPECT_EQ(l.columns(), 4);
    EXPECT_EQ(l.rows(), 1024);
    fill(*lw->wave(0), "Pad", 3, 10485);
    fill(*lw->wave(6), "Bass", 1, 10486);

    struct Cell
    {
        int row;
        int column;
        std::string text;
    };
    const Cell cells[] = {
        {0, 0, "0001"}, {0, 1, "Pad"},     {0, 2, "3"}, {0, 3, PrintMB(3 * 10485)},
        {6, 0, "0007"}, {6, 1, "Bass"},    {6, 2, "1"}, {6, 3, "0.01 MB"},
        {1, 0, "0002"}, {1, 1, ""},        {1, 2, ""},  {1, 3, ""},
        {1023, 0, "1024"},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(l.itemText(c.row, c.column), c.text) << c.row << "," << c.column;
    lw->wave(1)->addKeybank(keybank(10485));
    EXPECT_EQ(l.itemText(1, 3), "10.24 KB");

    // A bank of 128 slots pads to three digits.
    XS_Bank<XS_Wave> small(1);
    for (int i = 0; i < 128; ++i) {
        auto* w = new XS_Wave;
        w->setLocation(1, i, lw->doc().model);
        small.items.push_back(w);
    }
    l.setBank(&small);
    EXPECT_EQ(l.rows(), 128);
    EXPECT_EQ(l.itemText(0, 0), "001");
    EXPECT_EQ(l.itemText(127, 0), "128");

    // No bank: 1024 numbered rows, nothing else.
    l.setBank(nullptr);
    EXPECT_EQ(l.rows(), 1024);
    EXPECT_EQ(l.itemText(0, 0), "0001");
    EXPECT_EQ(l.itemText(1023, 0), "1024");
    EXPECT_EQ(l.itemText(5, 1), "");
    EXPECT_EQ(l.itemText(5, 3), "");
    EXPECT_TRUE(l.selectedWaves().empty());
    l.setBank(lw->bank(1));
}

// Colours and tips: a waveform that performances use is drawn in "Color1"
// with "Colorize" on, else in the text colour; empty slots and rows without
// a bank faded; only the Name cell of a used waveform has a tip.
TEST_F(WaveList, ColoursAndTips)
{
    AppDelegate delegate;
    session->app.setDelegate(&delegate);
    const Color blue = Color().setRgb(10, 20, 200).setAlpha(255);
    delegate.m_dependency_options.color1 = blue;
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(0), "Used");
    fill(*lw->wave(1), "Unused");
    XS_Perf* first = lw->player(3, {0x10001}, "Lead");
    XS_Perf* second = lw->player(9, {0x10001}, "Strings");
    lw->doc().calcDepends();

    const Color text = l.textColor();
    Color faded = text;
    faded.setAlphaf(text.alphaf() * 80.0f / 255.0f);
    struct Case
    {
        bool colorize;
        int row;
        Color want;
    };
    const Case cases[] = {{true, 0, blue}, {true, 1, text},  {true, 2, faded},
                          {false, 0, text},            {false, 1, text}, {false, 2, faded}};
    for (const Case& c : cases) {
        delegate.m_dependency_options.colorize = c.colorize ? 1 : 0;
        EXPECT_EQ(l.itemColor(c.row, 1), c.want) << c.colorize << " row " << c.row;
    }

    EXPECT_EQ(l.itemTip(0, 1), "Used by Performances:\n  " + lw->doc().printItem(first, nullptr, nullptr) + "\n  " +
                                   lw->doc().printItem(second, nullptr, nullptr));
    EXPECT_EQ(l.itemTip(0, 0), "");
    EXPECT_EQ(l.itemTip(0, 2), "");
    EXPECT_EQ(l.itemTip(1, 1), "");
    EXPECT_EQ(l.itemTip(2, 1), "");

    l.setBank(nullptr);
    EXPECT_EQ(l.itemColor(0, 0), faded);
    EXPECT_EQ(l.itemTip(0, 1), "");
    session->app.setDelegate(nullptr);
    lw.reset(); // before the delegate goes
}

// Sorting by a header is an edit: stable, waveforms before empty slots in
// both directions, names in natural order, counts and sizes by number;
// the slots are renumbered, a performance follows its waveform, and one
// snapshot is taken. "No" does not sort.
TEST_F(WaveList, SortingByColumns)
{
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(0), "Wave 10", 1, 300);
    fill(*lw->wave(2), "Wave 2", 3, 50);
    fill(*lw->wave(3), "wave 1", 2, 200);
    XS_Perf* perf = lw->player(0, {0x10003}, "Lead"); // plays "Wave 2"
    lw->doc().calcDepends();
    EXPECT_FALSE(l.enableSort(0));
    EXPECT_TRUE(l.enableSort(1) && l.enableSort(2) && l.enableSort(3));

    const size_t before = lw->snapshots();
    const Buffer unsorted = stored(lw->doc());
    l.onColumnClicked(0);
    EXPECT_EQ(stored(lw->doc()), unsorted);
    EXPECT_EQ(lw->snapshots(), before);

    struct Case
    {
        int column;
        std::vector<std::string> names; // after the click
    };
    // The first click on a column sorts ascending, the second descending.
    const Case cases[] = {
        {1, {"wave 1", "Wave 2", "Wave 10", "-", "-"}},
        {1, {"Wave 10", "Wave 2", "wave 1", "-", "-"}},
        {2, {"Wave 10", "wave 1", "Wave 2", "-", "-"}},
        {2, {"Wave 2", "wave 1", "Wave 10", "-", "-"}},
        {3, {"Wave 2", "Wave 10", "wave 1", "-", "-"}},
        {3, {"wave 1", "Wave 10", "Wave 2", "-", "-"}},
    };
    size_t snapshots = before;
    for (const Case& c : cases) {
        l.onColumnClicked(c.column);
        EXPECT_EQ(lw->names(5), c.names) << "column " << c.column;
        EXPECT_EQ(lw->snapshots(), ++snapshots);
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(lw->wave(row)->contentNumber(), 0x10001 + row);
    }
    // "Wave 2" ends at row 2: the performance plays number 3 again, after
    // having followed it through every sort.
    EXPECT_EQ(perf->elementWaveform(0, 0, lw->doc().model), lw->wave(2)->contentNumber());
    l.onColumnClicked(1);
    EXPECT_EQ(lw->names(3), (std::vector<std::string>{"wave 1", "Wave 2", "Wave 10"}));
    EXPECT_EQ(perf->elementWaveform(0, 0, lw->doc().model), 0x10002);
    EXPECT_TRUE(lw->view->isDocumentModified());
}

// Rename in place (20 characters at most; the same name is no edit) and a
// new waveform in an empty slot (nothing on a used one).
TEST_F(WaveList, RenameAndNewWaveform)
{
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(0), "Pad", 2);
    l.updateContents(false, false);
    gtk_widget_grab_focus(GTK_WIDGET(lw->tree()));
    size_t snapshots = lw->snapshots();

    l.setCurSel(1, {});
    l.editWaveformName();
    EXPECT_EQ(l.inlineEdit(), nullptr) << "an empty slot has no name to edit";

    l.setCurSel(0, {});
    l.editWaveformName();
    ASSERT_NE(l.inlineEdit(), nullptr);
    EXPECT_EQ(l.inlineEdit()->text(), "Pad");
    pt::sendKey(lw->top(), GDK_KEY_Return);
    EXPECT_EQ(l.inlineEdit(), nullptr);
    EXPECT_EQ(lw->snapshots(), snapshots) << "the same name is no edit";
    EXPECT_FALSE(lw->view->isDocumentModified());

    l.editWaveformName();
    ASSERT_NE(l.inlineEdit(), nullptr);
    for (int i = 0; i < 21; ++i)
        pt::sendKey(lw->top(), GDK_KEY_a + i % 26);
    pt::sendKey(lw->top(), GDK_KEY_Return);
    EXPECT_EQ(lw->wave(0)->name(), "abcdefghijklmnopqrst");
    EXPECT_EQ(lw->snapshots(), ++snapshots);
    EXPECT_TRUE(lw->view->isDocumentModified());
    CoreApp::runPendingTasks();

    // New Waveform: nothing on a used row.
    const Buffer before = stored(lw->doc());
    l.newWaveform();
    EXPECT_EQ(stored(lw->doc()), before);
    EXPECT_EQ(lw->snapshots(), snapshots);
    EXPECT_EQ(l.inlineEdit(), nullptr);

    l.setCurSel(5, {});
    l.newWaveform();
    EXPECT_TRUE(lw->wave(5)->hasData());
    EXPECT_EQ(lw->wave(5)->name(), "New Waveform");
    EXPECT_TRUE(lw->wave(5)->data.keybanks.empty());
    EXPECT_EQ(l.itemText(5, 1), "New Waveform");
    EXPECT_EQ(l.itemText(5, 2), "0");
    EXPECT_EQ(lw->snapshots(), ++snapshots);
    ASSERT_NE(l.inlineEdit(), nullptr) << "the rename of the new name starts";
    EXPECT_EQ(l.inlineEdit()->text(), "New Waveform");
    pt::sendKey(lw->top(), GDK_KEY_Escape);
    EXPECT_EQ(lw->snapshots(), snapshots);
    CoreApp::runPendingTasks();
}

// Delete asks about every selected row, empty ones too; No changes nothing,
// Yes empties the waveforms and takes one snapshot.
TEST_F(WaveList, DeleteAsksFirst)
{
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(0), "A");
    fill(*lw->wave(2), "C");
    fill(*lw->wave(3), "D");
    l.setCurSel(3, {0, 1});
    EXPECT_EQ(l.selectedWavesCount(), 2);
    EXPECT_EQ(l.selectedWaves().size(), 2u);
    const Buffer before = stored(lw->doc());
    const size_t snapshots = lw->snapshots();

    boxes->answer = ui::ResultNo;
    l.deleteSelected();
    auto seen = boxes->seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "question");
    EXPECT_EQ(seen[0].text, "Are you sure you want to delete the selected Waveforms?");
    EXPECT_EQ(seen[0].title, "Delete");
    EXPECT_EQ(stored(lw->doc()), before);
    EXPECT_EQ(lw->snapshots(), snapshots);

    boxes->answer = ui::ResultYes;
    l.deleteSelected();
    EXPECT_EQ(lw->names(4), (std::vector<std::string>{"-", "-", "C", "-"}));
    EXPECT_EQ(lw->snapshots(), snapshots + 1);
    EXPECT_TRUE(lw->view->isDocumentModified());

    // One selected row: the singular.
    boxes->clear();
    boxes->answer = ui::ResultNo;
    l.setCurSel(2, {});
    l.deleteSelected();
    ASSERT_EQ(boxes->seen().size(), 1u);
    EXPECT_EQ(boxes->seen()[0].text, "Are you sure you want to delete the selected Waveform?");
}

// What the shown waveform took goes back when it is deleted (undo off, as
// for a long one): the view's picture of its keybank and the preview
// synthesizer keep no frame of it, decoded or not, and the heap holds what
// it held before the waveform came.
TEST_F(WaveList, DeletingTheShownWaveformGivesItsMemoryBack)
{
    ASSERT_TRUE(open());
    auto* synth = dynamic_cast<WaveSynth*>(session->midi.SynthDeviceOwner::device.get());
    ASSERT_NE(synth, nullptr);
    lw->view->enableUndo(false);
    WaveEditor& shown = *lw->view->waveEditor;
    // 16-bit stereo: 4 MiB stored, 16 MiB as doubles wherever it is decoded.
    constexpr size_t kFrames = size_t(1) << 20;
    constexpr size_t kStored = 4 * kFrames;
    const std::optional<size_t> heapBefore = testsupport::liveHeapBytes();
    {
        auto* k = new XS_Keybank;
        k->audio.channels = 2;
        k->audio.left.resize(2 * kFrames, 0x40);
        k->audio.right.resize(2 * kFrames, 0x20);
        k->end_point = uint32_t(kFrames - 1);
        lw->wave(0)->setName("Long");
        lw->wave(0)->addKeybank(k);
    }
    lw->list->updateContents(false, false);
    lw->view->selectWaveRow(0);
    lw->view->selectKeybankRow(0);
    ASSERT_EQ(shown.frameCount(), int(kFrames));
    ASSERT_EQ(synth->global.samples.size(), 1u);

    gtk_widget_grab_focus(GTK_WIDGET(lw->tree()));
    boxes->answer = ui::ResultYes;
    pt::sendKey(lw->top(), GDK_KEY_Delete);
    ASSERT_FALSE(lw->wave(0)->hasData());
    EXPECT_EQ(shown.frameCount(), 0);
    EXPECT_EQ(shown.source.wave.left.capacity(), 0u);
    EXPECT_EQ(shown.source.wave.right.capacity(), 0u);
    EXPECT_TRUE(synth->global.samples.empty());
    if (heapBefore) {
        const size_t after = *testsupport::liveHeapBytes();
        EXPECT_LT(after, *heapBefore + kStored) << "held before: " << *heapBefore;
    }
}

// Deleting waveforms that performances play names those performances in
// the question; moving a library's waveforms that its own performances play
// to another bank asks first, naming them, and No moves nothing.
TEST_F(WaveList, DeleteAndMoveNameThePerformancesThatPlayThem)
{
    ASSERT_TRUE(open(kBackupKind));
    WaveListView& l = *lw->list;
    l.setBank(lw->bank(2));
    fill(*lw->wave(0, 2), "Pad");
    fill(*lw->wave(1, 2), "Bell");
    lw->player(0, {0x20001}, "Lead", 2)->setName("Lead", lw->doc().model);
    lw->player(4, {0x20001}, "User")->setName("User", lw->doc().model);
    lw->doc().calcDepends();
    // The lines of the named performances, in bank order.
    const auto named = [](const std::string& text, const std::string& header) {
        std::vector<std::string> names;
        const size_t at = text.find(header);
        if (at == std::string::npos)
            return names;
        std::string rest = text.substr(at + header.size());
        for (size_t start = 0; start < rest.size();) {
            size_t end = rest.find('\n', start);
            if (end == std::string::npos)
                end = rest.size();
            const std::string line = rest.substr(start, end - start);
            if (line.empty())
                break;
            names.push_back(line.substr(line.find_last_of(" :") + 1));
            start = end + 1;
        }
        return names;
    };

    boxes->answer = ui::ResultNo;
    l.setCurSel(0, {});
    l.deleteSelected();
    ASSERT_EQ(boxes->seen().size(), 1u);
    const std::string question = boxes->seen()[0].text;
    EXPECT_EQ(question.rfind("Are you sure you want to delete the selected Waveform?\n\n", 0), 0u) << question;
    EXPECT_EQ(named(question, "Used by Performances:\n"), (std::vector<std::string>{"User", "Lead"})) << question;

    const Buffer before = stored(lw->doc());
    boxes->clear();
    l.moveSelected(4);
    ASSERT_EQ(boxes->seen().size(), 1u);
    EXPECT_EQ(boxes->seen()[0].kind, "question");
    EXPECT_EQ(boxes->seen()[0].title, "Move Items");
    const std::string ask = boxes->seen()[0].text;
    EXPECT_EQ(ask.rfind("These Performances will play the Waveform from LIB3:\n", 0), 0u) << ask;
    EXPECT_EQ(named(ask, "LIB3:\n"), (std::vector<std::string>{"Lead"})) << ask;
    EXPECT_NE(ask.find("\n\nMove anyway?"), std::string::npos);
    EXPECT_EQ(stored(lw->doc()), before);

    // A waveform no library performance plays moves without a question.
    boxes->clear();
    l.setCurSel(1, {});
    l.moveSelected(4);
    EXPECT_TRUE(boxes->seen().empty());
    EXPECT_EQ(lw->wave(0, 4)->name(), "Bell");
}

// Paste from the waveform clipboard: from the current row on, as many as
// fit, those rows selected, a warning for the rest; the clipboard's file
// stays for the next paste.
TEST_F(WaveList, PasteFromTheClipboard)
{
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    std::vector<std::unique_ptr<XS_Wave>> sources;
    qv::vector<XS_Wave*> five;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(std::make_unique<XS_Wave>());
        fill(*sources.back(), "Copy " + std::to_string(i + 1), i + 1);
        five.push_back(sources.back().get());
    }
    XS_ItemClipboard<XS_Wave> clipboard;
    ASSERT_TRUE(clipboard.toClipboard(lw->doc().version, five));
    size_t snapshots = lw->snapshots();

    l.setCurSel(1021, {});
    l.paste(clipboard);
    EXPECT_EQ(lw->wave(1021)->name(), "Copy 1");
    EXPECT_EQ(lw->wave(1023)->name(), "Copy 3");
    EXPECT_EQ(lw->wave(1023)->data.keybanks.size(), 3u);
    EXPECT_EQ(lw->selection(), (std::vector<int>{1021, 1022, 1023}));
    EXPECT_EQ(l.curSel(), 1021);
    EXPECT_EQ(lw->snapshots(), ++snapshots);
    auto seen = boxes->seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "warning");
    EXPECT_EQ(seen[0].text, "Could not paste all Waveforms!");
    EXPECT_EQ(seen[0].title, "");
    EXPECT_TRUE(clipboard.items.empty()) << "the loaded copies are gone";

    // The same clipboard again, at row 0: a second set of copies.
    boxes->clear();
    l.setCurSel(0, {});
    l.paste(clipboard);
    EXPECT_EQ(lw->names(6), (std::vector<std::string>{"Copy 1", "Copy 2", "Copy 3", "Copy 4", "Copy 5", "-"}));
    EXPECT_EQ(lw->selection(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(lw->snapshots(), ++snapshots);
    EXPECT_TRUE(boxes->seen().empty());
    EXPECT_EQ(clipboard.count, 5);

    // An empty clipboard pastes nothing.
    XS_ItemClipboard<XS_Wave> none;
    l.paste(none);
    EXPECT_EQ(lw->snapshots(), snapshots);
}

// Moving to another bank: the waveforms go after its last used slot; into
// a full bank nothing moves, the document's error shows and no snapshot.
TEST_F(WaveList, MoveToAnotherBank)
{
    ASSERT_TRUE(open(kBackupKind));
    WaveListView& l = *lw->list;
    fill(*lw->wave(0), "A");
    fill(*lw->wave(1), "B");
    fill(*lw->wave(1023, 2), "Last");
    lw->doc().calcDepends();
    l.setCurSel(1, {0});
    size_t snapshots = lw->snapshots();
    const Buffer before = stored(lw->doc());

    l.moveSelected(2);
    EXPECT_EQ(stored(lw->doc()), before);
    EXPECT_EQ(lw->snapshots(), snapshots);
    auto seen = boxes->seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Not available space in destination bank");
    EXPECT_EQ(seen[0].title, "Move Items");

    l.setCurSel(1, {});
    l.moveSelected(3);
    EXPECT_EQ(lw->names(2), (std::vector<std::string>{"A", "-"}));
    EXPECT_EQ(lw->wave(0, 3)->name(), "B");
    EXPECT_EQ(lw->snapshots(), snapshots + 1);

    l.deselectAll();
    l.moveSelected(3);
    EXPECT_EQ(lw->snapshots(), snapshots + 1);
}

// Merge: the current waveform takes the keybanks of the other selected
// ones in row order and a name from what their names share.
TEST_F(WaveList, MergeWaveforms)
{
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(0), "Piano A-1", 1);
    fill(*lw->wave(1), "Piano A-2", 2);
    fill(*lw->wave(2), "Piano A-3", 1);
    fill(*lw->wave(4), "Bass", 1);
    fill(*lw->wave(5), "Organ", 1);
    size_t snapshots = lw->snapshots();

    l.setCurSel(0, {1, 2});
    ASSERT_EQ(l.curSel(), 0);
    l.mergeWaveforms();
    EXPECT_EQ(lw->names(4), (std::vector<std::string>{"Piano A", "-", "-", "-"}));
    ASSERT_EQ(lw->wave(0)->data.keybanks.size(), 4u);
    // In row order: the target's own, then row 1's two, then row 2's.
    const int keys[] = {60, 60, 61, 60};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lw->wave(0)->data.keybanks[size_t(k)]->note_center, keys[k]) << k;
    EXPECT_EQ(lw->selection(), (std::vector<int>{0}));
    EXPECT_EQ(lw->snapshots(), ++snapshots);

    l.setCurSel(4, {5});
    l.mergeWaveforms();
    EXPECT_EQ(lw->wave(4)->name(), "Merged (2)");
    EXPECT_FALSE(lw->wave(5)->hasData());
    EXPECT_EQ(lw->snapshots(), ++snapshots);
}

// Drops as the native table hands them over: rows of the same list move,
// rows of another document's waveform list are pasted at the drop row,
// files are imported after the last used slot; only waveform lists are
// accepted as drag sources.
TEST_F(WaveList, DragAndDrop)
{
    open();
    ListWindow other(kUserKind, {80, 80, 1100, 800});
    ASSERT_TRUE(lw->ok && other.ok);
    WaveListView& l = *lw->list;
    for (int i = 0; i < 8; ++i)
        fill(*lw->wave(i), "W" + std::to_string(i));
    l.updateContents(false, false);
    size_t snapshots = lw->snapshots();

    // Rows 5 and 6 onto row 2.
    l.setCurSel(6, {5});
    g_src_widget = ui::AnyWidget(static_cast<ui::NWidget*>(&l));
    EXPECT_EQ(ListDropOperation(l, {}), 16);
    ListAcceptDrop(l, {}, 2);
    EXPECT_EQ(lw->names(8), (std::vector<std::string>{"W0", "W1", "W5", "W6", "W2", "W3", "W4", "W7"}));
    EXPECT_EQ(lw->selection(), (std::vector<int>{2, 3}));
    EXPECT_EQ(lw->snapshots(), ++snapshots);

    // From the other window's list: a copy at the drop row.
    fill(*other.wave(0), "Far");
    other.list->setCurSel(0, {});
    g_src_widget = ui::AnyWidget(static_cast<ui::NWidget*>(other.list));
    EXPECT_EQ(ListDropOperation(l, {}), 1);
    ListAcceptDrop(l, {}, 9);
    EXPECT_EQ(lw->wave(9)->name(), "Far");
    EXPECT_TRUE(other.wave(0)->hasData());
    EXPECT_EQ(lw->selection(), (std::vector<int>{9}));
    EXPECT_EQ(lw->snapshots(), ++snapshots);

    // A keybank list is no source for this list.
    EXPECT_FALSE(l.acceptsDrop(ui::AnyWidget(static_cast<ui::NWidget*>(lw->view->keybanks()))));
    EXPECT_TRUE(l.acceptsDrop(ui::AnyWidget(static_cast<ui::NWidget*>(other.list))));

    // Files: only importable ones; they go after the last used slot (9).
    const std::string text = dir.write("notes.txt", "text");
    EXPECT_EQ(ListDropOperation(l, {text}), 0);
    const std::string wav = dir.write("Dropped.wav", fixtures::wav(64));
    EXPECT_EQ(ListDropOperation(l, {wav}), 1);
    ListAcceptDrop(l, {wav}, 1);
    ASSERT_TRUE(runUntil([&] { return lw->wave(10)->hasData(); }));
    EXPECT_EQ(lw->wave(10)->name(), "Dropped");
    EXPECT_EQ(lw->wave(1)->name(), "W1");
    ASSERT_TRUE(runUntil([&] { return lw->snapshots() == snapshots + 1; }));
    EXPECT_EQ(lw->selection(), (std::vector<int>{10}));
    EXPECT_TRUE(boxes->seen().empty());
}

// Row drags with the X pointer: press on a row, move, release over the drop
// place, without waiting for the toolkit between the steps; in a few steps as
// a hand makes them, or in one jump as a quick flick does (the release then
// comes before the list under the pointer has answered). Inside the list the
// rows move: released over a row rather than at its edge, they go to the
// edge of the half under the pointer. Onto another window's list they are
// copied into the slot under the pointer.
TEST_F(WaveList, RowDragsWithThePointerMoveAndCopy)
{
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    lw.emplace(kUserKind, ui::Rect{660, 10, 620, 700});
    ListWindow other(kUserKind, ui::Rect{230, 10, 620, 700});
    ASSERT_TRUE(lw->ok && other.ok);
    raiseToDragFrom(*lw);
    WaveListView& l = *lw->list;
    for (int i = 0; i < 4; ++i)
        fill(*lw->wave(i), "W" + std::to_string(i));
    l.updateContents(false, false);
    pt::pump(200ms);

    const auto drag = [](std::pair<int, int> from, std::pair<int, int> to, bool steps) {
        const auto t = [](int v) { return std::to_string(v); };
        std::vector<std::string> args{"mousemove", t(from.first), t(from.second), "sleep", "0.2", "mousedown", "1"};
        if (steps)
            for (const auto& [x, y] : {std::pair{from.first + 5, from.second + 5},
                                       std::pair{from.first + 20, from.second + 20}, std::pair{to.first, to.second - 2}})
                args.insert(args.end(), {"sleep", "0.1", "mousemove", t(x), t(y)});
        args.insert(args.end(), {"mousemove", t(to.first), t(to.second), "mouseup", "1"});
        return pt::xdotool(args);
    };
    struct Case
    {
        bool steps;
        int from, to;
        double fraction;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {true, 0, 3, 0, {"W1", "W2", "W0", "W3"}},    // row 0 between rows 2 and 3
        {false, 3, 0, 0, {"W3", "W1", "W2", "W0"}},   // row 3 before row 0, in one jump
        {true, 0, 1, 0.7, {"W1", "W3", "W2", "W0"}},  // row 0 over the lower half of row 1
        {true, 3, 1, 0.3, {"W1", "W0", "W3", "W2"}},  // row 3 over the upper half of row 1
        {false, 0, 2, 0.6, {"W0", "W3", "W1", "W2"}}, // row 0 over the lower half of row 2, in one jump
    };
    size_t snapshots = lw->snapshots();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.steps ? "in steps" : "in one jump") + " from row " + std::to_string(c.from)
                     + " to row " + std::to_string(c.to) + " at " + std::to_string(c.fraction));
        l.setCurSel(c.from, {});
        pt::pump(100ms);
        ASSERT_TRUE(drag(rowPoint(*lw, c.from, 0.5), rowPoint(*lw, c.to, c.fraction), c.steps));
        EXPECT_TRUE(runUntil([&] { return lw->names(4) == c.want; }, testsupport::kEventLimit))
            << lw->names(4)[0] << " " << lw->names(4)[1] << " " << lw->names(4)[2] << " " << lw->names(4)[3];
        EXPECT_EQ(lw->snapshots(), ++snapshots);
        pt::pump(300ms);
    }

    // Onto the other window's list, in one jump: row 3 (W2) at the top edge
    // of its row 2, then row 1 (W3) over the lower half of its row 4: each
    // takes the slot under the pointer.
    struct Copy
    {
        int from, to;
        double fraction;
        int lands;
        std::string name;
    };
    for (const Copy& c : {Copy{3, 2, 0, 2, "W2"}, Copy{1, 4, 0.7, 4, "W3"}}) {
        SCOPED_TRACE("onto the other list's row " + std::to_string(c.to) + " at " + std::to_string(c.fraction));
        raiseToDragFrom(*lw);
        l.setCurSel(c.from, {});
        pt::pump(100ms);
        ASSERT_TRUE(drag(rowPoint(*lw, c.from, 0.5), rowPoint(other, c.to, c.fraction), false));
        EXPECT_TRUE(runUntil([&] { return other.wave(c.lands)->hasData(); }, testsupport::kEventLimit));
        EXPECT_EQ(other.wave(c.lands)->hasData() ? other.wave(c.lands)->name() : "", c.name);
        EXPECT_EQ(lw->names(4), (std::vector<std::string>{"W0", "W3", "W1", "W2"})) << "the source keeps its rows";
        pt::pump(300ms);
    }
    pt::xdotool({"mousemove", "5", "990"});
}

// A waveform dragged onto another window's list takes the slot of the row
// under the pointer, whichever half of it: while the drag hovers the list
// marks that row whole (no line between rows), and after the drop a notice
// names the waveform it replaced and the performances that now play the
// dropped one. An empty slot is filled without a notice.
TEST_F(WaveList, DropOntoAnotherListMarksTheRowItReplacesAndSaysWhatItReplaced)
{
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    lw.emplace(kUserKind, ui::Rect{660, 10, 620, 700});
    ListWindow other(kUserKind, ui::Rect{230, 10, 620, 700});
    ASSERT_TRUE(lw->ok && other.ok);
    fill(*lw->wave(0), "Dropped");
    lw->list->updateContents(false, false);
    for (int i = 0; i < 4; ++i)
        fill(*other.wave(i), "Old" + std::to_string(i));
    other.player(0, {other.wave(1)->contentNumber()}, "Lead")->setName("Lead", other.doc().model);
    other.doc().calcDepends();
    other.list->updateContents(false, false);
    pt::pump(200ms);

    struct Case
    {
        int row;
        double fraction;
        std::string replaced; // the name the slot held, empty when none
        bool played;          // a performance played the replaced waveform
    };
    const Case cases[] = {{1, 0.3, "Old1", true}, {2, 0.7, "Old2", false}, {6, 0.5, "", false}};
    std::vector<std::string> names{"Old0", "Old1", "Old2", "Old3", "", "", "", ""};
    const int played = other.wave(1)->contentNumber();
    for (const Case& c : cases) {
        SCOPED_TRACE("onto row " + std::to_string(c.row) + " at " + std::to_string(c.fraction));
        boxes->clear();
        raiseToDragFrom(*lw);
        lw->list->setCurSel(0, {});
        pt::pump(100ms);
        pt::XdoDrag drag(GTK_WIDGET(lw->tree()));
        const auto [fromX, fromY] = rowPoint(*lw, 0, 0.5);
        ASSERT_TRUE(drag.begin(fromX, fromY));
        const auto [toX, toY] = rowPoint(other, c.row, c.fraction);
        ASSERT_TRUE(drag.moveTo(toX, toY, true));
        // The row under the pointer is marked as the one the drop replaces.
        GtkTreePath* path = nullptr;
        GtkTreeViewDropPosition position = GTK_TREE_VIEW_DROP_BEFORE;
        gtk_tree_view_get_drag_dest_row(other.tree(), &path, &position);
        ASSERT_NE(path, nullptr) << "no drop mark";
        EXPECT_EQ(gtk_tree_path_get_indices(path)[0], c.row);
        EXPECT_TRUE(position == GTK_TREE_VIEW_DROP_INTO_OR_BEFORE || position == GTK_TREE_VIEW_DROP_INTO_OR_AFTER)
            << "a line between rows (" << position << ")";
        gtk_tree_path_free(path);
        ASSERT_TRUE(drag.release());

        EXPECT_TRUE(runUntil([&] { return other.wave(c.row)->name() == "Dropped"; }, testsupport::kEventLimit))
            << "the row was replaced";
        names[size_t(c.row)] = "Dropped";
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(other.wave(r)->hasData() ? other.wave(r)->name() : "", names[size_t(r)]) << "row " << r;
        if (c.played) {
            const XS_Wave* now = other.doc().waves.findPatch(played, other.doc().model);
            EXPECT_EQ(now ? now->name() : "", "Dropped") << "the performance plays the dropped waveform";
        }
        runUntil([&] { return !boxes->seen().empty(); }, c.replaced.empty() ? 500ms : 5s);
        if (c.replaced.empty()) {
            EXPECT_TRUE(boxes->seen().empty()) << "a notice for an empty slot";
        } else {
            ASSERT_EQ(boxes->seen().size(), 1u);
            const Box notice = boxes->seen()[0];
            EXPECT_EQ(notice.kind, "info");
            EXPECT_EQ(notice.text.rfind("Replaced Waveform:\n  ", 0), 0u) << notice.text;
            EXPECT_NE(notice.text.find(c.replaced), std::string::npos) << notice.text;
            const size_t players = notice.text.find("\n\nThese Performances now play the dropped Waveform:\n");
            EXPECT_EQ(players != std::string::npos, c.played) << notice.text;
            if (c.played) {
                EXPECT_NE(notice.text.find("Lead", players), std::string::npos) << notice.text;
            }
        }
        pt::pump(300ms);
    }
    pt::xdotool({"mousemove", "5", "990"});
}

// Keys and the context menu, as GTK delivers them to the focused list:
// Ctrl+C, Ctrl+V and the menu gesture post the main window's commands,
// which run after the event; Return, Enter and F2 rename; Delete asks.
TEST_F(WaveList, KeysAndContextMenu)
{
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(0), "Pad");
    l.updateContents(false, false);
    l.setCurSel(0, {});
    gtk_widget_grab_focus(GTK_WIDGET(lw->tree()));
    CoreApp::runPendingTasks();
    std::vector<int>& commands = lw->view->commands;

    struct Case
    {
        guint key;
        guint state;
        int command;
    };
    const Case cases[] = {{GDK_KEY_c, GDK_CONTROL_MASK, Cmd::WaveCopy}, {GDK_KEY_v, GDK_CONTROL_MASK, Cmd::WavePaste}};
    for (const Case& c : cases) {
        commands.clear();
        pt::sendKey(lw->top(), c.key, c.state);
        EXPECT_TRUE(commands.empty()) << "posted, not called";
        CoreApp::runPendingTasks();
        EXPECT_EQ(commands, std::vector<int>{c.command}) << gdk_keyval_name(c.key);
    }

    commands.clear();
    GdkWindow* bin = gtk_tree_view_get_bin_window(lw->tree());
    pt::sendPress(bin, 3, 20, 0.5 * l.modelRowHeight(), GDK_CURRENT_TIME);
    pt::sendRelease(bin, 3, 20, 0.5 * l.modelRowHeight(), GDK_CURRENT_TIME);
    ASSERT_TRUE(runUntil([&] { return !commands.empty(); }, testsupport::kEventLimit));
    EXPECT_EQ(commands, std::vector<int>{Cmd::WaveContextMenu});

    for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_F2}) {
        gtk_widget_grab_focus(GTK_WIDGET(lw->tree()));
        pt::sendKey(lw->top(), key);
        ASSERT_NE(l.inlineEdit(), nullptr) << gdk_keyval_name(key);
        EXPECT_EQ(l.inlineEdit()->text(), "Pad");
        pt::sendKey(lw->top(), GDK_KEY_Escape);
        EXPECT_EQ(l.inlineEdit(), nullptr);
        CoreApp::runPendingTasks();
    }

    gtk_widget_grab_focus(GTK_WIDGET(lw->tree()));
    boxes->answer = ui::ResultNo;
    pt::sendKey(lw->top(), GDK_KEY_Delete);
    ASSERT_EQ(boxes->seen().size(), 1u);
    EXPECT_EQ(boxes->seen()[0].text, "Are you sure you want to delete the selected Waveform?");
    EXPECT_TRUE(lw->wave(0)->hasData());
    EXPECT_TRUE(commands == std::vector<int>{Cmd::WaveContextMenu}) << "no command of its own";
}

// Three files, one of them damaged, after the last used slot: the two good
// ones land in the next slots and are selected, the damaged one is named in
// an error, one snapshot; a folder stands for its importable files.
TEST_F(WaveList, ImportAfterTheLastUsedSlot)
{
    spy.emplace();
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    for (int i = 0; i < 9; ++i)
        fill(*lw->wave(i), "Old " + std::to_string(i + 1));
    const size_t snapshots = lw->snapshots();
    const std::string first = dir.write("First.wav", fixtures::wav(64));
    const std::string damaged = dir.write("Damaged.wav", "RIFF\x10\0\0\0WAVEjunkjunk");
    const std::string second = dir.write("Second.wav", fixtures::wav(80));

    l.importFiles(9, false, {first, damaged, second});
    EXPECT_EQ(spy->title, "Import Waveforms");
    EXPECT_EQ(spy->steps, 3);
    ASSERT_TRUE(spy->wait());
    EXPECT_TRUE(spy->shownTitles.count("Import Waveforms")) << "the progress window showed";
    EXPECT_EQ(lw->wave(9)->name(), "First");
    EXPECT_EQ(lw->wave(10)->name(), "Second");
    EXPECT_FALSE(lw->wave(11)->hasData());
    EXPECT_EQ(lw->selection(), (std::vector<int>{9, 10}));
    EXPECT_EQ(l.curSel(), 9);
    EXPECT_EQ(lw->snapshots(), snapshots + 1);
    const auto seen = boxes->seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "error");
    EXPECT_EQ(seen[0].text.rfind("Error importing instrument file\n\n  ", 0), 0u) << seen[0].text;
    EXPECT_NE(seen[0].text.find(GetCompactPath(damaged)), std::string::npos) << seen[0].text;

    // A folder: its importable files, the others left out.
    std::filesystem::create_directory(dir.path().string() + "/kit");
    dir.write("kit/Kick.wav", fixtures::wav(40));
    dir.write("kit/readme.txt", "not audio");
    l.importFiles(11, false, {dir.path().string() + "/kit"});
    EXPECT_EQ(spy->steps, 1);
    ASSERT_TRUE(spy->wait());
    EXPECT_EQ(lw->wave(11)->name(), "Kick");
    EXPECT_EQ(lw->snapshots(), snapshots + 2);
}

// A bank with one free slot at its end and two files: the first is placed,
// the second meets the full bank and the run stops there.
TEST_F(WaveList, ImportStopsAtAFullBank)
{
    spy.emplace();
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(1022), "Second to last");
    const std::string a = dir.write("A.wav", fixtures::wav(64));
    const std::string b = dir.write("B.wav", fixtures::wav(64));
    const std::string c = dir.write("C.wav", "damaged");

    ListAcceptDrop(l, {a, b, c}, 0);
    ASSERT_TRUE(spy->wait());
    EXPECT_EQ(lw->wave(1023)->name(), "A");
    EXPECT_FALSE(lw->wave(0)->hasData());
    EXPECT_EQ(lw->selection(), (std::vector<int>{1023}));
    const auto seen = boxes->seen();
    ASSERT_EQ(seen.size(), 1u) << "the run stopped before the third file";
    EXPECT_EQ(seen[0].kind, "error");
    EXPECT_EQ(seen[0].text, "Error importing instrument file\n\n  " + GetCompactPath(b) + "\n\nBank USER is full!");
}

// Cancel stops after the current file and keeps what was imported; a run
// that imports nothing changes nothing and takes no snapshot.
TEST_F(WaveList, ImportCancelledOrEmpty)
{
    spy.emplace();
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    const std::string good1 = dir.write("One.wav", fixtures::wav(64));
    const std::string damaged = dir.write("Bad.wav", "damaged");
    const std::string good2 = dir.write("Two.wav", fixtures::wav(64));
    const size_t snapshots = lw->snapshots();

    // Nothing imported: no change on screen, no snapshot.
    l.setCurSel(4, {});
    const Buffer before = stored(lw->doc());
    l.importFiles(-1, false, {damaged});
    ASSERT_TRUE(spy->wait());
    EXPECT_EQ(boxes->seen().size(), 1u);
    EXPECT_EQ(stored(lw->doc()), before);
    EXPECT_EQ(lw->snapshots(), snapshots);
    EXPECT_EQ(lw->selection(), (std::vector<int>{4}));
    l.importFiles(0, false, {});
    EXPECT_EQ(spy->runs, 2);
    EXPECT_TRUE(spy->finished);

    // The user cancels while the damaged file's error shows.
    boxes->clear();
    boxes->onBox = [&](const Box&) {
        if (spy->dialog)
            spy->dialog->done(ui::ResultCancel);
    };
    l.importFiles(-1, false, {good1, damaged, good2});
    ASSERT_TRUE(spy->wait());
    EXPECT_EQ(lw->wave(0)->name(), "One");
    EXPECT_FALSE(lw->wave(1)->hasData());
    EXPECT_EQ(lw->selection(), (std::vector<int>{0}));
    EXPECT_EQ(lw->snapshots(), snapshots + 1);
    EXPECT_EQ(boxes->seen().size(), 1u);
}

// Each file that cannot be imported or opened is named with its cause in
// the user's words, as the system or the reader knows it: the list imports
// what Import Waveforms chose, the window's open loads; a save onto a
// read-only disk says so before Save As. A row that needs what the system does not allow here
// (acting as another user, mounting a disk) is left out and named.
TEST_F(WaveList, FailuresSayWhy)
{
    spy.emplace();
    ASSERT_TRUE(open());
    const auto importers = InstrumentFile::Importers();
    InstallYamahaImporters();
    const FilePanels panels = SetFilePanels({});

    // A Motif XS waveform file of 2000 frames, cut inside its sample image
    // and cut before it.
    xsfx::Record record;
    record.loopEnd = 2000;
    record.end = 2000;
    xsfx::Entry wfm;
    wfm.number = 1;
    wfm.size = 4000;
    wfm.name = "Motif";
    wfm.filename = "wave.wfm";
    xsfx::Container motif;
    motif.version = "1.0.0";
    motif.chunks = {{"EWFM", {xsfx::entr(wfm.body("Motif XS"))}},
                    {"DWFM", {xsfx::data(xsfx::dwfmBody("Motif XS", {record}))}},
                    {"EWIM", {xsfx::entr(wfm.body("Motif XS"))}},
                    {"DWIM", {xsfx::data(xsfx::dwimBody({std::vector<uint8_t>(4000, 7)}))}}};
    const std::vector<uint8_t> whole = motif.build();
    const std::vector<uint8_t> cutInImage(whole.begin(), whole.end() - 2000);
    const std::vector<uint8_t> cutBefore(whole.begin(), whole.begin() + 200);
    // A voice file with arpeggios and no waveform.
    xsfx::Container voices;
    voices.version = "1.0.0";
    voices.chunks = {{"EARP", {}}, {"DARP", {}}};
    // WAV files: no channels; a format chunk that claims more than the file.
    testsupport::Bytes noChannels;
    noChannels.le16(1).le16(0).le32(44100).le32(88200).le16(2).le16(16);
    testsupport::Bytes bigFormat;
    bigFormat.text("RIFF").le32(60).text("WAVE").text("fmt ").le32(0x7FFFFFF0);
    bigFormat.le16(1).le16(1).le32(44100).le32(88200).le16(2).le16(16);
    bigFormat.text("data").le32(8).zeros(8);
    // A SoundFont 3: version 3 in "ifil", its samples Ogg Vorbis streams.
    const std::string tone = dir.write("Tone.wav", fixtures::wav(4410));
    ASSERT_EQ(audiotest::runTool({"oggenc", "-Q", "-o", dir.file("Tone.ogg"), tone}), 0);
    const std::vector<uint8_t> sf3 = importfixtures::soundFont(1, 64, 0, testsupport::readFile(dir.file("Tone.ogg")), 3);
    // A WAV whose "data" chunk claims twice the frames it holds; random bytes
    // named .wav.
    const std::vector<uint8_t> twice = fixtures::withLE32(fixtures::wav(1000), 40, 4000);
    std::mt19937 random(7);
    std::vector<uint8_t> noise(4096);
    for (uint8_t& b : noise)
        b = uint8_t(random());

    const std::string missing = dir.file("Missing.wav");
    const std::string lockedWav = dir.write("Locked.wav", fixtures::wav(64));
    const std::string lockedX7U = dir.file("Locked.X7U");
    {
        X7_Document user;
        user.newDocument(kUserKind);
        ASSERT_TRUE(user.toFile(lockedX7U)) << user.status;
    }
    ::chmod(lockedWav.c_str(), 0);
    ::chmod(lockedX7U.c_str(), 0);

    const auto importError = [](const std::string& path, const std::string& reason) {
        return "Error importing instrument file\n\n  " + GetCompactPath(path) + "\n\n" + reason + "!";
    };
    const auto openError = [](const std::string& path, const std::string& reason) {
        return "Error loading file\n\n" + GetFileName(path) + "\n\nStatus: " + reason;
    };
    enum Road { Import, Open };
    struct Case
    {
        Road road;
        std::string path;
        bool unprivileged;
        std::string kind;
        std::string text;
    };
    const std::string cut = dir.write("Cut.X0W", cutInImage), early = dir.write("Early.X0W", cutBefore);
    const std::string noWaves = dir.write("Voices.X0V", voices.build()), empty = dir.write("Empty.wav", "");
    const std::string silent = dir.write("NoChannels.wav", fixtures::riff("WAVE", {fixtures::chunk("fmt ", noChannels.data()),
                                                                                  fixtures::dataChunk(8)}));
    const std::string big = dir.write("BigFormat.wav", bigFormat.data());
    const std::string compressed = dir.write("Compressed.sf3", sf3);
    const std::string cutWav = dir.write("Twice.wav", twice), noiseWav = dir.write("Noise.wav", noise);
    // A SoundFont whose one sample holds no frames.
    const std::string noFrames = dir.write("NoFrames.sf2", importfixtures::soundFont(1, 0));
    const std::string emptyX7U = dir.write("Empty.X7U", "");
    const Case cases[] = {
        {Import, cut, false, "warning",
         "Not all waveforms could be imported from\n\n  " + GetCompactPath(cut) + "\n\nThe file ends early!"},
        {Import, early, false, "error", importError(early, "The file ends early")},
        {Import, noWaves, false, "error", importError(noWaves, "The file holds no waveforms")},
        {Import, empty, false, "error", importError(empty, "The file is empty")},
        {Import, silent, false, "error", importError(silent, "This WAV has no audio channels")},
        {Import, big, false, "error",
         importError(big, "The file is damaged: the size of its \"fmt\" chunk runs over its audio data")},
        {Import, cutWav, false, "warning",
         "Not all of the audio could be imported from\n\n  " + GetCompactPath(cutWav) +
             "\n\nThe file ends early: 1,000 of 2,000 frames could be read!"},
        {Import, noiseWav, false, "error", importError(noiseWav, "This is not a WAV file")},
        {Import, noFrames, false, "error", importError(noFrames, "None of its samples could be read")},
        {Import, missing, false, "error", importError(missing, "No such file")},
        {Import, lockedWav, true, "error", importError(lockedWav, "No permission to read it")},
        {Import, compressed, false, "error",
         importError(compressed, "This is a SoundFont 3 file (compressed samples); only SoundFont 2 files can be read")},
        {Open, emptyX7U, false, "error", openError(emptyX7U, "The file is empty")},
        {Open, lockedX7U, true, "error", openError(lockedX7U, "No permission to read it")},
    };
    std::vector<std::string> leftOut;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        boxes->clear();
        std::optional<testsupport::ScopedUnprivileged> nobody;
        if (c.unprivileged) {
            nobody.emplace(dir.path());
            if (!nobody->active()) {
                leftOut.push_back(GetFileName(c.path) + ": " + nobody->why());
                continue;
            }
        }
        if (c.road == Import) {
            lw->list->importFiles(0, false, {c.path});
            ASSERT_TRUE(spy->wait());
        } else {
            lw->view->openFile(c.path);
            ASSERT_TRUE(runUntil([&] { return !lw->view->isLoading() && !boxes->seen().empty(); }, 10s));
        }
        nobody.reset();
        // The save question for the waveform read from the cut file is
        // answered Don't Save before the window opens another file.
        std::vector<Box> seen = boxes->seen();
        std::erase_if(seen, [](const Box& b) { return b.kind == "question"; });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, c.kind);
        EXPECT_EQ(seen[0].text, c.text);
    }

    // A read-only disk: named before Save As is offered (cancelled here).
    const std::filesystem::path readOnly = dir.path() / "disk";
    std::filesystem::create_directories(readOnly);
    if (::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0) {
        boxes->clear();
        EXPECT_FALSE(lw->view->saveDocument((readOnly / "Song.X7U").string()));
        ::umount2(readOnly.c_str(), MNT_DETACH);
        const auto seen = boxes->seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, "Cannot save file\n\nSong.X7U\n\nThe disk is read-only");
    } else {
        leftOut.push_back("a read-only disk: no tmpfs could be mounted");
    }

    SetFilePanels(panels);
    InstrumentFile::SetImporters(importers);
    std::string named;
    for (const std::string& row : leftOut)
        named += (named.empty() ? "" : "; ") + row;
    if (!named.empty())
        GTEST_SKIP() << "left out: " << named;
}

// The import reads on a worker while the GUI thread keeps painting and
// reading the bank inside the progress loop; only the GUI thread changes the
// document (run under ThreadSanitizer by the "threads" label). The
// waveforms stand in file order.
TEST_F(WaveListThreads, ImportWhileTheViewReadsTheBank)
{
    spy.emplace();
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    qv::vector<std::string> files;
    for (int i = 1; i <= 20; ++i)
        files.push_back(dir.write(qv::sprintf("F%02d.wav", i), fixtures::wav(2000 + i)));

    l.importFiles(0, false, files);
    int rounds = 0;
    size_t cells = 0;
    ASSERT_TRUE(runUntil([&] {
        for (int row = 0; row < l.rows(); ++row) {
            cells += l.itemText(row, 1).size() + l.itemText(row, 3).size();
            (void)l.itemColor(row, 1);
        }
        cells += lw->view->fileInfo().size();
        if (lw->view->keybankPanel)
            lw->view->invalidateWindow(true);
        ++rounds;
        CoreApp::repeatProcessEvents(3);
        return spy->finished;
    }));
    EXPECT_GT(rounds, 1);
    EXPECT_GT(cells, 0u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lw->wave(i)->name(), qv::sprintf("F%02d", i + 1));
    EXPECT_FALSE(lw->wave(20)->hasData());
    EXPECT_EQ(l.selectedRowsCount(), 20);
    EXPECT_TRUE(boxes->seen().empty());
}

namespace {

bool near(unsigned pixel, Color c, int tolerance = 10)
{
    return std::abs(int(pixel >> 16 & 0xFF) - c.red()) <= tolerance &&
           std::abs(int(pixel >> 8 & 0xFF) - c.green()) <= tolerance &&
           std::abs(int(pixel & 0xFF) - c.blue()) <= tolerance;
}

std::string title(GtkTreeViewColumn* c)
{
    std::string t = gtk_tree_view_column_get_title(c) ? gtk_tree_view_column_get_title(c) : "";
    while (!t.empty() && t.front() == ' ')
        t.erase(t.begin());
    return t;
}

} // namespace

// The list as the user meets it: the native table's headers and 1024 rows,
// a double-click that opens the in-place editor, a typed name, a header click
// that sorts, and an import whose new rows show in the view's selected-row
// colour.
TEST_F(WaveList, InARealWindow)
{
    spy.emplace();
    ui::InstallPainterBackends();
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(0), "Strings");
    fill(*lw->wave(1), "Pad");
    l.updateContents(true, false);
    l.setCurSel(0, {});
    pt::pump(100ms);

    GtkTreeView* tree = lw->tree();
    ASSERT_NE(tree, nullptr);
    std::vector<std::string> titles;
    for (guint c = 0; c < gtk_tree_view_get_n_columns(tree); ++c)
        titles.push_back(title(gtk_tree_view_get_column(tree, int(c))));
    EXPECT_EQ(titles, (std::vector<std::string>{"No", "Name", "Keybanks", "Size"}));
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(tree), nullptr), 1024);

    // Double-click on the Name cell of row 1, type, Return.
    gtk_widget_grab_focus(GTK_WIDGET(tree));
    GdkWindow* bin = gtk_tree_view_get_bin_window(tree);
    const ui::Rect name = l.itemRect(1, 1);
    const double x = name.x + 10, y = name.y + name.height / 2;
    pt::sendPress(bin, 1, x, y, 10);
    pt::sendRelease(bin, 1, x, y, 10);
    pt::sendPress(bin, 1, x, y, 20);
    pt::sendPress(bin, 1, x, y, 20, 0, GDK_2BUTTON_PRESS);
    pt::sendRelease(bin, 1, x, y, 20);
    ASSERT_NE(l.inlineEdit(), nullptr);
    EXPECT_EQ(l.curSel(), 1);
    EXPECT_EQ(l.inlineEdit()->text(), "Pad");
    // The editor stays open while the window settles: placing it must not
    // re-lay the window out (a new size of the list ends the edit).
    GtkAllocation listBefore;
    gtk_widget_get_allocation(gtk_widget_get_parent(GTK_WIDGET(tree)), &listBefore);
    runUntil([] { return false; }, 500ms);
    ASSERT_NE(l.inlineEdit(), nullptr) << "the editor is still open after the window settled";
    GtkAllocation listAfter;
    gtk_widget_get_allocation(gtk_widget_get_parent(GTK_WIDGET(tree)), &listAfter);
    EXPECT_EQ(listAfter.width, listBefore.width);
    EXPECT_EQ(listAfter.height, listBefore.height);
    for (guint key : {GDK_KEY_B, GDK_KEY_a, GDK_KEY_s, GDK_KEY_s})
        pt::sendKey(lw->top(), key);
    pt::sendKey(lw->top(), GDK_KEY_Return);
    ASSERT_TRUE(runUntil([&] { return l.inlineEdit() == nullptr; }, 5s));
    EXPECT_EQ(lw->wave(1)->name(), "Bass");
    EXPECT_EQ(l.itemText(1, 1), "Bass");

    // A click on the "Name" header sorts the bank.
    GtkWidget* header = gtk_tree_view_column_get_button(gtk_tree_view_get_column(tree, 1));
    ASSERT_NE(header, nullptr);
    gtk_button_clicked(GTK_BUTTON(header));
    CoreApp::runPendingTasks();
    EXPECT_EQ(lw->names(3), (std::vector<std::string>{"Bass", "Strings", "-"}));

    // An import: the progress window shows, the new rows are selected.
    const std::string a = dir.write("Kick.wav", fixtures::wav(64));
    const std::string b = dir.write("Snare.wav", fixtures::wav(64));
    const std::string c = dir.write("Hat.wav", fixtures::wav(64));
    l.importFiles(2, false, {a, b, c});
    ASSERT_TRUE(spy->wait());
    EXPECT_TRUE(spy->shownTitles.count("Import Waveforms"));
    EXPECT_EQ(lw->selection(), (std::vector<int>{2, 3, 4}));
    gtk_widget_grab_focus(GTK_WIDGET(tree));
    pt::pump(150ms);
    const Color selected = l.colorSettings().metalColor().brighter(0.87);
    for (int row : {2, 3, 4}) {
        const GdkRectangle cell = pt::listCellOnToplevel(l, lw->top(), row, 1);
        EXPECT_TRUE(near(pt::pixelAt(lw->top(), cell.x + cell.width - 8, cell.y + cell.height / 2), selected))
            << "row " << row;
    }
    const GdkRectangle plain = pt::listCellOnToplevel(l, lw->top(), 6, 1);
    EXPECT_FALSE(near(pt::pixelAt(lw->top(), plain.x + plain.width - 8, plain.y + plain.height / 2), selected));
    pt::screenshot(lw->top(), "wave-list");
    EXPECT_TRUE(boxes->seen().empty());
}

// Export of the selected waveforms: the folder is asked for even with
// nothing selected (then nothing is written and nothing reported); two
// waveforms give a summary naming the folder made.
TEST_F(WaveList, ExportSelectedWaveforms)
{
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(0), "Pad", 2, 64);
    fill(*lw->wave(2), "Bass", 1, 64);
    std::vector<std::string> asked;
    FilePanels panels;
    panels.dir = [&](WindowId, std::string_view title, const std::string&) {
        asked.emplace_back(title);
        return dir.path().string();
    };
    const FilePanels previous = SetFilePanels(panels);

    l.deselectAll();
    l.exportWaveforms();
    EXPECT_EQ(asked, std::vector<std::string>{"Export Waveforms"});
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(boxes->seen().empty());

    l.setCurSel(2, {0, 1});
    l.exportWaveforms();
    EXPECT_EQ(asked.size(), 2u);
    // Written on the worker pool: the summary comes once the progress
    // dialog has closed.
    EXPECT_TRUE(boxes->seen().empty()) << "the files were written on the GUI thread, inside the call";
    ASSERT_TRUE(runUntil([&] { return !boxes->seen().empty(); }));
    const auto seen = boxes->seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "info");
    EXPECT_EQ(seen[0].title, "");
    const std::string head = "2 Waveforms saved\n";
    ASSERT_EQ(seen[0].text.rfind(head, 0), 0u) << seen[0].text;
    const std::string folder = seen[0].text.substr(head.size());
    EXPECT_EQ(folder.rfind(dir.path().string(), 0), 0u) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    SetFilePanels(previous);
}

// The two import commands ask for files with their own titles, filters and
// remembered folders, and import what was chosen after the last used slot.
TEST_F(WaveList, ImportCommandsAskForFiles)
{
    spy.emplace();
    ASSERT_TRUE(open());
    WaveListView& l = *lw->list;
    fill(*lw->wave(3), "Old");
    const std::string wav = dir.write("Cycle.wav", fixtures::wav(64));
    std::vector<std::string> asked;
    FilePanels panels;
    panels.openMany = [&](WindowId, std::string_view title, const std::string&, std::string_view filter) {
        asked.push_back(std::string(title) + " | " + std::string(filter));
        return qv::vector<std::string>{wav};
    };
    const FilePanels previous = SetFilePanels(panels);

    struct Case
    {
        void (WaveListView::*command)();
        std::string title;
        std::string filter;
        std::string key;
        int row;
    };
    const Case cases[] = {
        {&WaveListView::importWaveforms, "Import Waveforms",
         BuildFilter("Instrument Files", InstrumentFile::SupportedFormats()), "WaveImport", 4},
        {&WaveListView::importSingleCycleWaveforms, "Import Single Cycle Waveforms",
         BuildFilter("Audio Files", Sample::SupportedFormats()), "WaveImport_SingleCycle", 5},
    };
    for (const Case& c : cases) {
        asked.clear();
        (l.*c.command)();
        EXPECT_EQ(asked, std::vector<std::string>{c.title + " | " + c.filter});
        ASSERT_TRUE(spy->wait());
        EXPECT_TRUE(lw->wave(c.row)->hasData()) << c.title;
        EXPECT_EQ(session->app.readFileDialogPath(c.key), dir.path().string()) << c.key;
    }
    // The single-cycle import spreads the cycle over band-limited keybanks.
    EXPECT_GT(lw->wave(5)->data.keybanks.size(), 1u);
    SetFilePanels(previous);
}
