// The toolkit side of windows on headless native windows: layout, hit tests,
// mouse, focus and keys, commands, idle, the paint cycle, tips, pop-ups,
// dialogs and the widget hooks.
#include "core/CoreApp.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/RecordingPainter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/ui/EventMakers.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Command.h"
#include "ui/Dialog.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/NWidget.h"
#include "ui/PopupWindow.h"
#include "ui/SizerPrivate.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowPrivate.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using testsupport::FakeNativeWindow;
using testsupport::HeadlessWindows;

namespace {

using Log = std::vector<std::string>;

// A widget that logs what reaches it.
class Probe : public ui::Widget
{
public:
    // Several probes share one log, so it shows the order of events across widgets and not just
    // within one.
    Probe(ui::Window& w, Log& log, std::string name) : ui::Widget(w), log(&log), name(std::move(name)) {}

    void onMouseEnter() override { add("enter"); }
    void onMouseLeave() override { add("leave"); }
    void onMouseMove(const MouseEvent& e) override { add("move", e); }
    // Marks the press as taken. The event is const, yet its handled field can be written, and that
    // is how a widget answers the window.
    void onMouseDown(const MouseEvent& e) override
    {
        add("down", e);
        e.handled = true;
    }
    void onMouseUp(const MouseEvent& e) override { add("up", e); }
    void onDragBegin(const MouseEvent& e) override
    {
        add("dragbegin", e);
        // With startsDrag set, the probe claims to have begun a drag of its own, upon which the
        // window gives up the capture and sends no move.
        e.handled = startsDrag;
    }
    void onKeyDown(const KeyEvent& e) override
    {
        add("key");
        // Left unhandled by default, so that a key goes on to the enclosing composites until one
        // with takesKeys stops it.
        e.handled = takesKeys;
    }
    void onSetFocus() override { add("setfocus"); }
    void onKillFocus() override { add("killfocus"); }
    void draw(ui::Painter& p, ui::Rect r) override
    {
        add("draw");
        p.fillRect(r, Color());
    }

    Log* log;
    std::string name;
    bool startsDrag = false;
    bool takesKeys = false;

private:
    void add(const std::string& what) { log->push_back(name + ":" + what); }
    // Logs the coordinates as the widget receives them, which are relative to its own corner and
    // not to the window's.
    void add(const std::string& what, const MouseEvent& e)
    {
        log->push_back(name + ":" + what + " " + std::to_string(e.x) + "," + std::to_string(e.y));
    }
};

// A layout item placed by hand, optionally with a widget of its own (a
// composite, owned) and a scroll offset.
class HandItem : public ui::LayoutItem
{
public:
    explicit HandItem(ui::Widget* w = nullptr) : m_widget(w) {}
    // The composite's widget belongs to the item, so a test must not delete it or put it on the
    // stack.
    ~HandItem() override { delete m_widget; }
    ui::Widget* widget() const override { return m_widget; }
    ui::Point scrollOffset() const override { return offset; }
    ui::Size scrollSize() const override { return scroll; }
    // An item without a widget counts as soon as it is visible itself, even when it has no
    // children. With a widget, either that widget or some leaf below has to be visible.
    bool hasVisibleLeaf() const override { return isVisible() && (!m_widget || m_widget->isVisible() || LayoutItem::hasVisibleLeaf()); }
    // Stores the rect and leaves the children alone, so what a test placed by hand stays there
    // when a layout pass reaches this item.
    void setRect(ui::Rect r) override { m_rect = r; }
    // Hands the child over to the base class and returns it with its own type, so that a test can
    // go on setting it up.
    template <class T>
    T* add(T* child)
    {
        adopt(child);
        return child;
    }
    // The rect is in the same coordinates as the container's, not relative to its corner: a
    // composite at x 100 gets its child at x 120. Within a scrolled item it is a place in the
    // unscrolled contents.
    ui::WidgetItem* addWidget(ui::Widget* w, ui::Rect r)
    {
        auto* item = add(new ui::WidgetItem(w));
        item->setRect(r);
        return item;
    }

    // Added to a point in the view to find the place in the contents: with an offset of 50, y 165
    // in the window is y 215 in the contents.
    ui::Point offset;
    ui::Size scroll;

private:
    ui::Widget* m_widget;
};

using uitest::key;
using uitest::mouse;

// Replaces the input-state readers for the test's lifetime.
class FakeInput
{
public:
    // The keyboard state is copied into its reader and stays fixed, whereas the mouse reader looks
    // at the buttons member at each call. That reader holds this, so the object must not move
    // while it is installed.
    FakeInput(int keys, int buttons)
    {
        InputStateBackend b;
        b.keyboard = [keys] { return keys; };
        b.mouse = [this] { return this->buttons; };
        // The parameter hides the member of the same name, hence the explicit this. It is set
        // before the backend goes in, so no reader can see it uninitialised.
        this->buttons = buttons;
        m_old = SetInputStateBackend(std::move(b));
    }
    // Puts back the backend that was replaced. Nested or successive uses work as long as the last
    // one installed is the first to go.
    ~FakeInput() { SetInputStateBackend(std::move(m_old)); }
    int buttons;

private:
    InputStateBackend m_old;
};

// A window whose root is a box layout holding one hand-placed item.
struct HandWindow
{
    // Declared ahead of the window, so that the fake native windows are in place when it is built
    // and go away only after it.
    HeadlessWindows natives;
    ui::Window w;
    HandItem* top;
    HandWindow()
    {
        auto* root = new ui::VLayout(w);
        w.setWindowLayout(root);
        // The cast holds because the item being added is a HandItem. Its stretch of 1 lets it take
        // the room in the box.
        top = static_cast<HandItem*>(root->addExpanded(new HandItem, 1));
        root->resize({300, 300}, true);
        // Set after the resize, so that the item ends up with exactly this rect whatever the box
        // layout gave it.
        top->setRect({0, 0, 300, 300});
    }
};

// The application and settings of one test, in a temporary folder.
class AppFixture : public testing::Test
{
protected:
    // The variable has to be set before the application is created, or the test would work on the
    // user's own settings. The windows of these tests are locals of the test bodies, so they are
    // made after the application and are gone before it.
    AppFixture()
    {
        m_configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        app.emplace();
    }
    ~AppFixture() override
    {
        // The application ends while the variable still points at the temporary folder; the folder
        // is a member and goes later.
        app.reset();
        m_configHome.reset();
    }

