// The librarian's patch list in a shown window under Xvfb, driven by the
// pointer and the keyboard as a user drives it (xdotool): header clicks
// that sort, the in-place comment editor, the category menu's place, row
// drags inside a list and between two windows, and the Receive All
// progress dialog.
#include "librarian/DuplicatePatchesDlg.h"
#include "librarian/PropertiesDlg.h"
#include "platform/CairoPainter.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeMenu.h"
#include "platform/NativeWindowGtk.h"
#include "midi/DeviceBank.h"
#include "midi/PatchDump.h"
#include "tests/librarian/ShownMenu.h"
#include "tests/librarian/TransferTestSupport.h"
#include "tests/platform/DragTestSupport.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/platform/RealDisplay.h"
#include "tests/support/EventLimit.h"
#include "ui/Button.h"
#include "ui/EditBox.h"
#include "ui/InlineEdit.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/ProgressBar.h"
#include "ui/WindowPrivate.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace librariantest;
using namespace std::chrono_literals;

namespace {

using ScreenPoint = std::pair<int, int>;

// Moves the X server's own pointer, in screen coordinates, so GTK gets the motion as it would from
// a mouse. The result should be checked, since a click after a failed move lands elsewhere.
bool pointerTo(ScreenPoint at)
{
    return pt::xdotool({"mousemove", std::to_string(at.first), std::to_string(at.second)});
}

// The window's toplevel X window gets the keyboard focus.
bool focus(ui::Window& window)
{
    // The GdkWindow is null until the toplevel is realized, and then this returns false. With
    // --sync xdotool waits for the focus to arrive, so keys sent next go to this window.
    GdkWindow* gw = gtk_widget_get_window(pt::toplevelOf(window));
    return gw && pt::xdotool({"windowfocus", "--sync", std::to_string(gdk_x11_window_get_xid(gw))});
}

// The screen point of a widget point.
ScreenPoint screenOf(GtkWidget* widget, int x, int y)
{
    // The point is first translated to the toplevel and then moved by the toplevel's origin on the
    // screen. Widgets inside may have no GdkWindow of their own to ask for an origin.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int tx = 0, ty = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, x, y, &tx, &ty);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return {ox + tx, oy + ty};
}

// The first line texts of the rows of a list's GtkTreeView, as its model
// hands them to GTK.
std::vector<std::string> treeRows(const NListView& list)
{
    std::vector<std::string> out;
    GtkTreeModel* model = gtk_tree_view_get_model(ListTreeViewOf(list));
    GtkTreeIter it;
    // `ok` starts false for a list without a model, which gives no rows instead of a crash.
    for (bool ok = model && gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gchar* text = nullptr;
        // GTK hands out a copy of the string, which has to be freed here. A null text still counts
        // as a row, so the result has as many entries as the model has rows.
        gtk_tree_model_get(model, &it, 0, &text, -1);
        out.emplace_back(text ? text : "");
        g_free(text);
    }
    return out;
}

// Answers the first dialog of type D that shows, from a GLib timer while its
// modal loop runs: `answer` fills it in and gives the result to end it with.
template <class D>
class DialogAnswer
{
public:
    // Must be constructed before the call that opens the dialog, since that call returns only
    // after the dialog has ended. The timer then fires in the dialog's own loop, every 20 ms,
    // until it finds it.
    explicit DialogAnswer(std::function<int(D&)> answer) : m_answer(std::move(answer))
    {
        m_source = g_timeout_add(20, &DialogAnswer::tick, this);
    }
    ~DialogAnswer()
    {
        // After an answer, tick() has already removed the timer by its return value, and its id
        // must not be used again. A timer that found no dialog is still running and would call
        // into this destroyed object.
        if (!answered)
            g_source_remove(m_source);
    }
    // The timer holds this object's address, so a copy would have an id to remove but no timer of
    // its own.
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    // Tests assert this after the modal call: without it, a dialog that never showed could pass
    // for one that changed nothing.
    bool answered = false;

private:
    static gboolean tick(gpointer data)
    {
        auto* self = static_cast<DialogAnswer*>(data);
        D* dialog = nullptr;
        // GTK hands out a new list of windows it still owns, so only the list is freed. Unmapped
        // toplevels are skipped, and the cast passes over windows of other types, such as the
        // librarian's own.
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w && !dialog; w = w->next)
            if (gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                dialog = dynamic_cast<D*>(ui::Window::getWindow(WindowIdOf(GTK_WIDGET(w->data))));
        g_list_free(windows);
        if (!dialog)
            return G_SOURCE_CONTINUE;
        self->answered = true;
        // The callback runs while the dialog is still open, so it can read and fill the fields
        // before the result ends the loop.
        const int result = self->m_answer(*dialog);
        dialog->endDialog(result);
        // A dialog that refused to end must not hang the test.
        if (dialog->isModal())
            dialog->endModal(ui::ResultCancel);
        return G_SOURCE_REMOVE;
    }

