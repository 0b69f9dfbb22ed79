// The parameter search dialog in real windows under Xvfb: the filter rules,
// the Patch Browser over a bank set and over patch groups, the debounce of
// the filter field, the remembered filter and size, the keys, and the edit
// fields' opener.
#include "core/Formatter.h"
#include "librarian/Library.h"
#include "librarian/ParamSearchDlg.h"
#include "midi/DeviceBank.h"
#include "tests/editor/RealWindowFixture.h"
#include "tests/support/EventLimit.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/FakePatchDump.h"
#include "editor/MidiEdit.h"
#include "editor/MidiFileEdit.h"
#include "editor/MidiPatchEdit.h"
#include "editor/ParamSearch.h"
#include "midi/DeviceTable.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/EditBox.h"
#include "ui/Events.h"
#include "ui/NComposite.h"
#include "ui/NListCtrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>
#include <variant>

namespace {

using namespace std::chrono_literals;
using testsupport::FakeMidiDevice;

// Reads one column from top to bottom, so comparisons also check the row order.
std::vector<std::string> column(const NListCtrl& list, int c)
{
    std::vector<std::string> v;
    for (int r = 0; r < list.rows(); ++r)
        v.push_back(list.itemText(r, c));
    return v;
}

TEST(ParamSearchFilters, SplitAndMatch)
{
    struct Split
    {
        const char* text;
        const char* category;
        const char* name;
    };
    // The split is at the first colon: "a:b:c" gives category "a" and name "b:c". Without a colon
    // the whole text is the name.
    for (const Split& s : {Split{"pad", "", "pad"}, Split{"lead:", "lead", ""}, Split{":saw", "", "saw"},
                           Split{"a:b:c", "a", "b:c"}}) {
        // Both start as "x", so an expected empty part shows that parse_filters overwrites its
        // outputs and does not merely leave them alone.
        std::string category = "x", name = "x";
        parse_filters(s.text, category, name);
        EXPECT_EQ(category, s.category) << s.text;
        EXPECT_EQ(name, s.name) << s.text;
    }

    const std::vector<std::string> names = {"Lead:Saw A", "Pad:Warm", "Warm Pad", "\xC3\x89motion:Pad"};
    struct Case
    {
        const char* filter;
        std::vector<std::string> kept;
    };
    // "pad" drops "Pad:Warm", where the word is the category, and "pad:" keeps exactly that entry.
    // The last two cases differ in the case of an accented letter, which is not folded: the
    // capital finds the entry and the small letter finds nothing.
    for (const Case& c : {Case{"PAD", {"Warm Pad"}}, Case{"pad", {"Warm Pad"}}, Case{"pad:", {"Pad:Warm"}},
                          Case{"lead:", {"Lead:Saw A"}}, Case{":SAW", {"Lead:Saw A"}},
                          Case{"\xC3\x89motion:", {"\xC3\x89motion:Pad"}}, Case{"\xC3\xA9motion:", {}}}) {
        std::string category, name;
        // The filter is folded before it is split, since match is given the finished parts and
        // "PAD" must act like "pad".
        parse_filters(FoldFilterText(c.filter), category, name);
        std::vector<std::string> kept;
        for (const std::string& n : names)
            if (ParamSearchDlg::match(n, category, name))
                kept.push_back(n);
        EXPECT_EQ(kept, c.kept) << c.filter;
    }
}

class ParamSearchDlgTest : public realwin::RealWindowTest
{
protected:
    void SetUp() override
    {
        RealWindowTest::SetUp();
        if (!app)
            return;
        // Programs count from 0 inside a patch value and from 1 in the text, so program 4 reads
        // "P005".
        device.programText = [](Patch p) { return qv::sprintf("P%03d", p.program() + 1); };
        // Of the five names, the empty one, "---" and "(empty)" count as unnamed and get no row.
        // Piano at program 0 and Lead:Saw at program 4 remain, as rows 0 and 1.
        device.addBank(banks, 0x3F00, "User", {"Piano", "", "---", "(empty)", "Lead:Saw"});
    }

