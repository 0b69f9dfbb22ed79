// The main window's set-up and help commands and the lists' context menus,
// and the preferences dialog, in real windows under Xvfb: what the dialog
// copies to the delegate, its look, the shortcut texts lent while a context
// menu is open (never live keys), the order of the audio and MIDI set-up,
// and the manual and product page handed to the desktop without a shell.
#include "app/AppDelegate.h"
#include "app/CommandTable.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/PatchListView.h"
#include "app/PreferencesDlg.h"
#include "audio/AudioOut.h"
#include "core/OSServices.h"
#include "editor/AudioMidiSetupDlg.h"
#include "midi/MidiDevice.h"
#include "platform/NativeMenu.h"
#include "platform/ResourcePath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FerrowinGolden.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/PerfTestSupport.h"
#include "tests/audio/FakeAudioBackend.h"
#include "tests/support/EventLimit.h"
#include "tests/support/FakeMidiBackend.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/PixelScreenshot.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "ui/Button.h"
#include "ui/ColorButton.h"
#include "ui/Dialog.h"
#include "ui/Command.h"
#include "ui/GroupWidget.h"
#include "ui/Label.h"
#include "ui/Menu.h"
#include "ui/NComposite.h"
#include "ui/RichLabel.h"
#include "ui/StatusBar.h"
#include "ui/ValueCombo.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;
using ferrotest::xdotool;
using perftest::ScriptedBoxes;

namespace {

namespace fs = std::filesystem;

// Alpha is fixed at 255 for each colour built here, so two of them differ only where their red,
// green or blue differ.
Color rgb(int r, int g, int b)
{
    Color c;
    c.setRgb(r, g, b).setAlpha(255);
    return c;
}

using ferrotest::xidOf;

// The running modal dialog of type T, once it is mapped; else null.
template <class T>
T* runningDialog()
{
    Application* app = Application::instance();
    // With no Application yet there is no dialog either, so a poll may call this at any time.
    const WindowId id = app ? app->activeDialogId() : nullptr;
    // A dialog of another class gives null here just as no dialog does, so a poll waiting for one
    // type simply goes on waiting.
    auto* dialog = id ? dynamic_cast<T*>(ui::Window::getWindow(id)) : nullptr;
    GtkWindow* top = dialog ? GtkWindowOf(dialog->windowId()) : nullptr;
    // A dialog can be the active one before its window is on the screen. Callers read its sizes
    // and pixels and send it keys, so it counts only once mapped.
    return top && gtk_widget_get_mapped(GTK_WIDGET(top)) ? dialog : nullptr;
}

// Calls `step` from the GUI thread's loop (also inside nested loops) until it
// returns true or the time is up.
void whileRunning(std::function<bool()> step, std::chrono::seconds limit = 30s)
{
    // The deadline is fixed when the poll is set up, not at its first call, so time spent before
    // the dialog or menu opens counts too.
    const auto until = std::chrono::steady_clock::now() + limit;
    // The closure owns `step`, but the steps passed in below capture the test's locals by
    // reference. The poll therefore has to end before those locals go out of scope.
    apptest::pollOnGuiThread([step = std::move(step), until] {
        // `step` is tried before the clock is read, so it gets at least one call even when the
        // loop was held up past the deadline.
        return step() || std::chrono::steady_clock::now() > until;
    });
}

// The GtkMenu shown as a pop-up right now, or null.
GtkWidget* poppedUpMenu()
{
    GtkWidget* found = nullptr;
    // GTK hands over the list but not references to the windows in it: the list is freed below,
    // the widgets are not.
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !found; l = l->next) {
        GtkWidget* top = GTK_WIDGET(l->data);
        // GTK puts a pop-up GtkMenu inside a top-level window of its own, as that window's single
        // child, so the menu is found through the child and not among the top-levels themselves.
        GtkWidget* child = GTK_IS_BIN(top) ? gtk_bin_get_child(GTK_BIN(top)) : nullptr;
        // Menus that are built but closed have such a window too. Being mapped is what tells the
        // open one apart.
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
            found = child;
    }
    g_list_free(tops);
    return found;
}

// The accelerator text each entry of the menu shows, as GTK writes it on the
// screen, by label (GTK's mnemonic form).
std::map<std::string, std::string> shownShortcuts(const ui::Menu& menu)
{
    // Entries are keyed by label, so if two entries carry the same label the later one wins.
    std::map<std::string, std::string> out;
    GtkWidget* native = ui::NativeMenuWidget(menu);
    GList* items = native ? gtk_container_get_children(GTK_CONTAINER(native)) : nullptr;
    for (GList* l = items; l; l = l->next) {
        // A separator has no accelerator label as its child and is skipped, so it leaves no entry
        // in the result.
        GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
        if (!child || !GTK_IS_ACCEL_LABEL(child))
            continue;
        guint key = 0;
        GdkModifierType mods = GdkModifierType(0);
        // This reads the key set on the label for display, which is separate from the accelerators
        // that a window acts on. That is why a text can be seen here while the window has no such
        // key.
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &mods);
        // An entry without a key is still put in the result, with an empty text. Callers can thus
        // tell "no shortcut shown" from "no such entry".
        gchar* text = key ? gtk_accelerator_get_label(key, mods) : nullptr;
        out[gtk_label_get_label(GTK_LABEL(child))] = text ? text : "";
        g_free(text);
    }
    g_list_free(items);
    return out;
}

// Writes one line for each registered id from 0 to 199, as id, title, shortcut and icon name
// parted by bars. Compared with the golden text, it shows a shortcut left behind on whichever
// command it was lent to.
std::string commandTable(const ui::Window& w)
{
    std::string out;
    for (int id = 0; id <= 199; ++id)
        if (const ui::Command* c = w.command(id))
            out += std::to_string(id) + "|" + c->title() + "|" + c->shortcut() + "|" + c->iconName() + "\n";
    return out;
}

using ferrotest::paneText;

// The values the preferences dialog edits, with the two colours it must not.
struct Prefs
{
    int onStart;
    bool ctrlReset;
    uint8_t colorize;
    Color color1, color2, color3;
    // All six members are compared, so a dialog that changed color2 or color3 would fail the same
    // check as one that lost an edited value.
    bool operator==(const Prefs&) const = default;
};

