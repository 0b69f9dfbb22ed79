// The librarian window in a real GTK window under Xvfb: its layout and
// splitter, the tree of folders and groups, selecting and searching
// patches, and the patch list's colours, tips, icons, keys and buttons.
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/ResourceBuffer.h"
#include "librarian/BanksTreeCtrl.h"
#include "librarian/DependencyOptions.h"
#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "librarian/LibraryView.h"
#include "librarian/ParamSearchDlg.h"
#include "librarian/VoicesListView.h"
#include "midi/PatchDump.h"
#include "platform/CairoPainter.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeMenu.h"
#include "platform/NativeWindowGtk.h"
#include "platform/ResourcePath.h"
#include "tests/librarian/LibrarianTestSupport.h"
#include "tests/librarian/ShownMenu.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/TempDir.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/NListCtrl.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/Sizer.h"
#include "ui/StatusBar.h"
#include "ui/TextMeasure.h"
#include "ui/ToolBar.h"
#include "ui/WindowPrivate.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace librariantest;
using namespace std::chrono_literals;

namespace {

// A patch number holds the bank above the low eight bits and the row in them, so row 5 of bank 1
// is 0x000105, the form some tests write out directly.
constexpr uint16_t kBank1 = 0x0001;
constexpr uint16_t kBank2 = 0x0002;

// Rows of bank 1: relations for the colours and tips.
enum Bank1Row { Alone = 0, Q = 1, R = 2, Top = 3, Mid = 4, Five = 5, Empty = 6 };

Patch bank1(int row)
{
    return Patch(uint32_t(kBank1) << 8 | uint32_t(row));
}

unsigned rgb(Color c)
{
    // Packs to 0xRRGGBB, the layout the pixel checks use. Alpha is dropped, so tests that care
    // about dimming compare it separately.
    return unsigned(c.red()) << 16 | unsigned(c.green()) << 8 | unsigned(c.blue());
}

// The colour drawn when `c` is painted over the opaque `under`.
unsigned over(Color c, unsigned under)
{
    // Each channel is top x a + bottom x (1 - a), rounded: with a = 0.25, 200 over 100 gives 50 +
    // 75 = 125. The shifts need no brackets because they bind tighter than the mask.
    const float a = c.alphaf();
    auto mix = [a](int top, unsigned bottom) { return unsigned(std::lround(top * a + float(bottom) * (1 - a))); };
    return mix(c.red(), under >> 16 & 0xFF) << 16 | mix(c.green(), under >> 8 & 0xFF) << 8 | mix(c.blue(), under & 0xFF);
}

bool near(unsigned a, unsigned b, int tolerance = 3)
{
    // Channels are compared one by one because the distance of the packed values says little:
    // 0x010000 and 0x00FFFF differ by 1 as numbers but by 255 in green and in blue.
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

class LibraryWindowTest : public LibrarianTest
{
protected:
    // Order matters here: the backends are swapped, the configuration folder is redirected and the
    // resources are found before the application and the first view exist.
    void SetUp() override
    {
        LibrarianTest::SetUp();
        saved.emplace();
        // Each setter returns the backend it replaces, kept for TearDown. The slots are emptied
        // before the real GTK backends are installed further down.
        painter = ui::SetPainterBackend({});
        text = ui::SetTextMeasureBackend({});
        images = ui::SetImageBackend({});
        // The skip returns from SetUp before app exists. The test body is then not run, but
        // TearDown is, so it has to cope with an empty app and no views.
        if (!pt::setUp())
            GTEST_SKIP() << "no X display";
        ui::InstallPainterBackends();
        menus = ui::SetMenuBackend({});
        ui::InstallMenuBackend();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Remembers whether the variable existed at all, so that TearDown can tell an unset
        // variable from an empty one.
        hadConfig = old != nullptr;
        oldConfig = old ? old : "";
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        // The tool bar's icons.
        for (std::filesystem::path p = std::filesystem::current_path(); p != p.root_path(); p = p.parent_path())
            if (std::filesystem::exists(p / "resources" / "search-nv.png")) {
                // The walk goes upwards from the working directory, so a build folder inside the
                // source tree works too. The nearest match wins; without one, the folders stay as
                // they were.
                SetResourceFolder((p / "resources").string());
                SetResourceBufferFolder((p / "resources").string());
                break;
            }
        app.emplace();
        device.userBanks = {kBank1, kBank2};
        // A device with an empty model name is listed here as "MIDI Device".
        device.validModels = {device.modelName().empty() ? std::string("MIDI Device") : device.modelName()};
        device.bankTypes[kBank1] = kVoice;
        device.bankTypes[kBank2] = kVoice;
        // The views get a pointer to these options, so a test can change them later and see the
        // effect. The three colours are opaque and each lies in one channel, which lets a pixel be
        // told apart by its strongest channel.
        options.colorize = 1;
        options.color1.setRgb(255, 0, 0).setAlpha(255);
        options.color2.setRgb(0, 160, 0).setAlpha(255);
        options.color3.setRgb(0, 0, 255).setAlpha(255);
        // Runs once for each new library, so a test has to change withVoices before it calls
        // open().
        device.makeLibrary = [this](MidiDevice*, int) -> Library* { return makeTree(); };
    }
    void TearDown() override
    {
        // The views point to device and options and need the application, so they go first. The
        // queued tasks run next, then the application ends, and only then are the resource
        // folders, the environment and the backends put back.
        closeAll();
        CoreApp::runPendingTasks();
        app.reset();
        SetResourceFolder("");
        SetResourceBufferFolder("");
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        ui::SetMenuBackend(menus);
        ui::SetPainterBackend(painter);
        ui::SetTextMeasureBackend(text);
        ui::SetImageBackend(images);
        saved.reset();
        LibrarianTest::TearDown();
    }

    // Root: "Performances" (Bank 1, Bank 2), "Live Sets" (an empty folder)
    // and "Voices" (a type group of two patches).
    Library* makeTree()
    {
        auto* root = new LibraryFolder(&device, "Root");
        auto* performances = new LibraryFolder(&device, "Performances");
        BankPatchGroup* one = bankGroup(kBank1, 8);
        BankPatchGroup* two = bankGroup(kBank2, 4);
        one->name = "Bank 1";
        two->name = "Bank 2";
        const char* names[] = {"Alone", "Qpatch", "Rpatch", "Top", "Mid", "Five"};
        // Stops at Five, so rows 6 and 7 of this bank of 8 stay empty slots.
        for (int row = 0; row <= Five; ++row)
            fill(one, row, names[row]);
        // R and Mid use Q, and Top uses Mid. So Q is only used, R and Top only use, Mid does both,
        // and Alone and Five have no relation. The colour and tip tests rest on exactly these
        // links.
        refer(one, R, 0, bank1(Q));
        refer(one, Mid, 0, bank1(Q));
        refer(one, Top, 0, bank1(Mid));
        fill(two, 0, "Ping");
        fill(two, 1, "Pong");
        // Ping and Pong refer to each other, which gives the tip test its cycle.
        refer(two, 0, 0, Patch(uint32_t(kBank2) << 8 | 1));
        refer(two, 1, 0, Patch(uint32_t(kBank2) << 8 | 0));
        performances->children << one << two;
        root->children << performances << new LibraryFolder(&device, "Live Sets");
        // The records of a file that mixes bank and type groups do not
        // read back; the file tests leave the type group out.
        if (withVoices) {
            TypePatchGroup* voices = typeGroup("Voices");
            voices->addPatchDump(named("V1"), -1);
            voices->addPatchDump(named("V2"), -1);
            root->children << voices;
        }
        return root;
    }
    void refer(PatchGroup* group, int row, int part, Patch patch)
    {
        // Writes only the reference inside the patch. The document's dependencies know nothing of
        // it until calculate() runs again, which open() does once for the tree as built.
        PatchDump* dump = group->patchDumpAt(row);
        dump->setParameterPatch(dump->paramPatch(part), patch);
    }

    // A librarian window over a new library, shown at scale 1.
    LibraryView* open(bool show = true)
    {
        // Listed in views at once, so TearDown deletes the window even when a failed ASSERT ends
        // the test early.
        auto* view = new LibraryView(&device, nullptr, &options);
        views.push_back(view);
        // Fixed before the library is made, so the pixel figures in the tests do not depend on the
        // display's scale.
        view->d_func()->uiScale = 1.0f;
        view->newView(LibraryView::LibraryDocType);
        // The colours and tips read the calculated relations, so these are worked out before the
        // view is refreshed.
        view->libraryDocument()->dependencies.calculate();
        view->updateView(false);
        if (show) {
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and so
            // cannot be used in a function that returns one. The wait holds until the layout has
            // taken up the requested width of 760.
            EXPECT_TRUE(pt::showAt(*view, {60, 60, 760, 420}));
            EXPECT_TRUE(pt::pumpUntil([&] { return view->rootLayout()->rect().width == 760; }, 3s));
            pt::pump(50ms);
        }
        return view;
    }
    void close(LibraryView* view)
    {
        // Taken off the list before the delete, so that closeAll cannot delete it a second time.
        std::erase(views, view);
        delete view;
        CoreApp::runPendingTasks();
    }
    void closeAll()
    {
        // close() removes the entry it is given, which is what ends this loop; the window opened
        // last goes first.
        while (!views.empty())
            close(views.back());
    }
    static PatchGroup* group(LibraryView& view, const std::string& name)
    {
        // The cast is unchecked: the name must be that of a bank or type group, never of a folder
        // such as "Live Sets".
        return static_cast<PatchGroup*>(view.library()->getLibrary(name));
    }
    // Waits until the native table holds the list's rows.
    static bool settled(VoicesListView& list)
    {
        // On a match the comma expression pumps another 100 ms, giving the table time to lay out
        // its rows, and yields true. On a timeout && stops short and the result is false.
        return pt::pumpUntil(
            [&] {
                GtkTreeModel* model = gtk_tree_view_get_model(ListTreeViewOf(list));
                return model && gtk_tree_model_iter_n_children(model, nullptr) == list.rows();
            },
            3s)
               && (pt::pump(100ms), true);
    }
    // The pixel at a point of the window's client area.
    static unsigned pixel(LibraryView& view, int x, int y) { return pt::pixelAt(pt::toplevelOf(view), x, y); }

    std::optional<uitest::SavedBackends> saved;
    ui::PainterBackend painter;
    ui::TextMeasureBackend text;
    ui::ImageBackend images;
    ui::MenuBackend menus;
    testsupport::TempDir config;
    bool hadConfig = false;
    std::string oldConfig;
    std::optional<Application> app;
    // Declared in the fixture because the views keep its address; it must outlive them.
    DependencyOptions options;
    // Owns the windows through raw pointers; close() is the one place that deletes them.
    std::vector<LibraryView*> views;
    bool withVoices = true;
};

} // namespace

TEST_F(LibraryWindowTest, LayoutPlacesTreeSplitterListAndBars)
{
    LibraryView& view = *open();
    const ui::Rect tree = view.banksTree->rect();
    const ui::Rect list = view.voicesList->rect();
    const ui::Rect tools = view.toolBar->rect();
    const ui::Rect status = view.statusBar->rect();
    EXPECT_EQ(tools.y, 0);
    EXPECT_EQ(tree.x, 0);
    EXPECT_EQ(tree.width, 200);
    EXPECT_EQ(list.x, 205) << "a 5 px splitter between tree and list";
    // The list takes what is left of the width: 760 - 205 = 555.
    EXPECT_EQ(list.x + list.width, 760);
    EXPECT_EQ(tree.y, tools.y + tools.height + 1) << "one separator line under the tool bar";
    EXPECT_EQ(status.y, tree.y + tree.height);
    EXPECT_EQ(status.y + status.height, 420);

    GtkWidget* top = pt::toplevelOf(view);
    pt::screenshot(top, "librarian-window");
    // The splitter's left column is the light separator over the window,
    // its other columns the window itself.
    const int y = int(tree.y + tree.height / 2);
    // The splitter covers columns 200 to 204. The expected separator colour is blended over the
    // pixel found at 202, so the check holds whatever the theme's window colour is.
    const unsigned window = pixel(view, 202, y);
    EXPECT_TRUE(near(pixel(view, 200, y), over(LightSeparatorColor(), window), 4))
        << std::hex << pixel(view, 200, y) << " over " << window;
    // A faint separator could lie within the tolerance of 4 even if it were not drawn at all; this
    // check rules that out.
    EXPECT_NE(pixel(view, 200, y), window);
    // The status bar is filled with the theme's control colour.
    const unsigned control = rgb(view.colorSettings().controlColor());
    EXPECT_TRUE(near(pixel(view, 740, int(status.y + status.height / 2)), control, 2)) << std::hex
                                                                                    << pixel(view, 740, int(status.y + 5));
}

TEST_F(LibraryWindowTest, DraggedSplitterIsRememberedByTheNextWindow)
{
    LibraryView* view = open();
    const int y = int(view->banksTree->rect().y + 60);
    // x 202 lies inside the 5 px splitter. The point is turned into screen coordinates because
    // xdotool moves the real pointer.
    const ui::Point start = view->toScreen(ui::Point{202, float(y)});
    ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(int(start.x)), std::to_string(int(start.y))}));
    ASSERT_TRUE(pt::xdotool({"mousedown", "1"}));
    // Two steps of 20 px with the button held take the tree from 200 to 240. The "--" ends
    // xdotool's options, so the numbers are taken as arguments.
    ASSERT_TRUE(pt::xdotool({"mousemove_relative", "--", "20", "0"}));
    ASSERT_TRUE(pt::xdotool({"mousemove_relative", "--", "20", "0"}));
    ASSERT_TRUE(pt::xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pt::xdotool({"mousemove", "0", "0"}));
    EXPECT_TRUE(pt::pumpUntil([&] { return view->banksTree->rect().width == 240; }, testsupport::kEventLimit))
        << view->banksTree->rect().width;
    close(view);

    // The first window is gone, so 240 has to come from the remembered setting and not from the
    // default of 200. The list then starts at 240 + 5 = 245.
    LibraryView* next = open();
    EXPECT_EQ(next->banksTree->rect().width, 240);
    EXPECT_EQ(next->voicesList->rect().x, 245);
}

