// The main window: its command table, menu bar, tool bar and status bar,
// its templates and filters, the start-up choice, the paste commands and
// the shared clipboards, its size and idle timer.
#include "app/AppDelegate.h"
#include "app/CommandIds.h"
#include "app/Ferrowin.h"
#include "app/StartupServices.h"
#include "audio/InstrumentFile.h"
#include "core/CoreApp.h"
#include "core/Startup.h"
#include "instrument/X7_Document.h"
#include "platform/AppShell.h"
#include "platform/NativeMenu.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "tests/app/FerrowinGolden.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/audio/FakeAudioBackend.h"
#include "ui/Button.h"
#include "ui/Command.h"
#include "ui/Menu.h"
#include "ui/RichLabel.h"
#include "ui/StatusBar.h"
#include "ui/ToolBar.h"
#include "ui/UIX.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::RecordingFerrowin;

namespace {

// The mnemonic form of the table ("&") from GTK's ("_").
std::string fromGtk(const std::string& label)
{
    // A single left-to-right pass, so "Li_ve Set" becomes "Li&ve Set" and "a__b" becomes "a_b".
    // The result can then be compared with titles as the program writes them.
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        // The doubled underscore has to be tried before the single one, or "__" would come out as
        // "&&". The extra step of i consumes the second character of the pair; the length test
        // keeps a label ending in "_" in range.
        if (label[i] == '_' && i + 1 < label.size() && label[i + 1] == '_') {
            out += '_';
            ++i;
        } else {
            out += label[i] == '_' ? '&' : label[i];
        }
    }
    return out;
}

// One row of the expected table, ending in a newline. Enabled, visible and checked states are not
// part of the text, so the tests check those separately.
std::string commandLine(int id, const ui::Command& c)
{
    return std::to_string(id) + "|" + c.title() + "|" + c.shortcut() + "|" + c.iconName() + "\n";
}

// Walks the numbers in ascending order, so the text does not depend on the order in which commands
// were registered. Numbers with a null command leave no row, and a command numbered above 199
// would go unnoticed here.
std::string commandTable(const ui::Window& w)
{
    std::string out;
    for (int id = 0; id <= 199; ++id)
        if (const ui::Command* c = w.command(id))
            out += commandLine(id, *c);
    return out;
}

// These start disabled while the shared clipboards are empty. Both the command table test and the
// paste test rely on this set, so a new paste command belongs here too.
const std::set<int> kPasteCommands{Cmd::PerfPaste, Cmd::WavePaste, Cmd::KeybankPaste, Cmd::ArpPaste, Cmd::CurvePaste,
    Cmd::LivePaste};

// What the menu shows as each of its menus opens: visible entries, indented
// by depth, the platform's own top-level menus left out.
std::string shownMenus(const ui::Menu& menu, bool barOnly)
{
    // Written with "&" because labels are looked up after fromGtk has converted them.
    static const std::set<std::string> ours{"&File", "&Edit", "&Setup", "&Help"};
    std::string out;
    // Depth of the entry whose submenu is being left out, or -1 when nothing is skipped.
    int skipDepth = -1;
    for (const ui::NativeMenuEntry& e : ui::NativeMenuEntries(menu, true)) {
        // The entries are a flat list in which a submenu's content follows its parent at a greater
        // depth. After a hidden entry at depth 1, entries at depth 2 and 3 are dropped until one
        // at depth 1 or 0 ends the skip.
        if (skipDepth >= 0 && e.depth > skipDepth)
            continue;
        skipDepth = -1;
        if (!e.visible) {
            skipDepth = e.depth;
            continue;
        }
        // A foreign title on the bar takes its whole menu with it: with skipDepth at 0, everything
        // deeper is passed over until the next title.
        if (barOnly && e.depth == 0 && !ours.count(fromGtk(e.label))) {
            skipDepth = 0;
            continue;
        }
        out += std::string(size_t(e.depth) * 2, ' ');
        out += e.separator ? "-" : fromGtk(e.label);
        if (!e.shortcut.empty())
            out += "\t" + e.shortcut;
        out += "\n";
    }
    return out;
}

