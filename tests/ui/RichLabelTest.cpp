// The one-line rich label: block placement, default width, drawing in order.
#include "core/CoreApp.h"
#include "tests/support/FakeTextMetrics.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "ui/ColorSettings.h"
#include "ui/RichLabel.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

namespace {

class RichLabelTest : public testing::Test
{
protected:
    RichLabelTest() { CoreApp::markGuiThread(); }
    testsupport::FakeTextMetrics metrics;
    testsupport::HeadlessWindows natives;
    ui::Window window;
};

TEST_F(RichLabelTest, BlocksLieSideBySideOnOneLine)
{
    RichLabel label(window);
    label.setRect({0, 0, 40, 20});
    RichText text;
    text.addText("ab", false, false);
    text.addColorText("cde", [] { return Color().setRgb(200, 0, 0).setAlpha(255); }, false, true);
    text.addText("<b>&amp;", false, false);
    label.setRichText(text);

    const auto& r = label.blockRects();
    ASSERT_EQ(r.size(), 3u);
    const float w0 = r[0].width, w1 = r[1].width;
    EXPECT_GT(w0, 0);
    EXPECT_EQ(r[1].x, w0);
    EXPECT_EQ(r[2].x, w0 + w1);
    EXPECT_EQ(r[2].height, 20);
    EXPECT_EQ(label.totalWidth(), int(w0 + w1 + r[2].width + 0.5f));
    EXPECT_EQ(label.defaultWidth(), label.totalWidth() + int(2 * label.scaleUIX()));
    EXPECT_EQ(label.hitTest({w0 + 1, 5}), 1);
    EXPECT_EQ(label.hitTest({10000, 5}), -1);

    testsupport::RecordingPainter painter;
    label.draw(painter, {0, 0, 40, 20});
    ASSERT_EQ(painter.calls.size(), 3u);
    EXPECT_EQ(painter.calls[2].text, "<b>&amp;"); // no markup: shown as it stands
    EXPECT_EQ(painter.calls[1].rect.x, w0);
    EXPECT_EQ(painter.calls[1].color, Color().setRgb(200, 0, 0).setAlpha(255));
    EXPECT_EQ(painter.calls[0].color, label.colorSettings().darkColor());
}

TEST_F(RichLabelTest, PlainTextReplacesTheBlocks)
{
    RichLabel label(window);
    label.setRichText("Ready", false, false);
    ASSERT_EQ(label.richText().size(), 1u);
    EXPECT_EQ(label.richText()[0].text, "Ready");
    const int ready = label.totalWidth();
    label.setRichText("x", true, false);
    EXPECT_TRUE(label.richText()[0].bold);
    EXPECT_LT(label.totalWidth(), ready);
    label.clear();
    EXPECT_EQ(label.totalWidth(), 0);
    EXPECT_TRUE(label.blockRects().empty());
}

} // namespace
