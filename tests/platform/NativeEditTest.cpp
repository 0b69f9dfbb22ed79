// Native text fields, the native widget base, the in-place editor and the
// calendar on GTK under Xvfb, driven by synthetic GDK events.
#include "core/CoreApp.h"
#include "platform/NativeControl.h"
#include "platform/NativeMenu.h"
#include "platform/SystemServices.h"
#include "tests/platform/NativeTestSupport.h"
#include "ui/Command.h"
#include "ui/InlineEdit.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/NCalendarCtrl.h"
#include "ui/NEdit.h"
#include "ui/Widget.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body, ahead of the first GTK object the test creates.
#define NEED_DISPLAY()                                                                                                 \
    if (!pt::setUp())                                                                                                  \
    GTEST_SKIP() << "no X display"

namespace {

// For NEdit the native view is the GtkEntry itself, so the result can go straight to GTK_EDITABLE.
// For NTextEdit it is a container; use textViewOf there.
GtkWidget* entryOf(const ui::NWidget& w) { return reinterpret_cast<GtkWidget*>(w.nativeView()); }

// The native view of a multi-line editor is a GtkBin wrapped around the text view. Focus and the
// text buffer belong to the child, not to the wrapper.
GtkWidget* textViewOf(const ui::NTextEdit& w)
{
    return gtk_bin_get_child(GTK_BIN(reinterpret_cast<GtkWidget*>(w.nativeView())));
}

// Keys are sent to the toplevel and reach whichever widget has the focus, so the caller focuses
// the field first. Each char is taken as a whole code point, which holds for ASCII only; the bytes
// of a UTF-8 sequence would become wrong keys.
void typeText(GtkWidget* top, const std::string& ascii)
{
    for (char c : ascii)
        pt::sendKey(top, gdk_unicode_to_keyval(static_cast<guint32>(c)));
}

// A field that records its mouse entry points and may change its rect.
class ProbeEdit : public ui::NEdit
{
public:
    // The log is borrowed, not copied: the vector must outlive the field, so tests declare it
    // before the field or the layout that owns the field.
    ProbeEdit(ui::Window& w, std::vector<std::string>& log) : ui::NEdit("probe", w), log(&log) {}
    void onMouseDown(const MouseEvent& e) override
    {
        // The number logged is the toolkit's, not GDK's: the right button is 3 in GDK and is
        // expected here as 2.
        log->push_back("down " + std::to_string(e.buttons));
        e.handled = true;
    }
    void onMouseDoubleClick(const MouseEvent& e) override
    {
        log->push_back("double " + std::to_string(e.buttons));
        e.handled = true;
    }
    // The rect is changed in place before it is applied. With narrow set, a request for {5, 6,
    // 120, 30} becomes {5, 6, 50, 30}; position and height stay as asked.
    void onSetRect(ui::Rect& r) override
    {
        if (narrow)
            r.width = 50;
    }
    std::vector<std::string>* log;
    bool narrow = false;
};

struct Clipboard
{
    // The wait runs the main loop until the clipboard owner answers. A clipboard without text
    // gives null, which is returned as "", so callers can't tell it from empty text. The returned
    // string belongs to the caller and is freed after the copy.
    static std::string text()
    {
        gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::string r = t ? t : "";
        g_free(t);
        return r;
    }
    static void set(const std::string& s)
    {
        // A length of -1 makes GTK read up to the terminating null.
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), s.c_str(), -1);
        pt::pump(std::chrono::milliseconds(20));
    }
};

} // namespace

// Needs no display: the widget is made without a window, and the check works on file names alone.
TEST(NativeWidget, AcceptedExtensions)
{
    ui::NWidget n;
    n.setDragAcceptsExtensions({"WAV"});
    struct Case
    {
        qv::vector<std::string> files;
        bool accepted;
    };
    // Case is ignored, as x.wav passes for "WAV". One matching file is enough: x.aif with y.Wav is
    // accepted because of the second. An empty list and a name without an extension are refused.
    const Case cases[] = {
        {{"/a/x.WAV"}, true}, {{"/a/x.wav"}, true}, {{"/a/x.aif"}, false}, {{}, false}, {{"/a/x.aif", "/b/y.Wav"}, true},
        {{"/a/noextension"}, false},
    };
    // The message tests for an empty list first because front() on an empty vector is undefined,
    // and one case has no files.
    for (const Case& c : cases)
        EXPECT_EQ(n.dragAcceptsFiles(c.files), c.accepted) << (c.files.empty() ? "" : c.files.front());
    n.setDragAcceptsExtensions({});
    EXPECT_FALSE(n.dragAcceptsFiles({"/a/x.wav"})) << "an empty accepted set takes nothing";
}

