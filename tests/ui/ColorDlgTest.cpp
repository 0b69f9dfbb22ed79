// The colour dialog, its picking widgets and the colour button, in real
// windows under Xvfb.
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/ui/AppearanceFixture.h"
#include "ui/ColorButton.h"
#include "ui/ColorDlg.h"
#include "ui/ColorSettings.h"
#include "ui/ValueEdit.h"
#include "ui/WindowPrivate.h"

#include <cairo.h>

#include <thread>

namespace {

using namespace appearancetest;

MouseEvent mouseAt(int x, int y)
{
    MouseEvent e;
    e.buttons = 1;
    e.x = x;
    e.y = y;
    return e;
}

KeyEvent keyOf(int32_t k)
{
    KeyEvent e;
    e.key = k;
    return e;
}

// Types the digits into the edit and acts on them at once (as the entry
// timer does).
void typeInto(ui::ValueEdit& edit, const std::string& digits)
{
    // Each digit goes through onChar; onTextEntry then commits the text, so no test has to wait
    // for the timer.
    for (char c : digits) {
        CharEvent e;
        e.ch = static_cast<unsigned char>(c);
        edit.onChar(e);
    }
    edit.onTextEntry();
}

// Reads the six edits in the order of ColorDlg::Edit: red, green, blue, then hue, saturation and
// lightness, on a scale up to 255. Pure red, with lightness 0.5, reads 255, 0, 0, 0, 255, 127, as
// 127.5 is cut to 127.
std::vector<int> shown(const ColorDlg& d)
{
    std::vector<int> v;
    for (int i = 0; i < 6; ++i)
        v.push_back(d.edit(ColorDlg::Edit(i))->value());
    return v;
}

// A pixel of a memory painter's cairo surface.
Color imagePixel(ui::Painter& image, int x, int y)
{
    image.beginDraw();
    // Ends the drawing on every way out, including the early return without a cairo context.
    struct End
    {
        ui::Painter& p;
        ~End() { p.endDraw(); }
    } end{image};
    if (!image.handle())
        return Color();
    cairo_surface_t* s = cairo_get_target(static_cast<cairo_t*>(image.handle()));
    cairo_surface_flush(s);
    // The stride is in bytes and may exceed width x 4, so rows are stepped by it. Each pixel is a
    // native 32-bit word with alpha in the top byte, which is dropped here.
    const unsigned char* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
    const uint32_t argb = *reinterpret_cast<const uint32_t*>(p);
    return rgb((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

class ColorDlgTest : public AppearanceFixture
{
};

TEST_F(ColorDlgTest, PickersMeasureInWholeCellsOfTheScale)
{
    struct Case
    {
        float scale;
        // The spectrum is 74 by 37 cells of 4 x 6 pixels at scale 1: 74 x 4 = 296 and 37 x 6 =
        // 222. At 1.5 a cell is 6 x 9, giving 444 and 333. The bar shares the height, and its 32
        // pixels of width are 2 + 14 + 16.
        int spectrumWidth, height, barWidth;
    };
    // At 1.5 each term truncates on its own: int(4 x 1.5) = 6, int(6 x 1.5) = 9.
    const Case cases[] = {{1, 296, 222, 32}, {2, 592, 444, 64}, {1.5f, 444, 333, 3 + 21 + 24}};
    for (const Case& c : cases) {
        ui::Window w;
        w.d_func()->uiScale = c.scale;
        SpectrumCtrl spectrum(w);
        BarCtrl bar(w);
        EXPECT_EQ(spectrum.defaultWidth(), c.spectrumWidth) << c.scale;
        EXPECT_EQ(spectrum.defaultHeight(), c.height) << c.scale;
        EXPECT_EQ(bar.defaultWidth(), c.barWidth) << c.scale;
        EXPECT_EQ(bar.defaultHeight(), c.height) << c.scale;
    }
}

TEST_F(ColorDlgTest, SpectrumIsRenderedOncePerSizeInCells)
{
    ui::Window w;
    SpectrumCtrl spectrum(w);
    spectrum.onResize({296, 222});
    // Hue runs along x and saturation falls with y, so the first cell is hue 0 at full saturation.
    // Column 148 is cell 37 of 74, hue 0.5, which is cyan.
    EXPECT_EQ(imagePixel(spectrum.image(), 0, 0), rgb(255, 0, 0));
    EXPECT_EQ(imagePixel(spectrum.image(), 3, 5), rgb(255, 0, 0)); // the same 4 x 6 cell
    EXPECT_NE(imagePixel(spectrum.image(), 4, 0), rgb(255, 0, 0));
    EXPECT_NE(imagePixel(spectrum.image(), 0, 6), rgb(255, 0, 0));
    EXPECT_EQ(imagePixel(spectrum.image(), 148, 0), rgb(0, 255, 255));
    EXPECT_EQ(spectrum.renderCount(), 1);

    // Same size, a new lightness and paints: the image stays.
    spectrum.onResize({296, 222});
    // The image does not depend on the lightness: 0.9 neither renders it again nor changes its
    // first pixel.
    spectrum.setHSL({0.3f, 0.4f, 0.9f});
    TracePainter p;
    spectrum.draw(p, {0, 0, 296, 222});
    spectrum.draw(p, {0, 0, 296, 222});
    EXPECT_EQ(spectrum.renderCount(), 1);
    EXPECT_EQ(imagePixel(spectrum.image(), 0, 0), rgb(255, 0, 0));

    // 300 / 4 = 75 columns instead of 74, so the image has to be rendered again.
    spectrum.onResize({300, 222});
    EXPECT_EQ(spectrum.renderCount(), 2);
}

TEST_F(ColorDlgTest, OpenedOnRedShowsItsValuesMarkerAndArrow)
{
    unitScale();
    ColorDlg d(rgb(255, 0, 0), "Pick", nullptr);
    d.onInitWindow();
    EXPECT_EQ(shown(d), (std::vector<int>{255, 0, 0, 0, 255, 127}));
    ASSERT_EQ(d.spectrum()->rect().width, 296);
    ASSERT_EQ(d.spectrum()->rect().height, 222);
    ASSERT_EQ(d.bar()->rect().width, 32);

    const Color dark = d.spectrum()->colorSettings().darkColor();
    TracePainter p;
    d.spectrum()->draw(p, {0, 0, 296, 222});
    ASSERT_EQ(p.clips.size(), 1u);
    EXPECT_EQ(p.clips[0], (ui::Rect{0, 0, 296, 222}));
    std::vector<ui::Rect> bars;
    for (const auto& c : p.calls)
        if (c.op == "fillRect" && c.color == dark)
            bars.push_back(c.rect);
    // Red has hue 0 and saturation 1, so the marker is centred on pixel 0, 0. Each arm is 3 wide
    // and 6 long, with a gap of 4 pixels to the centre: the upper one covers y -10 to -5, the
    // lower one 5 to 10. Much of it lies outside the widget, hence the clip.
    EXPECT_EQ(bars, (std::vector<ui::Rect>{{-1, -10, 3, 6}, {-1, 5, 3, 6}, {-10, -1, 6, 3}, {5, -1, 6, 3}}));

    TracePainter b;
    d.bar()->draw(b, {0, 0, 32, 222});
    ASSERT_EQ(b.paths.size(), 1u);
    // Lightness 0.5 puts the arrow's tip at y 110, halfway down the 222 pixels; its base lies 7
    // pixels to the right and reaches 7 up and 7 down, from 103 to 117.
    EXPECT_EQ(b.paths[0], (std::vector<ui::Point>{{28, 103}, {21, 110}, {28, 117}}));
    // Bands of 6 pixels down the bar, 16 wide.
    EXPECT_EQ(b.calls.front().rect, (ui::Rect{0, 0, 16, 6}));
    EXPECT_EQ(b.calls.front().color, rgb(255, 255, 255));

    // No marker while a drag runs.
    d.spectrum()->onMouseDown(mouseAt(0, 0));
    TracePainter dragging;
    d.spectrum()->draw(dragging, {0, 0, 296, 222});
    EXPECT_TRUE(dragging.calls.empty());
    EXPECT_TRUE(dragging.clips.empty());
    d.spectrum()->onMouseUp(mouseAt(0, 0));
}

TEST_F(ColorDlgTest, EditsSetTheTripleAndTakeItsValuesSilently)
{
    ColorDlg d(rgb(255, 0, 0), "Pick", nullptr);
    int emitted = 0;
    for (int i = 0; i < 6; ++i)
        d.edit(ColorDlg::Edit(i))->valueChanged.connect([&](int) { ++emitted; });

    typeInto(*d.edit(ColorDlg::Lightness), "128");
    EXPECT_FLOAT_EQ(std::get<2>(d.hsl()), 128 / 255.0f);
    // 128 / 255 is just above one half, so with hue 0 and saturation 1 the smallest channel
    // becomes 2 x 128 / 255 - 1 = 1 / 255: green and blue show 1 while red stays at 255.
    EXPECT_EQ(shown(d), (std::vector<int>{255, 1, 1, 0, 255, 128}));
    EXPECT_EQ(d.swatch()->color(), rgb(255, 1, 1));
    // The typed change may have emitted; from here only setHSL is counted.
    emitted = 0;

    d.setHSL(rgb(128, 128, 128).toHSL());
    EXPECT_EQ(emitted, 0);
    // The edited channel is combined with the other two as shown, 128 and 128, and the triple is
    // worked out anew: red leads and green equals blue, so the hue is 0.
    typeInto(*d.edit(ColorDlg::Red), "200");
    EXPECT_EQ(shown(d)[0], 200);
    EXPECT_EQ(shown(d)[1], 128);
    EXPECT_EQ(shown(d)[2], 128);
    EXPECT_EQ(std::get<0>(d.hsl()), 0.0f);
    EXPECT_EQ(d.color(), rgb(200, 128, 128));
}

TEST_F(ColorDlgTest, DragsPinTheEdgesAndAReleaseOnlyEndsTheDrag)
{
    unitScale();
    ColorDlg d(rgb(0, 0, 255), "Pick", nullptr);
    d.onInitWindow();
    SpectrumCtrl* s = d.spectrum();
    const float lightness = std::get<2>(d.hsl());
    int changes = 0;
    s->changed.connect([&](ColorWidget::HSL) { ++changes; });

    s->onMouseMove(mouseAt(10, 10)); // no press: nothing
    EXPECT_EQ(changes, 0);
    // Positions outside the widget are clamped. x -40 gives hue 0, and y 300, below the 222 rows,
    // gives saturation 0, since saturation grows upwards; the lightness is left alone.
    s->onMouseDown(mouseAt(-40, 300));
    EXPECT_EQ(std::get<0>(d.hsl()), 0.0f);
    EXPECT_EQ(std::get<1>(d.hsl()), 0.0f);
    EXPECT_EQ(std::get<2>(d.hsl()), lightness);
    s->onMouseMove(mouseAt(900, -50));
    EXPECT_EQ(std::get<0>(d.hsl()), 1.0f);
    EXPECT_EQ(std::get<1>(d.hsl()), 1.0f);
    EXPECT_EQ(changes, 2);
    s->onMouseUp(mouseAt(900, -50));
    EXPECT_FALSE(s->isPicking());
    s->onMouseMove(mouseAt(5, 5));
    EXPECT_EQ(changes, 2);
    // A release without a press only ends the (absent) drag.
    s->onMouseUp(mouseAt(5, 5));
    // Had the release picked a colour, x 5 would have pulled the hue down from 1.
    EXPECT_EQ(std::get<0>(d.hsl()), 1.0f);

    BarCtrl* b = d.bar();
    b->onMouseDown(mouseAt(5, -20));
    EXPECT_EQ(std::get<2>(d.hsl()), 1.0f);
    b->onMouseMove(mouseAt(5, 5000));
    EXPECT_EQ(std::get<2>(d.hsl()), 0.0f);
    b->onMouseUp(mouseAt(5, 5000));

    // The bar repaints room for its arrow, cut at the window's top.
    const ui::Rect r = b->rect();
    const ui::Rect a = b->augmentedRect();
    EXPECT_EQ(a.x, r.x);
    // The top edge moves up by 14 pixels but not past 0, while the bottom edge moves down by the
    // full 14; a cut at the top makes the area shorter and does not shift it.
    EXPECT_EQ(a.y, std::max(r.y - 14, 0.0f));
    EXPECT_EQ(a.y + a.height, r.y + r.height + 14);
}

TEST_F(ColorDlgTest, DoubleClickInTheSpectrumEndsWithTheColourUnderThePointer)
{
    // The callback has to be in place before PromptColor, which returns only once the dialog has
    // ended. Nothing here ends it explicitly: the double click must both pick and confirm.
    whenModal([](ui::Dialog& d) {
        auto* dialog = dynamic_cast<ColorDlg*>(&d);
        ASSERT_NE(dialog, nullptr);
        // x 148 of 296 is hue 0.5 and y 0 is saturation 1; with red's lightness of 0.5 that makes
        // cyan.
        dialog->spectrum()->onMouseDoubleClick(mouseAt(148, 0));
    });
    const std::optional<Color> c = PromptColor("Pick", rgb(255, 0, 0), nullptr);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, rgb(0, 255, 255));

    whenModal([](ui::Dialog& d) { d.endDialog(ui::ResultCancel); });
    EXPECT_FALSE(PromptColor("Pick", rgb(255, 0, 0), nullptr).has_value());
}

TEST_F(ColorDlgTest, PromptColorOnScreenShowsTheFieldAndTakesAPointerDoubleClick)
{
    std::optional<Color> swatch;
    Color atOrigin, atCyan;
    whenModal([&](ui::Dialog& d) {
        auto* dialog = dynamic_cast<ColorDlg*>(&d);
        ASSERT_NE(dialog, nullptr);
        GdkPixbuf* shot = screenshot(d, "color-dialog");
        if (shot) {
            const ui::Rect sr = dialog->spectrum()->rect();
            const ui::Rect cr = dialog->swatch()->rect();
            atOrigin = pixelOf(shot, int(sr.x) + 2, int(sr.y) + 2);
            atCyan = pixelOf(shot, int(sr.x) + 148, int(sr.y) + 2);
            swatch = pixelOf(shot, int(cr.x + cr.width / 2), int(cr.y + cr.height / 2));
            g_object_unref(shot);
        }
        // xdotool moves the real pointer, so the point in the spectrum has to be turned into
        // screen coordinates.
        const ui::Point p = dialog->spectrum()->toScreen(ui::Point{148, 2});
        pt::xdotool({"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y))});
        pt::xdotool({"click", "--repeat", "2", "--delay", "40", "1"});
        // The click may be lost under load: end the dialog after a while.
        CoreApp::post([dialog] {
            pumpTasksUntil([dialog] { return !dialog->isWindowVisible(); }, testsupport::kEventLimit);
            if (dialog->isWindowVisible())
                dialog->endDialog(ui::ResultCancel);
        });
    });
    const std::optional<Color> c = PromptColor("Pick", rgb(255, 0, 0), nullptr);
    EXPECT_TRUE(near(atOrigin, rgb(255, 0, 0), 1)) << atOrigin.dump();
    EXPECT_TRUE(near(atCyan, rgb(0, 255, 255), 1)) << atCyan.dump();
    ASSERT_TRUE(swatch.has_value());
    EXPECT_TRUE(near(*swatch, rgb(255, 0, 0), 1)) << swatch->dump();
    ASSERT_TRUE(c.has_value()) << "the double click did not end the dialog";
    EXPECT_TRUE(near(*c, rgb(0, 255, 255), 2)) << c->dump();
}

// ---- ColorButton ------------------------------------------------------------------

class ColorButtonTest : public AppearanceFixture
{
};

TEST_F(ColorButtonTest, PastesOnlySevenCharacterTexts)
{
    struct Case
    {
        const char* text;
        bool taken;
    };
    // Only the first text has seven characters; the others have six, six and eight, and a rejected
    // text leaves colour, tip and count as they were.
    const Case cases[] = {{"#00FF00", true}, {"00FF00", false}, {"#00FF0", false}, {"#00FF000", false}};
    holdModifiers(1);
    for (const Case& c : cases) {
        ui::Window w;
        ColorButton button("Panel Color", w);
        button.setColor(rgb(1, 2, 3));
        int changes = 0;
        button.changed.connect([&] { ++changes; });
        clipboard = c.text;
        button.onKeyDown(keyOf('V'));
        EXPECT_EQ(changes, c.taken ? 1 : 0) << c.text;
        EXPECT_EQ(button.color(), c.taken ? rgb(0, 255, 0) : rgb(1, 2, 3)) << c.text;
        EXPECT_EQ(button.tip(), c.taken ? "#00FF00" : "#010203") << c.text;
    }
}

TEST_F(ColorButtonTest, CopiesTheUpperCaseFormOnlyWithControl)
{
    ui::Window w;
    ColorButton button("Panel Color", w);
    button.setColor(rgb(0x1A, 0x2B, 0x3C));
    button.onKeyDown(keyOf('C'));
    EXPECT_EQ(clipboard, "");
    holdModifiers(1);
    button.onKeyDown(keyOf('C'));
    EXPECT_EQ(clipboard, "#1A2B3C");
    EXPECT_EQ(button.accessibilityId(), 3);
}

TEST_F(ColorButtonTest, EverySetEmitsAndAWorkerThreadsSetIsPosted)
{
    ui::Window w;
    ColorButton button("Panel Color", w);
    int changes = 0;
    button.changed.connect([&] { ++changes; });
    // Setting the colour it already has still emits.
    button.setColor(button.color());
    EXPECT_EQ(changes, 1);
    std::thread worker([&] { button.setColor(rgb(9, 9, 9)); });
    worker.join();
    // The worker has finished, yet nothing has run: its set waits in the queue until processTasks
    // handles it on this thread. The join also keeps two threads from touching the counter at
    // once.
    EXPECT_EQ(changes, 1);
    CoreApp::processTasks();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(button.color(), rgb(9, 9, 9));
}

TEST_F(ColorButtonTest, AccentBorderOnlyWithTheFocusAndHeightOfTheScale)
{
    unitScale();
    ui::Window w;
    ColorButton button("Panel Color", w);
    ColorButton other("Other Color", w);
    button.setColor(rgb(200, 10, 10));
    const Color accent = button.colorSettings().accentColor();
    // Draws the button afresh and returns the pen of its single frame. It uses EXPECT and a
    // fallback brush because a lambda that returns a value cannot use ASSERT.
    const auto framePen = [&] {
        TracePainter p;
        button.draw(p, {0, 0, 60, 18});
        EXPECT_EQ(p.frames.size(), 1u);
        return p.frames.empty() ? ui::Brush() : p.frames[0].pen;
    };
    w.setFocusWidget(&other);
    EXPECT_NE(framePen(), ui::Brush(accent));
    w.setFocusWidget(&button);
    EXPECT_EQ(framePen(), ui::Brush(accent));

    EXPECT_EQ(button.defaultHeight(), 18);
    w.d_func()->uiScale = 1.5f;
    EXPECT_EQ(button.defaultHeight(), 27);
}

TEST_F(ColorButtonTest, AClickOpensTheColourDialogTitledWithTheButtonsTitle)
{
    ui::Window w;
    ColorButton button("Panel Color", w);
    button.setColor(rgb(255, 0, 0));
    std::string title;
    int changes = 0;
    button.changed.connect([&] { ++changes; });
    whenModal([&](ui::Dialog& d) {
        title = d.windowTitle();
        auto* dialog = dynamic_cast<ColorDlg*>(&d);
        ASSERT_NE(dialog, nullptr);
        dialog->setHSL(rgb(0, 0, 255).toHSL());
        d.endDialog(ui::ResultOK);
    });
    button.setPressed(true);
    button.handleClick();
    // The counter was connected after the first setColor, so it rises only through the dialog's
    // result.
    pumpTasksUntil([&] { return changes > 0; }, std::chrono::seconds(10));
    EXPECT_EQ(title, "Panel Color");
    EXPECT_EQ(button.color(), rgb(0, 0, 255));
    EXPECT_EQ(button.text(), "#0000FF");
}

} // namespace
