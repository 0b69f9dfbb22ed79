// The application's stored appearance: fonts, colours, theme, colour sets
// and the folders the file prompts remember.
#include "core/CoreApp.h"
#include "core/OSServices.h"
#include "core/ScopeGuard.h"
#include "tests/support/FakeTextMetrics.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"
#include "ui/ThemeList.h"
#include "ui/UIX.h"
#include "ui/UserColorSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A settings folder of its own and an application without the platform
// shell or the native font hook; everything is restored afterwards.
class AppSettings : public ::testing::Test
{
protected:
    // The environment variable and both hooks are replaced before the Application is built, so
    // whatever its constructor reads or calls already meets the temporary folder and the empty
    // hooks.
    void SetUp() override
    {
        m_configHome.emplace("XDG_CONFIG_HOME", m_dir.path().c_str());
        m_shell = SetAppShell({});
        m_fontHook = Application::setDefaultFontHook({});
        app = std::make_unique<Application>();
    }
    // The application goes first, while the empty hooks and the temporary folder are still in
    // place. Moving this reset further down would let its destructor run against the restored
    // shell and settings folder.
    void TearDown() override
    {
        app.reset();
        SetAppShell(std::move(m_shell));
        Application::setDefaultFontHook(std::move(m_fontHook));
        m_configHome.reset();
    }

    // Declared ahead of the other members and therefore destroyed last: the folder outlives the
    // application and the environment variable that names it.
    testsupport::TempDir m_dir;
    std::unique_ptr<Application> app;

private:
    // Optional so that the variable is set in SetUp() and given back at a chosen point of
    // TearDown(), not with the fixture's own construction and destruction.
    std::optional<testsupport::ScopedEnv> m_configHome;
    AppShell m_shell;
    std::function<void(const ui::Font&)> m_fontHook;
};

Color rgba(int r, int g, int b, int a)
{
    Color c;
    c.setRgb(r, g, b).setAlpha(a);
    return c;
}

} // namespace

TEST_F(AppSettings, StoredFontsReadAsTheirFontOrTheDefault)
{
    // Differs from the stored entries in face, size and weight, so a result mixed from both would
    // not pass for either.
    const ui::Font fallback("Fallback Face", 11, 500);
    struct Case
    {
        const char* stored;
        ui::Font expected;
    };
    // An entry is face;size;weight with exactly three fields. A weight of 1 reads as 700, while 0
    // and a word read as 400. A size that is zero, negative or not a plain number rejects the
    // whole entry, as does a missing or a fourth field. ".SF NS" swaps the face for the scheme's
    // and keeps size 13 and weight 400.
    const Case cases[] = {
        {"Helvetica;13;400", ui::Font("Helvetica", 13, 400)},
        {"Helvetica;13;1", ui::Font("Helvetica", 13, 700)},
        {"Helvetica;13;0", ui::Font("Helvetica", 13, 400)},
        {"Helvetica;13;bold", ui::Font("Helvetica", 13, 400)},
        {"Helvetica;-3;400", fallback},
        {"Helvetica;0;400", fallback},
        {"Helvetica;12pt;400", fallback},
        {";13;400", fallback},
        {"Helvetica;13", fallback},
        {"Helvetica;13;400;1", fallback},
        {"", fallback},
        {".SF NS;13;400", ui::Font(ui::SchemeFontFace(), 13, 400)},
    };
    for (const Case& c : cases) {
        app->writeProfileString("Fonts", "font", c.stored);
        EXPECT_EQ(app->readProfileFont("Fonts", "font", fallback), c.expected) << c.stored;
    }
    // The writer stores the weight as its number, here 600, not in the 0 or 1 form that the reader
    // also accepts.
    app->writeProfileFont("Fonts", "font", ui::Font("DejaVu Sans", 14, 600));
    EXPECT_EQ(app->readProfileString("Fonts", "font", ""), "DejaVu Sans;14;600");
}

TEST_F(AppSettings, ColoursAreStoredAsRedGreenBlueAndReadOpaque)
{
    // Red sits in the lowest byte: 35071 is 0x0088FF, which gives red 0xFF = 255, green 0x88 = 136
    // and blue 0.
    app->writeProfileInt("C", "k", 35071);
    EXPECT_EQ(app->readProfileColor("C", "k", Color()), rgba(255, 136, 0, 255));
    // Blue sits in the third byte: 204 * 65536 = 13369344.
    app->writeProfileColor("C", "k", rgba(0, 0, 204, 255));
    EXPECT_EQ(app->readProfileInt("C", "k", 0), 13369344);
    // The alpha of 128 is dropped on writing; what remains is 1 + (2 << 8) + (3 << 16) = 0x030201.
    app->writeProfileColor("C", "k", rgba(1, 2, 3, 128));
    EXPECT_EQ(app->readProfileInt("C", "k", 0), 0x030201);
    // Both values have bits set above the low 24. Those bits are ignored, and the 0xFFFFFF left
    // over reads as opaque white.
    for (int stored : {-1, 0x1FFFFFF}) {
        app->writeProfileInt("C", "k", stored);
        EXPECT_EQ(app->readProfileColor("C", "k", Color()), rgba(255, 255, 255, 255)) << stored;
    }
    // Missing: the default, opaque.
    EXPECT_EQ(app->readProfileColor("C", "none", rgba(10, 20, 30, 0)), rgba(10, 20, 30, 255));
}

