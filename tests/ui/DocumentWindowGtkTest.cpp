// A document window over the fake format in a real GTK window under Xvfb:
// a dropped text/uri-list sets the X window's title, an edit adds the
// modified mark, the menu bar carries one Window menu before Help, and a
// close request brings up the drawn save question, answered by a key.
#include "tests/platform/PlatformTestSupport.h"
#include "tests/ui/DocWindowFixture.h"

#include "core/Paths.h"
#include "platform/CairoPainter.h"
#include "platform/DragDrop.h"
#include "platform/NativeMenu.h"
#include "platform/NativeWindowGtk.h"
#include "platform/ResourcePath.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Widget.h"
#include "ui/WindowMenu.h"

#include <gtk/gtk.h>

using namespace std::chrono_literals;

namespace {

using namespace doctest;
namespace fs = std::filesystem;

// One test drives a single document window through drop, edit, menu inspection and close, and
// reads most results back from the GTK widgets and the X property. Its steps build on each other:
// the dropped file gives the title, the recent entry and the text that must survive the close. The
// fixture swaps process-wide hooks in SetUp and puts them back in TearDown, so a leftover would
// reach later tests. Whatever arrives through the event loop is awaited with pumpUntil before it
// is checked.
std::string resourceFolder()
{
    // Climbs from the working directory, so the test may start in a build subfolder. It stops at
    // the root, whose parent_path() is itself and would loop forever.
    for (fs::path p = fs::current_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::exists(p / "resources" / "error.png"))
            return (p / "resources").string();
    return {};
}

std::string readTextOf(const std::string& path)
{
    // A file that cannot be opened reads as empty text, which then fails the comparison with the
    // expected content.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Casting to a reference throws std::bad_cast when the backend is not the GTK one, so callers get
// no null from a wrong type.
GtkWidget* gtkWindowOf(const ui::Window& w) { return dynamic_cast<NativeWindowGtk&>(*w.d_func()->native).window(); }

// The text a menu item shows (menu titles keep their mnemonics natively).
const char* shownLabel(GtkWidget* item)
{
    GtkWidget* child = GTK_IS_MENU_ITEM(item) ? gtk_bin_get_child(GTK_BIN(item)) : nullptr;
    return child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : nullptr;
}

// Gives one entry per child in menu order, so neighbouring indices are neighbouring items: "-" for
// a separator, "" for an item without a label child.
std::vector<std::string> labels(GtkWidget* menuShell)
{
    std::vector<std::string> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menuShell));
    for (GList* l = children; l; l = l->next) {
        GtkWidget* item = GTK_WIDGET(l->data);
        const char* label = shownLabel(item);
        out.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : label ? label : "");
    }
    // Frees the list's links only; the widgets still belong to the menu.
    g_list_free(children);
    return out;
}

// Returns the first match, or nullptr when no item shows exactly this text.
GtkWidget* itemLabelled(GtkWidget* menuShell, const std::string& text)
{
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menuShell));
    for (GList* l = children; l && !found; l = l->next) {
        GtkWidget* item = GTK_WIDGET(l->data);
        const char* label = shownLabel(item);
        if (label && text == label)
            found = item;
    }
    g_list_free(children);
    return found;
}

// The X window's _NET_WM_NAME as the window manager reads it.
std::string netWmName(GtkWidget* window)
{
    // The GdkWindow exists only once the widget is realized; before that the name reads as empty.
    GdkWindow* gw = gtk_widget_get_window(window);
    if (!gw)
        return {};
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    if (!gdk_property_get(gw, gdk_atom_intern_static_string("_NET_WM_NAME"),
                          gdk_atom_intern_static_string("UTF8_STRING"), 0, 1024, FALSE, &type, &format, &length, &data))
        return {};
    // Built from the returned length rather than from a terminator; the buffer is the caller's to
    // g_free.
    std::string name(reinterpret_cast<const char*>(data), std::size_t(length));
    g_free(data);
    return name;
}

// The fake document window as an application shows it: a File menu with
// the recent files and a window list, a Help menu, a label with the number
// of entries.
class ShownWindow : public FakeWindow
{
public:
    ShownWindow()
    {
        // The base window's first menu must be File: the test later looks for "Open Windows" under
        // that label.
        auto* fileMenu = dynamic_cast<ui::Menu*>(menu()->items().front().get());
        windows = fileMenu->addMenu<WindowMenu>("Open &Windows");
        addMenu("&Help")->addCommand("&Manual");
        auto* root = new ui::VLayout(*this);
        root->setMargins(12, 12, 12, 12);
        label = root->addRow(new ui::Label("No document", *this));
        root->addExpanded(new ui::Widget(*this), 1);
        setWindowLayout(root);
    }
    // Needs a document to be present. With the two entries of a.X7U loaded the label reads "2
    // entries in a.X7U"; the window list is refilled on the same call.
    void updateView(bool) override
    {
        label->setText(std::to_string(doc()->lines.size()) + " entries in " + GetFileName(filePath));
        windows->populate();
    }

