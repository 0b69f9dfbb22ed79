// Labels, icons, image viewers, progress bars, separator lines, click
// widgets, group boxes, the plotter and the captioned row builders.
#include "tests/ui/CairoCanvas.h"
#include "tests/ui/WidgetFixture.h"

#include "ui/ClickWidget.h"
#include "ui/DrawableCtrl.h"
#include "ui/GroupWidget.h"
#include "ui/HorLine.h"
#include "ui/Icon.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Plotter.h"
#include "ui/ProgressBar.h"
#include "ui/TextMeasure.h"
#include "ui/UserColorSettings.h"
#include "ui/ThemeList.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace themetest;
using namespace widgettest;

namespace {

// Text metrics that count the one-line measurements and record the fonts
// and wrap widths asked for: 10.25 px a character at 12 points.
struct CountingMetrics
{
    // The backend's functions capture `this`, so the object has to stay where it is while it is
    // installed. Tests create it before the widgets they measure, so that the first measurement is
    // counted too.
    CountingMetrics()
    {
        ui::TextMeasureBackend b;
        b.textWidth = [this](const ui::Font& f, std::string_view t) {
            ++widths;
            fonts.push_back(f);
            return float(t.size()) * 10.25f * float(f.size) / 12.0f;
        };
        b.fontHeight = [](const ui::Font& f) { return int(std::ceil(15.0f * float(f.size) / 12.0f)); };
        // Wrapped text counts 10 px a character and 15 px a line, and is no wider than the limit.
        // "A long text" has 11 characters: at width 80 it needs ceil(110 / 80) = 2 lines and gives
        // 80 x 30.
        b.wrapSize = [this](const ui::Font&, std::string_view t, float width) {
            wraps.push_back(width);
            return ui::Size{std::min(float(t.size()) * 10.0f, width), 15.0f * std::ceil(float(t.size()) * 10 / width)};
        };
        previous = ui::SetTextMeasureBackend(std::move(b));
    }
    // Puts the earlier backend back before the counters are destroyed, since the installed
    // functions write to them.
    ~CountingMetrics() { ui::SetTextMeasureBackend(std::move(previous)); }

    // Counts one-line measurements only; wrapped ones go to `wraps`, so a test can tell which kind
    // a widget asked for.
    int widths = 0;
    std::vector<ui::Font> fonts;
    std::vector<float> wraps;
    ui::TextMeasureBackend previous;
};

using BasicWidgetsTest = WidgetFixture;

} // namespace

// ---- Label ------------------------------------------------------------------------------

TEST_F(BasicWidgetsTest, LabelOneLineWidthIsCachedUntilTextStyleResizeOrRescale)
{
    CountingMetrics m;
    ui::Label label("&Name", *window);
    // The "&" marker is taken out of the text and not measured, which leaves 4 characters.
    EXPECT_EQ(label.text(), "Name");
    EXPECT_EQ(label.defaultWidth(), 41); // ceil(4 x 10.25)
    EXPECT_EQ(label.defaultWidth(), 41);
    EXPECT_EQ(m.widths, 1);
    // Each entry must drop the cached width. After each one the first defaultWidth() has to
    // measure again and the second must not, so the count climbs from 1 to 5 over the four steps.
    const std::vector<std::function<void()>> clearers = {
        [&] { label.setText("Names"); },
        [&] { label.setTextStyle(1.0f, 0); },
        [&] { label.setRect({0, 0, 50, 20}); },
        [&] { label.onRescale(); },
    };
    int expected = 1;
    for (const auto& clear : clearers) {
        clear();
        label.defaultWidth();
        EXPECT_EQ(m.widths, ++expected);
        label.defaultWidth();
        EXPECT_EQ(m.widths, expected);
    }
    EXPECT_EQ(label.defaultWidth(), 52); // ceil(5 x 10.25)
    EXPECT_EQ(label.defaultHeight(), 15);
}

