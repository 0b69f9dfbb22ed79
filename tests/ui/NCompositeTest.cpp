// The framed native control (NComposite) and the defaults every native widget
// and list view inherits, on a headless window with a fake native control.
#include "tests/support/RecordingPainter.h"
#include "tests/ui/CairoCanvas.h"
#include "tests/ui/WidgetFixture.h"

#include "ui/ColorSettings.h"
#include "ui/Layout.h"
#include "ui/NComposite.h"
#include "ui/NEdit.h"
#include "ui/NListView.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace widgettest;
using themetest::rgb;

// A native control (a stand-in handle, no platform behind it) that keeps
// its text and what it was built from; going, it reports losing the focus as
// the platform does for a focused view.
class FakeNative : public ui::NWidget
{
public:
    explicit FakeNative(ui::Window& w) : FakeNative(w, 0, {}) {}
    // Keeps the constructor arguments so that a test can compare them with what the composite
    // passed on.
    FakeNative(ui::Window& w, int number, std::string name)
        : ui::NWidget(w), builtWindow(&w), number(number), name(std::move(name))
    {
        // The object's own address serves as a handle that is not null and differs for each
        // control. Nothing may use it as a platform view.
        d_func()->control = reinterpret_cast<WidgetId>(this);
    }
    // The signal belongs to the base class, which is still intact while this body runs, so slots
    // that are still connected would be called here.
    ~FakeNative() override
    {
        ++destroyed;
        if (reportFocusLoss)
            focusChanged(false);
    }
    std::string text() const override { return m_text; }
    void setText(std::string_view t) override { m_text = std::string(t); }
    void updateBackground() override { ++backgroundUpdates; }

    ui::Window* builtWindow = nullptr;
    int number = 0;
    std::string name;
    int backgroundUpdates = 0;
    bool reportFocusLoss = false;
    // Shared by all controls of the process, hence reset to 0 in SetUp(). It can be read after the
    // control itself is gone.
    static inline int destroyed = 0;

private:
    std::string m_text;
};

using Composite = ui::NComposite<FakeNative>;

// Records the fill and pen colours of every frame stroke.
class FramePainter : public testsupport::RecordingPainter
{
public:
    struct Stroke
    {
        Color fill;
        Color pen;
    };
    // Remembers the colour and still passes it on, so the base class records the call as usual.
    void setColor(Color c) override
    {
        pen = c;
        RecordingPainter::setColor(c);
    }
    void setFillColor(Color c) override
    {
        fill = c;
        RecordingPainter::setFillColor(c);
    }
    // Either kind of rectangle counts as a frame stroke, with the colours in force at that moment.
    // The strokes are not passed on to the base class.
    void drawRoundedRect(ui::Rect, float, float) override { strokes.push_back({fill, pen}); }
    void drawRect(ui::Rect, float) override { strokes.push_back({fill, pen}); }

    Color fill, pen;
    std::vector<Stroke> strokes;
};

// Headless native backends for the test's length: the platform's may be
// installed by an earlier real-window test in this process.
class NCompositeTest : public WidgetFixture
{
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // Each setter returns what was installed before. Those values are kept here and put back
        // in TearDown(), so the empty ones last for one test only.
        savedBackend = ui::SetNWidgetBackend({});
        savedEdit = ui::NEditPrivate::setMaker({});
        savedList = NListViewPrivate::setMaker({});
        FakeNative::destroyed = 0;
    }
    // The order matters. The window's focus entry is a plain pointer to a control, so it is
    // cleared before the controls go. The layout goes before the window it was built on, and the
    // backends return only when no widget of the test's tree is left.
    void TearDown() override
    {
        testsupport::HeadlessWindows::of(*window).focused = nullptr;
        root.reset();
        window.reset();
        NListViewPrivate::setMaker(std::move(savedList));
        ui::NEditPrivate::setMaker(std::move(savedEdit));
        ui::SetNWidgetBackend(std::move(savedBackend));
        WidgetFixture::TearDown();
    }

    // A composite placed in a root layout of the window.
    Composite* placed(ui::Rect r)
    {
        root = std::make_unique<ui::VLayout>(*window);
        // The layout takes ownership, so the returned pointer is valid only until root is reset.
        auto* c = new Composite(*window, 7, "x");
        root->addExpanded(c, 1);
        // Setting the rect lays out the children at once, so the control's rect can be read
        // straight after placed().
        root->setRect(r);
        return c;
    }

    std::unique_ptr<ui::VLayout> root;
    ui::NWidgetBackend savedBackend;
    ui::NEditPrivate::Maker savedEdit;
    NListViewPrivate::Maker savedList;
};

