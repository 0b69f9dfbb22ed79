// History combos keep the committed texts in the settings, most recent
// first; the file chooser adds the browse prompt.
#include "tests/ui/HeadlessNatives.h"
#include "tests/ui/WidgetFixture.h"

#include "core/CoreApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/FilePrompts.h"
#include "ui/HistoryCombo.h"
#include "ui/StringListView.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace widgettest;
using namespace std::chrono_literals;

namespace {

// Drives the history combo and the file chooser against real settings kept in a temporary folder.
// SetUp redirects the settings folder, starts the base fixture, then installs a clock of its own;
// TearDown takes these back in reverse. A test writes the raw bar-separated text with store(),
// acts through the widget, and compares what stored() or readHistory() gives. The headless
// controls are a member, so they are in place before SetUp runs and stay until after TearDown.
class HistoryComboTest : public WidgetFixture
{
protected:
    uitest::HeadlessNatives headless;
    void SetUp() override
    {
        // Settings of their own: nothing stored by an earlier run.
        configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        WidgetFixture::SetUp();
        // Every reading moves the time on by 100 ms, so intervals do not depend on the speed of
        // the machine. The function holds this fixture's pointer and has to be replaced before the
        // fixture ends.
        oldClock = ui::WindowPrivate::setClock([this] { return tick += 100ms; });
        // A key of its own for each test: the settings outlive the application.
        key = std::string("Test.") + testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        ui::WindowPrivate::setClock(std::move(oldClock));
        WidgetFixture::TearDown();
        // The variable goes back only after the base fixture has shut down, so settings written
        // during shutdown still land in the temporary folder.
        configHome.reset();
    }
    std::string stored() const { return app->readProfileString("HistoryCombo", key, "<none>"); }
    void store(const std::string& value) { app->writeProfileString("HistoryCombo", key, value); }

    // Declared before configHome, so the folder outlives the redirection to it when members are
    // destroyed.
    testsupport::TempDir config;
    std::optional<testsupport::ScopedEnv> configHome;
    ui::WindowPrivate::Clock::time_point tick{};
    std::function<ui::WindowPrivate::Clock::time_point()> oldClock;
    std::string key;
};

} // namespace

TEST_F(HistoryComboTest, SetItemMovesTheTextToTheHeadAndKeepsTheMaximum)
{
    struct Case
    {
        const char* before;
        int maxCount;
        const char* item;
        const char* after;
    };
    // A maximum of 3 pushes "c" out, while 0 sets no limit. Matching is case-sensitive, so "A"
    // joins "a". Moving "b" out of "a||b" keeps the empty entry, hence the bar at the end of
    // "b|a|".
    const Case cases[] = {
        {"b|a|c", 16, "a", "a|b|c"},
        {"a|b|c", 3, "d", "d|a|b"},
        {"a|b|c", 0, "d", "d|a|b|c"},
        {"a|b", 16, "A", "A|a|b"},
        {"a|b", 16, "", "a|b"},
        {"a||b", 16, "b", "b|a|"},
    };
    for (const Case& c : cases) {
        ui::HistoryCombo combo(*window);
        combo.setText("old");
        combo.setupHistory(key, c.maxCount, {});
        // Written after setupHistory, so setItem has to work from the settings as they are now.
        // This also replaces what the previous case left under the same key.
        store(c.before);
        combo.setItem(c.item);
        EXPECT_EQ(stored(), c.after) << c.before << " + " << c.item;
        // An empty item changes neither the history nor the text.
        EXPECT_EQ(combo.text(), *c.item ? c.item : "old");
    }
}

TEST_F(HistoryComboTest, ReadingSplitsAtEveryBarAndFallsBackToTheDefaults)
{
    ui::HistoryCombo combo(*window);
    EXPECT_TRUE(combo.readHistory({"x"}).empty()); // no key yet
    combo.setItem("free");
    EXPECT_EQ(combo.text(), "free");
    EXPECT_EQ(stored(), "<none>");

    combo.setupHistory(key, 16, {"x", "y"});
    EXPECT_TRUE(combo.arrowButton()->isVisible());
    EXPECT_EQ(combo.readHistory({"x", "y"}), (qv::vector<std::string>{"x", "y"}));
    // The defaults do not count as a first item: with nothing stored, the typed text stays.
    combo.setFirstItem();
    EXPECT_EQ(combo.text(), "free");
    // The drop-down shows the defaults until something is stored, whatever is typed.
    combo.arrowButton()->clicked();
    EXPECT_EQ(combo.completer().list()->items, (qv::vector<std::string>{"x", "y"}));
    combo.completer().showWindow(false);
    combo.setItem("z");
    EXPECT_EQ(stored(), "z");
    // The argument does not filter the list, and one stored entry is enough to displace the
    // defaults.
    combo.showCompleter("something else");
    EXPECT_EQ(combo.completer().list()->items, (qv::vector<std::string>{"z"}));

    store("a||b");
    EXPECT_EQ(combo.readHistory({}), (qv::vector<std::string>{"a", "", "b"}));
    // A stored empty text is an empty history; only a missing key brings the defaults.
    store("");
    EXPECT_TRUE(combo.readHistory({"x"}).empty());
    store("q|r");
    combo.setFirstItem();
    EXPECT_EQ(combo.text(), "q");
}

TEST_F(HistoryComboTest, FileChooserTakesAChosenPathAndIgnoresACancel)
{
    std::string answer;
    std::vector<std::string> asked;
    FilePanels panels;
    panels.open = [&](WindowId, std::string_view title, const std::string&, std::string_view filter) {
        asked.push_back(std::string(title) + "/" + std::string(filter));
        return answer;
    };
    // The panel function refers to this test's locals, so the old panels must return before they
    // go.
    FilePanels old = SetFilePanels(std::move(panels));
    {
        ui::FileChooser chooser("/tmp/start.syx", "Pick", "SysEx files (*.syx)|*.syx", key, *window);
        EXPECT_EQ(chooser.text(), "/tmp/start.syx");
        EXPECT_EQ(stored(), "/tmp/start.syx");
        EXPECT_EQ(chooser.maxCount(), 10);
        ASSERT_NE(chooser.browseButton(), nullptr);

        // An empty answer is how the panel reports a cancel.
        answer = "";
        chooser.browseButton()->clicked();
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(chooser.text(), "/tmp/start.syx");
        EXPECT_EQ(stored(), "/tmp/start.syx");

        answer = "/tmp/other.syx";
        chooser.browseButton()->clicked();
        EXPECT_EQ(chooser.text(), "/tmp/other.syx");
        EXPECT_EQ(chooser.native()->native()->selection(), (std::pair<int, int>{0, -1}));
        EXPECT_EQ(stored(), "/tmp/other.syx|/tmp/start.syx");
        // Twelve more paths on top of the two stored make 14, cut to the chooser's maximum of 10.
        for (int i = 0; i < 12; ++i)
            chooser.setItem("/p" + std::to_string(i));
        EXPECT_EQ(chooser.readHistory({}).size(), 10u);
    }
    SetFilePanels(std::move(old));
}