    testsupport::TempDir config;
    std::optional<Application> app;
    HeadlessWindows natives;

private:
    std::optional<testsupport::ScopedEnv> m_configHome;
};

} // namespace

// ---- Window basics -------------------------------------------------------------

TEST(WindowToolkit, LayoutInitialisationShowAndDrops)
{
    // Stands before the window because it has to be in place when the window is built.
    HeadlessWindows natives;
    struct W : ui::Window
    {
        int inits = 0;
        std::vector<std::string> opened;
        void onInitWindow() override
        {
            ++inits;
            // Still runs the base class's initialisation; the override only adds the count.
            ui::Window::onInitWindow();
        }
        bool openFile(const std::string& path) override
        {
            opened.push_back(path);
            return true;
        }
    } w;
    auto* first = new ui::VLayout(w);
    auto* second = new ui::HLayout(w);
    w.setWindowLayout(first);
    // A second layout does not replace the first. It becomes the child of the root with a stretch
    // of 1, and windowLayout() then names it while rootLayout() keeps naming the first.
    w.setWindowLayout(second);
    EXPECT_EQ(w.rootLayout(), first);
    EXPECT_EQ(w.windowLayout(), second);
    ASSERT_EQ(first->children().size(), 1u);
    EXPECT_EQ(first->children()[0].get(), second);
    EXPECT_EQ(second->grow().stretch(), 1);

    // A close request before the first show is ignored.
    w.closeWindow();
    w.d_func()->closeRequest();
    EXPECT_FALSE(w.isDismissed());

    std::vector<bool> shown;
    w.shown.connect([&](bool s) { shown.push_back(s); });
    w.showWindow(true);
    // Showing a window that is already shown emits the signal again but does not repeat the
    // initialisation, hence two true entries and a single init.
    w.showWindow(true);
    w.showWindow(false);
    EXPECT_EQ(w.inits, 1);
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false}));

    // The drop is handed to openFile path by path in the given order; the extension filter has not
    // been set at this point.
    w.onDropFiles({"/a/1.wav", "/a/2.aif", "/a/3.wav"});
    EXPECT_EQ(w.opened, (std::vector<std::string>{"/a/1.wav", "/a/2.aif", "/a/3.wav"}));

    w.setDragAcceptsExtensions({"wav"});
    EXPECT_TRUE(w.dragAcceptsFiles({"a.wav"}));
    // Extensions are compared with regard to case, so "WAV" does not match "wav". A drag without
    // files is refused as well.
    EXPECT_FALSE(w.dragAcceptsFiles({"a.WAV"}));
    EXPECT_FALSE(w.dragAcceptsFiles({}));
}

TEST(WindowToolkit, GeometryCentringAndClientSize)
{
    HeadlessWindows natives;
    ScreenQueries q;
    q.workspaceRect = [](WindowId) { return ui::Rect{0, 30, 1280, 994}; };
    ScreenQueries old = SetScreenQueries(std::move(q));
    {
        ui::Window w;
        // The window's centre is put above the middle of the area, by 31 at scale 1 and 62 at
        // scale 2. The middle here is (640, 30 + 497 = 527), so the centre lands on (640, 496) and
        // the origin on (440, 346).
        const ui::Point c = ui::WindowPrivate::centeredOrigin({0, 30, 1280, 994}, {400, 300}, 1);
        EXPECT_FLOAT_EQ(c.x + 200, 640);
        EXPECT_FLOAT_EQ(c.y + 150, 30 + 497 - 31);
        EXPECT_FLOAT_EQ(ui::WindowPrivate::centeredOrigin({0, 0, 100, 100}, {0, 0}, 2).y, 50 - 62);
        w.centerToParent();
        EXPECT_EQ(HeadlessWindows::of(w).centred, 1);

        w.setWindowRect({100, 120, 400, 300});
        // Only the size changes and the origin (100, 120) stays. The size is passed as a function,
        // not as a value.
        w.setClientSize([] { return ui::Size{250, 150}; });
        EXPECT_EQ(w.windowRect(), (ui::Rect{100, 120, 250, 150}));

        auto& n = HeadlessWindows::of(w);
        // A fixed size takes away resizing. A window without a parent can still be minimized
        // afterwards, while the child below loses that too.
        w.setClientSizeFixed([] { return ui::Size{200, 100}; });
        EXPECT_FALSE(n.isResizable());
        EXPECT_TRUE(n.isMinimizable());

        ui::Window child(w.windowId());
        child.setClientSizeFixed([] { return ui::Size{200, 100}; });
        EXPECT_FALSE(HeadlessWindows::of(child).isResizable());
        EXPECT_FALSE(HeadlessWindows::of(child).isMinimizable());
    }
    {
        // The local's address merely serves as a host id that is not null. A window hosted in a
        // foreign view keeps its resizable state even with a fixed size.
        int host = 0;
        ui::ViewWindow v(reinterpret_cast<WidgetId>(&host));
        v.setClientSizeFixed([] { return ui::Size{200, 100}; });
        EXPECT_TRUE(HeadlessWindows::of(v).isResizable());
        EXPECT_EQ(v.windowType(), ui::ViewHostedWindow);
    }
    // The blocks above have already destroyed their windows, so none is left to use the fake
    // workspace when the old queries return.
    SetScreenQueries(std::move(old));
}

