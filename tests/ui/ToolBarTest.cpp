// Tool bars and status bars on headless windows: bound buttons following
// their commands, tips, separators, posted clicks, the progress strip (also
// fed from worker threads) and the status bar's panes.
#include "tests/ui/WidgetFixture.h"

#include "ui/Button.h"
#include "ui/Command.h"
#include "ui/HorLine.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/RichLabel.h"
#include "core/RichText.h"
#include "ui/StatusBar.h"
#include "ui/ToolBar.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace themetest;
using namespace widgettest;

namespace {

// Collects the window's widgets of type T or derived from it, in the order of the window's own
// list. The pointers are borrowed and end with their widgets.
template <class T>
std::vector<T*> widgetsOf(const ui::Window& w)
{
    std::vector<T*> out;
    for (ui::Widget* widget : w.widgets())
        if (auto* t = dynamic_cast<T*>(widget))
            out.push_back(t);
    return out;
}

// Keeps raw pointers into the current window. After freshWindow, `root` and any bar or button
// taken earlier are stale, so makeBar has to run again before layOut.
class ToolBarTest : public WidgetFixture
{
protected:
    // A tool bar as the first row of the window's layout, laid out at the
    // width.
    ToolBar* makeBar(ToolBar::Sizes sizes)
    {
        root = new ui::VLayout(*window);
        window->setWindowLayout(root);
        return root->addRow(new ToolBar(*window, sizes));
    }
    void layOut(int width = 400) { root->resize({float(width), 300}, true); }
    // A new window for the next case of a table.
    void freshWindow()
    {
        window.reset();
        window.emplace();
        window->setWindowRect({100, 200, 400, 300});
    }

    ui::VLayout* root = nullptr;
};

using StatusBarTest = ToolBarTest;

} // namespace

TEST_F(ToolBarTest, SizesGiveIconButtonAndSeparatorWidths)
{
    struct Case
    {
        ToolBar::Sizes sizes;
        int icon, button, separator;
    };
    // A button is its icon plus 12 in both sizes: 16 + 12 = 28 and 24 + 12 = 36.
    for (const Case& c : {Case{ToolBar::Sizes(0), 16, 28, 11}, Case{ToolBar::Sizes(1), 24, 36, 14}}) {
        ToolBar* bar = makeBar(c.sizes);
        EXPECT_EQ(bar->iconSize, c.icon);
        EXPECT_EQ(bar->buttonSize, c.button);
        bar->addSeparator();
        layOut();
        const auto lines = widgetsOf<ui::VerLine>(*window);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->rect().width, c.separator);
        EXPECT_EQ(lines[0]->rect().x, 4); // the left margin
        EXPECT_EQ(bar->progressTotal(), 0);
        EXPECT_EQ(bar->accessibilityId(), 2);
        EXPECT_EQ(bar->accessibilityName(), "ToolBar");
        // Margins of 4 around a button-high row.
        ui::Command cmd("C", "", "symbol:play");
        bar->addCommand(cmd);
        EXPECT_EQ(bar->defaultHeight(), c.button + 8);
        // The button is bound to `cmd`, a local of this loop body, so the window has to go while
        // the command still exists.
        freshWindow();
    }
}

