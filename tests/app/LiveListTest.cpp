// The live-set list of a document view: cells and tips, sorting, deleting,
// initialising, the live-set dialog on a copy, pasting and dropping live
// sets, and moving them with their performances all or nothing.
#include "app/LiveDlg.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "core/ScopeGuard.h"
#include "instrument/XS_Clipboard.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/app/ViewListFixture.h"
#include "ui/Events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using listtest::dlstBytes;
using listtest::giveLiveData;
using listtest::ViewListFixture;

namespace {

class LiveList : public ViewListFixture
{
protected:
    void SetUp() override
    {
        ViewListFixture::SetUp();
        if (!view)
            return;
        list = std::make_unique<LiveListView>(*view, view.get());
        user = doc->lives.findBank(1);
        ASSERT_NE(user, nullptr);
        ASSERT_EQ(user->items.size(), 8u);
        list->setBank(user);
    }
    void TearDown() override
    {
        list.reset();
        ViewListFixture::TearDown();
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const XS_Live* live : user->items)
            out.push_back(live->hasData() ? live->name() : std::string("-"));
        return out;
    }

    // What an action is checked against: the document with its dependency
    // tables worked out, shown, unmarked and no box shown yet; its stored
    // bytes and its number of undo snapshots.
    struct Start
    {
        Buffer bytes;
        size_t shots;
    };
    Start start()
    {
        doc->calcDepends();
        list->updateContents(false, false);
        view->setDocumentModified(false);
        boxes.clear();
        return {stored(), snapshots()};
    }

    std::unique_ptr<LiveListView> list;
    XS_Bank<XS_Live>* user = nullptr;
};

// Another document window (a new backup file) whose items `fill` gives, with
// its live-set list on the user bank and the first row current.
struct OtherWindow
{
    explicit OtherWindow(const std::function<void(X7_Document&)>& fill)
    {
        view.templates.push_back(DocTemplate(3, "Instrument file", {"X7A"}, "Other.X7A", ""));
        view.newView(3);
        fill(doc());
        doc().calcDepends();
        list = std::make_unique<LiveListView>(view, &view);
        list->setBank(doc().lives.findBank(1));
        list->setCurSel(0, {});
    }
    X7_Document& doc() { return *view.xdoc(); }

    XView view;
    std::unique_ptr<LiveListView> list;
};

} // namespace

TEST_F(LiveList, NumbersPadToTheRowCountAndEmptyLiveSetsFade)
{
    EXPECT_EQ(list->itemText(0, 0), "1");
    EXPECT_EQ(list->itemText(7, 0), "8");
    XS_Bank<XS_Live> twelve(1);
    for (int i = 0; i < 12; ++i) {
        auto* live = new XS_Live;
        live->entry.content_number = (1 << 16) + i;
        twelve.items.push_back(live);
    }
    list->setBank(&twelve);
    EXPECT_EQ(list->itemText(0, 0), "01");
    EXPECT_EQ(list->itemText(11, 0), "12");
    list->setBank(doc->lives.findBank(2)); // a library bank: one live set
    ASSERT_EQ(list->rows(), 1);
    EXPECT_EQ(list->itemText(0, 0), "1");
    list->setBank(user);

    user->items[2]->initLiveSet(2, 8); // stored, no used page: an empty slot that keeps its name
    EXPECT_EQ(list->itemText(2, 1), "Live Set 3");
    EXPECT_EQ(list->itemText(2, 2), "0");
    EXPECT_EQ(list->itemColor(2, 0), list->textColor().blended(80));
    giveLiveData(*user->items[4], "Used", 2);
    EXPECT_EQ(list->itemText(4, 2), "2");
    EXPECT_EQ(list->itemColor(4, 0), list->textColor());
    EXPECT_EQ(list->itemText(3, 1), "");
    EXPECT_EQ(list->itemText(3, 2), "");
    EXPECT_EQ(list->itemColor(3, 0), list->textColor().blended(80));
    EXPECT_EQ(std::get<int>(list->itemValue(3, 0)), 3);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(list->itemValue(3, 2)));
    EXPECT_EQ(std::get<int>(list->itemValue(2, 2)), 0);
}

TEST_F(LiveList, TipListsAtMost32PerformancesOverEveryColumn)
{
    for (int i = 0; i < 40; ++i)
        givePerf(1, i, "Perf" + std::to_string(i));
    struct Case
    {
        int used;
        int lines;
        bool more;
    };
    const Case cases[] = {{40, 33, true}, {32, 32, false}, {1, 1, false}};
    for (const Case& c : cases) {
        XS_Live& live = *user->items[0];
        live.initLiveSet(0, 8);
        for (int i = 0; i < c.used; ++i) {
            XS_DLST::Slot& slot = live.data.pages[size_t(i / 16)].slots[size_t(i % 16)];
            slot.used = true;
            slot.perf = int(patchOf(1, i).value);
        }
        const std::string tip = list->itemTip(0, 2);
        ASSERT_EQ(tip.rfind("Uses Performances:\n", 0), 0u) << tip;
        EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), c.lines) << tip;
        EXPECT_EQ(tip.find("  ...") != std::string::npos, c.more);
        EXPECT_NE(tip.back(), '\n');
        EXPECT_EQ(list->itemTip(0, 0), tip);
    }
    user->items[1]->initLiveSet(1, 8); // uses no performance
    EXPECT_EQ(list->itemTip(1, 1), "");
    EXPECT_EQ(list->itemTip(5, 1), ""); // empty
}

