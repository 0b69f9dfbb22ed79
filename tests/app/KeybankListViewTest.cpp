// The keybank list of a document view: its texts, colours and sorting, the
// commands that change the waveform's keybanks, the import with the
// file-name analysis, the operations on the selection, and the list in a
// real window.
#include "app/CommandIds.h"
#include "app/EffectDialogs.h"
#include "app/KeybankListView.h"
#include "app/SampleImportDlg.h"
#include "app/TransposeDlg.h"
#include "app/XView.h"
#include "audio/Sample.h"
#include "core/IniFile.h"
#include "core/MessageBoxes.h"
#include "core/NoteNames.h"
#include "core/Paths.h"
#include "editor/MidiEdit.h"
#include "editor/MidiRange.h"
#include "editor/Panel.h"
#include "instrument/X7_Document.h"
#include "platform/NListViewGtk.h"
#include "ui/Events.h"
#include "ui/InputState.h"
#include "midi/MidiApp.h"
#include "tests/app/KeybankFixture.h"
#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/EventLimit.h"
#include "tests/support/FakeMidiDevice.h"
#include "ui/HistoryCombo.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"
#include "ui/ValueEdit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A document view with a new backup document whose first user waveform is
// the one the tests work on; it records the commands posted to it.
class TestView : public XView
{
public:
    TestView()
    {
        // The template is registered under number 3 before newView(3) asks for that same number,
        // so the two must be changed together.
        templates.push_back(DocTemplate(3, "Backup", {"X7A"}, "Untitled.X7A", {}));
        newView(3);
    }
    // The id is stored and nothing is carried out, so a test sees which commands were posted while
    // the document stays as it was.
    void onCommand(int id) override { commands.push_back(id); }

    // Returns a pointer into the document's bank 1, not a copy. It goes stale with the view, and a
    // position outside the bank is not checked.
    XS_Wave* wave(int position = 0) { return xdoc()->waves.findBank(1)->items[static_cast<std::size_t>(position)]; }
    // Tests compare this count before and after an action, so the steps that setting up already
    // recorded do not matter.
    int snapshots() const { return static_cast<int>(undoList.undoList.size()); }

    std::vector<int> commands;
};

// A keybank spanning the keys with the root, and a few frames of 16-bit
// audio (stereo when asked: left 0x0101 words, right 0x0202 words).
XS_Keybank* makeKeybank(int low, int high, int root, bool stereo = false)
{
    // The caller owns the result: tests hand it to addKeybank or hold it in a unique_ptr.
    auto* k = new XS_Keybank();
    k->note_lo = static_cast<uint8_t>(low);
    k->note_hi = static_cast<uint8_t>(high);
    k->note_center = static_cast<uint8_t>(root);
    // 64 bytes of 16-bit mono make 32 frames, numbered 0 to 31, which is why end_point below is
    // 31. A different buffer size needs a different end point.
    k->audio.left = Buffer(64, 1);
    if (stereo) {
        k->audio.channels = 2;
        k->audio.right = Buffer(64, 2);
    }
    k->end_point = 31;
    return k;
}

// Most tests give each keybank its own root, so the roots in list order show in one comparison
// what was moved, inserted or deleted.
std::vector<int> roots(const XS_Wave& wave)
{
    std::vector<int> out;
    for (const XS_Keybank* k : wave.data.keybanks)
        out.push_back(k->note_center);
    return out;
}

// Puts the selected rows in ascending order, so that a comparison does not depend on the order in
// which the list reports them. The parameter is a copy, which leaves the caller's rows alone.
std::vector<int> sorted(qv::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    return std::vector<int>(rows.begin(), rows.end());
}

// The message boxes of the toolkit shown meanwhile, answered with `answer`.
class ToolkitBoxes
{
public:
    // Installing the backend returns the one that was active, which is kept for the destructor.
    // The callback holds `this`, so the object has to stay where it was built; nested uses must
    // end in reverse order.
    explicit ToolkitBoxes(int answer = ui::ResultYes)
        : m_previous(SetMessageBoxBackend([this, answer](const MessageBoxRequest& r, MessageCompletion) {
              shown.push_back({r.message, r.title});
              return answer;
          }))
    {
    }
    ~ToolkitBoxes() { SetMessageBoxBackend(m_previous); }
    std::vector<std::pair<std::string, std::string>> shown;

private:
    // Declared after `shown` on purpose: members are built in this order, so the list already
    // exists when this one's initialiser installs the callback that writes to it.
    MessageBoxShow m_previous;
};

// Each test gets a fake MIDI device, a document view and a window holding one keybank list.
// Dialogs do not run: the runModal hook notes them and returns what the test's `answer` gives.
// SetUp builds device, view and window in that order and TearDown removes them in reverse, because
// the later ones refer to the earlier ones.
class KeybankListTest : public kbtest::DisplayTest
{
protected:
    void SetUp() override
    {
        kbtest::DisplayTest::SetUp();
        // Without `saved` from the base class nothing below is built, and TearDown tests the same
        // flag before it undoes anything.
        if (!saved)
            return;
        auto device = std::make_unique<testsupport::FakeMidiDevice>();
        std::vector<std::string> pans(128);
        // Names for the 128 pan values around the centre at 64: 0 gives L64, 63 gives L1, 64 gives
        // C, 65 gives R1 and 127 gives R63.
        for (int v = 0; v < 128; ++v)
            pans[static_cast<std::size_t>(v)] = v == 64 ? "C" : v < 64 ? "L" + std::to_string(64 - v)
                                                                      : "R" + std::to_string(v - 64);
        device->setTable("PAN", pans);
        device->setTable("Tuning128", std::vector<std::string>{"-64", "-63"}); // short: most entries missing
        // The raw pointer is taken before the move gives the device away. It lets tests change
        // tables later and is valid until `midi` is reset.
        fake = device.get();
        midi.emplace(std::move(device));
        view.emplace();
        host.emplace();
        auto* layout = new ui::VLayout(*host, 0);
        composite = layout->addExpanded(new ui::NComposite<KeybankListView>(*host, &*view), 1);
        host->setWindowLayout(layout);
        // The hooks are shared by the whole process, so the current set is kept for TearDown.
        // Starting from an empty set keeps one test's bindParams or chooseItem from reaching the
        // next.
        hooks = KeybankListView::interaction();
        KeybankListView::interaction() = {};
        KeybankListView::interaction().runModal = [this](ui::Dialog& dialog) {
            // Tests count these pointers but do not follow them, since a dialog may be gone once
            // the call that opened it returns.
            dialogs.push_back(&dialog);
            // A test that sets no answer gets Cancel for every dialog.
            return answer ? answer(dialog) : int(ui::ResultCancel);
        };
    }
    void TearDown() override
    {
        if (saved) {
            KeybankListView::interaction() = hooks;
            // Also restored here because the test that replaces the copier can leave early through
            // a failed ASSERT, before it reaches its own restoring line.
            XS_Wave::keybankCopier = &XS_Wave::CopyKeybank;
            // The list in this window was built with a pointer to the view, so the window goes
            // first, then the view, then the MIDI application.
            host.reset();
            view.reset();
            midi.reset();
        }
        kbtest::DisplayTest::TearDown();
    }

