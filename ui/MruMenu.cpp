/*
 * Fills menus from a stored list of recent entries or from a folder tree. The recent-entries menu
 * keeps no list of its own: adding or removing reads the stored strings, edits them, writes them
 * back and repopulates the slots. Suffixes are worked out on the application's thread pool, and
 * for files a further detached thread does the disk access, so a slow disk holds up a suffix only
 * briefly. The folder menu is built recursively before it pops up, with the device and inode
 * numbers of the folders above guarding against loops.
 */
#include "ui/MruMenu.h"

#include "core/CoreApp.h"
#include "core/EnumFiles.h"
#include "core/FileOperations.h"
#include "core/Paths.h"
#include "core/TextConversions.h"
#include "ui/WaitCursor.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace ui {

// ---- MruMenu ---------------------------------------------------------------

MruMenu::MruMenu(int slots, std::string key_) : key(std::move(key_))
{
    for (int i = 0; i < slots; ++i) {
        Command* c = addCommand(new Command(Command::Normal));
        m_slots.push_back(c);
        // The handler reads the command's data when it is triggered, so a slot that populate has
        // refilled reports its new entry without being reconnected.
        connect(c->triggered, [this, c] {
            // Emits at once on the GUI thread, posted elsewhere.
            selected(dataText(c->data));
        });
    }
}

MruMenu::~MruMenu()
{
    // The slot handlers capture this, so their connections end before any member goes.
    disconnectAll();
}

std::string MruMenu::dataText(const Command::Data& data)
{
    if (const int* i = std::get_if<int>(&data))
        return std::to_string(*i);
    if (const std::string* s = std::get_if<std::string>(&data))
        return *s;
    return {};
}

MruMenu::List MruMenu::fromRegistry() const
{
    List list;
    // Without an application object the list stays empty, and populate then hides every slot.
    if (CoreApp* app = CoreApp::instance())
        list = app->readProfileStrings("", key);
    if (list.size() > m_slots.size())
        list.resize(m_slots.size());
    for (std::string& entry : list)
        entry = fixItem(entry);
    return list;
}

void MruMenu::toRegistry(List& list) const
{
    if (list.size() > m_slots.size())
        list.resize(m_slots.size());
    for (std::string& entry : list)
        entry = fixItem(entry);
    if (CoreApp* app = CoreApp::instance())
        app->writeProfileStrings("", key, list);
}

void MruMenu::addItem(const std::string& entry)
{
    const std::string item = fixItem(entry);
    List list = fromRegistry();
    // Both sides are in normal form, so another spelling of the same entry counts as a duplicate.
    // With three slots holding A, B, C, adding B gives B, A, C; adding D gives D, A, B, C, which
    // toRegistry cuts to D, A, B.
    std::erase(list.container(), item);
    list.container().insert(list.container().begin(), item);
    toRegistry(list);
    populate();
}

void MruMenu::removeItem(const std::string& entry)
{
    const std::string item = fixItem(entry);
    List list = fromRegistry();
    std::erase(list.container(), item);
    toRegistry(list);
    populate();
}

Command::Data MruMenu::dataAt(int slot)
{
    populate();
    if (slot < 0 || slot >= slotCount())
        return {};
    return m_slots[std::size_t(slot)]->data;
}

std::string MruMenu::mruItemSuffix(const std::string&) const
{
    return {};
}

void MruMenu::populate()
{
    const List list = fromRegistry();
    CoreApp* app = CoreApp::instance();
    std::vector<std::future<void>> suffixes;
    std::size_t i = 0;
    for (; i < list.size() && i < m_slots.size(); ++i) {
        Command* c = m_slots[i];
        const std::string& entry = list[i];
        // An empty entry hides its slot but still uses up the position, so slot and list indexes
        // stay equal.
        if (entry.empty()) {
            c->setVisible(false);
            continue;
        }
        c->setTitle(mruItemTitle(entry));
        c->data = entry;
        c->setVisible(true);
        // From here on the task is the only user of the slot's command until
        // the wait below.
        auto task = [this, c, entry] { c->setSuffix(mruItemSuffix(entry)); };
        // A file suffix may take 50 ms, so the pool works on the slots side by side; without an
        // application they run here one after the other.
        if (app)
            suffixes.push_back(app->pool.submit_task(std::move(task)));
        else
            task();
    }
    for (; i < m_slots.size(); ++i)
        m_slots[i]->setVisible(false);
    // The tasks use this and the slot commands, and the native menu is built from their suffixes,
    // so all must have ended before Menu::populate. Unlike get, wait does not rethrow what a task
    // threw.
    for (auto& f : suffixes)
        f.wait();
    Menu::populate();
}

// ---- MruFileMenu -----------------------------------------------------------

namespace {

// One outstanding size check of a path, shared by the checking thread and
// whoever waits for it.
struct SizeCheck
{
    // Guards finished and text.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string text;
};

// State common to all file menus. The mutex guards running and fileExists; started is atomic, so
// checksStarted reads it without locking.
struct SizeChecks
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<SizeCheck>> running;
    MruFileMenu::FileExistsFunction fileExists = [](const std::string& p) { return FileExists(p); };
    std::atomic<int> started{0};
};

SizeChecks& sizeChecks()
{
    // Never destroyed: detached checks may still finish during exit.
    static SizeChecks* const checks = new SizeChecks;
    return *checks;
}

} // namespace

MruFileMenu::FileExistsFunction MruFileMenu::setFileExists(FileExistsFunction f)
{
    SizeChecks& checks = sizeChecks();
    std::lock_guard lock(checks.mutex);
    return std::exchange(checks.fileExists, std::move(f));
}