TEST_F(LiveList, SortingKeepsEmptyLiveSetsLastAndTakesASnapshot)
{
    giveLiveData(*user->items[1], "Five", 5);
    giveLiveData(*user->items[4], "Two", 2);
    const size_t before = snapshots();
    list->sortByColumn(2, qv::SortDir::Ascending);
    EXPECT_EQ(names(), (std::vector<std::string>{"Two", "Five", "-", "-", "-", "-", "-", "-"}));
    list->sortByColumn(2, qv::SortDir::Descending);
    EXPECT_EQ(names(), (std::vector<std::string>{"Five", "Two", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(user->items[1]->contentNumber(), (1 << 16) + 1);
    EXPECT_EQ(snapshots(), before + 2);
    EXPECT_TRUE(view->isDocumentModified());
    EXPECT_FALSE(list->enableSort(0));
}

TEST_F(LiveList, DeleteAsksInThePluralAndEmptiesTheRows)
{
    giveLiveData(*user->items[0], "A");
    giveLiveData(*user->items[1], "B");
    list->setCurSel(1, {0});
    yes = false;
    list->deleteSelected();
    EXPECT_TRUE(user->items[0]->hasData());
    yes = true;
    list->deleteSelected();
    EXPECT_EQ(boxes, (std::vector<listtest::Shown>(
                         2, {"Are you sure you want to delete the selected Live Sets?", "Delete"})));
    EXPECT_EQ(list->rows(), 8);
    EXPECT_FALSE(user->items[0]->hasData());
    EXPECT_FALSE(user->items[1]->hasData());
}

TEST_F(LiveList, InitialisingNamesByRowAndBankSize)
{
    list->setCurSel(5, {});
    list->initLiveSet();
    EXPECT_EQ(user->items[5]->name(), "Live Set 6");
    EXPECT_EQ(user->items[5]->data.pages[15].name, "Live Set Page 16");
    list->setBank(doc->lives.findBank(2));
    list->setCurSel(0, {});
    list->initLiveSet();
    EXPECT_EQ(doc->lives.findBank(2)->items[0]->name(), "Live Set");
}

TEST_F(LiveList, RenamingInPlaceOnlyForLiveSetsInUseAndOnlyWhenChanged)
{
    list->setCurSel(4, {});
    list->onKeyDown(KeyEvent{.key = Key::F1 + 1}); // F2 on an empty live set
    EXPECT_EQ(list->inlineEdit(), nullptr);
    giveLiveData(*user->items[4], "Ballads");
    list->editLiveName();
    ASSERT_NE(list->inlineEdit(), nullptr);
    list->endEdit();

    const size_t before = snapshots();
    list->itemEdited(4, 1, "Ballads");
    EXPECT_EQ(snapshots(), before);
    EXPECT_FALSE(view->isDocumentModified());
    list->itemEdited(4, 1, "Encores");
    EXPECT_EQ(user->items[4]->name(), "Encores");
    EXPECT_EQ(user->items[4]->data.name, "Encores");
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_TRUE(view->isDocumentModified());
}

TEST_F(LiveList, TheDialogEditsACopyWrittenBackOnlyOnOK)
{
    // Return on an empty live set opens nothing.
    int opened = 0;
    std::string title;
    bool accept = false;
    auto previous = LiveDlg::SetOpened([&](LiveDlg& dlg) {
        ++opened;
        title = dlg.windowTitle();
        // Rename a page, fill page 2 from a preset, delete two slots of page 1.
        dlg.pageList()->itemEdited(0, 1, "Renamed");
        dlg.pageList()->setCurSel(1, {});
        nextChoice = Patch(0x40, 0x00, 3);
        dlg.pageList()->startFrom();
        dlg.slotList()->setPage(dlg.pageList()->pageAt(0));
        dlg.slotList()->setCurSel(1, {0});
        dlg.slotList()->deleteSelected();
        ui::Dialog* d = &dlg;
        const int result = accept ? ui::ResultOK : ui::ResultCancel;
        CoreApp::post([d, result] { d->endModal(result); });
    });
    list->setCurSel(2, {});
    list->onKeyDown(KeyEvent{.key = Key::Return});
    EXPECT_EQ(opened, 0);

    giveLiveData(*user->items[2], "Ballads", 3);
    user->items[2]->data.pages[0].slots[1].used = true;
    const Buffer before = dlstBytes(user->items[2]->data, doc->model);
    const size_t shots = snapshots();
    list->onKeyDown(KeyEvent{.key = Key::Return});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(title, "Live Set 3 - Ballads");
    EXPECT_EQ(dlstBytes(user->items[2]->data, doc->model), before);
    EXPECT_EQ(snapshots(), shots);
    EXPECT_FALSE(view->isDocumentModified());

    accept = true;
    list->editLiveSet();
    const XS_DLST& data = user->items[2]->data;
    EXPECT_EQ(data.pages[0].name, "Renamed");
    EXPECT_FALSE(data.pages[0].slots[0].used);
    EXPECT_EQ(data.pages[1].slots[4].perf, 0x400007);
    EXPECT_EQ(snapshots(), shots + 1);
    EXPECT_TRUE(view->isDocumentModified());
    LiveDlg::SetOpened(previous);
}

TEST_F(LiveList, PastingPastTheBankEndWritesWhatFitsAndWarns)
{
    giveLiveData(*user->items[0], "A");
    giveLiveData(*user->items[1], "B");
    giveLiveData(*user->items[2], "C");
    X7_LiveClipboard clipboard;
    ASSERT_TRUE(clipboard.copyLives({user->items[0], user->items[1], user->items[2]}, *doc));
    list->pasteLives(clipboard, 6);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "-", "-", "-", "A", "B"}));
    EXPECT_EQ(list->curSel(), 6);
    EXPECT_EQ(list->selectedRowsCount(), 2);
    EXPECT_EQ(boxes, (std::vector<listtest::Shown>{{"Could not paste all Live Sets!", ""}}));

    // A clipboard of a version that cannot be converted pastes nothing.
    const size_t shots = snapshots();
    clipboard.version = "0.0.1";
    ASSERT_FALSE(XS_Document::ConversionSupported(clipboard.version, doc->version));
    list->pasteLives(clipboard, 3);
    EXPECT_EQ(names()[3], "-");
    EXPECT_EQ(snapshots(), shots);
}

