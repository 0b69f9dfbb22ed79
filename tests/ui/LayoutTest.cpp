// The layout engine on faked windows: placing runs, spacing, margins, sizers,
// visibility, enabling, focus order, builders, drawable controls and the
// ownership of the tree.
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "tests/ui/AppScope.h"
#include "tests/ui/EventMakers.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"
#include "ui/CompositeWidget.h"
#include "ui/DrawableCtrl.h"
#include "ui/Layout.h"
#include "ui/MouseCursor.h"
#include "ui/NWidget.h"
#include "ui/Sizer.h"
#include "ui/WaitCursor.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using testsupport::HeadlessWindows;
using Log = std::vector<std::string>;

namespace {

// A leaf that records every rect it is given.
class RecordingItem : public ui::LayoutItem
{
public:
    // The space flag is fixed at construction and answers isSpace(), which is what makes the
    // placing code leave out the gaps on both sides of an item.
    explicit RecordingItem(ui::Grow g, bool space = false) : m_space(space) { setGrow(std::move(g)); }
    void setRect(ui::Rect r) override
    {
        // The base rect is stored as in a real item, so rect() stays right, while the list keeps
        // the history: its size tells how often the item was placed.
        m_rect = r;
        rects.push_back(r);
    }
    bool isSpace() const override { return m_space; }
    // A leaf has nothing below it, so its own visible flag is the whole answer.
    bool hasVisibleLeaf() const override { return isVisible(); }

    std::vector<ui::Rect> rects;

private:
    bool m_space;
};

// A widget of a chosen default size that counts what reaches it.
class Box : public ui::Widget
{
public:
    // The log is optional. When given, the box keeps the raw pointer until its destructor, so the
    // log must outlive the box.
    Box(ui::Window& w, int width = 90, int height = 22, Log* log = nullptr, std::string name = {})
        : ui::Widget(w), width(width), height(height), m_log(log), m_name(std::move(name))
    {
    }
    ~Box() override
    {
        if (m_log)
            m_log->push_back("~" + m_name);
    }
    // Both defaults read plain public members at each call. A test can change width or height
    // after the box is placed and see whether the next layout picks it up.
    int defaultWidth() const override { return width; }
    int defaultHeight() const override { return height; }
    void onShow(bool v) override
    {
        // Count first, then pass on to the base class, so the counters watch the calls without
        // changing how the widget behaves.
        ++shows;
        ui::Widget::onShow(v);
    }
    void onResize(ui::Size s) override
    {
        ++resizes;
        ui::Widget::onResize(s);
    }

    int width;
    int height;
    int shows = 0;
    int resizes = 0;

private:
    Log* m_log;
    std::string m_name;
};

// Logs its own end. A derived destructor body runs before the base destructor, so "~composite" is
// written before anything that ui::CompositeWidget tears down.
class LoggedComposite : public ui::CompositeWidget
{
public:
    LoggedComposite(ui::Window& w, Log& log) : ui::CompositeWidget(w), m_log(log) {}
    ~LoggedComposite() override { m_log.push_back("~composite"); }

private:
    Log& m_log;
};

// Same order as LoggedComposite: "~layout" is logged before the base destructor deletes the
// children, whose entries therefore follow it.
class LoggedLayout : public ui::VLayout
{
public:
    LoggedLayout(const ui::Scaler& s, Log& log) : ui::VLayout(s), m_log(log) {}
    ~LoggedLayout() override { m_log.push_back("~layout"); }

private:
    Log& m_log;
};

// A scaler of a fixed scale.
struct FixedScaler : ui::Scaler
{
    // The parameter hides the member of the same name; in the initialiser the outer s is the
    // member and the inner one the argument.
    explicit FixedScaler(float s) : s(s) {}
    float scaleUIX() const override { return s; }
    float scaleDPI() const override { return 1; }
    float s;
};

// A headless window at a UI scale, laid out at a client size.
struct TestWindow
{
    explicit TestWindow(float scale = 1.0f)
    {
        // The scale is written straight into the window's private data, so it has to be set before
        // a test builds layouts that measure with this window.
        w.d_func()->uiScale = scale;
        testsupport::HeadlessWindows::of(w).rect = {0, 0, 400, 300};
    }
    testsupport::FakeNativeWindow& native() { return testsupport::HeadlessWindows::of(w); }

    // Declared before the window on purpose: members are built in order and destroyed in reverse,
    // so the fakes are in place for the whole life of w.
    HeadlessWindows natives;
    ui::Window w;
};

// These two read a rect along the run, so one table of expected numbers serves both directions: x
// and width for a row, y and height for a column.
float along(ui::Rect r, ui::Direction d) { return d == ui::Horizontal ? r.x : r.y; }
float length(ui::Rect r, ui::Direction d) { return d == ui::Horizontal ? r.width : r.height; }

// A length given as a function is taken as it is, without the UI scale. At scale 1.5 pixels(10)
// stays 10, while a plain 10 would become 15.
ui::DynValue pixels(int n)
{
    return ui::DynValue([n] { return n; });
}

// Puts back the cursor backend it replaced.
class CursorRecorder
{
public:
    // The lambda captures this, so the recorder must stay where it was built until its destructor
    // has put the old backend back. The cursors vector is declared before m_old and so already
    // exists when the backend is installed.
    CursorRecorder() : m_old(WaitCursor::setBackend({[this](int c) { cursors.push_back(c); }})) {}
    ~CursorRecorder() { WaitCursor::setBackend(std::move(m_old)); }
    std::vector<int> cursors;

private:
    WaitCursor::Backend m_old;
};

// An application with its own settings folder.
class AppFixture : public testing::Test, protected uitest::AppScope
{
};

using uitest::mouse;

} // namespace

// ---- Placing one run ----------------------------------------------------------------

