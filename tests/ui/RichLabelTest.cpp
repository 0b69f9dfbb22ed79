// The one-line rich label: block placement, default width, drawing in order.
#include "core/CoreApp.h"
#include "core/OSServices.h"
#include "tests/support/FakeTextMetrics.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "ui/ColorSettings.h"
#include "ui/RichLabel.h"
#include "ui/WaitCursor.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the rich label without a display: text widths come from fake metrics, windows are
// headless, and painting, cursors and launched commands are recorded. The window is declared last,
// so it is made after the metrics and natives and goes before them. The constructor marks the
// test's thread as the GUI thread, which decides whether the label's signals are emitted at once
// or queued.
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
    // The label is narrower than its text on purpose: at ten pixels a character the blocks take
    // 20, 30 and 80, yet all three are placed and drawn.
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
    // Adding a half before the cut to int rounds the sum to the nearest pixel, here 130.
    EXPECT_EQ(label.totalWidth(), int(w0 + w1 + r[2].width + 0.5f));
    EXPECT_EQ(label.defaultWidth(), label.totalWidth() + int(2 * label.scaleUIX()));
    // A hit gives the block's index: x 21 is just inside the second block, which starts at 20.
    // Where no block lies the answer is -1.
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
    // One bold character is still narrower than the five of "Ready", so the width was measured
    // again for the new text.
    EXPECT_LT(label.totalWidth(), ready);
    label.clear();
    EXPECT_EQ(label.totalWidth(), 0);
    EXPECT_TRUE(label.blockRects().empty());
}

// Makes a mouse event with a button down unless told otherwise. Coordinates are cut to whole
// pixels, so callers aim one pixel inside a block.
MouseEvent at(float x, float y, int buttons = 1)
{
    MouseEvent e;
    e.buttons = buttons;
    e.x = static_cast<int32_t>(x);
    e.y = static_cast<int32_t>(y);
    return e;
}

TEST_F(RichLabelTest, LinksClicksAndCursors)
{
    RichLabel label(window);
    label.setRect({0, 0, 400, 20});
    label.addText("Tick ");
    label.addLink("All", "all");
    label.addLink("Site", "https://example.org/help");
    const auto& r = label.blockRects();
    ASSERT_EQ(r.size(), 3u);
    // Links get their underline and colour from addLink; the caller passes neither.
    EXPECT_TRUE(label.richText()[1].underline);
    EXPECT_EQ(label.richText()[1].color(), Color().setRgb(0, 102, 204).setAlpha(255));

    std::vector<std::vector<std::string>> launched;
    // Catches the command instead of starting a browser. It holds a reference to a local, so it
    // must be cleared before the test returns, as must the cursor backend below.
    qv::set_launcher([&](const std::vector<std::string>& argv, bool) { launched.push_back(argv); });
    std::vector<int> cursors;
    const WaitCursor::Backend previous = WaitCursor::setBackend({[&](int c) { cursors.push_back(c); }});
    int clicks = 0;
    std::vector<std::string> links;
    label.clicked.connect([&] { ++clicks; });
    label.linkClicked.connect([&](const std::string& l) { links.push_back(l); });

    const float plain = r[0].x + 1, all = r[1].x + 1, site = r[2].x + 1;
    label.onMouseMove(at(all, 5, 0));
    label.onMouseMove(at(plain, 5, 0));
    label.onMouseMove(at(site, 5, 0));
    label.onMouseMove(at(r[2].x + r[2].width + 5, 5, 0)); // past the last block
    // One entry for each move: 5 over the two links, 0 over plain text and past the last block.
    EXPECT_EQ(cursors, (std::vector<int>{5, 0, 5, 0}));
    EXPECT_TRUE(label.hasCursor());

    // A plain block: clicked on the press, nothing on the release.
    label.onMouseDown(at(plain, 5));
    label.onMouseUp(at(plain, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(links.empty());
    // A link to the owner.
    label.onMouseDown(at(all, 5));
    label.onMouseUp(at(all, 5));
    // A press on a link counts as a click too; the link itself is emitted on the release.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(links, (std::vector<std::string>{"all"}));
    // A web address opens outside and emits nothing.
    label.onMouseDown(at(site, 5));
    label.onMouseUp(at(site, 5));
    EXPECT_EQ(links.size(), 1u);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].front(), "xdg-open");
    EXPECT_EQ(launched[0].back(), "https://example.org/help");

    // From another thread both signals wait for the GUI queue.
    std::thread([&] {
        // The press is on plain text and the release on a link: the block under the release
        // decides which link is emitted.
        label.onMouseDown(at(plain, 5));
        label.onMouseUp(at(all, 5));
    }).join();
    // The three clicks are the earlier presses on the plain block and the two links.
    EXPECT_EQ(clicks, 3); // nothing yet
    EXPECT_EQ(links.size(), 1u);
    CoreApp::runPendingTasks();
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(links, (std::vector<std::string>{"all", "all"}));

    WaitCursor::setBackend(previous);
    qv::set_launcher({});
}

// The accessibility text is kept apart from the drawn blocks, so setting it must change neither
// the blocks nor the width.
TEST_F(RichLabelTest, SetTextChangesOnlyTheAccessibilityText)
{
    RichLabel label(window);
    label.setRect({0, 0, 200, 20});
    label.setRichText("Ready", false, false);
    const int width = label.totalWidth();
    label.setText("Status: ready");
    EXPECT_EQ(label.accessibilityValue(), "Status: ready");
    ASSERT_EQ(label.richText().size(), 1u);
    EXPECT_EQ(label.richText()[0].text, "Ready");
    EXPECT_EQ(label.totalWidth(), width);
}

} // namespace

namespace {

TEST_F(RichLabelTest, PlainBoldAndLinkBlocksAtTenPixelsACharacter)
{
    RichLabel label(window);
    label.setRect({0, 0, 300, 20});
    label.addText("ab");
    label.addText("cd", true);
    label.addLink("ef", "mailto:a@b.c");
    const auto& r = label.blockRects();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (ui::Rect{0, 0, 20, 20}));
    EXPECT_EQ(r[1], (ui::Rect{20, 0, 20, 20}));
    EXPECT_EQ(r[2], (ui::Rect{40, 0, 20, 20}));
    ASSERT_EQ(label.scaleUIX(), 1.0f);
    // Six characters at ten pixels give 60, plus two units at scale 1.
    EXPECT_EQ(label.defaultWidth(), 62);

    std::vector<std::vector<std::string>> launched;
    qv::set_launcher([&](const std::vector<std::string>& argv, bool) { launched.push_back(argv); });
    std::vector<std::string> links;
    label.linkClicked.connect([&](const std::string& l) { links.push_back(l); });
    MouseEvent e;
    e.buttons = 1;
    // Inside the link block, which spans 40 to 60.
    e.x = 45;
    e.y = 5;
    label.onMouseDown(e);
    label.onMouseUp(e);
    // A mail address is treated like a web address: it goes to the launcher and not to the owner.
    EXPECT_TRUE(links.empty());
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].back(), "mailto:a@b.c");
    qv::set_launcher({});
}

} // namespace