TEST_F(ToolBarTest, CommandRangesAddButtonsAndSeparators)
{
    ui::Command* seven = window->addCommand(7, "&Open", "Ctrl+O", "symbol:play");
    ToolBar* bar = makeBar(ToolBar::Small);
    // A range whose first id is above its last adds nothing, neither buttons nor separators.
    bar->addCommands(*window, 8, 7);
    EXPECT_TRUE(widgetsOf<ui::Button>(*window).empty());
    EXPECT_TRUE(widgetsOf<ui::VerLine>(*window).empty());
    // Id 7 has a command and becomes a button. Id 8 has none and becomes a separator, so a gap in
    // the ids groups the buttons.
    bar->addCommands(*window, 7, 8);
    EXPECT_EQ(widgetsOf<ui::Button>(*window).size(), 1u);
    ASSERT_EQ(bar->buttons.size(), 1u);
    ui::Button* button = bar->getButton(seven);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isFlat());
    EXPECT_FALSE(button->isTabStop());
    // The button shows the icon alone; the title "&Open" does not become its text.
    EXPECT_EQ(button->text(), "");
    EXPECT_EQ(button->iconName(), "symbol:play");
    EXPECT_EQ(button->iconSize(), 16);
    EXPECT_EQ(widgetsOf<ui::VerLine>(*window).size(), 1u);
    layOut();
    // A 28-unit square, centred in the row after the margin.
    EXPECT_EQ(button->rect(), (ui::Rect{4, 4, 28, 28}));
    // The left margin, the button and a gap of 1 put the separator at 33.
    EXPECT_EQ(widgetsOf<ui::VerLine>(*window)[0]->rect().x, 4 + 28 + 1);
}

TEST_F(ToolBarTest, TipsDropMarksAndTrailingDots)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Save As...", "Save As"}, {"Load && Go", "Load & Go"}, {"&Open", "Open"}, {"Wait.", "Wait"}, {"", ""}};
    ToolBar* bar = makeBar(ToolBar::Small);
    // Buttons refer to the commands by address. Holding them through unique_ptr keeps those
    // addresses fixed while the vector grows.
    std::vector<std::unique_ptr<ui::Command>> commands;
    for (const auto& [title, tip] : cases) {
        commands.push_back(std::make_unique<ui::Command>(title));
        bar->addCommand(*commands.back());
        EXPECT_EQ(bar->getButton(commands.back().get())->tip(), tip) << title;
    }
    // The tip is made when the button is added, so a later change of title leaves it alone.
    commands[0]->setTitle("Other");
    EXPECT_EQ(bar->getButton(commands[0].get())->tip(), "Save As");
    freshWindow(); // the buttons go before their commands
}

TEST_F(ToolBarTest, ButtonsFollowTheirCommands)
{
    ui::Command* cmd = window->addCommand(3, "Play", "", "symbol:play");
    ToolBar* bar = makeBar(ToolBar::Large);
    bar->addCommand(*window, 3);
    ui::Button* first = bar->getButton(cmd);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->iconSize(), 24);

    cmd->setEnabled(false);
    EXPECT_FALSE(first->isEnabled());
    cmd->setVisible(false);
    EXPECT_FALSE(first->isVisible());
    // Enabled state and visibility are followed separately, and both changes can be undone.
    cmd->setEnabled(true);
    cmd->setVisible(true);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_TRUE(first->isVisible());

    cmd->setIcon("symbol:stop");
    EXPECT_EQ(first->iconName(), "symbol:stop");
    // Checks and titles are not shown.
    cmd->setCheckable(true);
    // Even a checked command leaves the button unchecked, since the bar does not mirror this
    // state.
    cmd->setChecked(true);
    EXPECT_FALSE(first->isChecked());

    // Bound twice: both buttons follow, the map names the newer.
    bar->addCommand(*cmd);
    ui::Button* second = bar->getButton(cmd);
    ASSERT_NE(second, first);
    cmd->setEnabled(false);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(second->isEnabled());
    // A command that starts disabled and hidden gives such a button.
    ui::Command* off = window->addCommand(4, "Off");
    off->setEnabled(false);
    off->setVisible(false);
    bar->addCommand(*off);
    EXPECT_FALSE(bar->getButton(off)->isEnabled());
    EXPECT_FALSE(bar->getButton(off)->isVisible());
    EXPECT_EQ(bar->getButton(nullptr), nullptr);
}