// The entries at depth 0 of a submenu, as shownMenus prints them.
std::vector<std::string> shownEntries(const ui::Menu& menu)
{
    // No skipping of hidden submenus is needed here, since their content lies deeper than 0 and is
    // filtered out anyway.
    std::vector<std::string> out;
    for (const ui::NativeMenuEntry& e : ui::NativeMenuEntries(menu, true))
        if (e.depth == 0 && e.visible)
            out.push_back(e.separator ? "-" : fromGtk(e.label));
    return out;
}

using ferrotest::paneText;

} // namespace

// ---- Commands -------------------------------------------------------------------

TEST_F(FerrowinFixture, CommandTableIsTheWrittenOne)
{
    auto w = std::make_unique<Ferrowin>();
    EXPECT_EQ(commandTable(*w), golden::kCommands);
    int count = 0;
    for (int id = 0; id <= 199; ++id) {
        const ui::Command* c = w->command(id);
        if (!c)
            continue;
        ++count;
        EXPECT_TRUE(c->isVisible()) << id;
        EXPECT_FALSE(c->isCheckable()) << id;
        EXPECT_FALSE(c->isChecked()) << id;
        // Paste waits for a clipboard, Product Page for an address (none
        // is configured).
        EXPECT_EQ(c->isEnabled(), !kPasteCommands.count(id) && id != Cmd::ProductPage) << id;
    }
    // Together with the loop's null check this fixes how many of the 200 numbers are in use;
    // adding a command means changing both this count and the golden table.
    EXPECT_EQ(count, 126);
    ASSERT_NE(w->command(Cmd::New), nullptr) << "registered although in no menu";
    // Samples the bank commands for performances and waveforms alike: the user bank, LIB1 reached
    // through moveTo with 2, and LIB8. Their titles are bare bank names without a mnemonic.
    const std::pair<int, const char*> banks[] = {
        {Cmd::PerfMoveToUser, "USER"}, {Cmd::WaveMoveToUser, "USER"}, {Cmd::moveTo(Cmd::PerfMoveToUser, 2), "LIB1"},
        {Cmd::moveTo(Cmd::WaveMoveToUser, 2), "LIB1"}, {Cmd::PerfMoveToLib8, "LIB8"}, {Cmd::WaveMoveToLib8, "LIB8"}};
    for (const auto& [id, name] : banks)
        EXPECT_EQ(w->command(id)->title(), name) << id;

    // Numbers without a command stay without one, whatever is asked of them.
    for (const int id : std::initializer_list<int>{0, 5, 11, Cmd::PerfInfo, Cmd::WaveInfo, Cmd::KeybankInfo,
        Cmd::ArpInfo, Cmd::CurveInfo, Cmd::LiveInfo, Cmd::About, Cmd::LiveContextMenu, Cmd::PerfContextMenu,
        Cmd::CurveContextMenu, Cmd::ArpContextMenu, Cmd::WaveContextMenu, Cmd::KeybankContextMenu, 198, 199}) {
        EXPECT_EQ(w->command(id), nullptr) << id;
    }
    for (int id = 0; id <= 199; ++id) {
        if (w->command(id))
            continue;
        // Disabling, hiding and enabling an unused number must be tolerated and must not create a
        // command as a side effect.
        w->enableCommand(id, false);
        w->showCommand(id, false);
        w->enableCommand(id, true);
        EXPECT_EQ(w->command(id), nullptr) << id;
    }
    // The registered commands must keep their titles, shortcuts and icons after those calls on
    // unused numbers.
    EXPECT_EQ(commandTable(*w), golden::kCommands);
}

// ---- Menus ------------------------------------------------------------------------

