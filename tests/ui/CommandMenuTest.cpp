// Commands (change-only setters, emission on the GUI thread, data) and the
// menu model (entry kinds, ownership, numbering, execCommand), headless: a
// fake native menu part answers exec with a scripted choice.
#include "core/CoreApp.h"
#include "core/HeadlessGuiDriver.h"
#include "ui/Command.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ui::Command;
using ui::Menu;

struct Setter
{
    const char* name;
    std::function<void(Command&)> toNew;
    std::function<void(Command&)> toSame;
};

std::vector<Setter> setters()
{
    // The toSame values repeat what a command built from "Open...", "Ctrl+O" and "open.png" starts
    // with, so the tests must build exactly that command; another start would make toSame a real
    // change.
    return {
        {"title", [](Command& c) { c.setTitle("New"); }, [](Command& c) { c.setTitle(c.title()); }},
        {"shortcut", [](Command& c) { c.setShortcut("Ctrl+N"); }, [](Command& c) { c.setShortcut("Ctrl+O"); }},
        {"suffix", [](Command& c) { c.setSuffix("1.50 KB"); }, [](Command& c) { c.setSuffix(""); }},
        {"icon", [](Command& c) { c.setIcon("new.png"); }, [](Command& c) { c.setIcon("open.png"); }},
        {"visible", [](Command& c) { c.setVisible(false); }, [](Command& c) { c.setVisible(true); }},
        {"enabled", [](Command& c) { c.setEnabled(false); }, [](Command& c) { c.setEnabled(true); }},
        {"checkable", [](Command& c) { c.setCheckable(true); }, [](Command& c) { c.setCheckable(false); }},
        {"checked", [](Command& c) { c.setChecked(true); }, [](Command& c) { c.setChecked(false); }},
    };
}

// Drains what a test left queued, so that nothing reaches the next test.
struct GuiQueue
{
    HeadlessGuiDriver gui;
    // Runs before gui is destroyed, so the queued tasks still have their driver. Declared first in
    // a test, the queue is torn down last, after the commands and menus.
    ~GuiQueue() { CoreApp::runPendingTasks(); }
};

TEST(CommandTest, SettersEmitOnlyOnRealChangesInConnectionOrder)
{
    GuiQueue q;
    // Empties the queue first, so that later pumps count only tasks of this test.
    q.gui.pump();
    for (const Setter& s : setters()) {
        SCOPED_TRACE(s.name);
        Command c("Open...", "Ctrl+O", "open.png");
        std::vector<int> order;
        c.changed.connect([&] { order.push_back(1); });
        c.changed.connect([&] { order.push_back(2); });
        c.changed.connect([&] { order.push_back(3); });
        s.toSame(c);
        EXPECT_TRUE(order.empty());
        s.toNew(c);
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
        // The value is now the current one, so the second call is silent; and as the emission ran
        // directly on this thread, the pump finds no task.
        s.toNew(c);
        EXPECT_EQ(order.size(), 3u);
        EXPECT_EQ(q.gui.pump(), 0);
    }
}

TEST(CommandTest, SetterOnAWorkerEmitsOnceAfterAPump)
{
    GuiQueue q;
    q.gui.pump();
    for (const Setter& s : setters()) {
        SCOPED_TRACE(s.name);
        Command c("Open...", "Ctrl+O", "open.png");
        int runs = 0;
        std::thread::id ranOn;
        c.changed.connect([&] {
            ++runs;
            ranOn = std::this_thread::get_id();
        });
        std::thread([&] { s.toNew(c); }).join();
        // The worker has been joined, so a direct emission would already have counted. It was
        // queued instead and runs in the pump, on this thread.
        EXPECT_EQ(runs, 0);
        q.gui.pump();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        q.gui.pump();
        EXPECT_EQ(runs, 1);
    }
}

TEST(CommandTest, PostedEmissionOfADestroyedCommandDoesNothing)
{
    GuiQueue q;
    q.gui.pump();
    int runs = 0;
    auto c = std::make_unique<Command>("x");
    c->changed.connect([&] { ++runs; });
    std::thread([&] { c->setSuffix("--"); }).join();
    c.reset();
    // The task is still in the queue and counts as run, but it finds its command gone and calls
    // nobody.
    EXPECT_EQ(q.gui.pump(), 1);
    EXPECT_EQ(runs, 0);
}

TEST(CommandTest, ConstructorsAndData)
{
    GuiQueue q;
    Command c("Open...", "Ctrl+O", "open.png");
    EXPECT_EQ(c.type(), Command::Normal);
    ASSERT_TRUE(std::holds_alternative<std::string>(c.data));
    // A command made from a title also carries that title as its data; the one made from a type
    // below holds none. The icon name is kept as text while icon itself stays empty.
    EXPECT_EQ(std::get<std::string>(c.data), "Open...");
    EXPECT_EQ(c.shortcut(), "Ctrl+O");
    EXPECT_EQ(c.iconName(), "open.png");
    EXPECT_TRUE(c.suffix().empty());
    EXPECT_TRUE(c.icon.isEmpty());

    Command folder(Command::Folder);
    EXPECT_EQ(folder.type(), Command::Folder);
    EXPECT_TRUE(folder.title().empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(folder.data));
    EXPECT_TRUE(folder.isVisible());
    EXPECT_TRUE(folder.isEnabled());
    EXPECT_FALSE(folder.isCheckable());

    // Not checkable: the flag is stored and announced all the same.
    int runs = 0;
    c.changed.connect([&] { ++runs; });
    c.setChecked(true);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(c.isChecked());
}

