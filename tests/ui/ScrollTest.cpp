// Sliders, scrollers, scroll bars, scrollable widgets and image frames on
// headless windows.
#include "tests/ui/WidgetFixture.h"

#include "ui/CompositeWidget.h"
#include "ui/ImageFrame.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/ScrollBar.h"
#include "ui/ScrollableWidget.h"
#include "ui/Slider.h"
#include "ui/ThemeList.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace themetest;
using namespace widgettest;

namespace {

using Range = std::pair<int, int>;

// Records every (first, last) a scroller announces.
template <ui::Direction D>
struct Announced
{
    // The slot holds this object's address, so it must stay where it was made and must not outlive
    // the scroller it listens to unless the connection is cut.
    explicit Announced(ui::Scroller<D>& s)
    {
        conn = s.changed.connect([this](int a, int b) { seen.emplace_back(a, b); });
    }
    std::vector<Range> seen;
    // Declared after the list, so it is destroyed first and no signal can reach a list that is
    // gone.
    qv::scoped_connection conn;
};

// A scroller over `total` with the window [first, last].
template <ui::Direction D = ui::Horizontal>
void setWindow(ui::Scroller<D>& s, int total, int first, int last)
{
    // The total comes first because the scroller cuts the length and position to the contents.
    // With a listener attached these calls can be announced, so tests clear the record afterwards.
    // The assertion stops a test from going on unnoticed with another window than it asked for.
    s.setContents(total);
    s.setVisibleLength(last - first);
    s.moveTo(first);
    ASSERT_EQ(Range(s.first(), s.last()), Range(first, last));
}

// Replaces the modifier keys for the test's lifetime.
class FakeModifiers
{
public:
    explicit FakeModifiers(int keys)
    {
        InputStateBackend b;
        // Reads the member on each query, through this object's address, so it must not be moved
        // while installed.
        b.keyboard = [this] { return this->keys; };
        b.mouse = [] { return 0; };
        this->keys = keys;
        m_old = SetInputStateBackend(std::move(b));
    }
    // Puts the earlier backend back, so a block scope limits how long the keys count as held.
    ~FakeModifiers() { SetInputStateBackend(std::move(m_old)); }
    int keys;

private:
    InputStateBackend m_old;
};

// Puts a 200 by 20 slider with the range 0 to 100 on a headless window and records each value it
// emits. It is drawn once in SetUp because the handle's size, which the pointer tests rely on, is
// settled by drawing.
class SliderTest : public WidgetFixture
{
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        theme(ui::RoundedTheme);
        slider = new ui::Slider(*window);
        slider->setRect({0, 0, 200, 20});
        slider->setRange(0, 100);
        slider->valueChanged.connect([this](int v) { emitted.push_back(v); });
        TracePainter p;
        slider->draw(p, {0, 0, 200, 20}); // the handle: half-extent 8
    }
    void TearDown() override
    {
        // The slider goes before the base fixture is torn down, while the window it was made on
        // still exists.
        delete slider;
        WidgetFixture::TearDown();
    }

    ui::Slider* slider = nullptr;
    std::vector<int> emitted;
};

using ScrollTest = WidgetFixture;

// Scrollers emit on the GUI thread, which this one is.
class ScrollerTest : public testing::Test
{
protected:
    HeadlessGuiDriver gui;
};

// A widget whose default size the test sets.
struct Sized : ui::Widget
{
    using ui::Widget::Widget;
    // Read afresh on each call, so after changing the size a test has to call updateContentsSize
    // for the bars to follow.
    int defaultWidth() const override { return int(size.width); }
    int defaultHeight() const override { return int(size.height); }
    ui::Size size;
};

} // namespace

// ---- Slider -------------------------------------------------------------------------------

TEST_F(SliderTest, PointerToValue)
{
    ASSERT_EQ(slider->handleRect(), (ui::Rect{0, 2, 16, 16}));
    // The handle's centre can travel from 8 to 192, which is 184 pixels for 100 values: x 100
    // gives (100 - 8) / 184 x 100 = 50. Points beyond either end take the end value.
    for (const auto& [x, v] : {std::pair{8, 0}, {100, 50}, {192, 100}, {250, 100}, {0, 0}, {-5, 0}})
        EXPECT_EQ(slider->calcValue(x), v) << x;
    EXPECT_EQ(slider->defaultHeight(), 24);
}

