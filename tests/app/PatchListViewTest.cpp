// The performance list on a document view without a display: its cells,
// colours and tips, the waveform links as painted, and the edits with their
// questions, selections and undo steps.
#include "app/PatchListView.h"
#include "app/PerfSorter.h"
#include "app/XView.h"
#include "core/CoreApp.h"
#include "instrument/XS_Clipboard.h"
#include "midi/MidiApp.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "ui/ColorSettings.h"
#include "ui/Dialog.h"
#include "ui/DocTemplate.h"
#include "ui/InputState.h"
#include "ui/PointerBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace perftest;

namespace {

// A document view that makes user (1) and backup (3) documents.
class TestView : public XView
{
public:
    // The first number of each template is the id that newView takes, so the newView(1) in SetUp
    // makes a User document.
    TestView()
    {
        templates.push_back(DocTemplate(1, "User", {"X7U"}, "User", ""));
        templates.push_back(DocTemplate(3, "Backup", {"X7A"}, "Backup", ""));
    }
};

// Records the drawing; every character is 7 pixels wide.
class MeasuringPainter : public testsupport::RecordingPainter
{
public:
    // A fixed width per character makes the painted positions predictable without a font: "USER:5"
    // is 42 pixels wide and "Pad" 21.
    float getTextWidthF(std::string_view text) override { return 7.0f * static_cast<float>(text.size()); }
};

// Each test gets a new User document with one list on its bank 1. `doc` and `bank` are borrowed
// from the view and must not be used after it is released.
class PatchListViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old list maker and pointer backend are kept and put back in TearDown, because they
        // are global and would otherwise leak into later tests. They are replaced before the view
        // and list are made.
        oldList = NListViewPrivate::setMaker({});
        oldPointer = ui::SetPointerBackend({});
        CoreApp::markGuiThread();
        view = std::make_unique<TestView>();
        view->newView(1);
        doc = view->xdoc();
        list = std::make_unique<PatchListView>(*view, view.get());
        bank = doc->perfs.findBank(1);
        list->setBank(bank);
    }
    void TearDown() override
    {
        // The list was built on the view and goes first. The global backends are restored only
        // when neither exists any more.
        list.reset();
        view.reset();
        ui::SetPointerBackend(oldPointer);
        NListViewPrivate::setMaker(oldList);
    }

    // Counts the undo steps. Tests compare it before and after an action, so the steps a new
    // document starts with do not matter.
    int snapshots() const { return static_cast<int>(view->undoList.undoList.size()); }
    int slots() const { return static_cast<int>(bank->items.size()); }

    // Members are destroyed in reverse order, so the headless windows, declared first, outlast the
    // view and the list.
    testsupport::HeadlessWindows natives;
    NListViewPrivate::Maker oldList;
    ui::PointerBackend oldPointer;
    ResourceFolder resources;
    ScriptedBoxes boxes;
    MidiApp midi{std::make_unique<FakeDevice>()};
    std::unique_ptr<TestView> view;
    X7_Document* doc = nullptr;
    std::unique_ptr<PatchListView> list;
    XS_Bank<XS_Perf>* bank = nullptr;
};

} // namespace