    FakeMidiDevice device;
    BankSet banks;
};

TEST_F(ParamSearchDlgTest, BankSourceListsNamedPatchesAndFiltersAfterThePause)
{
    // The patch value is the bank number followed by the program byte: bank 0x3F00 and program 4
    // give 0x3F0004. Its row is 1, not 4, because the unnamed programs are left out.
    ParamSearchDlg dlg(&device, &banks, Patch(0x3F0004), "", nullptr);
    NListCtrl& list = *dlg.listCtrl();
    EXPECT_EQ(dlg.windowTitle(), "Patch Browser");
    ASSERT_EQ(list.columns(), 4);
    EXPECT_EQ((std::vector<std::string>{list.headerText(0), list.headerText(1), list.headerText(2),
                                        list.headerText(3)}),
              (std::vector<std::string>{"Name", "Cat", "Program", "Bank"}));
    EXPECT_EQ(list.table().columns[0].width, 0);
    EXPECT_EQ(list.table().columns[3].width, 80);
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"Piano", "Saw"}));
    EXPECT_EQ(list.itemText(1, 1), "Lead");
    EXPECT_EQ(list.itemText(1, 2), "P005");
    EXPECT_EQ(list.itemText(1, 3), "User");
    EXPECT_EQ(std::get<int>(list.rowData(1)), 0x3F0004);
    EXPECT_EQ(list.curSel(), 1) << "the patch current at opening is selected";

    // Each call with the window mapped runs one step, so the key checks in step 1 start from the
    // list that step 0 has narrowed to Saw.
    int result = realwin::runModal(dlg, [&, step = 0]() mutable {
        if (!realwin::isMapped(dlg))
            return;
        switch (step++) {
        case 0: {
            GdkWindow* gw = gtk_widget_get_window(ContentViewOf(dlg));
            // The default size is 520 x 545 at the window's scale.
            EXPECT_NEAR(gdk_window_get_width(gw), 520 * dlg.scaleUIX(), 1.0);
            EXPECT_NEAR(gdk_window_get_height(gw), 545 * dlg.scaleUIX(), 1.0);
            // Three edits 100 ms apart: one reload, 450 ms after the last.
            const int before = dlg.reloadCount();
            dlg.edit->native()->setText("s");
            realwin::pumpFor(100ms);
            dlg.edit->native()->setText("sa");
            realwin::pumpFor(100ms);
            dlg.edit->native()->setText("saw");
            // This wait ends about 500 ms after the first edit but 300 ms after the last. A delay
            // that did not restart with each edit would have run out at 450 ms and raised the
            // count.
            realwin::pumpFor(300ms);
            EXPECT_EQ(dlg.reloadCount(), before);
            EXPECT_TRUE(realwin::pumpUntil([&] { return dlg.reloadCount() > before; }, 2s));
            // A further wait catches a second reload that the earlier edits might have left
            // behind.
            realwin::pumpFor(100ms);
            EXPECT_EQ(dlg.reloadCount(), before + 1);
            EXPECT_EQ(column(list, 0), (std::vector<std::string>{"Saw"}));
            break;
        }
        case 1: {
            // The key goes straight to the dialog's handler, and handled shows that the dialog
            // used it for the list.
            KeyEvent down;
            down.key = Key::Down;
            dlg.onKeyDown(down);
            EXPECT_TRUE(down.handled);
            realwin::pumpFor(150ms);
            if (GdkPixbuf* shot = realwin::grab(dlg)) {
                realwin::saveShot(shot, "patch-browser");
                g_object_unref(shot);
            }
            KeyEvent home;
            home.key = Key::Home;
            dlg.onKeyDown(home);
            EXPECT_EQ(list.curSel(), 0);
            // Nothing here calls endModal: Return itself has to accept the row and end the loop,
            // which gives the result 1 below.
            KeyEvent ret;
            ret.key = Key::Return;
            dlg.onKeyDown(ret);
            break;
        }
        default: break;
        }
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg.value, 0x3F0004);
    // The text handed back is that of the Bank column, not the patch name; the patch is identified
    // by value.
    EXPECT_EQ(dlg.valueText, "User");
}

