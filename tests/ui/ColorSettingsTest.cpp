// Colour sets, their derived colours, the theme and scheme catalogue and the
// settings form of user colours.
#include "tests/ui/TracePainter.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "ui/ProfileColor.h"
#include "ui/SystemColorSettings.h"
#include "ui/ThemeList.h"
#include "ui/UserColorSettings.h"

#include <gtest/gtest.h>

using namespace themetest;

namespace {

class ColorSetTest : public ThemeFixture
{
};

// Copies a scheme's whole table into a set in memory, without going through the settings;
// ColorFromStored turns each stored number, with red in its low byte, into a colour.
UserColorSettings schemeSet(int scheme)
{
    UserColorSettings set;
    for (int i = 0; i < ui::ColorCount; ++i)
        set.setColor(i, ColorFromStored(ui::GetColorScheme(scheme).colors[i]));
    return set;
}

} // namespace

TEST_F(ColorSetTest, TextColourForBackgroundTurnsAtBrightness1440)
{
    const SystemColorSettings sys;
    const UserColorSettings user = schemeSet(2);
    for (const ColorSettings* set : {static_cast<const ColorSettings*>(&sys), static_cast<const ColorSettings*>(&user)}) {
        EXPECT_EQ(set->textColorFor(rgb(255, 255, 255)), set->darkColor());
        // The figures fit weights of 2, 5 and 1 for red, green and blue: 510 + 930 + 0 = 1440
        // still gets dark text, while 255, 185, 4 gives 510 + 925 + 4 = 1439 and gets light text.
        EXPECT_EQ(set->textColorFor(rgb(255, 186, 0)), set->darkColor());  // 1440
        EXPECT_EQ(set->textColorFor(rgb(0, 0, 0)), set->lightColor());
        EXPECT_EQ(set->textColorFor(rgb(255, 185, 4)), set->lightColor()); // 1439
    }
    EXPECT_NE(sys.darkColor(), sys.lightColor());
}

TEST_F(ColorSetTest, AccentedGreyWeights)
{
    const SystemColorSettings sys;
    EXPECT_EQ(sys.accentedGray(128), MergeColors(OpaqueGrey(128), accent, 0.02f));
    EXPECT_EQ(sys.accentedGray(129), MergeColors(OpaqueGrey(129), accent, 0.01f));
    // The grey takes the low byte, the weight the whole level.
    EXPECT_EQ(sys.accentedGray(384), MergeColors(OpaqueGrey(128), accent, 0.01f));
    // If both weights gave the same colour, the checks above could not tell them apart.
    EXPECT_NE(sys.accentedGray(128), MergeColors(OpaqueGrey(128), accent, 0.01f));
}

TEST_F(ColorSetTest, RadiiFollowTheThemeAndScale)
{
    TracePainter p;
    // The radii come out multiplied by the painter's scale: the rounded theme's 4 and 3 become 8
    // and 6, and 3.2 and 1.4 become 6.4 and 2.8.
    p.scale = 2;
    struct Case
    {
        ui::Theme theme;
        float panel, box;
    };
    for (const Case& c : {Case{ui::FlatTheme, 0, 0}, Case{ui::RoundedTheme, 8, 6}, Case{ui::Theme3D, 6.4f, 2.8f},
                          Case{ui::GlassTheme, 6.4f, 2.8f}}) {
        theme(c.theme);
        EXPECT_FLOAT_EQ(ColorSettings::PanelRadius(p), c.panel) << c.theme;
        EXPECT_FLOAT_EQ(ColorSettings::BoxRadius(p), c.box) << c.theme;
    }
}