    WindowMenu* windows = nullptr;
    ui::Label* label = nullptr;
};

class DocumentWindowGtk : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the display check. On a skip TearDown leaves early, and the optional's own
        // destructor ends it.
        saved.emplace();
        if (!pt::setUp())
            GTEST_SKIP() << "no X display";
        // A static initializer, so the painters are installed once per process, not once per test.
        static const bool painters = [] {
            ui::InstallPainterBackends();
            return true;
        }();
        (void)painters;
        // Set before the Application exists and reset after it is gone, so its whole lifetime sees
        // the temporary folder.
        configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        SetResourceFolder(resourceFolder());
        ui::ForgetMenuBarStructure();
        // Setting an empty backend also returns the previous one, which TearDown restores.
        menus = ui::SetMenuBackend({});
        ui::InstallMenuBackend();
        app.emplace();
        boxes = SetMessageBoxBackend(ShowMessageDlg);
        errorBox = Document::errorBox;
        Document::errorBox = [](std::string_view m, std::string_view t) { qv::error(m, t); };
        recorded.emplace();
        script().reset();
    }
    void TearDown() override
    {
        // No app means SetUp skipped before installing the hooks.
        if (!app)
            return;
        // Walks a copy, because a window leaves m_windows as it is destroyed. Windows remain here
        // mainly when an assertion ended the test early.
        for (DocumentWindow* w : std::vector<DocumentWindow*>(DocumentWindow::m_windows))
            delete w;
        CoreApp::runPendingTasks();
        recorded.reset();
        Document::errorBox = errorBox;
        SetMessageBoxBackend(boxes);
        // The test's callback refers to locals of the test body, so it must not stay installed for
        // a later dialog.
        SetMessageDlgOpened({});
        app.reset();
        ui::SetMenuBackend(menus);
        ui::ForgetMenuBarStructure();
        SetResourceFolder("");
        configHome.reset();
        saved.reset();
    }

    std::optional<uitest::SavedBackends> saved;
    testsupport::TempDir config;
    testsupport::TempDir work;
    // Declared after config, so it is destroyed first and the variable never names a removed
    // folder.
    std::optional<testsupport::ScopedEnv> configHome;
    std::optional<Application> app;
    std::optional<qv::ScopedRecordingMessageBoxes> recorded;
    MessageBoxShow boxes;
    ui::MenuBackend menus;
    Document::ErrorBoxFunction errorBox = nullptr;
};