TEST_F(SliderTest, PressOnTheHandleEmitsNothingUntilItMoves)
{
    window->onMouseDown(mouse(1, 10, 10)); // inside the handle at 0..16
    EXPECT_TRUE(emitted.empty());
    EXPECT_TRUE(slider->isDraggingHandle());
    window->onMouseMove(mouse(0, 100, 10));
    // The value comes from the pointer alone: the handle was grabbed 2 pixels right of its centre,
    // yet x 100 gives exactly 50, so no grab offset is kept.
    EXPECT_EQ(emitted, (std::vector<int>{50}));
    window->onMouseMove(mouse(0, 100, 10)); // every move emits, changed or not
    EXPECT_EQ(emitted, (std::vector<int>{50, 50}));
    release(100, 10);
    EXPECT_FALSE(slider->isDraggingHandle());

    // The handle is now centred at 100 and covers 92 to 108, so 192 misses it.
    window->onMouseDown(mouse(1, 192, 10)); // beside the handle: jumps
    EXPECT_EQ(emitted.back(), 100);
    release(192, 10);
}

TEST_F(SliderTest, RangeValueKeysAndWheel)
{
    slider->setValue(5);
    slider->setRange(10, 20);
    // Narrowing the range pulls the value 5 up to 10, and setValue cuts 30 to 20. Neither call
    // emits; only the user's input does.
    EXPECT_EQ(slider->value(), 10);
    slider->setValue(30);
    EXPECT_EQ(slider->value(), 20);
    EXPECT_TRUE(emitted.empty());

    window->setFocusWidget(slider);
    window->onKeyDown(key(Key::Left));
    window->onKeyDown(key(Key::Down));
    window->onKeyDown(key(Key::Up));
    window->onKeyDown(key(Key::End));
    window->onKeyDown(key(Key::Right)); // clamped, still emitted
    window->onKeyDown(key(Key::Home));
    // Starting from 20: one down, one down, one up, then End at 20, Right held at 20, and Home at
    // 10.
    EXPECT_EQ(emitted, (std::vector<int>{19, 18, 19, 20, 20, 10}));
    const KeyEvent other = key('A');
    window->onKeyDown(other);
    // A key the slider has no use for stays unhandled, so that others can still take it.
    EXPECT_FALSE(other.handled);

    emitted.clear();
    window->onMouseWheel(mouse(0, 50, 10, 3.7f));
    // The fraction is dropped: from 10, a turn of 3.7 gives 13.
    EXPECT_EQ(emitted, (std::vector<int>{13}));

    // Home with the minimum above the maximum takes the maximum.
    slider->setRange(50, 10);
    window->onKeyDown(key(Key::Home));
    EXPECT_EQ(slider->value(), 10);
    window->onKeyDown(key(Key::End));
    EXPECT_EQ(slider->value(), 50);
}

// ---- Scroller -----------------------------------------------------------------------------

TEST_F(ScrollerTest, PagesStopAtTheEnds)
{
    ui::Scroller<ui::Horizontal> s;
    setWindow(s, 100, 90, 100);
    Announced a(s);
    // The key counts as taken although the window is already at the end and nothing is announced.
    EXPECT_TRUE(s.onKey(Key::PageDown));
    EXPECT_EQ(Range(s.first(), s.last()), Range(90, 100));
    EXPECT_TRUE(a.seen.empty());
    setWindow(s, 100, 10, 30);
    a.seen.clear();
    s.onKey(Key::PageUp);
    // A page back from 10 would start at -10; it stops at 0 and keeps the length of 20.
    EXPECT_EQ(a.seen, (std::vector<Range>{{0, 20}}));
}