TEST_F(ParamSearchDlgTest, FilterAndSizeAreRememberedPerTitle)
{
    {
        ParamSearchDlg dlg(&device, &banks, Patch(), "search", nullptr);
        EXPECT_EQ(dlg.paramTitle(), "search");
        // The loop is not pumped after this, so the delayed reload never runs. What done stores
        // must come from the field's text.
        dlg.edit->native()->setText("pia");
        dlg.endModal(2);
        // The filter is stored although the dialog is not closed with 1.
        dlg.done(2);
    }
    EXPECT_EQ(app->readProfileString("ParamSearch_search", "filter", "none"), "pia");
    {
        // The stored "pia" is in force from the start: the list is already narrowed, without
        // waiting for the typing pause. Patch() names no patch, so no row is selected.
        ParamSearchDlg dlg(&device, &banks, Patch(), "search", nullptr);
        EXPECT_EQ(dlg.edit->native()->text(), "pia");
        EXPECT_EQ(column(*dlg.listCtrl(), 0), (std::vector<std::string>{"Piano"}));
        EXPECT_EQ(dlg.listCtrl()->curSel(), -1);
        // An emptied field must replace the stored "pia" with an empty string, or the old filter
        // would come back at the next opening.
        dlg.edit->native()->setText("");
        dlg.done(1);
    }
    EXPECT_EQ(app->readProfileString("ParamSearch_search", "filter", "none"), "");
    {
        // Without a title the filter is neither read nor stored.
        app->writeProfileString("ParamSearch_", "filter", "zzz");
        // paramTitle still answers "banks" for an empty title, so it cannot tell whether a title
        // was given.
        ParamSearchDlg dlg(&device, &banks, Patch(), "", nullptr);
        EXPECT_EQ(dlg.paramTitle(), "banks");
    }
}

TEST_F(ParamSearchDlgTest, GroupSourceNumbersTypeGroupsAndSelectsNothing)
{
    testsupport::useFakePatches(device);
    // The group is held by owner, declared before the list and the dialog, so it is destroyed
    // after both of them.
    auto* pads = new TypePatchGroup(&device, "Pads", 5);
    // release() gives up the dump, which the group has to take over. The null entry after it is an
    // empty slot, which gets no row.
    pads->addPatchDump(testsupport::namedPatch(device, 5, "Warm").release(), -1);
    pads->addPatchDump(nullptr, -1);
    std::unique_ptr<TypePatchGroup> owner(pads);
    PatchGroupList groups;
    groups.push_back(pads);
    ParamSearchDlg dlg(&device, &groups, "", nullptr);
    NListCtrl& list = *dlg.listCtrl();
    EXPECT_EQ(dlg.windowTitle(), "Patch Browser");
    EXPECT_EQ(list.headerText(2), "Num");
    EXPECT_EQ(list.headerText(3), "Group");
    EXPECT_EQ(list.table().columns[3].width, 180);
    ASSERT_EQ(list.rows(), 1);
    // The number shown counts from 1, while the row data below holds the position from 0.
    EXPECT_EQ(list.itemText(0, 2), "1");
    EXPECT_EQ(list.itemText(0, 3), "Pads");
    EXPECT_EQ(std::get<int>(list.rowData(0)), 0);
    EXPECT_EQ(list.curSel(), -1);
    // A double-click while nothing is selected only clears the choice.
    dlg.value = 7;
    dlg.valueText = "x";
    dlg.itemDoubleClicked();
    EXPECT_EQ(dlg.value, -1);
    EXPECT_EQ(dlg.valueText, "");
}


TEST_F(ParamSearchDlgTest, TableSourceFollowsTheFieldAndCancelPutsItBack)
{
    // Values and names differ on purpose: entry 3 has the value 103 and the text "Cat1:Wave 3", so
    // a mix-up of position and data would show.
    std::vector<TableData> entries;
    for (int i = 0; i < 10; ++i)
        entries.emplace_back(100 + i, qv::sprintf("Cat%d:Wave %d", i % 2, i), std::string());
    device.setTable("Waves", std::move(entries));
    ui::Window window;
    MidiDeviceClient client(&device);
    struct Form
    {
        char separator;
        std::vector<std::string> headers;
    };
    // With ':' the category has its own column; with 0 that column is gone, yet the name still
    // reads "Wave 2".
    for (const Form& form : {Form{':', {"Name", "Cat", "Value"}}, Form{0, {"Parameter", "Value"}}}) {
        EditInfo info;
        info.param.cat_sep = form.separator;
        MidiEdit field(window, &client, info);
        // The range 2 to 5 includes both ends and gives rows for the data 102 to 105. The field's
        // 103 is therefore row 1.
        field.setItems("Waves", 2, 5);
        field.changeData(103);
        ASSERT_EQ(field.getData(), 103);
        ParamSearchDlg dlg(&field, nullptr);
        NListCtrl& list = *dlg.listCtrl();
        EXPECT_EQ(dlg.windowTitle(), "Parameter Search");
        std::vector<std::string> headers;
        for (int c = 0; c < list.columns(); ++c)
            headers.push_back(list.headerText(c));
        EXPECT_EQ(headers, form.headers);
        EXPECT_EQ(list.table().columns[0].width, 220);
        EXPECT_EQ(list.table().columns.back().width, 0);
        ASSERT_EQ(list.rows(), 4) << "only the items within the range";
        // The value is in the last column, whose index is 2 with a category column and 1 without.
        const int valueColumn = list.columns() - 1;
        EXPECT_EQ(list.itemText(0, 0), "Wave 2");
        EXPECT_EQ(list.itemText(0, valueColumn), "102");
        EXPECT_EQ(std::get<int>(list.rowData(0)), 102);
        if (form.separator) {
            EXPECT_EQ(list.itemText(0, 1), "Cat0");
        }
        EXPECT_EQ(list.curSel(), 1) << "the field's data is selected";

        // A settled selection applies at once; Cancel restores the data from before.
        list.setCurSel(3, {});
        dlg.itemSelected();
        EXPECT_EQ(dlg.value, 105);
        EXPECT_EQ(field.getData(), 105);
        // A reload selects what the field holds now.
        dlg.loadFiltered("wave");
        EXPECT_EQ(list.curSel(), 3);
        dlg.done(ui::ResultCancel);
        EXPECT_EQ(field.getData(), 103);

        // The same dialog is used again after Cancel. Row 2 holds 104, and OK leaves it in the
        // field.
        list.setCurSel(2, {});
        dlg.itemSelected();
        dlg.done(ui::ResultOK);
        EXPECT_EQ(field.getData(), 104);
    }
}

