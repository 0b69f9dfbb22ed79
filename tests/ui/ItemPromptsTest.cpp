// The item prompts, the opener and starter prompts and the image window, in
// real windows under Xvfb.
#include "core/OSServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "tests/ui/DialogFixture.h"
#include "ui/ItemPrompts.h"
#include "ui/NListView.h"
#include "ui/NTreeView.h"
#include "ui/RichLabel.h"
#include "ui/ValueCombo.h"

#include <fstream>
#include <mutex>

namespace {

using dialogtest::pumpTasksUntil;
using dialogtest::saveShot;
namespace fs = std::filesystem;

// Runs the item prompts in real windows and checks what they return and remember. A prompt blocks
// until its dialog ends, so a test first registers an action with onNextPrompt, then calls the
// prompt; the action reads or changes the dialog and closes it from inside its loop. The opener
// and starter tests record message boxes, and mostly launches too, instead of showing them; one
// starts a real script. The hooks are shared by the whole process, so each test's tear-down clears
// them.
class ItemPromptsTest : public dialogtest::DialogFixture
{
protected:
    void TearDown() override
    {
        // Cleared before the base fixture shuts down: the hook may refer to locals of a test that
        // has already returned.
        SetItemPromptOpened({});
        qv::set_launcher({});
        DialogFixture::TearDown();
    }

    // Runs `act` inside the next item dialog's loop.
    void onNextPrompt(std::function<void(ui::Dialog&)> act)
    {
        // Called while the dialog opens, so the action is only posted here and runs once the loop
        // takes tasks. It is captured by value because this call has returned by then, and the
        // dialog as a pointer because capturing the reference would copy it. The hook stays until
        // replaced.
        SetItemPromptOpened([act](ui::Dialog& d) {
            ui::Dialog* dialog = &d;
            CoreApp::post([act, dialog] { act(*dialog); });
        });
    }

    // Each tick is a number under the item's index; -1 means that nothing was stored.
    int storedTick(const std::string& key, int i) { return app->readProfileInt(key, std::to_string(i), -1); }

    // While it lives: what the opener and the starter launch, and the boxes
    // they show ("title|message|icon"), instead of launching and showing.
    class OpenedAndSaid
    {
    public:
        OpenedAndSaid()
        {
            qv::set_launcher([this](const std::vector<std::string>& argv, bool) { launched.push_back(argv); });
            // Answers 1 at once and leaves the completion uncalled.
            m_old = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion) {
                boxes.push_back(r.title + "|" + r.message + "|" + std::to_string(r.icon));
                return 1;
            });
        }
        ~OpenedAndSaid()
        {
            SetMessageBoxBackend(m_old);
            // The launcher is emptied, not put back to an earlier one, so two of these objects
            // cannot be nested.
            qv::set_launcher({});
        }
        // The installed functions hold this object's pointer, so a copy would not be the one they
        // write to.
        OpenedAndSaid(const OpenedAndSaid&) = delete;
        OpenedAndSaid& operator=(const OpenedAndSaid&) = delete;

        std::vector<std::vector<std::string>> launched;
        std::vector<std::string> boxes;

    private:
        MessageBoxShow m_old;
    };
};

// Clicks the link label at `index` (0 "All", 1 "None") through the window.
void clickLink(ui::Dialog& d, int index)
{
    // The index counts rich labels in the order of the dialog's widgets. Another such label in a
    // dialog would fail the check for exactly two.
    std::vector<RichLabel*> links;
    for (ui::Widget* w : d.widgets())
        if (auto* l = dynamic_cast<RichLabel*>(w))
            links.push_back(l);
    ASSERT_EQ(links.size(), 2u);
    const ui::Rect r = links[static_cast<std::size_t>(index)]->rect();
    MouseEvent e;
    e.buttons = 1;
    // The centre of the label, in the coordinates the window's mouse handlers take. Press and
    // release at the same point make the click.
    e.x = static_cast<int32_t>(r.x + r.width / 2);
    e.y = static_cast<int32_t>(r.y + r.height / 2);
    d.onMouseDown(e);
    d.onMouseUp(e);
}