    std::function<int(D&)> m_answer;
    guint m_source = 0;
};

// A librarian window over the scripted instrument, shown, with the
// platform's painters, menus and pop-ups; the tests move the real pointer.
class ListWindowTest : public TransferTest
{
protected:
    void SetUp() override
    {
        // A skip returns from SetUp(), but gtest still calls TearDown(), which therefore has to
        // cope with a half-prepared fixture.
        if (!display.start())
            GTEST_SKIP() << "no X display";
        // Setting an empty backend returns the one that was in place. It is kept for TearDown(),
        // and the platform's real menus are installed instead.
        menus = ui::SetMenuBackend({});
        ui::InstallMenuBackend();
        // Set before the base's SetUp() runs, so the base is also torn down when it fails or skips
        // halfway.
        baseSetUp = true;
        TransferTest::SetUp();
        // A skip or a fatal failure in the called function returns from that function alone, so it
        // has to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Does nothing except show whether xdotool can be run.
        if (!pt::xdotool({"sleep", "0"}))
            GTEST_SKIP() << "no xdotool";
        // At scale 1 the toolkit's coordinates equal GTK's pixels, which the tests compare
        // directly.
        view->d_func()->uiScale = 1.0f;
        ASSERT_TRUE(showView(*view, {40, 60, 700, 420}));
    }
    void TearDown() override
    {
        // Undone in reverse order: the base first, then the former menu backend, and the display
        // last, because xdotool and the windows need it until then.
        if (baseSetUp) {
            pt::xdotool({"mousemove", "0", "0"});
            TransferTest::TearDown();
            ui::SetMenuBackend(menus);
        }
        display.stop();
    }

    static bool showView(LibraryView& window, ui::Rect r)
    {
        // Being shown is not enough, as the size reaches the layout through later events. Clicks
        // aimed before the root layout has its width would miss.
        return pt::showAt(window, r)
            && pumpTasksUntil([&] { return window.rootLayout()->rect().width == r.width; }, 3s);
    }
    // Shows the node in the window's tree and list and waits until the
    // native table holds its rows.
    static bool showIn(LibraryView& window, Library* node)
    {
        window.showPatch(node, -1);
        VoicesListView& list = *window.voicesList;
        GtkTreeView* tree = ListTreeViewOf(list);
        // The rows are laid out at their height.
        const auto laidOut = [&] {
            // The native model may lag behind the list, so both must agree on the number of rows
            // before any row is measured.
            GtkTreeModel* m = gtk_tree_view_get_model(tree);
            if (!m || gtk_tree_model_iter_n_children(m, nullptr) != list.rows())
                return false;
            if (list.rows() == 0)
                return true;
            GdkRectangle r{};
            GtkTreePath* path = gtk_tree_path_new_from_indices(list.rows() - 1, -1);
            gtk_tree_view_get_background_area(tree, path, nullptr, &r);
            gtk_tree_path_free(path);
            // The rows lie one under the other, so with six rows of 20 pixels the last must start
            // at y 100. A wrong height further up would shift it, so this one row stands for all.
            // It holds for a list that is not scrolled, as y counts from the top of the visible
            // part.
            return r.height == list.modelRowHeight() && r.y == (list.rows() - 1) * r.height;
        };
        // The second wait has a condition that never comes true: it just runs the event loop for
        // another 100 ms, and the comma drops its false result.
        return list.library() == node && pumpTasksUntil(laidOut, 3s) && (pumpTasksUntil([] { return false; }, 100ms), true);
    }
    // The screen point at fractions of a list cell (column -1: the row).
    static ScreenPoint cellPoint(VoicesListView& list, int row, int column, double fx, double fy)
    {
        // Measured anew at each call, so the point holds until the list is scrolled or laid out
        // again.
        GtkWidget* top = pt::toplevelOf(list.window());
        const GdkRectangle r = pt::listCellOnToplevel(list, top, row, column);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
        // Fractions fit a cell of any size: for a cell 80 wide that starts at 100, an fx of 0.2
        // gives 116 from the toplevel's left edge. With 0 and 0 the result is the cell's top-left
        // corner.
        return {ox + r.x + int(std::lround(r.width * fx)), oy + r.y + int(std::lround(r.height * fy))};
    }
    TypePatchGroup* typeWith(const std::vector<std::string>& patchNames, const std::string& name = "Free")
    {
        TypePatchGroup* group = add(typeGroup(name));
        for (const std::string& n : patchNames)
            group->addPatchDump(named(n), -1);
        return group;
    }
    static bool titleMarked(LibraryView& window)
    {
        // A changed document shows as an asterisk in front of the title. A window without a title
        // counts as unmarked.
        const gchar* title = gtk_window_get_title(GTK_WINDOW(pt::toplevelOf(window)));
        return title && title[0] == '*';
    }

