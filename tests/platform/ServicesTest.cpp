// Drops, screens and cursors, file dialogs, clipboard, colours and processes.
#include "tests/platform/PlatformTestSupport.h"
#include "tests/platform/DragTestSupport.h"

#include "core/CoreApp.h"
#include "core/ResourceBuffer.h"
#include "platform/DragDrop.h"
#include "platform/Fonts.h"
#include "platform/FileDialogs.h"
#include "platform/NativeWindowGtk.h"
#include "platform/ResourcePath.h"
#include "platform/Screens.h"
#include "platform/SystemColors.h"
#include "platform/SystemServices.h"
#include "tests/support/EventLimit.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"
#include "ui/Clipboard.h"
#include "ui/Font.h"
#include "ui/FontDlg.h"
#include "ui/Widget.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <optional>
#include <sstream>

// After the GTK headers.
#include "core/QvDebug.h"

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

namespace {

// GTEST_SKIP returns from the function it stands in, so the macro belongs in the body of the test
// itself; inside a helper it would end the helper and let the test run on without a display.
#define NEED_DISPLAY()                                                                                                 \
    if (!pt::setUp())                                                                                                  \
    GTEST_SKIP() << "no X display"

// A recording window that takes drops from the start and answers the question about files with a
// flag the test sets. The paths are ignored, so the answer holds for the whole offer; with
// acceptFiles left false, files are refused.
struct DropWindow : pt::RecordingWindow
{
    DropWindow() { setDragDropEnabled(true); }
    bool acceptFiles = false;
    bool dragAcceptsFiles(const qv::vector<std::string>&) const override { return acceptFiles; }
};

struct SourceWidget : ui::Widget
{
    using ui::Widget::Widget;
    // Belongs to the owner of the widget and must be set before a drag starts: the three handlers
    // below write through it unchecked.
    Log* log = nullptr;
    void onDragMove(const DragEvent&) override { log->push_back("move"); }
    void onDrop(const DropEvent& e) override
    {
        log->push_back("drop");
        e.handled = true;
    }
    void onDragEnd() override { log->push_back("end"); }
};

TEST(DragDrop, OperationTable)
{
    NEED_DISPLAY();
    DropWindow w;
    pt::RecordingWindow other;
    ui::Widget source(other);
    struct Case
    {
        bool files, acceptFiles, text, acceptText, toolkit;
        int op;
    };
    // Files decide first, then text, then a drag of the toolkit's own. The second row refuses its
    // files although its text would be welcome and a toolkit source is set, so it expects none;
    // the fourth refuses text in the same way. The fifth has neither files nor text, and there the
    // toolkit source gives a move.
    const Case cases[] = {
        {true, true, false, false, false, DragOperationCopy},  {true, false, true, true, true, DragOperationNone},
        {false, false, true, true, false, DragOperationCopy},  {false, false, true, false, true, DragOperationNone},
        {false, false, false, false, true, DragOperationMove}, {false, false, false, false, false, DragOperationNone},
    };
    for (const Case& c : cases) {
        DragOffer offer;
        if (c.files)
            offer.files = {"/a.wav"};
        offer.hasText = c.text;
        w.acceptFiles = c.acceptFiles;
        w.setDragAcceptsText(c.acceptText);
        // Setting the source by hand stands in for a running toolkit drag. It is cleared at the
        // end of each round, or the next row would inherit it.
        if (c.toolkit)
            g_src_widget = &source;
        EXPECT_EQ(ChooseDragOperation(w, offer), c.op);
        // With the window's switch off only the program's own drags stay.
        w.setDragDropEnabled(false);
        // Worked through the table: the first row falls from copy to none, while the fifth, a
        // toolkit source without files or text, keeps its move.
        EXPECT_EQ(ChooseDragOperation(w, offer), c.toolkit && !c.files && !c.text ? c.op : DragOperationNone);
        w.setDragDropEnabled(true);
        g_src_widget.clear();
    }
}

TEST(DragDrop, DeliveredDrops)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    DragOffer refused;
    refused.files = {"/tmp/one.X7U"};
    EXPECT_FALSE(DeliverDrop(w, std::move(refused))); // drops not switched on
    EXPECT_TRUE(w.log.empty());
    w.setDragDropEnabled(true);
    DragOffer files;
    // Of the four lines two become paths: the one starting with # is a comment in a URI list, and
    // the http address names no local file. The %20 is decoded to a space.
    files.files = get_files("file:///tmp/one.X7U\r\n# comment\r\nfile:///tmp/two%20b.wav\r\nhttp://x/y\r\n");
    // Text comes along with the files to show that files win: the log below must hold the two
    // paths and nothing of the text.
    files.hasText = true;
    files.text = "ignored";
    EXPECT_TRUE(DeliverDrop(w, std::move(files)));
    EXPECT_EQ(w.log, (Log{"open /tmp/one.X7U", "open /tmp/two b.wav"}));

    w.log.clear();
    DragOffer text;
    text.hasText = true;
    text.text = "a\r\nb";
    EXPECT_TRUE(DeliverDrop(w, std::move(text)));
    EXPECT_EQ(w.log, (Log{"text a\r|b"}));

    // Drops are switched on here, so the refusal comes from the offer itself, which has neither
    // files nor text.
    EXPECT_FALSE(DeliverDrop(w, DragOffer{}));
}

TEST(DragDrop, SourceDestroyedDuringDragIsForgotten)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    {
        ui::Widget source(w);
        // Making the session is enough to register its source in g_src_widget; no doDrag() is
        // needed. Session and widget both end at the brace, the session first, and the reference
        // must not outlive them.
        DragSession session(&source, {10, 10});
        EXPECT_TRUE(g_src_widget.widget() == &source);
    }
    EXPECT_TRUE(g_src_widget.empty());
}