TEST(NativeWidget, KeysReachTheWindowUnlessKept)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 120}));
    GtkWidget* top = pt::toplevelOf(w);
    ui::NEdit edit("x", w);
    edit.setRect({10, 10, 200, 24});
    // sendKey addresses the toplevel, so the field must hold the focus for the key to pass through
    // it.
    gtk_widget_grab_focus(entryOf(edit));
    pt::pump(std::chrono::milliseconds(20));

    w.log.clear();
    pt::sendKey(top, GDK_KEY_Return);
    EXPECT_EQ(w.log, (std::vector<std::string>{"key 0x1000005 1"})) << "Return is offered as Enter";
    // The same key is sent again with only this flag changed, so the empty log that follows is due
    // to the flag alone.
    edit.setFlags(ui::NWidget::KeepsReturn);
    w.log.clear();
    pt::sendKey(top, GDK_KEY_Return);
    EXPECT_TRUE(w.log.empty()) << "kept by the control, never the window's";
    EXPECT_EQ(edit.text(), "x") << "a field never ends or changes on Return";

    // The same routing straight through the entry point: letters upper-cased.
    w.log.clear();
    // 'a' is 0x61 and arrives as 0x41, the code of 'A'. The result is false although the window
    // saw the key: being offered a key is not the same as consuming it.
    EXPECT_FALSE(ui::NWidget_onKeyDown(&edit, 'a'));
    EXPECT_EQ(w.log, (std::vector<std::string>{"key 0x41 1"}));
    w.log.clear();
    ui::NWidget headless;
    EXPECT_FALSE(ui::NWidget_onKeyDown(&headless, 'a')) << "a widget in no window passes keys nowhere";
    EXPECT_TRUE(w.log.empty());
}

TEST(NativeWidget, PressesGoToTheToolkitFirst)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 120}));
    std::vector<std::string> log;
    ProbeEdit edit(w, log);
    edit.setRect({10, 10, 200, 24});
    pt::pump(std::chrono::milliseconds(50));
    GtkWidget* entry = entryOf(edit);
    // Event times are set by hand in milliseconds, so what counts as a double click does not
    // depend on how fast the test runs.
    guint32 t = 1000;
    // A left double click: the second press is the toolkit's double click.
    pt::pressOn(entry, 1, 20, 15, t);
    pt::pressOn(entry, 1, 20, 15, t + 50);
    // GDK announces a double click as an extra event after the second plain press, with the same
    // time. Three events go in and two entries come out, so the second plain press must not show
    // up as another "down 1".
    pt::pressOn(entry, 1, 20, 15, t + 50, 0, GDK_2BUTTON_PRESS);
    EXPECT_EQ(log, (std::vector<std::string>{"down 1", "double 1"}));
    log.clear();
    // Five seconds on, the next press is too late to join the previous click.
    t += 5000;
    pt::pressOn(entry, 3, 20, 15, t);
    pt::pressOn(entry, 3, 20, 15, t + 50);
    EXPECT_EQ(log, (std::vector<std::string>{"down 2", "down 2"})) << "a right double click is two presses";
    log.clear();
    t += 5000;
    pt::pressOn(entry, 1, 20, 15, t, GDK_CONTROL_MASK);
    EXPECT_EQ(log, (std::vector<std::string>{"down 1"})) << "Control with the left button is the left button";
}