TEST_F(ToolBarTest, HiddenButtonLeavesItsPlace)
{
    ui::Command* a = window->addCommand(1, "A", "", "symbol:play");
    ui::Command* b = window->addCommand(2, "B", "", "symbol:play");
    ToolBar* bar = makeBar(ToolBar::Small);
    bar->addCommands(*window, 1, 2);
    layOut();
    EXPECT_EQ(bar->getButton(b)->rect().x, 4 + 28 + 1);
    a->setVisible(false);
    // B moves from 33 to the margin at 4 with no call to layOut: changing the command's visibility
    // lays the bar out again by itself.
    EXPECT_EQ(bar->getButton(b)->rect().x, 4);
    EXPECT_FALSE(bar->getButton(a)->isVisible());
    a->setVisible(true);
    EXPECT_TRUE(bar->getButton(a)->isVisible());
    EXPECT_EQ(bar->getButton(b)->rect().x, 4 + 28 + 1);
}

TEST_F(ToolBarTest, ClickReachesOnCommandThroughTheQueue)
{
    // Records the command ids it receives, so that the test can tell both which command arrived
    // and when.
    struct CommandWindow : ui::Window
    {
        std::vector<int> ids;
        void onCommand(int id) override { ids.push_back(id); }
    };
    // The fixture's window is given up while `w` is in use and is created again at the end.
    window.reset();
    {
        CommandWindow w;
        w.setWindowRect({100, 200, 400, 300});
        w.addCommand(5, "Five", "", "symbol:play");
        w.addCommand(6, "Six", "", "symbol:play");
        auto* layout = new ui::VLayout(w);
        w.setWindowLayout(layout);
        ToolBar* bar = layout->addRow(new ToolBar(w, ToolBar::Small));
        bar->addCommands(w, 5, 6);
        layout->resize({400, 300}, true);
        // The press and release 10 units inside the corner fall within the 28-unit button of
        // command 6.
        const ui::Rect r = bar->getButton(w.command(6))->rect();
        w.onMouseDown(mouse(1, int(r.x + 10), int(r.y + 10)));
        w.onMouseUp(mouse(1, int(r.x + 10), int(r.y + 10)));
        w.setDragWidget(nullptr);
        EXPECT_TRUE(w.ids.empty()); // never inside the mouse handler
        for (int i = 0; i < 3; ++i)
            gui.pump();
        // Exactly one 6: the click arrives once, and further pumps do not repeat it.
        EXPECT_EQ(w.ids, std::vector<int>{6});
    }
    window.emplace();
}

TEST_F(ToolBarTest, ClickAfterTheCommandWasDestroyedDoesNothing)
{
    auto cmd = std::make_unique<ui::Command>("Gone", "", "symbol:play");
    ToolBar* bar = makeBar(ToolBar::Small);
    bar->addCommand(*cmd);
    layOut();
    ui::Button* button = bar->getButton(cmd.get());
    // The button starts at (4, 4) and is 28 wide and high, so (10, 10) hits it. The click is only
    // posted here.
    click(10, 10);
    EXPECT_FALSE(button->isPressed());
    // The command dies before its button and before the queued click runs, so the delivery must
    // notice that the command is gone.
    cmd.reset(); // the click waits in the queue
    for (int i = 0; i < 3; ++i)
        gui.pump();
    SUCCEED(); // ASan reports a use of the freed command
}

TEST_F(ToolBarTest, ProgressStripCoversThePositionsShare)
{
    struct Case
    {
        float scale;
        int pos, total;
        std::vector<std::string> fills;
    };
    // The strip is expected in the accent colour, which the painter trace writes as hex.
    const std::string accentHex = hex(accent);
    // The strip is width * pos / total wide, 400 * 3 / 4 = 300, and sits at the bottom: 36 - 2 =
    // 34. At scale 1.5 the height is 54 and the strip 3, giving y = 51. A total of 0 draws
    // nothing, whatever the position.
    const Case cases[] = {
        {1.0f, 3, 4, {"fillRect 0,34,300,2 " + accentHex}},
        {1.5f, 3, 4, {"fillRect 0,51,300,3 " + accentHex}},
        {1.0f, 4, 4, {"fillRect 0,34,400,2 " + accentHex}},
        {1.0f, 1, 3, {"fillRect 0,34,133.3,2 " + accentHex}},
        {1.0f, 0, 0, {}},
        {1.0f, 5, 0, {}},
    };
    for (const Case& c : cases) {
        window->d_func()->uiScale = c.scale;
        ToolBar* bar = makeBar(ToolBar::Small);
        layOut(400);
        ui::Command cmd("C", "", "symbol:play");
        bar->addCommand(cmd);
        // Laid out again because the first button gives the row its height. The width stays 400 at
        // both scales, since layOut takes it as it is.
        layOut(400);
        EXPECT_EQ(bar->rect().height, int(36 * c.scale));
        bar->showProgress(c.pos, c.total);
        TracePainter p;
        bar->draw(p, {0, 0, bar->rect().width, bar->rect().height});
        EXPECT_EQ(p.only("fillRect"), c.fills) << c.scale << " " << c.pos << "/" << c.total;
        // Each case binds a local command, so the old window has to be destroyed before this loop
        // body ends.
        freshWindow();
    }
}

