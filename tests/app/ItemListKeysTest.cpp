// The keys of the main window's item lists, typed with xdotool into each list
// of a real window: Control with C or V posts the list's Copy or Paste
// whatever Shift or Alt add, F2 renames in place where the list has names
// (the row clicked, also through a tip that covers it), Delete asks before
// deleting.
#include "app/ArpListView.h"
#include "app/CommandIds.h"
#include "app/CurveListView.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/app/ViewListFixture.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"
#include "ui/Dialog.h"
#include "ui/NComposite.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;
using ferrotest::RecordingFerrowin;
using ferrotest::xdotool;

namespace {

enum class Effect { Copy, Paste, Rename, AsksToDelete, Nothing, SomethingElse };

const char* nameOf(Effect e)
{
    switch (e) {
    case Effect::Copy: return "copy";
    case Effect::Paste: return "paste";
    case Effect::Rename: return "rename";
    case Effect::AsksToDelete: return "asks to delete";
    case Effect::Nothing: return "do nothing";
    case Effect::SomethingElse: return "something else";
    }
    return "?";
}

// One list of the window, with what its keys must do.
struct ListCase
{
    const char* name;
    XView::PageId page;
    NListView* list;
    int clickColumn; // a column whose click only selects
    int copy;
    int paste;
    Effect f2;
    const char* question;
};

// The text field of an in-place edit that has the keyboard focus, or null.
GtkWidget* focusedEntry(const Ferrowin& w)
{
    GtkWidget* focus = gtk_window_get_focus(GtkWindowOf(w.windowId()));
    return focus && GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus) ? focus : nullptr;
}

// What the window saw after the keys: the commands that reached it (the
// sentinel Ctrl+F, sent after the keys, and what came with it left out),
// whether an in-place editor opened and which questions were asked.
Effect effectOf(RecordingFerrowin& w, const std::string& keys, const perftest::ScriptedBoxes& boxes, int copy,
                int paste, std::string& seen)
{
    w.commands.clear();
    const size_t asked = boxes.asked.size();
    xdotool({"key", keys});
    // The list posts through the GUI task queue: give it time to arrive.
    pumpUntil([&] { return !w.commands.empty() || focusedEntry(w) || boxes.asked.size() > asked; }, 1500ms);
    if (focusedEntry(w)) {
        xdotool({"key", "Escape"});
        pumpUntil([&] { return !focusedEntry(w); }, 3s);
        seen = "an in-place editor";
        return w.commands.empty() && boxes.asked.size() == asked ? Effect::Rename : Effect::SomethingElse;
    }
    // Ctrl+F (Search) proves that every key before it has been handled.
    xdotool({"key", "ctrl+f"});
    pumpUntil([&] { return !w.commands.empty() && w.commands.back() == Cmd::Search; }, 5s);
    std::vector<int> got;
    for (int id : w.commands)
        if (id != Cmd::Search)
            got.push_back(id);
    for (int id : got)
        seen += std::to_string(id) + " ";
    if (boxes.asked.size() > asked)
        seen += "question \"" + boxes.asked.back() + "\"";
    if (got == std::vector<int>{copy} && boxes.asked.size() == asked)
        return Effect::Copy;
    if (got == std::vector<int>{paste} && boxes.asked.size() == asked)
        return Effect::Paste;
    if (got.empty() && boxes.asked.size() == asked + 1)
        return Effect::AsksToDelete;
    if (got.empty() && boxes.asked.size() == asked)
        return Effect::Nothing;
    return Effect::SomethingElse;
}

} // namespace