TEST_F(ScrollerTest, KeysOnALongContent)
{
    struct Case
    {
        Range from;
        int key;
        Range to;
        bool emits;
    };
    // With 1000 units and a length of 200, End gives 800 to 1000 and a page moves by 200. The rows
    // marked false start at the end they would move to, so nothing is announced.
    const Case cases[] = {
        {{100, 300}, Key::PageDown, {300, 500}, true}, {{900, 1000}, Key::PageDown, {900, 1000}, false},
        {{100, 300}, Key::End, {800, 1000}, true},      {{100, 300}, Key::Home, {0, 200}, true},
        {{100, 300}, Key::PageUp, {0, 200}, true},      {{0, 200}, Key::Home, {0, 200}, false},
    };
    for (const Case& c : cases) {
        // A new scroller for each row, so no position or listener carries over.
        ui::Scroller<ui::Horizontal> s;
        setWindow(s, 1000, c.from.first, c.from.second);
        Announced a(s);
        EXPECT_TRUE(s.onKey(c.key));
        EXPECT_EQ(Range(s.first(), s.last()), c.to) << c.key;
        EXPECT_EQ(a.seen.size(), c.emits ? 1u : 0u) << c.key;
    }
    ui::Scroller<ui::Horizontal> h;
    ui::Scroller<ui::Vertical> v;
    // A scroller takes arrow keys along its own axis only and returns false for the others, which
    // leaves them to someone else.
    EXPECT_FALSE(h.onKey(Key::Up));
    EXPECT_FALSE(h.onKey(Key::Down));
    EXPECT_TRUE(h.onKey(Key::Left));
    EXPECT_FALSE(v.onKey(Key::Left));
    EXPECT_FALSE(v.onKey(Key::Right));
    EXPECT_TRUE(v.onKey(Key::Down));
    EXPECT_FALSE(h.onKey('A'));
}

TEST_F(ScrollerTest, EnsureVisiblePagesUntilThePositionShows)
{
    ui::Scroller<ui::Vertical> s;
    setWindow<ui::Vertical>(s, 1000, 100, 300);
    Announced a(s);
    s.ensureVisible(650);
    // The window moves by whole pages and each page is announced: 100 to 300 becomes 300 to 500,
    // then 500 to 700, which contains 650.
    EXPECT_EQ(a.seen, (std::vector<Range>{{300, 500}, {500, 700}}));
    setWindow<ui::Vertical>(s, 1000, 0, 200);
    a.seen.clear();
    s.ensureVisible(-5);
    EXPECT_TRUE(a.seen.empty());
    // A position past the contents can never show, so paging has to stop at the end, 800 to 1000.
    s.ensureVisible(1200);
    EXPECT_EQ(Range(s.first(), s.last()), Range(800, 1000));
    s.ensureVisible(900);
    EXPECT_EQ(Range(s.first(), s.last()), Range(800, 1000));
    // An empty page stops at once.
    setWindow<ui::Vertical>(s, 1000, 0, 0);
    // A page of length 0 cannot get any nearer to 500, so waiting for it to show would never end.
    s.ensureVisible(500);
    EXPECT_EQ(Range(s.first(), s.last()), Range(0, 0));
}

TEST_F(ScrollerTest, PositionsAndSteps)
{
    ui::Scroller<ui::Horizontal> s;
    setWindow(s, 1000, 100, 300);
    EXPECT_EQ(s.to_pos(200), 0); // no pixel range yet
    s.setContentRange(0, 400);
    // The pixel range 0 to 400 is laid over the window 100 to 300: pixel 200 gives 100 + 200 x 200
    // / 400 = 200. Results before the contents are cut to 0.
    EXPECT_EQ(s.to_pos(200), 200);
    EXPECT_EQ(s.to_pos(400), 300);
    EXPECT_EQ(s.to_pos(-10000), 0);

    // The wheel moves nothing without a content range.
    ui::Scroller<ui::Horizontal> t;
    setWindow(t, 1000, 0, 200);
    t.setStep(10);
    t.moveSteps(1);
    EXPECT_EQ(t.first(), 0);
    // k = trunc(max(1, 200 / 150)) = 1, then trunc(1 x 10 x 1.5).
    t.setContentRange(0, 150);
    t.moveSteps(1.5f);
    EXPECT_EQ(Range(t.first(), t.last()), Range(15, 215));
    // k = trunc(200 / 50) = 4.
    t.setContentRange(0, 50);
    t.moveSteps(-0.25f);
    // Four units of 10 times -0.25 is -10, so the start goes from 15 back to 5.
    EXPECT_EQ(Range(t.first(), t.last()), Range(5, 205));
}