    // Usable once SetUp has run to its end; before that `composite` is null.
    KeybankListView& list() { return *composite->native(); }
    // The test waveform with keybanks of these roots (each over its root
    // alone), shown in the list.
    XS_Wave* fill(const std::vector<int>& keybankRoots)
    {
        // It is the same first waveform on every call. init clears it before the new keybanks go
        // in, so pointers to keybanks of an earlier fill must not be used afterwards.
        XS_Wave* wave = view->wave();
        wave->init(view->xdoc()->model);
        for (int root : keybankRoots)
            wave->addKeybank(makeKeybank(root, root, root));
        // Comes last so that the list loads the finished set. A test that adds keybanks after fill
        // has to call setWaveform again.
        list().setWaveform(wave);
        return wave;
    }

    testsupport::FakeMidiDevice* fake = nullptr;
    std::optional<MidiApp> midi;
    std::optional<TestView> view;
    std::optional<ui::Window> host;
    ui::NComposite<KeybankListView>* composite = nullptr;
    KeybankListView::Interaction hooks;
    // Plays the user for one dialog: it may read and change the controls, and its return value
    // becomes the result of the modal run.
    std::function<int(ui::Dialog&)> answer;
    std::vector<ui::Dialog*> dialogs;
};

} // namespace

TEST_F(KeybankListTest, CellTextsColoursAndSortableColumns)
{
    // Four equal keybanks are loaded first and changed afterwards. The expected texts show the
    // changed fields, so the list reads the keybanks when a cell is asked for and keeps no copy of
    // the texts.
    XS_Wave* wave = fill({60, 60, 60, 60});
    XS_Keybank& a = *wave->data.keybanks[0];
    a.note_lo = 48;
    a.note_hi = 59;
    // The coarse tuning is shown relative to 64: 52 gives 52 - 64 = -12, and the untouched keybank
    // in row 1 shows +0.
    a.xk_coarse = 52;
    a.velo_lo = 1;
    a.velo_hi = 64;
    a.pan = 0;
    // An index into the fine tuning table set up above: entry 1 is "-63", while 100 in the next
    // keybank has no entry and must give an empty cell.
    a.xk_fine = 1;
    XS_Keybank& b = *wave->data.keybanks[1];
    b.pan = 127;
    b.xk_fine = 100; // beyond the short fine table
    XS_Keybank& c = *wave->data.keybanks[2];
    c.setFormat(XS_Keybank::WXC);
    c.pan = 30;
    XS_Keybank& d = *wave->data.keybanks[3];
    d.setFormat(XS_Keybank::LPC);
    KeybankListView& l = list();
    ASSERT_EQ(l.rows(), 4);
    ASSERT_EQ(l.columns(), 11);

    // Rows count from 0, but the first column shows the position counted from 1, so row 3 reads
    // "4". Notes follow the scheme in which 60 is C3, which makes 48 to 59 "C2 - B2".
    const struct
    {
        int row, column;
        const char* text;
    } cells[] = {
        {0, 0, "1"},  {0, 2, "L64"}, {0, 3, "C3"}, {0, 4, "C2 - B2"}, {0, 5, "1 - 64"}, {0, 6, "-12"}, {0, 7, "-63"},
        {1, 2, "R63"}, {1, 6, "+0"}, {1, 7, ""},   {3, 0, "4"},       {0, 1, "255"},
    };
    for (const auto& cell : cells)
        EXPECT_EQ(l.itemText(cell.row, cell.column), cell.text) << cell.row << "," << cell.column;
    EXPECT_EQ(l.headerText(10), "Size");
    // A pan table without the entry leaves the cell empty.
    fake->setTable("PAN", std::vector<std::string>{"L64"});
    // Pan 127 now lies outside the one-entry table, while pan 0 still finds "L64". The list was
    // not reloaded in between, so the table is looked up on every request.
    EXPECT_EQ(l.itemText(1, 2), "");
    EXPECT_EQ(l.itemText(0, 2), "L64");

    // Flattens a colour to alpha, red, green, blue so that gtest can compare it and print it when
    // it differs.
    auto rgba = [](Color x) { return std::vector<int>{x.alpha(), x.red(), x.green(), x.blue()}; };
    const std::vector<int> green{255, 0, 136, 0}, red{255, 200, 0, 0}, purple{255, 140, 0, 112};
    const std::vector<int> normal = rgba(l.textColor());
    // Pan 0 is left of the centre and colours the pan cell alone; the root cell of the same row
    // keeps the normal text colour.
    EXPECT_EQ(rgba(l.itemColor(0, 2)), green);
    EXPECT_EQ(rgba(l.itemColor(0, 3)), normal);
    EXPECT_EQ(rgba(l.itemColor(1, 2)), red);
    EXPECT_EQ(rgba(l.itemColor(2, 2)), green); // a pan colour wins over the compressed one
    EXPECT_EQ(rgba(l.itemColor(2, 4)), purple);
    EXPECT_EQ(rgba(l.itemColor(3, 2)), purple); // centred pan of a compressed keybank
    EXPECT_EQ(rgba(l.itemColor(3, 0)), purple);

    std::vector<int> sortable;
    for (int column = 0; column < 11; ++column)
        if (l.enableSort(column))
            sortable.push_back(column);
    // Column 0 is the position itself, so sorting by it would do nothing; columns 8 and 9 are left
    // out as well.
    EXPECT_EQ(sortable, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 10}));
    EXPECT_EQ(l.itemIconIndex(0), -1);
}