// A window whose press and move past a few pixels start a toolkit drag of
// three items from its source widget, as a dragged control does.
struct DragSourceWindow : pt::RecordingWindow
{
    SourceWidget* source = nullptr;
    bool pressed = false;
    // Where the button went down, in window coordinates; it means something just while pressed is
    // true.
    MouseEvent press;

    void onMouseDown(const MouseEvent& e) override
    {
        pressed = true;
        press = e;
    }
    void onMouseUp(const MouseEvent&) override { pressed = false; }
    void onMouseMove(const MouseEvent& e) override
    {
        // The drag starts once either direction reaches 8 pixels. After a press at (50, 50), a
        // move to (57, 57) does nothing, while (58, 50) starts it.
        if (!pressed || (std::abs(e.x - press.x) < 8 && std::abs(e.y - press.y) < 8))
            return;
        // Cleared before the drag begins, so that one press starts one drag: later moves find no
        // press, even if the release is delivered elsewhere.
        pressed = false;
        DragSession session(source, {60, 20});
        for (int i = 0; i < 3; ++i)
            session.addItem({}, Color(0.2f, 0.4f, 0.8f, 1.0f));
        // The drag is given the point of the press, not the present pointer position, converted
        // from the window to the screen.
        session.doDrag(toScreen(ui::Point{static_cast<float>(press.x), static_cast<float>(press.y)}), {5, 5});
    }
};

// Two windows side by side with a drag source in the first. The members are built in the order
// written and destroyed in reverse: source needs a as its parent and log to write to, so it has to
// stay below both.
struct DragRig
{
    DragSourceWindow a;
    pt::RecordingWindow b;
    Log log;
    SourceWidget source{a};
    DragRig()
    {
        source.log = &log;
        source.setRect({0, 0, 100, 100});
        a.source = &source;
        // The first round places windows that are not shown yet; the second asks for the same
        // place again once they are.
        for (int i = 0; i < 2; ++i) {
            a.setWindowRect({100, 100, 300, 200});
            b.setWindowRect({600, 100, 300, 200});
            a.showWindow(true);
            b.showWindow(true);
        }
        pt::pump(200ms);
    }
    // Looks at the last entry alone, so the log must be cleared before another drag. Otherwise the
    // "end" of the previous one would satisfy the wait at once.
    bool ended() const { return !log.empty() && log.back() == "end"; }
};

TEST(DragDrop, ToolkitDragBetweenWindowsWithXdotool)
{
    NEED_DISPLAY();
    // Declared before the rig, so that the rig's windows are destroyed while the application
    // object still exists.
    Application app;
    DragRig rig;
    // The pointer is moved to fixed points of the screen below, so both windows must stand exactly
    // where those points expect them: (150, 150) lies in the first, (660, 180) in the second.
    ASSERT_TRUE(pt::pumpUntil(
        [&] {
            return GetWindowRect(rig.a.windowId()) == ui::Rect{100, 100, 300, 200}
                && GetWindowRect(rig.b.windowId()) == ui::Rect{600, 100, 300, 200};
        },
        10s));
    gtk_window_present(GtkWindowOf(rig.a.windowId()));
    ASSERT_TRUE(pt::xdotool({"mousemove", "150", "150"}));
    ASSERT_TRUE(pt::pumpUntil([&] { return rig.a.isWindowActivated(); }, testsupport::kEventLimit));
    pt::XdoDrag drag(ContentViewOf(rig.a));

    // Dropped on the other window: moves, the drop, the end.
    ASSERT_TRUE(drag.begin(150, 150));
    EXPECT_TRUE(IsToolkitDragRunning());
    ASSERT_TRUE(drag.moveTo(660, 180, true));
    ASSERT_TRUE(drag.release());
    EXPECT_TRUE(pt::pumpUntil([&] { return rig.ended(); }, testsupport::kEventLimit));
    // How many moves are logged depends on timing, so the test checks the first entry, the last
    // two and the single drop instead of an exact list. The assertion also keeps the index size()
    // - 2 below within the log.
    ASSERT_GE(rig.log.size(), 3u);
    EXPECT_EQ(rig.log.front(), "move");
    EXPECT_EQ(rig.log[rig.log.size() - 2], "drop");
    EXPECT_EQ(rig.log.back(), "end");
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "drop"), 1);
    EXPECT_TRUE(g_src_widget.empty());
    EXPECT_FALSE(IsToolkitDragRunning());

    // Escape cancels: no drop, only the end.
    rig.log.clear();
    ASSERT_TRUE(pt::xdotool({"mousemove", "150", "150"}));
    ASSERT_TRUE(pt::pumpUntil([&] { return rig.a.isWindowActivated(); }, testsupport::kEventLimit));
    ASSERT_TRUE(drag.begin(150, 150));
    // The first window starts at 100 and is 300 wide, so x = 400 is just past its right edge, and
    // the second begins at 600: the pointer is over neither when the drag is cancelled.
    ASSERT_TRUE(drag.moveTo(400, 160, false));
    ASSERT_TRUE(drag.cancel());
    EXPECT_TRUE(pt::pumpUntil([&] { return rig.ended(); }, testsupport::kEventLimit));
    // Moves may have been logged before the cancel, so just the drops and the ends are counted.
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "drop"), 0);
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "end"), 1);
    EXPECT_TRUE(g_src_widget.empty());
}