// Takes a copy of the delegate's values, so what it returns does not follow later changes.
Prefs prefsOf(const AppDelegate& d)
{
    const DependencyOptions& o = d.m_dependency_options;
    return {d.m_on_start, d.m_ctrl_reset, o.colorize, o.color1, o.color2, o.color3};
}

void setPrefs(AppDelegate& d, const Prefs& p)
{
    d.m_on_start = p.onStart;
    d.m_ctrl_reset = p.ctrlReset;
    // The values are assigned by position: the order has to stay that of the DependencyOptions
    // members, with the three colours in sequence.
    d.m_dependency_options = {p.colorize, p.color1, p.color2, p.color3};
}

// Lets a failed comparison print both sets of values. The cast to int is needed because a uint8_t
// would be written as a character, and 0 or 1 would be unreadable.
std::ostream& operator<<(std::ostream& os, const Prefs& p)
{
    return os << p.onStart << " " << p.ctrlReset << " " << int(p.colorize) << " " << p.color1.toHtml() << " "
              << p.color2.toHtml() << " " << p.color3.toHtml();
}

// The start value 7 is deliberately none of the combo's items, whose values run from 0 to 4. The
// three colours all differ, so mixing them up would show.
const Prefs kStored{7, false, 0, rgb(10, 20, 30), rgb(1, 2, 3), rgb(4, 5, 6)};

} // namespace

// ---- Preferences -----------------------------------------------------------------------

TEST_F(FerrowinFixture, PreferencesCopyTheFourValuesOnOkOnly)
{
    struct Case
    {
        int result;
        bool touch; // choose 3, flip both boxes, pick another colour
        Prefs expected;
    };
    // Colours 2 and 3 are taken over from kStored: the dialog has no control for them, so OK has
    // to leave them as they were.
    const Prefs changed{3, true, 1, rgb(200, 100, 0), kStored.color2, kStored.color3};
    // The first case proves that OK alone does not force 7 into the list. The last three make the
    // same edits as the second and differ only in the result, so they show that the result decides
    // whether anything is stored.
    const Case cases[] = {
        {ui::ResultOK, false, kStored}, // 7 is outside the list and stays 7
        {ui::ResultOK, true, changed},
        {ui::ResultCancel, true, kStored},
        {ui::ResultNo, true, kStored},
        {0, true, kStored},
    };
    for (const Case& c : cases) {
        // The delegate is shared by all passes and the second case changes it, so each pass starts
        // by putting the stored values back. This must precede the dialog, whose controls are
        // checked against them straight after it is built.
        setPrefs(*delegate(), kStored);
        // The dialog is built but not run. Its controls are set directly and done() is called as a
        // button would, so no event loop takes part.
        PreferencesDlg dialog(nullptr);
        EXPECT_EQ(dialog.startCombo()->value(), 7) << "handed to the combo unchanged";
        EXPECT_FALSE(dialog.resetBox()->isChecked());
        EXPECT_FALSE(dialog.colorizeBox()->isChecked());
        EXPECT_EQ(dialog.childColor()->color(), kStored.color1);
        if (c.touch) {
            dialog.startCombo()->setValue(3, "");
            dialog.resetBox()->setChecked(true);
            dialog.colorizeBox()->setChecked(true);
            dialog.childColor()->setColor(rgb(200, 100, 0));
        }
        EXPECT_TRUE(dialog.done(c.result)) << "always closes";
        EXPECT_EQ(prefsOf(*delegate()), c.expected) << c.result << " " << c.touch;
    }
}