    pt::RealDisplay display;
    ui::MenuBackend menus;
    // Stays false when SetUp() skipped before reaching the base class, whose TearDown() must then
    // not run.
    bool baseSetUp = false;
};

} // namespace

TEST_F(ListWindowTest, ClicksOnTheNameHeaderSortUpThenDown)
{
    BankPatchGroup* group = add(bankGroup(0x4000, 4));
    fill(group, 0, "B2");
    fill(group, 2, "A10");
    fill(group, 3, "A9");
    ASSERT_TRUE(showIn(*view, group));
    settle();
    // Checked before the first click, so the order seen later can only come from sorting. Slot 1
    // was never filled and reads "(empty)".
    ASSERT_EQ(treeRows(list()), (std::vector<std::string>{"B2", "(empty)", "A10", "A9"}));

    GtkTreeViewColumn* column = gtk_tree_view_get_column(ListTreeViewOf(list()), group->getNameColumn());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(std::string(gtk_tree_view_column_get_title(column)).find("Name"), 1u) << "the title after its space";
    GtkWidget* header = gtk_tree_view_column_get_button(column);
    ASSERT_TRUE(header && gtk_widget_get_mapped(header));
    // The middle of the column's header button, over the rows.
    const ScreenPoint at = screenOf(GTK_WIDGET(ListTreeViewOf(list())),
                                    gtk_tree_view_column_get_x_offset(column) + gtk_tree_view_column_get_width(column) / 2,
                                    gtk_widget_get_allocated_height(header) / 2);
    // The digits compare as numbers, 9 before 10, and the empty slot stays at the end in both
    // directions.
    const std::vector<std::string> up{"A9", "A10", "B2", "(empty)"};
    const std::vector<std::string> down{"B2", "A10", "A9", "(empty)"};
    ASSERT_TRUE(pointerTo(at));
    ASSERT_TRUE(pt::xdotool({"click", "1"}));
    // The click travels through the X server and the event loop, so the rows are polled. The group
    // can be compared directly afterwards, as the table has already taken over its new order.
    EXPECT_TRUE(pumpTasksUntil([&] { return treeRows(list()) == up; }, testsupport::kEventLimit))
        << ::testing::PrintToString(treeRows(list()));
    EXPECT_EQ(names(group), up);
    EXPECT_TRUE(view->isDocumentModified());
    EXPECT_TRUE(pumpTasksUntil([&] { return titleMarked(*view); }, testsupport::kEventLimit));

    // The pause is longer than GTK's default double-click time of 400 ms, so this counts as a
    // second single click, which turns the order round.
    ASSERT_TRUE(pt::xdotool({"sleep", "0.6", "click", "1"}));
    EXPECT_TRUE(pumpTasksUntil([&] { return treeRows(list()) == down; }, testsupport::kEventLimit))
        << ::testing::PrintToString(treeRows(list()));
    EXPECT_EQ(names(group), down);
}