TEST(DragDrop, FilesAndTextFromAnotherSourceWithXdotool)
{
    NEED_DISPLAY();
    DropWindow target;
    target.acceptFiles = true;
    target.setDragAcceptsText(true);
    for (int i = 0; i < 2; ++i) {
        target.setWindowRect({600, 500, 300, 200});
        target.showWindow(true);
    }
    ASSERT_TRUE(pt::pumpUntil([&] { return GetWindowRect(target.windowId()) == ui::Rect{600, 500, 300, 200}; }, 10s));
    // Presses at (150, 550), where the source's window must stand, and lets go at (660, 580),
    // which is 60 pixels across and 80 down inside the target. The && chain stops at the first
    // step that fails, so nothing is released after a drag that did not begin.
    const auto dragAcross = [](pt::ForeignSource& source, bool accepted) {
        pt::XdoDrag drag(source.box);
        return drag.begin(150, 550) && drag.moveTo(660, 580, accepted) && drag.release();
    };
    {
        // Files and text together: the files only, in the offer's order.
        pt::ForeignSource source(true, "file:///tmp/one.X7U\r\nfile:///tmp/two%20b.wav\r\n", "not this");
        ASSERT_TRUE(pt::pumpUntil([&] { return source.placed(); }, 10s));
        ASSERT_TRUE(dragAcross(source, true));
        EXPECT_TRUE(pt::pumpUntil([&] { return target.log.size() >= 2; }, testsupport::kEventLimit));
        // The wait above ends with the second entry. The extra time gives a wrongly delivered text
        // the chance to arrive and spoil the exact comparison.
        pt::pump(100ms);
        EXPECT_EQ(target.log, (Log{"open /tmp/one.X7U", "open /tmp/two b.wav"}));
    }
    target.log.clear();
    {
        // Text: the line feed becomes a bar, the carriage return stays.
        pt::ForeignSource source(false, "", "a\r\nb");
        ASSERT_TRUE(pt::pumpUntil([&] { return source.placed(); }, 10s));
        ASSERT_TRUE(dragAcross(source, true));
        EXPECT_TRUE(pt::pumpUntil([&] { return !target.log.empty(); }, testsupport::kEventLimit));
        EXPECT_EQ(target.log, (Log{"text a\r|b"}));
    }
    target.log.clear();
    {
        // A window that takes no text refuses it when the drag enters.
        target.setDragAcceptsText(false);
        pt::ForeignSource source(false, "", "refused");
        ASSERT_TRUE(pt::pumpUntil([&] { return source.placed(); }, 10s));
        ASSERT_TRUE(dragAcross(source, false));
        // There is no event to wait for when nothing should come, so a wrong delivery is given a
        // fixed time to show itself.
        pt::pump(300ms);
        EXPECT_TRUE(target.log.empty());
    }
}