// A window stand-in: registered commands by id, each triggering onCommand.
struct FakeWindow
{
    std::map<int, std::unique_ptr<Command>> commands;
    // Gives null for an unknown id, which the menu answers with the shared separator.
    Command* command(int id) const
    {
        auto it = commands.find(id);
        return it == commands.end() ? nullptr : it->second.get();
    }
};

TEST(MenuTest, UnknownWindowCommandsShareOneSeparator)
{
    FakeWindow w;
    w.commands[3] = std::make_unique<Command>("Three");
    Menu menu;
    // Id 0 is not registered. Both calls add an item of their own, but the two items point to one
    // separator command.
    Command* a = menu.addCommand(w, 0);
    Command* b = menu.addCommand(w, 0);
    Command* three = menu.addCommand(w, 3);
    ASSERT_EQ(menu.items().size(), 3u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->type(), Command::Separator);
    EXPECT_EQ(menu.items()[0]->command(), menu.items()[1]->command());
    EXPECT_EQ(three, w.commands[3].get());
}

TEST(MenuTest, DeletingAMenuFreesOnlyWhatItOwns)
{
    FakeWindow w;
    w.commands[5] = std::make_unique<Command>("Five");
    (void)ui::RefMenuItem::separatorCommand();
    // The call above creates the shared separator before the count is taken. It outlives the menu,
    // so creating it inside the block would look like a leak.
    const int commandsBefore = LeakDetector<Command>::counter;
    const int menusBefore = LeakDetector<Menu>::counter;
    {
        auto menu = std::make_unique<Menu>();
        menu->addCommand("One");
        // The menu takes over the new command. The window's command 5 and the separator for id 0
        // are only referred to, and must survive the menu.
        menu->addCommand(new Command("Two"));
        Menu* sub = menu->addMenu("&Sub");
        sub->addCommand("Inner");
        sub->addSeparator();
        menu->addCommand(w, 5);
        menu->addCommand(w, 0);
        menu->addMenuBreak();
        EXPECT_EQ(sub->title(), "&Sub");
        EXPECT_EQ(sub->command()->type(), Command::Folder);
        EXPECT_GT(LeakDetector<Command>::counter, commandsBefore);
        // The two are the menu itself and its submenu; the menu break is not a Menu.
        EXPECT_EQ(LeakDetector<Menu>::counter, menusBefore + 2);
    }
    EXPECT_EQ(LeakDetector<Command>::counter, commandsBefore);
    EXPECT_EQ(LeakDetector<Menu>::counter, menusBefore);
    EXPECT_EQ(w.command(5)->title(), "Five");
    EXPECT_EQ(ui::RefMenuItem::separatorCommand().type(), Command::Separator);
}

TEST(MenuTest, AddMenuPassesConstructorArguments)
{
    struct Numbered : Menu
    {
        explicit Numbered(int n) : n(n) {}
        int n;
    };
    Menu bar;
    Numbered* m = bar.addMenu<Numbered>("&Recent", 7);
    EXPECT_EQ(m->n, 7);
    EXPECT_EQ(m->title(), "&Recent");
    EXPECT_EQ(bar.items().back().get(), m);
}

TEST(MenuTest, TitleWithNumber)
{
    const Menu m;
    // The & marks the access key: the digit itself for 1 to 9, the 0 for 10, and none for 11 and
    // 16.
    const std::pair<int, const char*> cases[] = {
        {1, "&1 x"}, {9, "&9 x"}, {10, "1&0 x"}, {11, "11 x"}, {16, "16 x"}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(m.titleWithNumber("x", n), expected) << n;
}

// A native part whose exec answers with the scripted command.
struct ScriptedMenu final : ui::MenuPrivate
{
    explicit ScriptedMenu(Command** choice, int* populates) : choice(choice), populates(populates) {}
    void populate() override { ++*populates; }
    Command* exec(std::optional<ui::Point>) override { return *choice; }
    void* handle() const override { return nullptr; }
    // A pointer to the pointer, so that a choice made after the native part was created still
    // takes effect.
    Command** choice;
    int* populates;
};

struct ScriptedMenus
{
    Command* choice = nullptr;
    int populates = 0;
    ui::MenuBackend previous;
    ScriptedMenus()
    {
        // The backend is global and its lambda captures this, so the object has to stay in place
        // until the destructor puts the former one back. Declared before a menu, it also outlives
        // the native part that points into it.
        previous = ui::SetMenuBackend(
            [this](Menu&) { return std::make_unique<ScriptedMenu>(&choice, &populates); });
    }
    ~ScriptedMenus() { ui::SetMenuBackend(std::move(previous)); }
};

TEST(MenuTest, ExecCommandEmitsTheChoiceOnce)
{
    GuiQueue q;
    q.gui.pump();
    ScriptedMenus natives;
    Menu menu;
    menu.addCommand("One");
    Command* two = menu.addCommand("Two");
    int fired = 0;
    two->triggered.connect([&] { ++fired; });

    // A null choice stands for a menu closed without a pick: nothing is emitted or queued.
    menu.execCommand(ui::Point{10, 10});
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(q.gui.pump(), 0);

    natives.choice = two;
    // exec only reports the choice; execCommand also triggers it, directly on the GUI thread.
    EXPECT_EQ(menu.exec(), two);
    EXPECT_EQ(fired, 0);
    menu.execCommand();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(q.gui.pump(), 0);
    EXPECT_EQ(fired, 1);

    // From another thread the trigger is queued, so it fires at the next pump.
    std::thread([&] { menu.execCommand(); }).join();
    EXPECT_EQ(fired, 1);
    q.gui.pump();
    EXPECT_EQ(fired, 2);
}

} // namespace