TEST_F(FerrowinFixture, MenuBarShowsTheWrittenMenus)
{
    auto w = std::make_unique<Ferrowin>();
    // The window is only constructed here, not started, so the menu is filled explicitly before
    // any entry or menu member is read.
    w->populateMenu();
    ASSERT_NE(ui::NativeMenuWidget(*w->menu()), nullptr);
    EXPECT_EQ(shownMenus(*w->menu(), true), golden::kMenuBar);

    // No menu, the platform's included, starts or ends with a separator or
    // shows two in a row.
    const auto entries = ui::NativeMenuEntries(*w->menu(), true);
    std::vector<std::vector<bool>> levels; // separators shown per open menu
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        // Depth 0 holds the titles of the bar, which have no separators to check.
        if (!e.visible || e.depth == 0)
            continue;
        std::vector<bool> shown;
        // Collect the run of siblings of this menu once, at its first entry.
        if (i > 0 && entries[i - 1].depth >= e.depth)
            continue;
        // Scans on until the depth falls below this menu's own, passing over deeper entries, which
        // form runs of their own. For depths 0, 1, 1, 2, 2, 1, 0 the run begun at index 1 gathers
        // indices 1, 2 and 5, and the one begun at index 3 gathers 3 and 4.
        for (size_t j = i; j < entries.size() && entries[j].depth >= e.depth; ++j)
            if (entries[j].depth == e.depth && entries[j].visible)
                shown.push_back(entries[j].separator);
        levels.push_back(shown);
    }
    // Without this, an empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(levels.empty());
    for (const auto& menu : levels) {
        // Must stop the test, since front and back are undefined on an empty vector.
        ASSERT_FALSE(menu.empty());
        EXPECT_FALSE(menu.front());
        EXPECT_FALSE(menu.back());
        // Starts at the second entry to compare each with the one before it; a menu with one entry
        // has no pair.
        for (size_t k = 1; k < menu.size(); ++k)
            EXPECT_FALSE(menu[k] && menu[k - 1]);
    }

    const std::pair<ui::Menu*, const char*> members[] = {
        {w->m_new_menu, "&New"},        {w->m_library_menu, "&Library"}, {w->m_wave_menu, "&Waveform"},
        {w->m_keybank_menu, "&Keybank"}, {w->m_arp_menu, "&Arpeggio"},   {w->m_curve_menu, "&Curve"},
        {w->m_perf_menu, "&Performance"}, {w->m_live_menu, "Li&ve Set"},
    };
    for (const auto& [menu, title] : members) {
        ASSERT_NE(menu, nullptr) << title;
        EXPECT_EQ(menu->title(), title);
    }
    // The submenu entries are separate commands held by the window, one per menu, yet all carry
    // the same title.
    for (ui::Command* moveTo : {w->m_wave_move_to, w->m_arp_move_to, w->m_curve_move_to, w->m_perf_move_to,
                                w->m_live_move_to}) {
        ASSERT_NE(moveTo, nullptr);
        EXPECT_EQ(moveTo->title(), "Move &to");
    }
}

// Separators are worked out from what is visible at each opening, and a command's enabled state
// reaches all its menu entries. The waveform menu serves as the example.
TEST_F(FerrowinFixture, SeparatorsCollapseAsCommandsHideAndOneCommandGreysEveryEntry)
{
    auto w = std::make_unique<Ferrowin>();
    w->populateMenu();
    // These two commands form a group of their own in the waveform menu. Hiding both must also
    // drop one of the separators around them, taking the menu from 17 entries to 14.
    w->showCommand(64, false);
    w->showCommand(65, false);
    EXPECT_EQ(shownEntries(*w->m_wave_menu),
              (std::vector<std::string>{"&New Waveform", "&Rename", "-", "&Copy", "&Paste", "&Delete", "-", "Move &to",
                                        "-", "&Merge Waveforms", "-", "Import &Waveforms...",
                                        "Import Single &Cycle Waveforms...", "Export Waveforms..."}));
    // Move to is hidden through its own command object instead of by number. It stands alone
    // between two separators, so one of them goes as well and 12 entries remain.
    w->m_wave_move_to->setVisible(false);
    EXPECT_EQ(shownEntries(*w->m_wave_menu),
              (std::vector<std::string>{"&New Waveform", "&Rename", "-", "&Copy", "&Paste", "&Delete", "-",
                                        "&Merge Waveforms", "-", "Import &Waveforms...",
                                        "Import Single &Cycle Waveforms...", "Export Waveforms..."}));
    w->showCommand(64, true);
    w->showCommand(65, true);
    w->m_wave_move_to->setVisible(true);
    EXPECT_EQ(shownEntries(*w->m_wave_menu).size(), 17u) << "the separators come back at the next opening";

    // One command backs two menu entries, so a single call has to grey both.
    w->enableCommand(83, false);
    // Counted so that the test cannot pass merely because no label matched.
    int entries = 0;
    for (const ui::NativeMenuEntry& e : ui::NativeMenuEntries(*w->menu(), false))
        if (fromGtk(e.label) == "Import &Waveforms...") {
            ++entries;
            EXPECT_FALSE(e.sensitive);
        }
    EXPECT_EQ(entries, 2) << "in File and in Waveform";
}