TEST_F(LibraryWindowTest, TreeShowsTheLibraryExpandedWithTheRootSelected)
{
    LibraryView& view = *open();
    BanksTreeCtrl& tree = *view.banksTree;
    // The tree's native view is a container; the GTK tree view is its child.
    GtkTreeView* gtkTree = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(reinterpret_cast<GtkWidget*>(tree.nativeView()))));
    ASSERT_NE(gtkTree, nullptr);
    // Every row in display order (all expanded), by walking visible rows.
    std::vector<std::string> labels;
    GtkTreeModel* model = gtk_tree_view_get_model(gtkTree);
    // A std::function, because the walk calls itself by name, which a lambda held in an auto
    // variable cannot do. A null parent stands for the top level of the model.
    std::function<void(GtkTreeIter*)> walk = [&](GtkTreeIter* parent) {
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_iter_children(model, &it, parent); ok; ok = gtk_tree_model_iter_next(model, &it)) {
            gchar* label = nullptr;
            // The model hands out a copy of the string, so it must be freed here, as must the path
            // fetched below.
            gtk_tree_model_get(model, &it, 0, &label, -1);
            labels.emplace_back(label ? label : "");
            g_free(label);
            GtkTreePath* path = gtk_tree_model_get_path(model, &it);
            // Only rows with children can be expanded, so leaves are left out of the check.
            if (gtk_tree_model_iter_has_child(model, &it)) {
                EXPECT_TRUE(gtk_tree_view_row_expanded(gtkTree, path)) << labels.back();
            }
            gtk_tree_path_free(path);
            walk(&it);
        }
    };
    walk(nullptr);
    EXPECT_EQ(labels, (std::vector<std::string>{"Root", "Performances", "Bank 1", "Bank 2", "Live Sets", "Voices"}));
    EXPECT_EQ(tree.selectedLibrary(), view.library());
    EXPECT_EQ(view.currentLibrary(), view.library());

    // A click on a node shows it in the list.
    TreeNode<NodeData>* voices = tree.findNode(view.library()->getLibrary("Voices"));
    ASSERT_NE(voices, nullptr);
    tree.selectItem(voices);
    // The list follows the tree's selection through the event loop, so the change is waited for.
    EXPECT_TRUE(pt::pumpUntil([&] { return view.currentLibrary() == view.library()->getLibrary("Voices"); }, 2s));

    tree.setLibrary(nullptr);
    pt::pump(20ms);
    // The native model, the control's own nodes and the selection must all be cleared; a leftover
    // in one of them would point to a library no longer shown.
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(gtkTree), nullptr), 0);
    EXPECT_TRUE(tree.root.children.empty());
    EXPECT_EQ(tree.selectedLibrary(), nullptr);
}