TEST(Screens, GeometryPointerAndCursors)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    w.showWindow(true);
    pt::pump(100ms);
    SetWindowRect(w.windowId(), {100, 400, 400, 300});
    // The result is not looked at: if the window never gets there, the comparison after it fails
    // and prints the rectangle it has.
    pt::pumpUntil([&] { return GetWindowRect(w.windowId()) == ui::Rect{100, 400, 400, 300}; }, 2s);
    EXPECT_EQ(GetWindowRect(w.windowId()), (ui::Rect{100, 400, 400, 300}));
    EXPECT_EQ(w.windowRect(), (ui::Rect{100, 400, 400, 300}));

    EXPECT_TRUE(IsPointOffScreen({-5, -5}));
    EXPECT_FALSE(IsPointOffScreen({5, 5}));
    // A point off the screen still gets a workspace, here the same one as a point inside the
    // screen.
    EXPECT_EQ(GetWorkspaceRect(ui::Point{-5, -5}), GetWorkspaceRect(ui::Point{5, 5}));
    // The whole 1280 by 1024 screen is expected, so the test counts on a display of that size with
    // no panel taking part of it.
    EXPECT_EQ(GetWorkspaceRect(ui::Point{-5, -5}), (ui::Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(mac_mainScreenHeight(), 1024);

    pt::RecordingWindow one, two, three;
    for (auto* x : {&one, &two, &three})
        x->setWindowRect({0, 0, 200, 100});
    Mac_CascadeWindow(one.windowId());
    // The call places the window it is given and returns the place for the next one. What it
    // returns for the second window is therefore where the third must stand.
    const ui::Point second = Mac_CascadeWindow(two.windowId());
    Mac_CascadeWindow(three.windowId());
    const ui::Rect third = GetWindowRect(three.windowId());
    EXPECT_EQ((ui::Point{third.x, third.y}), second);

    MoveMouse({300, 200});
    EXPECT_EQ(GetMousePos(), (ui::Point{300, 200}));
    // Hiding is not counted: after two hides a single show must bring the pointer back.
    ShowMouse(false);
    ShowMouse(false);
    EXPECT_FALSE(IsMouseVisible());
    ShowMouse(true);
    EXPECT_TRUE(IsMouseVisible());

    SetCursor(ui::TextCursor);
    EXPECT_STREQ(CurrentCursorName(), "text");
    // The text cursor was set just before, so "default" here proves a change and is not left over
    // from the start.
    SetCursor(ui::BusyCursor);
    EXPECT_STREQ(CurrentCursorName(), "default");
    SetCursor(static_cast<ui::MouseCursor>(7));
    EXPECT_STREQ(CurrentCursorName(), "default");
}

// Answers the next file dialog from GLib timeouts. `act` runs once the
// chooser shows; a message box the chooser opens (the overwrite question) is
// answered with `confirm`. A dialog still open when the limit has passed is
// cancelled, message boxes first, and the script records the time-out, so a
// test fails instead of hanging. Each of the three is its own GLib source, so
// the watchdog also fires inside the nested loops of `act` and of a message box.
class DialogScript
{
public:
    // Must be set before arm(), as actTick calls it unchecked. It runs inside the chooser's own
    // loop, so it has to answer the chooser; until then the prompt under test does not return.
    std::function<void(GtkFileChooser*)> act;
    // The response for a message box. Zero means that none is expected: arm() then starts no timer
    // for it, and a box that opens all the same stays until the watchdog cancels it. Set it before
    // arm().
    int confirm = 0;
    bool ran = false;
    bool confirmed = false;
    bool timedOut = false;

    // The timers hold a bare pointer to this object, so they must be gone before it is.
    ~DialogScript() { disarm(); }

    // Call it right before the prompt under test, which blocks in a loop where these timers fire.
    // Each call serves one chooser, since actTick removes itself after the first; a script used
    // again has to be armed again, which also resets the results.
    void arm(std::chrono::milliseconds limit = 90s)
    {
        disarm();
        ran = confirmed = timedOut = false;
        m_act = g_timeout_add(50, actTick, this);
        if (confirm)
            m_confirm = g_timeout_add(50, confirmTick, this);
        m_watchdog = g_timeout_add(static_cast<guint>(limit.count()), watchdog, this);
    }
    void disarm()
    {
        // A callback that ends its own source sets its id to 0. The check keeps such an id from
        // being removed a second time, which GLib would complain about.
        for (guint* id : {&m_act, &m_confirm, &m_watchdog})
            if (*id) {
                g_source_remove(*id);
                *id = 0;
            }
    }

    // Gives the chooser the response as its buttons do and waits until it
    // has taken it: a chooser may still ignore an accept while it checks the
    // folder or the name, so the answer is repeated (as a user clicks again)
    // for a few seconds at most. False when it was never taken.
    static bool answer(GtkFileChooser* chooser, int response)
    {
        bool taken = false;
        // Connected after the chooser's own handler, so it runs when the chooser lets the answer
        // through. The leading + turns the lambda into the plain function pointer G_CALLBACK
        // needs, which is why the flag travels as user data.
        const gulong id = g_signal_connect(chooser, "response",
                                           G_CALLBACK(+[](GtkDialog*, gint, gpointer p) { *static_cast<bool*>(p) = true; }),
                                           &taken);
        // Ten tries of up to two seconds make 20 seconds at most, which leaves room within the
        // watchdog's usual 90.
        for (int attempt = 0; attempt < 10 && !taken; ++attempt) {
            gtk_dialog_response(GTK_DIALOG(chooser), response);
            pt::pumpUntil([&] { return taken; }, 2s);
        }
        // The handler holds the address of a local variable and must not stay connected after the
        // return.
        g_signal_handler_disconnect(chooser, id);
        return taken;
    }

private:
    guint m_act = 0;
    guint m_confirm = 0;
    guint m_watchdog = 0;

    // Visible dialogs: message boxes first, then file choosers.
    static std::vector<GtkWidget*> visibleDialogs()
    {
        std::vector<GtkWidget*> found;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
            if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                found.push_back(GTK_WIDGET(l->data));
        // Frees the list alone. The windows still belong to GTK, so the pointers returned are good
        // just as long as the dialogs exist.
        g_list_free(all);
        // A message box opened by the chooser stands in front of it and has to be answered before
        // the chooser can go on. The stable partition leaves the order within both groups as it
        // was.
        std::stable_partition(found.begin(), found.end(), [](GtkWidget* w) { return !GTK_IS_FILE_CHOOSER_DIALOG(w); });
        return found;
    }

    static gboolean actTick(gpointer p)
    {
        auto* s = static_cast<DialogScript*>(p);
        for (GtkWidget* w : visibleDialogs())
            if (GTK_IS_FILE_CHOOSER_DIALOG(w)) {
                s->ran = true;
                // Cleared before act runs, because act pumps nested loops and this source ends
                // with the return below. GLib does not dispatch a source again while its callback
                // is running, so act is not entered twice.
                s->m_act = 0;
                s->act(GTK_FILE_CHOOSER(w));
                return G_SOURCE_REMOVE;
            }
        return G_SOURCE_CONTINUE;
    }

    // Takes the first visible dialog that is not a file chooser for the question and gives it the
    // prepared response. Until one shows, it looks again every 50 ms.
    static gboolean confirmTick(gpointer p)
    {
        auto* s = static_cast<DialogScript*>(p);
        for (GtkWidget* w : visibleDialogs())
            if (!GTK_IS_FILE_CHOOSER_DIALOG(w)) {
                s->confirmed = true;
                s->m_confirm = 0;
                gtk_dialog_response(GTK_DIALOG(w), s->confirm);
                return G_SOURCE_REMOVE;
            }
        return G_SOURCE_CONTINUE;
    }

    static gboolean watchdog(gpointer p)
    {
        auto* s = static_cast<DialogScript*>(p);
        s->timedOut = true;
        s->m_watchdog = 0;
        for (GtkWidget* w : visibleDialogs())
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
    }
};

// Gives "" while the chooser has no folder yet, which the tests use to wait until it has settled.
// GTK hands out a new string that the caller must free.
std::string currentFolder(GtkFileChooser* c)
{
    std::string folder;
    if (gchar* f = gtk_file_chooser_get_current_folder(c)) {
        folder = f;
        g_free(f);
    }
    return folder;
}

// The file or folder selected in the chooser; "" for none.
std::string selectedFile(GtkFileChooser* c)
{
    std::string file;
    if (gchar* f = gtk_file_chooser_get_filename(c)) {
        file = f;
        g_free(f);
    }
    return file;
}

// The first widget of the type under w, depth first.
GtkWidget* findWidget(GtkWidget* w, GType type)
{
    // The widget itself counts as a match, and nullptr comes back when there is none. The search
    // goes by the children a container reports, which leaves out its internal ones.
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type))
        return w;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* l = children; l && !found; l = l->next)
            found = findWidget(GTK_WIDGET(l->data), type);
        g_list_free(children);
    }
    return found;
}

