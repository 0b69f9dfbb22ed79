// The key-range rules of the keybank split commands and the transpose
// dialog.
#include "app/KeybankOperations.h"
#include "app/KeybankSorter.h"
#include "app/TransposeDlg.h"
#include "core/CoreApp.h"
#include "instrument/XS_Keybank.h"
#include "tests/app/KeybankFixture.h"
#include "tests/support/EventLimit.h"
#include "ui/Button.h"
#include "ui/ValueEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Keybanks with the roots, each spanning 10..20 with velocities 5..99.
struct Keybanks
{
    // When roots is non-empty its size sets the number of keybanks and count is ignored; with
    // empty roots, count keybanks are made, all on root 60.
    explicit Keybanks(const std::vector<int>& roots, int count = 0)
    {
        const std::size_t n = roots.empty() ? static_cast<std::size_t>(count) : roots.size();
        for (std::size_t i = 0; i < n; ++i) {
            auto k = std::make_unique<XS_Keybank>();
            k->note_center = static_cast<uint8_t>(roots.empty() ? 60 : roots[i]);
            // Any row that still reads 10..20 after a call was left alone, which is how the
            // refusal checks below recognise an untouched list.
            k->note_lo = 10;
            k->note_hi = 20;
            k->velo_lo = 5;
            k->velo_hi = 99;
            // The raw pointer has to be taken before the move on the next line, which leaves k
            // null.
            list.push_back(k.get());
            owned.push_back(std::move(k));
        }
    }
    // Pairs come out in list order, so a split that reordered the rows would show up as a mismatch
    // as well.
    Ranges ranges() const
    {
        Ranges r;
        for (const XS_Keybank* k : list)
            r.emplace_back(k->note_lo, k->note_hi);
        return r;
    }
    std::vector<std::unique_ptr<XS_Keybank>> owned;
    // Non-owning view handed to the split functions; the pointers stay valid only as long as owned
    // holds the keybanks.
    qv::vector<XS_Keybank*> list;
};

} // namespace

TEST(KeybankSplit, Equally)
{
    const struct
    {
        int n;
        // Each keybank gets 128 / n keys, rounded down, and the last one also takes the remainder.
        // For n = 3 the width is 42, so the ranges start at 0, 42 and 84, and the last holds 44
        // keys.
        Ranges expected;
    } rows[] = {
        {1, {{0, 127}}},
        {3, {{0, 41}, {42, 83}, {84, 127}}},
        {5, {{0, 24}, {25, 49}, {50, 74}, {75, 99}, {100, 127}}},
    };
    for (const auto& r : rows) {
        Keybanks k({}, r.n);
        ASSERT_TRUE(SplitKeybanksEqually(k.list));
        EXPECT_EQ(k.ranges(), r.expected) << r.n;
        // Splitting the keys must leave the velocity range as the fixture set it.
        for (const XS_Keybank* kb : k.list)
            EXPECT_EQ(std::make_pair(int(kb->velo_lo), int(kb->velo_hi)), std::make_pair(5, 99));
    }
    // 128 keybanks get one key each; more are refused untouched.
    Keybanks full({}, 128);
    ASSERT_TRUE(SplitKeybanksEqually(full.list));
    EXPECT_EQ(full.ranges().back(), std::make_pair(127, 127));
    Keybanks tooMany({}, 129);
    EXPECT_FALSE(SplitKeybanksEqually(tooMany.list));
    // The parentheses select the count constructor: 129 copies of the pair 10..20.
    EXPECT_EQ(tooMany.ranges(), Ranges(129, {10, 20}));
}

TEST(KeybankSplit, ByRoots)
{
    const struct
    {
        std::vector<int> roots;
        // With 0 a range starts at its own root, with 1 it ends at its own root, and with 2
        // neighbours meet halfway. The halfway start rounds up: roots 60 and 63 give 61.5, so the
        // upper range starts at 62 and the lower ends at 61. In every case the lowest range
        // reaches down to 0 and the highest up to 127.
        int type;
        Ranges expected; // in row order
    } rows[] = {
        {{36, 48, 60}, 0, {{0, 47}, {48, 59}, {60, 127}}},
        {{36, 48, 60}, 1, {{0, 36}, {37, 48}, {49, 127}}},
        {{36, 48, 60}, 2, {{0, 41}, {42, 53}, {54, 127}}},
        {{60, 63}, 2, {{0, 61}, {62, 127}}},
        {{60, 48}, 0, {{60, 127}, {0, 59}}}, // ordered by root for the computation only
        {{60, 36, 48}, 1, {{49, 127}, {0, 36}, {37, 48}}},
        {{72}, 1, {{0, 127}}},
        {{0, 127}, 2, {{0, 63}, {64, 127}}},
    };
    for (const auto& r : rows) {
        Keybanks k(r.roots);
        ASSERT_TRUE(SplitKeybanksByRoots(k.list, r.type));
        EXPECT_EQ(k.ranges(), r.expected) << r.type << " " << r.roots.size();
        // The roots must still sit in their original rows, so neither the list order nor
        // note_center may change.
        for (std::size_t i = 0; i < r.roots.size(); ++i)
            EXPECT_EQ(k.list[i]->note_center, r.roots[i]);
    }
    // Two keybanks on one root: refused, nothing changed.
    Keybanks same({60, 40, 60});
    // The equal roots are in rows 0 and 2, so comparing only adjacent rows of the unsorted list
    // would miss them.
    EXPECT_FALSE(SplitKeybanksByRoots(same.list, 0));
    EXPECT_EQ(same.ranges(), Ranges(3, {10, 20}));
}