TEST_F(ScrollerTest, ClicksAroundTheThumbAndDragging)
{
    ui::Scroller<ui::Horizontal> s;
    s.setGeometry({0, 0, 120, 20}, {5, 5, 110, 10}); // free track 100
    setWindow(s, 1000, 500, 700);
    // The thumb is 10 plus its share of the free track: 10 + 200 / 1000 x 100 = 30 wide, starting
    // at 5 + 500 / 1000 x 100 = 55.
    EXPECT_EQ(s.thumb(), (ui::Rect{55, 5, 30, 10}));
    s.onClick({53, 8}); // two pixels before: a page back
    EXPECT_EQ(Range(s.first(), s.last()), Range(300, 500));
    EXPECT_EQ(s.anchor(), -1);
    setWindow(s, 1000, 500, 700);
    s.onClick({54, 8}); // one pixel before: grabbed
    // The anchor is the grab's distance from the thumb's start. One pixel before it would give -1,
    // which means no drag, so it is held at 0.
    EXPECT_EQ(s.anchor(), 0);
    EXPECT_EQ(Range(s.first(), s.last()), Range(500, 700));
    s.endDrag();
    s.onClick({86, 8}); // one pixel after the thumb's end: grabbed
    EXPECT_NE(s.anchor(), -1);
    s.endDrag();
    s.onClick({87, 8});
    EXPECT_EQ(Range(s.first(), s.last()), Range(700, 900));

    setWindow(s, 1000, 0, 200);
    s.onClick({10, 8}); // anchor 5
    ASSERT_EQ(s.anchor(), 5);
    // The anchor is taken off the pointer: the thumb's start goes to 55, which is 50 of the 100
    // free pixels, so the window starts at 500.
    s.onDrag({5 + 55, 8});
    EXPECT_EQ(Range(s.first(), s.last()), Range(500, 700));
    s.endDrag();
    // Once the drag has ended, moves are ignored and the window stays at 500.
    s.onDrag({5 + 100, 8});
    EXPECT_EQ(s.first(), 500);

    // A long content: the pointer far beyond either end of the track takes
    // the window to that end.
    setWindow(s, 100000000, 0, 16);
    s.onClick({5, 8});
    ASSERT_EQ(s.anchor(), 0);
    // Each free pixel stands for a million units here, so 29995 pixels would be about 30 thousand
    // million, more than a 32-bit int holds. The position must be limited before it becomes an
    // int.
    s.onDrag({30000, 8});
    EXPECT_EQ(Range(s.first(), s.last()), Range(100000000 - 16, 100000000));
    s.onDrag({-30000, 8});
    EXPECT_EQ(Range(s.first(), s.last()), Range(0, 16));
}

// ---- Scroll bars ----------------------------------------------------------------------------

TEST_F(ScrollTest, BarSizesGeometryAndThumb)
{
    ui::ScrollBar<ui::Horizontal> h(*window);
    ui::ScrollBar<ui::Vertical> v(*window);
    EXPECT_FALSE(h.isTabStop());
    EXPECT_EQ(std::pair(h.defaultWidth(), h.defaultHeight()), std::pair(90, 10));
    EXPECT_EQ(std::pair(v.defaultWidth(), v.defaultHeight()), std::pair(10, 22));

    // The scale is set before the rect, so that the track is worked out with it: the margin of 2
    // becomes 4 on each side.
    window->d_func()->uiScale = 2;
    h.setRect({0, 0, 100, 20});
    EXPECT_EQ(h.scroller().track(), (ui::Rect{4, 4, 92, 12}));
    h.scroller().setContents(1000);
    h.scroller().setVisibleLength(400);
    TracePainter p;
    h.draw(p, {0, 0, 100, 20});
    // The free track is 92 - 12 = 80, so the thumb is 12 + 400 / 1000 x 80 = 44 wide. Its radius
    // is half its height.
    EXPECT_EQ(p.text(), "fillRoundedRect 4,4,44,12 r=6 " + hex(BlackAlpha(60.0f / 255)) + "\n");
}