TEST_F(LiveList, DropsComeOnlyFromLiveSetLists)
{
    // Another window with a live set that uses one of its performances.
    OtherWindow other([](X7_Document& d) {
        listtest::givePerfData(*d.perfs.findBank(1)->items[4], "Guest");
        giveLiveData(*d.lives.findBank(1)->items[0], "Guest set", 1, XS_Perf::PatchAtLocation(1, 4, d.model));
    });
    LiveListView& otherList = *other.list;

    WaveListView waves(*view, view.get());
    list->onDropCopy(3, &waves);
    EXPECT_FALSE(user->items[3]->hasData());

    list->onDropCopy(3, &otherList);
    ASSERT_TRUE(user->items[3]->hasData());
    EXPECT_EQ(user->items[3]->name(), "Guest set");
    const qv::vector<XS_Perf*> used = doc->livePerfs(user->items[3]);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]->name(), "Guest");
    EXPECT_EQ(list->curSel(), 3);
}

TEST_F(LiveList, MovingTakesThePerformancesAlongOrNothing)
{
    ASSERT_EQ(doc->lives.findBank(2)->items.size(), 1u);
    givePerf(1, 3, "Three");
    givePerf(1, 9, "Nine");
    XS_Arp* arp = doc->arps.findBank(1)->items[1];
    arp->setName("Arp");
    arp->data = Buffer(12, 3);
    perfAt(1, 3)->setUserArpId(0, 0, 0x10001, doc->model);
    XS_Live& live = *user->items[0];
    giveLiveData(live, "Mover", 1, patchOf(1, 3));
    live.data.pages[1].slots[0].used = true;
    live.data.pages[1].slots[0].perf = int(patchOf(1, 9).value);
    doc->calcDepends();
    XS_Perf* three = perfAt(1, 3);
    XS_Perf* nine = perfAt(1, 9);

    list->setCurSel(0, {});
    list->moveSelected(2);
    EXPECT_TRUE(listtest::errors().empty());
    EXPECT_EQ(doc->lives.findBank(2)->items[0], &live);
    EXPECT_EQ(perfAt(2, 0), three);
    EXPECT_EQ(perfAt(2, 1), nine);
    EXPECT_EQ(doc->arps.findBank(2)->items[0], arp);
    EXPECT_EQ(live.data.pages[0].slots[0].perf, int(patchOf(2, 0).value));
    EXPECT_EQ(live.data.pages[1].slots[0].perf, int(patchOf(2, 1).value));
    EXPECT_FALSE(user->items[0]->hasData());
    EXPECT_TRUE(view->isDocumentModified());

    // Two live sets aimed at a one-slot bank: one error, nothing moved.
    view->setDocumentModified(false);
    givePerf(1, 5, "Five");
    giveLiveData(*user->items[1], "One", 1, patchOf(1, 5));
    giveLiveData(*user->items[2], "Two", 1, patchOf(1, 5));
    doc->calcDepends();
    const Buffer before = stored();
    const size_t shots = snapshots();
    list->setCurSel(2, {1});
    list->moveSelected(3);
    EXPECT_EQ(listtest::errors(), (std::vector<listtest::Shown>{{"Not available space in destination bank", "Move Items"}}));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(snapshots(), shots);
    EXPECT_FALSE(view->isDocumentModified());
}