TEST(KeybankSplit, OnRootsAndChromatic)
{
    Keybanks on({50, 70});
    SplitKeybanksOnRoots(on.list);
    EXPECT_EQ(on.ranges(), (Ranges{{50, 50}, {70, 70}}));

    // From the first keybank's root, wrapping after 127; the keybanks stay
    // owned by their list.
    Keybanks chromatic({126, 10, 90});
    // -1 means start at the first keybank's root, here 126. The other roots, 10 and 90, play no
    // part: the keys run 126, 127, then 0.
    SplitKeybanksChromatic(chromatic.list, -1);
    EXPECT_EQ(chromatic.ranges(), (Ranges{{126, 126}, {127, 127}, {0, 0}}));
    // The root follows the assigned key, replacing the old 90.
    EXPECT_EQ(chromatic.list[2]->note_center, 0);
    // An explicit start key overrides the first root, which the previous call left at 126.
    SplitKeybanksChromatic(chromatic.list, 36);
    EXPECT_EQ(chromatic.ranges(), (Ranges{{36, 36}, {37, 37}, {38, 38}}));
}

TEST(KeybankSorterTest, ComparesOneHeaderByteByColumnAndDirection)
{
    XS_Keybank a, b;
    a.note_center = 40;
    b.note_center = 70;
    a.pan = 100;
    b.pan = 3;
    EXPECT_TRUE(KeybankSorter(KeybankSorter::Root, qv::SortDir::Ascending)(a, b));
    EXPECT_FALSE(KeybankSorter(KeybankSorter::Root, qv::SortDir::Descending)(a, b));
    EXPECT_TRUE(KeybankSorter(KeybankSorter::Root, qv::SortDir::Descending)(b, a));
    EXPECT_TRUE(KeybankSorter(KeybankSorter::Pan, qv::SortDir::Ascending)(b, a));
    // For these columns the sorter reports no order, although a and b differ in both root and pan.
    for (int column : {0, 8, 9, 11})
        EXPECT_FALSE(KeybankSorter(column, qv::SortDir::Ascending)(a, b)) << column;
}

class TransposeDlgTest : public kbtest::DisplayTest
{
};

TEST_F(TransposeDlgTest, HoldsOnlyAmountsFromMinus127To127)
{
    TransposeDlg dlg(0);
    EXPECT_EQ(dlg.semitones(), 0);
    EXPECT_TRUE(dlg.valueEdit()->setValue(12));
    EXPECT_FALSE(dlg.valueEdit()->setValue(128));
    EXPECT_FALSE(dlg.valueEdit()->setValue(-128));
    // The two refused values must leave the earlier 12 in place.
    EXPECT_EQ(dlg.semitones(), 12);
    EXPECT_TRUE(dlg.valueEdit()->setValue(-127));
    EXPECT_EQ(dlg.semitones(), -127);
    EXPECT_EQ(dlg.windowTitle(), "Transpose");
    EXPECT_NE(dlg.getButton(ui::ResultOK), nullptr);
    EXPECT_NE(dlg.getButton(ui::ResultCancel), nullptr);

    dlg.showModeless();
    GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(dlg));
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return gtk_widget_get_mapped(top); }, 5s));
    // The condition is never true, so this just runs the event loop for the full 300 ms before the
    // screenshot is taken.
    pt::pumpTasksUntil([] { return false; }, 300ms);
    pt::screenshot(top, "transpose");
    dlg.endDialog(ui::ResultCancel);
    pt::pumpTasksUntil([&] { return dlg.isDismissed(); }, 3s);
}

// Semitones typed with a decimal point, then OK: the whole semitones before
// the point are the amount, never its digits run together.
TEST_F(TransposeDlgTest, AmountTypedWithAPointThenOk)
{
    TransposeDlg dlg(0);
    bool sent = false;
    // Posted before doModal because that call blocks until the dialog ends; the task runs from the
    // dialog's own event loop and drives it from there.
    CoreApp::post([&] {
        GtkWidget* top = nullptr;
        pt::pumpTasksUntil([&] {
            // Looked up again on each pass, since the toplevel can be null until the dialog is
            // shown.
            top = pt::toplevelOf(dlg);
            return top && gtk_widget_get_mapped(top);
        }, 5s);
        // The key presses go to whichever window has the focus, so the dialog must be active
        // before they are sent.
        pt::focusUntilActive(top, [&] { return dlg.isWindowActivated(); });
        // Gives the widget's midpoint in screen coordinates, as the two text arguments that
        // mousemove expects.
        auto centre = [](const ui::Widget& w) {
            const ui::Point p = w.toScreen(ui::Point{w.rect().width / 2, w.rect().height / 2});
            return std::vector<std::string>{std::to_string(int(p.x)), std::to_string(int(p.y))};
        };
        std::vector<std::string> args{"mousemove"};
        for (const std::string& a : centre(*dlg.valueEdit()))
            args.push_back(a);
        // All input goes into one xdotool command chain: click the value field, type 1, period, 5,
        // then move to OK and click.
        for (const char* a : {"click", "1", "key", "1", "period", "5", "mousemove"})
            args.push_back(a);
        for (const std::string& a : centre(*dlg.getButton(ui::ResultOK)))
            args.push_back(a);
        args.push_back("click");
        args.push_back("1");
        sent = pt::xdotool(args);
        // A dialog the input did not end is ended here, unconfirmed.
        if (!pt::pumpTasksUntil([&] { return !dlg.isWindowVisible(); }, testsupport::kEventLimit))
            dlg.endModal(0);
    });
    EXPECT_EQ(dlg.doModal(), ui::ResultOK);
    EXPECT_TRUE(sent);
    // The typed 1.5 must give 1; dropping the point would give 15.
    EXPECT_EQ(dlg.semitones(), 1);
}