TEST_F(ScrollTest, BarForwardsTheMouse)
{
    auto* bar = new ui::ScrollBar<ui::Horizontal>(*window);
    bar->setRect({0, 0, 104, 14}); // track (2, 2, 100, 10): free 90
    bar->scroller().setContents(900);
    bar->scroller().setVisibleLength(300); // thumb 2..42
    std::vector<Range> scrolled;
    bar->scrolled.connect([&](int a, int b) { scrolled.emplace_back(a, b); });
    window->onMouseDown(mouse(1, 80, 5)); // after the thumb: a page
    release(80, 5);
    EXPECT_EQ(scrolled, (std::vector<Range>{{300, 600}}));
    window->onMouseDown(mouse(1, 40, 5)); // on the thumb (32..72): grab
    window->onMouseMove(mouse(0, 70, 5));
    // The grab at 40 is 8 into the thumb, so at 70 the thumb starts at 62, which is 60 of the 90
    // free pixels: 600 of 900.
    EXPECT_EQ(scrolled.back(), Range(600, 900));
    release(70, 5);
    EXPECT_EQ(bar->scroller().anchor(), -1);
    bar->scroller().setContentRange(0, 900);
    bar->scroller().setStep(7);
    window->onMouseWheel(mouse(0, 40, 5, 1));
    // Turning the wheel forward scrolls back, by one step of 7 from 600.
    EXPECT_EQ(scrolled.back(), Range(593, 893));
    delete bar;
}

TEST_F(ScrollTest, BarHidesThroughItsLayoutItem)
{
    auto* root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    auto* bar = root->addRow(new ui::ScrollBar<ui::Vertical>(*window));
    ui::LayoutItem* item = bar->layoutItem();
    ASSERT_NE(item, nullptr);
    bar->scroller().setContents(10);
    bar->scroller().setVisibleLength(50);
    // The visible length is cut to the contents. Everything shows, so the bar hides, and its
    // layout item with it.
    EXPECT_EQ(Range(bar->scroller().first(), bar->scroller().last()), Range(0, 10));
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(bar->isVisible());
    bar->scroller().setContents(100);
    bar->scroller().setVisibleLength(50);
    EXPECT_EQ(Range(bar->scroller().first(), bar->scroller().last()), Range(0, 50));
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(bar->isVisible());
}

// ---- Scrollable widget ---------------------------------------------------------------------

TEST_F(ScrollTest, RescaleWithoutContentsDoesNothing)
{
    auto* root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    auto* sw = root->addExpanded(new ui::ScrollableWidget(*window), 1);
    root->resize({200, 200}, true);
    // setContents has not been called here, so each of these calls has to cope with there being
    // nothing to measure.
    EXPECT_NO_THROW(sw->onRescale());
    EXPECT_NO_THROW(window->rescaleContents());
    EXPECT_NO_THROW(sw->updateContentsSize());
    EXPECT_FALSE(sw->isTransparent());
}

TEST_F(ScrollTest, ContentsSizeBarsAndResize)
{
    auto* root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    auto* sw = root->addExpanded(new ui::ScrollableWidget(*window), 1);
    root->resize({200, 150}, true);
    auto* contents = sw->setContents(new Sized(*window));
    contents->size = {100, 100};
    sw->updateContentsSize();
    // The contents of 100 by 100 fit in 200 by 150, so neither bar shows and the area keeps the
    // full size.
    EXPECT_FALSE(sw->horizontalBar().isVisible());
    EXPECT_FALSE(sw->verticalBar().isVisible());
    EXPECT_EQ(sw->horizontalContents()->rect(), (ui::Rect{0, 0, 200, 150}));

    contents->size = {640, 480};
    sw->updateContentsSize();
    EXPECT_TRUE(sw->horizontalBar().isVisible());
    EXPECT_TRUE(sw->verticalBar().isVisible());
    // The contents area gives room to both bars (10 units each).
    EXPECT_EQ(sw->horizontalContents()->rect(), (ui::Rect{0, 0, 190, 140}));
    EXPECT_EQ(sw->horizontalBar().scroller().last(), 190);
    EXPECT_EQ(sw->verticalBar().scroller().last(), 140);
    // Each bar stops where the other begins, so the corner of 10 by 10 belongs to neither.
    EXPECT_EQ(sw->verticalBar().rect(), (ui::Rect{190, 0, 10, 140}));
    EXPECT_EQ(sw->horizontalBar().rect(), (ui::Rect{0, 140, 190, 10}));

    // Scrolling moves the layouts' scroll positions, not their items.
    sw->horizontalBar().scroller().moveTo(50);
    // Each axis has its own layout: this one carries the x offset and the vertical one the y
    // offset.
    EXPECT_EQ(sw->horizontalContents()->scrollOffset(), (ui::Point{50, 0}));
    sw->verticalBar().scroller().moveTo(30);
    EXPECT_EQ(sw->verticalContents()->scrollOffset(), (ui::Point{0, 30}));

    root->resize({700, 600}, true);
    EXPECT_FALSE(sw->horizontalBar().isVisible());
    EXPECT_FALSE(sw->verticalBar().isVisible());
    // When the contents fit again the offset must return to 0, or part of them would stay shifted
    // out of view with no bar to bring it back.
    EXPECT_EQ(sw->horizontalContents()->scrollOffset(), (ui::Point{0, 0}));
}

