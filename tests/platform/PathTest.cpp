// Paths: arcs and curves move the current point as drawn; fill modes and
// closing decide what the painter fills and outlines.
#include "tests/platform/PaintFixture.h"

#include "ui/Path.h"

#include <gtest/gtest.h>

using painttest::Canvas;
using painttest::rgb;

TEST(Path, ArcsEndWhereTheSweepSays)
{
    const ui::Point c{20, 30};
    ui::Path down;
    down.begin({c.x + 10, c.y}, ui::PathOutlined);
    // A positive sweep runs clockwise on the screen, as y grows downwards: from (30, 30) around
    // (20, 30) it ends below the centre at (20, 40), and a sweep of -90 ends above it at (20, 20).
    down.arcTo(90, c);
    EXPECT_NEAR(down.pos().x, c.x, 1e-4);
    EXPECT_NEAR(down.pos().y, c.y + 10, 1e-4);

    ui::Path up;
    up.begin({c.x + 10, c.y}, ui::PathOutlined);
    up.arcTo(-90, c);
    EXPECT_NEAR(up.pos().x, c.x, 1e-4);
    EXPECT_NEAR(up.pos().y, c.y - 10, 1e-4);

    ui::Path curve;
    curve.begin({0, 0}, ui::PathFilled);
    // The end point comes first, before the two control points.
    curve.bezierTo({7, 9}, {1, 5}, {3, 8});
    EXPECT_EQ(curve.pos(), (ui::Point{7, 9}));
}

TEST(Path, ArcIsDrawnOnTheSideItSweeps)
{
    Canvas c;
    c->setColor(rgb(0, 0, 255));
    ui::Path p;
    p.begin({42, 32}, ui::PathOutlined);
    p.arcTo(90, {32, 32});
    c->drawPath(p, 2, ui::EdgeSquare);
    // An arc swept the other way would ink the second area instead. Rows 30 to 32 belong to
    // neither probe, since the stroke's width can spill over y = 32 at the start.
    EXPECT_GT(c.inkIn(32, 33, 12, 12), 0) << "the lower right quarter";
    EXPECT_EQ(c.inkIn(32, 18, 12, 12), 0);
}

TEST(Path, WidthZeroFillsOnlyFilledSubPaths)
{
    Canvas c;
    c->setColor(rgb(0, 0, 255));
    c->setFillColor(rgb(255, 0, 0));
    ui::Path p;
    p.begin({4, 4}, ui::PathFilled);
    p.lineTo({24, 4});
    p.lineTo({24, 24});
    p.lineTo({4, 24});
    p.end(ui::PathClosed);
    p.begin({34, 4}, ui::PathOutlined);
    p.lineTo({54, 4});
    p.lineTo({54, 24});
    p.lineTo({34, 24});
    p.end(ui::PathClosed);
    // Both sub-paths are closed, so it is the mode given to begin, not the closing, that decides
    // about filling.
    c->drawPath(p, 0, ui::EdgeSquare);
    EXPECT_TRUE(c.at(14, 14).near(rgb(255, 0, 0)));
    EXPECT_EQ(c.inkIn(30, 0, 34, 30), 0) << "an outlined sub-path needs a width";

    Canvas w;
    w->setColor(rgb(0, 0, 255));
    w->setFillColor(rgb(255, 0, 0));
    // The same path with width 2: the edges at x = 4 and x = 34 now carry blue from 3 to 5 and
    // from 33 to 35.
    w->drawPath(p, 2, ui::EdgeSquare);
    EXPECT_TRUE(w.at(14, 14).near(rgb(255, 0, 0)));
    EXPECT_TRUE(w.at(4, 14).near(rgb(0, 0, 255))) << "filled, then outlined";
    EXPECT_TRUE(w.at(44, 14).transparent());
    EXPECT_TRUE(w.at(34, 14).near(rgb(0, 0, 255)));
}

TEST(Path, EndClosedOutlinesBackToTheStart)
{
    for (int closed : {0, 1}) {
        Canvas c;
        c->setColor(rgb(0, 0, 255));
        ui::Path p;
        p.begin({10.5f, 10.5f}, ui::PathOutlined);
        p.lineTo({50.5f, 10.5f});
        p.lineTo({50.5f, 50.5f});
        p.end(closed ? ui::PathClosed : ui::PathOpen);
        c->drawPath(p, 1, ui::EdgeSquare);
        // (30, 30) lies on the line from (50.5, 50.5) to (10.5, 10.5), a side that only closing
        // adds.
        EXPECT_EQ(!c.at(30, 30).transparent(), closed == 1) << "the diagonal back to the start, closed " << closed;
        EXPECT_FALSE(c.at(30, 10).transparent());
    }
}

TEST(Path, MovedPathKeepsItsOperations)
{
    ui::Path p;
    p.begin({1, 2}, ui::PathFilled);
    p.lineTo({3, 4});
    ui::Path q(std::move(p));
    EXPECT_EQ(q.pos(), (ui::Point{3, 4}));
    ASSERT_EQ(q.subPaths().size(), 1u);
    // begin and lineTo count as one operation each.
    EXPECT_EQ(q.subPaths()[0].ops.size(), 2u);
}
