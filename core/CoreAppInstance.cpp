// Construction and destruction of the application core, its profile API,
// its folders and the names of temporary files.
#include "core/CoreApp.h"

#include "core/FileOperations.h"
#include "core/HeapPolicy.h"
#include "core/OSServices.h"
#include "core/Paths.h"
#include "core/ProductInfo.h"
#include "core/Signal.h"
#include "core/StringUtils.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Names the vendor folders on disk.
constexpr const char* kVendor = "Ferrolab";

// Numbers the temporary file names of the process; only grows.
std::atomic<std::uint32_t> temp_name_counter{0};

// A folder that only the user can reach: a real folder (not a link), owned by
// the user, without any access for group or others.
bool isPrivateFolder(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool makePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

bool hasTmpExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && dot != name && ::strcasecmp(dot + 1, "tmp") == 0;
}

// Removes the "*.tmp" regular files of the user in the folder; links and
// other people's files stay.
void removeLeftovers(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!hasTmpExtension(entry->d_name))
            continue;
        struct stat st;
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlinkat(dfd, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

// ===========================================================================
// Construction and destruction
// ===========================================================================

CoreApp::CoreApp()
    : title(product::kTitle),
      version(product::kVersion),
      vendor(kVendor),
      settings(vendor, title),
      pool(workerCount(std::thread::hardware_concurrency()))
{
    registration.app = this;
    registerInstance(this);
    settings.load();
}

CoreApp::~CoreApp()
{
    settings.save();
    // No event loop serves the GUI task queue any more: a worker waiting in
    // send, or sending from now on, is refused instead of waiting for ever,
    // so the pool's join below ends once the workers' tasks have.
    refuseSends();
    // The members go next: the pool waits for its tasks and joins its threads,
    // then the registration clears the instance.
}

CoreApp::InstanceRegistration::~InstanceRegistration()
{
    if (app)
        CoreApp::unregisterInstance(app);
}

CoreApp::TempFolderLock::~TempFolderLock()
{
    if (fd >= 0)
        ::close(fd);
}

unsigned CoreApp::workerCount(unsigned hardwareThreads) noexcept
{
    if (hardwareThreads == 0)
        return 4;
    const unsigned m = hardwareThreads < 4 ? hardwareThreads : 4;
    return m >= 3 ? m : 2;
}

void CoreApp::runInBackground(std::function<void()> task)
{
    if (CoreApp* core = instance())
        (void)core->pool.submit_task(std::move(task));
    else
        std::thread(std::move(task)).detach();
}

void CoreApp::releaseFreedMemory()
{
    if (CoreApp* core = instance())
        (void)core->pool.submit_task(qv::release_freed_memory);
}

std::string CoreApp::fullName() const
{
    return vendor + " " + title + " v" + version;
}

// ===========================================================================
// Folders
// ===========================================================================

std::string CoreApp::tempFolder()
{
    std::lock_guard<std::mutex> lock(folderMutex);
    if (!tempPath.empty())
        return tempPath;

    // A folder per user below the shared temporary folder, reachable by the
    // user only; when that place is taken by something else (another user's
    // folder, a link, a folder open to others), a fresh private one.
    const std::string base = TempFolder();
    const std::string userFolder = base + "/" + vendor + "-" + std::to_string(::getuid());
    std::string folder = userFolder + "/" + qx<char>::to_greeklish(ValidFilename(title));
    if (!makePrivateFolder(userFolder) || !makePrivateFolder(folder)) {
        std::string pattern = userFolder + "-XXXXXX";
        if (::mkdtemp(pattern.data()))
            folder = pattern;
    }
    tempPath = folder;
    if (!isPrivateFolder(folder))
        return tempPath; // no folder could be made: creating files there fails

    // Two running copies share the folder: only the one that gets the lock
    // exclusively removes leftovers; each keeps a shared lock for its run.
    const std::string lockPath = folder + "/.lock";
    tempLock.fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (tempLock.fd >= 0) {
        if (::flock(tempLock.fd, LOCK_EX | LOCK_NB) == 0)
            removeLeftovers(folder);
        ::flock(tempLock.fd, LOCK_SH);
    }
    return tempPath;
}

std::string CoreApp::configFolder()
{
    std::lock_guard<std::mutex> lock(folderMutex);
    if (configPath.empty())
        configPath = CreatePath(UserDataPath() + "/" + vendor);
    return configPath;
}

std::string AppTempFolder()
{
    if (CoreApp* app = CoreApp::instance())
        return app->tempFolder();
    return TempFolder();
}

std::string GetTempFilePath(std::string pattern)
{
    const std::string number = std::to_string(temp_name_counter.fetch_add(1));
    std::string name;
    for (char c : pattern) {
        if (c == '@')
            name += number;
        else
            name += c;
    }
    std::string path = AppTempFolder() + "/" + name;
    FixPath(path);
    return path;
}

// ===========================================================================
// Profile API
// ===========================================================================

int CoreApp::readProfileInt(const std::string& section, const std::string& key, int def) const
{
    return settings.readInt(section, key, def);
}

void CoreApp::writeProfileInt(const std::string& section, const std::string& key, int value)
{
    settings.writeInt(section, key, value);
}

double CoreApp::readProfileDouble(const std::string& section, const std::string& key, double def) const
{
    return settings.readDouble(section, key, def);
}

void CoreApp::writeProfileDouble(const std::string& section, const std::string& key, double value)
{
    settings.writeDouble(section, key, value);
}

std::string CoreApp::readProfileString(const std::string& section, const std::string& key,
                                       const std::string& def) const
{
    return settings.readString(section, key, def);
}

void CoreApp::writeProfileString(const std::string& section, const std::string& key, const std::string& value)
{
    settings.writeString(section, key, value);
}

Settings::StringList CoreApp::readProfileStrings(const std::string& section, const std::string& key) const
{
    return settings.readStrings(section, key, ';');
}

void CoreApp::writeProfileStrings(const std::string& section, const std::string& key,
                                  const Settings::StringList& items)
{
    settings.writeStrings(section, key, items, ";");
}