TEST(NativeWidget, VisibilityThroughTheLayoutAndRects)
{
    NEED_DISPLAY();
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 200}));
    std::vector<std::string> log;
    // The layout owns its controls and goes before the window.
    auto layout = std::make_unique<ui::VLayout>(w);
    // The layout owns the fields and addItem hands back the pointer it was given, so these
    // references stay valid as long as the layout does.
    ProbeEdit& first = *layout->addItem(new ProbeEdit(w, log));
    ProbeEdit& second = *layout->addItem(new ProbeEdit(w, log));
    layout->resize({300, 200}, true);
    // The second field's place while both are shown is the baseline: it must stay the same after
    // showNWidget(false) and shrink after setVisible(false).
    const float y = second.rect().y;
    ASSERT_GT(y, 0);
    first.showNWidget(false);
    EXPECT_FALSE(gtk_widget_get_visible(entryOf(first)));
    EXPECT_EQ(second.rect().y, y) << "showNWidget only hides";
    first.showNWidget(true);
    first.setVisible(false);
    EXPECT_FALSE(gtk_widget_get_visible(entryOf(first)));
    EXPECT_LT(second.rect().y, y) << "setVisible reflows the layout";

    // Switched on only now, so the layout steps above worked with unaltered rects.
    second.narrow = true;
    second.setRect({5, 6, 120, 30});
    EXPECT_EQ(second.rect().width, 50);
    gint rw = 0, rh = 0;
    // Asks GTK for the size it was given, so the check covers the native widget as well as the
    // rect stored in the control.
    gtk_widget_get_size_request(entryOf(second), &rw, &rh);
    EXPECT_EQ(rw, 50) << "the rect changed by onSetRect is applied";
    EXPECT_EQ(rh, 30);
}

// Each new control re-allocates the window's controls area. The window is
// laid out at its own size only, never at the paint view's passing size of
// the re-allocation (which shrank every control, and ended an in-place
// editor over a list, until the next allocation grew them back).
TEST(NativeWidget, TheWindowIsLaidOutAtItsOwnSizeOnly)
{
    NEED_DISPLAY();
    // Records each size the window is laid out at, in order, so that a passing wrong size is
    // caught even when the final one is right.
    struct SizeLog : ui::Window
    {
        void onResize(ui::Size s) override { sizes.push_back(s); }
        std::vector<ui::Size> sizes;
    } w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 200}));
    // The size arrives through the event loop. The assertion after it makes sure that the
    // comparisons below start from 300 x 200.
    pt::pumpUntil([&] { return w.clientSize() == ui::Size{300, 200}; }, std::chrono::seconds(2));
    ASSERT_EQ(w.clientSize(), (ui::Size{300, 200}));
    // Drops the sizes logged while the window was being shown; from here on only the new controls
    // can cause entries.
    w.sizes.clear();

    ui::NEdit field("field", w);
    field.setRect({10, 100, 200, 24});
    // There is no delete for this pointer: once ended, the editor is deleted by a task in the
    // queue.
    auto* editor = new InlineEdit(w, {10, 10, 150, 22}, "name", true, -1);
    pt::pump(std::chrono::milliseconds(300));
    // No layout at all is fine too: the loop then checks nothing. What must not appear is an entry
    // of another size.
    for (const ui::Size& s : w.sizes)
        EXPECT_EQ(s, (ui::Size{300, 200})) << "laid out at " << s.width << " x " << s.height;
    EXPECT_EQ(w.clientSize(), (ui::Size{300, 200}));

    // A new size of the window still reaches the layout.
    gtk_window_resize(GTK_WINDOW(pt::toplevelOf(w)), 320, 210);
    EXPECT_TRUE(pt::pumpUntil([&] { return w.clientSize() == ui::Size{320, 210}; }, std::chrono::seconds(3)));
    ASSERT_FALSE(w.sizes.empty());
    EXPECT_EQ(w.sizes.back(), (ui::Size{320, 210}));
    // The editor has to be ended and its queued deletion run while the window still exists.
    editor->dismiss(false);
    CoreApp::runPendingTasks();
}

TEST(NativeEdit, MaximumLengthAndTextChanged)
{
    NEED_DISPLAY();
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 120}));
    GtkWidget* top = pt::toplevelOf(w);
    ui::NEdit edit("", w);
    edit.setRect({10, 10, 200, 24});
    std::vector<std::string> changes;
    edit.textChanged.connect([&](const std::string& t) { changes.push_back(t); });
    edit.setMaxLength(3);
    gtk_widget_grab_focus(entryOf(edit));
    // Typing may report once per key, so only the last report is compared, not the number of
    // reports.
    typeText(top, "abcd");
    EXPECT_EQ(edit.text(), "abc");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "abc") << "the fourth character is cut and the three are reported";

    changes.clear();
    // The limit counts characters, not bytes. Each of these four letters takes two bytes in UTF-8,
    // so a cut after three bytes would split the second one; the right cut keeps three letters, or
    // six bytes.
    edit.setText("äöüß");
    EXPECT_EQ(edit.text(), "äöü") << "cut at character boundaries";
    // A single entry shows that the uncut text is never reported on its way to the cut one.
    EXPECT_EQ(changes, (std::vector<std::string>{"äöü"}));
    changes.clear();
    edit.setText("äöü");
    EXPECT_EQ(changes, (std::vector<std::string>{"äöü"})) << "the same text is reported too, once";
    changes.clear();
    edit.setText("12345");
    EXPECT_EQ(edit.text(), "123");
    EXPECT_EQ(changes, (std::vector<std::string>{"123"}));

    // Zero lifts the limit. The text has 7 characters in 11 bytes, so the selection {0, 7} shows
    // both that nothing was cut and that positions count characters.
    edit.setMaxLength(0);
    edit.setText("Ünïcödé");
    edit.selectAll();
    EXPECT_EQ(edit.native()->selection(), (std::pair<int, int>{0, 7}));
}