// onSetupCommand(178) returns only when the dialog has closed, so the whole visit is scripted
// beforehand as a poll that works inside the dialog's own loop. Each poll does one stage: read the
// dialog and click the combo, point at an item and click it, then press Return.
TEST_F(FerrowinFixture, PreferencesOpenedBy178ShowTheirControlsAndStoreTheChosenItem)
{
    // The widths expected below, 260 for the combo and 58 for the colour button, hold for a scale
    // of 1.
    ferrotest::ScopedScale scale(1);
    // The start value is 2 and the test picks 3, so the final check cannot pass by the value
    // having stayed as it was.
    setPrefs(*delegate(), {2, true, 1, rgb(0, 0, 204), rgb(0, 0, 160), rgb(127, 0, 127)});
    auto w = std::make_unique<Ferrowin>();

    // The stage says what the next poll has to wait for. After the run it also tells how far the
    // script came, which is why it is checked for Closing.
    enum Stage { Open, MenuShown, Picked, Closing } stage = Open;
    // After the dialog has closed this is compared with null only, as proof that it ran, and not
    // followed.
    PreferencesDlg* seen = nullptr;
    std::vector<std::string> labels, groups;
    std::vector<std::pair<std::string, float>> widths;
    std::vector<std::string> items;
    std::string comboItem;
    bool ok = false, cancel = false, drawn = false;
    whileRunning([&] {
        switch (stage) {
        case Open: {
            PreferencesDlg* d = runningDialog<PreferencesDlg>();
            if (!d)
                return false;
            seen = d;
            for (ui::Widget* widget : d->widgets()) {
                if (!widget->isVisible())
                    continue;
                if (dynamic_cast<ui::Label*>(widget))
                    labels.push_back(widget->text());
                if (auto* g = dynamic_cast<ui::GroupWidget*>(widget))
                    groups.push_back(g->title());
                // Only the texts of the check boxes are of interest. Their width is entered as 0
                // so that they can share one ordered list with the two controls whose width is
                // checked.
                if (auto* b = dynamic_cast<ui::CheckBox*>(widget))
                    widths.emplace_back(b->text(), 0);
            }
            widths.emplace_back("combo", d->startCombo()->rect().width);
            widths.emplace_back(d->childColor()->title(), d->childColor()->rect().width);
            items.assign(d->startCombo()->items().begin(), d->startCombo()->items().end());
            ok = d->getButton(ui::ResultOK) != nullptr;
            cancel = d->getButton(ui::ResultCancel) != nullptr;
            GtkWidget* view = ContentViewOf(*d);
            // The condition is never true, so this just runs the event loop for 300 ms and gives
            // the dialog time to draw before its pixels are read.
            pumpUntil([] { return false; }, 300ms);
            // A null pixbuf means that the window could not be read. `drawn` then stays false and
            // the check after the run reports it.
            if (GdkPixbuf* pix = gdk_pixbuf_get_from_window(gtk_widget_get_window(view), 0, 0,
                                                            gtk_widget_get_allocated_width(view),
                                                            gtk_widget_get_allocated_height(view))) {
                drawn = true;
                testsupport::saveScreenshot(pix, "preferences-dialog");
                g_object_unref(pix);
            }
            // Open the drop-down with a click on the combo.
            xdotool({"windowfocus", "--sync", xidOf(GTK_WIDGET(GtkWindowOf(d->windowId())))});
            const ui::Rect r = d->startCombo()->rect();
            // xdotool needs screen coordinates, so the middle of the combo is converted from the
            // widget's own.
            const ui::Point p = d->startCombo()->toScreen(ui::Point{r.width / 2, r.height / 2});
            // The click comes from a process that is not waited for: this step must return so that
            // the loop can handle the click and open the menu. The pause of 0.2 s lets the
            // pointer's arrival be handled before the button goes down.
            testsupport::startDetached(
                {"xdotool", "mousemove", std::to_string(int(p.x)), std::to_string(int(p.y)), "sleep", "0.2", "click", "1"});
            stage = MenuShown;
            return false;
        }
        case MenuShown: {
            GtkWidget* menu = poppedUpMenu();
            if (!menu)
                return false;
            // Point at item 3, wait until the menu shows it selected, click.
            GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
            // The index counts from zero, so 3 is the fourth entry, "Create new MODX User File".
            GtkWidget* item = GTK_WIDGET(g_list_nth_data(children, 3));
            g_list_free(children);
            if (!item)
                return false;
            GtkAllocation a;
            gtk_widget_get_allocation(item, &a);
            gint ox = 0, oy = 0;
            // The item's allocation lies within the menu. Adding the origin of the menu's window
            // turns the item's middle into the screen position that xdotool wants.
            gdk_window_get_origin(gtk_widget_get_window(menu), &ox, &oy);
            xdotool({"mousemove", std::to_string(ox + a.x + a.width / 2), std::to_string(oy + a.y + a.height / 2)});
            // Until the menu has taken note of the pointer, the poll comes back here and moves it
            // again. A click sent too early could pick another entry or none.
            if (gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) != item)
                return false;
            xdotool({"click", "1"});
            stage = Picked;
            return false;
        }
        case Picked: {
            PreferencesDlg* d = runningDialog<PreferencesDlg>();
            // All three have to hold before Return is sent. With the drop-down still open the key
            // would go to the menu instead of the dialog.
            if (!d || poppedUpMenu() || d->startCombo()->value() != 3)
                return false;
            comboItem = d->startCombo()->itemText(3);
            xdotool({"windowfocus", "--sync", xidOf(GTK_WIDGET(GtkWindowOf(d->windowId())))});
            // The dialog is left by the keyboard, not by endDialog(), so the check of the stored
            // value also covers that Return acts as OK.
            xdotool({"key", "Return"});
            stage = Closing;
            return true;
        }
        case Closing:
            return true;
        }
        return true;
    });
    // Runs the dialog modally. The poll above does its work while this call is still on the stack.
    w->onSetupCommand(178);
    ASSERT_NE(seen, nullptr) << "the dialog ran";
    EXPECT_EQ(stage, Closing) << "the drop-down and the click on its fourth item";
    // The labels are expected in the order of the dialog's widgets, and both group titles appear
    // here as well as in the list of groups.
    EXPECT_EQ(labels, (std::vector<std::string>{"General", "When the Application starts:", "Dependency Options",
                                                "Item is a Child (is used by other Items)"}));
    EXPECT_EQ(groups, (std::vector<std::string>{"General", "Dependency Options"}));
    EXPECT_EQ(widths, (std::vector<std::pair<std::string, float>>{{"Reset Controllers on Waveform change", 0},
                                                                   {"Enable Dependency Coloring", 0},
                                                                   {"combo", 260},
                                                                   {"Child Color", 58}}));
    EXPECT_EQ(items, (std::vector<std::string>{"Open last loaded file", "Create new Zodover User File",
                                               "Create new Zodover Backup File", "Create new MODX User File",
                                               "Create new MODX Backup File"}));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(drawn) << "the dialog's window could not be read back";
    EXPECT_EQ(comboItem, "Create new MODX User File");
    EXPECT_EQ(delegate()->m_on_start, 3) << "Return is OK";
    // The colour was not touched, yet OK writes it back too: it has to come through the colour
    // button unchanged.
    EXPECT_EQ(delegate()->m_dependency_options.color1, rgb(0, 0, 204));
    // Never shown: deleted here (closing it would leave it in the list of
    // main windows).
    w.reset();
}

