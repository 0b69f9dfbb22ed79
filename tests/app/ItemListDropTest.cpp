// Items dragged with the pointer from one document window's list onto the
// same list of another window, over a row that holds an item: what the
// hover marks, which slot changes and what the user is told, for every list
// of fixed slots of the document view; and items dragged from a list of
// another running copy of the program.
#include "app/ArpListView.h"
#include "app/CurveListView.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "core/Formatter.h"
#include "instrument/XS_Arp.h"
#include "instrument/XS_Live.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/ListWindowFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ViewListFixture.h"
#include "tests/platform/DragTestSupport.h"
#include "tests/support/EventLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace listwindow;
using namespace std::chrono_literals;

namespace {

class ItemListDrop : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!pt::setUp())
            GTEST_SKIP() << "no X display";
        if (!pt::xdotool({"sleep", "0"}))
            GTEST_SKIP() << "no xdotool";
        session.emplace();
        boxes.emplace();
    }

    std::optional<Session> session;
    std::optional<Boxes> boxes;
};

// One list of the document view: its page, the list, and how a test puts a
// named item into a slot, reads a slot's name ("" when the slot is empty)
// and makes an item named "User" use the item of a slot.
struct Kind
{
    std::string name;
    XView::PageId page;
    std::function<NListView*(ListWindow&)> list;
    std::function<void(ListWindow&, int, const std::string&)> give;
    std::function<std::string(ListWindow&, int)> slot;
    std::function<void(ListWindow&, int)> use;
};

XS_Bank<XS_Perf>& perfs(ListWindow& w) { return *w.doc().perfs.findBank(1); }
XS_Bank<XS_Arp>& arps(ListWindow& w) { return *w.doc().arps.findBank(1); }
XS_Bank<XS_Curve>& curves(ListWindow& w) { return *w.doc().curves.findBank(1); }
XS_Bank<XS_Live>& lives(ListWindow& w) { return *w.doc().lives.findBank(1); }

// A performance named "User" in slot 7 of the user bank.
XS_Perf& userPerf(ListWindow& w)
{
    XS_Perf& perf = *perfs(w).at(7);
    listtest::givePerfData(perf, "User");
    return perf;
}

const Kind kWaves{"Waveform",
                  XView::WavePageId,
                  [](ListWindow& w) -> NListView* { return w.view->waves(); },
                  [](ListWindow& w, int row, const std::string& name) { fill(*w.wave(row), name); },
                  [](ListWindow& w, int row) { return w.wave(row)->hasData() ? w.wave(row)->name() : ""; },
                  [](ListWindow& w, int row) {
                      w.player(7, {w.wave(row)->contentNumber()}, "User")->setName("User", w.doc().model);
                  }};

const Kind kPerfs{"Performance",
                  XView::PerfPageId,
                  [](ListWindow& w) -> NListView* { return w.view->perfList->native(); },
                  [](ListWindow& w, int row, const std::string& name) {
                      listtest::givePerfData(*perfs(w).at(row), name);
                  },
                  [](ListWindow& w, int row) {
                      const XS_Perf* perf = perfs(w).at(row);
                      return perf->hasData() ? perf->name() : "";
                  },
                  [](ListWindow& w, int row) {
                      listtest::giveLiveData(*lives(w).at(0), "User", 1, perfs(w).at(row)->patch(w.doc().model));
                  }};

template <class T>
Kind arpOrCurve(const std::string& name, XView::PageId page, XS_Bank<T>& (*bank)(ListWindow&),
                void (*use)(ListWindow&, XS_Perf&, int content), NListView* (*list)(ListWindow&))
{
    return Kind{name,
                page,
                list,
                [bank](ListWindow& w, int row, const std::string& item) {
                    listtest::giveItemData(*bank(w).at(row), item);
                },
                [bank](ListWindow& w, int row) {
                    const T* item = bank(w).at(row);
                    return item->hasData() ? item->name() : "";
                },
                [bank, use](ListWindow& w, int row) { use(w, userPerf(w), bank(w).at(row)->contentNumber()); }};
}