TEST(NativeEdit, CommandKeysAreOfferedToTheToolkit)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 120}));
    GtkWidget* top = pt::toplevelOf(w);
    ui::NEdit edit("text", w);
    edit.setRect({10, 10, 200, 24});
    gtk_widget_grab_focus(entryOf(edit));
    struct Case
    {
        guint keyval;
        const char* logged;
    };
    // The keypad's Enter gives the same code as Return, and F1 to F12 run on without a gap: 0x30 +
    // 11 = 0x3B.
    const Case cases[] = {
        {GDK_KEY_Escape, "key 0x1000000 1"},    {GDK_KEY_Up, "key 0x1000013 1"},
        {GDK_KEY_Down, "key 0x1000015 1"},      {GDK_KEY_Page_Up, "key 0x1000016 1"},
        {GDK_KEY_Page_Down, "key 0x1000017 1"}, {GDK_KEY_Delete, "key 0x1000007 1"},
        {GDK_KEY_F1, "key 0x1000030 1"},        {GDK_KEY_F12, "key 0x100003B 1"},
        {GDK_KEY_KP_Enter, "key 0x1000005 1"},
    };
    for (const Case& c : cases) {
        // The focus is taken again for each key because the one before may have moved it out of
        // the field.
        gtk_widget_grab_focus(entryOf(edit));
        w.log.clear();
        pt::sendKey(top, c.keyval);
        ASSERT_FALSE(w.log.empty()) << c.logged;
        // Only the first entry is compared; a key may lead to more.
        EXPECT_EQ(w.log.front(), c.logged);
    }
    for (guint tab : {GDK_KEY_Tab, GDK_KEY_ISO_Left_Tab}) {
        gtk_widget_grab_focus(entryOf(edit));
        w.log.clear();
        // GDK delivers Shift+Tab as a key value of its own, ISO_Left_Tab, with the Shift state
        // set.
        pt::sendKey(top, tab, tab == GDK_KEY_ISO_Left_Tab ? GDK_SHIFT_MASK : 0);
        ASSERT_FALSE(w.log.empty());
        EXPECT_EQ(w.log.front(), tab == GDK_KEY_Tab ? "key 0x1000001 1" : "key 0x1000002 1");
    }
    gtk_widget_grab_focus(entryOf(edit));
    // Work queued by the focus change runs before the caret is placed, so that it cannot change
    // the selection afterwards.
    CoreApp::runPendingTasks();
    edit.setText("text"); // the Delete above deleted a character
    // -1 puts the caret after the last character, at 4. Left moves it to 3, and BackSpace then
    // removes the "x", leaving "tet".
    gtk_editable_set_position(GTK_EDITABLE(entryOf(edit)), -1);
    w.log.clear();
    pt::sendKey(top, GDK_KEY_Left);
    EXPECT_EQ(edit.native()->selection(), (std::pair<int, int>{3, 3}));
    pt::sendKey(top, GDK_KEY_BackSpace);
    EXPECT_TRUE(w.log.empty()) << "editing keys are the field's";
    EXPECT_EQ(edit.text(), "tet");
}