// ---- Persisted state -----------------------------------------------------------

using WindowState = AppFixture;

TEST_F(WindowState, StoredOnceAtDismissalElseAtDestruction)
{
    // The fallback of -99 is a value that no rect here uses, so a missing key cannot pass for a
    // stored one.
    auto read = [this](const char* k) { return app->readProfileInt("Windows", std::string("W.") + k, -99); };
    {
        ui::Window w;
        w.persistWindowState("W", ui::Size{300, 200});
        w.setWindowRect({40, 50, 300, 200});
        w.showWindow(true);
        // The request counts because the window has been shown. It dismisses the window and stores
        // the rect at that moment.
        w.d_func()->closeRequest();
        ASSERT_TRUE(w.isDismissed());
        EXPECT_EQ(read("x"), 40);
        // Moved after the dismissal: were the destructor to store again, x would read 70 and not
        // 40 below.
        w.setWindowRect({70, 80, 310, 210});
    }
    EXPECT_EQ(read("x"), 40);
    EXPECT_EQ(read("y"), 50);
    EXPECT_EQ(read("w"), 300);
    EXPECT_EQ(read("h"), 200);
    EXPECT_DOUBLE_EQ(app->readProfileDouble("Windows", "W.dpi", -1), 1.0);
    {
        ui::Window w;
        w.persistWindowState("W", std::nullopt);
        EXPECT_EQ(w.windowRect(), (ui::Rect{40, 50, 300, 200}));
        // This window is never dismissed, so its destruction does the storing and the new numbers
        // replace the old ones.
        w.setWindowRect({5, 6, 320, 220});
    }
    EXPECT_EQ(read("x"), 5);
    EXPECT_EQ(read("w"), 320);
}

// ---- Hit tests and mouse ---------------------------------------------------------

TEST(WindowDispatch, HitTestTable)
{
    // Each part of the tree built here stands for one rule of the hit test, and the table then
    // asks for one or more points in each.
    HandWindow h;
    Log log;
    auto* a = new Probe(h.w, log, "a");
    auto* b = new Probe(h.w, log, "b");
    // Covers 10 to 60 in both directions, so a point at 60 lies exactly on the edge and is
    // expected to hit. The overlap with b runs from 40 to 60, where the widget added first wins.
    h.top->addWidget(a, {10, 10, 50, 50});
    h.top->addWidget(b, {40, 40, 50, 50}); // overlaps a
    // A disabled composite with a child.
    auto* parentWidget = new Probe(h.w, log, "p");
    auto* composite = h.top->add(new HandItem(parentWidget));
    composite->setRect({100, 0, 100, 100});
    parentWidget->setRect({100, 0, 100, 100});
    // Disabling keeps the composite's own widget from being hit but not the child inside it.
    parentWidget->setEnabled(false);
    auto* c = new Probe(h.w, log, "c");
    composite->addWidget(c, {120, 20, 20, 20});
    // A scrolled container shifted by 50 points.
    auto* scroller = h.top->add(new HandItem);
    scroller->setRect({0, 150, 100, 100});
    // The view spans y 150 to 250 in the window and so shows the contents from 200 to 300, where
    // the child at 210 to 230 is found.
    scroller->offset = {0, 50};
    scroller->scroll = {100, 400};
    auto* s = new Probe(h.w, log, "s");
    scroller->addWidget(s, {0, 210, 100, 20});
    // A hidden subtree.
    auto* hidden = h.top->add(new HandItem);
    hidden->setRect({200, 200, 100, 100});
    auto* x = new Probe(h.w, log, "x");
    hidden->addWidget(x, {200, 200, 100, 100});
    // Hides the item and not the widget, which shows that a hidden item closes off everything
    // below it.
    hidden->setVisible(false);

    struct Case
    {
        ui::Point p;
        ui::Widget* expected;
    };
    const Case cases[] = {
        {{60, 30}, a},     // right edge
        {{30, 60}, a},     // bottom edge
        {{45, 45}, a},     // overlap: the earlier sibling
        {{85, 85}, b},
        {{130, 30}, c},    // child of a disabled parent
        {{180, 80}, nullptr}, // the disabled parent itself
        {{10, 165}, s},    // 165 + 50 scrolled = 215
        {{250, 250}, nullptr},
    };
    for (const Case& k : cases)
        EXPECT_EQ(h.w.hitTest(k.p), k.expected) << k.p.x << "," << k.p.y;
    // Now the parent is enabled but transparent: it lets the point through to the child and, where
    // there is no child, is not hit itself.
    parentWidget->setTransparent(true);
    parentWidget->setEnabled(true);
    EXPECT_EQ(h.w.hitTest({130, 30}), c);
    EXPECT_EQ(h.w.hitTest({180, 80}), nullptr);
}