const Kind kArps = arpOrCurve<XS_Arp>(
    "Arpeggio", XView::ArpPageId, &arps,
    [](ListWindow& w, XS_Perf& perf, int content) { perf.setUserArpId(0, 0, content, w.doc().model); },
    [](ListWindow& w) -> NListView* { return w.view->arpList->native(); });

const Kind kCurves = arpOrCurve<XS_Curve>(
    "Curve", XView::CurvePageId, &curves,
    [](ListWindow& w, XS_Perf& perf, int content) { perf.setCtrlSetCurve(0, content, w.doc().model); },
    [](ListWindow& w) -> NListView* { return w.view->curveList->native(); });

const Kind kLives{"Live Set",
                  XView::LivePageId,
                  [](ListWindow& w) -> NListView* { return w.view->liveList->native(); },
                  [](ListWindow& w, int row, const std::string& name) {
                      listtest::giveLiveData(*lives(w).at(row), name);
                  },
                  [](ListWindow& w, int row) {
                      const XS_Live* live = lives(w).at(row);
                      return live->isEmpty() ? "" : live->name();
                  },
                  [](ListWindow&, int) {}};

} // namespace

// An item dropped from another window onto a row that holds one: first
// over the upper half of row 1 (where a drop between rows would go above
// it), then over the lower half of row 2 (below it). In the lists of
// waveforms, performances, arpeggios and curves a copy takes the slot it is
// dropped on: the hover marks that row whole, the item lands there, and a
// notice names the item it replaced and, for row 1, the item that used that
// one and now uses the dropped item. The live-set list never writes over a
// live set in use: it keeps its line between rows and says why it refused.
TEST_F(ItemListDrop, OntoAUsedRowOfAnotherWindowsList)
{
    struct Case
    {
        const Kind& kind;
        bool replaces;
        std::string users; // the line that introduces the users in the notice
    };
    const Case cases[] = {
        {kWaves, true, "These Performances now play the dropped Waveform:"},
        {kPerfs, true, "These Live Sets now call up the dropped Performance:"},
        {kArps, true, "These Performances now use the dropped Arpeggio:"},
        {kCurves, true, "These Performances now use the dropped Curve:"},
        {kLives, false, ""},
    };
    struct Drop
    {
        int row;
        double fraction;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        ListWindow to(kUserKind, ui::Rect{230, 10, 620, 700});
        ListWindow from(kUserKind, ui::Rect{660, 10, 620, 700});
        ASSERT_TRUE(from.ok && to.ok);
        c.kind.give(from, 0, "Dropped");
        std::vector<std::string> names{"Old0", "Old1", "Old2", "Old3", ""};
        for (int row = 0; row < 4; ++row)
            c.kind.give(to, row, names[size_t(row)]);
        c.kind.use(to, 1);
        for (ListWindow* w : {&from, &to}) {
            w->doc().calcDepends();
            w->view->showPage(c.kind.page);
            c.kind.list(*w)->updateContents(false, false);
        }
        NListView& source = *c.kind.list(from);
        NListView& target = *c.kind.list(to);
        pt::pump(200ms);

        for (const Drop& d : {Drop{1, 0.3}, Drop{2, 0.7}}) {
            SCOPED_TRACE("onto row " + std::to_string(d.row) + " at " + std::to_string(d.fraction));
            // The live-set list's line: above the row or below it.
            const int line = d.fraction < 0.5 ? d.row : d.row + 1;
            boxes->clear();
            raiseToDragFrom(from);
            source.setCurSel(0, {});
            pt::pump(100ms);
            pt::XdoDrag drag(GTK_WIDGET(ListTreeViewOf(source)));
            const auto [fromX, fromY] = rowPoint(from, 0, 0.5, &source);
            ASSERT_TRUE(drag.begin(fromX, fromY));
            const auto [toX, toY] = rowPoint(to, d.row, d.fraction, &target);
            ASSERT_TRUE(drag.moveTo(toX, toY, true));
            GtkTreePath* path = nullptr;
            GtkTreeViewDropPosition position = GTK_TREE_VIEW_DROP_AFTER;
            gtk_tree_view_get_drag_dest_row(ListTreeViewOf(target), &path, &position);
            ASSERT_NE(path, nullptr) << "no drop mark";
            EXPECT_EQ(gtk_tree_path_get_indices(path)[0], c.replaces ? d.row : line);
            gtk_tree_path_free(path);
            if (c.replaces) {
                EXPECT_TRUE(position == GTK_TREE_VIEW_DROP_INTO_OR_BEFORE
                            || position == GTK_TREE_VIEW_DROP_INTO_OR_AFTER)
                    << "a line between rows (" << position << ") over the row the drop replaces";
            } else {
                EXPECT_EQ(position, GTK_TREE_VIEW_DROP_BEFORE) << "a line between rows";
            }
            ASSERT_TRUE(drag.release());

            runUntil([&] { return !boxes->seen().empty(); }, testsupport::kEventLimit);
            const std::string replaced = names[size_t(d.row)];
            if (c.replaces)
                names[size_t(d.row)] = "Dropped";
            for (int row = 0; row < 5; ++row)
                EXPECT_EQ(c.kind.slot(to, row), names[size_t(row)]) << "row " << row;
            EXPECT_EQ(boxes->seen().size(), 1u);
            const Box box = boxes->seen().empty() ? Box{} : boxes->seen()[0];
            if (c.replaces) {
                EXPECT_EQ(box.kind, "info");
                EXPECT_EQ(box.text.rfind("Replaced " + c.kind.name + ":\n  ", 0), 0u) << box.text;
                const size_t users = box.text.find("\n\n" + c.users + "\n  ");
                EXPECT_NE(box.text.substr(0, users).find(replaced), std::string::npos) << box.text;
                EXPECT_EQ(users != std::string::npos, d.row == 1) << box.text;
                if (users != std::string::npos) {
                    EXPECT_NE(box.text.find("User", users), std::string::npos) << box.text;
                }
            } else {
                EXPECT_EQ(box.kind, "warning");
                EXPECT_EQ(box.text, qv::sprintf("Live Set %d \"%s\" is in use.\nSelect an empty Live Set slot to "
                                                "paste into.",
                                                line + 1, names[size_t(line)]));
            }
            pt::pump(300ms);
        }
    }
    pt::xdotool({"mousemove", "5", "990"});
}