// Asks the chooser's present filter whether a file of this name would be listed. The file need not
// exist, as the folder is put in front just to make a full path; without a filter everything is
// listed.
bool shows(GtkFileChooser* c, const char* name)
{
    GtkFileFilter* f = gtk_file_chooser_get_filter(c);
    if (!f)
        return true;
    GtkFileFilterInfo info{};
    // Tells the filter which fields are filled in. A rule that needs another one, such as the MIME
    // type, would not match.
    info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
    std::string path = std::string("/tmp/") + name;
    info.filename = path.c_str();
    info.display_name = name;
    return gtk_file_filter_filter(f, &info);
}

TEST(FileDialogs, FiltersChoicesAndCancel)
{
    NEED_DISPLAY();
    // Both groups name the same pattern, and the extension must come back once.
    EXPECT_EQ(AllowedExtensions("Text Files (*.txt)|Patch Script Files (*.txt)"), (qv::vector<std::string>{"txt"}));
    EXPECT_EQ(AllowedExtensions("Zodover Native Files (*.X7A;*.X7U)"), (qv::vector<std::string>{"X7A", "X7U"}));
    EXPECT_TRUE(AllowedExtensions("").empty());
    EXPECT_TRUE(AllowedExtensions("All files|").empty());

    testsupport::TempDir dir;
    for (const char* n : {"a.x7u", "b.X7A", "c.wav"})
        dir.write(n, "x");
    DialogScript s;
    s.act = [&](GtkFileChooser* c) {
        // The filter is written with X7U in capitals and the file ends in x7u: letter case must
        // not matter.
        EXPECT_TRUE(shows(c, "a.x7u"));
        EXPECT_TRUE(shows(c, "b.X7A"));
        EXPECT_FALSE(shows(c, "c.wav"));
        pt::screenshot(GTK_WIDGET(c), "open-dialog");
        EXPECT_TRUE(DialogScript::answer(c, GTK_RESPONSE_CANCEL));
    };
    s.arm();
    EXPECT_TRUE(Mac_PromptFilesOpen(nullptr, "Open Files", dir.path().string(), "Zodover Native Files (*.X7A;*.X7U)")
                    .empty());
    EXPECT_TRUE(s.ran);
    EXPECT_FALSE(s.timedOut);

    s.act = [&](GtkFileChooser* c) {
        // "All files" names no pattern, so the chooser must list the file that the filter before
        // kept out.
        EXPECT_TRUE(shows(c, "c.wav"));
        EXPECT_TRUE(DialogScript::answer(c, GTK_RESPONSE_CANCEL));
    };
    s.arm();
    EXPECT_EQ(Mac_PromptFileOpen(nullptr, "Open", dir.path().string(), "All files"), "");
    EXPECT_TRUE(s.ran);
    EXPECT_FALSE(s.timedOut);
}

TEST(FileDialogs, ThreeFilesInChooserOrder)
{
    NEED_DISPLAY();
    testsupport::TempDir dir;
    // Created out of order, so that the order a, b, c expected below cannot come from the order of
    // creation.
    for (const char* n : {"c.wav", "a.x7u", "b.X7A"})
        dir.write(n, "x");
    DialogScript s;
    // The user selects the three files of the list: they come back in the
    // chooser's order.
    std::vector<std::string> chosen;
    s.act = [&](GtkFileChooser* c) {
        GtkWidget* list = findWidget(GTK_WIDGET(c), GTK_TYPE_TREE_VIEW);
        // An assertion that fails in here leaves the lambda, not the test. The chooser then stays
        // open until the watchdog cancels it, and timedOut is reported as well.
        ASSERT_TRUE(list != nullptr);
        GtkTreeModel* model = nullptr;
        // The chooser fills its list in the background; selecting before all three rows are there
        // would select fewer files.
        EXPECT_TRUE(pt::pumpUntil(
            [&] {
                model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
                return model && gtk_tree_model_iter_n_children(model, nullptr) == 3;
            },
            10s));
        gtk_widget_grab_focus(list);
        gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)));
        // Read before the answer, while the chooser is certain to exist. The list and each name in
        // it are copies, so both are freed.
        GSList* names = gtk_file_chooser_get_filenames(c);
        for (GSList* l = names; l; l = l->next)
            chosen.push_back(static_cast<char*>(l->data));
        g_slist_free_full(names, g_free);
        EXPECT_TRUE(DialogScript::answer(c, GTK_RESPONSE_ACCEPT));
    };
    s.arm();
    const auto files = Mac_PromptFilesOpen(nullptr, "Open Files", dir.path().string(), "");
    EXPECT_TRUE(s.ran);
    EXPECT_FALSE(s.timedOut);
    EXPECT_EQ(chosen, (std::vector<std::string>{dir.file("a.x7u"), dir.file("b.X7A"), dir.file("c.wav")}));
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.end()), chosen);
}