TEST_F(ScrollTest, WheelScrollsVerticallyAndWithShiftHorizontally)
{
    FakeDecoder decoder;
    auto* root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    auto* frame = root->addExpanded(new ImageFrame(*window), 1);
    ASSERT_TRUE(frame->viewer().loadBuffer(bytes("640x480")));
    root->resize({200, 200}, true);
    auto& h = frame->horizontalBar().scroller();
    auto& v = frame->verticalBar().scroller();
    // A step is a thirty-second of the image's side: 640 / 32 = 20 and 480 / 32 = 15.
    EXPECT_EQ(h.step(), 20);
    EXPECT_EQ(v.step(), 15);
    EXPECT_EQ(Range(h.first(), h.last()), Range(0, 190));
    {
        FakeModifiers shift(4);
        window->onMouseWheel(mouse(0, 50, 50, -1)); // the viewer is transparent: the frame gets it
    }
    // With the modifier held, one notch moves the horizontal window by one step of 20 and leaves
    // the vertical one alone.
    EXPECT_EQ(Range(h.first(), h.last()), Range(20, 210));
    EXPECT_EQ(v.first(), 0);
    {
        FakeModifiers none(0);
        window->onMouseWheel(mouse(0, 50, 50, -2));
    }
    // Two notches of 15, and the horizontal window stays where the first turn left it.
    EXPECT_EQ(Range(v.first(), v.last()), Range(30, 220));
    EXPECT_EQ(h.first(), 20);
}

TEST_F(ScrollTest, ImageFrameSteps)
{
    FakeDecoder decoder;
    auto* root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    ImageFrame& frame = *root->addExpanded(new ImageFrame(*window), 1);
    // The division drops the fraction and the step is at least 1: 63 / 32 gives 1, 64 / 32 gives
    // 2, and 1 / 32 would give 0, which could not scroll.
    const std::pair<const char*, Range> cases[] = {
        {"640x480", {20, 15}}, {"40x40", {1, 1}}, {"63x64", {1, 2}}, {"1x1", {1, 1}},
    };
    // The same frame loads each image in turn, so the steps must be worked out again on every
    // load.
    for (const auto& [image, steps] : cases) {
        ASSERT_TRUE(frame.viewer().loadBuffer(bytes(image)));
        EXPECT_EQ(Range(frame.horizontalBar().scroller().step(), frame.verticalBar().scroller().step()), steps)
            << image;
    }
    EXPECT_TRUE(frame.viewer().isTransparent());
    EXPECT_TRUE(frame.viewer().isCentered());
}

TEST_F(ScrollTest, FocusScrollsAWidgetIntoView)
{
    auto* root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    auto* sw = root->addExpanded(new ui::ScrollableWidget(*window), 1);
    auto* contents = new ui::CompositeWidget(*window);
    auto* inner = new ui::VLayout(*window);
    contents->setWidgetLayout(inner);
    // Pushes the target down to 900, well below the 300 units in view.
    inner->addSpacer(*window, 900);
    auto* target = inner->addRow(new ui::Widget(*window));
    sw->setContents(contents);
    root->resize({200, 300}, true);
    auto& v = sw->verticalBar().scroller();
    ASSERT_EQ(Range(v.first(), v.last()), Range(0, 300));
    ASSERT_EQ(target->rect().y, 900); // placed at its content position
    // Attached once the layout is settled, so only the moves caused by the focus are recorded.
    Announced a(v);
    window->setFocusWidget(target);
    // Focus scrolls by whole pages, as ensureVisible does, and stops when the window reaches the
    // target's top at 900.
    EXPECT_EQ(a.seen, (std::vector<Range>{{300, 600}, {600, 900}}));
}
