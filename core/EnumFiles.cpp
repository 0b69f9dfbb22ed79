/*
 * Lists folders through std::filesystem, converts file-dialog filters to and from text, and
 * colours stderr. The listings first settle on a folder with folderToList and pass each path
 * through entryPath before matching its extension. A recursive walk shares one output list and one
 * set of entered folders across all its levels.
 */
#include "core/EnumFiles.h"

#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/OSServices.h"
#include "core/Paths.h"
#include "core/Regex.h"
#include "core/StringUtils.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace {

using FolderIds = std::set<std::pair<dev_t, ino_t>>;

std::string entryPath(const fs::path& path)
{
    std::string s = path.string();
    FixPath(s);
    return s;
}

// Remembers the folder; false when this walk has entered it already.
bool enterOnce(const fs::path& folder, FolderIds& entered)
{
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0)
        return true; // iteration reports the error, if any
    // Inode numbers are unique only within a device, hence the pair. stat follows links, so a
    // linked folder has the identity of its target.
    return entered.emplace(st.st_dev, st.st_ino).second;
}

// The matching files of one folder, sub-folders' files in place when
// recursive.
void path_enum_files(const fs::path& folder, const qv::vector<std::string>& extensions, bool recursive,
                     FolderIds& entered, qv::vector<std::string>& out)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::string path = entryPath(entry.path());
            if (MatchesExtensions(path, extensions))
                out.push_back(std::move(path));
        } else if (recursive && entry.is_directory()) {
            // is_directory follows links too, so without this check a link to a parent folder
            // would recurse without end.
            if (enterOnce(entry.path(), entered))
                path_enum_files(entry.path(), extensions, recursive, entered, out);
        }
    }
}

// The folder to list for a path: itself, or the folder of a regular file;
// nothing for a missing path.
bool folderToList(const std::string& path, fs::path& folder)
{
    folder = fs::path(path);
    if (!fs::exists(folder))
        return false;
    if (fs::is_regular_file(folder)) {
        folder = folder.parent_path();
        // A bare file name such as "kick.wav" has an empty parent path, which cannot be iterated;
        // it means the current folder.
        if (folder.empty())
            folder = ".";
    }
    return true;
}

} // namespace

qv::vector<std::string> EnumFiles(const std::string& path, const qv::vector<std::string>& extensions, bool recursive)
{
    qv::vector<std::string> out;
    fs::path folder;
    if (!folderToList(path, folder))
        return out;
    FolderIds entered;
    // The starting folder must be recorded as well, or a link back to it would list its files a
    // second time.
    enterOnce(folder, entered);
    path_enum_files(folder, extensions, recursive, entered, out);
    return out;
}

qv::vector<std::string> ExpandDir(const qv::vector<std::string>& paths, const qv::vector<std::string>& extensions)
{
    qv::vector<std::string> out;
    for (const std::string& path : paths) {
        if (PathIsFolder(path)) {
            // Every folder gets a walk of its own, so a file reached from two inputs appears
            // twice. Paths that are not folders skip the extension test.
            const qv::vector<std::string> files = EnumFiles(path, extensions, true);
            out.insert(out.end(), files.begin(), files.end());
        } else {
            out.push_back(path);
        }
    }
    return out;
}

qv::vector<std::string> EnumFoldersAndFiles(const std::string& path, const qv::vector<std::string>& extensions)
{
    qv::vector<std::string> out;
    fs::path folder;
    if (!folderToList(path, folder))
        return out;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::string p = entryPath(entry.path());
            if (MatchesExtensions(p, extensions))
                out.push_back(std::move(p));
        } else if (entry.is_directory()) {
            // Folders are added whatever their name, and nothing in the result marks them as
            // folders.
            out.push_back(entryPath(entry.path()));
        }
    }
    return out;
}

std::string BuildFilter(const std::string& description, qv::vector<std::string> extensions)
{
    // The list was taken by value, so the caller's extensions stay bare. "Sounds" with wav and
    // flac gives "Sounds (*.wav;*.flac)".
    for (std::string& ext : extensions)
        ext.insert(0, "*.");
    return qv::sprintf("%s (%s)", description, qx<char>::join(extensions, ";"));
}

qv::vector<std::string> ParseFilter(std::string_view filter, bool keepPatterns)
{
    // The class admits no parentheses and the match must end the text, so only the last list
    // counts: "Audio (raw) (*.wav;*.flac)" yields wav and flac. A character outside the class,
    // such as a comma, makes the result empty.
    static const Regex pattern("^.*\\(([a-zA-Z0-9_.*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$");
    RegexSearch search;
    if (!search.search(filter, pattern, false))
        return {};
    qv::vector<std::string> pieces = qx<char>::split(search.match(0), ';');
    if (!keepPatterns) {
        // Only a leading "*." is cut: "*.tar.gz" becomes "tar.gz" and "*.*" becomes "*", while
        // "take?" stays whole.
        for (std::string& piece : pieces)
            if (piece.size() >= 2 && piece[0] == '*' && piece[1] == '.')
                piece.erase(0, 2);
    }
    return pieces;
}

// ---------------------------------------------------------------------------

namespace {

void writeColour(const char* code)
{
    if (IsDebuggerActive())
        return;
    // An ANSI escape sequence: 91, 92 and 96 select bright red, green and cyan, and 00 resets the
    // attributes.
    std::fprintf(stderr, "\x1b[%sm", code);
    std::fflush(stderr);
}

} // namespace

qv::console_color::console_color(code_t code)
{
    switch (code) {
    case green: writeColour("92"); break;
    case cyan: writeColour("96"); break;
    case red: writeColour("91"); break;
    default: writeColour("00"); break;
    }
}

qv::console_color::~console_color()
{
    // Resets to the terminal's default instead of the colour set before, so after a nested scope
    // ends the outer scope's text is no longer coloured.
    writeColour("00");
}