TEST_F(KeybankListTest, SortingReordersTheKeybanksAsOneUndoStep)
{
    XS_Wave* wave = fill({50, 70, 60, 40});
    // Taken after fill, so the difference below counts the sort alone.
    const int before = view->snapshots();
    list().sortByColumn(KeybankSorter::Root, qv::SortDir::Descending);
    // The order of the waveform's own keybanks is checked, not just the rows on screen: sorting
    // edits the document, hence the undo step and the modified mark.
    EXPECT_EQ(roots(*wave), (std::vector<int>{70, 60, 50, 40}));
    EXPECT_EQ(view->snapshots(), before + 1);
    EXPECT_TRUE(view->isDocumentModified());
    // The list must follow the new order without another setWaveform: its first row now shows root
    // 70.
    EXPECT_EQ(list().itemText(0, 3), PrintNote(70));
    // Mode does not sort.
    list().sortByColumn(KeybankSorter::Mode, qv::SortDir::Ascending);
    EXPECT_EQ(roots(*wave), (std::vector<int>{70, 60, 50, 40}));
}

TEST_F(KeybankListTest, DeletePasteAndSelection)
{
    XS_Wave* wave = fill({10, 20, 30, 40, 50});
    KeybankListView& l = list();

    // Deleting the last two selects the new last row.
    l.setCurSel(4, {3});
    {
        ToolkitBoxes boxes(ui::ResultYes);
        const int before = view->snapshots();
        // Rows 3 and 4 go, leaving 0 to 2. The old current row 4 no longer exists, so the
        // selection falls back to row 2.
        l.deleteSelected();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].first, "Are you sure you want to delete the selected Keybanks?");
        EXPECT_EQ(boxes.shown[0].second, "Delete");
        EXPECT_EQ(roots(*wave), (std::vector<int>{10, 20, 30}));
        EXPECT_EQ(sorted(l.selectedRows()), (std::vector<int>{2}));
        EXPECT_EQ(view->snapshots(), before + 1);
    }
    {
        // No: nothing goes.
        ToolkitBoxes boxes(ui::ResultNo);
        l.setCurSel(0, {});
        l.deleteSelected();
        // With a single row selected the question uses the singular, unlike the one above.
        EXPECT_EQ(boxes.shown[0].first, "Are you sure you want to delete the selected Keybank?");
        EXPECT_EQ(l.rows(), 3);
    }

    // Paste with the row beyond the end appends and selects the copies.
    std::unique_ptr<XS_Keybank> owned1(makeKeybank(90, 90, 90)), owned2(makeKeybank(91, 91, 91));
    // The unique_ptrs keep these two. Pasting works on copies, which is why extra1 can be pasted
    // more than once and still be freed here.
    XS_Keybank& extra1 = *owned1;
    XS_Keybank& extra2 = *owned2;
    // Row 99 is far past the three rows, so the copies land at rows 3 and 4 in the order given.
    l.pasteKeybanks({&extra1, &extra2}, 99);
    EXPECT_EQ(roots(*wave), (std::vector<int>{10, 20, 30, 90, 91}));
    EXPECT_EQ(sorted(l.selectedRows()), (std::vector<int>{3, 4}));
    // A row inside the list is an insertion point: the copy goes in front of root 20 and takes
    // over row 1.
    l.pasteKeybanks({&extra1}, 1);
    EXPECT_EQ(roots(*wave), (std::vector<int>{10, 90, 20, 30, 90, 91}));
    EXPECT_EQ(sorted(l.selectedRows()), (std::vector<int>{1}));

    // Out of memory while copying: the error, the waveform unchanged.
    {
        qv::ScopedRecordingMessageBoxes boxes;
        // A null result from the copier stands for failed memory. It fails on the first of the two
        // keybanks, and the paste must then insert neither.
        XS_Wave::keybankCopier = [](const XS_Keybank&) -> XS_Keybank* { return nullptr; };
        const int before = view->snapshots();
        l.pasteKeybanks({&extra1, &extra2}, 0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "Paste error: Out of memory");
        EXPECT_EQ(boxes.boxes()[0].title, "");
        EXPECT_EQ(roots(*wave), (std::vector<int>{10, 90, 20, 30, 90, 91}));
        // A failed paste must not leave an undo step that would undo nothing.
        EXPECT_EQ(view->snapshots(), before);
        // The real copier has to be back before the clipboard pastes below, which copy keybanks
        // again.
        XS_Wave::keybankCopier = &XS_Wave::CopyKeybank;
    }

    // A paste from the keybank clipboard appends its copies and empties
    // the loaded list.
    XS_ItemClipboard<XS_Keybank> clipboard;
    l.paste(clipboard); // nothing copied yet
    EXPECT_EQ(l.rows(), 6);
    ASSERT_TRUE(clipboard.toClipboard(view->xdoc()->model, {&extra2}));
    l.paste(clipboard);
    EXPECT_EQ(roots(*wave), (std::vector<int>{10, 90, 20, 30, 90, 91, 91}));
    EXPECT_TRUE(clipboard.items.empty());
    EXPECT_EQ(sorted(l.selectedRows()), (std::vector<int>{6}));

    // The keybanks that sound a note.
    wave->data.keybanks[2]->note_hi = 40; // 20 .. 40
    wave->data.keybanks[3]->note_lo = 25; // 25 .. 30
    // Note 27 lies in 20 to 40 and in 25 to 30. The other keybanks each cover just their own root,
    // so rows 2 and 3 are the full answer.
    l.selectKeybanks(27);
    EXPECT_EQ(sorted(l.selectedRows()), (std::vector<int>{2, 3}));
    // The first match becomes the current row.
    EXPECT_EQ(l.curSel(), 2);
    // No keybank reaches note 127, and that must clear the earlier selection, not keep it.
    l.selectKeybanks(127);
    EXPECT_TRUE(l.selectedRows().empty());
}