TEST(WindowDispatch, PressesFocusAndCapture)
{
    HandWindow h;
    Log log;
    auto* a = new Probe(h.w, log, "a");
    auto* b = new Probe(h.w, log, "b");
    auto* n = new Probe(h.w, log, "n");
    // Without a tab stop the widget takes no focus from a press, though it can still take the
    // capture.
    n->setTabStop(false);
    h.top->addWidget(a, {0, 0, 50, 50});
    h.top->addWidget(b, {100, 0, 50, 50});
    h.top->addWidget(n, {200, 0, 50, 50});

    // Button value 2 moves the focus but takes no capture, and value 4 in the next press does
    // neither. Value 1 is the one that captures.
    h.w.onMouseDown(mouse(2, 10, 10));
    EXPECT_EQ(h.w.focusWidget(), a);
    EXPECT_EQ(h.w.dragWidget(), nullptr);
    h.w.onMouseDown(mouse(4, 110, 10));
    EXPECT_EQ(h.w.focusWidget(), a);
    EXPECT_EQ(h.w.dragWidget(), nullptr);
    h.w.onMouseDown(mouse(1, 210, 20));
    EXPECT_EQ(h.w.focusWidget(), a);
    EXPECT_EQ(h.w.dragWidget(), n);
    EXPECT_EQ(log.back(), "n:down 10,20");

    // Moves under capture go to the capture; the hover never changes.
    log.clear();
    // Coordinates stay relative to the capturing widget even outside it: 120 - 200 = -80. The
    // first move after the press announces the drag, and since the probe does not handle that, the
    // plain move follows.
    h.w.onMouseMove(mouse(1, 120, 30));
    EXPECT_EQ(h.w.hoverWidget(), nullptr);
    EXPECT_EQ(log, (Log{"n:dragbegin -80,30", "n:move -80,30"}));
    // Gives up the capture by hand, as no button release is sent in this test.
    h.w.setDragWidget(nullptr);

    // A widget that starts a drag loses the capture and gets no move.
    b->startsDrag = true;
    h.w.onMouseDown(mouse(1, 110, 10));
    log.clear();
    // b lies at x 100, so it sees 15,12. It handles the drag start, which ends the capture and
    // suppresses the move that n still received above.
    h.w.onMouseMove(mouse(1, 115, 12));
    EXPECT_EQ(log, (Log{"b:dragbegin 15,12"}));
    EXPECT_EQ(h.w.dragWidget(), nullptr);

    // Without capture moves set the hover widget.
    log.clear();
    h.w.d_func()->dragBeginGuard = nullptr;
    h.w.onMouseMove(mouse(0, 5, 5));
    h.w.onMouseMove(mouse(0, 105, 5));
    EXPECT_EQ(h.w.hoverWidget(), b);
    // The old hover widget is left before the new one is entered, and a widget gets its enter
    // ahead of its first move. The x of 105 arrives as 5 because b starts at 100.
    EXPECT_EQ(log, (Log{"a:enter", "a:move 5,5", "a:leave", "b:enter", "b:move 5,5"}));
}

TEST(WindowDispatch, TabOrderAndKeysToComposites)
{
    HeadlessWindows natives;
    ui::Window w;
    Log log;
    auto* layout = new ui::VLayout(w);
    w.setWindowLayout(layout);
    auto* a = new Probe(w, log, "a");
    auto* b = new Probe(w, log, "b");
    auto* c = new Probe(w, log, "c");
    layout->addItem(a);
    layout->addItem(b);
    layout->addItem(c);

    w.selectFirstItem();
    EXPECT_EQ(w.focusWidget(), a);
    // Starts from the last widget, so that the Tab has to wrap round to the first.
    c->setFocused();
    // Kept in a variable because the answer is read from the event's handled field after the call.
    const KeyEvent tab = key(Key::Tab);
    w.onKeyDown(tab);
    EXPECT_TRUE(tab.handled);
    EXPECT_EQ(w.focusWidget(), a);
    {
        // A keyboard state of 4 reverses Tab, so from a the focus wraps backwards to c. The
        // block's end restores the real readers before the Backtab, which goes back without any
        // modifier.
        FakeInput shift(4, 0);
        w.onKeyDown(key(Key::Tab));
        EXPECT_EQ(w.focusWidget(), c);
    }
    w.onKeyDown(key(Key::Backtab));
    EXPECT_EQ(w.focusWidget(), b);

    // With no layout there is nothing to focus, yet Tab is still used up by the window.
    ui::Window bare;
    const KeyEvent tab2 = key(Key::Tab);
    bare.onKeyDown(tab2);
    EXPECT_TRUE(tab2.handled);

    // Keys the focus widget leaves go to the composites, innermost first.
    HandWindow h;
    Log keys;
    auto* outerW = new Probe(h.w, keys, "outer");
    auto* innerW = new Probe(h.w, keys, "inner");
    auto* outer = h.top->add(new HandItem(outerW));
    auto* inner = outer->add(new HandItem(innerW));
    auto* leaf = new Probe(h.w, keys, "leaf");
    inner->addWidget(leaf, {0, 0, 10, 10});
    h.w.setFocusWidget(leaf);
    // Setting the focus has already logged an entry, which must not mix with the key entries.
    keys.clear();
    h.w.onKeyDown(key('A'));
    EXPECT_EQ(keys, (Log{"leaf:key", "inner:key", "outer:key"}));
    // Once inner handles the key the search stops, and outer no longer hears of it.
    innerW->takesKeys = true;
    keys.clear();
    h.w.onKeyDown(key('A'));
    EXPECT_EQ(keys, (Log{"leaf:key", "inner:key"}));
}