// Follows accepted values from the dialog through the delegate to the file on disk. It uses an
// Application of its own in a home of its own, because the delegate has to be shut down for this.
TEST(PreferencesAtQuit, AcceptedValuesReachTheSettingsFile)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    ferrotest::FreshHome home;
    {
        Application app;
        app.installDelegate(std::make_unique<AppDelegate>());
        AppDelegate* d = TheAppDelegate();
        setPrefs(*d, kStored);
        {
            // The inner block ends the dialog before the shutdown, so what is written can come
            // only from what done() copied to the delegate.
            PreferencesDlg dialog(nullptr);
            dialog.startCombo()->setValue(4, "");
            dialog.resetBox()->setChecked(true);
            dialog.childColor()->setColor(rgb(0x12, 0x34, 0x56));
            dialog.done(ui::ResultOK);
        }
        // The file is looked for only after this call and after the Application has gone.
        d->appShutdown();
    }
    std::string text;
    // The search goes by file name through the whole new home, so the test does not depend on
    // which folder holds the settings.
    for (const auto& e : fs::recursive_directory_iterator(home.path()))
        if (e.path().filename() == "config.txt") {
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
    ASSERT_FALSE(text.empty()) << "the settings file was written";
    // A colour is stored as one number with red in the lowest byte: red 0x12, green 0x34, blue
    // 0x56 gives 0x563412, or 5649426. "Colorize" stays 0 because that box was not ticked, and
    // colours 2 and 3 come from kStored.
    for (const char* line : {"\"OnStart\": 4,", "\"CtrlReset\": 1,", "\"Colorize\": 0,", "\"Color1\": 5649426," /* 0x563412 */,
                             "\"Color2\": 197121," /* 0x030201 */, "\"Color3\": 394500," /* 0x060504 */})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// ---- Context menus ---------------------------------------------------------------------

TEST_F(FerrowinFixture, ContextMenuShowsTheListKeysWhileOpenAndBindsNone)
{
    auto w = std::make_unique<Ferrowin>();
    w->showView(1);
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
    ASSERT_NE(w->m_perf_menu, nullptr);
    // This one native menu is watched while it is open and read again after it has closed, so the
    // lent texts are seen to come and go on the same entries.
    GtkWidget* native = ui::NativeMenuWidget(*w->m_perf_menu);
    ASSERT_NE(native, nullptr);

    std::map<std::string, std::string> during;
    std::vector<const ui::Command*> keysDuring;
    bool open = false;
    // The poll is set up before the command, since the command returns only after the menu has
    // closed. Everything to be known about the open menu is collected here.
    whileRunning([&] {
        if (!gtk_widget_get_mapped(native))
            return false;
        open = true;
        during = shownShortcuts(*w->m_perf_menu);
        // Asks the window what each key would run, apart from what the menu displays. A null
        // answer means that the key is not bound.
        for (const char* key : {"Ctrl+C", "Ctrl+V", "Delete"})
            keysDuring.push_back(ui::WindowAcceleratorCommand(*w->menu(), key));
        xdotool({"key", "Escape"});
        if (gtk_widget_get_mapped(native))
            gtk_menu_popdown(GTK_MENU(native)); // Escape lost on a loaded server
        return true;
    });
    // The list has the focus as it asks for its menu.
    w->perfList->native()->setFocused();
    // Pops up the Performance menu and stays in it until the poll above closes it.
    w->onSetupCommand(193);
    // The bar was brought up to date as the menu closed, the texts still
    // lent: they must not have become keys.
    std::vector<const ui::Command*> keysAfter;
    for (const char* key : {"Ctrl+C", "Ctrl+V", "Delete"})
        keysAfter.push_back(ui::WindowAcceleratorCommand(*w->menu(), key));
    // This has to stop the test when it fails: with no menu opened, keysDuring would be empty and
    // the loop over it would pass without checking anything.
    ASSERT_TRUE(open) << "the Performance menu popped up";
    EXPECT_EQ(during["_Copy"], "Ctrl+C");
    EXPECT_EQ(during["_Paste"], "Ctrl+V");
    EXPECT_EQ(during["_Delete"], "Delete");
    for (const ui::Command* c : keysDuring)
        EXPECT_EQ(c, nullptr) << "a lent text binds no key";
    for (const ui::Command* c : keysAfter)
        EXPECT_EQ(c, nullptr) << "a lent text binds no key";

    // Closed: the same entries, as the Edit menu shows them (the bar does not
    // build them again when it opens), show none, and the command table is
    // the registered one.
    pumpUntil([] { return false; }, 50ms);
    const auto after = shownShortcuts(*w->m_perf_menu);
    for (const char* label : {"_Copy", "_Paste", "_Delete"}) {
        // The entry must exist before at() is called, which throws for a missing label. It also
        // keeps an absent entry from passing as one with an empty text.
        ASSERT_TRUE(after.count(label)) << label;
        EXPECT_EQ(after.at(label), "") << label;
    }
    EXPECT_EQ(commandTable(*w), golden::kCommands);
    for (const char* key : {"Ctrl+C", "Ctrl+V", "Delete"})
        EXPECT_EQ(ui::WindowAcceleratorCommand(*w->menu(), key), nullptr) << key;
    ferrotest::closeWindow(w);
}

namespace {

// Records each command it receives with the shortcut text its command shows
// at that moment.
class ShortcutRecordingFerrowin : public Ferrowin
{
public:
    // Holds the id and the shortcut text in the order of arrival. The text is copied at that
    // moment, because it is taken back once the menu command ends.
    std::vector<std::pair<int, std::string>> received;
    // The base class is not called, so no command sent through here has its usual effect. The
    // entry is recorded before the throw and is there to check even though the copy "fails".
    void onCommand(int id) override
    {
        const ui::Command* c = command(id);
        received.emplace_back(id, c ? c->shortcut() : "?");
        if (id == Cmd::KeybankCopy)
            throw std::runtime_error("copy failed");
    }
};

} // namespace

// The hard case for lending the texts: the chosen command runs while they are lent and leaves by
// an exception. They still have to be taken back on that way out, or the commands would keep
// shortcuts that were never registered.
TEST_F(FerrowinFixture, CommandChosenInAContextMenuRunsWithTheTextsLentAndTheyComeBackOnFailure)
{
    auto w = std::make_unique<ShortcutRecordingFerrowin>();
    w->showView(1);
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
    GtkWidget* native = ui::NativeMenuWidget(*w->m_keybank_menu);
    ASSERT_NE(native, nullptr);
    // The same command object is read again after the failure, so this checks the registered
    // command itself and not a copy.
    const ui::Command* copy = w->command(Cmd::KeybankCopy);
    whileRunning([&] {
        if (!gtk_widget_get_mapped(native))
            return false;
        // Chooses the entry from inside the menu's own loop, as a user would while it is open.
        ferrotest::activateMenuItem(native, "_Copy");
        return true;
    });
    w->keybankList->native()->setFocused();
    // The exception thrown in onCommand() has to come out of the set-up command: neither the menu
    // nor the code that lends the texts may swallow it.
    EXPECT_THROW(w->onSetupCommand(197), std::runtime_error);
    EXPECT_EQ(w->received, (std::vector<std::pair<int, std::string>>{{Cmd::KeybankCopy, "Ctrl+C"}}))
        << "run inside the menu command, the texts still lent";
    EXPECT_EQ(copy->shortcut(), "");
    EXPECT_EQ(w->command(Cmd::KeybankPaste)->shortcut(), "");
    EXPECT_EQ(w->command(Cmd::KeybankDelete)->shortcut(), "");
    // The three checks above name the lent shortcuts; this one shows that no other command was
    // altered either.
    EXPECT_EQ(commandTable(*w), golden::kCommands);
    ferrotest::closeWindow(w);
}

// ---- Audio and MIDI set-up -------------------------------------------------------------

namespace {

// A synthesizer that writes its stops and starts into a shared log.
class LoggingSynth : public SynthDevice
{
public:
    // Only a reference to the log is kept, so the log has to outlive the synthesizer. The test
    // declares it outside the block that holds the Application.
    explicit LoggingSynth(std::vector<std::string>& log) : m_log(log) {}
    void startSynth() override { m_log.push_back("start synth"); }
    bool stopSynth() override
    {
        m_log.push_back("stop synth");
        return true;
    }
    // The audio methods do nothing: this device is there for the order of its stops and starts,
    // not for sound.
    void prepareSource(Rate, int) override {}
    void getNextBlock(AudioBufferRef<double>) override {}

private:
    std::vector<std::string>& m_log;
};

// The program's delegate with a device of the test (its ports on the fake
// MIDI backend) and the logging synthesizer, not started.
class SetupDelegate : public AppDelegate
{
public:
    SetupDelegate(std::vector<std::string>& log)
    {
        auto device = std::make_unique<testsupport::FakeMidiDevice>();
        // The two names match the source and destination that the test adds to the fake MIDI
        // backend, so the device's ports can be found there.
        device->mainInPort().name = "In A";
        device->mainOutPort().name = "Out A";
        // The MIDI device goes straight into the member, while setDevice() below installs the
        // synthesizer. These are two different devices of the same delegate.
        m_device = std::move(device);
        setDevice(std::make_unique<LoggingSynth>(log));
    }
};

} // namespace

// The dialog is ended once with Cancel and once with OK, and one log collects what the
// synthesizer, the dialog and the change signal did. The order must be the same both times; what
// differs is the settings, the device opened and whether the MIDI ports are open afterwards.
TEST(FerrowinAudioSetup, SynthStopsAroundTheDialogAndTheOutputReopensWhateverTheAnswer)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    struct Case
    {
        int result;
        const char* device; // picked in the dialog before it ends
        Audio::Settings expected;
        bool portsOpen;
    };
    // Both cases pick "null" in the dialog. After Cancel the settings must still be those set
    // before it, with "OSS Out" and 1024; after OK they are the dialog's, with "null" and 512.
    const Case cases[] = {
        {ui::ResultCancel, "null", {1, "OSS Out", 1024, true}, false},
        {ui::ResultOK, "null", {0, "null", 512, false}, true},
    };
    for (const Case& c : cases) {
        ferrotest::FreshHome home;
        // The fakes are declared before the Application and so outlive it: the window, the
        // delegate and the device are destroyed while their backends still exist.
        testsupport::FakeAudioBackend audio;
        audio.devices.push_back({"null", 0, 0, 2, 44100.0});
        testsupport::ScopedMidiBackend<testsupport::FakeMidiBackend> midi;
        midi->addSource("In A");
        midi->addDestination("Out A");
        // Called after the source and the destination were added, so that the ports are there when
        // it looks for them.
        InitMidiPorts();
        std::vector<std::string> log;
        {
            Application app;
            app.installDelegate(std::make_unique<SetupDelegate>(log));
            AppDelegate* d = TheAppDelegate();
            d->m_audio_settings = {1, "OSS Out", 1024, true};
            // The previous source is kept and put back at the end, because the mixer belongs to
            // this case's delegate and dies with it.
            IAudioSource* oldSource = AudioOut::setAudioSource(&d->m_mixer);
            auto w = std::make_unique<Ferrowin>();
            ASSERT_EQ(w->device(), d->MidiApp::device());
            EXPECT_EQ(paneText(*w->statusBar, 1), "OSS Output: OSS Out");
            int opensBefore = 0;
            // Records how many times the output was opened since the dialog ended, and the last
            // call made to the backend. "changed after 1 open start" thus means that the output
            // was already open again and started when the signal came. The connection ends with
            // its scope, before the log does.
            qv::scoped_connection changed = d->m_audio_changed.connect([&] {
                log.push_back("changed after " + std::to_string(audio.openCount - opensBefore) + " open " +
                              (audio.calls.empty() ? "" : audio.calls.back()));
            });
            whileRunning([&] {
                AudioMidiSetupDlg* dialog = runningDialog<AudioMidiSetupDlg>();
                if (!dialog)
                    return false;
                log.push_back("dialog");
                // The API is chosen first, so that the device is then looked up among the names
                // the combo offers for that API.
                if (dialog->apiCombo)
                    dialog->apiCombo->setValue(0, "");
                const auto& names = dialog->deviceCombo->items();
                const auto it = std::find(names.begin(), names.end(), c.device);
                // A device's value is its position in the list. A name that is not offered gives
                // -1, which makes the checks of the settings fail instead of picking some other
                // device.
                dialog->deviceCombo->setValue(it == names.end() ? -1 : int(it - names.begin()), "");
                // Taken just before the dialog ends, so anything opened earlier is left out of the
                // count in the log.
                opensBefore = audio.openCount;
                dialog->endDialog(c.result);
                return true;
            });
            w->onSetupCommand(180);
            const Audio::Settings& s = d->m_audio_settings;
            EXPECT_EQ(s.apiIndex, c.expected.apiIndex) << c.result;
            EXPECT_EQ(s.deviceName, c.expected.deviceName) << c.result;
            EXPECT_EQ(s.bufferSize, c.expected.bufferSize) << c.result;
            EXPECT_EQ(s.exclusive, c.expected.exclusive) << c.result;
            const std::string opened = c.result == ui::ResultOK ? "open 4" : "open 2";
            // The synthesizer has to be silent before the dialog appears and may start again only
            // once the output is open.
            EXPECT_EQ(log, (std::vector<std::string>{"stop synth", "dialog", "changed after 1 open start",
                                                     "start synth"}))
                << c.result;
            // The output must have been opened on the expected device exactly once in the whole
            // case: the backend is new for each case and records every call from the start.
            EXPECT_EQ(std::count(audio.calls.begin(), audio.calls.end(), opened), 1) << c.result;
            EXPECT_EQ(AudioOut::isOpen(), true);
            EXPECT_EQ(paneText(*w->statusBar, 1), c.result == ui::ResultOK ? "ALSA Output: null" : "OSS Output: OSS Out")
                << "the status pane was rewritten";
            EXPECT_EQ(!midi->portNames().empty(), c.portsOpen) << "ports open again on OK only";
            // The order matters: the output is closed before its source is taken away, and both
            // are done before the delegate that owns the mixer is destroyed.
            AudioOut::close();
            AudioOut::setAudioSource(oldSource);
            w.reset();
            // The device's ports are closed while the fake MIDI backend is still in place.
            d->MidiApp::device()->closePorts();
            bool written = false;
            // Looked for while the Application still lives, since the settings are written only
            // when it quits.
            for (const auto& e : fs::recursive_directory_iterator(home.path()))
                written |= e.path().filename() == "config.txt";
            EXPECT_FALSE(written) << "nothing is stored before quit";
        }
    }
}

