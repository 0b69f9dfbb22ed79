/*
 * Saves a list of names as one titled text file, built complete in memory before it is written,
 * and deletes such a file.
 */
#include "midi/UserFile.h"

#include "core/FileAccess.h"
#include "core/FileOperations.h"

#include <exception>

bool WriteUserNames(const std::string& path, const std::string& title, const std::vector<std::string>& names)
{
    if (path.empty())
        return false;
    std::string text = "[" + title + "]\n";
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k].empty())
            text += std::to_string(k) + "=\n";
        else
            text += "=" + names[k] + "\n";
    }
    return qv::string_to_file(text, path);
}

bool RemoveUserFile(const std::string& path)
{
    if (path.empty())
        return false;
    try {
        if (FileExists(path))
            DeleteFile(path);
    } catch (const std::exception&) {
        return false;
    }
    // Asks the file system again, so a deletion that failed without an exception also returns
    // false.
    return !FileExists(path);
}