// Typed keys reach the filter field; the list follows once typing pauses.
TEST_F(ParamSearchDlgTest, TypedFilterNarrowsTheListAfterThePause)
{
    ParamSearchDlg dlg(&device, &banks, Patch(), "", nullptr);
    NListCtrl& list = *dlg.listCtrl();
    ASSERT_EQ(list.rows(), 2);
    bool typed = false;
    realwin::runModal(dlg, [&] {
        if (typed || !realwin::isMapped(dlg))
            return;
        // Set before the event loop is pumped below, so that another call of this lambda during
        // the pumping returns at once.
        typed = true;
        GtkWidget* top = pt::toplevelOf(dlg);
        // Keys sent to the top-level window go to its focused widget, so the filter field needs
        // the focus first.
        gtk_widget_grab_focus(reinterpret_cast<GtkWidget*>(dlg.edit->native()->nativeView()));
        for (guint key : {guint(GDK_KEY_s), guint(GDK_KEY_a), guint(GDK_KEY_w)})
            pt::sendKey(top, key);
        EXPECT_EQ(dlg.edit->native()->text(), "saw");
        EXPECT_EQ(list.rows(), 2) << "no reload while typing";
        EXPECT_TRUE(realwin::pumpUntil([&] { return list.rows() == 1; }, 3s));
        EXPECT_EQ(column(list, 0), (std::vector<std::string>{"Saw"}));
        dlg.endModal(ui::ResultCancel);
    });
    // Shows that the lambda got past its guard; otherwise its checks would have been skipped
    // unnoticed.
    EXPECT_TRUE(typed);
}

// A device that logs every patch it is asked to send, sending none.
class PatchLogDevice : public FakeMidiDevice
{
public:
    using FakeMidiDevice::canSend;
    // The question whether a patch can be sent serves as the recording point, and the answer false
    // stops the sending there.
    bool canSend(MidiOutPort&, Patch& patch, int, SendMethod method) override
    {
        // The tests expect method 1 for a selection tried while the dialog is open and 0 for the
        // patch set when it closes.
        patches.emplace_back(patch.value, int(method));
        return false;
    }
    std::vector<std::pair<uint32_t, int>> patches;
};

class ParamSearchFieldsTest : public realwin::RealWindowTest
{
protected:
    PatchLogDevice device;
    // Declared after the device whose address it takes, so it is destroyed first.
    MidiDeviceClient client{&device};
};