TEST_F(AppSettings, ThemeAndFontSchemeOfTheAppearance)
{
    EXPECT_EQ(app->font(), ui::GetFontScheme(0).font); // the application starts on scheme 0
    app->writeProfileInt("Appearance", "theme", 7);
    app->writeProfileString("Appearance", "font", "Helvetica;13;400");
    // For schemes 5 and -1 the current font must survive, although a valid font is stored. The
    // theme is still taken from the settings.
    const ui::Font kept("Kept Face", 20, 400);
    for (int scheme : {5, -1}) {
        app->setFont(kept);
        app->loadAppearance(ui::DefaultTheme(), scheme);
        EXPECT_EQ(app->theme(), ui::RoundedTheme) << scheme;
        EXPECT_EQ(app->font(), kept) << scheme;
    }
    app->writeProfileInt("Appearance", "theme", 2);
    // Scheme 0 lets the stored font through, unlike the two numbers tried above.
    app->loadAppearance(ui::DefaultTheme(), 0);
    EXPECT_EQ(app->theme(), ui::GlassTheme);
    EXPECT_EQ(app->font(), ui::Font("Helvetica", 13, 400));
    // Two fields do not make a valid font, so the font of the requested scheme, number 2, is used.
    app->writeProfileString("Appearance", "font", "Helvetica;13");
    app->loadAppearance(ui::DefaultTheme(), 2);
    EXPECT_EQ(app->font(), ui::GetFontScheme(2).font);
}

TEST_F(AppSettings, ColourSetsAreNamedAndReadFromTheirSections)
{
    // The digit in the section name is the index of the colour set, and the two digits of the key
    // are the index of the colour: "Color1" with "color05" is what userColorSet(1)->getColor(5)
    // returns.
    app->writeProfileInt("Color0", "color05", 35071);
    app->writeProfileInt("Color1", "color05", 13369344);
    // One extra set is passed and two are counted, since set 0, "Main", exists without being
    // listed.
    app->loadColors(12, {{"Stage", 3}});
    ASSERT_EQ(app->colorSetCount(), 2);
    EXPECT_EQ(app->colorSetName(0), "Main");
    EXPECT_EQ(app->colorSetName(1), "Stage");
    ASSERT_NE(app->userColorSet(0), nullptr);
    EXPECT_EQ(app->userColorSet(0)->getColor(5), rgba(255, 136, 0, 255));
    EXPECT_EQ(app->userColorSet(1)->getColor(5), rgba(0, 0, 204, 255));
}

TEST_F(AppSettings, FileDialogFoldersFallBackToWhatStillExists)
{
    namespace fs = std::filesystem;
    const std::string desktop = DesktopPath();
    EXPECT_EQ(app->readFileDialogPath("never-used"), desktop);

    const fs::path folder = m_dir.path() / "songs";
    fs::create_directories(folder / "old");
    const std::string file = m_dir.write("songs/a.x7", "x");
    // The path of a file is remembered, yet the folder that holds it is read back.
    app->writeFileDialogPath("file", file);
    EXPECT_EQ(app->readFileDialogPath("file"), folder.string());

    // The folder is removed after it was remembered, so reading falls back to its parent, which
    // still exists.
    app->writeFileDialogPath("gone", (folder / "old").string());
    fs::remove(folder / "old");
    EXPECT_EQ(app->readFileDialogPath("gone"), folder.string());
    // Neither "x" nor "x/y" exists. The fallback goes one level up and no further: the temporary
    // folder two levels up does exist, but the desktop is returned.
    app->writeFileDialogPath("both", (m_dir.path() / "x" / "y").string());
    EXPECT_EQ(app->readFileDialogPath("both"), desktop);

    app->writeFileDialogPath("", folder.string());
    EXPECT_EQ(app->readProfileString("FileDialog", "app", ""), folder.string());
    app->writeFileDialogPath("", "");
    EXPECT_EQ(app->readFileDialogPath(""), folder.string());
}

TEST_F(AppSettings, SetFontReportsAChangeOfTheInterfaceUnit)
{
    // Text measured as the program measures it at start-up, whatever the
    // tests before this one left installed.
    testsupport::FakeTextMetrics metrics;
    // The call returns the base size it replaces, which is kept for the guard below.
    const ui::Size oldBase = SetBaseSizeUIX({1, 1});
    InitUIX();
    // Declared after the metrics, so it runs before they are destroyed, and also when the test is
    // left early. The old size is captured by value.
    const qv::scope_guard restore([oldBase] { SetBaseSizeUIX(oldBase); });
    const ui::Font base = app->font();
    // Setting the font already in use reports no change. Growing it by 6 reports one, and so does
    // going back, because each call compares with the font before it.
    EXPECT_FALSE(app->setFont(base));
    EXPECT_TRUE(app->setFont(ui::Font(base.face, base.size + 6, base.weight)));
    EXPECT_TRUE(app->setFont(base));
}