TEST_F(ColorSetTest, ThreeDThemeDarkensEveryBorderOneStepMore)
{
    const UserColorSettings set = schemeSet(9);
    theme(ui::RoundedTheme);
    // All six borders are read while the rounded theme is active, because the set looks up the
    // theme at each call. The 3D values are then expected as these results darkened once more by
    // 0.85, on top of steps such as the 0.667 of borderColor.
    const Color border = set.borderColor(rgb(120, 130, 140)), control = set.controlBorderColor(),
                buttonOn = set.buttonBorderColor(true), buttonOff = set.buttonBorderColor(false),
                tabOn = set.tabBorderColor(true), tabOff = set.tabBorderColor(false);
    EXPECT_EQ(border, rgb(120, 130, 140).brighter(0.667));
    theme(ui::Theme3D);
    EXPECT_EQ(set.borderColor(rgb(120, 130, 140)), border.brighter(0.85));
    EXPECT_EQ(set.controlBorderColor(), control.brighter(0.85));
    EXPECT_EQ(set.buttonBorderColor(true), buttonOn.brighter(0.85));
    EXPECT_EQ(set.buttonBorderColor(false), buttonOff.brighter(0.85));
    EXPECT_EQ(set.tabBorderColor(true), tabOn.brighter(0.85));
    EXPECT_EQ(set.tabBorderColor(false), tabOff.brighter(0.85));
}

TEST_F(ColorSetTest, FreeColours)
{
    // The argument has no influence here: black, a plain colour, the default colour and a
    // half-transparent one all give white.
    for (Color c : {rgb(0, 0, 0), rgb(12, 200, 7), Color(), Color(0.2f, 0.4f, 0.6f, 0.5f)})
        EXPECT_EQ(AccentedControlColor(c), rgb(255, 255, 255));
    EXPECT_EQ(HyperlinkColor(), rgb(0x00, 0x66, 0xCC));
    EXPECT_EQ(HyperlinkColor().toHtml(), "#0066CC");
    EXPECT_EQ(TooltipColor(), rgb(0xFE, 0xFE, 0xFE));
    EXPECT_EQ(GroupColor(), Color(0.0f, 0.0f, 0.0f, 8 / 255.0f));
    EXPECT_EQ(GroupColor().alpha(), 8);
    EXPECT_EQ(GroupBorderColor().alpha(), 12);
    EXPECT_EQ(CheckedColor().alpha(), 21);
    EXPECT_EQ(PressedColor().alpha(), 27);
    EXPECT_EQ(HoverColor(true).alpha(), 16);
    EXPECT_EQ(HoverColor(false).alpha(), 10);
    EXPECT_EQ(LightSeparatorColor().alpha(), 25);
    EXPECT_EQ(DarkSeparatorColor().alpha(), 60);
    EXPECT_EQ(SeparatorColor(7).alpha(), 7);
}

TEST_F(ColorSetTest, SelectedItemColourAlpha)
{
    const SystemColorSettings sys;
    EXPECT_EQ(sys.selectedItemColor(true).alpha(), 38);
    EXPECT_EQ(sys.selectedItemColor(false).alpha(), 26);
    EXPECT_EQ(sys.selectedItemColor(true).blue(), 200);
}

TEST_F(ColorSetTest, SystemSetFollowsTheAccentAtEveryCall)
{
    const SystemColorSettings sys;
    // Copies taken under the old accent. The same object must answer differently once accent
    // changes, even for colours that are merely tinted with it.
    const Color panel = sys.panelColor(), dark = sys.darkColor();
    EXPECT_EQ(sys.accentColor(), accent);
    accent = rgb(250, 10, 10);
    EXPECT_EQ(sys.accentColor(), accent);
    EXPECT_NE(sys.panelColor(), panel);
    EXPECT_NE(sys.darkColor(), dark);
    EXPECT_EQ(sys.darkColor(), MergeColors(rgb(5, 5, 5), accent, 0.02f));
    EXPECT_EQ(sys.captionTextColor(), sys.darkColor());
    EXPECT_EQ(sys.windowColor(), rgb(255, 255, 255));
}