TEST(PlaceItems, SharesFixedLengthsStretchAndSpacing)
{
    struct Item
    {
        // A fixed length is a wish, not a promise: it is cut to the room that is left when its
        // turn comes.
        int fixed;   // used when stretch is 0
        int stretch; // non-zero: a stretch item
    };
    struct Case
    {
        const char* what;
        float width;
        float offset;
        int spacing;
        std::vector<Item> items;
        std::vector<float> x;
        std::vector<float> w;
    };
    // First row traced: 300 - 100 - 2 * 5 leaves 190 for three parts. The shares are cut to whole
    // pixels, 63 and 126, so the items start at 0, 105 and 105 + 63 + 5 = 173, and the last pixel
    // stays empty. In "budget walk" the second item wants 80 but only 150 - 100 - 5 = 45 remain.
    // In "negative factor" the -2 counts as nothing and the first item takes all 100.
    const Case cases[] = {
        {"stretch shares", 300, 0, 5, {{100, 0}, {0, 1}, {0, 2}}, {0, 105, 173}, {100, 63, 126}},
        {"smaller rest", 150, 0, 5, {{100, 0}, {0, 1}, {0, 2}}, {0, 105, 123}, {100, 13, 26}},
        {"budget walk", 150, 0, 5, {{100, 0}, {80, 0}}, {0, 105}, {100, 45}},
        {"fractional width", 50.7f, 0, 0, {{10, 0}, {0, 1}}, {0, 10}, {10, 40}},
        {"negative width", -10, 0, 0, {{10, 0}, {0, 1}}, {0, 0}, {0, 0}},
        {"start offset", 100, 10, 0, {{50, 0}, {50, 0}}, {10, 60}, {50, 40}},
        {"no spacing", 100, 0, 0, {{30, 0}, {0, 1}, {0, 2}}, {0, 30, 53}, {30, 23, 46}},
        {"no room", 20, 0, 0, {{30, 0}, {0, 1}, {0, 2}}, {0, 20, 20}, {20, 0, 0}},
        {"negative factor", 100, 0, 0, {{0, 2}, {0, -2}}, {0, 100}, {100, 0}},
        // Lengths beyond int: the run saturates at int's largest.
        {"enormous width", 1e12f, 0, 0, {{10, 0}, {0, 1}}, {0, 10}, {10, 2147483648.0f}},
        {"enormous negative width", -1e12f, 0, 0, {{10, 0}, {0, 1}}, {0, 0}, {0, 0}},
    };
    for (const ui::Direction dir : {ui::Horizontal, ui::Vertical}) {
        for (const Case& c : cases) {
            // The items are held by pointer, so growing this vector does not move them and the raw
            // pointers collected beside it stay valid.
            std::vector<std::unique_ptr<RecordingItem>> owned;
            qv::vector<ui::LayoutItem*> items;
            for (const Item& i : c.items) {
                // Any non-zero factor makes a stretch item, the negative one included; only 0
                // falls back to the fixed length.
                owned.push_back(std::make_unique<RecordingItem>(
                    i.stretch ? ui::Grow(ui::Stretch(i.stretch)) : ui::Grow(ui::DynValue(i.fixed))));
                items.push_back(owned.back().get());
            }
            if (dir == ui::Horizontal) {
                ui::RectIterator<ui::Horizontal> it({0, 7, c.width, 33});
                // The offset uses up part of the run before the first item. With a width of 100
                // and an offset of 10, 90 remain, so two items of 50 get 50 and 40.
                it.advanceBy(c.offset);
                ui::place_items(it, items, c.spacing);
            } else {
                ui::RectIterator<ui::Vertical> it({7, 0, 33, c.width});
                it.advanceBy(c.offset);
                ui::place_items(it, items, c.spacing);
            }
            for (std::size_t k = 0; k < owned.size(); ++k) {
                const auto& rects = owned[k]->rects;
                // Each item must be placed exactly once, even when it gets no length. The assert
                // also guards the rects[0] reads below.
                ASSERT_EQ(rects.size(), 1u) << c.what << " item " << k;
                EXPECT_EQ(along(rects[0], dir), c.x[k]) << c.what << " item " << k << " dir " << dir;
                EXPECT_EQ(length(rects[0], dir), c.w[k]) << c.what << " item " << k << " dir " << dir;
                // The full extent across.
                const ui::Rect r = rects[0];
                // The run is laid in a band that starts at 7 and is 33 deep, two values that
                // differ from the expected lengths, so swapped axes would show.
                EXPECT_EQ(dir == ui::Horizontal ? r.y : r.x, 7) << c.what;
                EXPECT_EQ(dir == ui::Horizontal ? r.height : r.width, 33) << c.what;
            }
        }
    }
}

TEST(PlaceItems, NoSpacingBesideSpaceItems)
{
    // [fixed 10, space 4, stretch 1] in 100 with spacing 5: no gap is placed or
    // counted, so the stretch item gets all of 86.
    RecordingItem a{ui::DynValue(10)};
    RecordingItem gap{ui::DynValue(4), true};
    RecordingItem b{ui::Stretch(1)};
    ui::RectIterator<ui::Horizontal> it({0, 0, 100, 10});
    ui::place_items(it, qv::vector<ui::LayoutItem*>{&a, &gap, &b}, 5);
    EXPECT_EQ(gap.rects[0].x, 10);
    // 10 + 4 = 14. With a gap of 5 on either side of the space item, b would start at 24 and be
    // only 76 wide.
    EXPECT_EQ(b.rects[0].x, 14);
    EXPECT_EQ(b.rects[0].width, 86);
}

// ---- Box layouts ---------------------------------------------------------------------

TEST(BoxLayout, EnormousLengthsSaturate)
{
    // Units scaled beyond int, and a sum of lengths beyond int.
    EXPECT_EQ(ui::DynValue(100).value(1.5f), 150);
    // 2000000000 * 4 is far outside int, where a plain conversion from floating point would be
    // undefined behaviour. The result has to stop at the limit, on the negative side too.
    EXPECT_EQ(ui::DynValue(2000000000).value(4.0f), std::numeric_limits<int>::max());
    EXPECT_EQ(ui::DynValue(-2000000000).value(4.0f), std::numeric_limits<int>::min());
    TestWindow t;
    // The layout is declared after the window it measures with, so it and the boxes it owns are
    // destroyed first. The other tests keep the same order.
    ui::HLayout row(t.w, 5);
    row.setMargins(3, 3, 3, 3);
    row.addItemFixed(new Box(t.w), 2000000000);
    auto* last = row.addItemFixed(new Box(t.w), 2000000000);
    // Two lengths, one gap and two margins make 4000000011, which is above 2147483647, so the sum
    // is held at the limit instead of wrapping to a negative width.
    EXPECT_EQ(row.defaultWidth(), std::numeric_limits<int>::max());
    ui::VLayout column(t.w, 5);
    column.addItemFixed(new Box(t.w), 2000000000);
    column.addItemFixed(new Box(t.w), 2000000000);
    EXPECT_EQ(column.defaultHeight(), std::numeric_limits<int>::max());
    // Laid out along a length beyond int: the run ends by int's largest.
    row.setRect({0, 0, 1e12f, 20});
    // The first item takes 2000000000 and the second only what is left below int's largest, so it
    // is cut but not empty. The bound is 2147483648 because a float cannot hold 2147483647 and
    // rounds it up.
    EXPECT_GT(last->rect().width, 0);
    EXPECT_LE(last->rect().x + last->rect().width, 2147483648.0f);
}