// ---- Templates and filters -----------------------------------------------------------

TEST_F(FerrowinFixture, TemplatesAndFilters)
{
    auto w = std::make_unique<Ferrowin>();
    struct Row
    {
        int id;
        const char* description;
        const char* extension;
        const char* name;
        const char* icon;
    };
    // The order matters, as rows are compared with templates by position. Position and id differ:
    // 4 is not used, so the fourth row has id 5. The MODX rows share the icons of the Zodover
    // ones.
    const Row rows[] = {
        {1, "Zodover User Files", "X7U", "ZodoverUser", "X7U.png"},
        {2, "Zodover Library Files", "X7L", "ZodoverLib", "X7L.png"},
        {3, "Zodover Backup Files", "X7A", "ZodoverBackup", "X7A.png"},
        {5, "MODX User Files", "X8U", "MODX User", "X7U.png"},
        {6, "MODX Library Files", "X8L", "MODX Lib", "X7L.png"},
        {7, "MODX Backup Files", "X8A", "MODX Backup", "X7A.png"},
    };
    // Has to hold before the loop indexes templates with the positions of rows.
    ASSERT_EQ(w->templates.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const DocTemplate& t = w->templates[i];
        EXPECT_EQ(t.id, rows[i].id);
        EXPECT_EQ(t.description, rows[i].description);
        EXPECT_EQ(t.extensions, qv::vector<std::string>{rows[i].extension}) << t.id;
        EXPECT_EQ(t.name, rows[i].name);
        EXPECT_EQ(t.icon, rows[i].icon);
    }
    // Compared as literal text, so the order of the filters and of the patterns inside each one
    // counts: the first lists user files first, the second backup files.
    EXPECT_EQ(w->filters, (qv::vector<std::string>{"All Files (*.X7U;*.X7L;*.X7A;*.X8U;*.X8L;*.X8A)",
                                                   "Zodover Files (*.X7A;*.X7L;*.X7U)",
                                                   "MODX Files (*.X8A;*.X8L;*.X8U)", "Backup Files (*.X7A;*.X8A)",
                                                   "User and Library Files (*.X7U;*.X7L;*.X8U;*.X8L)"}));
    ASSERT_NE(w->getDocTemplate("/tmp/a.x8a"), nullptr);
    // The lower-case "x8a" must find the template whose extension is written "X8A".
    EXPECT_EQ(w->getDocTemplate("/tmp/a.x8a")->id, 7);
    EXPECT_EQ(w->getDocTemplate("/tmp/a.Y2U"), nullptr) << "no template for other file kinds";
}

// ---- Start-up --------------------------------------------------------------------------

TEST_F(FerrowinFixture, StartupOptionChoosesTheFirstDocument)
{
    struct Case
    {
        int onStart;
        int type;
        const char* name;
    };
    // Options 1 to 4 each select a kind of new document. Values outside that range, such as 7 and
    // -1, fall back to a Zodover backup, and so does 0 here, because the fresh home has no recent
    // file to open.
    const Case cases[] = {{1, 1, "ZodoverUser"},   {2, 3, "ZodoverBackup"}, {3, 5, "MODX User"}, {4, 7, "MODX Backup"},
                          {0, 3, "ZodoverBackup"}, {7, 3, "ZodoverBackup"}, {-1, 3, "ZodoverBackup"}};
    for (const Case& c : cases) {
        // Set before the window exists, so the option is in place whenever start-up reads it.
        delegate()->m_on_start = c.onStart;
        auto w = std::make_unique<Ferrowin>();
        w->onStartup();
        EXPECT_EQ(w->docTemplateId, c.type) << c.onStart;
        // A new document has no file yet; its path holds the bare template name, which is also the
        // window title.
        EXPECT_EQ(w->filePath, c.name) << c.onStart;
        EXPECT_EQ(w->windowTitle(), c.name) << c.onStart;
        EXPECT_NE(w->document(), nullptr);
    }
}

