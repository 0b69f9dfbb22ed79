/*
 * Wraps std::filesystem and a few system calls behind functions that take and return plain path
 * strings. Calls given a std::error_code keep quiet about system errors; those without one throw,
 * which decides what reaches the caller. CopyFile and MoveFile settle their destination through
 * besideSource, while CreateUniquePath chains FirstFreePath and CreatePath. Nothing is kept
 * between calls, so an answer about a path holds only for the moment it was asked.
 */
#include "core/FileOperations.h"

#include "core/Formatter.h"
#include "core/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string fixed(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A destination without a folder of its own goes beside the source.
fs::path besideSource(const fs::path& source, const std::string& destination)
{
    fs::path d(destination);
    // Source /a/s.txt with "b.txt" gives /a/b.txt; "sub/b.txt" has a folder and stays relative to
    // the working folder.
    if (d.parent_path().empty()) d = source.parent_path() / d;
    return d;
}

} // namespace

uint64_t GetFileSize(const std::string& path)
{
    std::error_code ec;
    const uintmax_t n = fs::file_size(fs::path(path), ec);
    // On an error file_size returns the largest uintmax_t, which must not pass as a size.
    return ec ? 0 : static_cast<uint64_t>(n);
}

bool FileExists(const std::string& path)
{
    return FileStatus(path) == 0;
}

int FileStatus(const std::string& path)
{
    // A name cut short by a zero byte would ask about another file.
    if (path.empty() || path.find('\0') != std::string::npos) return ENOENT;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return 0;
    // Too large for the answer's fields, but there.
    return errno == EOVERFLOW ? 0 : errno;
}

bool FileIsMissing(int status)
{
    // ENOTDIR means that a part of the path before the last name is no folder, so nothing can lie
    // below it.
    return status == ENOENT || status == ENOTDIR;
}

bool PathIsFile(const std::string& path)
{
    std::error_code ec;
    const bool f = fs::is_regular_file(fs::path(path), ec);
    return !ec && f;
}

bool PathIsFolder(const std::string& path)
{
    std::error_code ec;
    const bool f = fs::is_directory(fs::path(path), ec);
    return !ec && f;
}

void DeleteFile(const std::string& path)
{
    const fs::path p(path);
    if (!fs::exists(p)) return;
    std::error_code ec;
    fs::remove(p, ec);
}

bool CopyFile(const std::string& source, const std::string& destination, bool overwrite)
{
    const fs::path s(GetAbsolutePath(source));
    std::error_code ec;
    if (!fs::is_regular_file(s, ec)) return false;
    fs::path d = besideSource(s, destination);
    if (fs::is_directory(d, ec)) d /= s.filename();
    // symlink_status sees the link itself, so even a link to nowhere occupies the name.
    if (fs::exists(fs::symlink_status(d, ec))) {
        if (!overwrite) return false;
        fs::remove(d, ec);
    }
    // Refuses an existing target, so a removal that failed above surfaces here as an exception.
    fs::copy_file(s, d);
    return true;
}

std::string MoveFile(const std::string& source, const std::string& destination)
{
    const fs::path s(GetAbsolutePath(source));
    std::error_code ec;
    if (!fs::is_regular_file(s, ec)) return {};
    const fs::path d = besideSource(s, destination);
    if (fs::exists(fs::symlink_status(d, ec))) return {};

    // The kernel refuses to replace an existing destination, so a file that
    // appears between the test above and the rename is never overwritten.
    if (::renameat2(AT_FDCWD, s.c_str(), AT_FDCWD, d.c_str(), RENAME_NOREPLACE) != 0) {
        int err = errno;
        if (err == EEXIST) return {};
        if (err == EINVAL || err == ENOSYS) {
            // A file system without the no-replace flag: a hard link fails
            // on an existing name just as well.
            if (::link(s.c_str(), d.c_str()) == 0) {
                ::unlink(s.c_str());
                // The link is made before the old name goes, so the file has a name at every
                // moment.
                return GetAbsolutePath(d.string());
            }
            err = errno;
            if (err == EEXIST) return {};
        }
        throw fs::filesystem_error("MoveFile", s, d, std::error_code(err, std::system_category()));
    }
    return GetAbsolutePath(d.string());
}

std::string CreatePath(const std::string& path, std::error_code* error)
{
    const fs::path p(path);
    std::error_code ec;
    if (!fs::exists(p))
        fs::create_directories(p, ec);
    // ec is still clear when the path existed, so a caller's old error value is overwritten with
    // success.
    if (error)
        *error = ec;
    return fixed(path);
}

std::string FirstFreePath(const std::string& path, const std::string& tail,
                          const std::function<bool(const std::string&)>& taken)
{
    // `taken` is asked only about names the disk leaves free, and an empty function is skipped.
    const auto isFree = [&](const std::string& candidate) {
        return !FileExists(candidate) && !(taken && taken(candidate));
    };
    if (isFree(path + tail)) return path + tail;
    for (int n = 2;; ++n) {
        const std::string candidate = qv::sprintf("%s (%d)", path, n) + tail;
        if (isFree(candidate)) return candidate;
    }
}

std::string CreateUniquePath(const std::string& path, std::error_code* error)
{
    return CreatePath(FirstFreePath(path), error);
}

void CopyFolder(const std::string& source, const std::string& destination)
{
    const fs::path dst(destination);
    if (!dst.has_root_directory()) return;
    fs::create_directories(dst);
    const fs::path src(source);
    std::error_code ec;
    if (!fs::is_directory(src, ec)) return;

    for (auto it = fs::recursive_directory_iterator(src, fs::directory_options::none);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::directory_entry& entry = *it;
        // With source /a and destination /t, the entry /a/b/c.txt goes to /t/b/c.txt. The iterator
        // gives a folder before its content, so /t/b exists by then.
        const fs::path target = dst / entry.path().lexically_relative(src);
        std::error_code kind;
        // Follows links: a link to a folder yields an empty folder, as the iterator does not enter
        // it.
        if (entry.is_directory(kind)) {
            fs::create_directories(target);
        } else if (entry.is_regular_file(kind)) {
            std::error_code copyError;
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, copyError);
        }
    }
}

std::string TempFolder()
{
    // "/tmp/" becomes "/tmp", so a caller can append "/" and a name.
    std::string t = fixed(fs::temp_directory_path().string());
    while (!t.empty() && (t.back() == '/' || t.back() == '\\')) t.pop_back();
    return t;
}
