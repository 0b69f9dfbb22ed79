// The recent-files menu (stored list, normal forms, slots, size suffixes and
// their hanging checks) and the folder menu (tree walk, titles, check marks,
// link loops, pop-up choice), headless with a scripted native menu part.
#include "core/CoreApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/MruMenu.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using ui::Command;
using ui::Menu;
using ui::MruFileMenu;

class MruMenuTest : public testing::Test
{
protected:
    MruMenuTest()
    {
        // The order matters: the app is built only after the configuration variable and the
        // working directory point into temporary directories, so that profile and relative names
        // end up there.
        m_configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
        app.emplace();
        // The bar makes and keeps the menu, and recent only points to it. The menu has 16 slots
        // and stores its list under the key MRU.
        recent = bar.addMenu<MruFileMenu>("&Recent", 16, "MRU");
    }
    ~MruMenuTest() override
    {
        // Runs leftover tasks while the app still exists. The working directory is changed back
        // before the members go, since one of them is the temporary directory it points to.
        CoreApp::runPendingTasks();
        app.reset();
        std::filesystem::current_path(m_oldCwd);
        m_configHome.reset();
    }

    std::string abs(const std::string& name) const { return (work.path() / name).string(); }
    // Reads the profile directly instead of through the menu, so that it shows what was really
    // saved.
    MruFileMenu::List stored() const { return app->readProfileStrings("", "MRU"); }
    // Fills the menu again until no slot of the first `count` waits for its
    // size check: on a loaded machine a check may outlast the menu's wait.
    void populateUntilSized(int count)
    {
        // Bounds the loop: if a check never ends, the function returns after about 30 seconds and
        // the caller's expectations fail instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto waiting = [&] {
            for (int i = 0; i < count; ++i)
                if (recent->slot(i)->suffix() == "--")
                    return true;
            return false;
        };
        while (waiting() && std::chrono::steady_clock::now() < deadline) {
            // Gives the running checks time to finish before the next filling asks for their
            // results.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            recent->populate();
        }
    }

    testsupport::TempDir config;
    testsupport::TempDir work;
    std::optional<testsupport::ScopedEnv> m_configHome;
    std::filesystem::path m_oldCwd;
    std::optional<CoreApp> app;
    Menu bar;
    MruFileMenu* recent = nullptr;
};

TEST_F(MruMenuTest, AddingMovesToTheTopWithoutDuplicates)
{
    recent->addItem(abs("a"));
    recent->addItem(abs("b"));
    // The list was b, a. Adding a again moves it to the front and leaves two entries.
    recent->addItem(abs("a"));
    EXPECT_EQ(stored(), (MruFileMenu::List{abs("a"), abs("b")}));
    recent->removeItem(abs("a"));
    EXPECT_EQ(stored(), (MruFileMenu::List{abs("b")}));
}

TEST_F(MruMenuTest, KeepsTheNewestSixteen)
{
    // Adds one more than fits: f0, the oldest, drops out, which leaves f16 first and f1 last.
    for (int i = 0; i < 17; ++i)
        recent->addItem(abs("f" + std::to_string(i)));
    const MruFileMenu::List list = stored();
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list.front(), abs("f16"));
    EXPECT_EQ(list.back(), abs("f1"));
}

TEST_F(MruMenuTest, RelativeAbsoluteAndBackslashFormsAreOneEntry)
{
    // A relative name is resolved against the working directory, which the fixture set to the same
    // directory that abs uses. The file does not exist, so the forms are unified without it.
    recent->addItem("dir/x.X7U");
    recent->addItem(abs("dir/x.X7U"));
    recent->addItem("dir\\x.X7U");
    EXPECT_EQ(stored(), (MruFileMenu::List{abs("dir/x.X7U")}));
}

TEST_F(MruMenuTest, PathsWithSemicolonsSurviveTheStoredList)
{
    // If the stored text were split at each semicolon, this path would come back as two entries.
    recent->addItem(abs("a;b.X7U"));
    recent->addItem(abs("c.X7U"));
    EXPECT_EQ(recent->fromRegistry(), (MruFileMenu::List{abs("c.X7U"), abs("a;b.X7U")}));
}

TEST_F(MruMenuTest, LongStoredListReadsAsSlotCountAndSlotsFollowTheList)
{
    MruFileMenu::List twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(abs("g" + std::to_string(i)));
    // Writes past the menu's own limit, as a hand-edited profile could. Reading cuts the list to
    // the 16 slots.
    app->writeProfileStrings("", "MRU", twenty);
    EXPECT_EQ(recent->fromRegistry().size(), 16u);

    recent->populate();
    // Slots count from 0 in list order, so slot 15 is the last one and shows g15.
    EXPECT_EQ(recent->slot(15)->title(), abs("g15"));
    EXPECT_TRUE(recent->slot(15)->isVisible());

    MruFileMenu::List two{abs("g0"), abs("g1")};
    recent->toRegistry(two);
    // The same slots are reused for the shorter list. Those past its end are only hidden, so a
    // slot's visibility and not its title tells whether it is in use.
    recent->populate();
    EXPECT_TRUE(recent->slot(1)->isVisible());
    EXPECT_FALSE(recent->slot(2)->isVisible());
    EXPECT_EQ(recent->slot(2)->title(), abs("g2")); // hidden slots keep their title
    EXPECT_EQ(MruFileMenu::dataText(recent->dataAt(1)), abs("g1"));
}