TEST(BoxLayout, HiddenWidgetClosesUpWithOneGap)
{
    TestWindow t;
    ui::HLayout row(t.w, 5);
    auto* a = row.addItemFixed(new Box(t.w), 10);
    auto* b = row.addItemFixed(new Box(t.w), 10);
    auto* c = row.addItemFixed(new Box(t.w), 10);
    row.setRect({0, 0, 100, 20});
    // 10 + 5 + 10 + 5 = 30.
    EXPECT_EQ(c->rect().x, 30);
    b->setVisible(false);
    EXPECT_EQ(c->rect().x, 30) << "hiding lays nothing out";
    // Lays out again in the rect set before. Without this call the row would keep the hole where b
    // was.
    row.reposition();
    EXPECT_EQ(a->rect().x, 0);
    // Only one gap is left between the two visible items, 10 + 5 = 15; counting b's gap as well
    // would give 20.
    EXPECT_EQ(c->rect().x, 15);
}

TEST(BoxLayout, MarginsSpacingClippingAndScrollSize)
{
    TestWindow t(1.5f);
    ui::HLayout row(t.w);
    row.setMargins(3, 3, 3, 3);
    row.setSpacing(3);
    auto* a = row.addItemFixed(new Box(t.w), pixels(10));
    auto* b = row.addExpanded(new Box(t.w), 1);
    row.setRect({0, 0, 100, 50});
    // At scale 1.5 the margins of 3 become 4.5 and are cut to 4, and so is the spacing. That
    // leaves 50 - 8 = 42 in height, and b starts at 4 + 10 + 4 = 18 with 100 - 18 - 4 = 78 in
    // width.
    EXPECT_EQ(a->rect(), (ui::Rect{4, 4, 10, 42}));
    EXPECT_EQ(b->rect(), (ui::Rect{18, 4, 78, 42}));
    EXPECT_EQ(row.innerRect(), (ui::Rect{4, 4, 92, 42}));
    // The row starts at the origin, so its local inner rect has the same numbers as the one above.
    EXPECT_EQ(row.localInnerRect(), (ui::Rect{4, 4, 92, 42}));

    TestWindow one;
    ui::HLayout clipped(one.w);
    auto* c = clipped.addExpanded(new Box(one.w), 1);
    // The part left of 0 is cut away before the items are placed: 20 of the 100 are lost and the
    // item gets 80 from 0 on.
    clipped.setRect({-20, 0, 100, 20});
    EXPECT_EQ(c->rect(), (ui::Rect{0, 0, 80, 20}));

    ui::VLayout scrolled(one.w);
    auto* d = scrolled.addExpanded(new Box(one.w), 1);
    // The scroll length replaces the visible length along the run, so the expanded child gets 500
    // although the column is only 200 high. It has to be set before setRect() for that pass to use
    // it.
    scrolled.setScrollLength(500);
    scrolled.setRect({0, 0, 50, 200});
    EXPECT_EQ(d->rect(), (ui::Rect{0, 0, 50, 500}));
    // The size is given along the scrolled direction only; the other side is 0.
    EXPECT_EQ(scrolled.scrollSize(), (ui::Size{0, 500}));
}

TEST(BoxLayout, ResizeLaysOutOnlyOnAChangeUnlessForced)
{
    TestWindow t;
    ui::VLayout column(t.w);
    auto* a = column.addExpanded(new Box(t.w), 1);
    column.setRect({5, 7, 100, 50});
    // Taken after the first layout, which has already resized the box, so the checks below compare
    // with this count and not with 0.
    const int resizes = a->resizes;
    column.resize({100, 50}, false);
    EXPECT_EQ(a->resizes, resizes);
    // Force makes the same size go through again, and the child sees exactly one more onResize().
    column.resize({100, 50}, true);
    EXPECT_EQ(a->resizes, resizes + 1);
    column.resize({80, 60}, false);
    EXPECT_EQ(column.rect(), (ui::Rect{5, 7, 80, 60})) << "the origin is kept";
    EXPECT_EQ(a->rect(), (ui::Rect{5, 7, 80, 60}));
}

TEST(BoxLayout, DefaultSizes)
{
    TestWindow t;
    ui::HLayout row(t.w, 2);
    row.setMargins(2, 2, 2, 2);
    row.addItemFixed(new Box(t.w, 5, 12), 30);
    row.addExpanded(new Box(t.w, 50, 17), 1);
    // The fixed item counts with its run length of 30 and not its own 5, the expanded one with its
    // default of 50: 2 + 30 + 2 + 50 + 2 = 86.
    EXPECT_EQ(row.defaultWidth(), 86);
    // Across the run the tallest child decides: 17 plus the two margins of 2.
    EXPECT_EQ(row.defaultHeight(), 21);

    ui::VLayout column(t.w, 2);
    column.setMargins(2, 2, 2, 2);
    column.addItemFixed(new Box(t.w, 12, 5), 30);
    column.addExpanded(new Box(t.w, 17, 50), 1);
    EXPECT_EQ(column.defaultHeight(), 86);
    EXPECT_EQ(column.defaultWidth(), 21);

    // No spacing is counted beside a spacer.
    ui::HLayout spaced(t.w, 5);
    spaced.addItemFixed(new Box(t.w), 10);
    spaced.addSpacer(t.w, 4);
    spaced.addItemFixed(new Box(t.w), 10);
    // 10 + 4 + 10 = 24. Counting a gap on each side of the spacer would give 34.
    EXPECT_EQ(spaced.defaultWidth(), 24);
}