// ---- Help ------------------------------------------------------------------------------

TEST_F(FerrowinFixture, ManualMissingFromTheResourcesIsNotFound)
{
    ScriptedBoxes boxes;
    // An existing but empty folder, so the manual is what is missing and not the resource folder.
    testsupport::TempDir empty;
    SetResourceFolder(empty.path().string());
    std::vector<std::vector<std::string>> launched;
    // Instead of starting a program, the launcher notes the arguments it was given. It refers to a
    // local of the test, so it is taken out again before the test ends.
    qv::set_launcher([&](const std::vector<std::string>& argv, bool) { launched.push_back(argv); });
    auto w = std::make_unique<Ferrowin>();
    w->onSetupCommand(184);
    qv::set_launcher({});
    SetResourceFolder("");
    EXPECT_EQ(boxes.asked, (std::vector<std::string>{"File not found!\n\n"}));
    EXPECT_TRUE(launched.empty());
}

// F1 in the window hands the manual built with the program to the opener, found where the
// program looks for its resources; without a desktop opener that works it
// says so and where the manual is. No product page address is configured,
// so Product Page is disabled rather than doing nothing.
TEST_F(FerrowinFixture, F1OpensTheManualShippedWithTheProgram)
{
    ScriptedBoxes boxes;
    // The resources are looked for beside the built program, not beside this test.
    const fs::path resources = fs::path(FERROWIN_PROGRAM).parent_path() / "resources";
    SetResourceFolder(resources.string());
    std::vector<std::vector<std::string>> launched;
    qv::set_launcher([&](const std::vector<std::string>& argv, bool) { launched.push_back(argv); });
    ferrotest::ScopedScale scale(1);
    auto w = std::make_unique<Ferrowin>();
    w->showView(1);
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
    GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(*w));
    const std::string xid = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(top)));
    xdotool({"windowfocus", "--sync", xid});
    // A key sent before the window counts itself active might not reach its commands, so this
    // waits for up to 3 s.
    pumpUntil([&] { return w->isWindowActivated(); }, 3s);
    xdotool({"key", "--window", xid, "F1"});
    // A message box ends the wait as well, so a failure shows at once with its text instead of
    // after the full 5 s.
    const bool opened = pumpUntil([&] { return !launched.empty() || !boxes.asked.empty(); }, 5s);
    // From here on nothing stands in for the launcher, so the second half of the test goes through
    // the desktop's opener found on PATH.
    qv::set_launcher({});
    SetResourceFolder("");
    ASSERT_TRUE(opened) << "F1 did nothing";
    EXPECT_TRUE(boxes.asked.empty()) << boxes.asked.front();
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_FALSE(launched[0].empty());
    // The manual is the last argument, whatever program comes before it.
    EXPECT_EQ(launched[0].back(), (resources / "Ferrowin.pdf").string());

    // The desktop's own opener on a PATH that holds none, or one that fails:
    // F1 says that the manual could not be opened, where it lies and why.
    gchar* found = g_find_program_in_path("xdotool");
    ASSERT_NE(found, nullptr);
    const fs::path xdotoolPath = found;
    g_free(found);
    testsupport::TempDir bins;
    const fs::path none = bins.path() / "none", failing = bins.path() / "failing";
    // PATH is replaced as a whole below, so xdotool would no longer be found by the test itself.
    // Each folder gets a link to it and, in this loop, nothing else.
    for (const fs::path& folder : {none, failing}) {
        fs::create_directories(folder);
        fs::create_symlink(xdotoolPath, folder / "xdotool");
    }
    {
        std::ofstream script(failing / "xdg-open");
        // The interpreter is given by its full path, so the script runs even though PATH holds
        // only this folder. It always ends with status 3, a failure.
        script << "#!/bin/sh\nexit 3\n";
    }
    // The inner block has closed the file by now: a script that is still open for writing cannot
    // be run.
    fs::permissions(failing / "xdg-open", fs::perms::owner_all);
    const std::string manual = (resources / "Ferrowin.pdf").string();
    const struct
    {
        const char* name;
        fs::path path;
        std::string message;
    } openers[] = {
        {"no opener", none, "No desktop opener (xdg-open) is installed"},
        {"an opener that fails", failing, "The desktop opener (xdg-open) could not open it"},
    };
    SetResourceFolder(resources.string());
    for (const auto& opener : openers) {
        SCOPED_TRACE(opener.name);
        // PATH is put back at the end of each pass, so the second opener is tried from the
        // original environment too.
        const testsupport::ScopedEnv path("PATH", opener.path.string());
        // The wait below ends as soon as any message is there, so one left from the pass before
        // would end it at once.
        boxes.asked.clear();
        xdotool({"windowfocus", "--sync", xid});
        pumpUntil([&] { return w->isWindowActivated(); }, 3s);
        xdotool({"key", "--window", xid, "F1"});
        ASSERT_TRUE(pumpUntil([&] { return !boxes.asked.empty(); }, 5s)) << "F1 said nothing";
        EXPECT_EQ(boxes.asked, (std::vector<std::string>{"The manual could not be opened\n\n" + manual + "\n\n" +
                                                         opener.message}));
    }
    SetResourceFolder("");

    ASSERT_NE(w->command(Cmd::ProductPage), nullptr);
    EXPECT_FALSE(w->command(Cmd::ProductPage)->isEnabled());
    ferrotest::closeWindow(w);
}