TEST_F(KeybankListTest, ADropFromAnotherDocumentsListPastesAtTheDropRow)
{
    XS_Wave* wave = fill({10, 20, 30});
    // A second view has a document of its own, so the drop crosses documents. It is declared
    // before otherHost and so outlives the window whose list points to it.
    TestView otherView;
    XS_Wave* other = otherView.wave();
    other->init(otherView.xdoc()->model);
    other->addKeybank(makeKeybank(70, 70, 70));
    other->addKeybank(makeKeybank(80, 80, 80));
    ui::Window otherHost;
    auto* otherLayout = new ui::VLayout(otherHost, 0);
    auto* source = otherLayout->addExpanded(new ui::NComposite<KeybankListView>(otherHost, &otherView), 1);
    otherHost.setWindowLayout(otherLayout);
    source->native()->setWaveform(other);
    // Row 1 of the source is root 80, the one keybank that the drop should carry over.
    source->native()->setCurSel(1, {});

    EXPECT_TRUE(list().acceptsDrop(ui::AnyWidget(static_cast<ui::NWidget*>(source->native()))));
    // A drag without a source widget must be refused and not followed as a pointer.
    EXPECT_FALSE(list().acceptsDrop(ui::AnyWidget(static_cast<ui::NWidget*>(nullptr))));
    // Inserts a copy in front of row 1. The source list keeps both of its keybanks, as the second
    // check shows.
    list().onDropCopy(1, source->native());
    EXPECT_EQ(roots(*wave), (std::vector<int>{10, 80, 20, 30}));
    EXPECT_EQ(roots(*other), (std::vector<int>{70, 80}));

    // Inside the list a drop moves the selected rows.
    list().setCurSel(3, {0});
    // The list is 10, 80, 20, 30 with rows 0 and 3 selected. Row 2 is counted before anything is
    // taken out, so the drop point is in front of 20. The moved pair keeps its list order, 10
    // before 30, giving 80, 10, 30, 20 with rows 1 and 2 selected.
    list().onDropMove(2);
    EXPECT_EQ(roots(*wave), (std::vector<int>{80, 10, 30, 20}));
    EXPECT_EQ(sorted(list().selectedRows()), (std::vector<int>{1, 2}));
}

TEST_F(KeybankListTest, ParametersOfOneOrSeveralKeybanks)
{
    XS_Wave* wave = fill({10, 20, 30});
    for (XS_Keybank* k : wave->data.keybanks)
        k->pan = 30;
    std::vector<std::string> titles;
    KeybankParamValues shown;
    // Takes the place of the panel's controls: it notes the values offered and then sets the
    // level, as a user would. `shown` is copied before that change, so it holds what the dialog
    // was given.
    KeybankListView::interaction().bindParams = [&](PanelDlg& dialog, KeybankParamValues& values) {
        titles.push_back(dialog.windowTitle());
        EXPECT_EQ(dialog.launch().section, "Keybank:Params");
        EXPECT_EQ(dialog.launch().colwidth, 100);
        shown = values;
        values.level = 99;
    };

    // One keybank: its fields are shown.
    list().setCurSel(1, {});
    answer = [](ui::Dialog&) { return int(ui::ResultOK); };
    list().keybankParams();
    // The title counts from 1, so row 1 is keybank #2.
    EXPECT_EQ(titles.back(), "Keybank #2 Parameters");
    EXPECT_EQ(shown.root, 20);
    EXPECT_EQ(shown.pan, 30);
    EXPECT_EQ(wave->data.keybanks[1]->volume, 99);

    // Three: nothing shown, only what was set is written.
    list().selectAll();
    const int before = view->snapshots();
    list().keybankParams();
    EXPECT_EQ(titles.back(), "3 Keybanks Parameters");
    // With several keybanks -1 means that no value is set. It must not be written back, which is
    // why the different roots and the pan of 30 survive while the level reaches all three.
    EXPECT_EQ(shown.root, -1);
    EXPECT_EQ(shown.level, -1);
    EXPECT_EQ(roots(*wave), (std::vector<int>{10, 20, 30}));
    for (const XS_Keybank* k : wave->data.keybanks) {
        EXPECT_EQ(k->volume, 99);
        EXPECT_EQ(k->pan, 30);
    }
    // Three keybanks changed by one dialog still make a single undo step.
    EXPECT_EQ(view->snapshots(), before + 1);

    // Cancel: no change, no snapshot.
    KeybankListView::interaction().bindParams = [](PanelDlg&, KeybankParamValues& values) { values.level = 5; };
    answer = [](ui::Dialog&) { return int(ui::ResultCancel); };
    list().keybankParams();
    EXPECT_EQ(wave->data.keybanks[0]->volume, 99);
    EXPECT_EQ(view->snapshots(), before + 1);
}