TEST(BoxLayout, SeparatorThicknessAndColour)
{
    // The scale itself, rounded, is the thickness. Halves go up, so 2.5 gives 3, and the result is
    // held at 1 or more, so 0.4 still leaves a line to see.
    const std::pair<float, float> cases[] = {{1.0f, 1}, {1.5f, 2}, {0.5f, 1}, {0.4f, 1}, {2.5f, 3}};
    for (const auto& [scale, thickness] : cases) {
        TestWindow t(scale);
        ui::VLayout column(t.w);
        // Lengths in pixels keep the line at y 10 for each scale, so only the thickness varies
        // between the cases.
        column.addItemFixed(new Box(t.w), pixels(10));
        ui::DrawableCtrl<ui::Widget>* line = column.addSeparator(t.w);
        column.addItemFixed(new Box(t.w), pixels(10));
        column.setRect({0, 0, 20, 40});
        EXPECT_EQ(line->rect(), (ui::Rect{0, 10, 20, thickness})) << scale;
        testsupport::RecordingPainter p;
        // Drawing works in the control's own coordinates: the line sits at y 10 in the column but
        // is filled from y 0.
        line->draw(p, {0, 0, 20, thickness});
        ASSERT_EQ(p.calls.size(), 1u);
        EXPECT_EQ(p.calls[0].op, "fillRect");
        EXPECT_EQ(p.calls[0].rect, (ui::Rect{0, 0, 20, thickness}));
        EXPECT_EQ(p.calls[0].color, Color(0.0f, 0.0f, 0.0f, 60.0f / 255.0f));
    }
}

TEST(BoxLayout, ReplaceItemOnlyReplacesDirectChildren)
{
    TestWindow t;
    ui::VLayout column(t.w);
    auto* inner = new ui::HLayout(t.w);
    column.addFixed(inner, 10);
    // addItemFixed() returns the widget, whose layoutItem() is the item that holds it in the tree.
    // This is the pointer that replaceItem() looks for.
    auto* nested = inner->addItemFixed(new Box(t.w), 10)->layoutItem();
    auto* first = column.addItemFixed(new Box(t.w), 10)->layoutItem();

    // A refused replacement stays with the caller, so it is kept in a unique_ptr here and must not
    // have gained a parent.
    auto stranger = std::make_unique<ui::HLayout>(t.w);
    // nested is a grandchild of the column, so the search must not go down into inner, and both
    // lists of children stay as they were.
    EXPECT_FALSE(column.replaceItem(nested, stranger.get(), 5));
    EXPECT_EQ(stranger->parentItem(), nullptr);
    ASSERT_EQ(column.children().size(), 2u);
    EXPECT_EQ(inner->children().size(), 1u);

    const int widgets = ui::Widget::counter.load();
    // On success the column owns the new item, hence the bare new. The RecordingItem is no
    // ui::Widget, so it does not add to the widget counter.
    auto* replacement = new RecordingItem(ui::DynValue(0));
    EXPECT_TRUE(column.replaceItem(first, replacement, ui::Stretch(3)));
    // The old item is deleted along with its box, which makes exactly one widget fewer.
    EXPECT_EQ(ui::Widget::counter.load(), widgets - 1);
    EXPECT_EQ(column.children()[1].get(), replacement);
    EXPECT_EQ(replacement->parentItem(), &column);
    // The growth passed to replaceItem() wins over the one the item was built with.
    EXPECT_EQ(replacement->grow().stretch(), 3);
}

// ---- Sizers ----------------------------------------------------------------------------

using SizerLayout = AppFixture;

TEST_F(SizerLayout, SplitsTheRunAtTheHandle)
{
    {
        TestWindow t;
        ui::HLayout row(t.w, 5);
        auto* a = row.addExpanded(new Box(t.w), 1);
        ui::Sizer* s = row.addSizer(t.w, "", 200, 6);
        auto* b = row.addExpanded(new Box(t.w), 1);
        row.setRect({0, 0, 150, 20});
        // The wanted position of 200 does not fit in 150, so the handle is moved back until it
        // just fits: 150 - 6 = 144. No spacing of 5 is placed beside the handle, and nothing is
        // left for b.
        EXPECT_EQ(a->rect(), (ui::Rect{0, 0, 144, 20}));
        EXPECT_EQ(s->rect(), (ui::Rect{144, 0, 6, 20}));
        EXPECT_EQ(b->rect().width, 0);
    }
    {
        TestWindow t(2.0f);
        ui::VLayout column(t.w, 5);
        auto* a = column.addExpanded(new Box(t.w), 1);
        ui::Sizer* s = column.addSizer(t.w, "", 50, pixels(6));
        auto* b = column.addExpanded(new Box(t.w), 1);
        column.setRect({0, 0, 20, 300});
        // The default position of 50 is in UI units and becomes 100 at scale 2, while the handle's
        // 6 is in pixels and stays. The far item gets 300 - 106 = 194.
        EXPECT_EQ(a->rect(), (ui::Rect{0, 0, 20, 100}));
        EXPECT_EQ(s->rect(), (ui::Rect{0, 100, 20, 6}));
        EXPECT_EQ(b->rect(), (ui::Rect{0, 106, 20, 194}));
    }
}