TEST_F(BasicWidgetsTest, LabelFontIsAdjustedAndWeighted)
{
    CountingMetrics m;
    app->setFont(ui::Font("Face", 12, 400));
    ui::Label label("Text", 1.5f, 300, *window);
    // The label's factor and weight are applied on top of the application font: 12 x 1.5 = 18
    // points and 400 + 300 = 700.
    EXPECT_EQ(label.effectiveFont().size, 18);
    EXPECT_EQ(label.effectiveFont().weight, 700);
    EXPECT_EQ(label.effectiveFont().face, "Face");
    label.defaultWidth();
    ASSERT_EQ(m.fonts.size(), 1u);
    EXPECT_EQ(m.fonts[0].size, 18);
    // A font of its own replaces the application's as the base, but the factor still applies: 10 x
    // 1.5 = 15.
    label.setFont(ui::Font("Own", 10, 400));
    EXPECT_EQ(label.effectiveFont().face, "Own");
    EXPECT_EQ(label.effectiveFont().size, 15);
}

TEST_F(BasicWidgetsTest, LabelWrapWidths)
{
    CountingMetrics m;
    ui::Label label("A long text", *window);
    label.setTextMode(ui::Wrap);
    label.setRect({0, 0, 80, 40});
    label.defaultWidth();
    label.defaultHeight();
    // Without a wrap width the default width is asked for with a practically unlimited line, while
    // the height uses the label's present width of 80.
    EXPECT_EQ(m.wraps, (std::vector<float>{32767, 80}));
    m.wraps.clear();
    window->d_func()->uiScale = 1.5f;
    // The wrap width is given in units, so at scale 1.5 it becomes 150 px, and it now overrides
    // both the unlimited line and the rectangle's width.
    label.setWrapWidth(100);
    label.defaultWidth();
    label.defaultHeight();
    EXPECT_EQ(m.wraps, (std::vector<float>{150, 150}));
    EXPECT_EQ(m.widths, 0);
}

TEST_F(BasicWidgetsTest, LabelPaintingAndFlags)
{
    ui::Label label("Text", *window);
    EXPECT_TRUE(label.isTransparent());
    EXPECT_FALSE(label.isTabStop());
    EXPECT_EQ(label.accessibilityId(), 1);
    TracePainter p;
    label.draw(p, {0, 0, 60, 20});
    // With no background colour set there is no fillRect, and the pen is the dark colour of the
    // default settings. Save and restore keep the label's pen from leaking into whatever is
    // painted next.
    EXPECT_EQ(p.text(), "save\ntext 'Text' 0,0,60,20 a=17 pen=" + hex(ColorSettings::defaultSettings().darkColor()) +
                            "\nrestore\n");
    label.setBackgroundColor([] { return rgb(1, 2, 3); });
    label.setTextColor([] { return rgb(4, 5, 6); });
    label.setAlignment(ui::Right);
    TracePainter q;
    label.draw(q, {0, 0, 60, 20});
    // The background has to be filled before the text or it would cover it. Alignment `ui::Right`
    // is recorded as 4.
    EXPECT_EQ(q.text(), "save\nfillRect 0,0,60,20 " + hex(rgb(1, 2, 3)) + "\ntext 'Text' 0,0,60,20 a=4 pen=" +
                            hex(rgb(4, 5, 6)) + "\nrestore\n");
}

// ---- Icon, image viewer, progress bar ---------------------------------------------------

TEST_F(BasicWidgetsTest, IconSizeFollowsTheScale)
{
    ui::Icon icon("symbol:play", 32, *window);
    EXPECT_EQ(icon.defaultWidth(), 32);
    EXPECT_EQ(icon.defaultHeight(), 32);
    // The scale is written straight into the window's private data, with no rescale notice. The
    // icon must therefore work out its size at each call: 32 x 1.5 = 48.
    window->d_func()->uiScale = 1.5f;
    EXPECT_EQ(icon.defaultWidth(), 48);
    EXPECT_EQ(icon.defaultHeight(), 48);
    EXPECT_EQ(icon.accessibilityId(), 7);
    EXPECT_TRUE(icon.isTransparent());
    EXPECT_FALSE(icon.isTabStop());
    TracePainter p;
    icon.draw(p, {0, 0, 48, 48});
    EXPECT_EQ(p.text(), "image 0,0,48,48 o=1\n");
    // An image that cannot be found must paint nothing at all rather than an empty frame.
    ui::Icon missing("no-such-resource.png", 16, *window);
    TracePainter q;
    missing.draw(q, {0, 0, 16, 16});
    EXPECT_EQ(q.text(), "");
}

