/*
 * Turns a resource name into a full path under the override folder or the program's own, checking
 * the disk on each call.
 */
#include "platform/ResourcePath.h"

#include "core/OSServices.h"

#include <mutex>
#include <sys/stat.h>

namespace {

std::mutex folder_mutex;
std::string folder_override;

std::string resourceFolder()
{
    {
        // The lock is held while the string is copied out, so SetResourceFolder cannot change it
        // midway.
        std::lock_guard<std::mutex> lock(folder_mutex);
        if (!folder_override.empty())
            return folder_override;
    }
    const std::string program = GetExecutableFileName();
    const auto slash = program.rfind('/');
    // "/opt/app/run" gives "/opt/app/resources"; a name without a slash gives "./resources".
    return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/resources";
}

} // namespace

std::string Mac_GetResourcePath(std::string_view name)
{
    if (name.empty())
        return std::string();
    const std::string path = resourceFolder() + "/" + std::string(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    return path;
}

void SetResourceFolder(std::string folder)
{
    std::lock_guard<std::mutex> lock(folder_mutex);
    folder_override = std::move(folder);
}