TEST_F(LibraryWindowTest, SelectPatchAndSearchResultsShowTheirGroupAndRow)
{
    // Not shown on screen: selecting works on the controls' own state, without a native window.
    LibraryView& view = *open(false);
    view.selectPatch(Patch(0x000105));
    EXPECT_EQ(view.currentLibrary(), view.library()->getBankPatchGroup(kBank1));
    EXPECT_EQ(view.voicesList->curSel(), 5);
    EXPECT_EQ(view.banksTree->selectedLibrary(), view.currentLibrary());

    view.selectPatch("Live Sets", 0);
    EXPECT_EQ(view.currentLibrary(), view.library()->getLibrary("Live Sets"));
    // A missing group changes nothing.
    view.selectPatch(Patch(0x000705));
    // Neither bank 7 nor a group of this name exists, so the view has to stay on "Live Sets".
    view.selectPatch("Nowhere", 1);
    EXPECT_EQ(view.currentLibrary(), view.library()->getLibrary("Live Sets"));

    // Bank groups first: the value is a patch number.
    PatchGroupList banks(view.library());
    ASSERT_EQ(banks.front()->type(), Library::BankGroup);
    // 0x000203 is row 3 of bank 2. That slot is empty, yet it is still selected; the text plays no
    // part for bank groups.
    view.showSearchResult(banks, 0x000203, "ignored");
    EXPECT_EQ(view.currentLibrary(), view.library()->getBankPatchGroup(kBank2));
    EXPECT_EQ(view.voicesList->curSel(), 3);
    // Type groups first: the group named by the text, at the index.
    PatchGroupList types(view.library()->getLibrary("Voices"));
    // Here the number is a plain row index, so 1 selects V2.
    view.showSearchResult(types, 1, "Voices");
    EXPECT_EQ(view.currentLibrary(), view.library()->getLibrary("Voices"));
    EXPECT_EQ(view.voicesList->curSel(), 1);
}