TEST(WindowDispatch, CommandsAndIdle)
{
    CoreApp::markGuiThread(); // triggered is emitted at once only on the GUI thread
    HeadlessWindows natives;
    struct W : ui::Window
    {
        std::vector<int> commands;
        int idles = 0;
        void onCommand(int id) override { commands.push_back(id); }
        void onIdle() override { ++idles; }
    } w;
    // The same id is given twice, and the later command is the one that can be looked up
    // afterwards.
    w.addCommand(1, "First");
    ui::Command* second = w.addCommand(1, "Second");
    EXPECT_EQ(w.command(1), second);
    EXPECT_EQ(w.command(1)->title(), "Second");
    second->triggered();
    EXPECT_EQ(w.commands, (std::vector<int>{1}));

    // A second command 5 replaces (and frees) the first; its trigger reaches
    // onCommand once.
    const auto liveCommands = LeakDetector<ui::Command>::counter.load();
    w.addCommand(5, "Five");
    ui::Command* five = w.addCommand(5, "Five again");
    // One more live command after two additions means that the replaced one was freed; without
    // that the count would have risen by two.
    EXPECT_EQ(LeakDetector<ui::Command>::counter.load(), liveCommands + 1);
    EXPECT_EQ(w.command(5), five);
    w.commands.clear();
    five->triggered();
    EXPECT_EQ(w.commands, (std::vector<int>{5}));
    // No command 9: nothing happens.
    w.enableCommand(9, false);
    w.disableCommand(9);
    EXPECT_EQ(w.command(9), nullptr);
    // Still the same count: switching an unknown id neither fails nor creates a command for it.
    EXPECT_EQ(LeakDetector<ui::Command>::counter.load(), liveCommands + 1);

    w.addCommand(4, "Four");
    w.disableCommand(4);
    // A range whose first id is larger than its last is empty and is not swapped, so command 4
    // stays disabled. From 3 to 5 it includes 4, although no command 3 exists.
    w.enableCommands(5, 3, true);
    EXPECT_FALSE(w.command(4)->isEnabled());
    w.enableCommands(3, 5, true);
    EXPECT_TRUE(w.command(4)->isEnabled());

    // The first idle call comes at once from startIdle itself, before any timer or task has run.
    w.startIdle(std::chrono::milliseconds(1));
    EXPECT_EQ(w.idles, 1);
    // Waits well past the 1 ms interval so that further idle calls have had time to fall due.
    // Stopping comes before the pending tasks are run, and the count must stay at 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    w.stopIdle();
    CoreApp::runPendingTasks();
    EXPECT_EQ(w.idles, 1);
}

// ---- Painting ------------------------------------------------------------------------

namespace {
class ClipRecorder : public testsupport::RecordingPainter
{
public:
    // Adds clips to the recorded calls, so that a test can see them in sequence with the drawing,
    // and then lets the base class do its own clipping.
    void clip(ui::Rect r) override
    {
        // Both rect fields take r as it was handed in, so a recorded clip carries no translation.
        calls.push_back({"clip", r, r, Color(), {}});
        RecordingPainter::clip(r);
    }
};
} // namespace

TEST(WindowPaint, OrderSkipsAndScrolledContainers)
{
    HandWindow h;
    Log log;
    struct Drawn : ui::Window
    {
        Log* log = nullptr;
        void draw(ui::Painter&, ui::Rect) override { log->push_back("window"); }
    };
    (void)sizeof(Drawn);
    auto* container = new Probe(h.w, log, "box");
    auto* boxItem = h.top->add(new HandItem(container));
    boxItem->setRect({0, 0, 100, 100});
    container->setRect({0, 0, 100, 100});
    boxItem->addWidget(new Probe(h.w, log, "inner"), {10, 10, 20, 20});
    // Lies well inside the first dirty area but has no width, so there is nothing of it to draw.
    h.top->addWidget(new Probe(h.w, log, "zero"), {50, 50, 0, 20});
    h.top->addWidget(new Probe(h.w, log, "touch"), {100, 120, 50, 20}); // right edge 150
    auto* scroller = h.top->add(new HandItem);
    scroller->setRect({0, 200, 100, 50});
    // The offset of 100 is added to the view's y of 200, which is why the contents from 300 on are
    // seen.
    scroller->offset = {0, 100};
    scroller->scroll = {100, 300};
    // The view shows the contents 300..350: "out" lies above it, "part" is cut at 350.
    scroller->addWidget(new Probe(h.w, log, "out"), {0, 200, 100, 40});
    scroller->addWidget(new Probe(h.w, log, "part"), {0, 330, 100, 40});
    // The overlay is expected at the end of each of the three paints, after the widgets.
    h.w.setOverlay([&log](ui::Painter&, ui::Rect) { log.push_back("overlay"); });

    ClipRecorder p;
    // Containers before their contents; the widget touching the dirty area's
    // right edge and the zero-width one are not drawn.
    h.w.d_func()->paint(p, {0, 0, 100, 99});
    EXPECT_EQ(log, (Log{"box:draw", "inner:draw", "overlay"}));
    ASSERT_FALSE(p.calls.empty());
    EXPECT_EQ(p.calls.front().op, "fillRect"); // the background first
    log.clear();
    // The box ends at x 100, just where this area begins. A shared edge is not an overlap, so only
    // "touch" is drawn, even though the area cuts it in height at y 140 at the earliest.
    h.w.d_func()->paint(p, {100, 0, 100, 150});
    EXPECT_EQ(log, (Log{"touch:draw", "overlay"}));
    // The scrolled container clips and shifts its contents.
    log.clear();
    p.calls.clear();
    // The dirty area is given in window coordinates and covers the scroller's view exactly, so the
    // clip has to equal that view.
    h.w.d_func()->paint(p, {0, 200, 100, 50});
    EXPECT_EQ(log, (Log{"part:draw", "overlay"}));
    bool clipped = false;
    for (const auto& c : p.calls)
        clipped = clipped || (c.op == "clip" && c.rect == ui::Rect{0, 200, 100, 50});
    EXPECT_TRUE(clipped);

    auto& n = HeadlessWindows::of(h.w);
    // Forgets what the set-up recorded, so that the checks below see only their own calls.
    n.clearRecords();
    // An empty rect is dropped by invalidateRect, whereas redrawRect passes it on to the native
    // window all the same.
    h.w.invalidateRect({10, 10, 0, 5});
    EXPECT_TRUE(n.invalidated.empty());
    h.w.redrawRect({10, 10, 0, 5});
    EXPECT_EQ(n.redrawn.size(), 1u);
}