TEST_F(SizerLayout, StoredPositionAndDrag)
{
    // Must be stored before addSizer() below, since the sizer already reports the stored 80 there
    // instead of its default of 20.
    app->writeProfileInt("SizersUIX", "split", 80);
    CursorRecorder cursors;
    {
        TestWindow t;
        auto* row = new ui::HLayout(t.w);
        t.w.setWindowLayout(row);
        auto* a = row->addExpanded(new Box(t.w), 1);
        ui::Sizer* s = row->addSizer(t.w, "split", 20, 6);
        row->addExpanded(new Box(t.w), 1);
        EXPECT_EQ(s->position(), 80);
        EXPECT_EQ(s->dir(), ui::Horizontal);
        EXPECT_FALSE(s->isTabStop());
        row->setRect({0, 0, 200, 20});
        EXPECT_EQ(a->rect().width, 80);

        // The handle covers 80 to 86, so this press takes it 3 px from its start. The drag keeps
        // that distance: moving to 113 puts the handle at 110.
        t.w.onMouseDown(mouse(1, 83, 5));
        ASSERT_EQ(t.w.dragWidget(), s);
        // Drops what the first layout and the press recorded, so the counts below belong to a
        // single mouse move.
        t.native().clearRecords();
        t.w.onMouseMove(mouse(1, 113, 5));
        EXPECT_EQ(s->position(), 110);
        EXPECT_EQ(a->rect().width, 110);
        EXPECT_EQ(s->rect().x, 110);
        const auto& dirty = t.native().invalidated;
        EXPECT_EQ(std::count(dirty.begin(), dirty.end(), ui::Rect{0, 0, 400, 300}), 1);
        EXPECT_EQ(dirty.size(), 1u + 3u) << "the window once, and the three placed widgets";
        // Past the end: stops where the far run has no room left.
        t.w.onMouseMove(mouse(1, 500, 5));
        // 500 - 3 = 497 is held at 200 - 6 = 194, which keeps the whole handle inside the row.
        EXPECT_EQ(s->position(), 194);
        // Before the start: 0.
        t.w.onMouseMove(mouse(1, -500, 5));
        EXPECT_EQ(s->position(), 0);
        // After both limits were hit the grip is still 3 px, so 53 gives 50. Working from the
        // previous, limited position instead of the press would drift here.
        t.w.onMouseMove(mouse(1, 53, 5));
        EXPECT_EQ(s->position(), 50);
        t.w.onMouseUp(mouse(0, 53, 5));
        ASSERT_FALSE(cursors.cursors.empty());
        EXPECT_EQ(cursors.cursors.front(), int(ui::ResizeLeftRightCursor));
    }
    // Read after the window's scope has ended: what is kept is the last position of the drag, not
    // one of the limits passed on the way.
    EXPECT_EQ(app->readProfileInt("SizersUIX", "split", -1), 50);

    // The vertical handle shows the up-down cursor.
    cursors.cursors.clear();
    TestWindow t;
    ui::VLayout column(t.w);
    ui::Sizer* s = column.addSizer(t.w, "", 10, 6);
    s->onMouseDown(mouse(1, 0, 0));
    EXPECT_EQ(cursors.cursors, (std::vector<int>{int(ui::ResizeUpDownCursor)}));
}

TEST_F(SizerLayout, PositionsNeverBecomeNegative)
{
    // A layout shorter than its handle: the drag's upper bound is negative.
    app->writeProfileInt("SizersUIX", "tight", 10);
    {
        TestWindow t;
        auto* row = new ui::HLayout(t.w);
        t.w.setWindowLayout(row);
        row->setMargins(3, 0, 3, 0);
        ui::Sizer* s = row->addSizer(t.w, "tight", 0, 6);
        row->addExpanded(new Box(t.w), 1);
        // Margins of 3 on both sides of a width of 4 leave less than nothing, and the handle needs
        // 6 more. Limiting to such an upper bound alone would give a negative position, so the
        // lower bound of 0 must win.
        row->setRect({0, 0, 4, 20});
        // The press goes straight to the handle and the drag widget is set by hand, so the case
        // does not depend on the window finding a handle in so narrow a layout.
        s->onMouseDown(mouse(1, 0, 5));
        t.w.setDragWidget(s);
        t.w.onMouseMove(mouse(1, 33, 5));
        EXPECT_EQ(s->position(), 0);
        EXPECT_GE(s->rect().x, 0);
    }
    // The 10 stored at the start has been replaced by the limited position.
    EXPECT_EQ(app->readProfileInt("SizersUIX", "tight", -1), 0);

    // A stored position edited by hand to be negative or far beyond any
    // screen gives the default.
    for (const int stored : {-355, 2147483647, 16385}) {
        // Written before the sizer is made in each round, because the position is taken over when
        // the sizer is added.
        app->writeProfileInt("SizersUIX", "edited", stored);
        TestWindow edited;
        ui::HLayout row(edited.w);
        ui::Sizer* s = row.addSizer(edited.w, "edited", 120, 6);
        EXPECT_EQ(s->position(), 120) << stored;
    }

    // A negative stored position reads as 0.
    app->writeProfileInt("SizersUIX", "tight", -30);
    TestWindow t;
    ui::HLayout row(t.w);
    auto* a = row.addExpanded(new Box(t.w), 1);
    ui::Sizer* s = row.addSizer(t.w, "tight", 0, 6);
    // The default passed here is 0, so this agrees with the loop above, where a negative value
    // gave the default of 120.
    EXPECT_EQ(s->position(), 0);
    row.setRect({0, 0, 100, 20});
    EXPECT_EQ(a->rect().width, 0);
    EXPECT_EQ(s->rect().x, 0);
}

// ---- Visibility and enabling ------------------------------------------------------------

TEST(LayoutVisibility, HidingAndShowingALayout)
{
    TestWindow t;
    ui::VLayout root(t.w);
    auto* inner = new ui::HLayout(t.w);
    root.addExpanded(inner, 1);
    auto* a = inner->addExpanded(new Box(t.w), 1);
    auto* b = inner->addExpanded(new Box(t.w), 1);
    root.setRect({0, 0, 100, 100});
    b->setVisible(false);
    EXPECT_FALSE(b->isVisible());
    // Hiding the widget also clears the flag of its item, and the layout goes by the item.
    EXPECT_FALSE(b->layoutItem()->isVisible());
    EXPECT_EQ(b->shows, 1);
    const int resizes = a->resizes;

    inner->setVisible(false);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(a->shows, 1);
    EXPECT_EQ(b->shows, 1) << "no change, no onShow";
    // isItemVisible() takes the parents into account, while isVisible() on the item is its own
    // flag. The own flag survives the hiding of inner, and that is how a comes back below while b
    // stays hidden.
    EXPECT_FALSE(a->layoutItem()->isItemVisible());
    EXPECT_TRUE(a->layoutItem()->isVisible());

    inner->setVisible(true);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(a->shows, 2);
    EXPECT_EQ(a->resizes, resizes) << "nothing laid out again";

    // A widget hidden before it is placed brings its flag along.
    auto* hidden = new Box(t.w);
    hidden->setVisible(false);
    root.addExpanded(hidden, 1);
    EXPECT_FALSE(hidden->layoutItem()->isVisible());
    // Only inner is left: the box was hidden before it had an item, and the new item took the flag
    // over when it was added.
    EXPECT_EQ(root.visibleItems().size(), 1u);
}