// The program as installed: F1 in its window hands the manual that ships in
// the resources beside it to the desktop (a recording xdg-open first on
// PATH), as one argument.
TEST(FerrowinHelp, F1OpensTheManualShippedBesideTheProgram)
{
    if (!testsupport::ensureDisplay())
        GTEST_SKIP() << "no display";
    // A command without any effect, used only to find out whether xdotool can be run at all.
    if (!xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    ferrotest::FreshHome home;
    const fs::path bin = home.path() / "bin";
    const fs::path record = home.path() / "args.txt";
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "xdg-open");
        // Writes each argument on a line of its own. A path split into several arguments would
        // therefore give several lines, and the comparison at the end would fail.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The recording folder goes in front, so its xdg-open is found before one installed on the
    // system, while all other programs are still found.
    const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    // g_environ_setenv() takes over the list it is given and returns the one to use from now on,
    // so there is only one list to free.
    gchar** env = g_environ_setenv(g_get_environ(), "PATH", path.c_str(), TRUE);
    gchar* argv[] = {const_cast<gchar*>(FERROWIN_PROGRAM), nullptr};
    GPid pid = 0;
    // The child is left unreaped on purpose: the test waits for it itself below, and its process
    // id stays valid until then.
    ASSERT_TRUE(g_spawn_async(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr));
    g_strfreev(env);

    // Its main window on a new backup file (the splash has the same name
    // and goes: the window is looked up again before each key).
    const auto findWindow = [&] {
        std::string found;
        gchar* out = nullptr;
        const std::string command =
            "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^ZodoverBackup$'";
        if (g_spawn_command_line_sync(command.c_str(), &out, nullptr, nullptr, nullptr) && out) {
            std::istringstream lines(out);
            // xdotool prints one window id per line. If there are several, the last one is taken;
            // if there is none, the result stays empty and the caller tries again.
            for (std::string line; std::getline(lines, line);)
                if (!line.empty())
                    found = line;
        }
        g_free(out);
        return found;
    };
    std::string window;
    std::string manual;
    // F1 again only when one went unanswered.
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (manual.empty() && std::chrono::steady_clock::now() < deadline) {
        window = findWindow();
        // Focusing and pressing F1 are one xdotool command, so the key follows as soon as the
        // focus has moved.
        if (!window.empty())
            xdotool({"windowfocus", "--sync", window, "key", "F1"});
        // Reads the record until it holds something. A missing file reads as empty. Without a
        // window the next look comes after 500 ms; after a key the program gets up to 5 s to
        // answer before another F1 is sent.
        pumpUntil(
            [&] {
                std::ifstream in(record);
                manual.assign(std::istreambuf_iterator<char>(in), {});
                return !manual.empty();
            },
            window.empty() ? 500ms : 5s);
    }
    // The record may have been read while the script was still writing. After this pause it is
    // read once more, so that further arguments are seen too.
    pumpUntil([] { return false; }, 500ms);
    {
        std::ifstream in(record);
        manual.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The program is ended before anything is asserted, so a failing check does not leave it
    // running. If it does not go within 30 s of the request, it is killed and then waited for.
    kill(pid, SIGTERM);
    int status = 0;
    if (!pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    g_spawn_close_pid(pid);

    ASSERT_FALSE(window.empty()) << "the program showed its window";
    const fs::path shipped = fs::path(FERROWIN_PROGRAM).parent_path() / "resources" / "Ferrowin.pdf";
    // Just one line may be there: a second argument, or a second launch, would add to it.
    EXPECT_EQ(manual, shipped.string() + "\n") << "one argument: the manual beside the program";
    std::ifstream in(shipped, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    const std::string pdf((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-") << "the manual is a PDF document";
    EXPECT_NE(pdf.find("/Title (Ferrowin User Guide)"), std::string::npos);
    EXPECT_EQ(pdf.find("/Count 1\n"), std::string::npos) << "the guide runs over more than one page";
}

// The program has no product page of its own: Help > Product Page is off,
// and 190 hands nothing to the desktop.
TEST_F(FerrowinFixture, ProductPageIsOffWhileNoAddressIsSet)
{
    // The fixture's Application has no address, and the rest of the test rests on that.
    ASSERT_TRUE(app().productPage().empty());
    const std::string file = ferrotest::makeUserFile(home().path() / "Help.X7U", {"Kick"});
    auto w = ferrotest::showFileWindow(file);
    ASSERT_NE(w, nullptr);
    pumpUntil([] { return false; }, 300ms);
    GtkWidget* bar = ui::NativeMenuWidget(*w->menu());
    GtkWidget* help = bar ? ferrotest::menuItemLabeled(bar, "_Help") : nullptr;
    ASSERT_NE(help, nullptr);
    // The entry is looked up in the native menu, so the test sees the greyed entry as the user
    // does and not just the state of the command.
    GtkWidget* item = ferrotest::menuItemLabeled(gtk_menu_item_get_submenu(GTK_MENU_ITEM(help)), "_Product Page");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(w->command(Cmd::ProductPage)->isEnabled());
    EXPECT_FALSE(gtk_widget_get_sensitive(item));
    std::vector<std::vector<std::string>> launched;
    qv::set_launcher([&](const std::vector<std::string>& argv, bool) { launched.push_back(argv); });
    // Calls the handler directly, past the disabled entry. Even then nothing may reach the
    // launcher.
    w->onSetupCommand(190);
    qv::set_launcher({});
    EXPECT_TRUE(launched.empty());
    ferrotest::closeWindow(w);
}

// Goes the whole way of the context menu: the command is posted as the list posts it, the menu
// opens with the lent text, its Copy runs, and Paste becomes available. Unlike the recording
// window above, this one carries out the copy.
TEST_F(FerrowinFixture, CopyInTheKeybankContextMenuCopiesTheSelectedKeybanksAndEnablesPaste)
{
    const std::string file = ferrotest::makeUserFile(home().path() / "Drums.X7U", {"Kick"});
    ASSERT_FALSE(file.empty());
    // The clipboard is static and so shared by all windows of the process. It has to be empty
    // here, or the count of 1 below would prove nothing.
    ASSERT_EQ(Ferrowin::m_keybank_clipboard.count, 0);
    auto w = std::make_unique<Ferrowin>();
    w->showView(1);
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
    w->openDocument(file);
    // Loading goes on in the event loop. Both conditions are needed: not loading is also true
    // before it has begun, and the path shows that this file has arrived.
    ASSERT_TRUE(pumpUntil([&] { return !w->isLoading() && w->filePath == file; }, 10s));
    ASSERT_NE(w->keybankList, nullptr);
    KeybankListView& keybanks = *w->keybankList->native();
    ASSERT_TRUE(pumpUntil([&] { return keybanks.rows() >= 1; }, 5s));
    keybanks.setCurSel(0, {});
    ASSERT_EQ(keybanks.selectedKeybanksCount(), 1);
    EXPECT_FALSE(w->command(Cmd::KeybankPaste)->isEnabled());

    GtkWidget* native = ui::NativeMenuWidget(*w->m_keybank_menu);
    ASSERT_NE(native, nullptr);
    std::string lent;
    whileRunning([&] {
        if (!gtk_widget_get_mapped(native))
            return false;
        // Read before the entry is activated, since the text is lent only while the menu command
        // runs.
        lent = shownShortcuts(*w->m_keybank_menu)["_Copy"];
        ferrotest::activateMenuItem(native, "_Copy");
        return true;
    });
    // As the keybank list posts it for its context menu, having taken the
    // focus.
    keybanks.setFocused();
    // Posting returns at once, unlike the direct calls in the tests above. The menu opens, and the
    // poll chooses from it, while pumpUntil() below runs the loop.
    app().postCommand(*w, Cmd::KeybankContextMenu);
    const bool copied = pumpUntil([] { return Ferrowin::m_keybank_clipboard.count == 1; }, 10s);
    EXPECT_TRUE(copied) << "the selected keybank is on the clipboard";
    EXPECT_EQ(lent, "Ctrl+C");
    EXPECT_TRUE(w->command(Cmd::KeybankPaste)->isEnabled());
    EXPECT_EQ(w->command(Cmd::KeybankCopy)->shortcut(), "");
    // The clipboard as the process found it.
    Ferrowin::m_keybank_clipboard.archive.deleteTemp();
    Ferrowin::m_keybank_clipboard.count = 0;
    ferrotest::closeWindow(w);
}

// ---- The set-up group ------------------------------------------------------------------

// Every number the command table gives the set-up group, posted to a main
// window on a file as the menus, keys and lists post it, is carried out:
// its dialog runs, its menu pops up or its page goes to the desktop. A
// number the set-up handler has no case for would do nothing.
TEST(FerrowinSetupGroup, EveryNumberOfTheGroupIsCarriedOutInTheWindow)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    // The fake audio and MIDI backends stand outside the Application's block because the audio
    // set-up uses them, and because the output is closed only after that block.
    testsupport::FakeAudioBackend audio;
    audio.devices.push_back({"null", 0, 0, 2, 44100.0});
    testsupport::ScopedMidiBackend<testsupport::FakeMidiBackend> midi;
    InitMidiPorts();
    ferrotest::FreshHome home;
    {
        Application app;
        app.installDelegate(std::make_unique<AppDelegate>());
        // Unlike in the fixture, an address is set here, so that Product Page has something to
        // hand to the launcher.
        app.setProductPage("https://ferrowin.invalid/");
        SetResourceFolder((fs::path(FERROWIN_PROGRAM).parent_path() / "resources").string());
        ScriptedBoxes boxes;
        auto w = ferrotest::showFileWindow(ferrotest::makeUserFile(home.path() / "Setup.X7U", {"Kick"}));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));

        // What each number did, by number. The watcher ends every dialog and
        // menu it finds as soon as it has seen it.
        struct Seen
        {
            // The number being tried. The watcher files whatever it sees under it, so it has to be
            // set before the command is posted.
            int current = 0;
            bool done = false;
            std::map<int, std::vector<std::string>> what;
        };
        // Shared with the launcher and the watcher, which are called from the event loop and would
        // otherwise depend on this block's local still being there.
        auto seen = std::make_shared<Seen>();
        qv::set_launcher([seen](const std::vector<std::string>&, bool) { seen->what[seen->current].push_back("page"); });
        apptest::pollOnGuiThread([seen] {
            if (seen->done)
                return true;
            // Asked for the base class, so every kind of dialog matches. Cancel leaves the
            // settings as they are for the next number.
            if (ui::Dialog* dialog = runningDialog<ui::Dialog>()) {
                seen->what[seen->current].push_back("dialog");
                dialog->endDialog(ui::ResultCancel);
            } else if (GtkWidget* menu = poppedUpMenu()) {
                seen->what[seen->current].push_back("menu");
                gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
            }
            return false;
        });

        std::vector<int> numbers;
        // The numbers come from the command table itself, so a command added to the group is tried
        // here without a change to this test.
        for (const Cmd::Entry& c : Cmd::kCommands)
            if (c.group == Cmd::Group::Setup)
                numbers.push_back(c.id);
        for (int id : numbers) {
            seen->current = id;
            // A message box would also end the wait. Comparing the count with the one before the
            // command tells such a message from an action, and it is reported as a failure.
            const size_t asked = boxes.asked.size();
            app.postCommand(*w, id);
            // count() only looks, while operator[] would add an empty entry and make the number
            // seem carried out.
            const bool carried =
                pumpUntil([&] { return seen->what.count(id) || boxes.asked.size() > asked; }, 20s);
            EXPECT_TRUE(carried) << id << " did nothing";
            EXPECT_TRUE(boxes.asked.size() == asked) << id << " said " << boxes.asked.back();
            // The next number once this one's dialog or menu has gone.
            ASSERT_TRUE(pumpUntil([&] { return !app.activeDialogId() && !poppedUpMenu(); }, testsupport::kEventLimit))
                << id;
        }
        // Lets the watcher end at its next turn. Until then it would close any dialog or menu that
        // appeared.
        seen->done = true;
        qv::set_launcher({});
        SetResourceFolder("");

        // States which kind of thing each number does. A number of the group that is not listed
        // here only has to do something, which the loop above has checked.
        const std::map<int, std::vector<std::string>> expected = {
            {Cmd::Appearance, {"dialog"}},      {Cmd::Preferences, {"dialog"}},     {Cmd::AudioMidiSetup, {"dialog"}},
            {Cmd::About, {"dialog"}},           {Cmd::Manual, {"page"}},            {Cmd::ProductPage, {"page"}},
            {Cmd::LiveContextMenu, {"menu"}},   {Cmd::PerfContextMenu, {"menu"}},   {Cmd::CurveContextMenu, {"menu"}},
            {Cmd::ArpContextMenu, {"menu"}},    {Cmd::WaveContextMenu, {"menu"}},   {Cmd::KeybankContextMenu, {"menu"}},
        };
        for (int id : numbers) {
            const auto it = expected.find(id);
            if (it != expected.end()) {
                // The lists must be equal, so a command that opened its dialog or menu twice would
                // fail as well.
                EXPECT_EQ(seen->what[id], it->second) << id;
            }
        }
        ferrotest::closeWindow(w);
        // Gives the loop time to finish closing the window and to let the watcher see that it is
        // done.
        pumpUntil([] { return false; }, 100ms);
    }
    // The audio set-up opens the output again even after Cancel, so it is closed here, while the
    // fake backend still exists.
    AudioOut::close();
}