TEST_F(FerrowinFixture, StartupOpensTheRecentFileOrTheFileGiven)
{
    // The two files have different names and waveforms; the tests tell them apart by path.
    const std::string recent = ferrotest::makeUserFile(home().path() / "Recent.X7U", {"Kick", "Snare"});
    const std::string given = ferrotest::makeUserFile(home().path() / "Given.X7U", {"Snare"});
    {
        // This window only records the file and is destroyed at the end of the block. The next
        // window therefore has to find the entry in what was kept outside the first one.
        auto w = std::make_unique<Ferrowin>();
        w->addToMru(recent);
    }
    delegate()->m_on_start = 0;
    {
        auto w = std::make_unique<Ferrowin>();
        w->onStartup();
        // Opening goes on after onStartup returns, so events are pumped until loading has ended
        // and the path is the expected one. Ten seconds without that fails the test.
        ASSERT_TRUE(ferrotest::pumpUntil([&] { return !w->isLoading() && w->filePath == recent; }, 10s))
            << w->filePath;
        EXPECT_EQ(w->docTemplateId, 1);
    }
    // Replaces the program's arguments for the rest of this test, so that startup finds a file
    // name among them.
    ferrotest::ScopedArgs args({"ferrowin", given});
    // The file given must win over each option, including 0, for which a recent file is also
    // available by now.
    for (int onStart : {0, 1, 2, 3, 4}) {
        delegate()->m_on_start = onStart;
        auto w = std::make_unique<Ferrowin>();
        // Goes through startup, unlike the cases above that call onStartup directly, because the
        // arguments have to be taken into account.
        w->startup();
        ASSERT_TRUE(ferrotest::pumpUntil([&] { return !w->isLoading() && w->filePath == given; }, 10s))
            << onStart << " " << w->filePath;
        EXPECT_EQ(w->docTemplateId, 1);
    }
}

// ---- Clipboards and Paste ------------------------------------------------------------

TEST_F(FerrowinFixture, PasteCommandsFollowTheSharedClipboards)
{
    {
        // The clipboards are static members shared by all windows, so this starting state also
        // depends on earlier tests having left them empty.
        auto w = std::make_unique<Ferrowin>();
        for (int id : kPasteCommands)
            EXPECT_FALSE(w->command(id)->isEnabled()) << id;
    }
    XS_Wave a, b;
    ASSERT_TRUE(Ferrowin::m_wave_clipboard.toClipboard("1.0.0", {&a, &b}));
    // Remembered now, so that the last check can tell whether the file on disk is really gone.
    const std::string file = Ferrowin::m_wave_clipboard.archive.tempFileName();
    EXPECT_TRUE(std::filesystem::exists(file));
    {
        // A window built after the copy must pick up the clipboard state by itself; nothing here
        // notifies it.
        auto w = std::make_unique<Ferrowin>();
        EXPECT_TRUE(w->command(Cmd::WavePaste)->isEnabled());
        for (int id : kPasteCommands) {
            if (id != Cmd::WavePaste) {
                EXPECT_FALSE(w->command(id)->isEnabled()) << id;
            }
        }
    }
    // The clipboard as the process found it.
    Ferrowin::m_wave_clipboard.archive.deleteTemp();
    // The count is reset apart from the file. Left as it was, it would outlive this test with the
    // static clipboard and could affect windows of later tests.
    Ferrowin::m_wave_clipboard.count = 0;
    EXPECT_FALSE(std::filesystem::exists(file));
}

// ---- Status bar ------------------------------------------------------------------------