TEST(LayoutVisibility, EnablingInvalidatesEachWidgetOnce)
{
    TestWindow t;
    ui::VLayout root(t.w);
    auto* inner = new ui::VLayout(t.w);
    root.addExpanded(inner, 1);
    auto* a = inner->addItemFixed(new Box(t.w), 10);
    auto* b = inner->addItemFixed(new Box(t.w), 10);
    root.setRect({0, 0, 100, 100});
    // The layout pass has invalidated rects of its own, which would otherwise be mixed into the
    // exact list compared below.
    t.native().clearRecords();
    inner->setEnabled(false);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    // One entry for each box, in the order of the children, and none for the inner layout itself.
    EXPECT_EQ(t.native().invalidated, (std::vector<ui::Rect>{a->rect(), b->rect()}));

    // b is now disabled in its own right as well, so enabling the layout again brings back a only.
    b->setEnabled(false);
    inner->setEnabled(true);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(b->layoutItem()->isItemEnabled());
}

namespace {

// Puts back the native-widget backend it replaced.
class NativeBackend
{
public:
    // Without an argument an empty backend is installed. The old one returns in the destructor, so
    // tests declare this before the windows and widgets that should run on it.
    explicit NativeBackend(ui::NWidgetBackend b = {}) : m_old(ui::SetNWidgetBackend(std::move(b))) {}
    ~NativeBackend() { ui::SetNWidgetBackend(std::move(m_old)); }
    // A copy would put the old backend back a second time, perhaps over one installed since.
    NativeBackend(const NativeBackend&) = delete;
    NativeBackend& operator=(const NativeBackend&) = delete;

private:
    ui::NWidgetBackend m_old;
};

} // namespace

TEST(LayoutVisibility, NativeItemsFollowTheirLayout)
{
    // No platform behind the fake views.
    NativeBackend none;
    TestWindow t;
    ui::VLayout root(t.w);
    auto* inner = new ui::VLayout(t.w);
    root.addExpanded(inner, 1);
    auto* hiddenBefore = new ui::NWidget(t.w);
    hiddenBefore->showNWidget(false);
    inner->addItemExpanded(hiddenBefore, 1);
    EXPECT_FALSE(hiddenBefore->layoutItem()->isVisible());
    auto* n = inner->addItemExpanded(new ui::NWidget(t.w), 1);
    root.setRect({0, 0, 100, 100});
    // Both items stretch equally, so n would get only half of the height if the hidden one still
    // took part.
    EXPECT_EQ(n->rect(), (ui::Rect{0, 0, 100, 100})) << "the hidden control takes no room";

    inner->setVisible(false);
    EXPECT_FALSE(n->isVisible());
    // The control is hidden by itself while its layout is hidden too. The layout coming back must
    // not override that, so it takes a call on the control to show it.
    n->setVisible(false);
    inner->setVisible(true);
    EXPECT_FALSE(n->isVisible());
    n->setVisible(true);
    EXPECT_TRUE(n->isVisible());

    // A control without a native view counts as enabled; give it one.
    int control = 0;
    // The address of a local int gives a non-null id. It is taken back at the end of the test,
    // before the widget is destroyed.
    n->d_func()->control = reinterpret_cast<WidgetId>(&control);
    inner->setEnabled(false);
    EXPECT_FALSE(n->isEnabled());
    inner->setEnabled(true);
    EXPECT_TRUE(n->isEnabled());
    n->d_func()->control = nullptr;
}

// ---- Focus ---------------------------------------------------------------------------------

TEST(LayoutFocus, TabOrderWrapsAndSkips)
{
    TestWindow t;
    ui::VLayout root(t.w);
    auto* a = root.addItemFixed(new Box(t.w), 10);
    auto* disabled = root.addItemFixed(new Box(t.w), 10);
    auto* inner = new ui::HLayout(t.w);
    root.addFixed(inner, 10);
    auto* b = inner->addItemFixed(new Box(t.w), 10);
    auto* hidden = inner->addItemFixed(new Box(t.w), 10);
    auto* noStop = root.addItemFixed(new Box(t.w), 10);
    auto* c = root.addItemFixed(new Box(t.w), 10);
    disabled->setEnabled(false);
    hidden->setVisible(false);
    noStop->setTabStop(false);

    root.selectFirstItem();
    EXPECT_EQ(t.w.focusWidget(), a);
    // From a, the order skips the disabled box, goes into the nested row for b, skips the hidden
    // box and the one without a tab stop, reaches c, and wraps round to a and then b again.
    const std::vector<ui::Widget*> forward{b, c, a, b};
    for (ui::Widget* next : forward) {
        // Starts from the widget that really has the focus, so each step depends on the one before
        // having worked.
        root.focusNextItem(ui::AnyWidget(t.w.focusWidget()), true);
        EXPECT_EQ(t.w.focusWidget(), next);
    }
    root.focusNextItem(ui::AnyWidget(t.w.focusWidget()), false);
    EXPECT_EQ(t.w.focusWidget(), a);
    root.focusNextItem(ui::AnyWidget(a), false);
    EXPECT_EQ(t.w.focusWidget(), c);
    // A current widget that is no candidate gives the first.
    root.focusNextItem(ui::AnyWidget(noStop), false);
    EXPECT_EQ(t.w.focusWidget(), a);

    // A single candidate is focused again either way.
    ui::VLayout single(t.w);
    auto* only = single.addItemFixed(new Box(t.w), 10);
    for (const bool fwd : {true, false}) {
        // The focus is cleared first; otherwise the check would pass even if focusNextItem() did
        // nothing.
        t.w.setFocusWidget(nullptr);
        single.focusNextItem(ui::AnyWidget(only), fwd);
        EXPECT_EQ(t.w.focusWidget(), only);
    }
}