TEST_F(LibraryWindowTest, RowPatchesIconsAndColumnWidths)
{
    LibraryView& view = *open(false);
    VoicesListView& list = *view.voicesList;
    EXPECT_EQ(list.itemIconIndex(0), 0) << "a folder's rows";
    view.selectPatch("Voices", 0);
    // Rows of a type group have no place in a bank, so there is no patch number to give and
    // 0xFFFFFF comes back.
    EXPECT_EQ(list.patchAt(0), Patch(0xFFFFFF));
    EXPECT_EQ(list.itemIconIndex(0), list.patchDumpAt(0)->iconIndex());
    // "Voices" has two patches, so row 5 lies past its end.
    EXPECT_EQ(list.itemIconIndex(5), 1) << "a row without a patch";
    view.selectPatch(bank1(Five));
    EXPECT_EQ(list.patchAt(Five), bank1(Five));

    view.d_func()->uiScale = 1.5f;
    std::vector<int> headers, widths;
    for (int column = 0; column < list.columns(); ++column) {
        // headerWidth gives the library's unscaled width and modelColumnWidth the scaled one: 196
        // becomes 294, and a width of 0 stays 0.
        headers.push_back(list.library()->headerWidth(column));
        widths.push_back(list.modelColumnWidth(column));
    }
    // The library's widths at 1.5 times: 105 x 1.5 = 157.5 is cut to 157.
    EXPECT_EQ(headers, (std::vector<int>{196, 105, 105, 0}));
    EXPECT_EQ(widths, (std::vector<int>{294, 157, 157, 0}));
    view.d_func()->uiScale = 1.0f;
    list.setLibrary(nullptr);
    // Without a library the index is -1, distinct from the 0 of a folder's row and the 1 of a row
    // without a patch.
    EXPECT_EQ(list.itemIconIndex(0), -1);
    EXPECT_EQ(list.rows(), 0);
}

