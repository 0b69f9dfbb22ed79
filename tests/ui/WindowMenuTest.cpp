// The window menu: its entries follow the document windows, activate them,
// and its close commands go through every window's save question.
#include "tests/ui/DocWindowFixture.h"
#include "ui/WindowMenu.h"

#include <algorithm>
#include <variant>

namespace {

using namespace doctest;

// Lists the menu's entries in order, with "-" for a separator, so that a whole menu can be
// compared at once.
std::vector<std::string> titles(WindowMenu& menu)
{
    std::vector<std::string> out;
    for (const auto& item : menu.items())
        out.push_back(item->command()->type() == ui::Command::Separator ? "-" : item->command()->title());
    return out;
}

// The pointer is looked up in the window list before it is used, so a window that was already
// deleted is not dereferenced. One that is still listed but dismissed counts as closed.
bool isOpen(DocumentWindow* w)
{
    return std::find(DocumentWindow::m_windows.begin(), DocumentWindow::m_windows.end(), w) !=
               DocumentWindow::m_windows.end() &&
           !w->isDismissed();
}

TEST_F(DocWindowTest, WindowMenuWithoutWindows)
{
    WindowMenu menu;
    menu.populate();
    // The separator and both close commands are there even when there are no windows to list.
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"-", "Close All Windows", "Close All Other Windows"}));
}

TEST_F(DocWindowTest, WindowMenuNumbersTheWindowsAndActivatesThem)
{
    std::vector<FakeWindow*> windows;
    for (int i = 1; i <= 11; ++i) {
        FakeWindow* w = window();
        w->newView(1);
        w->setFilePath(work.file("w" + std::to_string(i) + ".X7U"));
        windows.push_back(w);
    }
    windows[4]->activateWindow();
    WindowMenu menu;
    menu.populate();
    const std::vector<std::string> got = titles(menu);
    // Eleven windows, the separator and two close commands make 14. The digit after the ampersand
    // is the access key: 1 to 9, then 0 for the tenth; the eleventh has none.
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(got[0], "&1 w1.X7U");
    EXPECT_EQ(got[8], "&9 w9.X7U");
    EXPECT_EQ(got[9], "1&0 w10.X7U");
    EXPECT_EQ(got[10], "11 w11.X7U");
    EXPECT_EQ(got[11], "-");
    for (int i = 0; i < 11; ++i) {
        ui::Command* c = menu.items()[std::size_t(i)]->command();
        EXPECT_TRUE(c->isCheckable());
        EXPECT_EQ(c->isChecked(), i == 4) << i;
        EXPECT_EQ(std::get<void*>(c->data), static_cast<void*>(windows[std::size_t(i)]));
    }

    // Triggering an entry activates the window stored in its data.
    menu.items()[7]->command()->triggered();
    EXPECT_TRUE(windows[7]->isWindowActivated());
    // Rebuilt from the current list on every populate.
    delete windows[0];
    menu.populate();
    EXPECT_EQ(titles(menu)[0], "&1 w2.X7U");
    // With the first window gone, each later one moves up a place: the window activated above was
    // entry 7 and is now entry 6, still checked.
    EXPECT_TRUE(menu.items()[6]->command()->isChecked());
}

TEST_F(DocWindowTest, CloseAllWindowsKeepsTheOneWhoseQuestionWasCancelled)
{
    std::vector<FakeWindow*> windows;
    for (int i = 1; i <= 4; ++i) {
        FakeWindow* w = window();
        w->newView(1);
        w->setFilePath(work.file("w" + std::to_string(i) + ".X7U"));
        windows.push_back(w);
    }
    windows[2]->edit("unsaved");
    // The answer is set before the command runs, because the question is asked while the windows
    // are being closed.
    answers = {ui::ResultCancel};
    WindowMenu menu;
    menu.populate();
    // Four windows and the separator fill places 0 to 4, so this command is at 5.
    menu.items()[5]->command()->triggered(); // "Close All Windows"
    // Only the edited window asks. Its cancel keeps that window alone: the fourth, which comes
    // after it, is closed all the same.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "Save changes to w3.X7U?\nYour changes will be lost if you don't save.");
    // Pending tasks are run first so that the window list is compared once the closing is
    // complete.
    CoreApp::runPendingTasks();
    EXPECT_EQ(DocumentWindow::m_windows, (std::vector<DocumentWindow*>{windows[2]}));
    EXPECT_TRUE(isOpen(windows[2]));
}

TEST_F(DocWindowTest, CloseAllOtherWindowsSparesTheActiveOne)
{
    FakeWindow* only = window();
    only->newView(1);
    WindowMenu menu;
    menu.populate();
    // With one window the order is window, separator, "Close All Windows", then this command at
    // place 3. The single window is the one to spare, so nothing closes.
    menu.items()[3]->command()->triggered(); // "Close All Other Windows"
    CoreApp::runPendingTasks();
    EXPECT_TRUE(isOpen(only));

    FakeWindow* second = window();
    second->newView(1);
    FakeWindow* third = window();
    third->newView(1);
    second->activateWindow();
    // The menu must be filled again after windows are added: with three of them the same command
    // has moved to place 5.
    menu.populate();
    menu.items()[5]->command()->triggered();
    CoreApp::runPendingTasks();
    EXPECT_EQ(DocumentWindow::m_windows, (std::vector<DocumentWindow*>{second}));
}

} // namespace
