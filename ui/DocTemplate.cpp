/*
 * Matches paths against a list of document templates, builds filter texts from their extensions,
 * and runs the recent-files menu. A path chosen there goes to openRecentFile, which has
 * fileStatusWithin check it on a separate thread for a limited time and then opens it, reports an
 * error or offers to drop the entry. The check function and the time limit are shared by all
 * owners and guarded by one mutex.
 */
#include "ui/DocTemplate.h"

#include "core/EnumFiles.h"
#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "ui/Application.h"
#include "ui/MessageBox.h"
#include "ui/MruMenu.h"
#include "ui/WaitCursor.h"
#include "ui/Window.h"

#include <cerrno>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::mutex g_checkMutex;
// While this is empty, FileStatus does the check.
DocTemplateOwner::FileStatusFunction g_fileStatus;
std::chrono::milliseconds g_existenceLimit{3000};

} // namespace

std::string DocTemplate::buildFilter() const { return BuildFilter(description, extensions); }

DocTemplateOwner::~DocTemplateOwner() = default;

qv::vector<std::string> DocTemplateOwner::buildSingleFilters() const
{
    qv::vector<std::string> result;
    for (const DocTemplate& t : templates)
        result.push_back(t.buildFilter());
    return result;
}

std::string DocTemplateOwner::buildMultiFilter(const std::string& title) const
{
    qv::vector<std::string> extensions;
    for (const DocTemplate& t : templates)
        for (const std::string& e : t.extensions)
            extensions.push_back(e);
    return BuildFilter(title, extensions);
}

std::string DocTemplateOwner::buildMultiFilter(const std::string& title, const qv::vector<int>& ids) const
{
    // The order follows the ids given, an unknown id is skipped, and an extension shared by two
    // templates is passed on twice.
    qv::vector<std::string> extensions;
    for (int id : ids)
        if (const DocTemplate* t = templateById(id))
            for (const std::string& e : t->extensions)
                extensions.push_back(e);
    return BuildFilter(title, extensions);
}

std::set<std::string> DocTemplateOwner::allExtenstions() const
{
    std::set<std::string> result;
    for (const DocTemplate& t : templates)
        result.insert(t.extensions.begin(), t.extensions.end());
    return result;
}

const DocTemplate* DocTemplateOwner::getDocTemplate(const std::string& path) const
{
    if (path.empty())
        return nullptr;
    // The first match wins, so the order of the templates decides when two accept the same
    // extension.
    for (const DocTemplate& t : templates)
        if (MatchesExtensions(path, t.extensions))
            return &t;
    return nullptr;
}

const DocTemplate* DocTemplateOwner::templateById(int id) const
{
    for (const DocTemplate& t : templates)
        if (t.id == id)
            return &t;
    return nullptr;
}

void DocTemplateOwner::addMruMenu(ui::Window& window, ui::Menu* menu, const std::string& title)
{
    mruMenu = menu->addMenu<ui::MruFileMenu>(title, 16, "MRU");
    // The slot keeps this and a reference to the window, so both must live as long as the
    // connection.
    window.connect(mruMenu->selected, [this, &window](const std::string& path) { openRecentFile(window, path); });
}

void DocTemplateOwner::addToMru(const std::string& path)
{
    // A path that no template accepts is not listed, and before addMruMenu has run the call does
    // nothing.
    if (mruMenu && getDocTemplate(path))
        mruMenu->addItem(path);
}

void DocTemplateOwner::removeFromMru(const std::string& path)
{
    if (mruMenu)
        mruMenu->removeItem(path);
}

std::string DocTemplateOwner::mruFileAt(int index) const
{
    if (!mruMenu)
        return {};
    return ui::MruMenu::dataText(mruMenu->dataAt(index));
}

void DocTemplateOwner::openRecentFile(ui::Window& window, const std::string& path)
{
    // Stays in force while the window loads the file, but is closed by hand before a message box
    // waits for the user.
    WaitCursor wait(true);
    const int status = fileStatusWithin(path);
    if (status == 0) {
        window.onInstanceData(path);
        return;
    }
    wait.close();
    // Only a file that is not there leaves the list; one that cannot be
    // reached now may be back later.
    if (!FileIsMissing(status)) {
        qv::error(fileNotOpenedText(path, status), "", window.windowId());
        return;
    }
    const std::string question = fileNotFoundText(path) + "\n\nRemove it from the Recent Files list?";
    // Taken before the question, because afterwards neither the window nor this object may be
    // touched until the pointer has been tested.
    const std::weak_ptr<void> alive = window.liveness();
    if (!okCancel(question, {}, window.windowId()))
        return;
    // The window may have given way while the question waited (the file it
    // loaded for the launch failed and another window is open): the list is
    // the same in every window, and one still open takes the path off.
    DocTemplateOwner* owner = alive.expired() ? nullptr : this;
    // Runs only when this object is gone and uses none of its members. The first main window that
    // has a recent-files menu is taken; if there is none, the list stays as it is.
    if (Application* app = Application::instance(); !owner && app)
        for (ui::Window* w : app->mainWindows())
            if (auto* other = dynamic_cast<DocTemplateOwner*>(w); !owner && other && other->mruMenu)
                owner = other;
    if (owner)
        owner->removeFromMru(path);
}

int DocTemplateOwner::fileStatusWithin(const std::string& path)
{
    FileStatusFunction check;
    std::chrono::milliseconds limit;
    {
        // Both are copied under the lock, so a slow check runs without holding up the two setters.
        std::lock_guard lock(g_checkMutex);
        check = g_fileStatus;
        limit = g_existenceLimit;
    }
    if (!check)
        check = [](const std::string& p) { return FileStatus(p); };
    // The thread owns the promise: when the caller has stopped waiting, the
    // late answer lands in the shared state and is dropped with it.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    std::thread([answer, check = std::move(check), path] {
        // The answer when the check throws. The exception must not leave the thread, which would
        // end the program, and the promise is still fulfilled.
        int status = EIO;
        try {
            status = check(path);
        } catch (...) {
        }
        answer->set_value(status);
    }).detach();
    // With the limit of 3000 ms, a check that needs 5 s yields ETIMEDOUT after 3 s. Unlike a
    // future from std::async, this one does not block on destruction, so the caller really leaves
    // the thread behind.
    if (result.wait_for(limit) != std::future_status::ready)
        return ETIMEDOUT;
    return result.get();
}

DocTemplateOwner::FileStatusFunction DocTemplateOwner::setFileStatus(FileStatusFunction check)
{
    std::lock_guard lock(g_checkMutex);
    // Hands back the previous function, so a caller can put it back later.
    std::swap(check, g_fileStatus);
    return check;
}

std::chrono::milliseconds DocTemplateOwner::setExistenceLimit(std::chrono::milliseconds limit)
{
    std::lock_guard lock(g_checkMutex);
    // A wait already running keeps the limit it copied; the new one counts from the next check.
    std::swap(limit, g_existenceLimit);
    return limit;
}