TEST_F(ColorSetTest, UserSetRoles)
{
    const UserColorSettings set = schemeSet(2);
    // Entry 3 of the scheme is stored as 0xCCA493; with red in the low byte that reads as 0x93,
    // 0xA4, 0xCC.
    EXPECT_EQ(set.panelColor(), rgb(0x93, 0xA4, 0xCC));
    EXPECT_EQ(set.captionColor(), rgb(0x41, 0x50, 0x7A));
    EXPECT_EQ(set.accentColor(), rgb(0xCB, 0xFF, 0x2B));
    EXPECT_EQ(set.buttonColor(), rgb(0xE9, 0xEA, 0xF0));
    EXPECT_EQ(set.radioColor(), set.buttonColor());
    EXPECT_EQ(set.buttonTextColor(), rgb(0, 0, 0));
    EXPECT_EQ(set.headerTextColor(), set.panelTextColor());
    EXPECT_EQ(set.lightColor(), MergeColors(rgb(0xE9, 0xE9, 0xE9), set.panelColor(), 0.01f));
}

// ---- Catalogue -------------------------------------------------------------

TEST(ThemeCatalogueTest, ThemesAndSchemes)
{
    EXPECT_EQ(ui::ThemeName(ui::Theme(4)), "");
    EXPECT_EQ(ui::ThemeName(ui::Theme3D), "3D Theme");
    EXPECT_EQ(ui::ThemeList(),
              (std::vector<ui::Theme>{ui::FlatTheme, ui::RoundedTheme, ui::Theme3D, ui::GlassTheme}));
    EXPECT_EQ(ui::DefaultTheme(), ui::RoundedTheme);
    // The search by name respects case and reports a miss as -1.
    EXPECT_EQ(ui::FindColorScheme("gray"), -1);
    EXPECT_EQ(ui::FindColorScheme("Gray"), 12);
    EXPECT_EQ(ui::GetColorLabel(8), "Selected Border");
    EXPECT_EQ(ui::GetColorLabel(11), "");
    // Red stored in the low byte.
    EXPECT_EQ(ui::GetColorScheme(2).colors[3], 0xCCA493u);
    // Finding each scheme by its own colours also proves that no two schemes are alike to this
    // search; otherwise one of them would return the other's index.
    for (int i = 0; i < ui::ColorScheme::Count; ++i)
        EXPECT_EQ(ui::FindColorScheme(ui::GetColorScheme(i).colors), i);
}

TEST(ThemeCatalogueTest, FontSchemesUseTheFaceKnownAtFirstUse)
{
    // The source is global, so the former one is kept and put back at the end.
    const auto previous = ui::SetDefaultFontFaceSource([] { return std::string("Inter"); });
    EXPECT_EQ(ui::FindFontScheme(ui::Font("Inter", 13, 400)), 1);
    EXPECT_EQ(ui::FindFontScheme(ui::Font("Inter", 13, 700)), -1);
    EXPECT_EQ(ui::GetFontScheme(4).name, "Huge Fonts");
    EXPECT_EQ(ui::GetFontScheme(4).font, ui::Font("Inter", 16, 400));
    ui::SetDefaultFontFaceSource([] { return std::string("Other Face"); });
    // A new source takes effect in the next search: scheme 0 is now found under the other face.
    EXPECT_EQ(ui::FindFontScheme(ui::Font("Other Face", 12, 400)), 0);
    ui::SetDefaultFontFaceSource(previous);
}

TEST(ThemeCatalogueTest, ThemeWithoutApplicationIsTheDefault)
{
    ASSERT_TRUE(Application::instance() == nullptr);
    EXPECT_EQ(ui::CurrentTheme(), ui::RoundedTheme);
    EXPECT_TRUE(ui::ThemeIsFlat());
}

// ---- User colours in the settings ------------------------------------------

class UserColorsStoreTest : public ThemeFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as app is used below. Writing text into every entry of ids
        // 1 and 5 replaces numbers left by an earlier test, so a load finds no integer there and
        // takes the scheme's colours.
        ThemeFixture::SetUp();
        for (int id : {1, 5})
            for (int i = 0; i < ui::ColorCount; ++i)
                app->writeProfileString(qv::sprintf("Color%d", id), qv::sprintf("color%02d", i), "");
    }
};