TEST_F(LibraryWindowTest, TextColoursFollowDependenciesAfterDimmedEmptySlots)
{
    LibraryView& view = *open(false);
    VoicesListView& list = *view.voicesList;
    view.selectPatch(bank1(0));
    const Color textColour = list.colorSettings().textColorFor(list.backgroundColor());
    Color dimmed = textColour;
    // An empty slot keeps the text colour but only 80/255 of its alpha: opaque text at 255 comes
    // down to 80.
    dimmed.setAlpha(int(textColour.alpha() * 80 / 255.0f));
    struct Case
    {
        int row;
        Color expected;
        const char* why;
    };
    // The expected colours follow from the links set in makeTree.
    const Case cases[] = {
        {Q, options.color1, "used only"},
        {R, options.color2, "uses only"},
        {Mid, options.color3, "uses and is used"},
        {Alone, textColour, "neither"},
        {Empty, dimmed, "an empty slot is dimmed, not coloured"},
    };
    // Colour and alpha are packed into one 32-bit value, so a single comparison covers both:
    // opaque red is 0xFF0000FF.
    for (const Case& c : cases)
        EXPECT_EQ(rgb(list.itemColor(c.row, 1)) << 8 | unsigned(list.itemColor(c.row, 1).alpha()),
                  rgb(c.expected) << 8 | unsigned(c.expected.alpha()))
            << c.why;
    // An empty slot that others refer to is still only dimmed.
    refer(group(view, "Bank 1"), Alone, 1, bank1(Empty));
    // refer() only changed the patch, so the relations must be worked out again before the colour
    // can reflect the new link.
    view.libraryDocument()->dependencies.calculate();
    EXPECT_EQ(list.itemColor(Empty, 0).alpha(), dimmed.alpha());

    // The list reads the shared options at each call, so the switch works without a refresh. A
    // null options pointer, tried next, turns the colours off as well.
    options.colorize = 0;
    EXPECT_EQ(rgb(list.itemColor(Q, 0)), rgb(textColour));
    options.colorize = 1;
    list.setDependencyOptions(nullptr);
    EXPECT_EQ(rgb(list.itemColor(Q, 0)), rgb(textColour));
    list.setDependencyOptions(&options);
    // A type group gets no dependency colour.
    view.selectPatch("Voices", 0);
    EXPECT_EQ(rgb(list.itemColor(0, 0)), rgb(textColour));
}

TEST_F(LibraryWindowTest, TipsListRelationsNestedAndEndOnCycles)
{
    LibraryView& view = *open(false);
    VoicesListView& list = *view.voicesList;
    view.selectPatch(bank1(0));
    // Builds one expected line of a tip: the indent, the printed patch number and the full name.
    auto entry = [&](int row, const std::string& indent) {
        return indent + device.printPatch(bank1(row)) + " " + group(view, "Bank 1")->patchDumpAt(row)->fullName();
    };
    EXPECT_EQ(list.itemTip(Alone, 0), "No dependencies");
    EXPECT_EQ(list.itemTip(R, 0), "Uses:\n" + entry(Q, "  "));
    // R and Mid use Q directly and stand at two spaces. Top reaches Q only through Mid, so it
    // follows Mid with two spaces more.
    EXPECT_EQ(list.itemTip(Q, 0), "Used by:\n" + entry(R, "  ") + "\n" + entry(Mid, "  ") + "\n" + entry(Top, "    "));
    EXPECT_EQ(list.itemTip(Mid, 0), "Uses:\n" + entry(Q, "  ") + "\nUsed by:\n" + entry(Top, "  "));
    EXPECT_EQ(list.itemTip(Q, 1), "") << "only the first column";

    // Two patches that use each other: each named once per list.
    view.selectPatch(Patch(uint32_t(kBank2) << 8));
    // Ping uses Pong and Pong uses Ping, so following the links has to stop on returning to the
    // patch asked about, or it would never end.
    const std::string tip = list.itemTip(0, 0);
    const std::string pong = "  " + device.printPatch(Patch(uint32_t(kBank2) << 8 | 1)) + " "
                             + group(view, "Bank 2")->patchDumpAt(1)->fullName();
    EXPECT_EQ(tip, "Uses:\n" + pong + "\nUsed by:\n" + pong);

    view.selectPatch("Voices", 0);
    // A type group gives an empty tip and not "No dependencies", since relations are tracked for
    // patches in banks.
    EXPECT_EQ(list.itemTip(0, 0), "");
}