// Copy and paste on the same live set of a one-slot library bank, and onto a
// used slot of the user bank: the paste refuses with a message instead of
// writing over a live set in use and duplicating its performances.
TEST_F(LiveList, PasteNeverWritesOverALiveSetInUse)
{
    XS_Bank<XS_Live>* lib = doc->lives.findBank(2);
    ASSERT_EQ(lib->items.size(), 1u);
    for (int p = 0; p < 3; ++p)
        givePerf(2, p, "Lib " + std::to_string(p));
    XS_Live& live = *lib->items[0];
    giveLiveData(live, "Stage", 1, patchOf(2, 0));
    live.data.pages[0].slots[1] = live.data.pages[0].slots[0];
    live.data.pages[0].slots[1].perf = int(patchOf(2, 1).value);
    live.data.pages[0].slots[2] = live.data.pages[0].slots[0];
    live.data.pages[0].slots[2].perf = int(patchOf(2, 2).value);
    doc->calcDepends();
    auto usedPerfs = [&](int bank) {
        int n = 0;
        for (const XS_Perf* perf : doc->perfs.findBank(bank)->items)
            n += perf->hasData() ? 1 : 0;
        return n;
    };
    ASSERT_EQ(usedPerfs(2), 3);

    list->setBank(lib);
    list->setCurSel(0, {});
    X7_LiveClipboard clipboard;
    ASSERT_TRUE(clipboard.copyLives(list->selectedLives(), *doc));
    const Buffer before = stored();
    const size_t shots = snapshots();
    list->pasteLives(clipboard, -1);
    EXPECT_EQ(boxes, (std::vector<listtest::Shown>{
                         {"Live Set 1 \"Stage\" is in use.\nSelect an empty Live Set slot to paste into.", "Paste"}}));
    EXPECT_EQ(usedPerfs(2), 3);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(snapshots(), shots);
    EXPECT_FALSE(view->isDocumentModified());

    // In the user bank: over a used slot refused, into an empty one pasted.
    // The pasted live set brings the library performances it used into the
    // user bank and calls them up there.
    boxes.clear();
    list->setBank(user);
    giveLiveData(*user->items[1], "Kept");
    list->pasteLives(clipboard, 0);
    list->pasteLives(clipboard, 1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{"Stage", "Kept", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(list->curSel(), 0);
    EXPECT_EQ(usedPerfs(1), 3) << "the pasted live set brings its performances";
    EXPECT_EQ(usedPerfs(2), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(user->items[0]->data.pages[0].slots[size_t(k)].perf, int(patchOf(1, k).value));
        EXPECT_EQ(perfAt(1, k)->name(), "Lib " + std::to_string(k));
    }
}

// A paste of performances or live sets that finds no room for what they
// bring along pastes nothing: the document stays as it was, unmarked and
// without an undo step, and the user is told.
TEST_F(LiveList, APasteThatPastesNothingLeavesTheDocumentAsItWas)
{
    // The copies come from another file, with a curve of a name of their own.
    X7_Document source;
    source.newDocument(3);
    XS_Perf& perf = *source.perfs.findBank(1)->items[0];
    listtest::givePerfData(perf, "Copied");
    listtest::giveItemData(*source.curves.findBank(1)->items[4], "Own Curve");
    perf.setPartCtrlSetCurve(0, 0, 0x10004, source.model);
    XS_Live& live = *source.lives.findBank(1)->items[0];
    giveLiveData(live, "Stage", 1, perf.patch(source.model));
    X7_PerfClipboard perfClipboard;
    ASSERT_TRUE(perfClipboard.copyPerfs({&perf}, source));
    X7_LiveClipboard liveClipboard;
    ASSERT_TRUE(liveClipboard.copyLives({&live}, source));

    PatchListView perfs(*view, view.get());
    perfs.setBank(doc->perfs.findBank(1));
    const struct
    {
        const char* name;
        std::function<void()> fill; // leaves no room
        std::function<void()> paste;
        std::string told;
    } cases[] = {
        {"performances without room for their curve",
         [this] {
             for (XS_Bank<XS_Curve>* b : doc->curves)
                 listtest::giveItemData(*b->items.back(), "Last");
         },
         [&] {
             perfs.setCurSel(3, {});
             perfs.pastePerfs(perfClipboard, -1);
         },
         "Could not paste all Performances!"},
        {"live sets without room for their performances",
         [this] {
             for (XS_Bank<XS_Perf>* b : doc->perfs)
                 listtest::givePerfData(*b->items.back(), "Last");
         },
         [&] { list->pasteLives(liveClipboard, 2); }, "Could not paste all Live Sets!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fill();
        const auto [before, shots] = start();
        c.paste();
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(snapshots(), shots);
        EXPECT_FALSE(view->isDocumentModified());
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().first, c.told);
    }
}

// "My Sketch", initialised and renamed by the user, calls up nothing yet.
// No road that writes live sets into a bank takes its slot unasked: a move
// places the live set after it; a paste or a drop asks first and, answered
// No, changes nothing.
TEST_F(LiveList, AStoredLiveSetThatCallsUpNothingIsNotWrittenOverUnasked)
{
    OtherWindow other([](X7_Document& d) { giveLiveData(*d.lives.findBank(1)->items[0], "Gig"); });
    LiveListView& otherList = *other.list;
    X7_Document* otherDoc = &other.doc();

    const std::string question = "Live Set 1 \"My Sketch\" calls up no Performance yet.\nReplace it with the "
                                 "pasted Live Set?";
    struct Case
    {
        const char* name;
        bool answer;
        std::function<void()> act;
        std::vector<listtest::Shown> asked;
        std::vector<std::string> after; // the user bank
    };
    const Case cases[] = {
        {"moved here from a library", true,
         [this] {
             giveLiveData(*doc->lives.findBank(2)->items[0], "Gig");
             list->setBank(doc->lives.findBank(2));
             list->setCurSel(0, {});
             list->moveSelected(1);
             list->setBank(user);
         },
         {},
         {"My Sketch", "Gig", "-", "-", "-", "-", "-", "-"}},
        {"pasted, answered No", false,
         [&] {
             X7_LiveClipboard clipboard;
             ASSERT_TRUE(clipboard.copyLives(otherList.selectedLives(), *otherDoc));
             list->pasteLives(clipboard, 0);
         },
         {{question, "Paste"}},
         {"My Sketch", "-", "-", "-", "-", "-", "-", "-"}},
        {"pasted, answered Yes", true,
         [&] {
             X7_LiveClipboard clipboard;
             ASSERT_TRUE(clipboard.copyLives(otherList.selectedLives(), *otherDoc));
             list->pasteLives(clipboard, 0);
         },
         {{question, "Paste"}},
         {"Gig", "-", "-", "-", "-", "-", "-", "-"}},
        {"dropped, answered No", false, [&] { list->onDropCopy(0, &otherList); }, {{question, "Paste"}},
         {"My Sketch", "-", "-", "-", "-", "-", "-", "-"}},
        {"dropped, answered Yes", true, [&] { list->onDropCopy(0, &otherList); }, {{question, "Paste"}},
         {"Gig", "-", "-", "-", "-", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (XS_Bank<XS_Live>* bank : doc->lives)
            for (XS_Live* live : bank->items)
                live->deleteData();
        XS_Live& sketch = *user->items[0];
        sketch.initLiveSet(0, 8);
        sketch.setName("My Sketch");
        sketch.data.pages[0].name = "Verse";
        const auto [before, shots] = start();
        listtest::errors().clear();
        yes = c.answer;

        c.act();
        EXPECT_EQ(boxes, c.asked);
        EXPECT_TRUE(listtest::errors().empty());
        EXPECT_EQ(names(), c.after);
        const bool changed = c.after != std::vector<std::string>{"My Sketch", "-", "-", "-", "-", "-", "-", "-"};
        EXPECT_EQ(snapshots(), shots + (changed ? 1 : 0));
        EXPECT_EQ(view->isDocumentModified(), changed);
        if (!changed) {
            EXPECT_TRUE(stored() == before) << "the stored file changed";
        }
        if (c.after[0] == "My Sketch") {
            EXPECT_EQ(user->items[0]->data.pages[0].name, "Verse");
        }
    }
}

// Live sets dropped from another window below the last row (the row after
// the last, as the table gives it) name no slot: they go where there is room
// for them, the first free slots (empty, or as initialised: Send to Live Sets
// leaves those), one after another when a run of them holds all. With no
// such run they go into the free slots in order wherever they lie, and when
// there are fewer of those than live sets what fits is written; with no free
// slot nothing changes. A live set in use or kept is never replaced nor asked
// about, the dropped live sets are selected, and one undo takes back the
// whole drop. Slots: U in use, K initialised and renamed (kept), F as
// initialised, - empty.
TEST_F(LiveList, ADropBelowTheLastRowGoesWhereThereIsRoom)
{
    OtherWindow other([](X7_Document& d) {
        giveLiveData(*d.lives.findBank(1)->items[0], "Gig");
        giveLiveData(*d.lives.findBank(1)->items[1], "Show");
        giveLiveData(*d.lives.findBank(1)->items[2], "Encore");
    });
    LiveListView& otherList = *other.list;

    struct Case
    {
        const char* slots;
        int dropped; // live sets, from the other list's first
        std::vector<std::string> after;
        std::vector<listtest::Shown> told;
        bool changes;
    };
    const listtest::Shown notAll{"Could not paste all Live Sets!", ""};
    const Case cases[] = {
        {"UKFFFFFF", 1, {"U1", "Mine", "Gig", "Live Set 4", "Live Set 5", "Live Set 6", "Live Set 7", "Live Set 8"}, {},
         true},
        {"U-------", 1, {"U1", "Gig", "-", "-", "-", "-", "-", "-"}, {}, true},
        {"UFUKFFFF", 2, {"U1", "Live Set 2", "U3", "Mine", "Gig", "Show", "Live Set 7", "Live Set 8"}, {}, true},
        {"UUUUUUUF", 2, {"U1", "U2", "U3", "U4", "U5", "U6", "U7", "Gig"}, {notAll}, true},
        {"UKUUUUUU", 1, {"U1", "Mine", "U3", "U4", "U5", "U6", "U7", "U8"}, {notAll}, false},
        {"UFUUUUUF", 2, {"U1", "Gig", "U3", "U4", "U5", "U6", "U7", "Show"}, {}, true},
        {"UFKUUUUF", 2, {"U1", "Gig", "Mine", "U4", "U5", "U6", "U7", "Show"}, {}, true},
        {"U-UUUUUF", 3, {"U1", "Gig", "U3", "U4", "U5", "U6", "U7", "Show"}, {notAll}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        for (int row = 0; row < 8; ++row) {
            XS_Live& live = *user->items[size_t(row)];
            live.deleteData();
            switch (c.slots[row]) {
            case 'U': giveLiveData(live, "U" + std::to_string(row + 1)); break;
            case 'K':
                live.initLiveSet(row, 8);
                live.setName("Mine");
                break;
            case 'F': live.initLiveSet(row, 8); break;
            default: break;
            }
        }
        doc->calcDepends();
        view->undoCheck(); // the state that an undo of the drop restores
        const std::vector<std::string> was = names();
        const auto [before, shots] = start();
        qv::vector<int> more;
        for (int k = 1; k < c.dropped; ++k)
            more.push_back(k);
        otherList.setCurSel(0, more);

        list->onDropCopy(list->rows(), &otherList);
        EXPECT_EQ(names(), c.after);
        EXPECT_EQ(boxes, c.told);
        EXPECT_EQ(!(stored() == before), c.changes) << "the stored file";
        EXPECT_EQ(snapshots(), shots + (c.changes ? 1 : 0));
        EXPECT_EQ(view->isDocumentModified(), c.changes);
        if (!c.changes)
            continue;
        std::vector<int> dropped, selected;
        for (int row = 0; row < 8; ++row)
            if (c.after[size_t(row)] != was[size_t(row)])
                dropped.push_back(row);
        for (const int row : list->selectedRows())
            selected.push_back(row);
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, dropped) << "the dropped rows are selected";

        view->undo();
        user = doc->lives.findBank(1);
        ASSERT_NE(user, nullptr);
        list->setBank(user);
        EXPECT_EQ(names(), was) << "after one undo";
        EXPECT_TRUE(stored() == before) << "the stored file after one undo";
    }
}

// Live sets pasted or dropped where fewer slots take them than were copied
// bring the performances of those placed only, with the arpeggios those
// use: a performance that only a live set left out calls up stays out, and
// the room for performances and arpeggios is judged on what is placed. The
// other window's Gig calls up First, Show calls up Second (which plays the
// arpeggio Groove), Encore calls up First and Third (which plays Swing).
// The user bank's slots: U in use, F as initialised, - empty; a drop goes
// below the last row, a paste at the given row. Each is told that not all
// live sets were pasted, and one undo takes the whole paste back.
TEST_F(LiveList, APartialPasteBringsOnlyWhatThePlacedLiveSetsCallUp)
{
    OtherWindow other([](X7_Document& d) {
        XS_Bank<XS_Perf>& perfs = *d.perfs.findBank(1);
        XS_Bank<XS_Arp>& arps = *d.arps.findBank(1);
        const char* const names[] = {"First", "Second", "Third"};
        for (int p = 0; p < 3; ++p)
            listtest::givePerfData(*perfs.items[size_t(p)], names[p]);
        listtest::giveItemData(*arps.items[0], "Groove");
        listtest::giveItemData(*arps.items[1], "Swing");
        perfs.items[1]->setUserArpId(0, 0, arps.items[0]->contentNumber(), d.model);
        perfs.items[2]->setUserArpId(0, 0, arps.items[1]->contentNumber(), d.model);
        const auto patch = [&](int p) { return XS_Perf::PatchAtLocation(1, p, d.model); };
        giveLiveData(*d.lives.findBank(1)->items[0], "Gig", 1, patch(0));
        giveLiveData(*d.lives.findBank(1)->items[1], "Show", 1, patch(1));
        XS_Live& encore = *d.lives.findBank(1)->items[2];
        giveLiveData(encore, "Encore", 1, patch(0));
        encore.data.pages[0].slots[1] = encore.data.pages[0].slots[0];
        encore.data.pages[0].slots[1].perf = int(patch(2).value);
    });
    LiveListView& otherList = *other.list;
    X7_Document& otherDoc = other.doc();
    // The document's warnings (no room, redirected) go with its errors.
    const X7_Document::WarningFunction warnings = std::exchange(X7_Document::warningBox, &listtest::recordError);
    const qv::scope_guard restore([warnings] { X7_Document::warningBox = warnings; });

    // Every bank of a kind full up to its last slot, the user bank up to the
    // one before: room for one item of the kind. The performances that fill
    // are made from the templates, as the file keeps them, so that an undo
    // reads them back as they were.
    const perftest::ResourceFolder templates;
    const auto roomForOne = [](auto& banks, auto give) {
        for (auto* bank : banks) {
            const size_t last = bank->items.size() - 1;
            give(*bank->items[bank->bank == 1 ? last - 1 : last]);
        }
    };
    const auto roomForOnePerf = [&] {
        roomForOne(doc->perfs, [this](XS_Perf& perf) {
            perf.initAWM2(doc->version);
            perf.setName("Filler", doc->model);
        });
    };
    const auto roomForOneArp = [&] {
        roomForOne(doc->arps, [](XS_Arp& arp) { listtest::giveItemData(arp, "Filler"); });
    };

    constexpr int kDrop = -1;
    struct Case
    {
        const char* name;
        const char* slots;
        int copied; // live sets, from the other list's first
        int row;    // where they are pasted, or kDrop
        std::function<void()> fill;
        std::vector<std::string> placed; // "<row> <live set>: <performances it calls up>"
        std::vector<std::string> perfs;  // the performances the file gains
        std::vector<std::string> arps;   // the arpeggios it gains
    };
    const Case cases[] = {
        {"a drop into the one free slot", "UUU-UUUU", 2, kDrop, {}, {"4 Gig: First"}, {"First"}, {}},
        {"a paste at the last slot", "U-------", 2, 7, {}, {"8 Gig: First"}, {"First"}, {}},
        {"a drop into two free slots apart", "UFUUUUU-", 3, kDrop, {},
         {"2 Gig: First", "8 Show: Second"}, {"First", "Second"}, {"Groove"}},
        {"room for the placed live set's performance only", "U-------", 2, 7, roomForOnePerf,
         {"8 Gig: First"}, {"First"}, {}},
        {"room for the placed live sets' arpeggio only", "UFUUUUU-", 3, kDrop, roomForOneArp,
         {"2 Gig: First", "8 Show: Second"}, {"First", "Second"}, {"Groove"}},
    };
    const std::vector<std::string> copiedNames = {"Gig", "Show", "Encore"};
    const auto namesWithData = [](auto& banks) {
        std::vector<std::string> out;
        for (auto* bank : banks)
            for (const auto* item : bank->items)
                if (item->hasData() && item->name() != "Filler")
                    out.push_back(item->name());
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (XS_Bank<XS_Perf>* bank : doc->perfs)
            for (XS_Perf* perf : bank->items)
                perf->deleteData();
        for (XS_Bank<XS_Arp>* bank : doc->arps)
            for (XS_Arp* arp : bank->items)
                arp->deleteData();
        for (int row = 0; row < 8; ++row) {
            XS_Live& live = *user->items[size_t(row)];
            live.deleteData();
            if (c.slots[row] == 'U')
                giveLiveData(live, "U" + std::to_string(row + 1));
            else if (c.slots[row] == 'F')
                live.initLiveSet(row, 8);
        }
        if (c.fill)
            c.fill();
        doc->calcDepends();
        view->undoCheck(); // the state that an undo of the paste restores
        const auto [before, shots] = start();
        listtest::errors().clear();
        qv::vector<int> more;
        for (int k = 1; k < c.copied; ++k)
            more.push_back(k);
        otherList.setCurSel(0, more);

        if (c.row == kDrop) {
            list->onDropCopy(list->rows(), &otherList);
        } else {
            X7_LiveClipboard clipboard;
            ASSERT_TRUE(clipboard.copyLives(otherList.selectedLives(), otherDoc));
            list->pasteLives(clipboard, c.row);
        }

        std::vector<std::string> placed;
        for (int row = 0; row < 8; ++row) {
            const XS_Live& live = *user->items[size_t(row)];
            if (!live.hasData()
                || std::find(copiedNames.begin(), copiedNames.end(), live.name()) == copiedNames.end())
                continue;
            std::string line = std::to_string(row + 1) + " " + live.name() + ":";
            for (const XS_DLST::Slot& slot : live.data.pages[0].slots) {
                if (!slot.used)
                    continue;
                const Patch patch(static_cast<uint32_t>(slot.perf));
                const XS_Perf* perf = perfAt(XS_Perf::BankOfPatch(patch, doc->model),
                                             XS_Perf::IndexOfPatch(patch, doc->model));
                line += " " + (perf && perf->hasData() ? perf->name() : std::string("missing"));
            }
            placed.push_back(line);
        }
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(namesWithData(doc->perfs), c.perfs);
        EXPECT_EQ(namesWithData(doc->arps), c.arps);
        EXPECT_EQ(boxes, (std::vector<listtest::Shown>{{"Could not paste all Live Sets!", ""}}));
        EXPECT_TRUE(listtest::errors().empty()) << listtest::errors().front().first;
        EXPECT_EQ(snapshots(), shots + 1);

        view->undo();
        user = doc->lives.findBank(1);
        ASSERT_NE(user, nullptr);
        list->setBank(user);
        EXPECT_TRUE(stored() == before) << "the stored file after one undo";
    }
}

// A live set copied and pasted back into its own file calls up the
// performances it used where they are still as copied; one deleted or
// changed since the copy is pasted behind the last performance and called
// up there. A stored live set as initialised takes the paste.
TEST_F(LiveList, PastedBackALiveSetKeepsItsOwnPerformances)
{
    struct Case
    {
        const char* name;
        std::function<void()> afterCopy;
        std::vector<int> calledUp; // positions in the user bank
        int perfs;                 // performances with data afterwards
    };
    const Case cases[] = {
        {"unchanged", [] {}, {0, 1, 2}, 3},
        {"the file stored in between", [this] { stored(); }, {0, 1, 2}, 3},
        {"one renamed", [this] { perfAt(1, 1)->setName("Renamed", doc->model); }, {0, 3, 2}, 4},
        {"one deleted", [this] { perfAt(1, 2)->deleteData(); }, {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (XS_Live* live : user->items)
            live->deleteData();
        for (XS_Perf* perf : doc->perfs.findBank(1)->items)
            perf->deleteData();
        for (int p = 0; p < 3; ++p)
            givePerf(1, p, "Perf " + std::to_string(p));
        XS_Live& live = *user->items[0];
        giveLiveData(live, "Stage", 1, patchOf(1, 0));
        for (int p = 1; p < 3; ++p) {
            live.data.pages[0].slots[size_t(p)] = live.data.pages[0].slots[0];
            live.data.pages[0].slots[size_t(p)].perf = int(patchOf(1, p).value);
        }
        user->items[3]->initLiveSet(3, 8); // stored, no used slot
        doc->calcDepends();
        list->setCurSel(0, {});
        X7_LiveClipboard clipboard;
        ASSERT_TRUE(clipboard.copyLives(list->selectedLives(), *doc));
        c.afterCopy();

        boxes.clear();
        list->pasteLives(clipboard, 3);
        EXPECT_TRUE(boxes.empty()) << boxes.front().first;
        std::vector<int> calledUp;
        for (const XS_DLST::Slot& slot : user->items[3]->data.pages[0].slots)
            if (slot.used)
                calledUp.push_back(XS_Perf::IndexOfPatch(Patch(uint32_t(slot.perf)), doc->model));
        EXPECT_EQ(calledUp, c.calledUp);
        EXPECT_EQ(user->items[3]->name(), "Stage");
        EXPECT_EQ(doc->perfs.findBank(1)->nonEmptyCount(), c.perfs);
        if (c.perfs > 3) {
            EXPECT_EQ(perfAt(1, 3)->name(), "Perf 1") << "the performance as it was copied";
        }
    }
}

// The live-set editor opened on a live set and closed with OK, nothing
// changed in it: the document stays as it was, with no undo step.
TEST_F(LiveList, OkWithoutAnEditTakesNoSnapshot)
{
    std::vector<std::string> opened;
    auto previous = LiveDlg::SetOpened([&](LiveDlg& dlg) {
        opened.push_back(dlg.windowTitle());
        ui::Dialog* d = &dlg;
        CoreApp::post([d] { d->endModal(ui::ResultOK); });
    });
    giveLiveData(*user->items[2], "Ballads", 3);
    doc->calcDepends();
    const Buffer before = stored();
    const size_t shots = snapshots();
    list->setCurSel(2, {});
    list->editLiveSet();
    LiveDlg::SetOpened(previous);
    EXPECT_EQ(opened, std::vector<std::string>{"Live Set 3 - Ballads"}) << "the editor opened once, on the live set";
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(snapshots(), shots);
    EXPECT_FALSE(view->isDocumentModified());
}