TEST_F(ParamSearchFieldsTest, PatchFieldFollowsTheSelectionAndCancelPutsItsPatchBack)
{
    using Sends = std::vector<std::pair<uint32_t, int>>;
    ui::Window window;
    MidiPatchEdit field(window, &client, PatchEditInfo());
    // The two unnamed programs are skipped, so rows 0, 1 and 2 stand for programs 0, 1 and 4.
    device.addBank(field.bankSet(), 0x3F00, "User", {"Piano", "Organ", "", "(empty)", "Lead:Saw"});
    field.setPatch(Patch(0x3F0004));
    {
        ParamSearchDlg dlg(&field, nullptr);
        NListCtrl& list = *dlg.listCtrl();
        EXPECT_EQ(dlg.windowTitle(), "Patch Browser");
        ASSERT_EQ(list.rows(), 3);
        EXPECT_EQ(list.curSel(), 2) << "the field's patch is selected";
        // A settled selection is sent at once, silently.
        list.setCurSel(0, {});
        EXPECT_TRUE(realwin::pumpUntil([&] { return !device.patches.empty(); }, 2s));
        // The extra time would let a repeated send show up, since the log must hold exactly one
        // entry.
        realwin::pumpFor(60ms);
        EXPECT_EQ(field.patch().value, 0x3F0000u);
        EXPECT_EQ(device.patches, (Sends{{0x3F0000, 1}}));
        // Cancel while another selection is about to settle: the field gets
        // its patch from before, and the late selection applies nothing.
        device.patches.clear();
        list.setCurSel(1, {});
        // Sleeping does not run the event loop, so the settling delay can run out without its
        // callback being served. done is then called with that callback still waiting.
        std::this_thread::sleep_for(80ms);
        EXPECT_TRUE(dlg.done(ui::ResultCancel));
    }
    // Pumping after the dialog is gone gives a late callback its chance. The log must hold the
    // restored patch alone, with method 0.
    realwin::pumpFor(60ms);
    EXPECT_EQ(field.patch().value, 0x3F0004u);
    EXPECT_EQ(device.patches, (Sends{{0x3F0004, 0}}));

    device.patches.clear();
    {
        ParamSearchDlg dlg(&field, nullptr);
        dlg.listCtrl()->setCurSel(0, {});
        // Applies the selection at once instead of waiting for it to settle; the later settling
        // must not send it again.
        dlg.itemSelected();
        EXPECT_TRUE(dlg.done(ui::ResultOK));
    }
    realwin::pumpFor(60ms);
    EXPECT_EQ(field.patch().value, 0x3F0000u);
    // The patch is sent twice: with method 1 when selected, then with method 0 on OK.
    EXPECT_EQ(device.patches, (Sends{{0x3F0000, 1}, {0x3F0000, 0}}));
}

TEST_F(ParamSearchFieldsTest, PatchFieldWithoutPatchOrChoiceKeepsItsPatch)
{
    ui::Window window;
    MidiPatchEdit field(window, &client, PatchEditInfo());
    device.addBank(field.bankSet(), 0x3F00, "User", {"Piano", "Lead:Saw"});
    // Both ways of closing must leave the field without a patch and send nothing, because there is
    // neither a choice to apply nor an earlier patch to restore.
    for (int result : {int(ui::ResultOK), int(ui::ResultCancel)}) {
        SCOPED_TRACE(result);
        ParamSearchDlg dlg(&field, nullptr);
        EXPECT_EQ(dlg.listCtrl()->curSel(), -1);
        // With no row selected the value becomes -1, which done must not treat as a patch.
        dlg.setValueFromList();
        EXPECT_EQ(dlg.value, -1);
        EXPECT_TRUE(dlg.done(result));
        realwin::pumpFor(30ms);
        EXPECT_EQ(field.patch().value, Patch::none);
        EXPECT_TRUE(device.patches.empty());
    }
}