TEST_F(NCompositeTest, BuildsTheControlFromTheWindowAndArguments)
{
    // Set before the composite is built and laid out, so that the sizes below include the scale.
    window->d_func()->uiScale = 1.5f;
    Composite* c = placed({0, 0, 100, 30});
    FakeNative* n = c->native();
    EXPECT_EQ(n->builtWindow, &*window);
    EXPECT_EQ(n->number, 7);
    EXPECT_EQ(n->name, "x");
    EXPECT_FALSE(c->isTransparent());

    auto* layout = dynamic_cast<ui::HLayout*>(c->widgetLayout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->margins(), (ui::Margins{2, 2, 2, 2}));
    EXPECT_EQ(layout->spacing(), 2);
    ASSERT_EQ(layout->children().size(), 1u);
    EXPECT_EQ(layout->children()[0]->nwidget(), n);
    EXPECT_EQ(layout->children()[0]->grow().stretch(), 1);

    // The margins are kept unscaled as 2 and applied as 2 x 1.5 = 3 on each side: 100 - 6 = 94
    // wide and 30 - 6 = 24 high.
    EXPECT_EQ(n->rect(), (ui::Rect{3, 3, 94, 24}));
    // The control's own defaults at this scale are 135 by 33, as NativeWidgetDefaults checks. The
    // two margins of 3 add 6 each way, which gives 141 by 39.
    EXPECT_EQ(c->defaultWidth(), 141);
    EXPECT_EQ(c->defaultHeight(), 39);
}