// Copies the ticks out, so that they can be compared after the dialog is gone.
std::vector<bool> ticks(const NCheckListCtrl& list)
{
    std::vector<bool> r;
    for (int i = 0; i < list.rows(); ++i)
        r.push_back(list.checked(i));
    return r;
}

} // namespace

TEST_F(ItemPromptsTest, PromptItemPreselectsOnlyInsideTheList)
{
    struct Case
    {
        int index;
        int preselected; // the combo's value when the dialog opens
        std::function<void(ui::Dialog&)> act;
        std::string expected;
    };
    auto ok = [](ui::Dialog& d) { d.endDialog(ui::ResultOK); };
    // The list has three entries: -1 and 5 lie outside, so nothing is preselected and even OK
    // returns an empty text. Cancel does the same with "B" selected.
    const std::vector<Case> cases = {
        {-1, -1, ok, ""},
        {5, -1, ok, ""},
        {1, 1, ok, "B"},
        {1, 1, [](ui::Dialog& d) { d.endDialog(ui::ResultCancel); }, ""},
        {-1, -1,
         [](ui::Dialog& d) {
             // The cast relies on the hook being called for this prompt's dialog. Only the row
             // counts: the text passed is empty, yet the result is "C".
             static_cast<PromptItemDlg&>(d).combo()->setValue(2, "");
             d.endDialog(ui::ResultOK);
         },
         "C"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Starts at -2 so that a hook that never ran cannot pass for -1, nothing preselected.
        int seen = -2;
        const Case& c = cases[i];
        onNextPrompt([&seen, &c, i](ui::Dialog& d) {
            seen = static_cast<PromptItemDlg&>(d).combo()->value();
            if (i == 2)
                saveShot(d, "prompt-item");
            c.act(d);
        });
        EXPECT_EQ(PromptItem("Select model", "Instrument model:", {"A", "B", "C"}, c.index), c.expected) << i;
        EXPECT_EQ(seen, c.preselected) << i;
    }
}

TEST_F(ItemPromptsTest, TicksAreRememberedEvenWhenCancelled)
{
    const std::vector<std::string> items{"Performances", "Waveforms", "Arpeggios", "Curves"};
    std::vector<bool> shown;
    int width = 0, scaled = 0;
    // Capturing locals by reference works because PromptItems does not return before the dialog
    // has ended.
    onNextPrompt([&](ui::Dialog& d) {
        auto& dlg = static_cast<PromptItemsDlg&>(d);
        shown = ticks(*dlg.list());
        width = static_cast<int>(d.clientSize().width);
        // Worked out the same way as the window's pixels, with truncation: at a scale of 1.5 it is
        // 450.
        scaled = static_cast<int>(300 * d.scaleUIX());
        saveShot(d, "prompt-items");
        dlg.list()->setChecked(2, false);
        d.endDialog(ui::ResultCancel);
    });
    // Nothing is stored under "K" yet, so the default true ticks all four. Cancelling returns no
    // items, but the changed tick of item 2 is stored all the same.
    EXPECT_TRUE(PromptItems("", items, "Import User Names", "Select item names to import:", true, "K").empty());
    EXPECT_EQ(shown, std::vector<bool>(4, true));
    EXPECT_EQ(storedTick("K", 2), 0);
    EXPECT_EQ(storedTick("K", 3), 1);
    // The size is kept per key, 300 x 300 units by default.
    EXPECT_EQ(width, scaled);
    // The stored width is in pixels, with the scale already applied.
    EXPECT_EQ(app->readProfileInt("Windows", "ItemSelect.K.w", 0), scaled);

    onNextPrompt([&](ui::Dialog& d) {
        shown = ticks(*static_cast<PromptItemsDlg&>(d).list());
        d.endDialog(ui::ResultOK);
    });
    // The stored ticks win over the default true, so item 2 stays off and is left out of the
    // result.
    EXPECT_EQ(PromptItems("", items, "T", "L", true, "K"), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, true}));

    // Another key starts from the default.
    onNextPrompt([&](ui::Dialog& d) {
        shown = ticks(*static_cast<PromptItemsDlg&>(d).list());
        d.endDialog(ui::ResultOK);
    });
    // OK with nothing ticked returns the same empty list as a cancel; the caller cannot tell them
    // apart.
    EXPECT_TRUE(PromptItems("", items, "T", "L", false, "Other").empty());
    EXPECT_EQ(shown, std::vector<bool>(4, false));
}