TEST_F(PatchListViewTest, CellsColoursAndTips)
{
    // Slots are indexed from 0 here, but a performance refers to waveforms counted from 1: index 4
    // of bank 1 is 0x10005 and is shown as "USER:5".
    fillWave(waveAt(*doc, 1, 4), "Pad");
    XS_Perf* fav = makePerf(*doc, 1, 0, "Fav", {0x10005});
    fav->entry.fav_flag = 1;
    makePerf(*doc, 1, 1, "Plain", {});
    XS_Bank<XS_Live>* lives = doc->lives.findBank(1);
    lives->items[1]->entry.content_name = "Live Two";
    lives->items[1]->data.size = 1;
    doc->calcDepends();
    // The link to the live set is entered by hand after calcDepends, under the patch value of the
    // performance, which is what the tip of row 0 depends on.
    doc->perfLives[static_cast<int>(fav->patch(doc->model).value)].push_back(lives->items[1]);
    list->updateContents(false, false);

    EXPECT_EQ(list->rows(), slots());
    EXPECT_EQ(list->columns(), 7);
    EXPECT_EQ(list->headerText(6), "Waveforms");
    EXPECT_EQ(list->itemText(0, 0), "yes");
    EXPECT_EQ(list->itemText(1, 0), "no");
    EXPECT_EQ(list->itemText(0, 2), "Fav");
    EXPECT_EQ(list->itemText(0, 1), theMidiApp()->device()->printPatch(fav->patch(doc->model)));
    EXPECT_EQ(list->itemTip(0, 6), "Uses 1 Waveform:\n  USER:5 Pad");
    // The live set sits at index 1 and is shown as number 2.
    EXPECT_EQ(list->itemTip(0, 2), "Used by Live Sets:\n  USER:2 Live Two");
    EXPECT_EQ(list->itemTip(1, 2), "");
    EXPECT_TRUE(list->enableSort(6));
    EXPECT_FALSE(list->enableSort(4));

    // An empty slot shows only its number, dimmed.
    for (int c = 0; c < 7; ++c) {
        if (c == 1)
            EXPECT_FALSE(list->itemText(5, c).empty());
        else
            EXPECT_EQ(list->itemText(5, c), "") << c;
        EXPECT_EQ(list->itemTip(5, c), "") << c;
    }
    const Color full = list->itemColor(1, 2);
    const Color dim = list->itemColor(5, 2);
    // Dimming lowers only the opacity, to 80 of 255, and leaves the colour itself alone. The
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(dim.alpha(), full.alpha() * 80 / 255.0, 1.0);
    EXPECT_EQ(dim.red(), full.red());
    testsupport::RecordingPainter painter;
    // These columns are drawn by the list itself, and an empty slot must leave no drawing call at
    // all in them.
    for (int c : {0, 4, 6})
        list->onDrawItem(painter, {0, 0, 100, 20}, 5, c);
    EXPECT_TRUE(painter.calls.empty());
}

TEST_F(PatchListViewTest, LinksArePaintedInPairsAndFoundUnderTheMouse)
{
    fillWave(waveAt(*doc, 1, 4), "Pad");
    // The first waveform was filled above. The second, number 7 of another bank, has no data in
    // this document, so the row shows both kinds of link.
    makePerf(*doc, 1, 0, "Two", {0x10005, 0x20007});
    // The links are recorded while painting, so nothing can be found under the mouse before the
    // first paint.
    EXPECT_EQ(list->waveLink(), -1);
    // The headless table gives the last column no width of its own.
    list->setColumnWidth(6, 300);
    MeasuringPainter painter;
    const ui::Rect cell = list->itemRect(0, 6);
    list->onDrawItem(painter, cell, 0, 6);

    std::vector<testsupport::RecordingPainter::Call> texts;
    for (const auto& call : painter.calls)
        if (call.op == "drawText")
            texts.push_back(call);
    // There are three texts and not four, because the waveform without data has a number but no
    // name. Its number is red, while that of the existing one is green.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "USER:5");
    EXPECT_EQ(texts[1].text, "Pad");
    EXPECT_EQ(texts[2].text, "LIB1:7");
    EXPECT_EQ(texts[0].color, Color(0.0f, 128 / 255.0f, 0.0f, 1.0f));
    EXPECT_EQ(texts[2].color, Color(192 / 255.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(texts[1].color, list->colorSettings().textColorFor(list->backgroundColor()));
    EXPECT_FLOAT_EQ(texts[0].rect.x, cell.x + 3);
    const float w0 = painter.getTextWidthF("USER:5");
    const float w1 = painter.getTextWidthF("Pad");
    EXPECT_FLOAT_EQ(texts[1].rect.x, texts[0].rect.x + w0 + 3);
    // With 7 pixels a character, the first number starts at 3, its name at 3 + 42 + 3 = 48, and
    // the second number at 48 + 21 + 6 = 75, all measured from the left edge of the cell.
    EXPECT_FLOAT_EQ(texts[2].rect.x, texts[1].rect.x + w1 + 6);

    // The links are stored by row and hold positions relative to the cell, in the order they were
    // painted.
    const auto& links = list->links().at(0);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].waveform, 0x10005);
    EXPECT_EQ(links[1].waveform, 0x20007);
    EXPECT_EQ(links[1].x, static_cast<int>(texts[2].rect.x - cell.x));

    // The mouse over the second number, then over the gap before it.
    ui::Point mouse{cell.x + static_cast<float>(links[1].x) + 1, cell.y + 2};
    ui::PointerBackend pointer;
    // The lambda captures `mouse` by reference, so changing the point below moves the pointer
    // without setting the backend again.
    pointer.pointerInView = [&](void*) -> std::optional<ui::Point> { return mouse; };
    ui::SetPointerBackend(pointer);
    EXPECT_EQ(list->waveLink(), 0x20007);
    // This is 73 pixels into the cell. The name ends at 48 + 21 = 69 and the next number starts at
    // 75, so the point belongs to no link.
    mouse.x = cell.x + static_cast<float>(links[1].x) - 2;
    EXPECT_EQ(list->waveLink(), -1);
    mouse.x = cell.x + static_cast<float>(links[0].x) + 1;
    EXPECT_EQ(list->waveLink(), 0x10005);

    // A new model forgets the links.
    list->setBank(bank);
    // This holds even when the same bank is set again. The links stay empty until the next paint.
    EXPECT_TRUE(list->links().empty());
    EXPECT_EQ(list->waveLink(), -1);
}