TEST_F(ToolBarTest, DrawFunctionRunsBeforeTheStrip)
{
    ToolBar* bar = makeBar(ToolBar::Small);
    layOut(400);
    // This fill covers the whole bar. Drawn after the strip it would hide it, so the test checks
    // that it is the first of the two fills.
    bar->setDrawFunction([](ui::Painter& p, ui::Rect r) { p.fillRect(r, Color().setRgb(1, 2, 3).setAlpha(255)); });
    bar->showProgress(1, 2);
    TracePainter p;
    bar->draw(p, {0, 0, 400, 36});
    ASSERT_EQ(p.only("fillRect").size(), 2u);
    EXPECT_EQ(p.only("fillRect")[0], "fillRect 0,0,400,36 FF010203");
}

TEST_F(ToolBarTest, ProgressFromWorkersWhileTheGuiPaints)
{
    ToolBar* bar = makeBar(ToolBar::Small);
    layOut(400);
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    // Eight threads make 10000 calls each on the same bar. The position stays below 100 and the
    // total is at least 100, so each pair is a valid share.
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 10000; ++i)
                bar->showProgress(i % 100, 100 + t);
            ++done;
        });
    // Painting and pumping go on until the last worker has counted itself done, so reads and
    // repaint requests overlap with the writes.
    while (done.load() < 8) {
        TracePainter p;
        bar->draw(p, {0, 0, 400, 36});
        gui.pump();
    }
    // Joined before the queue is checked, because a running worker could still post a repaint.
    for (auto& w : workers)
        w.join();
    // The repaints asked from the workers were folded: a pump or two drains them.
    gui.pump();
    // A result of 0 means that nothing was left to handle. Had each of the 80000 calls queued its
    // own repaint, the test could not tell a folded queue from a flooded one so simply.
    EXPECT_EQ(gui.pump(), 0);
    // A total of 0 takes the strip away again, so the next draw has no fill.
    bar->showProgress(0, 0);
    TracePainter p;
    bar->draw(p, {0, 0, 400, 36});
    EXPECT_TRUE(p.only("fillRect").empty());
}

// ---- Status bar -----------------------------------------------------------------------------

TEST_F(StatusBarTest, SeparatorsStandBetweenPanes)
{
    root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    auto* bar = root->addRow(new StatusBar(*window));
    EXPECT_EQ(bar->accessibilityId(), 2);
    EXPECT_EQ(bar->accessibilityName(), "StatusBar");
    EXPECT_EQ(bar->defaultHeight(), 22);
    bar->addPane(1);
    // The first pane brings no separator; each later pane puts one in front of itself, so three
    // panes have two.
    EXPECT_TRUE(widgetsOf<ui::VerLine>(*window).empty());
    bar->addPane(1);
    bar->addPane(1);
    layOut(600);
    const auto lines = widgetsOf<ui::VerLine>(*window);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(bar->panes.size(), 3u);
    EXPECT_EQ(bar->panes[0]->rect().x, 5);
    for (int i = 0; i < 2; ++i) {
        const ui::Rect line = lines[size_t(i)]->rect();
        EXPECT_EQ(line.width, 13);
        EXPECT_EQ(line.height, 22);
        // A separator starts right where its pane ends and the next pane starts 13 later, with no
        // further gap on either side.
        EXPECT_EQ(line.x, bar->panes[size_t(i)]->rect().x + bar->panes[size_t(i)]->rect().width);
        EXPECT_EQ(bar->panes[size_t(i) + 1]->rect().x, line.x + 13);
    }
}