TEST_F(KeybankListTest, SampleEditorOpensOnEditableKeybanksOnly)
{
    XS_Wave* wave = fill({10, 20});
    wave->data.keybanks[1]->setFormat(XS_Keybank::LPC);
    list().setCurSel(1, {});
    EXPECT_FALSE(list().canEdit());
    // canEdit already says no, but the command is called all the same: it has to refuse by itself,
    // since it can be reached without that check.
    list().keybankEdit();
    EXPECT_TRUE(dialogs.empty());

    list().setCurSel(0, {});
    EXPECT_TRUE(list().canEdit());
    XS_Keybank& k = *wave->data.keybanks[0];
    k.sample_size = 7; // stale: OK recomputes it
    // Still the right base for the OK case further down, because the cancelled run must not add a
    // step.
    int before = view->snapshots();
    answer = [](ui::Dialog&) { return int(ui::ResultCancel); };
    list().keybankEdit();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(view->snapshots(), before);
    EXPECT_EQ(k.sample_size, 7u);
    // The expected size comes from validateLength on a copy, so the test does not depend on how
    // the length is worked out.
    XS_Keybank validated(k);
    validated.validateLength();
    // If the correct size happened to be 7, the last check would pass without any recomputing;
    // this rules that out.
    ASSERT_NE(validated.sample_size, 7u);
    answer = [](ui::Dialog&) { return int(ui::ResultOK); };
    list().keybankEdit();
    EXPECT_EQ(view->snapshots(), before + 1);
    EXPECT_EQ(k.sample_size, validated.sample_size);
}

TEST_F(KeybankListTest, ImportNamesTheWaveformFromTheFileNames)
{
    testsupport::TempDir dir;
    // Writes a 16-bit mono file of 400 bytes, which is 200 frames, and returns its path. toFile is
    // called on an rvalue, so the sample is not used again afterwards.
    auto writeWave = [&](const std::string& name) {
        Sample sample;
        sample.audio.rate = 44100;
        sample.audio.channels = 1;
        sample.audio.bits = 16;
        sample.audio.left = Buffer(400, 3);
        const std::string path = dir.file(name);
        std::move(sample).toFile(path);
        return path;
    };
    const std::string soft = writeWave("Strings C2 64.wav");
    const std::string loud = writeWave("Strings C2 127.wav");
    const std::string broken = dir.write("Broken C3 1.wav", "not audio");

    // Both passes import the same files. OK applies the names found, while Cancel keeps the new
    // keybanks but leaves the names and ranges alone.
    for (const bool skip : {false, true}) {
        XS_Wave* wave = fill({10});
        wave->setName("Old");
        qv::ScopedRecordingMessageBoxes boxes;
        std::vector<std::string> names;
        // The lambda refers to variables of this pass, so each pass installs a new one before it
        // starts an import.
        answer = [&](ui::Dialog& dialog) {
            auto* import = dynamic_cast<SampleImportDlg*>(&dialog);
            EXPECT_NE(import, nullptr);
            if (!import)
                return int(ui::ResultCancel);
            for (const ExtractInfo& info : import->list()->items)
                names.push_back(info.fileName);
            import->patternBox()->setText("{name} {key} {velo}");
            const int result = skip ? ui::ResultCancel : ui::ResultOK;
            import->done(result);
            return result;
        };
        // The files are decoded on the worker pool under the progress
        // dialog; the names dialog follows once it has closed.
        list().importFiles({soft, broken, loud});
        // Has to be checked before any pumping: the dialog can only appear later, through the task
        // queue.
        EXPECT_TRUE(dialogs.empty()) << "the files were read on the GUI thread, inside the call";
        // Finished work reaches the GUI through tasks, which run while this pumps. The time limit
        // keeps a lost result from hanging the test.
        ASSERT_TRUE(pt::pumpTasksUntil([&] { return !dialogs.empty(); }, std::chrono::seconds(10)));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "Unsupported audio file\n\n" + GetCompactPath(broken));
        // The unreadable file is left out and the other two keep the order in which they were
        // passed.
        EXPECT_EQ(names, (std::vector<std::string>{"Strings C2 64.wav", "Strings C2 127.wav"}));
        // The one keybank from fill plus the two readable files; the new ones are at rows 1 and 2
        // and become the selection.
        ASSERT_EQ(wave->data.keybanks.size(), 3u);
        EXPECT_EQ(sorted(list().selectedRows()), (std::vector<int>{1, 2}));
        const XS_Keybank& a = *wave->data.keybanks[1];
        const XS_Keybank& b = *wave->data.keybanks[2];
        if (skip) {
            EXPECT_EQ(wave->name(), "Old");
            EXPECT_EQ(a.note_center, 60); // as the file gave it
            EXPECT_EQ(b.velo_hi, 127);
        } else {
            EXPECT_EQ(wave->name(), "Strings");
            // C2 in the names is note 48. The velocities 64 and 127 are upper limits that split
            // the range between the two files of that key: the soft one gets 1 to 64, the loud one
            // starts right above it at 65 and ends at 127.
            EXPECT_EQ(std::vector<int>({a.note_center, a.velo_lo, a.velo_hi, b.note_center, b.velo_lo, b.velo_hi}),
                      (std::vector<int>{48, 1, 64, 48, 65, 127}));
        }
        // The next pass again waits for a first dialog, so entries left from this one would end
        // its wait at once.
        dialogs.clear();
        wave->deleteData();
    }
}

