// The parameter search dialog in real windows under Xvfb: the filter rules,
// the Patch Browser over a bank set and over patch groups, the debounce of
// the filter field, the remembered filter and size, the keys, and the edit
// fields' opener.
#include "core/Formatter.h"
#include "librarian/Library.h"
#include "librarian/ParamSearchDlg.h"
#include "midi/DeviceBank.h"
#include "tests/editor/RealWindowFixture.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/FakePatchDump.h"
#include "editor/MidiEdit.h"
#include "midi/DeviceTable.h"
#include "ui/EditBox.h"
#include "ui/Events.h"
#include "ui/NComposite.h"
#include "ui/NListCtrl.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using namespace std::chrono_literals;
using testsupport::FakeMidiDevice;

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
    for (const Split& s : {Split{"pad", "", "pad"}, Split{"lead:", "lead", ""}, Split{":saw", "", "saw"},
                           Split{"a:b:c", "a", "b:c"}}) {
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
    for (const Case& c : {Case{"PAD", {"Warm Pad"}}, Case{"pad", {"Warm Pad"}}, Case{"pad:", {"Pad:Warm"}},
                          Case{"lead:", {"Lead:Saw A"}}, Case{":SAW", {"Lead:Saw A"}},
                          Case{"\xC3\x89motion:", {"\xC3\x89motion:Pad"}}, Case{"\xC3\xA9motion:", {}}}) {
        std::string category, name;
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
        device.programText = [](Patch p) { return qv::sprintf("P%03d", p.program() + 1); };
        device.addBank(banks, 0x3F00, "User", {"Piano", "", "---", "(empty)", "Lead:Saw"});
    }

    FakeMidiDevice device;
    BankSet banks;
};

TEST_F(ParamSearchDlgTest, BankSourceListsNamedPatchesAndFiltersAfterThePause)
{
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
            realwin::pumpFor(300ms);
            EXPECT_EQ(dlg.reloadCount(), before);
            EXPECT_TRUE(realwin::pumpUntil([&] { return dlg.reloadCount() > before; }, 2s));
            realwin::pumpFor(100ms);
            EXPECT_EQ(dlg.reloadCount(), before + 1);
            EXPECT_EQ(column(list, 0), (std::vector<std::string>{"Saw"}));
            break;
        }
        case 1: {
            KeyEvent down;
            down.key = Key::Down;
            dlg.onKeyDown(down);
            EXPECT_TRUE(down.handled);
            realwin::pumpFor(150ms);
            if (GdkPixbuf* shot = realwin::grab(dlg)) {
                realwin::saveShot(shot, "issue56-patch-browser");
                g_object_unref(shot);
            }
            KeyEvent home;
            home.key = Key::Home;
            dlg.onKeyDown(home);
            EXPECT_EQ(list.curSel(), 0);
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
    EXPECT_EQ(dlg.valueText, "User");
}

TEST_F(ParamSearchDlgTest, FilterAndSizeAreRememberedPerTitle)
{
    {
        ParamSearchDlg dlg(&device, &banks, Patch(), "search", nullptr);
        EXPECT_EQ(dlg.paramTitle(), "search");
        dlg.edit->native()->setText("pia");
        dlg.endModal(2);
        dlg.done(2);
    }
    EXPECT_EQ(app->readProfileString("ParamSearch_search", "filter", "none"), "pia");
    {
        ParamSearchDlg dlg(&device, &banks, Patch(), "search", nullptr);
        EXPECT_EQ(dlg.edit->native()->text(), "pia");
        EXPECT_EQ(column(*dlg.listCtrl(), 0), (std::vector<std::string>{"Piano"}));
        EXPECT_EQ(dlg.listCtrl()->curSel(), -1);
        dlg.edit->native()->setText("");
        dlg.done(1);
    }
    EXPECT_EQ(app->readProfileString("ParamSearch_search", "filter", "none"), "");
    {
        // Without a title the filter is neither read nor stored.
        app->writeProfileString("ParamSearch_", "filter", "zzz");
        ParamSearchDlg dlg(&device, &banks, Patch(), "", nullptr);
        EXPECT_EQ(dlg.paramTitle(), "banks");
    }
}

TEST_F(ParamSearchDlgTest, GroupSourceNumbersTypeGroupsAndSelectsNothing)
{
    testsupport::useFakePatches(device);
    auto* pads = new TypePatchGroup(&device, "Pads", 5);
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
    for (const Form& form : {Form{':', {"Name", "Cat", "Value"}}, Form{0, {"Parameter", "Value"}}}) {
        EditInfo info;
        info.param.cat_sep = form.separator;
        MidiEdit field(window, &client, info);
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

        list.setCurSel(2, {});
        dlg.itemSelected();
        dlg.done(ui::ResultOK);
        EXPECT_EQ(field.getData(), 104);
    }
}

} // namespace