TEST(NativeEdit, FocusSelectionReadOnlyAndPasswordMode)
{
    NEED_DISPLAY();
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 160}));
    ui::NEdit plain("plain", w), readOnly("read only", w), noSelect("no select", w);
    plain.setRect({10, 10, 200, 24});
    readOnly.setRect({10, 40, 200, 24});
    noSelect.setRect({10, 70, 200, 24});
    readOnly.setReadOnly(true);
    noSelect.setFlags(ui::NWidget::NoSelectAll);
    // Focuses each field in turn and runs the pending tasks every time, so whatever a field does
    // on gaining the focus is done before the next one takes it.
    for (ui::NEdit* e : {&plain, &readOnly, &noSelect}) {
        gtk_widget_grab_focus(entryOf(*e));
        CoreApp::runPendingTasks();
    }
    // Equal ends mean that nothing is selected, wherever the caret stands.
    EXPECT_EQ(readOnly.native()->selection().first, readOnly.native()->selection().second);
    EXPECT_EQ(noSelect.native()->selection().first, noSelect.native()->selection().second);
    gtk_widget_grab_focus(entryOf(plain));
    CoreApp::runPendingTasks();
    EXPECT_EQ(plain.native()->selection(), (std::pair<int, int>{0, 5})) << "only onSetFocus selects";

    // Going into password mode and back must lose neither the text nor the read-only state.
    readOnly.setPasswordMode(true);
    EXPECT_TRUE(readOnly.isPasswordMode());
    readOnly.setPasswordMode(false);
    EXPECT_EQ(readOnly.text(), "read only");
    EXPECT_TRUE(readOnly.isReadOnly());
}

TEST(NativeEdit, FieldKeysComeBeforeTheMenus)
{
    NEED_DISPLAY();
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 120}));
    GtkWidget* top = pt::toplevelOf(w);
    ui::InstallMenuBackend();
    // The remembered menu structure outlives a single test, so it is dropped before this bar is
    // attached and again at the end while the bar still exists.
    ui::ForgetMenuBarStructure();
    ui::Menu bar;
    ui::Command* copy = bar.addMenu("&Edit")->addCommand("&Copy", "Ctrl+C");
    int triggered = 0;
    // Disconnects on leaving the scope, before the counter it refers to is gone.
    qv::scoped_connection conn = copy->triggered.connect([&] { ++triggered; });
    ASSERT_TRUE(w.d_func()->native->attachMenuBar(bar));
    ui::NEdit edit("copy me", w), secret("hidden", w);
    edit.setRect({10, 10, 200, 24});
    secret.setRect({10, 40, 200, 24});
    secret.setPasswordMode(true);
    pt::pump(std::chrono::milliseconds(50));

    // A known text goes in first, so finding "copy me" later proves that the copy took place.
    Clipboard::set("before");
    gtk_widget_grab_focus(entryOf(edit));
    CoreApp::runPendingTasks();
    // Clears the selection made on focus; otherwise the check after Ctrl+A would pass even if that
    // key did nothing.
    gtk_editable_select_region(GTK_EDITABLE(entryOf(edit)), 0, 0);
    pt::sendKey(top, GDK_KEY_a, GDK_CONTROL_MASK);
    EXPECT_EQ(edit.native()->selection(), (std::pair<int, int>{0, 7}));
    pt::sendKey(top, GDK_KEY_c, GDK_CONTROL_MASK);
    CoreApp::processTasks();
    EXPECT_EQ(Clipboard::text(), "copy me");
    EXPECT_EQ(triggered, 0) << "the field's copy, not the menu's";

    // A password field never puts its text on the clipboard.
    Clipboard::set("before");
    gtk_widget_grab_focus(entryOf(secret));
    pt::sendKey(top, GDK_KEY_a, GDK_CONTROL_MASK);
    pt::sendKey(top, GDK_KEY_c, GDK_CONTROL_MASK);
    // Cut is tried as well because it could do harm twice: fill the clipboard and empty the field.
    // Both are checked below.
    pt::sendKey(top, GDK_KEY_x, GDK_CONTROL_MASK);
    CoreApp::processTasks();
    EXPECT_EQ(Clipboard::text(), "before");
    EXPECT_EQ(secret.text(), "hidden");
    EXPECT_EQ(triggered, 0);

    ui::ForgetMenuBarStructure();
}