// A damaged audio file is named with its damage: one whose audio cannot be
// found gives no keybank and says why, one cut short gives what it holds and
// says how much that is. A name typed for a file that is not there says it
// was not found.
TEST_F(KeybankListTest, ImportNamesTheDamageOfEachFile)
{
    testsupport::TempDir dir;
    // A "data" chunk claiming twice its 1,000 frames; a "fmt " chunk whose
    // size runs over the "data" chunk.
    const std::string cut = dir.write("Cut C3 1.wav", fixtures::withLE32(fixtures::wav(1000), 40, 4000));
    // In a WAV header offset 16 holds the size of the "fmt " chunk and offset 40 that of the
    // "data" chunk. The file has 80,000 bytes of audio, so the false size of 65,535 passes the
    // start of the data but still ends inside the file.
    const std::string hidden = dir.write("Hidden C3 1.wav", fixtures::withLE32(fixtures::wav(40000), 16, 0xFFFF));
    // Gives a path in the folder without creating the file.
    const std::string missing = dir.file("Missing C3 1.wav");

    XS_Wave* wave = fill({10});
    qv::ScopedRecordingMessageBoxes boxes;
    // Cancel skips the naming, and the keybank of the shortened file stays in the waveform.
    answer = [](ui::Dialog&) { return int(ui::ResultCancel); };
    list().importFiles({cut, hidden, missing});
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return !dialogs.empty(); }, std::chrono::seconds(10)));
    // The keybank from fill and the one from the shortened file; the other two files add none.
    ASSERT_EQ(wave->data.keybanks.size(), 2u);
    const auto seen = boxes.boxes();
    // The order is fixed: the errors of files that gave nothing come first, then the warning,
    // although the shortened file was first in the call.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, qv::MessageBoxKind::Error);
    EXPECT_EQ(seen[0].text, "Unsupported audio file\n\n" + GetCompactPath(hidden) +
                                "\n\nThe file is damaged: the size of its \"fmt\" chunk runs over its audio data");
    EXPECT_EQ(seen[1].kind, qv::MessageBoxKind::Error);
    EXPECT_EQ(seen[1].text, "File not found!\n\n" + GetCompactPath(missing));
    EXPECT_EQ(seen[2].kind, qv::MessageBoxKind::Warning);
    EXPECT_EQ(seen[2].text, "Not all of the audio could be imported from\n\n  " + GetCompactPath(cut) +
                                "\n\nThe file ends early: 1,000 of 2,000 frames could be read!");
}

TEST_F(KeybankListTest, OperationsOnTheSelection)
{
    XS_Wave* wave = fill({});
    wave->addKeybank(makeKeybank(120, 127, 122, true));
    wave->addKeybank(makeKeybank(0, 10, 5, true));
    wave->addKeybank(makeKeybank(0, 10, 5, true));
    // fill loaded the list while the waveform was still empty, so it has to be loaded again.
    list().setWaveform(wave);
    KeybankListView& l = list();

    // Nothing selected: no dialog; trim still records a step.
    l.setCurSel(-1, {});
    int prompts = 0;
    // Counts how often a choice is offered; the empty string it returns means that nothing was
    // chosen.
    KeybankListView::interaction().chooseItem = [&](const std::vector<std::string>&) {
        ++prompts;
        return std::string();
    };
    l.transposeSelected();
    l.normalizeSelected();
    l.crossfadeSelected();
    l.convertSelectedToMono();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(prompts, 0);
    int before = view->snapshots();
    // Clears the mark so that the check after the trim shows what the trim itself did.
    view->setDocumentModified(false);
    l.trimSelected();
    EXPECT_EQ(view->snapshots(), before + 1);
    EXPECT_TRUE(view->isDocumentModified());

    // Transpose by +12 narrows a range pushed against the top.
    l.setCurSel(0, {});
    answer = [](ui::Dialog& dialog) {
        auto* transpose = dynamic_cast<TransposeDlg*>(&dialog);
        if (!transpose)
            return int(ui::ResultCancel);
        transpose->valueEdit()->setValue(12);
        return int(ui::ResultOK);
    };
    l.transposeSelected();
    const XS_Keybank& top = *wave->data.keybanks[0];
    // Adding 12 to 120, 127 and root 122 gives 132, 139 and 134. Each is held at the top note 127,
    // so the range shrinks to a single key.
    EXPECT_EQ(std::vector<int>({top.note_lo, top.note_hi, top.note_center}), (std::vector<int>{127, 127, 127}));

    // Convert to mono: the three answers choose modes 0, 1 and 2; an empty
    // answer changes nothing.
    std::vector<std::string> offered;
    std::string reply;
    // `reply` is captured by reference, so the steps below change the answer without installing
    // the hook again.
    KeybankListView::interaction().chooseItem = [&](const std::vector<std::string>& items) {
        offered = items;
        return reply;
    };
    l.setCurSel(1, {});
    // The choices are still offered and recorded, but with an empty answer the keybank must stay
    // stereo.
    reply.clear();
    l.convertSelectedToMono();
    EXPECT_EQ(offered, (std::vector<std::string>{"Left + Right", "Left Only", "Right Only"}));
    EXPECT_EQ(wave->data.keybanks[1]->audio.channels, 2);
    // Each answer gives the conversion of its mode.
    const std::pair<const char*, int> modes[] = {{"Left + Right", 0}, {"Left Only", 1}, {"Right Only", 2}};
    for (const auto& [text, mode] : modes) {
        // A conversion discards the second channel, so the stereo audio is built afresh for each
        // mode. The sides are filled with different bytes, 1 and 5, so that taking the wrong one
        // shows.
        XS_Keybank& k = *wave->data.keybanks[1];
        k.audio.channels = 2;
        k.audio.left = Buffer(64, 1);
        k.audio.right = Buffer(64, 5);
        XS_Keybank expected(k);
        // The expected audio comes from the same conversion, so this checks that each text picks
        // its mode, not how the channels are mixed.
        ASSERT_TRUE(expected.stereoToMono(mode));
        reply = text;
        l.convertSelectedToMono();
        EXPECT_EQ(k.audio.channels, 1) << text;
        EXPECT_EQ(k.audio.left, expected.audio.left) << text;
    }

    // Normalize and crossfade pass the dialogs' percentages.
    l.setCurSel(2, {});
    {
        XS_Keybank& k = *wave->data.keybanks[2];
        k.audio.left = Buffer(64, 0);
        // Fills every second byte with its index times 3, at most 62 * 3 = 186, which still fits a
        // byte. The bytes between stay 0.
        for (std::size_t i = 0; i < 64; i += 2)
            k.audio.left[i] = static_cast<unsigned char>(i * 3);
        // The channel count and the empty right buffer go together: a mono keybank must not keep
        // the audio of a second side.
        k.audio.channels = 1;
        k.audio.right.clear();
        XS_Keybank expected(k);
        ASSERT_TRUE(expected.normalize(0.5));
        answer = [](ui::Dialog& dialog) {
            auto* normalize = dynamic_cast<NormalizeDlg*>(&dialog);
            if (!normalize)
                return int(ui::ResultCancel);
            // The dialog holds a percentage, while normalize takes a fraction: 50 here has to
            // arrive as 0.5.
            normalize->ratio = 50;
            return int(ui::ResultOK);
        };
        l.normalizeSelected();
        EXPECT_EQ(k.audio.left, expected.audio.left);
        // Byte 4 started as 4 * 3 = 12. Its change proves that the audio was really scaled, so the
        // equality above is not one between two untouched buffers.
        EXPECT_NE(k.audio.left[4], 12);
    }

    // Root splits refuse equal roots with the error and no step.
    l.setCurSel(2, {1});
    {
        qv::ScopedRecordingMessageBoxes boxes;
        before = view->snapshots();
        l.splitFromRoots();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "Selected keybanks must contain different roots!");
        EXPECT_EQ(boxes.boxes()[0].title, "Error");
        EXPECT_EQ(view->snapshots(), before);
    }
    l.selectAll();
    // Unlike the split by roots this accepts equal ones. The first keybank starts at 0 although
    // its root is now 127, and the last ends at 127, so the selection covers the whole keyboard.
    l.splitNormally();
    EXPECT_EQ(std::vector<int>({wave->data.keybanks[0]->note_lo, wave->data.keybanks[2]->note_hi}),
              (std::vector<int>{0, 127}));
}