// A window opens the chooser, and the user works it with the keys alone:
// Ctrl+L, the folder typed, Return; a click on a file, Ctrl+A, Return. The chooser takes the
// keyboard focus as it shows and the window has it back once it ends, with
// no window manager there to hand it over.
TEST(FileDialogs, TheChooserTakesTheKeyboardAndGivesItBack)
{
    NEED_DISPLAY();
    testsupport::TempDir dir;
    for (const char* n : {"a.wav", "b.wav", "c.wav"})
        dir.write(n, "x");
    GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(parent), 400, 300);
    gtk_widget_show(parent);
    const auto active = [](GtkWidget* w) { return gtk_window_is_active(GTK_WINDOW(w)) != FALSE; };
    // The window must have the keyboard to begin with, or getting it back at the end would prove
    // nothing.
    ASSERT_TRUE(pt::focusUntilActive(parent, [&] { return active(parent); }));

    DialogScript s;
    // The steps leave their results here and the checks follow once the prompt has returned, so
    // that a step that fails does not leave the chooser open.
    bool focused = false, folderTyped = false, listClicked = false, allSelected = false,
         returned = false;
    s.act = [&](GtkFileChooser* c) {
        GtkWidget* chooser = GTK_WIDGET(c);
        focused = pt::pumpUntil([&] { return active(chooser); }, testsupport::kEventLimit);
        const std::string folder = dir.path().string();
        pt::xdotool({"key", "ctrl+l"});
        pt::xdotool({"type", "--delay", "20", folder + "/"});
        pt::xdotool({"key", "Return"});
        folderTyped = pt::pumpUntil([&] { return currentFolder(c) == folder; }, 10s);
        GtkWidget* list = findWidget(chooser, GTK_TYPE_TREE_VIEW);
        pt::pumpUntil(
            [&] {
                // A missing list is let through: this wait runs out, listClicked stays false and
                // the test fails with its own message.
                GtkTreeModel* model = list ? gtk_tree_view_get_model(GTK_TREE_VIEW(list)) : nullptr;
                return model && gtk_tree_model_iter_n_children(model, nullptr) == 3;
            },
            10s);
        // A click on the first file, as the typed folder leaves the
        // keyboard in the location field.
        listClicked = list && pt::clickFirstRow(GTK_TREE_VIEW(list));
        pt::xdotool({"key", "ctrl+a"});
        allSelected = pt::pumpUntil(
            [&] {
                GSList* names = gtk_file_chooser_get_filenames(c);
                const guint n = g_slist_length(names);
                g_slist_free_full(names, g_free);
                return n == 3;
            },
            5s);
        // The pointer off the window, which would otherwise make it active
        // again without the focus given back.
        int px = 0, py = 0;
        gdk_window_get_origin(gtk_widget_get_window(parent), &px, &py);
        // A point 100 pixels right of and below the window's bottom right corner: for a window 400
        // by 300 at the origin of the screen that is (500, 400).
        pt::xdotool({"mousemove", std::to_string(px + gtk_widget_get_allocated_width(parent) + 100),
                     std::to_string(py + gtk_widget_get_allocated_height(parent) + 100)});
        bool answered = false;
        // The test listens for the response itself instead of using answer(), as the Return key
        // has to cause it.
        const gulong id = g_signal_connect(
            c, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer p) { *static_cast<bool*>(p) = true; }), &answered);
        pt::xdotool({"key", "Return"});
        returned = pt::pumpUntil([&] { return answered; }, 10s);
        g_signal_handler_disconnect(c, id);
        // Ends the prompt when the key did not, without waiting for the watchdog. The variable
        // returned stays false, so the test still fails.
        if (!returned)
            DialogScript::answer(c, GTK_RESPONSE_ACCEPT);
    };
    s.arm();
    const auto files = Mac_PromptFilesOpen(WindowIdOf(parent), "Import", dir.path().string(), "");
    EXPECT_TRUE(s.ran);
    EXPECT_FALSE(s.timedOut);
    EXPECT_TRUE(focused) << "the chooser showed without the keyboard focus";
    EXPECT_TRUE(folderTyped) << "the typed folder was not opened";
    EXPECT_TRUE(listClicked) << "a click on the file list did not take the keyboard";
    EXPECT_TRUE(allSelected) << "Ctrl+A did not select the three files";
    EXPECT_TRUE(returned) << "Return did not open the files";
    EXPECT_EQ(files.size(), 3u);
    EXPECT_TRUE(pt::pumpUntil([&] { return active(parent); }, testsupport::kEventLimit))
        << "the window did not get the keyboard focus back";
    gtk_widget_destroy(parent);
}

TEST(FileDialogs, FolderPrompt)
{
    NEED_DISPLAY();
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    DialogScript s;
    bool message = false, button = false;
    s.act = [&](GtkFileChooser* c) {
        EXPECT_TRUE(gtk_file_chooser_get_action(c) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(c)), "");
        // A std::function because the walk calls itself, and a lambda held in an auto variable
        // cannot name itself.
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
            if (GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "Choose the export folder")
                message = true;
            // A button that shows just an icon has no label and gives null, which must not reach
            // std::string.
            if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w))
                && std::string(gtk_button_get_label(GTK_BUTTON(w))) == "Select Folder")
                button = true;
            if (GTK_IS_CONTAINER(w)) {
                GList* children = gtk_container_get_children(GTK_CONTAINER(w));
                for (GList* l = children; l; l = l->next)
                    walk(GTK_WIDGET(l->data));
                g_list_free(children);
            }
        };
        walk(GTK_WIDGET(c));
        pt::screenshot(GTK_WIDGET(c), "folder-dialog");
        EXPECT_TRUE(DialogScript::answer(c, GTK_RESPONSE_CANCEL));
    };
    s.arm();
    EXPECT_EQ(Mac_PromptDir(nullptr, "Choose the export folder", dir.path().string()), "");
    EXPECT_TRUE(s.ran);
    EXPECT_FALSE(s.timedOut);
    EXPECT_TRUE(message);
    EXPECT_TRUE(button);

    // Choosing a folder the dialog shows. The chooser lists the folder
    // asynchronously and selects the name once the listing holds it: the
    // answer waits for the selection.
    s.act = [&](GtkFileChooser* c) {
        EXPECT_TRUE(pt::pumpUntil([&] { return currentFolder(c) != ""; }, 10s));
        EXPECT_TRUE(gtk_file_chooser_select_filename(c, dir.file("sub").c_str()));
        EXPECT_TRUE(pt::pumpUntil([&] { return selectedFile(c) == dir.file("sub"); }, 10s)) << selectedFile(c);
        EXPECT_TRUE(DialogScript::answer(c, GTK_RESPONSE_ACCEPT));
    };
    s.arm();
    EXPECT_EQ(Mac_PromptDir(nullptr, "Choose the export folder", dir.path().string()), dir.file("sub"));
    EXPECT_FALSE(s.timedOut);
}