TEST(NativeTextEdit, KeepsTabAndReturnAndReportsOnce)
{
    NEED_DISPLAY();
    pt::RecordingWindow w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 160}));
    GtkWidget* top = pt::toplevelOf(w);
    ui::NTextEdit text(w);
    text.setRect({10, 10, 250, 100});
    // The line height is truncated to whole pixels before it is multiplied. At a scale of 1.25, 22
    // becomes 27.5, then 27, and four lines make 108, not 110.
    EXPECT_EQ(text.defaultHeight(), 4 * static_cast<int>(22 * text.scaleUIX()));
    // The mask leaves just these two flags to compare, so both must be set while others may be
    // too.
    EXPECT_EQ(text.flags() & (ui::NWidget::KeepsTabUpDown | ui::NWidget::KeepsReturn),
              ui::NWidget::KeepsTabUpDown | ui::NWidget::KeepsReturn);
    std::vector<std::string> changes;
    text.textChanged.connect([&](const std::string& t) { changes.push_back(t); });
    text.setText("a");
    EXPECT_EQ(changes, (std::vector<std::string>{"a"}));
    gtk_widget_grab_focus(textViewOf(text));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(textViewOf(text)));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    // With the caret at the end, Tab and Return land behind the "a"; elsewhere the expected
    // "a\t\n" would not come out.
    gtk_text_buffer_place_cursor(buffer, &end);
    w.log.clear();
    pt::sendKey(top, GDK_KEY_Tab);
    pt::sendKey(top, GDK_KEY_Return);
    EXPECT_EQ(text.text(), "a\t\n");
    EXPECT_TRUE(w.log.empty()) << "Tab and Return stay in the editor";
    text.setFocused();
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(top)), textViewOf(text)) << "a scrolled editor focuses its text view";
}

TEST(InlineEditor, CommitCancelAndFocusBack)
{
    NEED_DISPLAY();
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 300, 160}));
    GtkWidget* top = pt::toplevelOf(w);
    ui::NEdit before("before", w);
    before.setRect({10, 100, 200, 24});
    before.setFocused();
    pt::pump(std::chrono::milliseconds(20));
    // Counted with the plain field alive and no editor yet. Each editor must bring the count back
    // to exactly this number once its deletion has run.
    const int live = LeakDetector<ui::NWidget>::counter.load();

    // One entry per ended editor: a text means committed, an empty optional means cancelled.
    std::vector<std::optional<std::string>> results;
    // The pointer returned is not owned. It is good until the task queue runs after the editor has
    // ended, and must not be used after that.
    auto open = [&](bool selectAll, int maxLength) {
        auto* e = new InlineEdit(w, {10, 10, 150, 22}, "name", selectAll, maxLength);
        e->editFinished.connect([&](const std::optional<std::string>& r) { results.push_back(r); });
        return e;
    };
    InlineEdit* e = open(false, -1);
    EXPECT_TRUE(e->isFocused());
    EXPECT_EQ(e->native()->selection(), (std::pair<int, int>{4, 4})) << "caret after the text";
    typeText(top, "d");
    pt::sendKey(top, GDK_KEY_Return);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::optional<std::string>("named"));
    EXPECT_TRUE(before.isFocused()) << "the focus goes back";
    // Still valid here, as the deletion is only queued; this call has to come before the tasks
    // run.
    e->dismiss(true);
    EXPECT_EQ(results.size(), 1u) << "ending twice is harmless";
    CoreApp::runPendingTasks();
    EXPECT_EQ(LeakDetector<ui::NWidget>::counter.load(), live) << "deleted from the task queue";

    // With "name" selected, the first letter typed replaces it, so all eight characters allowed
    // come from the typing and "ij" is dropped.
    e = open(true, 8);
    EXPECT_EQ(e->native()->selection(), (std::pair<int, int>{0, 4}));
    typeText(top, "abcdefghij");
    EXPECT_EQ(e->text(), "abcdefgh");
    pt::sendKey(top, GDK_KEY_Escape);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].has_value());
    CoreApp::runPendingTasks();

    // Copy and paste work in the editor despite menu shortcuts.
    ui::InstallMenuBackend();
    ui::ForgetMenuBarStructure();
    ui::Menu bar;
    ui::Command* paste = bar.addMenu("&Edit")->addCommand("&Paste", "Ctrl+V");
    bar.addMenu("&Edit2")->addCommand("&Copy", "Ctrl+C");
    int triggered = 0;
    // Only the menu's paste is counted. If the menu took Ctrl+C instead of the field, it would
    // show in the pasted text.
    qv::scoped_connection conn = paste->triggered.connect([&] { ++triggered; });
    ASSERT_TRUE(w.d_func()->native->attachMenuBar(bar));
    e = open(true, -1);
    pt::sendKey(top, GDK_KEY_c, GDK_CONTROL_MASK);
    // End drops the selection and puts the caret after "name". Without it the paste would replace
    // the selected text and leave "name" instead of "namename".
    pt::sendKey(top, GDK_KEY_End);
    pt::sendKey(top, GDK_KEY_v, GDK_CONTROL_MASK);
    // Pasting asks the clipboard through the event loop, so the text may arrive only after the key
    // has been handled.
    pt::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(e->text(), "namename");
    EXPECT_EQ(triggered, 0);

    // A click on another control commits.
    gtk_widget_grab_focus(entryOf(before));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2], std::optional<std::string>("namename"));
    CoreApp::runPendingTasks();
    EXPECT_EQ(LeakDetector<ui::NWidget>::counter.load(), live);
    ui::ForgetMenuBarStructure();
}