TEST(WindowPaint, DismissedWindowPaintsNothing)
{
    HeadlessWindows natives;
    struct W : ui::Window
    {
        int draws = 0;
        void draw(ui::Painter&, ui::Rect) override { ++draws; }
    } w;
    testsupport::RecordingPainter p;
    // Painting works before the first show, which proves that the later silence comes from the
    // dismissal and not from a window that never draws.
    w.d_func()->paint(p, {0, 0, 10, 10});
    EXPECT_EQ(w.draws, 1);
    w.showWindow(true);
    w.d_func()->closeRequest();
    ASSERT_TRUE(w.isDismissed());
    // Emptied first, so that the check can show that not even the background is painted after the
    // dismissal.
    p.calls.clear();
    w.d_func()->paint(p, {0, 0, 10, 10});
    EXPECT_EQ(w.draws, 1);
    EXPECT_TRUE(p.calls.empty());
}

// ---- Tips -------------------------------------------------------------------------------

TEST(WindowTips, SteadyTipFollowsTheHeldButton)
{
    HeadlessWindows natives;
    ui::Window w;
    {
        // With no button held the request for a tip is ignored. The block ends this fake before
        // the next one is installed.
        FakeInput none(0, 0);
        w.showTip("value", {50, 50});
        EXPECT_TRUE(w.d_func()->tip.text.empty());
    }
    FakeInput held(0, 1);
    w.showTip("1", {50, 50});
    // A second tip replaces the text and the place of the first; there is one tip per window.
    w.showTip("2", {60, 50});
    EXPECT_EQ(w.d_func()->tip.text, "2");
    EXPECT_EQ(w.d_func()->tip.position, (ui::Point{60, 50}));
    testsupport::RecordingPainter p;
    w.d_func()->paint(p, {0, 0, 200, 200});
    // The tip is painted after everything else in the window, so its text has to be the last call
    // recorded.
    ASSERT_FALSE(p.calls.empty());
    EXPECT_EQ(p.calls.back().op, "drawText");
    EXPECT_EQ(p.calls.back().text, "2");
    // The release event itself removes the tip: the fake still reports a held button here.
    w.onMouseUp(mouse(1, 0, 0));
    EXPECT_TRUE(w.d_func()->tip.text.empty());

    // A 13-point text at scale 1: a 16-point text rect centred on x; the box
    // 6 wider on each side and 3 taller at top and bottom.
    const ui::Rect t = ui::SteadyTip::textRect({100, 40}, 13, 15, 1);
    EXPECT_EQ(t, (ui::Rect{92, 40, 16, 15}));
    EXPECT_EQ(ui::SteadyTip::boxRect(t, 1), (ui::Rect{86, 37, 28, 21}));
    // At scale 1.5 the width grows in steps of 12, so 17 needs two steps and becomes 24.
    EXPECT_EQ(ui::SteadyTip::textRect({100, 40}, 17, 15, 1.5f).width, 24); // grid 12
}

TEST(WindowTips, ToolTipAreasFollowTheWidget)
{
    HeadlessWindows natives;
    ui::Window w;
    auto& n = HeadlessWindows::of(w);
    auto* widget = new ui::Widget(w);
    widget->setRect({10, 10, 40, 20});
    // Setting the rect was enough to register the area; the test never asks for a tip.
    ASSERT_EQ(n.tipAreas.count(widget), 1u);
    EXPECT_EQ(n.tipAreas[widget], (ui::Rect{10, 10, 40, 20}));
    // Hiding the widget withdraws its area, and showing it again followed by a new rect has to
    // bring the area back at the new place.
    widget->setVisible(false);
    EXPECT_EQ(n.tipAreas.count(widget), 0u);
    widget->setVisible(true);
    widget->setRect({12, 10, 30, 20});
    EXPECT_EQ(n.tipAreas[widget], (ui::Rect{12, 10, 30, 20}));
    EXPECT_EQ(ui::g_tooltips.count(widget), 1u);
    // Deleting has to clear both the global table and the native window's areas. From here on the
    // pointer serves only as a key to look up and is not dereferenced.
    delete widget;
    EXPECT_EQ(ui::g_tooltips.count(widget), 0u);
    EXPECT_EQ(n.tipAreas.count(widget), 0u);
}

// ---- Window kinds ---------------------------------------------------------------------

using WindowKinds = AppFixture;

TEST_F(WindowKinds, PopupToggleRuleAndClicks)
{
    using Clock = ui::WindowPrivate::Clock;
    // The clock reads this variable by reference, so adding to it moves time on without any
    // waiting.
    Clock::time_point now = Clock::time_point(std::chrono::seconds(1000));
    auto old = ui::WindowPrivate::setClock([&now] { return now; });
    {
        ui::Window parent;
        ui::PopupWindow popup(parent);
        auto& pn = HeadlessWindows::of(popup);
        popup.showWindow(true);
        EXPECT_EQ(app->popup(), &popup);
        now += std::chrono::milliseconds(500);
        popup.showWindow(false);
        EXPECT_EQ(app->popup(), nullptr);
        // A show 49 ms after the hide is refused and leaves the application without a pop-up.
        // Another 50 ms on, 99 ms after the hide, the show goes through.
        now += std::chrono::milliseconds(49);
        popup.showWindow(true);
        EXPECT_FALSE(pn.visible);
        EXPECT_EQ(app->popup(), nullptr);
        now += std::chrono::milliseconds(50);
        popup.showWindow(true);
        EXPECT_TRUE(pn.visible);
        EXPECT_EQ(app->popup(), &popup);

        std::vector<bool> shown;
        popup.shown.connect([&](bool s) { shown.push_back(s); });
        // A click in the pop-up itself leaves it open, while a click in another window closes it,
        // emits one false and clears the application's pop-up.
        popup.d_func()->popup_onWindowClicked();
        EXPECT_TRUE(pn.visible);
        parent.d_func()->popup_onWindowClicked();
        EXPECT_FALSE(pn.visible);
        EXPECT_EQ(app->popup(), nullptr);
        EXPECT_EQ(shown, (std::vector<bool>{false}));
    }
    ui::WindowPrivate::setClock(std::move(old));
}