TEST_F(ItemPromptsTest, AllAndNoneLinksTickEverything)
{
    std::vector<bool> afterAll, afterNone;
    onNextPrompt([&](ui::Dialog& d) {
        auto& dlg = static_cast<PromptItemsDlg&>(d);
        // The click needs a window that is up, so tasks are run until it is visible, for at most
        // three seconds.
        pumpTasksUntil([&] { return d.isWindowVisible(); }, std::chrono::seconds(3));
        clickLink(d, 0);
        afterAll = ticks(*dlg.list());
        clickLink(d, 1);
        afterNone = ticks(*dlg.list());
        // Ticked after "None", so the result {1} shows that the final state is returned and not
        // that of a link.
        dlg.list()->setChecked(1, true);
        d.endDialog(ui::ResultOK);
    });
    EXPECT_EQ(PromptItems("", {"a", "b", "c"}, "T", "L", false, "Links"), std::vector<int>{1});
    EXPECT_EQ(afterAll, std::vector<bool>(3, true));
    EXPECT_EQ(afterNone, std::vector<bool>(3, false));

    // The same links in the tree.
    std::vector<int> treeAll;
    onNextPrompt([&](ui::Dialog& d) {
        auto& dlg = static_cast<PromptPathItemsDlg&>(d);
        clickLink(d, 0);
        // The indices follow the pairs as passed in; the folders "G" and "H" have none of their
        // own, so "All" gives 0, 1 and 2.
        for (int i = 0; i < dlg.tree()->count(); ++i)
            if (dlg.tree()->checked(i))
                treeAll.push_back(i);
        // The first child of the root is the folder "G". Its own state follows its children: 1
        // when both are ticked, 0 when neither is.
        EXPECT_EQ(dlg.tree()->root.children[0]->data.check, 1);
        clickLink(d, 1);
        EXPECT_EQ(dlg.tree()->root.children[0]->data.check, 0);
        d.endDialog(ui::ResultOK);
    });
    EXPECT_TRUE(PromptPathItems("", {{"G", "1"}, {"G", "2"}, {"H", "3"}}, "T", "L", false, "TreeLinks").empty());
    EXPECT_EQ(treeAll, (std::vector<int>{0, 1, 2}));
}

TEST_F(ItemPromptsTest, PathTreeExpandsSmallOrSingleRootedSets)
{
    // Fewer than 16 pairs open expanded, and so does a set under a single folder, whatever its
    // size here: 15 under two folders is open, 16 is closed, 40 under one is open.
    struct Case
    {
        int pairs;
        int folders;
        bool expanded;
    } cases[] = {{15, 2, true}, {16, 2, false}, {40, 1, true}};
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> items;
        for (int i = 0; i < c.pairs; ++i)
            items.emplace_back(c.folders == 1 ? "Bank" : (i % 2 ? "Preset" : "User"), "Bank " + std::to_string(i));
        // Starts as the opposite of the expected value, so a hook that never ran fails the check.
        bool expanded = !c.expanded;
        onNextPrompt([&](ui::Dialog& d) {
            auto& dlg = static_cast<PromptPathItemsDlg&>(d);
            if (c.pairs == 15)
                saveShot(d, "prompt-path-items");
            // The expanded state is asked of the native control, for the first folder.
            expanded = dlg.tree()->native()->isExpanded(dlg.tree()->root.children[0]);
            d.endDialog(ui::ResultCancel);
        });
        PromptPathItems("", items, "Select Banks", "Banks:", true, "Expand");
        EXPECT_EQ(expanded, c.expanded) << c.pairs << " pairs under " << c.folders;
    }
}