TEST(LayoutFocus, NativeCandidatesAndComposites)
{
    TestWindow t;
    std::vector<WidgetId> focused;
    ui::NWidgetBackend backend;
    // The lambda writes to focused by reference. The vector is declared before the NativeBackend
    // below, so the old backend is back before the vector goes away.
    backend.focus = [&](WidgetId v) { focused.push_back(v); };
    NativeBackend recording(backend);
    {
        ui::VLayout root(t.w);
        auto* a = root.addItemFixed(new Box(t.w), 10);
        auto* n = root.addItemExpanded(new ui::NWidget(t.w), 1);
        int view = 0;
        n->d_func()->setNWidget(reinterpret_cast<WidgetId>(&view));
        root.focusNextItem(ui::AnyWidget(a), true);
        // A native control is focused through the backend with its view's id, and exactly once.
        EXPECT_EQ(focused, (std::vector<WidgetId>{reinterpret_cast<WidgetId>(&view)}));
        // view is declared after root and so ends before it. The id has to be removed here, or the
        // control would still hold it while root deletes it.
        n->d_func()->unsetNWidget();

        // A composite passes setFocused to its first candidate.
        auto* composite = new ui::CompositeWidget(t.w);
        auto* layout = new ui::HLayout(*composite);
        composite->setWidgetLayout(layout);
        auto* off = layout->addItemFixed(new Box(t.w), 10);
        auto* inside = layout->addItemFixed(new Box(t.w), 10);
        off->setEnabled(false);
        // The composite is wrapped in its item by hand because addFixed() is used here with a
        // layout item.
        root.addFixed(new ui::WidgetItem(composite), 10);
        composite->setFocused();
        EXPECT_EQ(t.w.focusWidget(), inside);
        // A composite counts as focused when a widget inside it has the focus, although the
        // window's focus widget is the inner box.
        EXPECT_TRUE(composite->isFocused());
        EXPECT_FALSE(a->isFocused());

        // Visitors: the composite before its contents; leaves only when visible.
        std::vector<ui::AnyWidget> all, visible;
        root.visitWidgets([&](ui::AnyWidget w) { all.push_back(w); });
        root.visitVisibleWidgets([&](ui::AnyWidget w) { visible.push_back(w); });
        // off is disabled but not hidden, so both visits report it.
        EXPECT_EQ(all, (std::vector<ui::AnyWidget>{a, n, composite, off, inside}));
        EXPECT_EQ(visible, (std::vector<ui::AnyWidget>{a, n, off, inside}));
    }
}

// ---- Builders -------------------------------------------------------------------------------

TEST(LayoutBuilders, AlignedCells)
{
    TestWindow t;
    // The spare width is 200 - 50 = 150: all of it goes before the widget for the right side, half
    // of it for the centre, none for the left.
    const std::pair<ui::Horizontal_Align, float> rows[] = {
        {ui::HAlignCenterTrunc, 75}, {ui::HAlignRight, 150}, {ui::HAlignLeft, 0}, {ui::HAlignCenter, 75}};
    for (const auto& [align, x] : rows) {
        ui::VLayout column(t.w);
        auto* w = column.addFixedWithSize(new Box(t.w), 50, 20, align, t.w);
        column.setRect({0, 0, 200, 100});
        EXPECT_EQ(w->rect(), (ui::Rect{x, 0, 50, 20})) << align;
    }

    // A centred cell of 20 px in a 31-px row: 5 px above, pixel 30 empty.
    ui::HLayout row(t.w);
    auto* centred = row.addCell(new Box(t.w, 10, 20), ui::VAlignCenterTrunc, t.w);
    auto* bottom = row.addFixedWithSize(new Box(t.w), 10, 20, ui::VAlignBottom, t.w);
    auto* top = row.addCell(new Box(t.w, 10, 20));
    row.setRect({0, 0, 100, 31});
    EXPECT_EQ(centred->rect(), (ui::Rect{0, 5, 10, 20}));
    const auto& cell = centred->layoutItem()->parentItem()->children();
    // The cell holds a filler, the widget and a second filler. The spare 11 px are shared in whole
    // pixels, 5 and 5, so the lower filler covers 25 to 30.
    ASSERT_EQ(cell.size(), 3u);
    EXPECT_EQ(cell[2]->rect(), (ui::Rect{0, 25, 10, 5}));
    // Aligned to the bottom, the box has all the spare height above it: 31 - 20 = 11.
    EXPECT_EQ(bottom->rect(), (ui::Rect{10, 11, 10, 20}));
    EXPECT_EQ(top->rect(), (ui::Rect{20, 0, 10, 20}));
}

TEST(LayoutBuilders, DynamicLengthsFollowTheWidget)
{
    TestWindow t;
    ui::VLayout column(t.w);
    auto* cellWidget = column.addCell(new Box(t.w, 40, 20));
    auto* rowWidget = column.addRow(new Box(t.w, 70, 20));
    auto* sized = column.addRowWithWidth(new Box(t.w, 70, 12), 30);
    auto* row = column.addRow(new ui::HLayout(t.w));
    auto* inRow = row->addColumn(new Box(t.w, 25, 9));
    column.setRect({0, 0, 200, 200});
    // A cell takes both defaults of its widget, a row the full width and the default height, and
    // addRowWithWidth() a given width of 30. The heights 20, 20 and 12 put the nested row at 52.
    EXPECT_EQ(cellWidget->rect(), (ui::Rect{0, 0, 40, 20}));
    EXPECT_EQ(rowWidget->rect(), (ui::Rect{0, 20, 200, 20}));
    EXPECT_EQ(sized->rect(), (ui::Rect{0, 40, 30, 12}));
    EXPECT_EQ(inRow->rect(), (ui::Rect{0, 52, 25, 9}));

    cellWidget->width = 60;
    cellWidget->height = 30;
    rowWidget->height = 40;
    inRow->height = 11;
    // No length is set again here. The builders kept a link to the widget rather than a number, so
    // this pass asks for the new defaults.
    column.reposition();
    EXPECT_EQ(cellWidget->rect(), (ui::Rect{0, 0, 60, 30}));
    EXPECT_EQ(rowWidget->rect(), (ui::Rect{0, 30, 200, 40}));
    // 30 + 40 + 12 = 82: the changes above move the nested row down, and its height follows the
    // box inside it.
    EXPECT_EQ(inRow->rect(), (ui::Rect{0, 82, 25, 11}));
}

TEST(LayoutBuilders, ExpandedCellsAndColumns)
{
    TestWindow t;
    ui::HLayout row(t.w);
    auto* fixed = row.addColumnWithHeight(new Box(t.w, 30, 5), 12);
    auto* grown = row.addExpandedWithHeight(new Box(t.w), 15, 1);
    row.setRect({0, 0, 100, 40});
    // The width of 30 comes from the widget, while the given 12 replaces its default height of 5.
    EXPECT_EQ(fixed->rect(), (ui::Rect{0, 0, 30, 12}));
    // The growth applies along the row, 100 - 30 = 70, and the given 15 only across it.
    EXPECT_EQ(grown->rect(), (ui::Rect{30, 0, 70, 15}));

    ui::VLayout column(t.w);
    auto* wide = column.addExpandedWithWidth(new Box(t.w), 25, 1);
    column.setRect({0, 0, 100, 40});
    EXPECT_EQ(wide->rect(), (ui::Rect{0, 0, 25, 40}));
}