TEST_F(UserColorsStoreTest, LoadSchemeThenStoreWritesTheNineUserColours)
{
    // Values of another type fall back to the scheme.
    UserColorSettings set;
    set.loadColors(1, 2);
    EXPECT_EQ(ui::FindColorScheme(set.storedColors()), 2);
    // Marks every entry with -7 so that the ones storeColors skips can be told from those it
    // writes.
    for (int i = 0; i < ui::ColorCount; ++i)
        app->writeProfileInt("Color1", qv::sprintf("color%02d", i), -7);
    set.storeColors(1);
    for (int i = 0; i < ui::ColorCount; ++i) {
        const int v = app->readProfileInt("Color1", qv::sprintf("color%02d", i), -7);
        // Entries 0, 7, 11 and 12 are not stored, which leaves 13 - 4 = 9.
        if (i == 0 || i == 7 || i == 11 || i == 12) {
            EXPECT_EQ(v, -7) << i;
        } else {
            EXPECT_EQ(std::uint32_t(v), ui::GetColorScheme(2).colors[i]) << i;
        }
    }
    EXPECT_EQ(app->readProfileInt("Color1", "color03", 0), 13411475);
}

TEST_F(UserColorsStoreTest, StoredValuesAreRedLow)
{
    app->writeProfileInt("Color5", "color03", 255);
    // 16711680 is 0xFF0000, which is blue in this order. The second half swaps the two colours and
    // expects the two numbers swapped, so loading and storing agree.
    app->writeProfileInt("Color5", "color05", 16711680);
    UserColorSettings set;
    set.loadColors(5, 0);
    EXPECT_EQ(set.panelColor(), rgb(255, 0, 0));
    EXPECT_EQ(set.controlColor(), rgb(0, 0, 255));
    set.setColor(3, rgb(0, 0, 255));
    set.setColor(5, rgb(255, 0, 0));
    set.storeColors(5);
    EXPECT_EQ(app->readProfileInt("Color5", "color03", 0), 16711680);
    EXPECT_EQ(app->readProfileInt("Color5", "color05", 0), 255);
}

TEST_F(UserColorsStoreTest, SchemesOutsideTheTableChangeNothing)
{
    UserColorSettings set;
    set.setColor(3, rgb(1, 2, 3));
    // One index beyond the end and one below zero: the load leaves the set alone, so the colour
    // set before stays and the untouched caption is still black.
    for (int scheme : {15, -1}) {
        set.loadColors(1, scheme);
        EXPECT_EQ(set.panelColor(), rgb(1, 2, 3));
        EXPECT_EQ(set.captionColor(), rgb(0, 0, 0));
    }
}

TEST(UserColorsTextTest, FreshSetPrintsThirteenBlacks)
{
    const UserColorSettings set;
    std::string expected;
    for (int i = 0; i < 13; ++i)
        expected += i ? ",0x000000" : "0x000000";
    EXPECT_EQ(set.toString(), expected);
    UserColorSettings red;
    red.setColor(9, rgb(255, 0, 0));
    red.setColor(1, rgb(0, 0, 255));
    // Entries print in index order with red in the low byte, so blue at 1 reads 0xFF0000. Entry 11
    // was not set, yet it prints the red of entry 9: it follows that entry.
    EXPECT_EQ(red.toString(), "0x000000,0xFF0000,0x000000,0x000000,0x000000,0x000000,0x000000,0x000000,"
                              "0x000000,0x0000FF,0x000000,0x0000FF,0x000000");
}

TEST(ProfileColorTest, WithoutApplicationCoreTheDefault)
{
    ASSERT_TRUE(CoreApp::instance() == nullptr);
    // With no settings to read from, the default passed in comes back unchanged.
    EXPECT_EQ(readProfileColor("Color1", "color01", rgb(1, 2, 3)), rgb(1, 2, 3));
    writeProfileColor("Color1", "color01", rgb(1, 2, 3)); // nothing happens
}