TEST_F(ListWindowTest, DoubleClickOnACommentEditsItInPlace)
{
    TypePatchGroup* group = typeWith({"Lead", "Pad"});
    group->patchDumpAt(1)->comment = "old note";
    ASSERT_TRUE(showIn(*view, group));
    settle();
    // xdotool sends its keys to the window with the focus, so without this the text typed below
    // could go nowhere.
    ASSERT_TRUE(focus(*view));
    const int commentColumn = group->getCommentColumn();
    const GdkRectangle cell = pt::listCellOnToplevel(list(), pt::toplevelOf(*view), 1, commentColumn);
    // Guards the click point: 0.3 of a cell wider than 30 pixels is at least 9 pixels in from its
    // left edge.
    ASSERT_GT(cell.width, 30);
    ASSERT_TRUE(pointerTo(cellPoint(list(), 1, commentColumn, 0.3, 0.5)));
    // Two clicks 80 ms apart at the same point are a double click for GTK.
    ASSERT_TRUE(pt::xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(pumpTasksUntil([&] { return list().inlineEdit() != nullptr; }, testsupport::kEventLimit))
        << "no editor opened";
    EXPECT_EQ(list().curSel(), 1);
    // The editor lies over the comment cell.
    const ui::Rect editor = list().inlineEdit()->rect();
    // The editor may be off by 2 pixels in height. Sideways it may start further in, but no more
    // than 2 pixels left of the cell.
    EXPECT_LE(std::abs(int(editor.y) - cell.y), 2) << editor.y << " " << cell.y;
    EXPECT_GE(int(editor.x) + 2, cell.x);
    EXPECT_EQ(list().inlineEdit()->text(), "old note");

    // Nothing is deleted first, so the old note has to be selected as a whole when the editor
    // opens; otherwise the typed words would be added to it.
    ASSERT_TRUE(pt::xdotool({"type", "--delay", "20", "new words"}));
    ASSERT_TRUE(pt::xdotool({"key", "Return"}));
    EXPECT_TRUE(pumpTasksUntil([&] { return group->patchDumpAt(1)->comment == "new words"; }, 5s))
        << group->patchDumpAt(1)->comment;
    EXPECT_TRUE(pumpTasksUntil([&] { return list().inlineEdit() == nullptr; }, 3s));
    // The edit must reach the row that was clicked and leave the first one without a comment.
    EXPECT_EQ(group->patchDumpAt(0)->comment, "");
    EXPECT_EQ(list().itemText(1, commentColumn), "new words");
    EXPECT_TRUE(view->isDocumentModified());
    EXPECT_TRUE(pumpTasksUntil([&] { return titleMarked(*view); }, 2s));
}

TEST_F(ListWindowTest, TheCategoryMenuOpensAtTheCellsTopLeftCorner)
{
    device.setTable("CATEGORIES_FULL", std::vector<std::string>{"Piano", "Organ", "Pad"});
    TypePatchGroup* group = typeWith({"Lead", "Keys"});
    const int categoryColumn = group->getCategoryColumn();
    struct Case
    {
        int category; // 9: none of the table's
        std::string shown;
    };
    for (const Case& c : {Case{9, ""}, Case{1, "Organ"}}) {
        SCOPED_TRACE(c.category);
        // Set for both values of the flag, so the cell shows this category whichever of the two it
        // reads.
        group->patchDumpAt(1)->setCategory(c.category, false);
        group->patchDumpAt(1)->setCategory(c.category, true);
        ASSERT_TRUE(showIn(*view, group));
        settle();
        ASSERT_EQ(list().itemText(1, categoryColumn), c.shown);
        const ScreenPoint corner = cellPoint(list(), 1, categoryColumn, 0, 0);

        ShownMenu shown;
        // Started before the double click, because an open menu runs its own loop: the timer reads
        // the menu into `shown` and closes it from there. Labels in `shown` are thus the sign that
        // a menu was open.
        const guint timer = g_timeout_add(20, closeShownMenu, &shown);
        ASSERT_TRUE(pointerTo(cellPoint(list(), 1, categoryColumn, 0.5, 0.5)));
        ASSERT_TRUE(pt::xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
        const bool opened = pumpTasksUntil([&] { return !shown.labels.empty(); }, testsupport::kEventLimit);
        // Without a menu the timer is still running and points at `shown`, which goes out of scope
        // when the assertion below returns.
        if (!opened)
            g_source_remove(timer);
        ASSERT_TRUE(opened) << "no category menu";
        EXPECT_EQ(shown.labels, (std::vector<std::string>{"Piano", "Organ", "Pad"}));
        if (c.shown.empty()) {
            // Nothing marked: the menu's top-left corner is the cell's.
            EXPECT_EQ(shown.checkedMiddle, -1);
            EXPECT_LE(std::abs(shown.x - corner.first), 1) << shown.x << " vs " << corner.first;
            EXPECT_LE(std::abs(shown.y - corner.second), 1) << shown.y << " vs " << corner.second;
        } else {
            // The marked entry opens at the corner, the menu's left edge
            // just left of it so that the pointer lies inside the entry.
            EXPECT_LE(std::abs(shown.checkedMiddle - corner.second), 1) << shown.checkedMiddle << " vs " << corner.second;
            EXPECT_LE(shown.x, corner.first);
            EXPECT_GE(shown.x, corner.first - 10);
        }
        // Dismissed: nothing changes.
        pumpTasksUntil([] { return false; }, 100ms);
        EXPECT_EQ(list().itemText(1, categoryColumn), c.shown);
        EXPECT_FALSE(view->isDocumentModified());
        // Past the double-click time before the next one.
        pt::xdotool({"mousemove", "0", "0", "sleep", "0.5"});
    }
}

TEST_F(ListWindowTest, DraggingRowsOneAndTwoBeforeRowFiveSelectsThemAtThreeAndFour)
{
    TypePatchGroup* group = typeWith({"N0", "N1", "N2", "N3", "N4", "N5"});
    ASSERT_TRUE(showIn(*view, group));
    settle();
    // Row 1 is current and row 2 is the extra one. The press that starts the drag falls on row 1,
    // inside the selection.
    list().setCurSel(1, {2});
    GtkWidget* tree = GTK_WIDGET(ListTreeViewOf(list()));
    pt::XdoDrag drag(tree);
    const ScreenPoint from = cellPoint(list(), 1, 0, 0.2, 0.5);
    ASSERT_TRUE(drag.begin(from.first, from.second)) << "no drag began";
    EXPECT_EQ(selection(), (std::vector<int>{1, 2})) << "the press on a selected row keeps the selection";
    // Just under row 5's top edge: before row 5.
    const ScreenPoint to = cellPoint(list(), 5, 0, 0.2, 0.1);
    ASSERT_TRUE(drag.moveTo(to.first, to.second, true));
    ASSERT_TRUE(drag.release());
    // Row 5 is counted before the move. With two rows taken out above it, the block starts at 5 -
    // 2 = 3, between "N4" and "N5".
    const std::vector<std::string> moved{"N0", "N3", "N4", "N1", "N2", "N5"};
    EXPECT_TRUE(pumpTasksUntil([&] { return names(group) == moved; }, testsupport::kEventLimit))
        << ::testing::PrintToString(names(group));
    EXPECT_TRUE(pumpTasksUntil([&] { return treeRows(list()) == moved; }, testsupport::kEventLimit));
    // Read after both waits, once the drop has been handled. The selection has moved along with
    // the patches, and "N1" is the current row at its new place.
    EXPECT_EQ(selection(), (std::vector<int>{3, 4}));
    EXPECT_EQ(list().curSel(), 3);
    EXPECT_TRUE(view->isDocumentModified());
}

TEST_F(ListWindowTest, DraggingRowsToAnotherWindowsTypeGroupCopiesThem)
{
    TypePatchGroup* source = typeWith({"S0", "S1", "S2"});
    ASSERT_TRUE(showIn(*view, source));
    // The second window's library holds an empty type group "Clip" of the
    // same kind.
    auto other = std::make_unique<RecordingLibraryView>(&device);
    // The template has to be there before newView() asks for a document of its type.
    other->templates.push_back(DocTemplate(kLibraryType, "Test Library", {"tlib"}, "", "library"));
    other->newView(kLibraryType);
    other->d_func()->uiScale = 1.0f;
    // The group is found by name and the cast is unchecked, so "Clip" has to be a patch group. A
    // null result stays null through the cast and is caught by the assertion.
    auto* clip = static_cast<PatchGroup*>(other->library()->getLibrary("Clip"));
    ASSERT_NE(clip, nullptr);
    // The first window reaches from x 40 to 740, so this one at 760 lies beside it and neither
    // covers the other's list during the drag.
    ASSERT_TRUE(showView(*other, {760, 60, 480, 420}));
    ASSERT_TRUE(showIn(*other, clip));
    // Clears what creating and showing the library may have marked, so that the mark checked at
    // the end is the drop's.
    other->setDocumentModified(false);
    settle();

    // Row 2 is current and row 0 is the extra one. The drag starts on row 2, but the copies arrive
    // in row order, "S0" before "S2".
    list().setCurSel(2, {0});
    pt::XdoDrag drag(GTK_WIDGET(ListTreeViewOf(list())));
    const ScreenPoint from = cellPoint(list(), 2, 0, 0.2, 0.5);
    ASSERT_TRUE(drag.begin(from.first, from.second)) << "no drag began";
    // Into the empty list of the other window.
    const ScreenPoint to = screenOf(GTK_WIDGET(ListTreeViewOf(*other->voicesList)), 120, 80);
    // An empty list has no cell to aim at, so the target is a fixed offset inside its table.
    ASSERT_TRUE(drag.moveTo(to.first, to.second, true));
    ASSERT_TRUE(drag.release());
    EXPECT_TRUE(pumpTasksUntil([&] { return clip->itemCount() == 2; }, testsupport::kEventLimit));
    EXPECT_EQ(names(clip), (std::vector<std::string>{"S0", "S2"}));
    EXPECT_TRUE(pumpTasksUntil([&] { return treeRows(*other->voicesList).size() == 2; }, testsupport::kEventLimit));
    EXPECT_EQ(names(source), (std::vector<std::string>{"S0", "S1", "S2"})) << "a copy leaves the source as it was";
    EXPECT_TRUE(other->isDocumentModified());
    EXPECT_FALSE(view->isDocumentModified());
    pt::xdotool({"mousemove", "0", "0"});
    // Destroyed here and not at the end of the scope, so that tasks still waiting afterwards run
    // while the display and the fixture exist.
    other.reset();
    CoreApp::runPendingTasks();
}

TEST_F(ListWindowTest, TheReceiveAllDialogShowsItsCountClosesAtItsEndAndCancelKeepsWhatCame)
{
    BankPatchGroup* group = add(bankGroup(0x4000, 4));
    ASSERT_TRUE(showIn(*view, group));
    BankSet set;
    // Puts the bank into `set`, which receiveAll() then works through: four slots, answered below
    // as "R0" to "R3".
    device.addBank(set, 0x4000, "User", {"---", "---", "---", "---"});
    for (int k = 0; k < 4; ++k)
        answerNamed(k, "R" + std::to_string(k));
    // The instrument answers once the test has seen the first caption drawn:
    // the run (and its dialog) lasts until then.
    std::promise<void> captionSeen;
    // A shared future can be copied into the lambda and waited on for each packet; once the
    // promise is kept, each further wait returns at once.
    std::shared_future<void> answer = captionSeen.get_future().share();
    backend->setResponder([this, answer](FakeMidiBackend& b, MidiEndpoint, const MidiPacketList& p) {
        // Identity requests are answered without delay. The wait blocks whatever thread calls the
        // responder, so that must not be the test's own, which still has to reach set_value().
        if (!devicetest::isIdentityRequest(p.bytes()))
            answer.wait();
        sim.respond(b, synthIn, p);
    });
    view->receiveAll(set);
    ASSERT_NE(recorder.dialog, nullptr);
    // The extra reference keeps the widget valid after the dialog has closed, so its visibility
    // can still be asked. It is given back by the g_object_unref() below.
    GtkWidget* dialog = GTK_WIDGET(g_object_ref(pt::toplevelOf(*recorder.dialog)));
    EXPECT_TRUE(pumpTasksUntil(
        [&] {
            // The pointer is tested anew on each pass and before it is used, because the dialog
            // may be gone by then.
            return recorder.dialog && recorder.dialog->caption() == "Receiving 4 patches..."
                && gtk_widget_get_mapped(dialog);
        },
        10s));
    // The caption is drawn: ink over the dialog's background in its row.
    if (recorder.dialog) {
        GtkWidget* content = ContentViewOf(*recorder.dialog);
        // A pixel near the corner gives the plain background colour, against which any other
        // colour in the caption's row counts as ink.
        const unsigned background = pt::pixelAt(content, 2, 2);
        const ui::Rect label = recorder.dialog->bar()->rect();
        // The caption lies above the progress bar, so the strip runs from y 4 down to the bar: a
        // bar at y 30 gives a height of 26. The lower limit of 1 keeps the height positive when
        // the bar sits at the very top.
        const GdkRectangle captionRow{int(label.x), 4, int(label.width), std::max(1, int(label.y) - 4)};
        EXPECT_TRUE(pumpTasksUntil([&] { return pt::inkIn(content, captionRow, background); }, 3s));
        pt::screenshot(content, "receive-all");
    }
    // Lets the responder go on; before this the run gets no answers and waitAll() could not see
    // its end. The checks of the caption are EXPECTs, so a failed one still leads here.
    captionSeen.set_value();
    ASSERT_TRUE(recorder.waitAll());
    EXPECT_EQ(recorder.runs[0].finalCaption, "Done!");
    EXPECT_FALSE(gtk_widget_get_visible(dialog)) << "the dialog closed by itself";
    g_object_unref(dialog);
    EXPECT_TRUE(pumpTasksUntil([&] { return treeRows(list()) == std::vector<std::string>{"R0", "R1", "R2", "R3"}; }, 3s))
        << ::testing::PrintToString(treeRows(list()));

    // A click on Cancel after two steps: the third request gets no answer,
    // and the run stops with the two patches it has.
    clearLibrary();
    group = add(bankGroup(0x4000, 4));
    ASSERT_TRUE(showIn(*view, group));
    settle();
    // Emptied so that runs[0] below is the second run and not the finished one.
    recorder.runs.clear();
    // The first run has already been counted, so the count starts again: silentRequest 3 has to
    // mean the third request of this run.
    sim.bulkRequests = 0;
    sim.silentRequest = 3;
    // Leaves time to find and click the button before the run gives up by itself. The check of the
    // last caption tells the two endings apart.
    device.timeout = 4000;
    view->receiveAll(set);
    // At position 2 "R0" and "R1" have arrived, and the run is held up at the third request.
    ASSERT_TRUE(pumpTasksUntil([&] { return recorder.dialog && recorder.dialog->position() >= 2; }, 10s));
    ui::Button* cancel = recorder.dialog->getButton(ui::ResultCancel);
    ASSERT_NE(cancel, nullptr);
    const ui::Rect r = cancel->rect();
    // The button's rectangle is relative to the dialog, so its centre is turned into screen
    // coordinates for the pointer.
    const ui::Point at = recorder.dialog->toScreen(ui::Point{r.x + r.width / 2, r.y + r.height / 2});
    ASSERT_TRUE(pointerTo({int(at.x), int(at.y)}));
    ASSERT_TRUE(pt::xdotool({"click", "1"}));
    ASSERT_TRUE(recorder.waitAll());
    EXPECT_NE(recorder.runs[0].finalCaption, "Receive timeout!") << "ended by the click, not by the timeout";
    EXPECT_EQ(recorder.runs[0].finalPosition, 2);
    EXPECT_EQ(names(group), (std::vector<std::string>{"R0", "R1", "(empty)", "(empty)"}));
    EXPECT_TRUE(pumpTasksUntil([&] { return treeRows(list()) == names(group); }, testsupport::kEventLimit));
    // The cancelled run still filled two slots, so the document counts as changed.
    EXPECT_TRUE(view->isDocumentModified());
}

TEST_F(ListWindowTest, PropertiesOfSeveralPatchesChangeOnlyTheFieldsNotLeftAtKeep)
{
    struct Case
    {
        const char* what;
        std::string name;
        std::string comment;
        int result;
        std::vector<std::string> names;    // of rows 0-2 afterwards
        std::vector<std::string> comments; // of rows 0-2 afterwards
        bool marked;
    };
    const std::vector<std::string> named3{"Warm", "Mid", "Cold"};
    const std::vector<std::string> comments{"a", "b", "c"};
    // A field left at KeepText keeps each patch's own value, whereas an empty comment is a value
    // like any other and clears the old one. Row 1, "Mid", is not selected and stays as it is in
    // each case. The first case shows that OK marks the document even when no text changed.
    const Case cases[] = {
        {"all at <keep>", KeepText, KeepText, ui::ResultOK, named3, comments, true},
        {"a shared comment", KeepText, "shared", ui::ResultOK, named3, {"shared", "b", "shared"}, true},
        {"a shared name, an empty comment", "Same", "", ui::ResultOK, {"Same", "Mid", "Same"}, {"", "b", ""}, true},
        {"cancelled", "Other", "other", ui::ResultCancel, named3, comments, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearLibrary();
        TypePatchGroup* group = typeWith(named3);
        for (int row = 0; row < 3; ++row)
            group->patchDumpAt(row)->comment = comments[std::size_t(row)];
        ASSERT_TRUE(showIn(*view, group));
        list().setCurSel(2, {0});
        settle();
        const int before = snapshots();
        std::vector<std::string> shown;
        // Has to exist before selectedPatchesProperties() is called, since that returns only when
        // the dialog has ended.
        DialogAnswer<PropertiesDlg> answer([&](PropertiesDlg& dialog) {
            // Read before the fields are filled in, so `shown` keeps the texts the dialog opened
            // with.
            shown = {dialog.name(), dialog.comment()};
            if (dialog.nameEdit)
                dialog.nameEdit->setText(c.name);
            dialog.commentEdit->setText(c.comment);
            return c.result;
        });
        list().selectedPatchesProperties();
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(shown, (std::vector<std::string>{KeepText, KeepText})) << "several patches read <keep>";
        EXPECT_EQ(names(group), c.names);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(group->patchDumpAt(row)->comment, c.comments[std::size_t(row)]) << "row " << row;
        EXPECT_EQ(view->isDocumentModified(), c.marked);
        // Two patches are edited, but the dialog counts as one change: one snapshot and one
        // update, false because no rows come or go. Cancel gives neither.
        EXPECT_EQ(snapshots(), before + (c.marked ? 1 : 0));
        EXPECT_EQ(view->updates, c.marked ? std::vector<bool>{false} : std::vector<bool>{});
    }
}

TEST_F(ListWindowTest, RemovingDuplicatesOfTheSelectedRows)
{
    struct Case
    {
        const char* what;
        bool bank;
        qv::vector<int> rows;
        std::string question;
        std::vector<std::string> after;
    };
    const std::vector<std::string> start{"Organ", "Bass", "Organ", "Pad", "Bass"};
    // "Organ" stands in rows 0 and 2, "Bass" in rows 1 and 4. The first of each set stays and the
    // later one goes, which makes 2 patches. With rows 0 to 2 selected just "Organ" has a double,
    // so the "Bass" in row 4 stays.
    const Case cases[] = {
        {"every row of a type group", false, {0, 1, 2, 3, 4}, "Are you sure you want to delete 2 patches?",
         {"Organ", "Bass", "Pad"}},
        {"only the selected rows count", false, {0, 1, 2}, "Are you sure you want to delete 1 patch?",
         {"Organ", "Bass", "Pad", "Bass"}},
        {"a bank group keeps its slots", true, {0, 1, 2, 3, 4}, "Are you sure you want to delete 2 patches?",
         {"Organ", "Bass", "(empty)", "Pad", "(empty)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearLibrary();
        PatchGroup* group = nullptr;
        if (c.bank) {
            group = add(bankGroup(0x4000, 5));
            for (int row = 0; row < 5; ++row)
                fill(group, row, start[std::size_t(row)]);
        } else {
            group = typeWith(start);
        }
        ASSERT_TRUE(showIn(*view, group));
        // The first row is current and the rest are extra, so {0, 1, 2} becomes row 0 with rows 1
        // and 2.
        list().setCurSel(c.rows.front(), qv::vector<int>(c.rows.begin() + 1, c.rows.end()));
        settle();
        const int before = snapshots();
        // Two windows need an answer: the yes/no box takes it from here, the dialog with the sets
        // from the timer below.
        answers = {ui::ResultYes};
        int listed = 0;
        DialogAnswer<DuplicatePatchesDlg> answer([&](DuplicatePatchesDlg& dialog) {
            // Counted while the dialog is open, because its list cannot be asked after the call
            // has returned.
            listed = dialog.list()->rows();
            return int(ui::ResultOK);
        });
        list().removeDuplicatePatches();
        ASSERT_TRUE(answer.answered);
        // The dialog lists each member of a set, including the one that stays. Five selected rows
        // hold two sets of two, so 4 rows without "Pad"; three selected rows hold one set, so 2.
        EXPECT_EQ(listed, c.rows.size() == 5 ? 4 : 2) << "the rows of the sets found";
        EXPECT_EQ(questions, std::vector<std::string>{": " + c.question}) << "a box without a title";
        EXPECT_EQ(names(group), c.after);
        EXPECT_TRUE(pumpTasksUntil([&] { return treeRows(list()) == c.after; }, 3s));
        EXPECT_TRUE(view->isDocumentModified());
        EXPECT_EQ(snapshots(), before + 1);
        // The update is true for a type group, which loses rows, and false for the bank, whose
        // slots are just emptied.
        EXPECT_EQ(view->updates, std::vector<bool>{!c.bank});
    }
}