TEST_F(PatchListViewTest, DeleteAsksWithTheNounOfTheSelection)
{
    makePerf(*doc, 1, 0, "A", {});
    makePerf(*doc, 1, 1, "B", {});
    struct Case
    {
        std::vector<int> rows;
        const char* question;
    };
    const Case cases[] = {{{0}, "Are you sure you want to delete the selected Performance?"},
                          {{0, 1}, "Are you sure you want to delete the selected Performances?"}};
    for (const Case& c : cases) {
        boxes.asked.clear();
        // Answering No keeps both performances in place, so the second case can select them again.
        boxes.answers = {ui::ResultNo};
        list->setCurSel(c.rows.back(), qv::vector<int>(c.rows.begin(), c.rows.end()));
        list->deleteSelected();
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_EQ(boxes.asked[0], c.question);
        EXPECT_EQ(boxes.titles[0], "Delete");
    }
    EXPECT_TRUE(bank->items[0]->hasData());
    const int before = snapshots();
    boxes.answers = {ui::ResultYes};
    // The selection of rows 0 and 1 is still there from the last case, since a refused delete
    // leaves it alone.
    list->deleteSelected();
    EXPECT_FALSE(bank->items[0]->hasData());
    EXPECT_FALSE(bank->items[1]->hasData());
    // Both performances are deleted in a single undo step.
    EXPECT_EQ(snapshots(), before + 1);
}

TEST_F(PatchListViewTest, PasteStopsAtTheEndOfTheBankAndWarns)
{
    qv::vector<XS_Perf*> source;
    for (int i = 0; i < 5; ++i)
        source.push_back(makePerf(*doc, 1, i, "P" + std::to_string(i), {}));
    X7_PerfClipboard clipboard;
    ASSERT_TRUE(clipboard.copyPerfs(source, *doc));
    // Three slots remain from here to the end of the bank, so of five performances only P0 to P2
    // find room.
    const int start = slots() - 3;
    const int before = snapshots();
    list->pastePerfs(clipboard, start);
    EXPECT_EQ(list->selectedRows(), (qv::vector<int>{start, start + 1, start + 2}));
    EXPECT_EQ(bank->items[static_cast<std::size_t>(start + 2)]->name(), "P2");
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], "Could not paste all Performances!");
    // A partial paste is still one undo step, whatever the number of performances written.
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_TRUE(view->isDocumentModified());

    // A clipboard of a version without conversion changes nothing.
    boxes.asked.clear();
    clipboard.version = "9.9.9";
    list->pastePerfs(clipboard, 20);
    EXPECT_FALSE(bank->items[20]->hasData());
    // The refused clipboard must not leave an undo step behind either.
    EXPECT_EQ(snapshots(), before + 1);
}

TEST_F(PatchListViewTest, FavouritesSwapRenamesAndInitialize)
{
    XS_Perf* a = makePerf(*doc, 1, 0, "A", {});
    XS_Perf* b = makePerf(*doc, 1, 1, "B", {});
    a->entry.fav_flag = 1;
    // Rows 0 and 1 are both selected, one a favourite and one not. Each flag is flipped for
    // itself, so the two change places and are not set to a common value.
    list->setCurSel(1, {0});
    int before = snapshots();
    list->togglePatchFavorite();
    EXPECT_EQ(a->entry.fav_flag, 0);
    EXPECT_EQ(b->entry.fav_flag, 1);
    EXPECT_EQ(snapshots(), before + 1);

    // Renaming to the same name takes no snapshot; another name one.
    before = snapshots();
    list->itemEdited(1, 2, "B");
    EXPECT_EQ(snapshots(), before);
    list->itemEdited(1, 2, "Bee");
    EXPECT_EQ(b->name(), "Bee");
    EXPECT_EQ(snapshots(), before + 1);

    // Initialize fills an empty slot with the AWM2 template.
    list->setCurSel(7, {});
    list->initPatch();
    EXPECT_TRUE(bank->items[7]->hasData());
    // `before` was taken ahead of the renaming, so the two steps are the rename to "Bee" and this
    // initialization.
    EXPECT_EQ(snapshots(), before + 2);

    // setBank of the same bank goes back to row 0.
    list->setBank(bank);
    EXPECT_EQ(list->curSel(), 0);
}