TEST_F(ParamSearchFieldsTest, FileFieldListsTheFolderByTitleAndOkSetsTheChosenPath)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "sub");
    // The names cover the listing rules: the extension matches in either case, subfolders are
    // included, and x.txt is left out. Titles lose the extension and show underscores as spaces,
    // so "sub/deep_pad.syx" becomes "deep pad".
    for (const char* name : {"my_file.syx", "Other.SYX", "sub/deep_pad.syx", "x.txt", "x_a:b.syx", "pa_x:bass.syx"})
        dir.write(name, "F0 F7");
    ui::Window window;
    FileEditInfo info;
    info.title = "Sysex";
    MidiFileEdit field(window, &client, info);
    field.setFolder(dir.path().string());
    field.setExtensions({"syx"});

    ParamSearchDlg dlg(&field, nullptr);
    NListCtrl& list = *dlg.listCtrl();
    EXPECT_EQ(dlg.windowTitle(), "File Browser");
    // Sorted here so that the checks do not depend on the list's own order. The sort is by byte,
    // which puts the capital O first.
    auto titles = [&] {
        std::vector<std::string> v = column(list, 0);
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Other", "deep pad", "my file", "pa x:bass", "x a:b"}));
    // The filter is searched in the title, whole and without case.
    dlg.loadFiltered("PAD");
    EXPECT_EQ(titles(), (std::vector<std::string>{"deep pad"}));
    // A colon does not split a file filter. Taken as category "a" and name "b", it could also fit
    // "pa x:bass"; as whole text it is found in "x a:b" alone.
    dlg.loadFiltered("a:b");
    EXPECT_EQ(titles(), (std::vector<std::string>{"x a:b"}));

    dlg.loadFiltered("");
    int other = -1;
    for (int r = 0; r < list.rows(); ++r)
        if (list.itemText(r, 0) == "Other")
            other = r;
    ASSERT_NE(other, -1);
    list.setCurSel(other, {});
    dlg.itemSelected();
    // The row data holds the full path, which the title could not give back, as it has lost the
    // folder, the extension and the underscores.
    const std::string chosen = std::get<std::string>(list.rowData(other));
    EXPECT_EQ(std::filesystem::path(chosen).filename(), "Other.SYX");
    EXPECT_TRUE(dlg.done(ui::ResultOK));
    EXPECT_EQ(field.filename(), chosen);

    // Nothing chosen: OK hands over the empty path.
    ParamSearchDlg again(&field, nullptr);
    // The filter leaves no row to choose. Unlike the patch field, which keeps its patch in that
    // case, the file field is emptied by OK.
    again.loadFiltered("nothing like it");
    again.setValueFromList();
    EXPECT_TRUE(again.done(ui::ResultOK));
    EXPECT_EQ(field.filename(), "");
}

TEST_F(ParamSearchFieldsTest, RightClickOnATableFieldOpensTheSearch)
{
    // A harmless command finds out whether xdotool can be run at all; without it no real click can
    // be made.
    if (!realwin::xdotool({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    // The opener is shared beyond this test, so the previous one is kept and put back at the end.
    const ParamSearchOpener previous = SetParamSearchOpener({});
    librarian::InstallParamSearch();
    device.setTable("Waves", std::vector<std::string>{"Sine", "Saw", "Square"});
    ui::Window window;
    EditInfo info;
    info.combo = true;
    MidiEdit field(window, &client, info);
    field.setItems("Waves", 0, -1);
    field.setValue(1);
    field.setRect({10, 10, 200, 24});
    ASSERT_TRUE(pt::showAt(window, {80, 80, 260, 60}));
    realwin::pumpFor(100ms);

    // While the dialog runs its own loop, find it among the open windows.
    std::string seen;
    // The right click starts the dialog's own loop, and the pumpUntil below cannot go on until
    // that loop ends. A timer served inside it has to find the dialog and close it.
    SingleShotTimer finder;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    finder.callback = [&] {
        // isModal is checked too, because endModal needs a loop that is already running.
        for (ui::Window* w : app->windows())
            if (auto* dlg = dynamic_cast<ParamSearchDlg*>(w); dlg && dlg->isModal()) {
                seen = dlg->windowTitle();
                dlg->endModal(ui::ResultCancel);
                return;
            }
        // The timer fires once per start, so it is started again for each look. The deadline ends
        // the search if no dialog ever opens.
        if (std::chrono::steady_clock::now() < deadline)
            finder.restart(20ms);
    };
    finder.restart(20ms);
    // The point is given in the field's own coordinates, the middle of its 200 by 24 area, and
    // turned into the screen position xdotool needs.
    const ui::Point at = field.toScreen(ui::Point{100, 12});
    // The short sleep gives the pointer move time to arrive before the click; button 3 is the
    // right one.
    ASSERT_TRUE(realwin::xdotool({"mousemove", std::to_string(int(at.x)), std::to_string(int(at.y)), "sleep", "0.1",
                                  "click", "3"}));
    EXPECT_TRUE(realwin::pumpUntil([&] { return !seen.empty(); }, testsupport::kEventLimit));
    // Stops a search that may still be running, so that it does not go on while the window is
    // closed.
    finder.cancel();
    EXPECT_EQ(seen, "Parameter Search");
    EXPECT_EQ(field.value(), 1) << "Cancel keeps the value";
    window.closeWindow();
    // Lets the closing finish while the field, the window and the timer still exist.
    realwin::pumpFor(30ms);
    SetParamSearchOpener(previous);
}

} // namespace