TEST(FileDialogs, SaveStartFolderAndName)
{
    NEED_DISPLAY();
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    struct SaveCase
    {
        std::string path;
        std::string folder;
        std::string name;
    };
    const std::string base = dir.path().string();
    // A folder that exists is where the chooser starts, with no name proposed. A path to a file
    // not there yet is split into its folder and its name, and the third case expects the same
    // split when the path is written with backslashes.
    const SaveCase cases[] = {
        {dir.file("sub"), dir.file("sub"), ""},
        {dir.file("sub/new.txt"), dir.file("sub"), "new.txt"},
        {base + "\\sub\\new.txt", dir.file("sub"), "new.txt"},
    };
    for (const SaveCase& c : cases) {
        DialogScript s;
        std::string folder, name;
        s.act = [&](GtkFileChooser* ch) {
            // The chooser takes its start folder asynchronously; a Save before
            // then is ignored.
            EXPECT_TRUE(pt::pumpUntil([&] { return currentFolder(ch) != ""; }, 10s));
            // What the prompt prepared is read before the name is replaced further down.
            if (gchar* f = gtk_file_chooser_get_current_folder(ch)) {
                folder = f;
                g_free(f);
            }
            if (gchar* n = gtk_file_chooser_get_current_name(ch)) {
                name = n;
                g_free(n);
            }
            EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(ch));
            if (!name.empty())
                pt::screenshot(GTK_WIDGET(ch), "save-dialog");
            // A name none of the paths contains: a result ending in saved.txt shows that the
            // answer comes from the chooser and not from the path handed in.
            gtk_file_chooser_set_current_name(ch, "saved.txt");
            EXPECT_TRUE(DialogScript::answer(ch, GTK_RESPONSE_ACCEPT));
        };
        s.arm();
        const std::string result = Mac_PromptFileSave(nullptr, "Save", c.path, "Text (*.txt)");
        EXPECT_FALSE(s.timedOut) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(result, c.folder + "/saved.txt") << c.path;
    }

    // Saving over an existing file asks first.
    const std::string existing = dir.write("sub/old.txt", "old");
    DialogScript s;
    // Set before arm(), which starts the timer for the message box just when a response is given.
    s.confirm = GTK_RESPONSE_ACCEPT;
    s.act = [&](GtkFileChooser* ch) {
        EXPECT_TRUE(pt::pumpUntil([&] { return currentFolder(ch) != ""; }, 10s));
        // The accept brings up the overwrite question, which confirmTick answers while answer() is
        // still waiting for the chooser.
        EXPECT_TRUE(DialogScript::answer(ch, GTK_RESPONSE_ACCEPT));
    };
    s.arm();
    EXPECT_EQ(Mac_PromptFileSave(nullptr, "Save", existing, "Text (*.txt)"), existing);
    EXPECT_TRUE(s.confirmed);
    EXPECT_FALSE(s.timedOut);
}

TEST(SystemServices, ResourcesClipboardAndColours)
{
    NEED_DISPLAY();
    EXPECT_TRUE(IsIconResource("a.icns"));
    // The ending is compared with its letter case and has to be the last one of the name.
    EXPECT_FALSE(IsIconResource("a.ICNS"));
    EXPECT_FALSE(IsIconResource("a.icns.png"));
    EXPECT_EQ(Mac_GetResourcePath("no-such-resource.png"), "");
    // A resource that is not found loads as an empty buffer.
    EXPECT_TRUE(LoadResourceBuffer("no-such-resource.png").empty());

    // An image on the clipboard is replaced by the text.
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    GtkClipboard* clip = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_image(clip, image);
    // The clipboard keeps a reference of its own, so the one from creating the image is given up
    // here.
    g_object_unref(image);
    EXPECT_TRUE(gtk_clipboard_wait_is_image_available(clip));
    // Characters that take two and three bytes in UTF-8 show that the text survives the trip
    // unchanged.
    const std::string text = "Grüße € ✓";
    CopyToClipboard(text);
    EXPECT_EQ(PasteFromClipboard(), text);
    EXPECT_FALSE(gtk_clipboard_wait_is_image_available(clip));

    const Color accent = AccentColor();
    const Color bright = accent.brighter(1.17);
    const Color menu = SelectedMenuItemColor(true);
    EXPECT_EQ(menu.red(), bright.red());
    EXPECT_EQ(menu.green(), bright.green());
    EXPECT_EQ(menu.blue(), bright.blue());
    // The menu colour takes its channels from the brightened accent but nine tenths of the
    // accent's own alpha. The expected alpha goes through a Color as well, so that both sides are
    // rounded alike.
    EXPECT_EQ(menu.alpha(), Color(0, 0, 0, accent.alphaf() * 0.9f).alpha());
    EXPECT_FALSE(DefaultFontFace().empty());
    EXPECT_FALSE(GetSystemFonts().empty());
    EXPECT_GT(Mac_ScrollerWidth(), 0);
}