TEST_F(NCompositeTest, ForwardsTheControlsFocus)
{
    Composite* c = placed({0, 0, 100, 30});
    std::vector<bool> seen;
    c->focusChanged.connect([&](bool f) { seen.push_back(f); });
    // Emitted on the control by hand; the composite has to repeat it with the same value.
    c->native()->focusChanged(true);
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    c->native()->focusChanged(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    EXPECT_FALSE(c->isFocused());
    // Whether the composite is focused is asked of the window at the time of the call and not
    // remembered from the signal: setting the window's entry is enough, without any report.
    testsupport::HeadlessWindows::of(*window).focused = c->native();
    EXPECT_TRUE(c->isFocused());
    EXPECT_TRUE(window->isItemFocused(c->layoutItem()));
    testsupport::HeadlessWindows::of(*window).focused = nullptr;
    EXPECT_FALSE(c->isFocused());
}

TEST_F(NCompositeTest, DestroyingTheTreeWithTheControlFocusedCallsNoSlotOfTheComposite)
{
    Composite* c = placed({0, 0, 100, 30});
    // Makes the control's destructor report a focus loss while the tree is being taken down, at a
    // point where the composite must no longer be reached.
    c->native()->reportFocusLoss = true;
    testsupport::HeadlessWindows::of(*window).focused = c->native();
    int calls = 0;
    c->focusChanged.connect([&](bool) { ++calls; });
    testsupport::HeadlessWindows::of(*window).focused = nullptr;
    root.reset();
    // Shows that the destructor with its report did run; without this the count of zero below
    // would prove nothing.
    EXPECT_EQ(FakeNative::destroyed, 1);
    EXPECT_EQ(calls, 0);
}

TEST_F(NCompositeTest, SetTextReachesTheControl)
{
    Composite* c = placed({0, 0, 100, 30});
    c->setText("abc");
    EXPECT_EQ(c->native()->text(), "abc");
    EXPECT_EQ(c->text(), "abc");
}

TEST_F(NCompositeTest, OwnershipFollowsTheLayout)
{
    // Both counters are compared with their values at the start, since the fixture may hold
    // widgets of its own.
    const int widgets = ui::Widget::counter.load();
    const int natives = ui::NWidget::counter.load();
    {
        // This local root hides the fixture's member of the same name, so the deletion below is
        // the test's own and TearDown() finds nothing to free.
        auto* root = new ui::VLayout(*window);
        root->addExpanded(new Composite(*window, 1, "a"), 1);
        EXPECT_EQ(ui::NWidget::counter.load(), natives + 1);
        delete root;
    }
    EXPECT_EQ(FakeNative::destroyed, 1);
    EXPECT_EQ(ui::Widget::counter.load(), widgets);
    EXPECT_EQ(ui::NWidget::counter.load(), natives);

    // Never placed: the composite deletes its layout and control itself.
    delete new Composite(*window, 2, "b");
    // The count goes on from the first half of the test: one control from the tree and one from
    // the composite that was never placed.
    EXPECT_EQ(FakeNative::destroyed, 2);
    EXPECT_EQ(ui::Widget::counter.load(), widgets);
    EXPECT_EQ(ui::NWidget::counter.load(), natives);
}

TEST_F(NCompositeTest, CompositeGoesBeforeItsControl)
{
    std::vector<std::string> order;
    struct Logged : Composite
    {
        Logged(ui::Window& w, std::vector<std::string>& log) : Composite(w, 0, ""), log(log) {}
        // The counter is still 0 if the composite goes first. The log is a reference to a vector
        // declared before the tree, so it is still there when this runs.
        ~Logged() override { log.push_back(FakeNative::destroyed ? "control first" : "composite"); }
        std::vector<std::string>& log;
    };
    auto* root = new ui::VLayout(*window);
    root->addExpanded(new Logged(*window, order), 1);
    delete root;
    EXPECT_EQ(order, (std::vector<std::string>{"composite"}));
    EXPECT_EQ(FakeNative::destroyed, 1);
}

TEST_F(NCompositeTest, FrameColours)
{
    theme(ui::RoundedTheme);
    Composite* c = placed({0, 0, 100, 30});
    FakeNative* n = c->native();
    const ColorSettings& cs = n->colorSettings();
    const ui::Rect r{0, 0, 100, 30};

    // An empty function means that no colour of its own is set. The last two members are the fill
    // and pen expected for the single stroke of the frame.
    struct Case
    {
        const char* what;
        std::function<Color()> background, accent;
        bool focused, enabled;
        Color fill, pen;
    };
    const Color dark = rgb(0x20, 0x20, 0x20);
    const Color pink = rgb(250, 20, 150);
    // The expected colours are worked out here, before the loop sets any colour, so they rest on
    // the control's defaults. A focused frame takes the accent as its pen. The others take the
    // border colour that belongs to their fill, faded when disabled.
    const Case cases[] = {
        {"plain", {}, {}, false, true, n->defaultBackgroundColor(), cs.borderColor(cs.controlColor())},
        {"focused", {}, {}, true, true, cs.controlColor(), accent},
        {"own background", [&] { return dark; }, {}, false, true, dark, cs.borderColor(dark)},
        {"own accent", {}, [&] { return pink; }, true, true, cs.controlColor(), pink},
        {"disabled", {}, {}, false, false, cs.controlColor(),
         WithAlphaFactor(cs.borderColor(cs.controlColor()), 0.95686275f)},
    };
    for (const Case& k : cases) {
        // Every row sets all four inputs, including the empty functions, so nothing is carried
        // over from the row before.
        n->setBackgroundColor(k.background);
        n->setAccentColor(k.accent);
        testsupport::HeadlessWindows::of(*window).focused = k.focused ? n : nullptr;
        c->setEnabled(k.enabled);
        EXPECT_EQ(c->isFocused(), k.focused) << k.what;
        FramePainter p;
        c->draw(p, r);
        // Fill and outline have to come from one call; two separate strokes would make the colours
        // below ambiguous.
        ASSERT_EQ(p.strokes.size(), 1u) << k.what;
        EXPECT_EQ(p.strokes[0].fill, k.fill) << k.what;
        EXPECT_EQ(p.strokes[0].pen, k.pen) << k.what;
    }
}

TEST_F(NCompositeTest, FramePixels)
{
    theme(ui::RoundedTheme);
    Composite* c = placed({0, 0, 100, 30});
    for (bool focused : {true, false}) {
        testsupport::HeadlessWindows::of(*window).focused = focused ? c->native() : nullptr;
        cairotest::Canvas canvas(100, 30);
        c->draw(canvas.painter, {0, 0, 100, 30});
        // The middle of the top edge, well away from the rounded corners, where blending would
        // change the colour.
        const cairotest::Pixel edge = canvas.at(50, 0);
        if (focused) {
            cairotest::expectPixel(edge, accent.red(), accent.green(), accent.blue(), 255, "focus ring");
            // One pixel in from the left edge, at half height: the ring must not reach this far,
            // so the white fill shows.
            cairotest::expectPixel(canvas.at(1, 15), 255, 255, 255, 255, "inset fill");
        } else {
            cairotest::expectPixel(edge, 170, 170, 170, 255, "plain border");
        }
    }
}

TEST_F(NCompositeTest, NativeWidgetDefaults)
{
    window->d_func()->uiScale = 1.5f;
    FakeNative n(*window);
    // At a scale of 1.5 these come from 90 by 22. The composite's default size builds on the same
    // two numbers.
    EXPECT_EQ(n.defaultWidth(), 135);
    EXPECT_EQ(n.defaultHeight(), 33);
    EXPECT_TRUE(n.acceptsDrop(ui::AnyWidget(&n)));
    EXPECT_FALSE(n.isOnPanel());
    EXPECT_EQ(n.colorSettingsId(), window->colorSettingsId());
    EXPECT_EQ(n.defaultBackgroundColor(), n.colorSettings().controlColor());
    EXPECT_EQ(n.scaleUIX(), window->scaleUIX());
    EXPECT_EQ(n.scaleDPI(), window->scaleDPI());

    EXPECT_TRUE(n.isSelectable());
    // Being disabled or being hidden is enough on its own, so each is tried separately and then
    // undone.
    n.setEnabled(false);
    EXPECT_FALSE(n.isSelectable());
    n.setEnabled(true);
    n.setVisible(false);
    EXPECT_FALSE(n.isSelectable());
    n.setVisible(true);
    EXPECT_TRUE(n.isSelectable());

    // The colour is given as a function. Setting it has to tell the control exactly once to renew
    // its background.
    n.setBackgroundColor([] { return rgb(1, 2, 3); });
    EXPECT_EQ(n.backgroundUpdates, 1);
    EXPECT_EQ(n.backgroundColor(), rgb(1, 2, 3));
}

// Overrides little beyond the sizes, the empty texts and the icon index, so the answers checked in
// ListViewDefaults come from the inherited defaults.
class TwoRows : public NListView
{
public:
    using NListView::NListView;
    int rows() const override { return 2; }
    int columns() const override { return 2; }
    std::string headerText(int) const override { return {}; }
    // Row r shows image r: rows past the image list have none.
    std::string itemText(int, int) const override { return {}; }
    int itemIconIndex(int row) const override { return row; }
};

TEST_F(NCompositeTest, ListViewDefaults)
{
    TwoRows list(*window);
    // Without a background of its own the list draws its items dark. The black background set next
    // has to turn them light, so the item colour follows the background.
    EXPECT_EQ(list.itemColor(0, 0), list.colorSettings().darkColor());
    list.setBackgroundColor([] { return rgb(0, 0, 0); });
    EXPECT_EQ(list.itemColor(0, 0), list.colorSettings().lightColor());

    // A list starts with two images (folder, document).
    EXPECT_NE(list.itemImage(0, 0), nullptr);
    EXPECT_NE(list.itemImage(1, 0), list.itemImage(0, 0));
    // Row 2 asks for image 2, one past the two there are, and row -1 asks for image -1; both give
    // null. Column 1 gives null even for row 0, whose image exists, because only the first column
    // carries icons.
    EXPECT_EQ(list.itemImage(2, 0), nullptr);
    EXPECT_EQ(list.itemImage(-1, 0), nullptr);
    EXPECT_EQ(list.itemImage(0, 1), nullptr);

    EXPECT_FALSE(list.enableSort(0));
    EXPECT_FALSE(list.enableSortIndicator());
    EXPECT_FALSE(list.enableDefaultSort());
    EXPECT_EQ(list.dragColumn(), 0);
    EXPECT_EQ(list.rowMimeData(0), "");
    EXPECT_EQ(list.itemTip(0, 0), "");
}

TEST_F(NCompositeTest, EditSelectsOnFocusOnlyWhileAlive)
{
    auto* edit = new ui::NEdit("hello", *window);
    // Gaining the focus only queues the selecting. The edit is deleted before the queue runs, so
    // the queued work has to notice that its target is gone.
    edit->onSetFocus();
    delete edit;
    gui.pump(); // nothing runs on the freed edit (sanitizers)

    ui::NEdit live("hello", *window);
    // Puts the caret at the end, which reads as {-1, -1}, so that a later selection of the whole
    // text, {0, -1}, can be told apart from it.
    live.native()->moveToEnd();
    live.onSetFocus();
    // Still unchanged, since the selecting waits for the pump below.
    EXPECT_EQ(live.native()->selection(), (std::pair<int, int>{-1, -1}));
    gui.pump();
    EXPECT_EQ(live.native()->selection(), (std::pair<int, int>{0, -1}));
    live.onKillFocus();
    EXPECT_EQ(live.native()->selection(), (std::pair<int, int>{0, 0}));

    ui::NEdit readOnly("hello", *window);
    // A read-only edit takes no selection on focus: the caret is still at the end after the pump.
    readOnly.setReadOnly(true);
    readOnly.native()->moveToEnd();
    readOnly.onSetFocus();
    gui.pump();
    EXPECT_EQ(readOnly.native()->selection(), (std::pair<int, int>{-1, -1}));
}

TEST_F(NCompositeTest, EditCompositeStartsEmpty)
{
    // Uses the fixture's member, so TearDown() frees the composite before the window.
    root = std::make_unique<ui::VLayout>(*window);
    auto* c = root->addExpanded(new ui::NComposite<ui::NEdit>(*window), 1);
    EXPECT_EQ(c->text(), "");
    c->setText("abc");
    EXPECT_EQ(c->native()->text(), "abc");
}

} // namespace