TEST_F(LibraryWindowTest, ReturnBackspaceAndContextMenuOfTheList)
{
    LibraryView& view = *open();
    // A second list on the window, not wired to the window's handlers.
    VoicesListView list(view, &options);
    std::vector<int> down;
    int up = 0;
    int menus = 0;
    list.navigateDownRequested.connect([&](int row) { down.push_back(row); });
    list.navigateUpRequested.connect([&] { ++up; });
    list.contextMenuRequested.connect([&] { ++menus; });
    // The root is shown first because its rows are folders, which the context menu check below
    // depends on.
    list.setLibrary(view.library());

    struct Case
    {
        int modifiers;
        int key;
        std::vector<int> down;
        int up;
    };
    // Return and Enter ask to open the current row, here -1 because nothing is selected. Return
    // with a modifier held must ask for nothing.
    const Case cases[] = {
        {0, Key::Return, {-1}, 0},
        {0, Key::Enter, {-1}, 0},
        {4, Key::Return, {}, 0},
        {1, Key::Return, {}, 0},
        {2, Key::Return, {}, 0},
        {0, Key::Backspace, {}, 1},
    };
    for (const Case& c : cases) {
        down.clear();
        up = 0;
        // The list takes the modifiers from this backend, not from the event, which carries only
        // the key. The value is captured by copy, so the installed function does not refer to the
        // loop's variable.
        SetInputStateBackend({[m = c.modifiers] { return m; }, {}});
        KeyEvent e;
        e.key = c.key;
        list.onKeyDown(e);
        EXPECT_EQ(down, c.down) << c.modifiers << " " << c.key;
        EXPECT_EQ(up, c.up) << c.modifiers << " " << c.key;
    }
    SetInputStateBackend({});

    MouseEvent fourth;
    fourth.buttons = MouseButton::Fourth;
    list.onMouseDown(fourth);
    // The last case, Backspace, left up at 1; the fourth mouse button adds one more.
    EXPECT_EQ(up, 2);

    MouseEvent right;
    right.buttons = MouseButton::Right;
    list.onContextMenu(right);
    CoreApp::runPendingTasks();
    EXPECT_EQ(menus, 0) << "nothing over a folder with children";
    // "Live Sets" is a folder without children, so here the menu request is let through.
    list.setLibrary(view.library()->getLibrary("Live Sets"));
    list.onContextMenu(right);
    EXPECT_EQ(menus, 0) << "posted, not called";
    CoreApp::runPendingTasks();
    EXPECT_EQ(menus, 1);
}

TEST_F(LibraryWindowTest, ListShowsDependencyColoursAndDimmedSlots)
{
    LibraryView& view = *open();
    view.selectPatch(bank1(0));
    VoicesListView& list = *view.voicesList;
    // A selected row is drawn with a highlight, which would upset the colours read below.
    list.deselectAll();
    // No pointer over the list, so no tip covers its rows.
    ASSERT_TRUE(pt::xdotool({"mousemove", "0", "0"}));
    EXPECT_TRUE(pt::pumpUntil([] { return pt::shownToolTip().empty(); }, testsupport::kEventLimit));
    pt::pump(100ms);
    GtkWidget* top = pt::toplevelOf(view);
    pt::screenshot(top, "librarian-list");
    // Text pixels of each row: the most saturated pixel in its name cell.
    auto has = [&](int row, const std::function<bool(unsigned)>& match) {
        // The scan ends at the first matching pixel. One is enough, since the edges of the letters
        // blend into the background and only their cores show the full colour.
        const GdkRectangle r = pt::listCellOnToplevel(list, top, row, list.library()->getNameColumn());
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                if (match(pt::pixelAt(top, x, y)))
                    return true;
        return false;
    };
    auto channel = [](unsigned p, int shift) { return int(p >> shift & 0xFF); };
    // The bounds leave room for smoothed text: red must exceed 180 with the others under 90. The
    // green option is only 160 strong, so its bound in the next line is 110.
    EXPECT_TRUE(has(Q, [&](unsigned p) { return channel(p, 16) > 180 && channel(p, 8) < 90 && channel(p, 0) < 90; }));
    EXPECT_TRUE(has(R, [&](unsigned p) { return channel(p, 8) > 110 && channel(p, 16) < 90 && channel(p, 0) < 90; }));
    EXPECT_TRUE(has(Mid, [&](unsigned p) { return channel(p, 0) > 180 && channel(p, 16) < 90 && channel(p, 8) < 90; }));
    // The darkest text pixel of an empty slot is lighter than a filled one's.
    auto darkest = [&](int row) {
        // Starts at the sum for white, 765, and keeps the smallest sum of the three channels found
        // in the cell.
        int best = 255 * 3;
        const GdkRectangle r = pt::listCellOnToplevel(list, top, row, list.library()->getNameColumn());
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const unsigned p = pt::pixelAt(top, x, y);
                best = std::min(best, channel(p, 0) + channel(p, 8) + channel(p, 16));
            }
        return best;
    };
    // The margin of 60 out of 765 keeps small differences in letter shapes from deciding the
    // result.
    EXPECT_GT(darkest(Empty), darkest(Alone) + 60);
}

