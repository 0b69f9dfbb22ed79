#pragma once
// Listing the files of a folder by extension (one level or the whole tree),
// expanding a selection of files and folders, the folder-menu listing, the
// text form of file-dialog filters, and a terminal colour scope for stderr.
//
// The enumerations raise std::filesystem::filesystem_error when a folder
// cannot be read; the partial list is then lost. Entries come in the order
// the file system reports them. A folder is entered at most once per walk
// (by device and inode), so links that lead back to a parent end the walk.
#include "core/Vector.h"

#include <cstdint>
#include <string>
#include <string_view>

// The files of the folder (or of the folder holding a file) whose extension
// is in the list (ASCII case ignored); recursive walks put a sub-folder's
// files where the sub-folder was met. An empty list matches nothing; a
// missing path gives nothing.
qv::vector<std::string> EnumFiles(const std::string& path, const qv::vector<std::string>& extensions, bool recursive);

// Each folder of the input replaced by its matching files (recursively); any
// other entry kept as it came in.
qv::vector<std::string> ExpandDir(const qv::vector<std::string>& paths, const qv::vector<std::string>& extensions);

// The sub-folders and matching files of one folder, in directory order.
qv::vector<std::string> EnumFoldersAndFiles(const std::string& path, const qv::vector<std::string>& extensions);

// "Description (*.ext1;*.ext2)".
std::string BuildFilter(const std::string& description, qv::vector<std::string> extensions);

// The extensions (or, with keepPatterns, the patterns as written) of a filter
// text that ends in a parenthesised list; empty when it does not.
qv::vector<std::string> ParseFilter(std::string_view filter, bool keepPatterns);

namespace qv {

// While alive, text written to stderr shows in a bright colour on a
// terminal; nothing is written under a debugger.
class console_color
{
public:
    enum code_t : uint32_t { green = 1, cyan = 2, red = 3 };

    explicit console_color(code_t code);
    ~console_color();
    console_color(const console_color&) = delete;
    console_color& operator=(const console_color&) = delete;
};

} // namespace qv