TEST_F(StatusBarTest, StretchesShareTheFreeWidth)
{
    root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    auto* bar = root->addRow(new StatusBar(*window));
    bar->addPane(1);
    bar->addPane(3);
    // Two margins of 5 and one separator of 13 leave 400 to share. Stretches of 1 and 3 give 100
    // and 300, with 1 allowed for rounding.
    layOut(5 + 400 + 13 + 5);
    EXPECT_NEAR(bar->panes[0]->rect().width, 100, 1);
    EXPECT_NEAR(bar->panes[1]->rect().width, 300, 1);
}

TEST_F(StatusBarTest, ReadyAndPaneTexts)
{
    root = new ui::VLayout(*window);
    window->setWindowLayout(root);
    auto* bar = root->addRow(new StatusBar(*window));
    bar->addPane(1);
    RichLabel* ready = bar->addReady(2);
    EXPECT_EQ(bar->readyPane, ready);
    EXPECT_EQ(bar->panes.back(), ready);
    // Joins the text of all blocks and checks on the way that none is bold or underlined.
    auto textOf = [](const RichLabel* label) {
        std::string s;
        for (const auto& b : label->richText().blocks()) {
            EXPECT_FALSE(b.bold);
            EXPECT_FALSE(b.underline);
            s += b.text;
        }
        return s;
    };
    EXPECT_EQ(textOf(ready), "Ready");
    bar->setReadyText("x");
    EXPECT_EQ(textOf(ready), "x");
    // An empty text brings the default back instead of clearing the pane.
    bar->setReadyText("");
    EXPECT_EQ(textOf(ready), "Ready");

    // A plain string is shown as it is: the tag and the entity stay visible characters in one
    // block.
    bar->setPaneText(0, "<b>&amp;");
    ASSERT_EQ(bar->panes[0]->richText().size(), 1u);
    EXPECT_EQ(textOf(bar->panes[0]), "<b>&amp;");
    EXPECT_EQ(bar->panes[0]->blockRects().size(), 1u); // laid out again

    RichText rich;
    rich.addText("a", true, false);
    rich.addLink("b", "target");
    bar->setPaneText(0, rich);
    // The rich overload keeps its two blocks apart, the second with its link target, and the pane
    // has a rectangle for each.
    ASSERT_EQ(bar->panes[0]->richText().size(), 2u);
    EXPECT_EQ(bar->panes[0]->richText()[1].link, "target");
    EXPECT_EQ(bar->panes[0]->blockRects().size(), 2u);

    window->d_func()->uiScale = 1.5f;
    // The height follows the scale at the time of the call: 22 * 1.5 = 33.
    EXPECT_EQ(bar->defaultHeight(), 33);
    window->d_func()->uiScale = 1.0f;
}

TEST_F(ToolBarTest, DropDownButtonCarriesTheMenu)
{
    ui::Menu menu;
    menu.addCommand("First");
    ToolBar* bar = makeBar(ToolBar::Large);
    ui::Button* button = bar->addDropDown("More", "symbol:menu-dots", menu);
    layOut();
    // The button refers to the caller's own menu, not to a copy.
    EXPECT_EQ(button->dropDownMenu(), &menu);
    EXPECT_TRUE(button->isFlat());
    EXPECT_EQ(button->text(), "");
    EXPECT_EQ(button->tip(), "More");
    EXPECT_EQ(button->iconName(), "symbol:menu-dots");
    EXPECT_EQ(button->iconSize(), 24);
    EXPECT_EQ(button->rect(), (ui::Rect{4, 4, 36, 36}));
    // `buttons` maps commands to their buttons. A drop-down has no command, so it is not entered
    // there and getButton cannot find it.
    EXPECT_TRUE(bar->buttons.empty());
}