TEST_F(LibraryWindowTest, PointerRestRaisesTheDependencyTip)
{
    LibraryView& view = *open();
    view.selectPatch(bank1(0));
    VoicesListView& list = *view.voicesList;
    // The cell's position is read from the native table, so its rows have to be there first.
    ASSERT_TRUE(settled(list));
    GtkWidget* top = pt::toplevelOf(view);
    const GdkRectangle row = pt::listCellOnToplevel(list, top, Alone, 0);
    const ui::Point at = view.toScreen(ui::Point{float(row.x + 20), float(row.y + row.height / 2)});
    // Two moves 3 px apart make sure the pointer really moves over the row before it rests; a
    // single move to where it already stood might raise no event.
    ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(int(at.x) - 3), std::to_string(int(at.y))}));
    ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(int(at.x)), std::to_string(int(at.y))}));
    EXPECT_TRUE(pt::pumpUntil([] { return pt::shownToolTip() == "No dependencies"; }, testsupport::kEventLimit))
        << pt::shownToolTip();
    // Takes the pointer off the list so that it does not rest over the next test's window.
    ASSERT_TRUE(pt::xdotool({"mousemove", "0", "0"}));
}

TEST_F(LibraryWindowTest, SideButtonsOpenAndLeaveAFolderRow)
{
    LibraryView& view = *open();
    VoicesListView& list = *view.voicesList;
    ASSERT_EQ(view.currentLibrary(), view.library());
    // Row 0 of the root is "Performances", the folder the buttons are to open and leave.
    list.setCurSel(0, {});
    GtkTreeView* tree = ListTreeViewOf(list);
    // The row's rectangle is given in the coordinates of the bin window, so the presses are sent
    // to that window and not to the widget's outer one.
    GdkWindow* bin = gtk_tree_view_get_bin_window(tree);
    GdkRectangle r{};
    // The index list ends with -1; the path must be freed once the rectangle has been read.
    GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_view_get_background_area(tree, path, nullptr, &r);
    gtk_tree_path_free(path);
    // Button 9 opens the current folder and button 8 below goes back to its parent.
    pt::sendPress(bin, 9, 20, r.y + r.height / 2.0, GDK_CURRENT_TIME);
    pt::sendRelease(bin, 9, 20, r.y + r.height / 2.0, GDK_CURRENT_TIME);
    Library* performances = view.library()->getLibrary("Performances");
    EXPECT_TRUE(pt::pumpUntil([&] { return view.currentLibrary() == performances; }, testsupport::kEventLimit));
    EXPECT_EQ(view.banksTree->selectedLibrary(), performances);
    pt::sendPress(bin, 8, 20, r.y + r.height / 2.0, GDK_CURRENT_TIME + 1);
    pt::sendRelease(bin, 8, 20, r.y + r.height / 2.0, GDK_CURRENT_TIME + 1);
    EXPECT_TRUE(pt::pumpUntil([&] { return view.currentLibrary() == view.library(); }, testsupport::kEventLimit));
    EXPECT_EQ(list.curSel(), 0) << "the folder left is the current row";
}

TEST_F(LibraryWindowTest, UndoBringsBackTheGroupShownOverTheRestoredTree)
{
    // Set before open(), which builds the tree, so the tree undo restores has no mix of bank and
    // type groups.
    withVoices = false;
    LibraryView& view = *open(false);
    view.selectPatch(bank1(Five));
    group(view, "Bank 1")->patchDumpAt(Five)->setName("Changed");
    // Changing the name alone tells the window nothing; this call reports the edit, after which an
    // undo step must be available.
    view.voicesList->contentsChanged(false);
    ASSERT_TRUE(view.canUndo());
    view.undo();
    // Looked up again by name, because a pointer taken before the undo would belong to the tree it
    // replaced.
    Library* bank = view.library()->getLibrary("Bank 1");
    EXPECT_EQ(group(view, "Bank 1")->patchDumpAt(Five)->name(), "Five");
    EXPECT_EQ(view.currentLibrary(), bank);
    EXPECT_EQ(view.banksTree->selectedLibrary(), bank);
    EXPECT_EQ(view.voicesList->itemText(Five, 0), "Five");
}