TEST_F(PatchListViewTest, SortTakesOneSnapshot)
{
    // Row 1 is left empty on purpose: sorting closes the gap and moves empty slots behind the
    // named ones. The digits are compared as numbers, which puts "b9" ahead of "b10".
    makePerf(*doc, 1, 0, "b10", {});
    makePerf(*doc, 1, 2, "b9", {});
    makePerf(*doc, 1, 3, "A", {});
    const int before = snapshots();
    list->sortByColumn(2, qv::SortDir::Ascending);
    EXPECT_EQ(bank->items[0]->name(), "A");
    EXPECT_EQ(bank->items[1]->name(), "b9");
    EXPECT_EQ(bank->items[2]->name(), "b10");
    EXPECT_FALSE(bank->items[3]->hasData());
    EXPECT_EQ(snapshots(), before + 1);
}

TEST_F(PatchListViewTest, CreationNeedsACurrentRowAndEndsWithOneSnapshot)
{
    XS_Wave* w = fillWave(waveAt(*doc, 1, 0), "Wave");
    // Row -1 means that no row is current, so there is no slot to create the performance in.
    list->setCurSel(-1, {});
    const int before = snapshots();
    list->createPerf_AWM2({w});
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], "Please select a Performance in Performances List!");
    EXPECT_EQ(snapshots(), before);

    // Nothing to create leaves the document as it was.
    list->setCurSel(3, {});
    // This waveform slot was never filled, so there is nothing to build from, and not even an undo
    // step may remain.
    list->createPerf_AWM2({waveAt(*doc, 1, 1)});
    EXPECT_EQ(snapshots(), before);
    EXPECT_FALSE(view->isDocumentModified());
    list->createPerf_AWM2({w});
    // The new performance goes into the current row and takes the name of its waveform.
    EXPECT_EQ(bank->items[3]->name(), "Wave");
    EXPECT_EQ(snapshots(), before + 1);
    list->createPerf_Drums({w});
    // The questions add up over the test: the first box came from the missing row, the second from
    // the drum creation.
    ASSERT_EQ(boxes.asked.size(), 2u);
    EXPECT_EQ(boxes.titles[1], "Create Performance");
}

TEST_F(PatchListViewTest, DeleteKeyAsksAndCtrlDeleteDoesNot)
{
    makePerf(*doc, 1, 0, "A", {});
    list->setCurSel(0, {});
    struct Case
    {
        int modifiers;
        std::size_t questions;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        boxes.asked.clear();
        boxes.answers = {ui::ResultNo};
        // The modifier state is global, so it is replaced for this one key press and the old
        // backend is put back straight after it.
        const InputStateBackend old = SetInputStateBackend({[c] { return c.modifiers; }, {}});
        KeyEvent e;
        e.key = Key::Delete;
        list->onKeyDown(e);
        SetInputStateBackend(old);
        EXPECT_EQ(boxes.asked.size(), c.questions) << c.modifiers;
    }
    // The performance survives both passes. The first was answered with No, and Ctrl+Delete asks
    // nothing but does not delete the performance either.
    EXPECT_TRUE(bank->items[0]->hasData());
}

TEST_F(PatchListViewTest, DropMoveKeepsTheBlockSelected)
{
    makePerf(*doc, 1, 0, "A", {});
    makePerf(*doc, 1, 1, "B", {});
    makePerf(*doc, 1, 2, "C", {});
    list->setCurSel(1, {0});
    const int before = snapshots();
    // The drop row is counted before the move. Both dragged rows lie above it, so the block lands
    // at 3 - 2 = 1 and C moves up to row 0.
    list->onDropMove(3);
    EXPECT_EQ(bank->items[0]->name(), "C");
    EXPECT_EQ(bank->items[1]->name(), "A");
    EXPECT_EQ(bank->items[2]->name(), "B");
    EXPECT_EQ(list->selectedRows(), (qv::vector<int>{1, 2}));
    EXPECT_EQ(snapshots(), before + 1);
}