TEST(SystemServices, DefaultFaceIsTheRegisteredInterfaceFaceAndFamiliesKeepPangosOrder)
{
    if (!pt::setUp())
        GTEST_SKIP() << "no X display";
    // The face the application made its default (the registered bundled
    // face in the program; an installed family here, so that the bundled
    // bytes stay unregistered for the font tests of this process).
    const std::string oldFace = ui::Font::defaultFace();
    ui::Font::setDefaultFace("DejaVu Sans");
    ASSERT_TRUE(ui::HasFontFamily("DejaVu Sans"));
    EXPECT_EQ(DefaultFontFace(), "DejaVu Sans");
    // An unknown face falls back to the desktop's interface family.
    ui::Font::setDefaultFace("No Such Family Here");
    EXPECT_NE(DefaultFontFace(), "No Such Family Here");
    EXPECT_FALSE(DefaultFontFace().empty());
    ui::Font::setDefaultFace(oldFace);

    // The families as Pango lists them, unsorted; the toolkit's source and
    // clipboard are the desktop's once the platform is installed.
    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &n);
    std::vector<std::string> pango;
    for (int i = 0; i < n; ++i)
        pango.push_back(pango_font_family_get_name(list[i]));
    // The array is the caller's to free; the families in it belong to the font map.
    g_free(list);
    const qv::vector<std::string> fonts = GetSystemFonts();
    EXPECT_EQ(std::vector<std::string>(fonts.begin(), fonts.end()), pango);
    EXPECT_EQ(ui::SystemFontFamilies(), pango);
    // Copied through the toolkit and pasted through the platform, then the other way round, to
    // show that both use one clipboard.
    ui::CopyTextToClipboard("#1A2B3C");
    EXPECT_EQ(PasteFromClipboard(), "#1A2B3C");
    CopyToClipboard("#00FF00");
    EXPECT_EQ(ui::PasteTextFromClipboard(), "#00FF00");
    ui::SetClipboardBackend({});
    ui::SetSystemFontsSource({});
}

TEST(SystemServices, Processes)
{
    testsupport::TempDir dir;
    const std::string out = dir.file("args.txt");
    // Writes each argument in brackets on a line of its own, so the output shows where one ends
    // and the next begins. The file to write to comes through the environment, which leaves the
    // argument list to the test.
    const std::string script = dir.write("show-args.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$OUT\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("OUT", out.c_str(), 1);
    setenv("T", dir.path().c_str(), 1);
    // The arguments must arrive as written. If a shell read them, the first would split at the
    // space and create the file pwned in the test's folder, and the second would be replaced by
    // the output of id.
    EXPECT_EQ(RunProcess(script, {"a b; touch $T/pwned", "$(id)"}), 0);
    unsetenv("OUT");
    std::ifstream in(out);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "[a b; touch $T/pwned]\n[$(id)]\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));

    std::vector<std::string> logged;
    // The sink refers to a local variable, so the old one must be put back before the test ends.
    const auto old = setDebugLogSink([&](std::string_view line) { logged.emplace_back(line); });
    // A program that cannot be started does not show in the return value, which is 0 here too; it
    // shows in the three lines logged.
    EXPECT_EQ(RunProcess(dir.file("missing-program"), {}), 0);
    setDebugLogSink(old);
    EXPECT_EQ(logged.size(), 3u);

    // The kernel keeps at most 15 characters of a process name, so the test asks for its own name
    // in the form the system reports.
    std::ifstream comm("/proc/self/comm");
    std::string self;
    std::getline(comm, self);
    EXPECT_TRUE(IsProcessRunning(self));
    EXPECT_FALSE(IsProcessRunning("no-such-name"));
}

} // namespace

namespace {

// A theme colour as a window made for the question reads it.
std::optional<GdkRGBA> freshThemeColor(const char* name)
{
    // A new window has a style context of its own, so the colour comes from the theme in force now
    // and not from one looked up earlier. It need not be shown for that.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkRGBA c;
    const bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(window), name, &c);
    gtk_widget_destroy(window);
    return found ? std::optional<GdkRGBA>(c) : std::nullopt;
}

} // namespace

// The theme's colours are kept, and a change of theme brings the new
// theme's: accent, menu text and the system colour list.
TEST(SystemServices, ThemeColoursFollowAChangeOfTheme)
{
    NEED_DISPLAY();
    GtkSettings* settings = gtk_settings_get_default();
    gchar* old = nullptr;
    g_object_get(settings, "gtk-theme-name", &old, nullptr);
    const std::string oldTheme = old ? old : "";
    // The property comes as a copy that must be freed, after its text has been taken over.
    g_free(old);
    std::vector<Color> accents;
    // The current theme (kept from an earlier lookup, perhaps), then another
    // and back.
    for (const char* theme : {"", "HighContrast", "Adwaita"}) {
        if (*theme)
            g_object_set(settings, "gtk-theme-name", theme, nullptr);
        const std::optional<GdkRGBA> selected = freshThemeColor("theme_selected_bg_color");
        ASSERT_TRUE(selected) << theme;
        EXPECT_EQ(AccentColor(), ui::from_gdk(*selected)) << theme;
        EXPECT_EQ(AccentColor(), AccentColor()) << theme;
        accents.push_back(AccentColor());
        const std::optional<GdkRGBA> fg = freshThemeColor("theme_fg_color");
        ASSERT_TRUE(fg);
        const auto list = SystemColorList();
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front().first, "labelColor");
        EXPECT_EQ(list.front().second, Color(float(fg->red), float(fg->green), float(fg->blue), float(fg->alpha)))
            << theme;
    }
    // The entries are in the order of the loop: 1 is HighContrast, 2 is Adwaita, and 0 is the
    // theme found at the start, which may equal either. If the two did not differ, a colour kept
    // from the old theme could pass the comparisons above.
    EXPECT_NE(accents[1], accents[2]) << "the two themes differ in their accent";
    // The loop ends with Adwaita, so the setting needs putting back just when the test started
    // with another theme.
    if (oldTheme != "Adwaita")
        g_object_set(settings, "gtk-theme-name", oldTheme.empty() ? nullptr : oldTheme.c_str(), nullptr);
}