TEST_F(BasicWidgetsTest, ImageViewerSizesSignalsAndFit)
{
    // Lets the text "40x20" stand for an image of that size, so no real image data is needed.
    FakeDecoder decoder;
    ui::ImageViewer viewer(*window);
    EXPECT_EQ(viewer.defaultWidth(), 0);
    EXPECT_EQ(viewer.defaultHeight(), 0);
    EXPECT_FALSE(viewer.isTabStop());
    EXPECT_EQ(viewer.accessibilityId(), 7);
    int changes = 0, clicks = 0;
    viewer.imageChanged.connect([&] { ++changes; });
    viewer.clicked.connect([&] { ++clicks; });

    ASSERT_TRUE(viewer.loadBuffer(bytes("40x20")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(viewer.defaultWidth(), 40);
    EXPECT_EQ(viewer.defaultHeight(), 20);
    TracePainter p;
    viewer.draw(p, {0, 0, 100, 100});
    // The image grows to fit with its proportions kept: the smaller of 100 / 40 and 100 / 20 is
    // 2.5, which gives 100 x 50, placed at the top left.
    EXPECT_EQ(p.text(), "image 0,0,100,50 o=1\n");
    viewer.setCentered(true);
    TracePainter q;
    viewer.draw(q, {0, 0, 100, 100});
    // Centring shares out the unused height: (100 - 50) / 2 = 25.
    EXPECT_EQ(q.text(), "image 0,25,100,50 o=1\n");

    viewer.onMouseDown(mouse(1, 1, 1));
    EXPECT_EQ(clicks, 1); // at once, not posted

    // The join makes the check that follows certain: the image is already unloaded, but the signal
    // still waits in the GUI thread's queue until gui.pump() runs it.
    std::thread([&] { viewer.unload(); }).join();
    EXPECT_EQ(changes, 1); // posted from the worker
    gui.pump();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(viewer.defaultWidth(), 0);
    TracePainter r;
    viewer.draw(r, {0, 0, 100, 100});
    EXPECT_EQ(r.text(), "");
}

TEST_F(BasicWidgetsTest, ProgressBarFractionAndHeight)
{
    ui::ProgressBar bar(*window);
    EXPECT_EQ(bar.defaultHeight(), 7);
    EXPECT_FALSE(bar.isTabStop());
    // An empty range counts as full, so there is no division by a zero span.
    EXPECT_FLOAT_EQ(bar.fraction(), 1); // 0..0
    bar.setRange(0, 200);
    bar.setValue(50);
    EXPECT_FLOAT_EQ(bar.fraction(), 0.25f);
    TracePainter drawn, expected;
    bar.draw(drawn, {0, 0, 100, 7});
    // The expected drawing comes from the colour settings themselves. The test thus pins the
    // rectangle and fraction the bar passes on, not the look of a theme.
    ColorSettings::defaultSettings().drawProgress(expected, {0, 0, 100, 7}, 0.25f);
    EXPECT_EQ(drawn.text(), expected.text());
    window->d_func()->uiScale = 1.5f;
    // 7 x 1.5 = 10.5 comes out as 10; fractions of a pixel are dropped.
    EXPECT_EQ(bar.defaultHeight(), 10);
}

// ---- Lines ------------------------------------------------------------------------------

TEST_F(BasicWidgetsTest, SeparatorLinePixels)
{
    struct Case
    {
        bool vertical;
        float scale;
        int first, last; // rows (or columns) of the line
    };
    // The canvas stays 9 px across at both scales. The line is one pixel thick at scale 1, in the
    // middle row 4, and two at scale 2, in rows 3 and 4.
    for (const Case& c : {Case{false, 1, 4, 4}, Case{false, 2, 3, 4}, Case{true, 1, 4, 4}, Case{true, 2, 3, 4}}) {
        SCOPED_TRACE(std::string(c.vertical ? "vertical " : "horizontal ") + std::to_string(c.scale));
        window->d_func()->uiScale = c.scale;
        const int w = c.vertical ? 9 : 100, h = c.vertical ? 100 : 9;
        cairotest::Canvas canvas(w, h);
        // Gives the painter the window's scale, from which the line's thickness follows; it is
        // unbound again at the end of the round.
        canvas.painter.bindScaler(&*window);
        if (c.vertical)
            ui::VerLine(*window, 9, 0.5).draw(canvas.painter, {0, 0, float(w), float(h)});
        else
            ui::HorLine(*window, 9, 0.5).draw(canvas.painter, {0, 0, float(w), float(h)});
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int across = c.vertical ? x : y, along = c.vertical ? y : x;
                // A length of 0.5 covers half of the 100 px and is centred, so pixels 25 to 74
                // along the line are drawn.
                const bool on = across >= c.first && across <= c.last && along >= 25 && along <= 74;
                const cairotest::Pixel p = canvas.at(x, y);
                // Pixels on the line must be black with alpha exactly 25 and all others empty, so
                // a line smeared over neighbouring rows fails. Mismatches are counted to give one
                // failure instead of hundreds.
                if (on ? (p.a != 25 || p.r != 0 || p.g != 0 || p.b != 0) : p.a != 0)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        canvas.painter.bindScaler(nullptr);
    }
    window->d_func()->uiScale = 1.5f;
    EXPECT_EQ(ui::HorLine(*window, 9, 1).defaultHeight(), 13);
    EXPECT_EQ(ui::VerLine(*window, 9, 1).defaultWidth(), 13);
    EXPECT_FALSE(ui::HorLine(*window, 9, 1).isTabStop());
}

// ---- Click widget ---------------------------------------------------------------------

TEST_F(BasicWidgetsTest, ClickWidgetEmitsAtOnceAndPaintsItsIconOnlyWhenSquare)
{
    theme(ui::RoundedTheme);
    auto* w = new ui::ClickWidget("symbol:play", *window);
    w->setRect({0, 0, 25, 25});
    EXPECT_FALSE(w->isTabStop());
    int clicks = 0;
    w->clicked.connect([&] { ++clicks; });
    // The presses go through the window, which has to find the widget under (5, 5) by its
    // rectangle. No event queue is run before the clicks are counted.
    window->onMouseDown(mouse(1, 5, 5));
    window->onMouseDown(mouse(2, 5, 5));
    EXPECT_EQ(clicks, 2);

    TracePainter square;
    w->draw(square, {0, 0, 25, 25});
    // The icon is inset by 3 px on each side: 25 - 6 = 19.
    EXPECT_EQ(square.text(), "image 3,3,19,19 o=1\n");
    // Hovering adds a rounded background. It is set only after the square drawing, so that one
    // shows the icon alone; at 30 x 25 the area is not square and the background is all that is
    // painted.
    window->setHoverWidget(w);
    TracePainter wide;
    w->draw(wide, {0, 0, 30, 25});
    EXPECT_EQ(wide.text(), "fillRoundedRect 0,0,30,25 r=4 " + hex(BlackAlpha(0.063f)) + "\n");

    EXPECT_EQ(w->defaultWidth(), 18);
    window->d_func()->uiScale = 1.5f;
    EXPECT_EQ(w->defaultWidth(), 27);
    delete w;
}

TEST_F(BasicWidgetsTest, ClickWidgetTintTurnsAtBrightness735)
{
    // A click widget of user colour set 0.
    struct Probe : ui::ClickWidget
    {
        using ui::ClickWidget::ClickWidget;
        // Makes the widget take its colours from set 0, the one that tintFor() replaces.
        int colorSettingsId() const override { return 0; }
    };
    // Each call hands the application a fresh list holding a single set and reads the tint from a
    // temporary widget, so nothing carries over from the previous colour.
    const auto tintFor = [&](Color text) {
        auto set = std::make_unique<UserColorSettings>();
        set->setColor(5, rgb(255, 255, 255)); // control colour
        set->setColor(6, text);               // control text colour
        std::vector<std::unique_ptr<ColorSettings>> sets;
        sets.push_back(std::move(set));
        app->setUserColors(std::move(sets));
        return Probe("symbol:play", *window).tintColor();
    };
    // 2 x 100 + 5 x 100 + 35 = 735 is not above: mixed; 736 is.
    EXPECT_EQ(tintFor(rgb(100, 100, 35)), MergeColors(rgb(255, 255, 255), rgb(100, 100, 35), 0.54f));
    EXPECT_EQ(tintFor(rgb(100, 100, 36)), rgb(100, 100, 36));
    app->setUserColors({});
}

// ---- Group box ----------------------------------------------------------------------------

TEST_F(BasicWidgetsTest, GroupRowsStartInsideTheFrame)
{
    auto* root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    // The three groups share the height of 600 equally, 200 each, which is why the row of the
    // second one is expected at 200 + 13.
    auto* plain = root->addExpanded(new ui::GroupWidget(*window), 1);
    auto* iconed = root->addExpanded(new ui::GroupWidget("", "symbol:play", 0, *window), 1);
    auto* indented = root->addExpanded(new ui::GroupWidget("", "", 10, *window), 1);
    auto* a = plain->contents()->addRow(new ui::Widget(*window));
    auto* b = iconed->contents()->addRow(new ui::Widget(*window));
    auto* c = indented->contents()->addRow(new ui::Widget(*window));
    root->resize({400, 600}, true);
    EXPECT_EQ(a->rect().x, 16);
    EXPECT_EQ(a->rect().y, 13);
    // The icon moves the row's start 92 px further right than in a plain group, from 16 to 108. An
    // indent, as in the third group, is simply added to the 16.
    EXPECT_EQ(b->rect().x, 16 + 22 + 32 + 38);
    EXPECT_EQ(b->rect().y, 200 + 13);
    EXPECT_EQ(c->rect().x, 16 + 10);
    EXPECT_EQ(plain->accessibilityName(), "Group");
    EXPECT_EQ(plain->accessibilityId(), 2);
    EXPECT_TRUE(plain->isTransparent());
}

TEST_F(BasicWidgetsTest, GroupAddRowGoesToTheInnerLayout)
{
    CountingMetrics m;
    auto* root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    auto* group = root->addExpanded(new ui::GroupWidget("&Title", "", 0, *window), 1);
    // Unlike a label's text, the accessibility name keeps the "&" of the title.
    EXPECT_EQ(group->accessibilityName(), "&Title");
    const size_t outer = group->widgetLayout()->children().size();
    EXPECT_EQ(outer, 3u); // caption, spacer, frame
    auto* field = group->addRow("Caption", new ui::Widget(*window), 50);
    // The outer layout must not grow: a row added there would land beside the frame instead of
    // inside it.
    EXPECT_EQ(group->widgetLayout()->children().size(), outer);
    EXPECT_EQ(group->contents()->children().size(), 3u); // caption, spacer, row
    root->resize({400, 300}, true);
    EXPECT_EQ(field->rect().width, 50);
    EXPECT_EQ(field->rect().x, 16);
}

TEST_F(BasicWidgetsTest, GroupFramePixels)
{
    struct Case
    {
        float scale;
        int line;
    };
    theme(ui::RoundedTheme);
    for (const Case& c : {Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE(c.scale);
        window->d_func()->uiScale = c.scale;
        cairotest::Canvas canvas(60, 40);
        canvas.painter.bindScaler(&*window);
        // A static function, so the frame can be drawn without building a group or a layout.
        ui::GroupWidget::drawFrame(canvas.painter, {0, 0, 60, 40});
        // The outline: full lines of the stroke over the fill, then the fill.
        // (the inset fill reaches under the stroke's inner half).
        for (int i = 0; i < c.line; ++i) {
            // The samples are taken half way along the edges, clear of the rounded corners. The
            // stroke alone has alpha 12; over the fill of 8 it reaches 12 + 8 x (1 - 12 / 255),
            // about 20. Both ends are allowed because the fill reaches under only part of the
            // stroke.
            EXPECT_GE(canvas.at(30, i).a, 12) << "outline row " << i;
            EXPECT_LE(canvas.at(30, i).a, 20) << "outline row " << i;
            EXPECT_GE(canvas.at(i, 20).a, 12) << "outline column " << i;
        }
        EXPECT_EQ(canvas.at(30, c.line).a, 8);
        EXPECT_EQ(canvas.at(30, 20).a, 8);
        // Rounded corners with radius 4 x scale leave the corner pixel empty.
        EXPECT_EQ(canvas.at(0, 0).a, 0);
        canvas.painter.bindScaler(nullptr);
    }
    TracePainter p;
    p.scale = 2;
    ui::GroupWidget::drawFrame(p, {0, 0, 60, 40});
    // The rectangle is moved in by half the stroke width, 1 px at scale 2, so that the whole
    // stroke stays inside the given area. The radius is 4 x 2 = 8.
    EXPECT_EQ(p.text(), "drawRoundedRect 1,1,58,38 w=2 r=8 pen=" + hex(WithAlphaFactor(rgb(0, 0, 0), 12.0f / 255)) +
                            " brush=" + hex(WithAlphaFactor(rgb(0, 0, 0), 8.0f / 255)) + "\n");
}

// ---- Plotter ------------------------------------------------------------------------------

TEST_F(BasicWidgetsTest, PlotterBipolarMappingAndStrokeWidth)
{
    TracePainter p;
    p.scale = 1.5f;
    ui::Plotter plotter{p, {0, 0, 3, 100}, std::nullopt};
    plotter.lineWidth = 2;
    const double values[] = {-1, 0, 1};
    plotter.bi(values);
    ASSERT_TRUE(plotter.path.has_value());
    const std::string op = p.only("drawPath")[0];
    // Line widths are given in units: 2 x 1.5 = 3 px.
    EXPECT_NE(op.find(" w=3 "), std::string::npos) << op;
    // Heights: -1 at the bottom, 0 half way, 1 at the top.
    std::vector<float> ys;
    for (const auto& sub : plotter.path->subPaths())
        for (const auto& o : sub.ops)
            ys.push_back(o.p.y);
    // Stops the test here if nothing was plotted, because the iterators returned for an empty list
    // must not be dereferenced.
    ASSERT_FALSE(ys.empty());
    // y grows downwards, so the value -1 has the largest y: over a height of 100, -1 maps to 100,
    // 0 to 50 and 1 to 0.
    EXPECT_FLOAT_EQ(*std::max_element(ys.begin(), ys.end()), 100);
    EXPECT_FLOAT_EQ(*std::min_element(ys.begin(), ys.end()), 0);
    EXPECT_NE(std::find(ys.begin(), ys.end(), 50.0f), ys.end());
}

// ---- Captioned rows ---------------------------------------------------------------------

TEST_F(BasicWidgetsTest, CaptionRowBuilders)
{
    CountingMetrics m;
    window->d_func()->uiScale = 1.5f;
    auto* root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    // The three forms of addRow() differ only in their arguments: caption beside the field with a
    // caption width, caption above with a field width, and a right-aligned caption with caption
    // width, gap and field width. All of these are units, multiplied by the scale of 1.5.
    auto* beside = root->addRow("Name", 80, new ui::Widget(*window), *window);
    auto* above = root->addRow("Above", new ui::Widget(*window), 60, *window);
    auto* right = root->addRow("Value", 40, 5, new ui::Widget(*window), 30, *window);
    root->resize({400, 300}, true);

    const auto* row1 = root->children()[0].get();
    ASSERT_EQ(row1->children().size(), 2u);
    auto* caption = dynamic_cast<ui::Label*>(row1->children()[0]->widget());
    ASSERT_NE(caption, nullptr);
    // 80 x 1.5 = 120 for the caption; the field has no width of its own and takes the remaining
    // 280 of 400.
    EXPECT_EQ(caption->rect().width, 120);
    EXPECT_EQ(beside->rect().x, 120);
    EXPECT_EQ(beside->rect().width, 280);

    // addVerticalLabel: the caption row, a 4-unit spacer, then the row.
    auto* aboveCaption = dynamic_cast<ui::Label*>(root->children()[1]->widget());
    ASSERT_NE(aboveCaption, nullptr);
    EXPECT_EQ(aboveCaption->text(), "Above");
    EXPECT_TRUE(root->children()[2]->isSpace());
    EXPECT_EQ(root->children()[2]->rect().height, 6);
    EXPECT_EQ(above->rect().width, 90);

    // Index 4, because the row with its caption above takes up three children of the root:
    // caption, spacer and field at 1 to 3.
    const auto* row3 = root->children()[4].get();
    auto* valueCaption = dynamic_cast<ui::Label*>(row3->children()[0]->widget());
    ASSERT_NE(valueCaption, nullptr);
    EXPECT_EQ(int(valueCaption->alignment()), 4);
    EXPECT_EQ(valueCaption->rect().width, 60);
    // The caption takes 40 x 1.5 = 60. The gap of 5 x 1.5 = 7.5 is cut to 7, and the field is 30 x
    // 1.5 = 45 wide.
    EXPECT_EQ(right->rect().x, 60 + 7);
    EXPECT_EQ(right->rect().width, 45);
}