TEST_F(KeybankListTest, RealWindowPanColourAndContextMenu)
{
    // A harmless call that finds out whether xdotool works here; without it the right click
    // further down could not be made.
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    XS_Wave* wave = fill({48, 60, 72});
    wave->data.keybanks[0]->pan = 0;
    wave->data.keybanks[1]->pan = 127;
    host->setWindowRect({60, 60, 760, 200});
    host->showWindow(true);
    GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(*host));
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return gtk_widget_get_mapped(top); }, 5s));
    list().setWaveform(wave);
    // Puts the selection on row 2, so the coloured cells of rows 0 and 1 are read unselected.
    list().setCurSel(2, {});
    // The condition is never true, so this pumps for the full 400 ms and gives the window time to
    // paint before its pixels are read.
    pt::pumpTasksUntil([] { return false; }, 400ms);
    pt::screenshot(top, "keybank-list");

    // Green text pixels in the pan cell of row 0, red ones in row 1.
    auto hasInk = [&](int row, int r, int g, int b) {
        // Column 2 is the pan, and the rectangle is relative to the toplevel, as pixelAt expects.
        const GdkRectangle cell = pt::listCellOnToplevel(list(), top, row, 2);
        for (int y = cell.y; y < cell.y + cell.height; ++y)
            for (int x = cell.x; x < cell.x + cell.width; ++x) {
                const unsigned p = pt::pixelAt(top, x, y);
                // The pixel is packed as red, green, blue from the high byte down. Each channel
                // may be off by 30, because the smoothed edges of letters blend with the
                // background; one matching pixel is enough.
                if (std::abs(int((p >> 16) & 0xFF) - r) <= 30 && std::abs(int((p >> 8) & 0xFF) - g) <= 30 &&
                    std::abs(int(p & 0xFF) - b) <= 30)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasInk(0, 0, 136, 0));
    EXPECT_TRUE(hasInk(1, 200, 0, 0));
    // The centred pan of row 2 has no colour of its own, which shows that the search does not find
    // green everywhere.
    EXPECT_FALSE(hasInk(2, 0, 136, 0));

    // A right click on a row posts the keybank context menu command.
    const GdkRectangle cell = pt::listCellOnToplevel(list(), top, 1, 3);
    int ox = 0, oy = 0;
    // xdotool takes screen coordinates, so the window's origin is added to the cell's position.
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(ox + cell.x + cell.width / 2),
                             std::to_string(oy + cell.y + cell.height / 2), "sleep", "0.1", "click", "3"}));
    EXPECT_TRUE(pt::pumpTasksUntil([&] { return !view->commands.empty(); }, testsupport::kEventLimit));
    // Exactly one command must arrive; a second one from the same click would fail here.
    EXPECT_EQ(view->commands, (std::vector<int>{Cmd::KeybankContextMenu}));
    host->showWindow(false);
}