TEST_F(FerrowinFixture, StatusPaneNamesTheOutput)
{
    // Declared before the windows so that it outlives them.
    testsupport::FakeAudioBackend audio;
    struct Case
    {
        std::vector<pa::HostApi> apis;
        int index;
        const char* device;
        const char* text;
    };
    // With one host API the pane says just "Output: "; with two, the name of the chosen one comes
    // first, so index 1 of OSS and ALSA gives "ALSA Output: Null Out".
    const Case cases[] = {
        {{{8, "ALSA", 0, -1}}, 0, "Null Out", "Output: Null Out"},
        {{{7, "OSS", 0, -1}, {8, "ALSA", 0, -1}}, 1, "Null Out", "ALSA Output: Null Out"},
        // No name chosen: the host API's default device, which the output
        // opens; none without one.
        {{{8, "ALSA", 0, -1}}, 0, "", "Output: Default"},
        {{{8, "ALSA", -1, -1}}, 0, "", "Output: "},
        {{{8, "ALSA", 3, -1}, {7, "OSS", 2, -1}}, 1, "", "OSS Output: OSS Out"},
        {{{7, "OSS", 0, -1}, {8, "ALSA", 0, -1}}, 1, "", "ALSA Output: "},
    };
    for (const Case& c : cases) {
        // The backend and the settings are changed before the window is built, since its pane is
        // read straight after construction.
        audio.apis = c.apis;
        delegate()->m_audio_settings.apiIndex = c.index;
        delegate()->m_audio_settings.deviceName = c.device;
        auto w = std::make_unique<Ferrowin>();
        ASSERT_NE(w->statusBar, nullptr);
        EXPECT_EQ(paneText(*w->statusBar, 1), c.text);
        EXPECT_EQ(w->statusBar->readyPane, w->statusBar->panes.at(0));
    }
    // The backend and settings still hold the last case here, two host APIs with ALSA chosen and
    // no device name, so the pane begins as "ALSA Output: ".
    auto w = std::make_unique<Ferrowin>();
    delegate()->m_audio_settings.apiIndex = 0;
    delegate()->m_audio_settings.deviceName = "USB Out";
    // Changing the settings alone leaves the old text standing; the pane follows once the change
    // is announced.
    EXPECT_EQ(paneText(*w->statusBar, 1), "ALSA Output: ");
    delegate()->m_audio_changed();
    EXPECT_EQ(paneText(*w->statusBar, 1), "OSS Output: USB Out");
}

// ---- Window --------------------------------------------------------------------------

TEST_F(FerrowinFixture, DefaultSizeGrowsWithTheScaleAndAStoredOneReplacesIt)
{
    // Must exist before the window is created, as the scale applies to new windows.
    ferrotest::ScopedScale scale(1);
    {
        auto w = std::make_unique<RecordingFerrowin>();
        ASSERT_FLOAT_EQ(w->scaleUIX(), 1.0f);
        w->showWindow(true);
        ASSERT_TRUE(ferrotest::pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
        EXPECT_EQ(w->clientSize(), (ui::Size{1165, 880}));
        // The recording window counts idle calls and still passes them on to the real handler.
        EXPECT_GE(w->idles, 1) << "at once";
        EXPECT_TRUE(ferrotest::pumpUntil([&] { return w->idles >= 2; }, 3s)) << "then every 250 ms";
        w->setWindowRect({50, 40, 900, 700});
        // The condition is never true, so this simply pumps events for 200 ms and lets the new
        // geometry arrive before the window closes.
        ferrotest::pumpUntil([] { return false; }, 200ms);
        // The window deletes itself on closing, so the helper gives up ownership and waits until
        // it has left the list of windows. The next block needs that close to be complete.
        ferrotest::closeWindow(w);
    }
    {
        // Not shown: the stored geometry must already be in place after construction.
        auto w = std::make_unique<RecordingFerrowin>();
        EXPECT_NE(w->windowRect().width, 1165) << "the stored geometry wins";
        EXPECT_NE(w->windowRect().height, 880);
    }
}

TEST_F(FerrowinFixture, DefaultSizeAtTwiceTheScale)
{
    ferrotest::ScopedScale scale(2);
    auto w = std::make_unique<RecordingFerrowin>();
    ASSERT_FLOAT_EQ(w->scaleUIX(), 2.0f);
    w->showWindow(true);
    ASSERT_TRUE(ferrotest::pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
    // Twice 1165 by 880 units is more than the screen holds: the window
    // takes the screen's work area whole instead of reaching past it.
    const ui::Rect area = GetWorkspaceRect(w->windowId());
    // These two make sure the case is a real one: 2 × 1165 = 2330 and 2 × 880 = 1760 must both
    // exceed the work area, or the limit would not be put to use.
    ASSERT_LT(area.width, 2330.0f);
    ASSERT_LT(area.height, 1760.0f);
    // Position and size must both match the work area.
    EXPECT_EQ(w->windowRect(), area);
}
