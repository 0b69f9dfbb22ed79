// The file-name pattern of the keybank import: what a pattern extracts,
// how the texts become root keys and velocity ranges, and the dialog around
// it, in real windows.
#include "app/SampleImportDlg.h"
#include "tests/app/KeybankFixture.h"
#include "ui/Button.h"
#include "ui/Command.h"
#include "ui/HistoryCombo.h"
#include "ui/RichLabel.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using V = std::vector<std::string>;

// Runs one pattern over one file title. The values come back in a fixed order of name, root key
// and velocity limit, whatever order the pattern names them in, and a field that got nothing is an
// empty string.
V extract(const std::string& pattern, const std::string& title)
{
    const EntryParser parser(pattern);
    const auto values = parser.parseEntries(importEntries, title);
    return V(values.begin(), values.end());
}

V valuesOf(const ExtractInfo& info) { return V(info.values.begin(), info.values.end()); }

// Joins the text of all blocks in the status label, so a comparison sees the whole message even if
// it is split into differently styled blocks.
std::string statusText(const SampleImportDlg& dlg)
{
    std::string text;
    for (const auto& block : dlg.statusLabel()->richText().blocks())
        text += block.text;
    return text;
}

} // namespace

TEST(SampleImportPattern, ExtractsTheFieldsItsKeywordsName)
{
    // The captures are greedy. In "Grand Piano C3 127" the pattern needs two blanks, so the name
    // runs up to the second-last blank and keeps its own. "{key}-" takes "Piano-C3" up to the last
    // hyphen, and the leftover "vel100" does not prevent the match.
    const struct
    {
        const char* pattern;
        const char* title;
        V expected;
    } rows[] = {
        {"{name} {key} {velo}", "Grand Piano C3 127", {"Grand Piano", "C3", "127"}},
        {"{name}_{root}_{velocity}", "Pad_D4_90", {"Pad", "D4", "90"}},
        {"{name}_{key}_{velo}", "Pad_D4_90", {"Pad", "D4", "90"}},
        {"{Name}", "Pad", {"", "", ""}},               // keywords are case-sensitive
        {"{name}(", "Organ(", {"Organ", "", ""}},      // "(" is literal
        {"{key}-", "Piano-C3-vel100", {"", "Piano-C3", ""}}, // greedy
        {"{name} {key} {velo}", "NoBlanks", {"", "", ""}},   // no match: no values
        {"{name}-{key}-{name}", "a-C2-b", {"b", "C2", ""}},  // the later capture wins
    };
    for (const auto& r : rows)
        EXPECT_EQ(extract(r.pattern, r.title), r.expected) << r.pattern << " on " << r.title;
}