TEST_F(WindowKinds, DialogWithoutParentSkipsTheProgressDialog)
{
    ui::Window main;
    ui::Window progress;
    progress.setFlags(ui::Window::NotAParent);
    // As the active window, progress would be the natural choice of parent; its NotAParent flag
    // has to keep it out and let main be chosen.
    HeadlessWindows::of(progress).active = true;
    AppShell shell;
    // These functions refer to locals of the test, so the old shell has to be put back before main
    // and progress go out of scope.
    shell.windows = [&] { return qv::vector<ui::Window*>{&main, &progress}; };
    shell.mainWindows = [&] { return qv::vector<ui::Window*>{&main}; };
    AppShell old = SetAppShell(std::move(shell));
    {
        // The missing parent is looked up when the dialog is built, so the shell must already be
        // installed at this point.
        ui::Dialog d("Question");
        EXPECT_EQ(d.parentWindowId(), main.windowId());
        EXPECT_EQ(d.windowTitle(), "Question");
        EXPECT_FALSE(HeadlessWindows::of(d).isMinimizable());
    }
    SetAppShell(std::move(old));
}

// ---- Dialogs ---------------------------------------------------------------------------

namespace {
class TestDialog : public ui::Dialog
{
public:
    using ui::Dialog::Dialog;
    // Returning false refuses the end and keeps the dialog open. The result is noted before the
    // decision, so refused attempts show up in asked too.
    bool done(int result) override
    {
        asked.push_back(result);
        return result != refuse;
    }
    std::vector<int> asked;
    // No result used in these tests is -1, so by default the dialog accepts whatever it is asked.
    int refuse = -1;
};
} // namespace

using DialogTest = AppFixture;

TEST_F(DialogTest, KeysOfModelessAndModalDialogs)
{
    {
        TestDialog d("Modeless");
        d.onKeyDown(key(Key::Escape)); // before the first show: nothing
        EXPECT_FALSE(d.isDismissed());
        d.showModeless();
        // Return does nothing while the dialog runs modeless, but Escape ends it by asking
        // done(2).
        d.onKeyDown(key(Key::Return));
        EXPECT_FALSE(d.isDismissed());
        d.onKeyDown(key(Key::Escape));
        EXPECT_TRUE(d.isDismissed());
        EXPECT_EQ(d.asked, (std::vector<int>{2}));
        EXPECT_EQ(d.result(), 0); // a modeless end stores no result
        EXPECT_FALSE(HeadlessWindows::of(d).visible);
    }
    {
        TestDialog d("Modal");
        // Posted beforehand because doModal does not return until the dialog ends; the task runs
        // in the modal loop. Here Return does end the dialog, with result 1.
        CoreApp::post([&] { d.onKeyDown(key(Key::Return)); });
        EXPECT_EQ(d.doModal(), 1);
        EXPECT_EQ(app->activeDialogId(), nullptr);
    }
}

TEST_F(DialogTest, ApplyRefusedAndNestedModals)
{
    std::vector<int> completions;
    {
        TestDialog d("Sheet");
        auto* layout = new ui::VLayout(d);
        d.setWindowLayout(layout);
        d.addButtons(layout, ui::ResultOK | ui::ResultApply);
        // 16 is the result of the Apply button, so pressing it asks and is turned down.
        d.refuse = 16;
        // Returns at once and reports the result through the callback, so the test can go on
        // driving the dialog from outside.
        d.beginModal([&](int r) { completions.push_back(r); });
        d.getButton(16)->clicked();
        CoreApp::runPendingTasks();
        EXPECT_FALSE(d.isDismissed());
        EXPECT_TRUE(completions.empty());
        // The close box ends the dialog with 2. The completion runs once, and the refused Apply
        // has left no entry in the list.
        d.d_func()->closeRequest(); // the close box
        EXPECT_EQ(completions, (std::vector<int>{2}));
        EXPECT_EQ(d.result(), 2);
        EXPECT_TRUE(d.isDismissed());
    }
    std::vector<std::string> order;
    TestDialog outer("Outer");
    // Runs inside outer's modal loop, so inner's loop is nested in it. outer is told to end only
    // after inner's doModal has returned, hence the order "inner 5", "outer 7".
    CoreApp::post([&] {
        TestDialog inner("Inner");
        // Refers to a local of the enclosing task, which is still alive when this runs because
        // doModal on the next line waits for it.
        CoreApp::post([&] { inner.endDialog(5); });
        order.push_back("inner " + std::to_string(inner.doModal()));
        outer.endDialog(7);
    });
    order.push_back("outer " + std::to_string(outer.doModal()));
    EXPECT_EQ(order, (std::vector<std::string>{"inner 5", "outer 7"}));
}

TEST_F(DialogTest, ModalRunOfAnAutoDeleteDialogIsRefused)
{
    // In this style GoogleTest runs the test program anew for the child process instead of only
    // forking, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a build with NDEBUG, EXPECT_DEBUG_DEATH merely runs the statement and expects no death.
    // Should the modal run start there, the posted endDialog brings it to an end.
    EXPECT_DEBUG_DEATH(
        {
            auto* d = new TestDialog("Auto");
            d->setAutoDelete();
            CoreApp::post([d] { d->endDialog(1); });
            d->doModal();
        },
        "cannot run modally");
}