TEST(Calendar, DatesSetAndPicked)
{
    NEED_DISPLAY();
    ui::Window w;
    ASSERT_TRUE(pt::showAt(w, {40, 40, 320, 260}));
    NCalendarCtrl cal(w);
    cal.setRect({10, 10, static_cast<float>(cal.defaultWidth()), static_cast<float>(cal.defaultHeight())});
    EXPECT_GT(cal.defaultWidth(), 100);
    int changes = 0;
    cal.dateChanged.connect([&] { ++changes; });
    struct Case
    {
        Date in, shown;
    };
    // A month of 13, a day of 0 or a year of 0 gives 1900-01-01. A day past the end of its month
    // runs on into the next: February 31 is 31 - 28 = March 3 in 2023, and 31 - 29 = March 2 in
    // the leap year 2024.
    const Case cases[] = {
        {{2024, 13, 5}, {1900, 1, 1}},  {{2024, 5, 0}, {1900, 1, 1}},  {{0, 5, 5}, {1900, 1, 1}},
        {{2023, 2, 31}, {2023, 3, 3}},  {{2024, 2, 31}, {2024, 3, 2}}, {{2024, 12, 31}, {2024, 12, 31}},
    };
    for (const Case& c : cases) {
        cal.setSelectedDate(c.in);
        EXPECT_EQ(cal.selectedDate(), c.shown) << c.in.year << "-" << c.in.month << "-" << c.in.day;
    }
    EXPECT_EQ(changes, 0) << "the program's dates report nothing";
    pt::pump(std::chrono::milliseconds(100));
    // A click on another day: find the cell of the 10th by trying points.
    cal.setSelectedDate({2024, 5, 15});
    pt::pump(std::chrono::milliseconds(50));
    GtkWidget* gc = reinterpret_cast<GtkWidget*>(cal.nativeView());
    // The day grid is the calendar's tallest child window.
    GdkWindow* grid = nullptr;
    for (GList* c = gdk_window_get_children(gtk_widget_get_window(gc)), *i = c; i; i = i->next) {
        auto* cw = static_cast<GdkWindow*>(i->data);
        gpointer owner = nullptr;
        // GDK keeps the owning widget as a window's user data; comparing it leaves out child
        // windows that belong to another widget.
        gdk_window_get_user_data(cw, &owner);
        if (owner == gc && (!grid || gdk_window_get_height(cw) > gdk_window_get_height(grid)))
            grid = cw;
        if (!i->next)
            g_list_free(c);
    }
    ASSERT_NE(grid, nullptr);
    const int gw = gdk_window_get_width(grid), gh = gdk_window_get_height(grid);
    guint32 t = 100000;
    // Tries points through the middle band of the grid, 40 to 70 percent of its height, and stops
    // at the first click that changes the date. Clicks that report nothing simply move on to the
    // next point.
    for (int y = gh * 40 / 100; y < gh * 70 / 100 && changes == 0; y += 5)
        for (int x = 5; x < gw - 5 && changes == 0; x += 10) {
            // Presses lie a second apart so that no two of them count as a double click.
            pt::sendPress(grid, 1, x, y, t += 1000);
            pt::sendRelease(grid, 1, x, y, t += 10);
        }
    // The search ends after the first click with a report, so a 2 here would mean that one click
    // reported twice, and a 0 that no point hit another day.
    EXPECT_EQ(changes, 1) << "one report per picked day";
    EXPECT_NE(cal.selectedDate(), (Date{2024, 5, 15}));
}