TEST_F(DocumentWindowGtk, DropTitleMenusAndSaveQuestion)
{
    // Not deleted by the test: the accepted close destroys it, or TearDown does after a failure.
    auto* w = new ShownWindow;
    w->setWindowRect({80, 80, 460, 240});
    w->newView(1);
    w->showWindow(true);
    GtkWidget* native = gtkWindowOf(*w);
    ASSERT_TRUE(pt::pumpUntil([&] { return gtk_widget_get_mapped(native); }, 3s));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(native)), "Untitled");

    // A file manager's drop: a text/uri-list with one file.
    const std::string a = work.write("a.X7U", "X7\nfirst\nsecond\n");
    DragOffer offer;
    offer.files = get_files("file://" + a + "\r\n");
    ASSERT_EQ(offer.files.size(), 1u);
    EXPECT_TRUE(ChooseDragOperation(*w, offer) != DragOperationNone);
    DragOffer other;
    other.files = get_files("file:///tmp/notes.txt\r\n");
    EXPECT_EQ(ChooseDragOperation(*w, other), DragOperationNone);
    ASSERT_TRUE(DeliverDrop(*w, std::move(offer)));
    // Waits for both, since the load ends on its own schedule and the X property is read
    // separately from the window's state.
    ASSERT_TRUE(pt::pumpUntil([&] { return !w->isLoading() && netWmName(native) == "a.X7U"; }, 5s))
        << netWmName(native);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(native)), "a.X7U");
    // The file has three lines, but the "X7" header is not an entry.
    EXPECT_EQ(w->doc()->lines.size(), 2u);

    w->edit("third");
    w->updateView(true);
    ASSERT_TRUE(pt::pumpUntil([&] { return netWmName(native) == "*a.X7U"; }, 3s)) << netWmName(native);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(native)), "*a.X7U");

    // One Window menu, the platform's, before Help; the recent files and
    // the window list inside File.
    GtkWidget* bar = ui::NativeMenuWidget(*w->menu());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(GTK_IS_MENU_BAR(bar));
    EXPECT_EQ(gtk_widget_get_toplevel(bar), native);
    const std::vector<std::string> top = labels(bar);
    EXPECT_EQ(std::count(top.begin(), top.end(), "Window"), 1);
    const auto window = std::find(top.begin(), top.end(), "Window");
    ASSERT_NE(window, top.end());
    ASSERT_NE(window + 1, top.end());
    EXPECT_EQ(*(window + 1), "Help");
    EXPECT_EQ(*(window - 1), "File");
    GtkWidget* fileItem = itemLabelled(bar, "File");
    ASSERT_NE(fileItem, nullptr);
    GtkWidget* fileMenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(fileItem));
    ASSERT_NE(fileMenu, nullptr);
    const std::vector<std::string> inFile = labels(fileMenu);
    EXPECT_NE(std::find(inFile.begin(), inFile.end(), "Recent Files"), inFile.end());
    GtkWidget* recentItem = itemLabelled(fileMenu, "Recent Files");
    ASSERT_NE(recentItem, nullptr);
    // The submenu is never popped up here, so the slots are filled by hand.
    w->mruMenu->populate();
    GtkWidget* recent = gtk_menu_item_get_submenu(GTK_MENU_ITEM(recentItem));
    ASSERT_NE(recent, nullptr);
    // Entries with a size suffix are drawn by the toolkit: one slot shows.
    EXPECT_EQ(w->mruMenu->slot(0)->title(), a);
    int shown = 0;
    GList* slots = gtk_container_get_children(GTK_CONTAINER(recent));
    for (GList* l = slots; l; l = l->next)
        shown += gtk_widget_get_visible(GTK_WIDGET(l->data)) ? 1 : 0;
    // The 16 slots exist as GTK items whatever the number of files; with one recent file, 15 are
    // hidden.
    EXPECT_EQ(g_list_length(slots), 16u);
    g_list_free(slots);
    EXPECT_EQ(shown, 1);
    GtkWidget* windowsItem = itemLabelled(fileMenu, "Open Windows");
    ASSERT_NE(windowsItem, nullptr);
    GtkWidget* windows = gtk_menu_item_get_submenu(GTK_MENU_ITEM(windowsItem));
    ASSERT_NE(windows, nullptr);
    // The entry carries no "*", although the title has one by now.
    EXPECT_EQ(labels(windows), (std::vector<std::string>{"1 a.X7U", "-", "Close All Windows", "Close All Other Windows"}));
    pt::screenshot(native, "document-window");

    // The close box: the drawn save question in a window of its own; "n"
    // answers Don't Save.
    GtkWidget* question = nullptr;
    // Starts as true, and question as null, so the checks below fail if the callback never ran.
    bool questionDecorated = true;
    SetMessageDlgOpened([&](ui::Dialog& d) {
        ui::Dialog* box = &d;
        // Posted, so the box can finish opening before it is inspected. box is captured by value
        // because this callback has returned by the time the task runs.
        CoreApp::post([&, box] {
            GtkWidget* boxWindow = gtkWindowOf(*box);
            if (!pt::pumpUntil([&] { return gtk_widget_get_mapped(boxWindow); }, 3s))
                return;
            question = boxWindow;
            questionDecorated = gtk_window_get_decorated(GTK_WINDOW(boxWindow));
            pt::pump(150ms);
            pt::screenshot(boxWindow, "save-question");
            // The key goes to whichever window has the focus, so the box must hold it first.
            pt::setKeyboardFocus(boxWindow);
            pt::xdotool({"key", "n"});
        });
    });
    // Takes the same path as the close box and returns at once; the pump below runs the question
    // and its answer.
    gtk_window_close(GTK_WINDOW(native));
    ASSERT_TRUE(pt::pumpUntil([] { return DocumentWindow::m_windows.empty(); }, 10s));
    // The box is gone by now: the pointers are only compared, not dereferenced.
    EXPECT_NE(question, nullptr);
    EXPECT_NE(question, native);
    EXPECT_FALSE(questionDecorated);
    EXPECT_EQ(script().fileStores, 0);
    // The added "third" is lost, as Don't Save demands, and nothing was stored.
    EXPECT_EQ(readTextOf(a), "X7\nfirst\nsecond\n");
}

} // namespace