TEST(DialogButtons, RowUnderVerticalColumnBesideHorizontal)
{
    HeadlessWindows natives;
    ui::Dialog d("Buttons");
    auto* v = new ui::VLayout(d);
    d.setWindowLayout(v);
    // Under a vertical layout the buttons form a row: a stretching space that pushes them to the
    // right, then Cancel (2), then OK (1) outermost.
    ui::BoxLayout* row = d.addButtons(v, ui::ResultOK | ui::ResultCancel);
    ASSERT_EQ(row->children().size(), 3u);
    EXPECT_EQ(row->direction(), ui::Horizontal);
    EXPECT_EQ(row->spacing(), 8);
    EXPECT_TRUE(row->children()[0]->isSpace());
    EXPECT_EQ(row->children()[0]->grow().stretch(), 1);
    EXPECT_EQ(row->children()[1]->widget(), d.getButton(2));
    EXPECT_EQ(row->children()[2]->widget(), d.getButton(1));
    EXPECT_EQ(d.getButton(2)->text(), "Cancel");
    EXPECT_EQ(d.getButton(16), nullptr);
    v->resize({400, 100}, true);
    const float s = d.scaleUIX();
    EXPECT_FLOAT_EQ(d.getButton(1)->rect().width, 82 * s);
    // The row is 400 wide, so OK's right edge has to meet the window's edge exactly, with no
    // margin left over.
    EXPECT_FLOAT_EQ(d.getButton(1)->rect().x + d.getButton(1)->rect().width, 400);
    // The gap is the spacing of 8 times the scale, rounded down to whole pixels: a scale of 1.1
    // would give 8.8 and so 8.
    EXPECT_FLOAT_EQ(d.getButton(1)->rect().x - d.getButton(2)->rect().x - d.getButton(2)->rect().width,
                    std::floor(8 * s));

    ui::Dialog d2("Column");
    auto* hl = new ui::HLayout(d2);
    d2.setWindowLayout(hl);
    // Beside a horizontal layout the buttons form a column, without a leading space and with OK
    // first, the reverse of the row.
    ui::BoxLayout* column = d2.addButtons(hl, ui::ResultOK | ui::ResultCancel | ui::ResultApply);
    EXPECT_EQ(column->direction(), ui::Vertical);
    EXPECT_EQ(column->margin(0), 8);
    EXPECT_EQ(column->margin(1), 16);
    EXPECT_EQ(column->margin(2), 16);
    EXPECT_EQ(column->margin(3), 16);
    EXPECT_EQ(column->spacing(), 5);
    ASSERT_EQ(column->children().size(), 3u);
    EXPECT_EQ(column->children()[0]->widget()->text(), "OK");
    EXPECT_EQ(column->children()[1]->widget()->text(), "Cancel");
    EXPECT_EQ(column->children()[2]->widget()->text(), "Apply");
}

// ---- Widget hooks ------------------------------------------------------------------

TEST(WidgetHooks, WidgetListAndKeyClaims)
{
    HeadlessWindows natives;
    ui::Window w;
    auto* a = new ui::Widget(w);
    // A copy, so that it can be compared with the list after another widget has come and gone.
    const std::vector<ui::Widget*> before = w.widgets();
    delete new ui::Widget(w);
    EXPECT_EQ(w.widgets(), before);
    // Deleting a widget takes it off the window's list, so the window is left with no dangling
    // entry.
    delete a;
    EXPECT_TRUE(w.widgets().empty());

    ui::NWidget n;
    struct Case
    {
        int flags;
        int32_t key;
        bool kept;
    };
    // Value 4 keeps Return and Enter for the native control, and 10 keeps Tab, Up, Down and Escape
    // but not Return. 14 has the bits of both and still does not claim an ordinary letter.
    const Case cases[] = {
        {4, Key::Return, true}, {4, Key::Enter, true}, {4, Key::Tab, false},   {4, Key::Escape, false},
        {10, Key::Tab, true},   {10, Key::Up, true},   {10, Key::Down, true},  {10, Key::Escape, true},
        {10, Key::Return, false}, {0, Key::Tab, false}, {14, 'A', false},
    };
    for (const Case& c : cases) {
        n.setFlags(c.flags);
        // A fresh event for each case, since the answer is written into the event and would
        // otherwise carry over.
        const KeyEvent e = key(c.key);
        ui::NWidget_eatupKeyboardMessage(&n, e);
        EXPECT_EQ(e.nativeKeeps, c.kept) << c.flags << " " << c.key;
    }
}

namespace {
class Sizer : public ui::Widget
{
public:
    // The state object is made first and handed to the base constructor. At that moment the widget
    // itself is not yet built, so SizerPrivate may keep the pointer but must not call through it.
    Sizer(ui::BoxLayout* layout, const std::string& key, int position, ui::Window& w)
        : ui::Widget(*new ui::SizerPrivate(layout, key, position, w, this))
    {
    }
    // The cast holds because the constructor above always supplies a SizerPrivate.
    ui::SizerPrivate& state() const { return *static_cast<ui::SizerPrivate*>(d_func()); }
};
} // namespace

using SizerTest = AppFixture;

TEST_F(SizerTest, PositionsPersistUnderTheirKey)
{
    ui::Window w;
    auto* layout = new ui::HLayout(w);
    w.setWindowLayout(layout);
    // Written before any sizer exists: the stored 120 has to win over the starting positions 50
    // and 60 passed below.
    app->writeProfileInt("SizersUIX", "split", 120);
    {
        auto first = std::make_unique<Sizer>(layout, "split", 50, w);
        auto second = std::make_unique<Sizer>(layout, "split", 60, w);
        EXPECT_EQ(first->state().position, 120);
        EXPECT_EQ(second->state().position, 120);
        EXPECT_EQ(first->state().direction, ui::Horizontal);
        first->state().position = 10;
        second->state().position = 20;
        // Destroying a sizer stores its position. Both share one key, so first writes 10 now and
        // second overwrites it with 20 at the end of the block; the last one to go decides what is
        // kept.
        first.reset();
        EXPECT_EQ(app->readProfileInt("SizersUIX", "split", -7), 10);
    }
    EXPECT_EQ(app->readProfileInt("SizersUIX", "split", -7), 20);
    {
        Sizer unnamed(layout, "", 33, w);
        EXPECT_EQ(unnamed.state().position, 33);
        unnamed.state().position = 44;
    }
    EXPECT_EQ(app->readProfileInt("SizersUIX", "", -7), -7);
}
