// The font dialog, its sample and the font control, in real windows under
// Xvfb.
#include "core/Startup.h"
#include "tests/ui/AppearanceFixture.h"
#include "ui/ColorSettings.h"
#include "ui/FontCtrl.h"
#include "ui/FontDlg.h"
#include "ui/WindowPrivate.h"

namespace {

using namespace appearancetest;

KeyEvent keyOf(int32_t k)
{
    KeyEvent e;
    e.key = k;
    return e;
}

std::string selectedText(const FontDlg::ItemListView* list)
{
    const int row = list->curSel();
    return row >= 0 && row < list->rows() ? list->items[size_t(row)] : std::string("<none>");
}

class FontDlgTest : public AppearanceFixture
{
protected:
    // Size 12 and weight 400 match the dialog's first size row and its Regular row, which makes
    // this the starting point the tests vary.
    ui::Font defaultFont(int size = 12, int weight = 400) const { return ui::Font(ui::SchemeFontFace(), size, weight); }
};

// Eight rows stand for more than eight weights. The weights 700, 800, 900 and 950 all land on row
// 7, which gives back 700, and an unlisted 123 lands on row 4, Regular.
TEST(FontWeightMapTest, RowsOfWeightsAreLossyAndUnknownRowsAreRegular)
{
    const std::pair<int, int> rows[] = {{100, 0}, {200, 1}, {300, 2}, {350, 3}, {400, 4}, {500, 5},
                                        {600, 6}, {700, 7}, {800, 7}, {900, 7}, {950, 7}, {123, 4}};
    for (auto [weight, row] : rows)
        EXPECT_EQ(FontDlg::from_weight(weight), row) << weight;
    const int weights[] = {100, 200, 300, 350, 400, 500, 600, 700};
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(FontDlg::to_weight(row), weights[row]);
    // One step outside either end of the rows 0 to 7 gives the regular weight.
    EXPECT_EQ(FontDlg::to_weight(-1), 400);
    EXPECT_EQ(FontDlg::to_weight(8), 400);
}

// The families stay in the order they were supplied, with "Zeta Sans" ahead of "Alpha Serif", and
// the default entry comes before them.
TEST_F(FontDlgTest, ListsHoldTheDefaultEntryFamiliesInTheirOrderStylesAndSizes)
{
    FontDlg d(defaultFont(), "Font", nullptr);
    EXPECT_EQ(d.familyList()->items,
              (qv::vector<std::string>{"(Default)", "Zeta Sans", "Alpha Serif", "Mono Mid"}));
    EXPECT_EQ(d.styleList()->items, (qv::vector<std::string>{"Thin", "UltraLight", "Light", "SemiLight", "Regular",
                                                             "Medium", "SemiBold", "Bold"}));
    const auto& sizes = d.sizeList()->items;
    // One row for each size from 12 to 48, so a row is the size less 12: row 8 is 20 and row 36,
    // the last, is 48.
    ASSERT_EQ(sizes.size(), 37u);
    EXPECT_EQ(sizes.front(), "12");
    EXPECT_EQ(sizes[8], "20");
    EXPECT_EQ(sizes.back(), "48");
    EXPECT_TRUE(d.familyList()->typeAhead);
}

TEST_F(FontDlgTest, PromptOnTheDefaultFontSelectsItsRowsAndReturnsIt)
{
    std::vector<std::string> rows;
    // The handler is registered before PromptFont is called, because PromptFont comes back only
    // when the dialog has ended, and it is the handler that ends it.
    whenModal([&](ui::Dialog& dlg) {
        auto& d = dynamic_cast<FontDlg&>(dlg);
        rows = {selectedText(d.familyList()), selectedText(d.styleList()), selectedText(d.sizeList())};
        screenshot(d, "font-dialog");
        d.endDialog(ui::ResultOK);
    });
    const std::optional<ui::Font> f = PromptFont("Font", defaultFont(), nullptr);
    EXPECT_EQ(rows, (std::vector<std::string>{"(Default)", "Regular", "12"}));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(*f, defaultFont());
}

TEST_F(FontDlgTest, ChosenRowsMakeTheFontAndTheSampleFollowsAfterTheDelay)
{
    FontDlg d(defaultFont(), "Font", nullptr);
    // The dialog is never run modally here, so its start-up step is called by hand.
    d.onInitWindow();
    // Longer than the 50 ms selection timer, so an update started by the set-up is over before the
    // rows change.
    pumpFor(std::chrono::milliseconds(120));
    d.styleList()->setCurSel(3, {});
    d.sizeList()->setCurSel(8, {});
    // Row 3 is SemiLight, 350, and row 8 is size 12 + 8 = 20. The current font follows the rows at
    // once; only the sample lags behind.
    EXPECT_EQ(d.currentFont(), defaultFont(20, 350));
    // The sample waits for the selection timer (50 ms).
    EXPECT_NE(d.sample()->ownFont(), std::optional<ui::Font>(defaultFont(20, 350)));
    EXPECT_TRUE(pumpTasksUntil([&] { return d.sample()->ownFont() == std::optional<ui::Font>(defaultFont(20, 350)); },
                          std::chrono::seconds(5)));
    // Finishing with OK is what makes font() return the choice.
    EXPECT_TRUE(d.done(ui::ResultOK));
    EXPECT_EQ(d.font(), defaultFont(20, 350));
}

TEST_F(FontDlgTest, ADoubleClickInAnyListEndsWithThatRow)
{
    struct Case
    {
        int list; // 0 family, 1 style, 2 size
        int row;
        ui::Font expected;
    };
    // Each case changes one list and expects the other two parts to stay as they were: family row
    // 2 is "Alpha Serif", style row 7 is 700 and size row 36 is 48.
    const Case cases[] = {{0, 2, ui::Font("Alpha Serif", 12, 400)},
                          {1, 7, defaultFont(12, 700)},
                          {2, 36, defaultFont(48, 400)}};
    for (const Case& c : cases) {
        whenModal([&](ui::Dialog& dlg) {
            auto& d = dynamic_cast<FontDlg&>(dlg);
            FontDlg::ItemListView* lists[] = {d.familyList(), d.styleList(), d.sizeList()};
            lists[c.list]->setCurSel(c.row, {});
            // The double click has to end the dialog by itself, as this handler makes no endDialog
            // call. The row is selected first, because the result is built from the selected rows.
            lists[c.list]->itemDoubleClicked(c.row, 0);
        });
        const std::optional<ui::Font> f = PromptFont("Font", defaultFont(), nullptr);
        ASSERT_TRUE(f.has_value()) << c.list;
        EXPECT_EQ(*f, c.expected) << c.list;
    }
}

TEST_F(FontDlgTest, UnknownFacesWeightsAndSizesFallBack)
{
    // Weight 800 reopens as Bold and comes back as 700.
    whenModal([](ui::Dialog& d) { d.endDialog(ui::ResultOK); });
    EXPECT_EQ(PromptFont("Font", defaultFont(14, 800), nullptr), std::optional<ui::Font>(defaultFont(14, 700)));

    // A family that is not listed selects no row and gives the default face;
    // a size without a row gives 11 until one is picked.
    std::string family, size;
    whenModal([&](ui::Dialog& dlg) {
        auto& d = dynamic_cast<FontDlg&>(dlg);
        family = selectedText(d.familyList());
        size = selectedText(d.sizeList());
        d.endDialog(ui::ResultOK);
    });
    // "Mono" is only the beginning of "Mono Mid", so no family matches and the default face is
    // used. Size 60 lies above the last row, 48, so 11 comes back, a size the list does not offer.
    EXPECT_EQ(PromptFont("Font", ui::Font("Mono", 60, 400), nullptr), std::optional<ui::Font>(defaultFont(11, 400)));
    EXPECT_EQ(family, "<none>");
    EXPECT_EQ(size, "<none>");

    // A listed family is found by its whole name only.
    whenModal([&](ui::Dialog& dlg) {
        family = selectedText(dynamic_cast<FontDlg&>(dlg).familyList());
        dlg.endDialog(ui::ResultCancel);
    });
    // Cancel gives an empty result, even though the font passed in was found in the lists.
    EXPECT_FALSE(PromptFont("Font", ui::Font("Mono Mid", 13, 400), nullptr).has_value());
    EXPECT_EQ(family, "Mono Mid");
}

TEST_F(FontDlgTest, SampleDrawsTheTitleCentredInAFaintThemedFrame)
{
    struct Case
    {
        ui::Theme theme;
        float radius;
    };
    // The pixel numbers below hold only at a scale of one, so this comes before the widgets are
    // made.
    unitScale();
    for (const Case& c : {Case{ui::RoundedTheme, 3}, Case{ui::FlatTheme, 0}}) {
        app->setTheme(c.theme);
        ui::Window w;
        SampleCtrl sample(w);
        EXPECT_EQ(sample.defaultHeight(), 34);
        TracePainter p;
        sample.draw(p, {0, 0, 200, 34});
        ASSERT_EQ(p.frames.size(), 1u);
        EXPECT_EQ(p.frames[0].radius, c.radius);
        // The 200 by 34 area is drawn in by half a pixel on each side, giving 199 by 33, so that a
        // one pixel line falls on whole pixels.
        EXPECT_EQ(p.frames[0].rect, (ui::Rect{0.5f, 0.5f, 199, 33}));
        ASSERT_TRUE(std::holds_alternative<Color>(p.frames[0].pen));
        EXPECT_EQ(std::get<Color>(p.frames[0].pen).alpha(), 25);
        ASSERT_EQ(p.aligns.size(), 1u);
        EXPECT_EQ(int(p.aligns[0]), 18);
        EXPECT_EQ(p.calls.back().text, AppTitle());
        EXPECT_EQ(p.calls.back().color, sample.colorSettings().controlTextColor());
    }
}

// ---- FontCtrl ---------------------------------------------------------------------

class FontCtrlTest : public AppearanceFixture
{
};

TEST_F(FontCtrlTest, KeysAndTheWheelChangeTheSizeWithinTheRange)
{
    struct Case
    {
        int32_t key;
        int delta;
    };
    const Case cases[] = {{'+', 1}, {Key::Up, 1}, {Key::Right, 1}, {'-', -1}, {Key::Left, -1}, {Key::Down, -1}};
    CountingWindow w;
    FontCtrl ctrl("Application Font", w);
    for (const Case& c : cases) {
        // Every key starts from 20 again, so each case tests a single step and not the sum of the
        // earlier ones.
        ctrl.setFont(ui::Font("Inter", 20, 400));
        ctrl.onKeyDown(keyOf(c.key));
        EXPECT_EQ(ctrl.font().size, 20 + c.delta) << c.key;
    }

    int changes = 0;
    ctrl.changed.connect([&] { ++changes; });
    ctrl.setFont(ui::Font("Inter", 48, 400));
    ctrl.onKeyDown(keyOf('+'));
    EXPECT_EQ(ctrl.font().size, 48);
    // One signal comes from setFont and one from the key, which is announced although the size is
    // held at the upper limit of 48.
    EXPECT_EQ(changes, 2); // also for the unchanged size

    ctrl.setFont(ui::Font("Inter", 12, 400));
    MouseEvent wheel;
    wheel.wheel = -3;
    ctrl.onMouseWheel(wheel);
    // Three steps down from 12 are stopped at the lower limit, which is 12 itself.
    EXPECT_EQ(ctrl.font().size, 12);
    wheel.wheel = 2.7f;
    ctrl.onMouseWheel(wheel);
    // The fraction of the wheel value is dropped: 2.7 counts as two steps, from 12 to 14, where
    // rounding would have given 15.
    EXPECT_EQ(ctrl.font().size, 14);

    holdModifiers(4);
    ctrl.onKeyDown(keyOf('+'));
    // While a modifier is held the control leaves the key alone, so the size stays at 14.
    EXPECT_EQ(ctrl.font().size, 14);
}

TEST_F(FontCtrlTest, ShowsTheDescriptionAndTellsTheWindowOnEverySet)
{
    unitScale();
    CountingWindow w;
    FontCtrl ctrl("Application Font", w);
    EXPECT_EQ(ctrl.font(), app->font());
    EXPECT_EQ(ctrl.defaultHeight(), 26);
    EXPECT_EQ(ctrl.accessibilityId(), 3);
    // The count is taken after the control is built, so rescales from before this point do not
    // matter.
    const int before = w.rescales;
    ctrl.setFont(ui::Font(".SFNS", 13, 400));
    EXPECT_EQ(ctrl.text(), "System Font 13pt");
    EXPECT_EQ(w.rescales, before + 1);
    ctrl.setFont(ui::Font(".SFNS", 13, 400));
    // Setting an equal font still tells the window; there is no shortcut for an unchanged value.
    EXPECT_EQ(w.rescales, before + 2);

    TracePainter p;
    ctrl.draw(p, {0, 0, 200, 26});
    ASSERT_FALSE(p.calls.empty());
    EXPECT_EQ(p.calls.back().op, "drawText");
    EXPECT_EQ(p.calls.back().text, "System Font 13pt");
    // The text is inset by 4 on the left and by 2 on the other sides, which leaves 194 by 22 of
    // the 200 by 26.
    EXPECT_EQ(p.calls.back().rect, (ui::Rect{4, 2, 200 - 4 - 2, 26 - 4}));
    EXPECT_EQ(int(p.aligns.back()), 1);
}

TEST_F(FontCtrlTest, AClickOpensTheFontDialogAndTakesItsFont)
{
    ui::Window w;
    FontCtrl ctrl("Application Font", w);
    std::string title;
    int changes = 0;
    ctrl.changed.connect([&] { ++changes; });
    whenModal([&](ui::Dialog& dlg) {
        title = dlg.windowTitle();
        // Row 4 is size 12 + 4 = 16, the size expected of the control at the end.
        dynamic_cast<FontDlg&>(dlg).sizeList()->setCurSel(4, {});
        dlg.endDialog(ui::ResultOK);
    });
    ctrl.setPressed(true);
    ctrl.handleClick();
    // Runs the queue until the control reports its new font, with a limit of ten seconds so that a
    // dialog that never opens fails the test.
    pumpTasksUntil([&] { return changes > 0; }, std::chrono::seconds(10));
    EXPECT_EQ(title, "Application Font");
    EXPECT_EQ(ctrl.font().size, 16);
}

TEST_F(FontCtrlTest, PromptFontOnScreenListsTheBundledFamily)
{
    // The test's own family source is removed before the platform backends are installed, so that
    // the dialog lists what the desktop offers.
    ui::SetSystemFontsSource({});
    InstallPlatformBackends(); // the desktop's family list
    bool listed = false;
    std::string family;
    whenModal([&](ui::Dialog& dlg) {
        auto& d = dynamic_cast<FontDlg&>(dlg);
        const auto& items = d.familyList()->items;
        listed = std::find(items.begin(), items.end(), "Inter") != items.end();
        family = selectedText(d.familyList());
        screenshot(d, "font-dialog-desktop");
        d.endDialog(ui::ResultCancel);
    });
    // The result is not needed: the dialog is cancelled, and what matters was copied out by the
    // handler while it was open.
    PromptFont("Font", app->font(), nullptr);
    EXPECT_TRUE(listed);
    EXPECT_EQ(family, "(Default)");
}

} // namespace