TEST_F(ItemPromptsTest, MixedItemNeverCountsAsTicked)
{
    // Item 0 ("G") is also the folder of items 1 and 2.
    const std::vector<std::pair<std::string, std::string>> items{{"", "G"}, {"G", "x"}, {"G", "y"}, {"", "z"}};
    onNextPrompt([](ui::Dialog& d) {
        auto& dlg = static_cast<PromptPathItemsDlg&>(d);
        dlg.tree()->setChecked(1, true);
        dlg.tree()->setChecked(3, true);
        // Item 1 is ticked and item 2 is not, so their folder, which is item 0 as well, is mixed:
        // -1.
        EXPECT_EQ(dlg.tree()->item(0)->data.check, -1);
        d.endDialog(ui::ResultOK);
    });
    EXPECT_EQ(PromptPathItems("", items, "T", "L", false, "Mixed"), (std::vector<int>{1, 3}));
    // The mixed state is stored as 0, so a stored value never looks like the -1 of a missing one.
    EXPECT_EQ(storedTick("Mixed", 0), 0);
    EXPECT_EQ(storedTick("Mixed", 1), 1);
    EXPECT_EQ(storedTick("Mixed", 2), 0);

    // Next time the ticks come back, the group mixed again.
    int group = 99;
    onNextPrompt([&](ui::Dialog& d) {
        group = static_cast<PromptPathItemsDlg&>(d).tree()->item(0)->data.check;
        d.endDialog(ui::ResultCancel);
    });
    EXPECT_TRUE(PromptPathItems("", items, "T", "L", false, "Mixed").empty());
    // The group was stored as 0 but shows -1: its state is derived again from the restored ticks
    // of its children.
    EXPECT_EQ(group, -1);
}

// ---- Opening and starting -------------------------------------------------------------

TEST_F(ItemPromptsTest, ShellOpenOpensAddressesAndExistingFilesOnly)
{
    OpenedAndSaid shown;
    auto& launched = shown.launched;
    auto& boxes = shown.boxes;
    testsupport::TempDir dir;
    const std::string existing = dir.path().string() + "/notes.txt";
    std::ofstream(existing) << "x";

    // An address needs more than the letters "http" at the start, and their case does not matter.
    // "http_notes.txt" is therefore looked up as a file, and not found.
    struct Case
    {
        std::string target;
        bool opened;
    } cases[] = {
        {"https://example.org/a b", true},
        {"HTTP://example.org", true},
        {"http_notes.txt", false},
        {"notes http.txt", false},
        {existing, true},
    };
    for (const Case& c : cases) {
        launched.clear();
        boxes.clear();
        PromptShellOpen(c.target);
        if (c.opened) {
            ASSERT_EQ(launched.size(), 1u) << c.target;
            // The target is a single element of the argument list, so the space in the address
            // needs no quoting.
            EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", c.target}));
            EXPECT_TRUE(boxes.empty()) << c.target;
        } else {
            EXPECT_TRUE(launched.empty()) << c.target;
            ASSERT_EQ(boxes.size(), 1u) << c.target;
            // The title is empty, which is why the recorded text begins with a bar.
            EXPECT_EQ(boxes[0], "|File not found!\n\n" + c.target + "|3");
        }
    }
    // The compact path: the file name after two line breaks.
    boxes.clear();
    // The folder is missing as well, and the message names only the last part of the path.
    PromptShellOpen(dir.path().string() + "/gone/http_notes.txt");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "|File not found!\n\nhttp_notes.txt|3");
}

