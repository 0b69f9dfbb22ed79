// The editor window as the user meets it under Xvfb: its title and status
// bar (widget tree, pixels, screenshot), a .syx file dropped from another
// program as text/uri-list, Ctrl+Tab typed with xdotool, and the keyboard
// command opening and closing the "MIDI Keyboard" window.
#include "tests/editor/window/EditorWindowFixture.h"

#include "core/ScopeGuard.h"
#include "core/Startup.h"
#include "tests/platform/DragTestSupport.h"
#include "tests/support/EventLimit.h"
#include "ui/RichLabel.h"
#include "ui/UIX.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>

using namespace edwin;

namespace {

using Log = std::vector<std::string>;

std::string xidOf(const ui::Window& w)
{
    // The window must be realized, as there is no GDK window before that. The ID is formatted in
    // decimal for the xdotool command line.
    GtkWidget* top = realwin::toplevelOf(w);
    return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(top)));
}

// Whether the area holds a pixel far from the colour at its corner.
bool hasInk(GdkPixbuf* pixbuf, ui::Rect r)
{
    // The top left pixel stands for the background, so nothing may be drawn there.
    const auto corner = realwin::pixelOf(pixbuf, int(r.x), int(r.y));
    for (int y = int(r.y); y < int(r.y + r.height); ++y)
        for (int x = int(r.x); x < int(r.x + r.width); ++x) {
            const auto p = realwin::pixelOf(pixbuf, x, y);
            // Adds up the differences of the three channels: from 240 to 200 in each makes 120 and
            // is not ink, from 240 to 180 makes 180 and is. Faint shading therefore does not
            // count.
            if (std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 150)
                return true;
        }
    return false;
}

} // namespace

TEST_F(EditorWindowTest, OpensTitledWithItsStatusBar)
{
    // Without identity replies the device stays unconnected, which keeps the first pane on "Not
    // connected".
    answerIdentity(false);
    // Unit scale: a base unit larger than the font's.
    const ui::Size oldBase = SetBaseSizeUIX({100000, 10000});
    // A failed ASSERT returns from the test at once, so a guard restores the base size. On the
    // normal path closeWindow at the end comes first, and the window keeps unit scale for its
    // whole life.
    const qv::scope_guard base([oldBase] { SetBaseSizeUIX(oldBase); });
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(show(w));
    GtkWidget* top = realwin::toplevelOf(w);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(top))), AppTitle());
    ASSERT_EQ(w.scaleUIX(), 1.0f);
    ASSERT_EQ(w.statusBar->panes.size(), 2u);
    realwin::pumpFor(200ms);
    const ui::Rect connection = w.statusBar->panes[0]->rect();
    const ui::Rect sysex = w.statusBar->panes[1]->rect();
    EXPECT_EQ(int(connection.width), 100);
    EXPECT_EQ(int(sysex.width), 80);
    EXPECT_LT(connection.x, sysex.x);
    // The bar lies at the bottom, below the three panels.
    EXPECT_GT(w.statusBar->rect().y, w.panels[2]->rect().y + w.panels[2]->rect().height - 1);
    ASSERT_FALSE(w.statusBar->panes[0]->richText().empty());
    EXPECT_EQ(w.statusBar->panes[0]->richText()[0].text, "Not connected");

    GdkPixbuf* shot = realwin::grab(w);
    ASSERT_NE(shot, nullptr);
    realwin::saveShot(shot, "editor-window");
    EXPECT_TRUE(hasInk(shot, w.statusBar->panes[0]->rect()));
    EXPECT_FALSE(hasInk(shot, w.statusBar->panes[1]->rect()));
    g_object_unref(shot);
    closeWindow();
}

TEST_F(EditorWindowTest, DroppedSyxFileIsSentToTheBulkAddress)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    // Fixes the position because the drag uses screen coordinates: it starts at 150, 550, left of
    // the window, and ends at 800, 600, which is 200 right of and 100 below the window's corner.
    w.setWindowPos({600, 500});
    ASSERT_TRUE(realwin::pumpUntil([&] { return w.windowRect().x == 600 && w.windowRect().y == 500; }, 10s));
    Sysex message;
    message.createBulkDump(0x300000, std::vector<uint8_t>{9, 8, 7});
    const MidiBytes bulk(message.bytes().begin(), message.bytes().end());
    const std::string path = writeFile("drop me.syx", bulk);
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    ASSERT_NE(uri, nullptr);
    // Lines of a text/uri-list end in CR LF. The space in the file name appears as %20, so the
    // drop has to decode the URI to find the file.
    const std::string uris = std::string(uri) + "\r\n";
    g_free(uri);
    EXPECT_NE(uris.find("%20"), std::string::npos);
    // Discards what connecting has sent, so that a match below can only come from the drop.
    takeSent();

    pt::ForeignSource source(true, uris, "not this");
    ASSERT_TRUE(realwin::pumpUntil([&] { return source.placed(); }, 10s));
    pt::XdoDrag drag(source.box);
    ASSERT_TRUE(drag.begin(150, 550));
    ASSERT_TRUE(drag.moveTo(800, 600, true));
    ASSERT_TRUE(drag.release());
    ASSERT_TRUE(realwin::pumpUntil([&] { return journal.peek().size() >= 3; }, testsupport::kEventLimit));
    EXPECT_EQ(journal.take(), (Log{"prepare", "address 7F00", "receive -1"}));
    const std::vector<MidiBytes> sent = takeSent();
    // Asks only that the whole message is among those sent; other traffic does not matter.
    EXPECT_NE(std::find(sent.begin(), sent.end(), bulk), sent.end());
}