TEST(LayoutBuilders, AlignedCellsMeasureWithTheWindow)
{
    TestWindow t;
    // The column scales by 2 and the window by 1, so a result shows which of the two measured it.
    FixedScaler two(2.0f);
    ui::VLayout column(two);
    auto* aligned = column.addFixedWithSize(new Box(t.w), 50, 20, ui::HAlignCenterTrunc, t.w);
    auto* plain = column.addFixedWithSize(new Box(t.w), 50, 20);
    column.setRect({0, 0, 300, 300});
    // The item above the widget is the cell. Its height of 20 is measured with the window passed
    // as the last argument, so it stays 20; without that argument the column's own scale makes it
    // 40.
    EXPECT_EQ(aligned->layoutItem()->parentItem()->rect().height, 20);
    EXPECT_EQ(plain->layoutItem()->parentItem()->rect().height, 40);
    // The widget's own width measures with the widget's scale.
    EXPECT_EQ(plain->rect().width, 50);
}

// ---- Drawable controls -------------------------------------------------------------------------

TEST(DrawableCtrl, PaintsOnlyThroughItsFunction)
{
    TestWindow t;
    auto* column = new ui::VLayout(t.w);
    t.w.setWindowLayout(column);
    auto* ctrl = column->addItemFixed(new ui::DrawableCtrl<ui::Widget>(t.w), 10);
    // Even a control that is not transparent paints nothing as long as it has no draw function.
    ctrl->setTransparent(false);
    column->setRect({5, 6, 30, 40});
    testsupport::RecordingPainter p;
    // Calls the paint pass directly on the recording painter, over the full client area of the
    // window.
    t.w.d_func()->drawWidgets(p, {0, 0, 400, 300});
    EXPECT_TRUE(p.calls.empty());

    // Installed later, the function is called at the next repaint.
    std::vector<ui::Rect> given;
    ctrl->setDrawFunction([&](ui::Painter& painter, ui::Rect r) {
        EXPECT_EQ(&painter, &p);
        given.push_back(r);
        painter.fillRect(r, Color(1.0f, 0.0f, 0.0f, 1.0f));
    });
    t.w.d_func()->drawWidgets(p, {0, 0, 400, 300});
    // The function gets a rect in the control's own coordinates, from 0, 0. The painter carries
    // the offset, which is why the absolute rect checked below starts at 5, 6.
    EXPECT_EQ(given, (std::vector<ui::Rect>{{0, 0, 30, 10}}));
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0].absolute, (ui::Rect{5, 6, 30, 10}));
}

// ---- Ownership --------------------------------------------------------------------------------

TEST(LayoutOwnership, DeletingATreeDeletesEverythingInOrder)
{
    // The counters are shared by the whole process, so the test compares with their values at the
    // start and does not expect 0.
    const int items = ui::LayoutItem::counter.load();
    const int widgets = ui::Widget::counter.load();
    const int natives = ui::NWidget::counter.load();
    Log log;
    {
        TestWindow t;
        auto* root = new ui::VLayout(t.w);
        root->addItemFixed(new Box(t.w, 10, 10, &log, "first"), 10);
        auto* row = new ui::HLayout(t.w);
        root->addExpanded(row, 1);
        auto* composite = new LoggedComposite(t.w, log);
        auto* inner = new LoggedLayout(*composite, log);
        composite->setWidgetLayout(inner);
        inner->addItemFixed(new Box(t.w, 10, 10, &log, "inner"), 10);
        inner->addItemExpanded(new ui::NWidget(t.w), 1);
        row->addExpanded(composite, 1);
        row->addSpacer(t.w, 5);
        row->addSeparator(t.w);
        root->addItemFixed(new Box(t.w, 10, 10, &log, "last"), 10);
        // Makes sure that the counters move at all; otherwise the equal counts at the end would
        // prove nothing.
        EXPECT_GT(ui::LayoutItem::counter.load(), items);
        root->setRect({0, 0, 200, 100});
        EXPECT_EQ(composite->rect(), inner->rect());
        // The root was not handed to the window, so the test deletes it, and does so while the
        // window it was built with still exists.
        delete root;
        // Children go in the order they were added. The composite logs before its base class
        // deletes its layout, and the layout logs before its own children go. The spacer, the
        // separator and the native control write no log, so the counters below cover them.
        EXPECT_EQ(log, (Log{"~first", "~composite", "~layout", "~inner", "~last"}));
    }
    EXPECT_EQ(ui::LayoutItem::counter.load(), items);
    EXPECT_EQ(ui::Widget::counter.load(), widgets);
    EXPECT_EQ(ui::NWidget::counter.load(), natives);
}

TEST(LayoutOwnership, CompositeHandsSizeAndShowToItsLayout)
{
    TestWindow t;
    ui::VLayout root(t.w);
    auto* composite = new ui::CompositeWidget(t.w);
    auto* inner = new ui::HLayout(*composite, 2);
    inner->setMargins(1, 1, 1, 1);
    composite->setWidgetLayout(inner);
    auto* a = inner->addItemFixed(new Box(t.w, 10, 7), 10);
    auto* b = inner->addItemFixed(new Box(t.w, 10, 9), 10);
    EXPECT_TRUE(composite->isTransparent());
    EXPECT_FALSE(composite->isTabStop());
    // 1 + 10 + 2 + 10 + 1 = 24: the composite has no size of its own and reports that of its
    // layout, margins and spacing included.
    EXPECT_EQ(composite->defaultWidth(), 24);
    // The taller box decides: 9 plus the two margins of 1.
    EXPECT_EQ(composite->defaultHeight(), 11);
    root.addRow(composite);
    root.setRect({0, 20, 100, 100});
    EXPECT_EQ(composite->rect(), (ui::Rect{0, 20, 100, 11}));
    // The inner layout works in the window's coordinates, so y is 20 + 1. The box gets the full
    // inner height of 11 - 2 = 9 and not its default of 7.
    EXPECT_EQ(a->rect(), (ui::Rect{1, 21, 10, 9}));
    EXPECT_EQ(b->rect(), (ui::Rect{13, 21, 10, 9}));

    // Neither box is touched directly; hiding and showing reach them through the composite's
    // layout.
    composite->setVisible(false);
    EXPECT_FALSE(a->isVisible());
    composite->setVisible(true);
    EXPECT_TRUE(a->isVisible());
}