TEST_F(FerrowinFixture, EveryItemListTakesTheKeysOfItsTable)
{
    const std::filesystem::path file = home().path() / "keys.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(file, {"Kick", "Pad"}).empty());
    auto w = ferrotest::showFileWindow<RecordingFerrowin>(file);
    ASSERT_TRUE(w);
    // An item with data in the first row of every list.
    X7_Document& doc = *w->xdoc();
    listtest::givePerfData(*doc.perfs.findBank(1)->items[0], "Perf A");
    listtest::giveItemData(*doc.arps.findBank(1)->items[0], "Arp A");
    listtest::giveItemData(*doc.curves.findBank(1)->items[0], "Curve A");
    listtest::giveLiveData(*doc.lives.findBank(1)->items[0], "Live A", 1, XS_Perf::PatchAtLocation(1, 0, doc.model));
    w->updateView(true);
    w->waveList->native()->setCurSel(0, {});
    w->waveList->native()->flushSelectionChanged();
    ASSERT_GT(w->keybankList->native()->rows(), 0);

    const ListCase lists[] = {
        {"performance list", XView::PerfPageId, w->perfList->native(), 1, Cmd::PerfCopy, Cmd::PerfPaste,
         Effect::Rename, "Are you sure you want to delete the selected Performance?"},
        {"waveform list", XView::WavePageId, w->waveList->native(), 0, Cmd::WaveCopy, Cmd::WavePaste, Effect::Rename,
         "Are you sure you want to delete the selected Waveform?"},
        {"keybank list", XView::WavePageId, w->keybankList->native(), 0, Cmd::KeybankCopy, Cmd::KeybankPaste,
         Effect::Nothing, "Are you sure you want to delete the selected Keybank?"},
        {"arpeggio list", XView::ArpPageId, w->arpList->native(), 0, Cmd::ArpCopy, Cmd::ArpPaste, Effect::Rename,
         "Are you sure you want to delete the selected Arpeggio?"},
        {"curve list", XView::CurvePageId, w->curveList->native(), 0, Cmd::CurveCopy, Cmd::CurvePaste,
         Effect::Rename, "Are you sure you want to delete the selected Curve?"},
        {"live set list", XView::LivePageId, w->liveList->native(), 0, Cmd::LiveCopy, Cmd::LivePaste, Effect::Rename,
         "Are you sure you want to delete the selected Live Set?"},
    };
    perftest::ScriptedBoxes boxes;
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    ASSERT_TRUE(pumpUntil([&] { return w->isWindowActivated(); }, 3s));
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.name);
        w->showPage(c.page);
        // Row 0 chosen with a click: the list has the focus and a current row.
        const auto [x, y] = ferrotest::cellCentre(*c.list, 0, c.clickColumn);
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        ASSERT_TRUE(pumpUntil([&] { return c.list->isFocused() && c.list->curSel() == 0; }, testsupport::kEventLimit));
        const struct
        {
            const char* keys;
            Effect effect;
        } chords[] = {
            {"ctrl+c", Effect::Copy},       {"ctrl+v", Effect::Paste},      {"ctrl+shift+c", Effect::Copy},
            {"ctrl+shift+v", Effect::Paste}, {"ctrl+alt+c", Effect::Copy},  {"ctrl+alt+v", Effect::Paste},
            {"F2", c.f2},                    {"Delete", Effect::AsksToDelete},
        };
        for (const auto& chord : chords) {
            boxes.answers = {ui::ResultNo};
            std::string seen;
            const Effect got = effectOf(*w, chord.keys, boxes, c.copy, c.paste, seen);
            EXPECT_STREQ(nameOf(got), nameOf(chord.effect)) << chord.keys << "; saw: " << seen;
            if (chord.effect == Effect::AsksToDelete && !boxes.asked.empty()) {
                EXPECT_EQ(boxes.asked.back(), c.question) << chord.keys;
            }
            // The list keeps the focus for the next chord.
            if (!c.list->isFocused()) {
                xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
                pumpUntil([&] { return c.list->isFocused(); }, testsupport::kEventLimit);
            }
        }
    }
    EXPECT_TRUE(doc.perfs.findBank(1)->items[0]->hasData()) << "a question answered No deletes nothing";
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}