TEST_F(EditorWindowTest, CtrlTabTypedMovesTheFocusBetweenPanels)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    // Starts with no focused widget, so the first Ctrl+Tab is expected to land on panel 0.
    w.setFocusWidget(nullptr);
    ASSERT_TRUE(pt::xdotool({"windowfocus", "--sync", xidOf(w)}));
    ASSERT_TRUE(realwin::pumpUntil([&] { return w.isWindowActivated(); }, 5s));
    // Covers the wrap in both directions: forward from panel 2 to 0, then backward from 0 to 2 and
    // on to 1.
    const std::vector<std::pair<std::string, int>> steps = {
        {"ctrl+Tab", 0}, {"ctrl+Tab", 1}, {"ctrl+Tab", 2}, {"ctrl+Tab", 0}, {"ctrl+shift+Tab", 2}, {"ctrl+shift+Tab", 1}};
    for (const auto& step : steps) {
        const std::string& keys = step.first;
        const int panel = step.second;
        ASSERT_TRUE(pt::xdotool({"key", "--clearmodifiers", keys}));
        EXPECT_TRUE(realwin::pumpUntil([&] { return w.activePanel() == w.panels[size_t(panel)]; }, 5s))
            << keys << " to panel " << panel;
    }
    // The focus must be in the panel's patch field, not merely somewhere in panel 1.
    EXPECT_EQ(w.focusWidget(), w.fields[1]);
}

TEST_F(EditorWindowTest, KeyboardCommandOpensAndClosesTheKeyboardWindow)
{
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(showConnected(w));
    w.keyboardCommand->triggered();
    ASSERT_TRUE(w.keyboardDlg);
    GtkWidget* keyboard = realwin::toplevelOf(*w.keyboardDlg);
    ASSERT_TRUE(realwin::pumpUntil([&] { return gtk_widget_get_mapped(keyboard) != FALSE; }, 5s));
    EXPECT_NE(keyboard, realwin::toplevelOf(w));
    EXPECT_TRUE(gtk_widget_is_toplevel(keyboard));
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(keyboard))), "MIDI Keyboard");
    // Opening asks for the tempo exactly once; showConnected had emptied the journal before.
    EXPECT_EQ(journal.take(), Log{"tempo"});
    // The idle tick shows the command on.
    EXPECT_TRUE(realwin::pumpUntil([&] { return w.keyboardCommand->isChecked(); }, 5s));

    // The same command closes the window again. The pointer is expected to be null at once, while
    // the check mark follows only with a later idle tick.
    w.keyboardCommand->triggered();
    EXPECT_FALSE(w.keyboardDlg);
    EXPECT_TRUE(realwin::pumpUntil([&] { return !w.keyboardCommand->isChecked(); }, 5s));
    EXPECT_EQ(journal.take(), Log{});
}

TEST_F(EditorWindowTest, PositionPersistsUnderMainWindow)
{
    // Written before the window exists. The stored position is expected to win over the 140, 120
    // that show() sets.
    app->writeProfileInt("Windows", "MainWindow.x", 300);
    app->writeProfileInt("Windows", "MainWindow.y", 260);
    TestEditorWindow& w = makeWindow();
    ASSERT_TRUE(show(w));
    EXPECT_TRUE(realwin::pumpUntil([&] { return w.windowRect().x == 300 && w.windowRect().y == 260; }, 5s))
        << w.windowRect().x << "," << w.windowRect().y;
    w.setWindowPos({220, 180});
    ASSERT_TRUE(realwin::pumpUntil([&] { return w.windowRect().x == 220 && w.windowRect().y == 180; }, 5s));
    // The profile is read only after closing, when the new position must have been stored. The
    // default of -1 differs from both expected values, so a missing entry fails the test.
    closeWindow();
    EXPECT_EQ(app->readProfileInt("Windows", "MainWindow.x", -1), 220);
    EXPECT_EQ(app->readProfileInt("Windows", "MainWindow.y", -1), 180);
}