TEST_F(KeybankListTest, KeysAndADropOfFiles)
{
    XS_Wave* wave = fill({10, 20});
    KeybankListView& l = list();
    l.setCurSel(0, {});
    int modifiers = 0;
    // The backend reads the local `modifiers` each time it is asked, so it must be put back before
    // this function ends. The checks up to that point are EXPECTs, which do not leave the function
    // early.
    const InputStateBackend previous = SetInputStateBackend({[&] { return modifiers; }, {}});
    struct
    {
        int32_t key;
        int modifiers;
    } const keys[] = {{Key::Return, 0}, {Key::Enter, 0}, {'C', 1}, {'V', 1}};
    for (const auto& k : keys) {
        modifiers = k.modifiers;
        KeyEvent e;
        e.key = k.key;
        l.onKeyDown(e);
        EXPECT_TRUE(e.handled) << k.key;
    }
    // Return and Enter open the sample editor; the copy and paste keys post
    // the main window's commands.
    EXPECT_EQ(dialogs.size(), 2u);
    // The two commands are posted through the task queue, so they are seen only after pumping.
    EXPECT_TRUE(pt::pumpTasksUntil([&] { return view->commands.size() == 2; }, 5s));
    EXPECT_EQ(view->commands, (std::vector<int>{Cmd::KeybankCopy, Cmd::KeybankPaste}));
    {
        ToolkitBoxes boxes(ui::ResultNo);
        modifiers = 0;
        KeyEvent e;
        e.key = Key::Delete;
        l.onKeyDown(e);
        // Answering No keeps the row, and the count of three keybanks at the end relies on that.
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    SetInputStateBackend(previous);

    // Dropped files: audio files are imported, others are left out.
    testsupport::TempDir dir;
    Sample sample;
    sample.audio.left = Buffer(400, 3);
    // The extension in capitals shows that audio files are recognised whatever the case of their
    // ending.
    const std::string audio = dir.file("Bass C1 100.WAV");
    std::move(sample).toFile(audio);
    const std::string text = dir.write("notes.txt", "text");
    // 0 refuses the drop because no file in it is audio; one audio file among others is enough for
    // 1.
    EXPECT_EQ(ListDropOperation(l, {text}), 0);
    EXPECT_EQ(ListDropOperation(l, {audio, text}), 1);
    answer = [](ui::Dialog& dialog) {
        if (auto* import = dynamic_cast<SampleImportDlg*>(&dialog)) {
            // The text file was dropped too, but it must not reach the names dialog.
            EXPECT_EQ(import->list()->rows(), 1);
            import->patternBox()->setText("{name} {key} {velo}");
            import->done(ui::ResultOK);
            return int(ui::ResultOK);
        }
        return int(ui::ResultCancel);
    };
    qv::ScopedRecordingMessageBoxes boxes;
    ListAcceptDrop(l, {audio, text}, 0);
    // Decoded on the worker pool; the names dialog follows.
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return wave->name() == "Bass"; }, 10s));
    // Files that are not audio are passed over silently here, unlike in importFiles, which reports
    // a file it cannot read.
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(wave->data.keybanks.size(), 3u);
    EXPECT_EQ(wave->name(), "Bass");
    // C1 in the file name is note 36, and 100 becomes the top velocity.
    EXPECT_EQ(wave->data.keybanks[2]->note_center, 36);
    EXPECT_EQ(wave->data.keybanks[2]->velo_hi, 100);
}

TEST_F(KeybankListTest, TheParameterPanelEditsTheKeybankFields)
{
    // The program's own description section, on the test device.
    std::ifstream in(std::string(FERROWIN_SOURCE_DIR) + "/resources/device-src/Ferrowin.xml", std::ios::binary);
    // The panel and its control titles come from this description, so the test also fails when the
    // program's file no longer offers "Level" or "Key Range".
    fake->addXml(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    // And its tables (the note names).
    if (!fake->ini().sections.contains("Notes")) {
        std::ifstream tables(std::string(FERROWIN_SOURCE_DIR) + "/resources/device-src/midi-data.ini", std::ios::binary);
        fake->addIni(std::string((std::istreambuf_iterator<char>(tables)), std::istreambuf_iterator<char>()));
    }
    XS_Wave* wave = fill({10, 20});
    XS_Keybank& k = *wave->data.keybanks[1];
    k.volume = 200;
    k.note_lo = 5;
    // With 60 as C3, note 0 is C-2: the low key 5 reads F-2 and the high key 30 reads F#0 in the
    // text compared below.
    k.note_hi = 30;
    list().setCurSel(1, {});
    std::vector<std::string> found;
    // Runs in place of the modal loop, while keybankParams waits for its result, so the controls
    // are live and edits made here are written back on OK.
    answer = [&](ui::Dialog& dialog) {
        auto* params = dynamic_cast<PanelDlg*>(&dialog);
        auto* panel = params ? dynamic_cast<Panel*>(params->panel) : nullptr;
        if (!panel)
            return int(ui::ResultCancel);
        // Noted once the panel is known to exist, so the check after the call also proves that the
        // panel was built.
        found.push_back(dialog.windowTitle());
        auto* level = dynamic_cast<MidiEdit*>(panel->itemFromTitle("Level", -1, 0));
        auto* keys = dynamic_cast<MidiRange*>(panel->itemFromTitle("Key Range", -1, 0));
        if (!level || !keys)
            return int(ui::ResultCancel);
        // The controls show the keybank's fields and edit them.
        EXPECT_EQ(level->value(), 200);
        // The argument picks the end of the range: true for the low key, false for the high one.
        EXPECT_EQ(keys->value(true), 5);
        EXPECT_EQ(keys->value(false), 30);
        // As note names, as the keybank list shows them.
        EXPECT_EQ(keys->text(), "F-2|F#0");
        level->changeValue(90);
        keys->changeHighValue(40);
        // Shown just for the screenshot; if the window is not mapped within 5 seconds, the picture
        // is skipped and the test goes on.
        dialog.showModeless();
        GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(dialog));
        if (pt::pumpTasksUntil([&] { return gtk_widget_get_mapped(top); }, 5s)) {
            pt::pumpTasksUntil([] { return false; }, 300ms);
            pt::screenshot(top, "keybank-params");
        }
        dialog.endDialog(ui::ResultOK);
        // Lets the closing finish before control returns to the code that opened the dialog.
        pt::pumpTasksUntil([&] { return dialog.isDismissed(); }, 3s);
        return int(ui::ResultOK);
    };
    list().keybankParams();
    ASSERT_EQ(found, (std::vector<std::string>{"Keybank #2 Parameters"}));
    EXPECT_EQ(k.volume, 90);
    EXPECT_EQ(k.note_hi, 40);
    // The low key and the root were not touched in the panel, so OK must leave them as they were.
    EXPECT_EQ(k.note_lo, 5);
    EXPECT_EQ(k.note_center, 20);
}