TEST_F(FerrowinFixture, F2RenamesTheRowClickedThroughTheTipThatCoversIt)
{
    const std::filesystem::path file = home().path() / "tips.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(file, {"Kick", "Pad"}).empty());
    auto w = ferrotest::showFileWindow<RecordingFerrowin>(file);
    ASSERT_TRUE(w);
    // Performance 1 is called up by a live set: its name has a tip.
    X7_Document& doc = *w->xdoc();
    XS_Bank<XS_Perf>& perfs = *doc.perfs.findBank(1);
    listtest::givePerfData(*perfs.items[0], "Perf A");
    listtest::givePerfData(*perfs.items[1], "Perf B");
    listtest::giveLiveData(*doc.lives.findBank(1)->items[0], "Live A", 1, XS_Perf::PatchAtLocation(1, 0, doc.model));
    w->updateView(true);
    NListView& list = *w->perfList->native();
    const int name = 2;
    const std::string tip = list.itemTip(0, name);
    ASSERT_EQ(tip.rfind("Used by Live Sets:", 0), 0u) << tip;
    xdotool({"windowfocus", "--sync", ferrotest::xidOf(*w)});
    ASSERT_TRUE(pumpUntil([&] { return w->isWindowActivated(); }, 3s));
    w->showPage(XView::PerfPageId);
    GtkWidget* top = GTK_WIDGET(GtkWindowOf(w->windowId()));
    auto nameOnScreen = [&](int row) {
        GdkRectangle r = pt::listCellOnToplevel(list, top, row, name);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
        r.x += ox;
        r.y += oy;
        return r;
    };
    // F2, the name typed over the old one, Return.
    auto rename = [&](const std::string& text) {
        xdotool({"key", "F2"});
        const bool editing = pumpUntil([&] { return list.inlineEdit() != nullptr; }, 5s);
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "40", text});
        xdotool({"key", "Return"});
        return editing && pumpUntil([&] { return list.inlineEdit() == nullptr; }, 5s);
    };

    // Row 1 clicked and renamed.
    const GdkRectangle first = nameOnScreen(0);
    const int x1 = first.x + 20, y1 = first.y + first.height / 2;
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x1), std::to_string(y1), "click", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return list.isFocused() && list.curSel() == 0; }, testsupport::kEventLimit));
    ASSERT_TRUE(rename("First"));
    ASSERT_TRUE(pumpUntil([&] { return list.itemText(0, name) == "First"; }, 3s)) << list.itemText(0, name);

    // The pointer rests on row 1's name until its tip shows over the rows
    // below.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x1 + 2), std::to_string(y1)}));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x1), std::to_string(y1)}));
    ASSERT_TRUE(pumpUntil([&] { return pt::shownToolTip() == tip; }, testsupport::kEventLimit))
        << "shows \"" << pt::shownToolTip() << "\"";
    GdkRectangle spot{};
    const GdkRectangle shown = pt::shownToolTipFrame(), second = nameOnScreen(1);
    ASSERT_TRUE(gdk_rectangle_intersect(&shown, &second, &spot))
        << "the tip at " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height
        << " does not cover row 2";

    // In one jump onto the tip where it covers row 2's name, a click, F2
    // and a name: row 2 takes it.
    const int x2 = spot.x + spot.width / 2, y2 = spot.y + spot.height / 2;
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x2), std::to_string(y2), "click", "1"}));
    EXPECT_TRUE(pumpUntil([&] { return list.curSel() == 1; }, testsupport::kEventLimit))
        << "row " << list.curSel() + 1 << " is selected";
    EXPECT_TRUE(rename("Second"));
    EXPECT_TRUE(pumpUntil([&] { return list.itemText(1, name) == "Second"; }, 3s)) << list.itemText(1, name);
    EXPECT_EQ(list.itemText(0, name), "First");
    xdotool({"mousemove", "0", "0"});
    w->setDocumentModified(false);
    ferrotest::closeWindow(w);
}