int MruFileMenu::checksStarted()
{
    return sizeChecks().started.load();
}

std::string MruFileMenu::fixItem(const std::string& path) const
{
    std::string p = path;
    FixPath(p);
    p = GetAbsolutePath(p);
    FixPath(p);
    return p;
}

std::string MruFileMenu::mruItemTitle(const std::string& path) const
{
    return GetAbsolutePath(path);
}

// The result is shared between this call and the thread, so a check that outlasts the wait still
// has somewhere to write. Its late answer is not shown; a later refresh asks again.
std::string MruFileMenu::mruItemSuffix(const std::string& path) const
{
    SizeChecks& checks = sizeChecks();
    std::shared_ptr<SizeCheck> check;
    {
        std::lock_guard lock(checks.mutex);
        if (checks.running.count(path))
            return "--"; // a check of this path still hangs: start no other
        check = std::make_shared<SizeCheck>();
        // Registered under the lock that the thread needs for its erase, so the entry is in place
        // before the thread can remove it.
        checks.running.emplace(path, check);
        ++checks.started;
        // The thread owns what it uses; it never refers to the menu.
        std::thread([check, path, exists = checks.fileExists] {
            std::string text;
            // An exception leaving a detached thread would end the process; caught, it gives the
            // empty text of a missing file.
            try {
                if (exists(path))
                    text = PrintMB(GetFileSize(path));
            } catch (...) {
            }
            SizeChecks& all = sizeChecks();
            std::lock_guard allLock(all.mutex);
            // The path is released before finished is set, so a caller that has its answer can
            // start a fresh check at once.
            auto it = all.running.find(path);
            if (it != all.running.end() && it->second == check)
                all.running.erase(it);
            // Taken while the outer mutex is held. The waiting side releases that one before it
            // locks this, so the two cannot deadlock.
            std::lock_guard lock(check->mutex);
            check->text = std::move(text);
            check->finished = true;
            check->done.notify_all();
        }).detach();
    }
    std::unique_lock lock(check->mutex);
    // The predicate covers a check that finished before the wait began, as well as spurious
    // wake-ups.
    if (!check->done.wait_for(lock, std::chrono::milliseconds(50), [&] { return check->finished; }))
        return "--";
    return check->text;
}

} // namespace ui

// ---- FolderMenu ------------------------------------------------------------

namespace {

using ui::Command;
using ui::Menu;

// Doubles each ampersand, the usual menu escape for a literal one: "R&D" becomes "R&&D".
std::string entryTitle(const std::string& path)
{
    std::string title;
    for (char ch : GetNiceFileTitle(path)) {
        title += ch;
        if (ch == '&')
            title += '&';
    }
    return title;
}

using FolderKey = std::pair<dev_t, ino_t>;

// Adds one folder level and calls itself for sub-folders. The set holds only the folders on the
// way down to this one, by device and inode, so a link is recognised whatever its path.
bool addFolderOn(Menu* menu, const std::string& folder, const qv::vector<std::string>& extensions,
                 const std::string& current, bool subfolders, std::set<FolderKey>& descent)
{
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    const FolderKey here{st.st_dev, st.st_ino};
    if (!descent.insert(here).second)
        return false; // already on the way down: a link back into the tree
    qv::vector<std::string> entries = EnumFoldersAndFiles(folder, extensions);
    // Folders move to the front; within folders and within files the enumerated order is kept.
    std::stable_partition(entries.begin(), entries.end(), [](const std::string& p) { return PathIsFolder(p); });
    bool found = false;
    for (const std::string& path : entries) {
        if (PathIsFolder(path)) {
            if (!subfolders)
                continue;
            struct stat sub{};
            // Tested before the submenu is created, so a link back up leaves no empty submenu
            // behind.
            if (::stat(path.c_str(), &sub) != 0 || descent.count({sub.st_dev, sub.st_ino}))
                continue;
            Menu* child = menu->addMenu(entryTitle(path));
            child->command()->setEnabled(true);
            child->command()->setCheckable(true);
            if (addFolderOn(child, path, extensions, current, true, descent)) {
                // Each submenu on the way to the current file is checked too, as the result passes
                // up through the recursion.
                child->command()->setChecked(true);
                found = true;
            }
        } else {
            auto* c = new Command(entryTitle(path));
            c->setEnabled(true);
            c->setCheckable(true);
            c->data = path;
            if (path == current) {
                c->setChecked(true);
                found = true;
            }
            menu->addCommand(c);
        }
    }
    // Removed on the way out, so a folder reached through two sibling links is listed under both.
    descent.erase(here);
    return found;
}

} // namespace

bool FolderMenu::addFolder(ui::Menu* menu, const std::string& folder, const qv::vector<std::string>& extensions,
                           const std::string& current, bool subfolders)
{
    std::set<FolderKey> descent;
    return addFolderOn(menu, folder, extensions, current, subfolders, descent);
}

std::string FolderMenu::getFilename(ui::Point at, const std::string& folder, const qv::vector<std::string>& extensions,
                                    const std::string& current)
{
    FolderMenu menu;
    {
        // The scope ends the wait cursor before the menu opens and waits for the user.
        WaitCursor wait(true);
        addFolder(&menu, folder, extensions, current, true);
    }
    if (menu.items().empty())
        return {};
    Command* chosen = menu.exec(at);
    return chosen ? ui::MruMenu::dataText(chosen->data) : std::string();
}