TEST_F(MruMenuTest, ChoosingASlotEmitsItsPathOnce)
{
    recent->addItem(abs("chosen.X7U"));
    std::vector<std::string> got;
    recent->selected.connect([&](const std::string& p) { got.push_back(p); });
    // No populate() comes before this, so adding the item is enough for slot 0 to emit its path.
    recent->slot(0)->triggered();
    EXPECT_EQ(got, (std::vector<std::string>{abs("chosen.X7U")}));
}

TEST_F(MruMenuTest, SizeSuffixes)
{
    std::filesystem::resize_file(work.write("small.X7U", std::string(1536, 'x')), 1536);
    const std::string big = work.write("big.X7U", "");
    // Growing the file gives it 3 MB without writing that much data: 3 shifted left by 20 is 3 *
    // 1024 * 1024. For the small file 1536 / 1024 is 1.50.
    std::filesystem::resize_file(big, 3u << 20);
    // Added in reverse of the slots checked below, because each new item goes on top. A file that
    // does not exist ends with an empty suffix, not with dashes.
    recent->addItem(abs("missing.X7U"));
    recent->addItem(big);
    recent->addItem(abs("small.X7U"));
    populateUntilSized(3);
    EXPECT_EQ(recent->slot(0)->suffix(), "1.50 KB");
    EXPECT_EQ(recent->slot(1)->suffix(), "3.00 MB");
    EXPECT_EQ(recent->slot(2)->suffix(), "");
}

// A gate that the size checks block on until the test opens it.
struct Latch
{
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // Changed only with the mutex held. The one condition variable serves both ways: the test
    // wakes the checks, and the checks report back to the test.
    int finished = 0;
};