// Items that lost their data in a damaged file, as its load leaves them (a
// keybank whose sample data was not found, and the waveform that holds it;
// an arpeggio whose data was not found), dragged onto another window's list:
// the drop copies as Copy does, so it is refused with a warning that says
// why, and the list dropped on keeps what it held.
TEST_F(ItemListDrop, ItemsThatLostTheirDataAreNotCopied)
{
    ListWindow to(kUserKind, ui::Rect{230, 10, 620, 700});
    ListWindow from(kUserKind, ui::Rect{660, 10, 620, 700});
    ASSERT_TRUE(from.ok && to.ok);
    fill(*from.wave(0), "Lost");
    XS_Keybank& keybank = *from.wave(0)->data.keybanks[0];
    keybank.sample_size = static_cast<uint32_t>(keybank.audio.left.size());
    keybank.audio.left.clear();
    keybank.sampleDataMissing = true;
    XS_Arp& arp = *arps(from).at(0);
    listtest::giveItemData(arp, "Lost");
    arp.entry.volatile_data_size = static_cast<int32_t>(arp.data.size());
    arp.data.clear();
    fill(*to.wave(0), "Kept");
    for (ListWindow* w : {&from, &to}) {
        w->view->keybankList->native()->setWaveform(w->wave(0));
        w->list->updateContents(false, false);
        w->view->arpList->native()->updateContents(false, false);
    }

    struct Case
    {
        const char* what;
        XView::PageId page;
        std::function<NListView*(ListWindow&)> list;
        int row; // dropped on in the other window
        std::string message;
        std::string title;
        std::function<bool()> kept;
    };
    const Case cases[] = {
        {"waveform", XView::WavePageId, [](ListWindow& w) -> NListView* { return w.view->waves(); }, 1,
         "The waveforms were not copied: 1 of 1 have lost the sample data of their keybanks", "Copy Waveforms",
         [&] { return !to.wave(1)->hasData(); }},
        {"keybank", XView::WavePageId,
         [](ListWindow& w) -> NListView* { return w.view->keybankList->native(); }, 0,
         "The keybanks were not copied: 1 of 1 have lost their sample data", "Copy Keybanks",
         [&] {
             size_t keybanks = 0;
             for (const XS_Wave* wave : to.bank(1)->items)
                 keybanks += wave->data.keybanks.size();
             return keybanks == 1;
         }},
        {"arpeggio", XView::ArpPageId, [](ListWindow& w) -> NListView* { return w.view->arpList->native(); }, 0,
         "The arpeggios were not copied: 1 of 1 have lost their data", "Copy Arpeggios",
         [&] { return !arps(to).at(0)->hasData(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (ListWindow* w : {&from, &to})
            w->view->showPage(c.page);
        NListView& source = *c.list(from);
        NListView& target = *c.list(to);
        pt::pump(200ms);
        boxes->clear();
        const size_t snapshots = to.snapshots();
        raiseToDragFrom(from);
        source.setCurSel(0, {});
        pt::pump(100ms);
        pt::XdoDrag drag(GTK_WIDGET(ListTreeViewOf(source)));
        const auto [fromX, fromY] = rowPoint(from, 0, 0.5, &source);
        ASSERT_TRUE(drag.begin(fromX, fromY));
        const auto [toX, toY] = rowPoint(to, c.row, 0.7, &target);
        ASSERT_TRUE(drag.moveTo(toX, toY, true));
        ASSERT_TRUE(drag.release());

        EXPECT_TRUE(runUntil([&] { return !boxes->seen().empty(); }, testsupport::kEventLimit)) << "no word";
        EXPECT_EQ(boxes->seen().size(), 1u);
        const Box box = boxes->seen().empty() ? Box{} : boxes->seen()[0];
        EXPECT_EQ(box.kind, "warning");
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.title, c.title);
        EXPECT_TRUE(c.kept());
        EXPECT_EQ(to.snapshots(), snapshots) << "an edit was recorded";
        pt::pump(300ms);
    }
    pt::xdotool({"mousemove", "5", "990"});
}

// A waveform dragged from the list of another running copy of the program
// (a process of its own on the same display) onto this one's waveform list,
// over an empty slot where a waveform from a window of this copy would land.
// The list marks no drop and refuses it; the release there says how to bring
// the items over, and the document stays as it was.
TEST_F(ItemListDrop, FromAnotherRunningCopyIsRefusedWithAWord)
{
    ferrotest::FreshHome home;
    // Waveforms in every slot the other copy shows at first, whichever row
    // lies under the press.
    std::vector<std::string> waves;
    for (int i = 0; i < 40; ++i)
        waves.push_back(qv::sprintf("Other%02d", i));
    const std::string file = ferrotest::makeUserFile(home.path() / "Other.X7U", waves);
    ASSERT_FALSE(file.empty());
    ferrotest::ProgramRun other({file});
    ASSERT_TRUE(other.started());

    // This copy's window, raised over the right part of the other's once
    // that shows: the other's waveform list (on the left) stays in view.
    ListWindow to(kUserKind, ui::Rect{660, 10, 600, 700});
    ASSERT_TRUE(to.ok);
    const std::vector<std::string> names{"Old0", "Old1", "Old2", "Old3", "-", "-"};
    for (int row = 0; row < 4; ++row)
        fill(*to.wave(row), names[size_t(row)]);
    to.list->updateContents(false, false);
    const std::string otherWindow = other.waitForWindow("^Other\\.X7U$", 60s);
    ASSERT_FALSE(otherWindow.empty()) << "the other copy did not show its file";
    const auto [ox, oy, width, height] = ferrotest::ProgramRun::geometry(otherWindow);
    ASSERT_GT(width, 0);
    gdk_window_raise(gtk_widget_get_window(to.top()));
    pt::pump(200ms);
    const Buffer before = stored(to.doc());
    const size_t snapshots = to.snapshots();

    // The drag's last motion over the list, seen before its handler stops
    // it.
    struct Motions
    {
        GtkWidget* tree;
        int x = -1, y = -1;
        GdkDragContext* context = nullptr;
    } motions{GTK_WIDGET(to.tree())};
    const guint motionSignal = g_signal_lookup("drag-motion", GTK_TYPE_WIDGET);
    const gulong motionHook = g_signal_add_emission_hook(
        motionSignal, 0,
        +[](GSignalInvocationHint*, guint n, const GValue* values, gpointer p) -> gboolean {
            auto* m = static_cast<Motions*>(p);
            if (n >= 4 && g_value_get_object(&values[0]) == m->tree) {
                if (m->context)
                    g_object_unref(m->context);
                m->context = GDK_DRAG_CONTEXT(g_value_dup_object(&values[1]));
                m->x = g_value_get_int(&values[2]);
                m->y = g_value_get_int(&values[3]);
            }
            return TRUE;
        },
        &motions, nullptr);

    const auto text = [](int v) { return std::to_string(v); };
    const int fromX = ox + width / 8, fromY = oy + height / 2;
    const std::pair<int, int> target = rowPoint(to, 4, 0.5);
    const int toX = target.first, toY = target.second;
    int treeX = 0, treeY = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(to.tree())), &treeX, &treeY);
    pt::xdotool({"mousemove", text(fromX), text(fromY), "sleep", "0.2", "mousedown", "1", "sleep", "0.2", "mousemove",
                 text(fromX + 20), text(fromY + 5), "sleep", "0.2", "mousemove", text(toX - 10), text(toY - 10)});
    // The source tells a target where the pointer is only once its last
    // word was answered, and lets a move made meanwhile go: the pointer
    // moves on by a pixel until the list has seen it where it is.
    bool over = false;
    for (int step = 0; step < 10 && !over; ++step) {
        const int x = toX + step % 2;
        pt::xdotool({"mousemove", text(x), text(toY)});
        over = runUntil([&] { return motions.x == x - treeX && motions.y == toY - treeY; }, 3s);
    }
    GtkTreePath* mark = nullptr;
    GtkTreeViewDropPosition position = GTK_TREE_VIEW_DROP_BEFORE;
    gtk_tree_view_get_drag_dest_row(to.tree(), &mark, &position);
    const bool marked = mark != nullptr;
    if (mark)
        gtk_tree_path_free(mark);
    const GdkDragAction answer = motions.context ? gdk_drag_context_get_selected_action(motions.context)
                                                 : static_cast<GdkDragAction>(0);
    pt::xdotool({"mouseup", "1"});
    g_signal_remove_emission_hook(motionSignal, motionHook);
    if (motions.context)
        g_object_unref(motions.context);
    ASSERT_TRUE(over) << "the other copy's drag never reached the list";
    EXPECT_FALSE(marked) << "the list marks a drop it does not take";
    EXPECT_EQ(answer, 0) << "the list answers the drag as one it takes";

    EXPECT_TRUE(runUntil([&] { return !boxes->seen().empty(); }, testsupport::kEventLimit))
        << "the refused drop said nothing";
    pt::pump(300ms);
    const std::vector<Box> seen = boxes->seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "warning");
    EXPECT_EQ(seen[0].title, "Drag and Drop");
    EXPECT_EQ(seen[0].text, "Items cannot be dropped here from another running Ferrowin.\nOpen their file in this "
                            "Ferrowin (File > Open), then drag them over from its window, or Copy and Paste them.");
    EXPECT_EQ(to.names(6), names);
    EXPECT_EQ(to.snapshots(), snapshots);
    EXPECT_TRUE(stored(to.doc()) == before) << "the document changed";
    pt::xdotool({"mousemove", "5", "990"});
    EXPECT_TRUE(other.end());
}
