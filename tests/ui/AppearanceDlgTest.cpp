// The appearance dialog in real windows under Xvfb: its structure for one
// and two colour sets, the scheme combos kept in step with the controls,
// and what OK, Apply and Cancel write and tell the windows.
#include "core/Formatter.h"
#include "tests/ui/AppearanceFixture.h"
#include "ui/AppearanceDlg.h"
#include "ui/Button.h"
#include "ui/ColorButton.h"
#include "ui/FontCtrl.h"
#include "ui/GroupWidget.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/ProfileColor.h"
#include "ui/UserColorSettings.h"
#include "ui/ValueCombo.h"

#include <filesystem>

namespace {

using namespace appearancetest;
namespace fs = std::filesystem;

KeyEvent keyOf(int32_t k)
{
    KeyEvent e;
    e.key = k;
    return e;
}

// Only `ui::Label` objects that are visible right now are collected, in the window's widget order.
// A caption that exists but is hidden is therefore left out, which is how hasLabel() can prove
// that a part of the dialog is not shown.
std::vector<std::string> labelTexts(const ui::Window& w)
{
    std::vector<std::string> texts;
    for (ui::Widget* widget : w.widgets())
        if (dynamic_cast<ui::Label*>(widget) && widget->isVisible())
            texts.push_back(widget->text());
    return texts;
}

bool hasLabel(const ui::Window& w, const std::string& text)
{
    const auto texts = labelTexts(w);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class AppearanceDlgTest : public AppearanceFixture
{
protected:
    // GTEST_SKIP in the base SetUp returns from that function only, so this one carries on even
    // without a display. `app` is then still empty, and addSet() would dereference it; hence the
    // check before the first set is added.
    void SetUp() override
    {
        AppearanceFixture::SetUp();
        if (!app)
            return;
        addSet("Main", 0);
    }

    // The application takes ownership of the set, so the raw pointer is fetched before the move
    // and is good only while the application keeps the set. The count is read before the set is
    // appended and so equals its index: 0 for "Main", 1 for a set added after it.
    UserColorSettings* addSet(const std::string& name, int scheme)
    {
        auto set = std::make_unique<UserColorSettings>();
        set->loadColors(app->colorSetCount(), scheme);
        UserColorSettings* raw = set.get();
        app->addColorSet(name, std::move(set));
        return raw;
    }

    // The windows the application reports are the counting ones.
    void countWindows()
    {
        // Installing an empty shell hands back the current one. Only `windows` is then replaced,
        // and the other members return unchanged with the second call.
        AppShell shell = SetAppShell({});
        shell.windows = [this] {
            qv::vector<ui::Window*> list;
            for (auto& w : counted)
                list.push_back(&w);
            return list;
        };
        SetAppShell(std::move(shell));
    }

    // Searches the whole private settings folder, since the file may sit in a subfolder. The
    // result is empty when nothing has been written yet, so callers check it before reading.
    std::string settingsFile() const
    {
        for (const auto& e : fs::recursive_directory_iterator(config.path()))
            if (e.path().filename() == "config.txt")
                return e.path().string();
        return {};
    }

    ui::Font defaultFont(int size = 12) const { return ui::Font(ui::SchemeFontFace(), size, 400); }

    // Two windows rather than one, so that the tests notice if only the first window of the list
    // is told.
    std::array<CountingWindow, 2> counted;
};

TEST_F(AppearanceDlgTest, OneSetShowsStyleColoursAndFontWithoutMore)
{
    // Has to come before the dialog is made: the scale is taken by windows created afterwards, and
    // the sizes checked below (60 x 18 and 115) are pixels at scale 1.
    unitScale();
    AppearanceDlg d(0, nullptr);
    // Called directly because the widgets and their rectangles are checked before showWindow()
    // runs.
    d.onInitWindow();
    EXPECT_EQ(d.windowTitle(), "Appearance");
    ASSERT_NE(d.themeCombo(), nullptr);
    ASSERT_NE(d.colorSchemeCombo(), nullptr);
    ASSERT_NE(d.fontSchemeCombo(), nullptr);
    ASSERT_NE(d.fontCtrl(), nullptr);
    EXPECT_EQ(d.moreButton(), nullptr);
    for (const char* text : {"Visual Style:", "Color Scheme:", "Font Scheme:", "Font:"})
        EXPECT_TRUE(hasLabel(d, text)) << text;
    EXPECT_EQ(d.themeCombo()->items(),
              (qv::vector<std::string>{"Flat Theme", "Rounded Theme", "3D Theme", "Glass Theme"}));
    // Row 1 is "Rounded Theme", the theme a fresh application starts with.
    EXPECT_EQ(d.themeCombo()->value(), 1);
    EXPECT_EQ(d.colorSchemeCombo()->count(), 15);
    EXPECT_EQ(d.colorSchemeCombo()->value(), 0); // set 0 holds "Green"
    EXPECT_EQ(d.fontSchemeCombo()->value(), 0);

    bool group = false;
    for (ui::Widget* w : d.widgets())
        if (auto* g = dynamic_cast<ui::GroupWidget*>(w))
            group = g->title() == "Color Settings";
    EXPECT_TRUE(group);

    // All 13 buttons exist whether or not they are offered, so visibility is read from the layout
    // item. Indices 0, 7, 11 and 12 must be hidden; size and title are checked for the others
    // only.
    std::vector<int> visible;
    for (int i = 0; i < 13; ++i) {
        ColorButton* b = d.colorButton(i);
        if (!b->layoutItem()->isItemVisible())
            continue;
        visible.push_back(i);
        EXPECT_EQ(b->rect().width, 60) << i;
        EXPECT_EQ(b->rect().height, 18) << i;
        EXPECT_EQ(b->title(), ui::GetColorLabel(i) + " Color");
    }
    EXPECT_EQ(visible, (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9, 10}));
    std::vector<ui::Widget*> border;
    for (ui::Widget* w : d.widgets())
        if (w->text() == "Selected Border:")
            border.push_back(w);
    ASSERT_EQ(border.size(), 1u) << "one \"Selected Border:\" label";
    EXPECT_EQ(border[0]->rect().width, 115);
    EXPECT_NE(d.getButton(ui::ResultApply), nullptr);
    EXPECT_NE(d.getButton(ui::ResultCancel), nullptr);

    d.showWindow();
    if (GdkPixbuf* shot = screenshot(d, "appearance-dialog"))
        g_object_unref(shot);
}

TEST_F(AppearanceDlgTest, FurtherSetsAreOfferedUnderMore)
{
    addSet("Stage", 2);
    AppearanceDlg d(0, nullptr);
    // With a single set the title is plain "Appearance"; from the second set on it names the set
    // being edited.
    EXPECT_EQ(d.windowTitle(), "Main Appearance");
    ASSERT_NE(d.moreButton(), nullptr);
    EXPECT_EQ(d.moreButton()->dropDownMenu(), d.moreMenu());
    ASSERT_EQ(d.moreMenu()->items().size(), 1u);
    ui::Command* stage = d.moreMenu()->items()[0]->command();
    EXPECT_EQ(stage->title(), "Stage");
    d.showWindow();
    if (GdkPixbuf* shot = screenshot(d, "appearance-dialog-more"))
        g_object_unref(shot);

    std::string title;
    bool colourOnly = false;
    std::vector<std::string> labels;
    // Must be queued before stage->triggered(), which runs the second dialog modally and returns
    // only when that has ended. The findings go into locals that outlive the callback and are
    // compared afterwards.
    whenModal([&](ui::Dialog& dlg) {
        auto& second = dynamic_cast<AppearanceDlg&>(dlg);
        title = second.windowTitle();
        colourOnly = !second.themeCombo() && second.colorSchemeCombo() && !second.fontSchemeCombo() &&
                     !second.fontCtrl() && !second.moreButton();
        // A missing label leaves an empty string in its place, so the comparison below also shows
        // which of the three was absent.
        labels = {hasLabel(second, "Color Scheme:") ? "Color Scheme:" : "",
                  hasLabel(second, "Visual Style:") ? "Visual Style:" : "", hasLabel(second, "Font:") ? "Font:" : ""};
        // The scheme "Stage" was added with, not scheme 0 of "Main".
        EXPECT_EQ(second.colorSchemeCombo()->value(), 2);
        if (GdkPixbuf* shot = screenshot(second, "appearance-dialog-stage"))
            g_object_unref(shot);
        second.endDialog(ui::ResultCancel);
    });
    stage->triggered();
    EXPECT_EQ(title, "Stage Appearance");
    EXPECT_TRUE(colourOnly);
    EXPECT_EQ(labels, (std::vector<std::string>{"Color Scheme:", "", ""}));
}

TEST_F(AppearanceDlgTest, SchemesAndButtonsStayInStep)
{
    AppearanceDlg d(0, nullptr);
    ui::ValueCombo* schemes = d.colorSchemeCombo();
    const Color blue3 = ColorFromStored(ui::GetColorScheme(2).colors[3]);
    // The sample colour of a row comes from entry 3 of its scheme, brightened by 1.3, and is
    // looked up by the row's name.
    EXPECT_EQ(schemes->colorFunction("Blue"), blue3.brighter(1.3));

    std::vector<int> emitted;
    schemes->indexChanged.connect([&](int row) { emitted.push_back(row); });
    schemes->setValue(2, {});
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(d.colorButton(i)->color(), ColorFromStored(ui::GetColorScheme(2).colors[size_t(i)])) << i;
    EXPECT_EQ(schemes->value(), 2);
    // The chain ends: the user's choice, the customs on the way, the match once more.
    EXPECT_EQ(std::count(emitted.begin(), emitted.end(), 2), 2);
    // Combo and buttons update each other, so a missing stop condition would show as a flood of
    // signals. The bound is loose: it leaves room for a signal per button without fixing the exact
    // number.
    EXPECT_LT(emitted.size(), 40u);

    // One differing button is enough for no scheme to match: the combo then has no row (-1) and
    // shows "(Custom)".
    d.colorButton(3)->setColor(rgb(1, 2, 3));
    EXPECT_EQ(schemes->value(), -1);
    EXPECT_EQ(schemes->text(), "(Custom)");

    // Rows outside the table change nothing.
    d.onColorSchemeChanged(15);
    // The table has rows 0 to 14, so 15 is the first one past its end, and -1 is the value the
    // combo itself reports for custom colours.
    d.onColorSchemeChanged(-1);
    EXPECT_EQ(d.colorButton(3)->color(), rgb(1, 2, 3));

    ui::ValueCombo* fonts = d.fontSchemeCombo();
    fonts->setValue(4, {});
    EXPECT_EQ(d.fontCtrl()->font(), defaultFont(16));
    EXPECT_EQ(fonts->value(), 4);
    // The key raises the size from 16 to 17, which no longer equals the font of row 4, so the font
    // combo turns custom just as the colour combo did.
    d.fontCtrl()->onKeyDown(keyOf('+'));
    EXPECT_EQ(d.fontCtrl()->font().size, 17);
    EXPECT_EQ(fonts->value(), -1);
    EXPECT_EQ(fonts->text(), "(Custom)");
}

TEST_F(AppearanceDlgTest, CancelLeavesTheSettingsFileAndTheApplicationAsTheyWere)
{
    // A settings file written by an earlier run.
    app->storeAppearance();
    app->userColorSet(0)->storeColors(0);
    // The application is ended before the file is read, so that `before` holds what a finished run
    // leaves behind. The next one starts on the same folder and needs its colour set added again.
    app.reset();
    const std::string file = settingsFile();
    ASSERT_FALSE(file.empty());
    const auto before = testsupport::readFile(file);
    app.emplace();
    addSet("Main", 0);
    const ui::Font font = app->font();
    const Color panel = app->userColorSet(0)->getColor(3);
    {
        AppearanceDlg d(0, nullptr);
        d.themeCombo()->setValue(0, {});
        d.colorButton(3)->setColor(rgb(255, 0, 0));
        d.fontCtrl()->setFont(ui::Font("Inter", 30, 700));
        whenModal([](ui::Dialog& dlg) { dlg.endDialog(ui::ResultCancel); });
        EXPECT_EQ(d.doModal(), ui::ResultCancel);
    }
    EXPECT_EQ(app->theme(), ui::RoundedTheme);
    EXPECT_EQ(app->font(), font);
    EXPECT_EQ(app->userColorSet(0)->getColor(3), panel);
    // Ended once more before comparing, so that anything written while the application shuts down
    // would count as a difference too.
    app.reset();
    EXPECT_EQ(testsupport::readFile(file), before);
}

TEST_F(AppearanceDlgTest, ApplyWritesTheUserColoursAndRepaintsWithoutResizing)
{
    countWindows();
    AppearanceDlg d(0, nullptr);
    d.colorButton(3)->setColor(rgb(255, 0, 0)); // Panel
    d.colorButton(5)->setColor(rgb(0, 0, 255)); // Control
    bool ended = false;
    whenModal([&](ui::Dialog& dlg) {
        // Apply leaves the dialog open, which `ended` records; the second endDialog() is what lets
        // doModal() return. The result is therefore Cancel, yet the applied colours must stay.
        dlg.endDialog(ui::ResultApply);
        ended = !dlg.isWindowVisible();
        dlg.endDialog(ui::ResultCancel);
    });
    EXPECT_EQ(d.doModal(), ui::ResultCancel);
    EXPECT_FALSE(ended);
    for (const CountingWindow& w : counted) {
        EXPECT_EQ(w.colorChanges, 1);
        // The font was not touched, so the UI unit is the same and a rescale would be needless
        // work for every window.
        EXPECT_EQ(w.rescales, 0);
    }
    EXPECT_EQ(app->userColorSet(0)->getColor(3), rgb(255, 0, 0));
    // Colours are stored as one integer with red in the lowest byte: pure red gives 255, pure blue
    // 255 x 65536 = 16711680.
    EXPECT_EQ(app->readProfileInt("Color0", "color03", -1), 255);
    EXPECT_EQ(app->readProfileInt("Color0", "color05", -1), 16711680);
    // Only colours that have a label belong to the user and are written. The default of -1 stands
    // for a missing key, since no stored colour is negative.
    for (int i = 0; i < 13; ++i) {
        const bool user = !ui::GetColorLabel(i).empty();
        EXPECT_EQ(app->readProfileInt("Color0", qv::sprintf("color%02d", i), -1) != -1, user) << i;
    }
}

TEST_F(AppearanceDlgTest, OkWithALargerFontResizesEveryWindowAndStoresThemeAndFont)
{
    // unitScale() must not be called in this test: under its huge base size a 16-point font would
    // not change the unit, and no window would be told to rescale.
    countWindows();
    AppearanceDlg d(0, nullptr);
    d.themeCombo()->setValue(2, {}); // "3D Theme"
    d.fontSchemeCombo()->setValue(4, {});
    whenModal([](ui::Dialog& dlg) { dlg.endDialog(ui::ResultOK); });
    EXPECT_EQ(d.doModal(), ui::ResultOK);
    for (const CountingWindow& w : counted) {
        EXPECT_EQ(w.rescales, 1);
        EXPECT_EQ(w.colorChanges, 1);
    }
    EXPECT_EQ(app->theme(), ui::Theme3D);
    EXPECT_EQ(app->font(), defaultFont(16));
    // The stored number is not the row of the combo: row 2, "3D Theme", is written as 1.
    EXPECT_EQ(app->readProfileInt("Appearance", "theme", -1), 1);
    EXPECT_EQ(app->readProfileString("Appearance", "font", ""), ui::SchemeFontFace() + ";16;400");

    // Loading gives them back; an unlisted theme falls back to Rounded.
    app->setTheme(ui::FlatTheme);
    // Theme and font are first moved away from the stored values, so that a match after
    // loadAppearance() can only come from the settings.
    app->setFont(defaultFont());
    app->loadAppearance();
    EXPECT_EQ(app->theme(), ui::Theme3D);
    EXPECT_EQ(app->font(), defaultFont(16));
    app->writeProfileInt("Appearance", "theme", 7);
    app->writeProfileString("Appearance", "font", "broken");
    app->loadAppearance();
    EXPECT_EQ(app->theme(), ui::RoundedTheme);
    EXPECT_EQ(app->font(), defaultFont(12));
}

TEST_F(AppearanceDlgTest, AnUnlistedThemeIsKeptOnApply)
{
    app->setTheme(ui::Theme(9));
    AppearanceDlg d(0, nullptr);
    // No row stands for theme 9, so the combo reports -1. Apply must not take that for a choice
    // and write it over the application's theme; done() returns false because Apply keeps the
    // dialog open.
    EXPECT_EQ(d.themeCombo()->value(), -1);
    EXPECT_FALSE(d.done(ui::ResultApply));
    EXPECT_EQ(int(app->theme()), 9);
}

TEST(ApplicationFontTest, SetFontReportsAChangedUnit)
{
    Application app;
    const ui::Size old = SetBaseSizeUIX({100, 20});
    const auto oldText = ui::SetTextMeasureBackend({});
    ui::TextMeasureBackend b;
    // Widths grow with the size: a 12-point sample measures the base.
    b.textWidth = [](const ui::Font& f, std::string_view) { return 100.0f * float(f.size) / 12.0f; };
    b.fontHeight = [](const ui::Font& f) { return 20 * f.size / 12; };
    ui::SetTextMeasureBackend(b);
    // Against the base of 100 x 20, 12 points measure exactly 100 x 20 and 16 points about 133 x
    // 26, so the unit grows. Weight does not enter the fake metrics: 700 reports no change, though
    // the font is still replaced. 10 points bring the unit back down to its lower limit, which is
    // a change; 9 points leave it there.
    EXPECT_FALSE(app.setFont(ui::Font("Inter", 12, 400)));
    EXPECT_TRUE(app.setFont(ui::Font("Inter", 16, 400)));
    EXPECT_FALSE(app.setFont(ui::Font("Inter", 16, 700)));
    EXPECT_EQ(app.font(), ui::Font("Inter", 16, 700));
    EXPECT_TRUE(app.setFont(ui::Font("Inter", 10, 400)));
    EXPECT_FALSE(app.setFont(ui::Font("Inter", 9, 400))); // below the base the unit stays
    ui::SetTextMeasureBackend(oldText);
    SetBaseSizeUIX(old);
}

} // namespace