TEST_F(LibraryWindowTest, LibraryFilesSaveAndOpenThroughTheTemplate)
{
    testsupport::TempDir folder;
    const std::string path = (folder.path() / "patches.fwlib").string();
    withVoices = false;
    LibraryView& view = *open(false);
    // The extension alone picks the template here, as no such file exists yet.
    const DocTemplate* type = view.getDocTemplate(path);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->id, LibraryView::LibraryDocType);
    // Every new window starts from the same makeTree, where this row is called "Five". Only a
    // changed name can prove that the second window shows the file and not a fresh tree.
    group(view, "Bank 1")->patchDumpAt(Five)->setName("Saved");
    ASSERT_TRUE(view.saveDocument(path));

    LibraryView& other = *open(false);
    other.openDocument(path);
    // Loading goes on after openDocument returns, so the library is looked at only once it has
    // ended.
    EXPECT_TRUE(pt::pumpUntil([&] { return !other.isLoading(); }, 5s));
    EXPECT_EQ(other.filePath, path);
    EXPECT_EQ(group(other, "Bank 1")->patchDumpAt(Five)->name(), "Saved");
    EXPECT_EQ(other.currentLibrary(), other.library());
    EXPECT_EQ(other.banksTree->findNode(other.library()->getLibrary("Bank 2"))->label, "Bank 2");
}

TEST_F(LibraryWindowTest, RightClickOnPatchesPopsTheContextMenuAtThePointer)
{
    LibraryView& view = *open();
    view.selectPatch(bank1(Five));
    VoicesListView& list = *view.voicesList;
    ASSERT_TRUE(settled(list));
    GtkWidget* top = pt::toplevelOf(view);
    const GdkRectangle row = pt::listCellOnToplevel(list, top, Five, 0);
    const ui::Point at = view.toScreen(ui::Point{float(row.x + 20), float(row.y + row.height / 2)});
    ASSERT_TRUE(pt::xdotool({"mousemove", std::to_string(int(at.x)), std::to_string(int(at.y))}));

    ShownMenu shown;
    // Started before the click, so that it can act while the menu is open; it fills in what the
    // menu showed and closes it.
    const guint timer = g_timeout_add(20, closeShownMenu, &shown);
    ASSERT_TRUE(pt::xdotool({"click", "3"}));
    EXPECT_TRUE(pt::pumpUntil([&] { return !shown.labels.empty(); }, testsupport::kEventLimit));
    // If no menu came up, the timer is still running and holds the address of a local variable, so
    // it must be removed before the test returns.
    if (shown.labels.empty())
        g_source_remove(timer);
    EXPECT_EQ(list.curSel(), Five) << "the row under the click";
    ASSERT_FALSE(shown.labels.empty());
    EXPECT_EQ(shown.labels.front(), "_Properties...");
    // Allows 40 px, since a menu need not open exactly at the pointer.
    EXPECT_LT(std::abs(shown.x - int(at.x)), 40);
    EXPECT_LT(std::abs(shown.y - int(at.y)), 40);
    ASSERT_TRUE(pt::xdotool({"mousemove", "0", "0"}));
}

namespace {

// Chooses the row named `name` in a patch search dialog on screen and
// closes it with OK; runs from a timer while the dialog's loop runs.
struct SearchChoice
{
    std::string name;
    bool done = false;
};

// Polls until a search dialog is mapped and its list has rows, then selects, confirms and stops
// its own timer. If no row bears the name, the dialog is still closed, so its loop cannot hang,
// and the test fails on the patch shown.
gboolean chooseInSearch(gpointer data)
{
    auto* choice = static_cast<SearchChoice*>(data);
    ParamSearchDlg* dlg = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !dlg; w = w->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            dlg = dynamic_cast<ParamSearchDlg*>(ui::Window::getWindow(WindowIdOf(GTK_WIDGET(w->data))));
    // Frees the list only; the windows in it are not owned by the caller.
    g_list_free(windows);
    if (!dlg || !dlg->listCtrl() || dlg->listCtrl()->rows() == 0)
        return G_SOURCE_CONTINUE;
    NListCtrl* list = dlg->listCtrl();
    for (int row = 0; row < list->rows(); ++row)
        if (list->itemText(row, 0) == choice->name)
            list->setCurSel(row, {});
    // Takes the selected row over as the dialog's value, which must happen before the dialog ends.
    dlg->setValueFromList();
    dlg->endDialog(ui::ResultOK);
    choice->done = true;
    return G_SOURCE_REMOVE;
}

} // namespace

TEST_F(LibraryWindowTest, SearchDialogShowsTheChosenPatch)
{
    LibraryView& view = *open();
    SearchChoice choice{"Pong"};
    // Set up before search(), which does not return until the dialog is closed. The choice lives
    // in this function and so stays valid for the timer during that time.
    g_timeout_add(20, chooseInSearch, &choice);
    view.search();
    ASSERT_TRUE(choice.done);
    EXPECT_EQ(view.currentLibrary(), view.library()->getBankPatchGroup(kBank2));
    // Pong is row 1 of bank 2, so both the group and the row must change from the root shown at
    // the start.
    EXPECT_EQ(view.voicesList->curSel(), 1);
}