TEST_F(MruMenuTest, HangingSizeChecksShowDashesAndAreNotRepeated)
{
    // Shared, because the checks run beside the test and the hook holds its own reference. The
    // mutex thus lives as long as any copy of the hook.
    auto latch = std::make_shared<Latch>();
    auto previous = MruFileMenu::setFileExists([latch](const std::string&) {
        std::unique_lock lock(latch->mutex);
        latch->cv.wait(lock, [&] { return latch->open; });
        ++latch->finished;
        latch->cv.notify_all();
        return false;
    });
    MruFileMenu::List list;
    for (int i = 0; i < 16; ++i)
        list.push_back(abs("hung" + std::to_string(i)));
    recent->toRegistry(list);

    // The counter is static and runs on through other tests, so only differences from this value
    // mean anything.
    const int before = MruFileMenu::checksStarted();
    // Returns although all 16 checks are still blocked, since the menu waits for them only for a
    // limited time and then shows dashes.
    recent->populate();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(recent->slot(i)->suffix(), "--") << i;
    EXPECT_EQ(MruFileMenu::checksStarted(), before + 16);

    // The checks of these paths are still running, so this filling must not start a second set.
    recent->populate();
    EXPECT_EQ(MruFileMenu::checksStarted(), before + 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(recent->slot(i)->suffix(), "--") << i;

    {
        std::unique_lock lock(latch->mutex);
        latch->open = true;
        latch->cv.notify_all();
        // Waiting releases the mutex, which the checks need to pass the gate and count themselves.
        // The limit of 10 seconds keeps a lost check from blocking the test.
        latch->cv.wait_for(lock, std::chrono::seconds(10), [&] { return latch->finished == 16; });
    }
    // Finished checks do not touch the slots. Only another filling brings in their results.
    EXPECT_EQ(recent->slot(0)->suffix(), "--");
    // Restored before the menu is filled again, so that the new checks use the earlier function
    // and no longer the gate.
    MruFileMenu::setFileExists(std::move(previous));

    // A finished check no longer blocks a new one: once the checks have
    // taken themselves out of the table, the next filling starts new ones
    // and shows what they found.
    populateUntilSized(16);
    // At least, not exactly: 16 checks came from the blocked round and 16 from the next, and
    // repeated filling may start more.
    EXPECT_GE(MruFileMenu::checksStarted(), before + 32);
    EXPECT_EQ(recent->slot(0)->suffix(), "");
}

// ---- FolderMenu ----------------------------------------------------------

struct ScriptedNative final : ui::MenuPrivate
{
    // Keeps pointers to the owner's script and counter, so a script assigned after the menu was
    // made is still used.
    ScriptedNative(Menu& m, std::function<Command*(Menu&)>* script, int* execs) : menu(m), script(script), execs(execs) {}
    void populate() override {}
    Command* exec(std::optional<ui::Point>) override
    {
        ++*execs;
        // An empty script returns no command, as when the user closes the menu without choosing.
        return *script ? (*script)(menu) : nullptr;
    }
    void* handle() const override { return nullptr; }
    Menu& menu;
    std::function<Command*(Menu&)>* script;
    int* execs;
};

struct ScriptedNatives
{
    std::function<Command*(Menu&)> script;
    int execs = 0;
    ui::MenuBackend previous;
    ScriptedNatives()
    {
        // The backend captures this object, which must therefore stay in place until the
        // destructor puts the previous backend back.
        previous = ui::SetMenuBackend([this](Menu& m) { return std::make_unique<ScriptedNative>(m, &script, &execs); });
    }
    ~ScriptedNatives() { ui::SetMenuBackend(std::move(previous)); }
};

class FolderMenuTest : public testing::Test
{
protected:
    FolderMenuTest()
    {
        root = tmp.path().string();
        tmp.write("b.wav", "b");
        tmp.write("R&B.wav", "r");
        std::filesystem::create_directory(tmp.path() / "Sub_1");
        current = tmp.write("Sub_1/x.wav", "x");
        std::filesystem::create_directory(tmp.path() / "Empty");
        tmp.write("Empty/notes.txt", "n");
        // The link leads back to its own parent, so a walk that followed it would never end.
        std::filesystem::create_directory_symlink(tmp.path(), tmp.path() / "loop");
    }
    testsupport::TempDir tmp;
    std::string root;
    std::string current;
};

TEST_F(FolderMenuTest, FoldersFirstTitlesChecksAndLinkLoopsEnd)
{
    Menu menu;
    // The result is true here, where the walk reaches the current file in Sub_1, and false in the
    // next test, where subfolders are left out.
    EXPECT_TRUE(FolderMenu::addFolder(&menu, root, {"wav"}, current, true));
    std::vector<std::string> folders, files;
    bool filesStarted = false;
    for (const auto& item : menu.items()) {
        Command* c = item->command();
        if (c->type() == Command::Folder) {
            EXPECT_FALSE(filesStarted) << "folders come first";
            folders.push_back(c->title());
        } else {
            filesStarted = true;
            files.push_back(c->title());
        }
    }
    // Sorted because the test fixes no order within each group, only that folders precede files.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    // The underscore is shown as a space, and the link does not appear. File titles lose their
    // extension, and the ampersand is doubled so that a menu shows it instead of taking it as a
    // shortcut mark.
    EXPECT_EQ(folders, (std::vector<std::string>{"Empty", "Sub 1"}));
    EXPECT_EQ(files, (std::vector<std::string>{"R&&B", "b"}));

    for (const auto& item : menu.items()) {
        Command* c = item->command();
        if (c->title() == "Sub 1") {
            // The check mark appears on the folder that contains the current file as well as on
            // the file, so the user can follow it down.
            EXPECT_TRUE(c->isCheckable());
            EXPECT_TRUE(c->isChecked());
            auto* sub = dynamic_cast<Menu*>(item.get());
            ASSERT_NE(sub, nullptr);
            ASSERT_EQ(sub->items().size(), 1u);
            Command* x = sub->items()[0]->command();
            EXPECT_EQ(x->title(), "x");
            EXPECT_TRUE(x->isChecked());
            EXPECT_EQ(std::get<std::string>(x->data), current);
        } else if (c->title() == "Empty") {
            // A folder without any matching file is still listed, as a submenu with no items.
            EXPECT_FALSE(c->isChecked());
            EXPECT_TRUE(dynamic_cast<Menu*>(item.get())->items().empty());
        } else {
            EXPECT_FALSE(c->isChecked()) << c->title();
        }
    }
}

TEST_F(FolderMenuTest, WithoutSubfoldersOnlyFilesAreListed)
{
    Menu menu;
    EXPECT_FALSE(FolderMenu::addFolder(&menu, root, {"wav"}, current, false));
    EXPECT_EQ(menu.items().size(), 2u);
}

TEST_F(FolderMenuTest, GetFilename)
{
    // Must exist before getFilename builds its menu, or the pop-up would use the real backend.
    ScriptedNatives natives;
    testsupport::TempDir empty;
    // With nothing to list the function returns at once, and the counter shows that no menu was
    // opened.
    EXPECT_EQ(FolderMenu::getFilename({0, 0}, empty.path().string(), {"wav"}, ""), "");
    EXPECT_EQ(natives.execs, 0);

    // No script is set yet, so the menu opens once and is dismissed, which also gives an empty
    // result.
    EXPECT_EQ(FolderMenu::getFilename({0, 0}, root, {"wav"}, current), "");
    EXPECT_EQ(natives.execs, 1);

    natives.script = [](Menu& m) -> Command* {
        for (const auto& item : m.items())
            if (item->command()->title() == "R&&B")
                return item->command();
        return nullptr;
    };
    // The title has a doubled ampersand and no extension, but the result is the file's real path.
    EXPECT_EQ(FolderMenu::getFilename({0, 0}, root, {"wav"}, current), root + "/R&B.wav");
}

} // namespace