// A file or a program in a folder the user may not enter is there, out of
// reach: the opener and the starter say why they cannot open it, not that it
// is missing, and launch nothing.
TEST_F(ItemPromptsTest, OpenerAndStarterSayWhyAFileOutOfReachCannotBeOpened)
{
    OpenedAndSaid shown;
    auto& launched = shown.launched;
    auto& boxes = shown.boxes;
    testsupport::TempDir dir;
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    std::ofstream(locked / "notes.txt") << "x";
    std::ofstream(locked / "tool") << "#!/bin/sh\n";
    // The tool itself may be run, so the refusal can only come from the folder around it.
    fs::permissions(locked / "tool", fs::perms::owner_all);
    std::string why;
    {
        // This thread asks as "nobody" when the test runs as root.
        const testsupport::UnprivilegedThread user(dir.path());
        // Copied out because the decision to skip is made after the object, and the changed user
        // with it, has ended.
        why = user.why();
        if (user.ok()) {
            // Closed only once the files exist, and opened again below so that the temporary
            // folder can be removed.
            fs::permissions(locked, fs::perms::none);
            PromptShellOpen((locked / "notes.txt").string());
            PromptExecute((locked / "tool").string(), "x");
            fs::permissions(locked, fs::perms::owner_all);
        }
    }
    if (!why.empty())
        GTEST_SKIP() << why;
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(boxes, (std::vector<std::string>{"|Cannot open file\n\nnotes.txt\n\nNo permission to read it|3",
                                               "|Cannot open file\n\ntool\n\nNo permission to read it|3"}));
}

TEST_F(ItemPromptsTest, ExecuteStartsTheProgramWithOneArgumentAndNoShell)
{
    testsupport::TempDir dir;
    std::vector<std::string> boxes;
    // Only the message box is replaced here. The launcher stays the real one, as the script has to
    // run.
    const MessageBoxShow old = SetMessageBoxBackend([&](const MessageBoxRequest& r, MessageCompletion) {
        boxes.push_back(r.message);
        return 1;
    });
    PromptExecute(dir.path().string() + "/missing-tool", "x");
    EXPECT_EQ(boxes, std::vector<std::string>{"File not found!\n\nmissing-tool"});

    // A real program that writes its argument count and first argument.
    const std::string tool = dir.path().string() + "/tool";
    {
        std::ofstream s(tool);
        // The script writes to a second name and renames it when done. The wait below looks only
        // for the file's existence, so it must not appear half written.
        s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << dir.path().string() << "/out.tmp\"\n"
          << "mv \"" << dir.path().string() << "/out.tmp\" \"" << dir.path().string() << "/out\"\n";
    }
    fs::permissions(tool, fs::perms::owner_all);
    const fs::path cwd = fs::current_path();
    // If a shell took the argument apart, its "touch y" would create the file in this folder,
    // where the check below looks for it.
    fs::current_path(dir.path());
    PromptExecute(tool, "x'; touch y");
    const std::string out = dir.path().string() + "/out";
    // PromptExecute does not wait for the program, so its output is polled for up to ten seconds.
    EXPECT_TRUE(pumpTasksUntil([&] { return fs::exists(out); }, std::chrono::seconds(10)));
    fs::current_path(cwd);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One argument, with its quote and semicolon intact.
    EXPECT_EQ(text, "1|x'; touch y");
    EXPECT_FALSE(fs::exists(dir.path().string() + "/y"));
    // Still just the box from the missing tool: the successful start showed none.
    EXPECT_EQ(boxes.size(), 1u);
    SetMessageBoxBackend(old);
}

TEST_F(ItemPromptsTest, ImageWindowShowsModelessAndDeletesItself)
{
    ui::Dialog* window = nullptr;
    // The pointer is taken directly instead of posting an action, since ShowImageDlg returns while
    // its window is open.
    SetItemPromptOpened([&](ui::Dialog& d) { window = &d; });
    ShowImageDlg(dialogtest::resourceFolder() + "/Ferrowin.png", "Ferrowin.png");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isAutoDelete());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "Ferrowin.png");
    // The window is 800 units wide by default, so 1000 pixels at a scale of 1.25.
    const int scaled = static_cast<int>(800 * window->scaleUIX());
    EXPECT_EQ(static_cast<int>(window->clientSize().width), scaled);
    saveShot(*window, "image-window");
    // After this the window may delete itself as soon as tasks run, so the pointer must not be
    // used again.
    window->closeWindow();
    CoreApp::runPendingTasks();
    // The condition is never true, so tasks run for the full 50 ms, which gives the deletion time
    // to happen while the application is still there.
    pumpTasksUntil([] { return false; }, std::chrono::milliseconds(50));
}