TEST(SampleImportPattern, RootKeyAndVelocityTexts)
{
    // C3 is 60. A note without an octave counts as octave 1, so "C" is 36 and "D#" is 36 + 3 = 39.
    // Both functions read every text: "0" is a valid root key but no velocity limit, because
    // limits start at 1. -1 stands for none found.
    const struct
    {
        const char* text;
        int root;
        int velocity;
    } rows[] = {
        {"60", 60, 60},   {"C3", 60, -1},  {"c3", 60, -1},   {"C", 36, -1},     {"D#", 39, -1},
        {"", -1, -1},     {"100", 100, 100}, {"vel100", -1, -1}, {"0", 0, -1},   {"127", 127, 127},
        // Out of range counts as none found: neither wraps into a byte.
        {"128", -1, -1},  {"300", -1, -1}, {"99999999999", -1, -1}, {"-5", -1, -1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(RootKeyOfText(r.text), r.root) << r.text;
        EXPECT_EQ(VelocityLimitOfText(r.text), r.velocity) << r.text;
    }
}

TEST(SampleImportPattern, VelocityRangesFollowTheDistinctLimits)
{
    // Limits in any row order; equal limits share a range; rows without a
    // limit start at 1.
    const auto infos = KeybankInfosOf({{"A", "C3", "80"},
                                       {"A", "D3", "127"},
                                       {"A", "E3", "40"},
                                       {"A", "F3", "80"},
                                       {"A", "G3", ""},
                                       {"A", "A3", "300"}});
    // The distinct limits in ascending order are 40, 80 and 127, and each range starts one above
    // the limit before it: 1 to 40, 41 to 80, 81 to 127. "300" is out of range, so it adds no
    // limit and its row ends up like the empty one, with 1 and -1.
    const std::vector<std::pair<int, int>> expected{{41, 80}, {81, 127}, {1, 40}, {41, 80}, {1, -1}, {1, -1}};
    // Has to stop the test on a mismatch, since the loop indexes both vectors by the same i.
    ASSERT_EQ(infos.size(), expected.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(infos[i].velocityLow, expected[i].first) << i;
        EXPECT_EQ(infos[i].velocityHigh, expected[i].second) << i;
    }
    EXPECT_EQ(infos[0].name, "A");
    EXPECT_EQ(infos[2].rootKey, 64);
}

class SampleImportDlgTest : public kbtest::DisplayTest
{
protected:
    // Three titles have the two blanks that "{name} {key} {velo}" needs and the fourth has none,
    // so that pattern matches 3 of 4. The two Strings files differ only in velocity, which gives
    // them neighbouring ranges under one root key.
    const qv::vector<std::string> files{"/samples/Strings C2 64.wav", "/samples/Strings C2 127.wav",
                                        "/other/Grand Piano C3 127.aif", "/other/odd.name.flac"};
};

TEST_F(SampleImportDlgTest, RowsStartFromTheFileNamesAndTheFirstHistoryPattern)
{
    SampleImportDlg dlg(files);
    ExtractInfoListView* list = dlg.list();
    ASSERT_EQ(list->rows(), 4);
    // Column 0 counts from 1 while row indexes count from 0. The columns after it hold the file
    // name, the name, the root key and the velocity limit.
    EXPECT_EQ(list->itemText(3, 0), "4");
    EXPECT_EQ(list->itemText(3, 1), "odd.name.flac");
    // Only the last extension is removed, so a dot inside the name survives.
    EXPECT_EQ(list->items[3].fileTitle, "odd.name");
    EXPECT_EQ(list->headerText(4), "Velocity Limit");
    // The first default pattern is shown and already applied.
    EXPECT_EQ(dlg.patternBox()->text(), "{name} {key} {velo}");
    EXPECT_EQ(valuesOf(list->items[2]), (V{"Grand Piano", "C3", "127"}));
    EXPECT_EQ(list->itemText(0, 3), "C2");
    EXPECT_EQ(dlg.getButton(ui::ResultCancel)->text(), "Skip");
}

TEST_F(SampleImportDlgTest, InvalidPatternsShowTheirErrorInRedAndClearEveryRow)
{
    SampleImportDlg dlg(files);
    const struct
    {
        const char* pattern;
        // The expected regex error is taken from Regex itself instead of being spelled out here.
        // "*{name}" reaches it as "*(.*)": the placeholder becomes a group and the asterisk stays
        // an operator with nothing to repeat.
        std::string status; // a valid pattern says how many names match
    } rows[] = {
        {"{name} {key", "Syntax error: {} mismatch"},
        {"*{name}", "Syntax error: " + Regex("*(.*)").error()},
        {"{name}(", "No file name matches the pattern"},
    };
    for (const auto& r : rows) {
        // A valid pattern is applied first so that the rows hold values. Without it, rows left
        // over from the previous bad pattern would already be empty and the clearing would go
        // unnoticed.
        dlg.patternBox()->setText("{name} {key} {velo}");
        dlg.reparse();
        dlg.patternBox()->setText(r.pattern);
        dlg.reparse();
        EXPECT_EQ(statusText(dlg), r.status) << r.pattern;
        {
            const auto& blocks = dlg.statusLabel()->richText().blocks();
            ASSERT_EQ(blocks.size(), 1u);
            const Color c = blocks[0].color();
            EXPECT_EQ((std::vector<int>{c.alpha(), c.red(), c.green(), c.blue()}), (std::vector<int>{255, 170, 0, 0}));
            for (const ExtractInfo& info : dlg.list()->items)
                EXPECT_EQ(valuesOf(info), (V{"", "", ""})) << r.pattern;
        }
    }
    // Guards the expectation above: with an empty error text, the second row would only compare
    // the bare "Syntax error: " prefix.
    EXPECT_NE(Regex("*(.*)").error(), "");
}

// A valid pattern says how many file names it matches, in red when none
// does, and marks the rows it does not match.
TEST_F(SampleImportDlgTest, TheStatusSaysHowManyFileNamesMatch)
{
    const struct
    {
        qv::vector<std::string> files;
        const char* pattern;
        std::string status;
        bool red;
        V unmatchedRows; // the "#" of each row marked
    } rows[] = {
        {files, "{name} {key} {velo}", "3 of 4 file names match", false, {"4"}},
        {{files[0], files[1]}, "{name} {key} {velo}", "All 2 file names match", false, {}},
        {{"/s/tone C2.wav"}, "{name} {key} {velo}", "The file name does not match the pattern", true, {"1"}},
        {{"/s/tone C2.wav"}, "{name} {key}", "The file name matches", false, {}},
        {files, "{name}_{key}", "No file name matches the pattern", true, {"1", "2", "3", "4"}},
    };
    for (const auto& r : rows) {
        SampleImportDlg dlg(r.files);
        dlg.patternBox()->setText(r.pattern);
        dlg.reparse();
        EXPECT_EQ(statusText(dlg), r.status) << r.pattern;
        const auto& blocks = dlg.statusLabel()->richText().blocks();
        ASSERT_EQ(blocks.size(), 1u);
        // A block may have no colour of its own, so that is checked before the channels are read.
        const bool red = blocks[0].color && blocks[0].color().red() == 170 && blocks[0].color().green() == 0;
        EXPECT_EQ(red, r.red) << r.status;
        // Collects the numbers from column 0 of the rows whose name column reads "(no match)",
        // which shows which rows are marked and not just how many.
        V unmatched;
        for (int row = 0; row < dlg.list()->rows(); ++row)
            if (dlg.list()->itemText(row, 2) == "(no match)")
                unmatched.push_back(dlg.list()->itemText(row, 0));
        EXPECT_EQ(unmatched, r.unmatchedRows) << r.pattern;
    }
}

TEST_F(SampleImportDlgTest, TheFieldMenuAppendsPlaceholdersAndThePreviewFollowsTheTimer)
{
    SampleImportDlg dlg(files);
    ASSERT_EQ(dlg.fieldMenu().items().size(), 3u);
    EXPECT_EQ(dlg.fieldMenu().items()[1]->command()->title(), "Root Key");
    EXPECT_EQ(dlg.fieldButton()->iconName(), "symbol:arrow-down");

    dlg.patternBox()->setText("{name} ");
    // Fires the menu command directly, without opening the menu. The placeholder goes after the
    // text already in the box, so the trailing blank set above remains as the separator.
    dlg.fieldMenu().items()[1]->command()->triggered();
    EXPECT_EQ(dlg.patternBox()->text(), "{name} {key}");

    // Typing restarts the 100 ms timer; the rows change only when it fires.
    dlg.reparseTimer().cancel();
    dlg.patternBox()->setText("{name} {key} {velocity}");
    dlg.reparse();
    // Sets the text through the native control, which starts the timer as typing does. The rows
    // must still show the result of the earlier explicit reparse.
    dlg.patternBox()->native()->setText("{key} {velo}");
    EXPECT_TRUE(dlg.reparseTimer().isRunning());
    EXPECT_EQ(valuesOf(dlg.list()->items[0]), (V{"Strings", "C2", "64"}));
    // Stops the pending run and calls the callback by hand, so the test needs neither a wait nor
    // an event loop.
    dlg.reparseTimer().cancel();
    dlg.reparseTimer().callback();
    // With a single blank in the pattern, the greedy key takes "Strings C2" and leaves "64" for
    // the velocity. The name is emptied because the new pattern has no such field.
    EXPECT_EQ(valuesOf(dlg.list()->items[0]), (V{"", "Strings C2", "64"}));
}

// The blocks share one stored history and depend on their order: each checks what the dialogs
// before it left in the profile.
TEST_F(SampleImportDlgTest, OkStoresThePatternAndComputesTheKeybankInfos)
{
    {
        SampleImportDlg dlg({files[0], files[1]});
        dlg.patternBox()->setText("{name} {key} {velo}");
        ASSERT_TRUE(dlg.done(ui::ResultOK));
        ASSERT_EQ(dlg.result.size(), 2u);
        // The fields are name, root key, lowest and highest velocity. C2 is 60 - 12 = 48, and the
        // limits 64 and 127 split the velocities into 1 to 64 and 65 to 127.
        EXPECT_EQ(dlg.result[0], (KeybankInfo{"Strings", 48, 1, 64}));
        EXPECT_EQ(dlg.result[1], (KeybankInfo{"Strings", 48, 65, 127}));
    }
    {
        // Skip: nothing computed, the history as it was.
        SampleImportDlg dlg(files);
        dlg.patternBox()->setText("{velo}_{name}");
        EXPECT_TRUE(dlg.done(ui::ResultCancel));
        EXPECT_TRUE(dlg.result.empty());
    }
    // Searching backwards from position 0 can only succeed at the start, so this tests for a
    // prefix: the accepted pattern is still the newest entry after the skipped dialog.
    EXPECT_EQ(CoreApp::instance()->readProfileString("HistoryCombo", "Entries", "").rfind("{name} {key} {velo}", 0),
              0u);
    EXPECT_EQ(CoreApp::instance()->readProfileString("HistoryCombo", "Entries", "").find("{velo}_{name}"),
              std::string::npos);
    {
        // OK with an invalid pattern: empty names, no root, no limit.
        SampleImportDlg dlg(files);
        dlg.patternBox()->setText("{name} {key");
        ASSERT_TRUE(dlg.done(ui::ResultOK));
        ASSERT_EQ(dlg.result.size(), 4u);
        for (const KeybankInfo& info : dlg.result)
            EXPECT_EQ(info, (KeybankInfo{"", -1, 1, -1}));
        // An accepted pattern is stored even if it is invalid. The "|" after it is the separator
        // between entries and shows that the entry ends there.
        EXPECT_EQ(CoreApp::instance()->readProfileString("HistoryCombo", "Entries", "").rfind("{name} {key|", 0),
                  0u);
    }
    {
        // The history keeps ten patterns, the newest first, and the next
        // dialog opens on the newest.
        for (int i = 0; i < 12; ++i) {
            // Each dialog is destroyed before the next one is built, so each starts from the
            // history its predecessor stored.
            SampleImportDlg dlg(files);
            dlg.patternBox()->setText("{name}" + std::to_string(i));
            dlg.done(ui::ResultOK);
        }
        SampleImportDlg dlg(files);
        EXPECT_EQ(dlg.patternBox()->text(), "{name}11");
        const std::string stored = CoreApp::instance()->readProfileString("HistoryCombo", "Entries", "");
        // Ten entries have nine separators between them.
        EXPECT_EQ(std::count(stored.begin(), stored.end(), '|'), 9) << stored;
    }
}

// Sends real key presses through the X server, so the path from keyboard to edit box, timer, rows
// and painted label is covered. Nothing advances unless tasks are pumped, hence the waits with a
// time limit.
TEST_F(SampleImportDlgTest, TypedPatternInARealWindow)
{
    // A harmless command that only finds out whether xdotool can be run at all.
    if (!pt::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    SampleImportDlg dlg(files);
    dlg.setWindowRect({40, 40, 700, 560});
    dlg.showModeless();
    GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(dlg));
    // The window must be mapped before it is given the focus, because X refuses the input focus to
    // a window that is not viewable.
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return gtk_widget_get_mapped(top); }, 5s));
    // Focus by the server's current time: an earlier test's program may have
    // moved the focus at a later time than this process's own stamps.
    ASSERT_TRUE(pt::xdotool({"windowfocus", "--sync", std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(top)))}));
    dlg.patternBox()->setText("");
    dlg.patternBox()->native()->setFocused();
    pt::pumpTasksUntil([&] { return dlg.patternBox()->text().empty(); }, 2s);

    ASSERT_TRUE(pt::xdotool({"type", "--delay", "20", "{name} {key"}));
    ASSERT_TRUE(pt::pumpTasksUntil([&] { return statusText(dlg) == "Syntax error: {} mismatch"; }, 8s))
        << dlg.patternBox()->text() << " / " << statusText(dlg);
    // The condition is never true, so this pumps for the full 300 ms and gives the label time to
    // repaint before the screenshot and the pixel check.
    pt::pumpTasksUntil([] { return false; }, 300ms);
    pt::screenshot(top, "sample-import-error");

    // Red ink inside the status label.
    const ui::Rect r = dlg.statusLabel()->rect();
    bool red = false;
    for (int y = int(r.y); y < int(r.y + r.height) && !red; ++y)
        for (int x = int(r.x); x < int(r.x + r.width) && !red; ++x) {
            const unsigned p = pt::pixelAt(top, x, y);
            // The channels are unpacked from 0xRRGGBB. The band of 150 to 190 around the expected
            // red of 170 tolerates small rendering differences, and one matching pixel is enough
            // since blended glyph edges may fall outside it.
            red = ((p >> 16) & 0xFF) >= 150 && ((p >> 16) & 0xFF) <= 190 && ((p >> 8) & 0xFF) < 30 && (p & 0xFF) < 30;
        }
    EXPECT_TRUE(red);

    // The pattern typed so far matches as many names before its last field
    // is typed: the wait is for what the whole pattern gives, velocities too.
    ASSERT_TRUE(pt::xdotool({"type", "--delay", "20", "} {velo}"}));
    ASSERT_TRUE(pt::pumpTasksUntil(
        [&] {
            return statusText(dlg) == "3 of 4 file names match" && dlg.list()->itemText(2, 2) == "Grand Piano" &&
                   dlg.list()->itemText(1, 4) == "127";
        },
        8s))
        << dlg.patternBox()->text() << " / " << dlg.list()->itemText(1, 4);
    EXPECT_EQ(dlg.list()->itemText(3, 2), "(no match)");
    EXPECT_EQ(dlg.list()->itemText(0, 3), "C2");
    EXPECT_EQ(dlg.list()->itemText(1, 4), "127");
    pt::pumpTasksUntil([] { return false; }, 300ms);
    pt::screenshot(top, "sample-import");
    dlg.endDialog(ui::ResultCancel);
    // Keeps pumping until the dialog has closed, while dlg is still alive, as it is destroyed at
    // the end of this scope.
    pt::pumpTasksUntil([&] { return dlg.isDismissed(); }, 3s);
}
