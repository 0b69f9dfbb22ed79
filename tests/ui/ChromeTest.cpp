// The themed chrome as the painter is asked to draw it.
#include "tests/ui/TracePainter.h"

#include "ui/Drawing.h"
#include "ui/SystemColorSettings.h"
#include "ui/ThemeList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace themetest;

namespace {

// Draws through sys into a painter that records each operation as text, which the tests compare.
// The record in p keeps growing, so a test that needs a clean trace for a second drawing makes its
// own painter.
class ChromeTest : public ThemeFixture
{
protected:
    SystemColorSettings sys;
    TracePainter p;
};

// The flags stand in the same order as the last five arguments of drawButton().
struct ButtonState
{
    const char* name;
    bool outlined, focused, hovered, pressed, enabled;
};

// Each row after the first changes a single flag from the normal state. Names and order go into
// the golden file, so renaming or moving a row changes the expected trace.
const ButtonState kStates[] = {
    {"normal", false, false, false, false, true},  {"hovered", false, false, true, false, true},
    {"focused", false, true, false, false, true},  {"pressed", false, false, false, true, true},
    {"disabled", false, false, false, false, false}, {"outlined", true, false, false, false, true},
};

// A file that cannot be opened reads as an empty string, so a missing golden file shows up as a
// mismatch.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Every theme and state of a button against the recorded trace; set
// FERROWIN_UPDATE_GOLDEN=1 to write the file anew after a deliberate change.
TEST_F(ChromeTest, ButtonTracesMatchTheGoldenFile)
{
    // The traces contain colours, so the accent is fixed before anything is drawn.
    accent = rgb(0, 100, 200);
    std::string trace;
    for (ui::Theme t : {ui::FlatTheme, ui::Theme3D, ui::GlassTheme, ui::RoundedTheme}) {
        theme(t);
        for (const ButtonState& s : kStates) {
            TracePainter q;
            // A fractional scale puts the rounding of scaled measures on record too.
            q.scale = 1.5f;
            sys.drawButton(q, {2, 3, 80, 24}, rgb(240, 240, 240), false, s.outlined, s.focused, s.hovered, s.pressed,
                           s.enabled);
            trace += "== " + ui::ThemeName(t) + " " + s.name + "\n" + q.text();
        }
    }
    // FERROWIN_SOURCE_DIR has to be set in the environment, for a rewrite as well, because the
    // path is built before the update switch is looked at.
    const std::string golden = std::string(std::getenv("FERROWIN_SOURCE_DIR")) + "/tests/ui/data/button_traces.txt";
    // Only the presence of the variable counts, so even a value of 0 rewrites the file. The test
    // then reports itself as skipped, since nothing was compared.
    if (std::getenv("FERROWIN_UPDATE_GOLDEN")) {
        std::ofstream(golden) << trace;
        GTEST_SKIP() << "golden file written";
    }
    EXPECT_EQ(trace, readFile(golden));
}

TEST_F(ChromeTest, PlainRoundedButtonFaceAndBorder)
{
    theme(ui::RoundedTheme);
    // In the expected string, AA is 255 x 0.667 = 170, 97 is 170 x 0.89 = 151 and FA is 255 x 0.98
    // = 250. The stop at 0.7273 is 16 / 22, where the lowest 6 of 22 pixels begin.
    sys.drawButton(p, {0, 0, 100, 22}, rgb(255, 255, 255), false, false, false, false, false, true);
    ASSERT_EQ(p.only("drawRoundedRect").size(), 1u);
    // Border colour white x 0.667 down to its 0.89 over the lowest 6 pixels, face 0.98 of white.
    EXPECT_EQ(p.only("drawRoundedRect")[0],
              "drawRoundedRect 0.5,0.5,99,21 w=1 r=3 pen=grad(0,0>0,22 0:FFAAAAAA 0.7273:FFAAAAAA 0.7273:FFAAAAAA "
              "1:FF979797) brush=FFFAFAFA");
}

TEST_F(ChromeTest, InnerHighlightFromBrightness1032In3DOnly)
{
    struct Case
    {
        ui::Theme theme;
        Color color;
        bool highlight;
    };
    // Green counts five times and blue once: 5 x 206 + 2 = 1032 gets the highlight, 1031 does not.
    // Flat and Rounded draw none even on white.
    for (const Case& c : {Case{ui::Theme3D, rgb(0, 206, 2), true}, Case{ui::Theme3D, rgb(0, 206, 1), false},
                          Case{ui::GlassTheme, rgb(0, 206, 2), true}, Case{ui::FlatTheme, rgb(255, 255, 255), false},
                          Case{ui::RoundedTheme, rgb(255, 255, 255), false}}) {
        theme(c.theme);
        TracePainter q;
        sys.drawButton(q, {0, 0, 60, 20}, c.color, false, false, false, false, false, true);
        const auto rects = q.only("drawRoundedRect");
        ASSERT_EQ(rects.size(), c.highlight ? 2u : 1u) << hex(c.color) << " theme " << c.theme;
        if (c.highlight) {
            // The highlight lies one pixel inside the border: the offset goes from 0.5 to 1.5 and
            // the size from 59 x 19 to 57 x 17.
            EXPECT_EQ(rects[1], "drawRoundedRect 1.5,1.5,57,17 w=1 r=1.8 pen=14FFFFFF brush=none");
        }
    }
}

TEST_F(ChromeTest, PressedOutlinedFlatButtonIsSmallerWithoutShadow)
{
    theme(ui::FlatTheme);
    sys.drawButton(p, {0, 0, 60, 20}, rgb(255, 255, 255), false, true, false, false, true, true);
    const auto rects = p.only("drawRoundedRect");
    ASSERT_EQ(rects.size(), 1u);
    // The first 32 characters end right after "w=", so only the geometry is compared, not the line
    // width or the colours.
    EXPECT_EQ(rects[0].substr(0, 32), "drawRoundedRect 1.5,1.5,57,17 w=");
    TracePainter q;
    sys.drawButton(q, {0, 0, 60, 20}, rgb(255, 255, 255), false, true, false, false, false, true);
    ASSERT_EQ(q.only("drawRoundedRect").size(), 2u);
    // The shadow comes first in the trace, so the button's own rectangle is painted over it.
    EXPECT_EQ(q.only("drawRoundedRect")[0], "drawRoundedRect 2.5,1.5,55,18 w=1 r=0 pen=0A000000 brush=none");
}

TEST_F(ChromeTest, DisabledButtonMixesWithThePanel)
{
    theme(ui::RoundedTheme);
    const Color face = rgb(200, 0, 0);
    // The fourth argument chooses the background a disabled face is mixed with: the plain panel
    // colour when true, a blend of panel and window colour when false.
    sys.drawButton(p, {0, 0, 60, 20}, face, true, false, false, false, false, false);
    EXPECT_NE(p.ops.at(0).find("brush=" + hex(MergeColors(face, sys.panelColor(), 0.56f))), std::string::npos) << p.text();
    TracePainter q;
    sys.drawButton(q, {0, 0, 60, 20}, face, false, false, false, false, false, false);
    const Color back = MergeColors(sys.panelColor(), sys.windowColor(), 0.71f);
    EXPECT_NE(q.ops.at(0).find("brush=" + hex(MergeColors(face, back, 0.56f))), std::string::npos) << q.text();
}

TEST_F(ChromeTest, BoxFillsPureColoursSolidInFlat)
{
    theme(ui::FlatTheme);
    sys.drawBox(p, {0, 0, 50, 20}, rgb(255, 255, 255), std::nullopt, std::nullopt, false, false, true);
    EXPECT_NE(p.ops.back().find("brush=FFFFFFFF"), std::string::npos) << p.text();
    TracePainter q;
    Color almost;
    // A single step away from pure white is enough to get the gradient instead of the solid fill.
    almost.setRgb(0xFE, 0xFF, 0xFF).setAlpha(0xFF);
    sys.drawBox(q, {0, 0, 50, 20}, almost, std::nullopt, std::nullopt, false, false, true);
    EXPECT_NE(q.ops.back().find("brush=grad("), std::string::npos) << q.text();
}

TEST_F(ChromeTest, FocusedGlassBorderWithoutFocusColourIsSquare)
{
    theme(ui::GlassTheme);
    const Color c = rgb(100, 120, 140);
    // The first empty optional is the focus colour left out. Glass then falls back to a variant of
    // the border colour and to a plain rectangle.
    sys.drawBorder(p, {0, 0, 40, 20}, c, std::nullopt, true, false, true);
    ASSERT_EQ(p.ops.size(), 1u);
    EXPECT_EQ(p.ops[0], "drawRect 0.5,0.5,39,19 w=1 pen=" + hex(c.brighter(0.8)) + " brush=none");
    theme(ui::RoundedTheme);
    TracePainter q;
    // This overload takes no colours, and the focused border comes out in the accent colour.
    sys.drawBorder(q, {0, 0, 40, 20}, true, false, true);
    EXPECT_EQ(q.ops[0], "drawRoundedRect 0.5,0.5,39,19 w=1 r=3 pen=" + hex(accent) + " brush=none");
}

TEST_F(ChromeTest, SymbolColourTurnsAtBrightness735)
{
    // Overrides just the two colours that symbolColor() mixes, so that the text colour alone
    // decides the outcome.
    struct Dark : SystemColorSettings
    {
        Color text;
        Color controlTextColor() const override { return text; }
        Color controlColor() const override { return OpaqueRgb(0, 0, 0); }
    } set;
    // 5 x 147 = 735 still gets mixed with the control colour. One step of blue makes 736, and the
    // text colour is used unchanged.
    set.text = rgb(0, 147, 0); // 735
    EXPECT_EQ(set.symbolColor(), MergeColors(rgb(0, 0, 0), set.text, 0.54f));
    set.text = rgb(0, 147, 1); // 736
    EXPECT_EQ(set.symbolColor(), set.text);
}

TEST_F(ChromeTest, SliderThumbOnRounded)
{
    theme(ui::RoundedTheme);
    // The thumb stays inside the track: its centre runs from half its width, 8, at value 0 to 200
    // - 8 = 192 at value 1.
    auto thumb = sys.drawSlider(p, {0, 0, 200, 20}, 0, false, false);
    EXPECT_EQ(thumb.halfSize, (ui::Size{8, 8}));
    EXPECT_FLOAT_EQ(thumb.centre.x, 8);
    EXPECT_FLOAT_EQ(thumb.centre.y, 10);
    thumb = sys.drawSlider(p, {0, 0, 200, 20}, 1, false, false);
    EXPECT_FLOAT_EQ(thumb.centre.x, 192);
    theme(ui::FlatTheme);
    thumb = sys.drawSlider(p, {0, 0, 200, 20}, 0, false, false);
    EXPECT_EQ(thumb.halfSize, (ui::Size{4, 9}));
}

TEST_F(ChromeTest, WindowShadowOnlyBeforeVersion1100)
{
    int version = 1100;
    // The version source is global and the lambda refers to a local variable, so the old source
    // must be back before the test returns. The checks use EXPECT, which carries on after a
    // failure and so reaches the restore.
    const auto previous = SetPlatformVersionSource([&] { return version; });
    for (ui::Theme t : ui::ThemeList()) {
        theme(t);
        sys.drawWindowShadow(p, {0, 0, 100, 30});
    }
    // One painter served the whole loop, so this covers all themes at once.
    EXPECT_TRUE(p.ops.empty());
    version = 1015;
    theme(ui::Theme3D);
    sys.drawWindowShadow(p, {0, 0, 100, 30});
    EXPECT_EQ(p.ops, (std::vector<std::string>{"line 0,0.5>100,0.5 w=1 pen=" + hex(sys.buttonColor().brighter(0.66))}));
    SetPlatformVersionSource(previous);
}

TEST_F(ChromeTest, CaptionAboveTheWindowFillsOnlyTheVisiblePart)
{
    for (ui::Theme t : {ui::Theme3D, ui::GlassTheme}) {
        theme(t);
        TracePainter q;
        // The caption runs from -10 to 20, so only 0 to 20 is visible and no fill may reach
        // outside that range.
        sys.drawCaption(q, {0, -10, 100, 30});
        for (const std::string& op : q.ops) {
            if (op.rfind("fill", 0) == 0) {
                ui::Rect r{};
                // The operation's name is skipped and not counted by sscanf, so a full match
                // returns 4.
                ASSERT_EQ(std::sscanf(op.c_str(), "%*s %f,%f,%f,%f", &r.x, &r.y, &r.width, &r.height), 4) << op;
                EXPECT_GE(r.y, 0) << op;
                EXPECT_LE(r.y + r.height, 20.0f) << op;
            }
        }
        // Without this check, a caption that filled nothing would pass the loop above.
        EXPECT_FALSE(q.only("fill").empty());
    }
}

TEST_F(ChromeTest, RoundedPanelWithoutBarHasNoSeparator)
{
    theme(ui::RoundedTheme);
    sys.drawPanel(p, {0, 0, 100, 60}, 0, nullptr);
    EXPECT_EQ(p.only("fillRect").size(), 0u) << p.text();
    TracePainter q;
    sys.drawPanel(q, {0, 0, 100, 60}, 20, nullptr);
    // The separator sits just above the bar: 60 - 20 - 1 = 39.
    EXPECT_EQ(q.only("fillRect"), (std::vector<std::string>{"fillRect 0,39,100,1 68000000"}));
    theme(ui::FlatTheme);
    TracePainter f;
    sys.drawPanel(f, {0, 0, 100, 60}, 0, nullptr);
    // Flat draws its line even with a bar height of 0, at the very bottom: 60 - 0 - 1 = 59.
    EXPECT_EQ(f.only("fillRect").back(), "fillRect 0,59,100,1 80000000");
}

TEST_F(ChromeTest, ArrowsNeedRoom)
{
    // A width of 11 is one pixel too narrow and draws nothing; 12 is the smallest that works.
    sys.drawArrows(p, {0, 0, 11, 20}, false, false, false, false);
    EXPECT_TRUE(p.ops.empty());
    // The first pair of flags colours the up arrow and the second pair the down arrow, as the two
    // colour checks below show.
    sys.drawArrows(p, {0, 0, 12, 20}, false, true, true, false);
    // Up in the top corner, down at the bottom; four-pixel arrows are set pixel by pixel.
    EXPECT_EQ(p.only("pixel").size(), 12u);
    EXPECT_EQ(p.only("pixel").front(), "pixel 4.5,5 1 pen=" + hex(sys.arrowColor(false, true)));
    EXPECT_EQ(p.only("pixel").back(), "pixel 7.5,14 1 pen=" + hex(sys.arrowColor(true, false)));
}

TEST_F(ChromeTest, UnderlineTabPaintsNothingUnselected)
{
    // The outline is returned even when nothing is painted. For the underline style it is simply
    // the item's rectangle.
    const auto outline = sys.drawTabItem(p, {10, 0, 50, 20}, true, rgb(0, 0, 0), false, false, false, std::nullopt);
    EXPECT_TRUE(p.ops.empty());
    EXPECT_EQ(outline, (std::vector<ui::Point>{{10, 0}, {60, 0}, {60, 20}, {10, 20}}));
    sys.drawTabItem(p, {10, 0, 50, 20}, true, rgb(0, 0, 0), false, true, false, std::nullopt);
    // The line is drawn in by 4 on each side, 10 + 4 = 14 and 50 - 8 = 42, and fills the lowest 2
    // of 20 pixels.
    EXPECT_EQ(p.ops, (std::vector<std::string>{"fillRect 14,18,42,2 " + hex(accent)}));
}

TEST_F(ChromeTest, TrapezoidTabOutline)
{
    theme(ui::Theme3D);
    // The third argument is false here, which gives the trapezoid shape instead of the underline.
    const auto outline = sys.drawTabItem(p, {0, 0, 60, 20}, false, rgb(0, 0, 0), false, true, false, std::nullopt);
    // Selected: lifted by a line, narrowed by int(0.382 h) = 7 at the bottom.
    EXPECT_EQ(outline, (std::vector<ui::Point>{{0, -1}, {7, 19.67f}, {53, 19.67f}, {60, -1}}));
    // The white button is bright enough for the highlight lines.
    EXPECT_EQ(p.only("line").size(), 2u) << p.text();
}

TEST_F(ChromeTest, ProgressTroughAndClippedFill)
{
    theme(ui::Theme3D);
    sys.drawProgress(p, {0, 0, 100, 7}, 0.5f);
    // The corner radius is a third of the height, 7 / 3 = 2.333.
    EXPECT_EQ(p.ops[0], "drawRoundedRect 0.5,0.5,99,6 w=1 r=2.333 pen=1C000000 brush=0A000000");
    // The fill is cut by a clip at 100 x 0.5 = 50, set after the trough so that the trough itself
    // stays whole.
    EXPECT_EQ(p.ops[1], "clip 0,0,50,7");
}
