/*
 * Takes path texts apart and converts them by way of std::filesystem, then turns backslashes into
 * slashes in results that are paths. The library splits before that conversion, and on Linux it
 * does not treat a backslash as a separator, so "a\b/c" has the parent "a/b" but "a\b" is a single
 * element. Functions that need an absolute form share one helper, which reads the working folder
 * and can throw. Their results therefore depend on the folder current at the time of the call.
 */
#include "core/Paths.h"

#include "core/StringUtils.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The separator rule for returned paths.
std::string fixed(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// An absolute path returns early, so the working folder is queried, and can raise, only for
// relative ones.
fs::path absoluteOf(const std::string& path)
{
    fs::path p(path);
    if (p.is_absolute()) return p;
    return fs::current_path() / p; // an empty path gives the working folder and "/"
}

} // namespace

void FixPath(std::string& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

std::string ValidFilename(std::string text)
{
    std::replace(text.begin(), text.end(), ':', ' ');
    std::replace(text.begin(), text.end(), '"', '\'');
    // Removal comes before trimming and the dot test, because it can expose new endings: "song *"
    // becomes "song", and "..?" becomes ".." and then "_".
    qx<char>::remove_any(text, "\\/*?<>|");
    // A NUL byte would cut the name wherever the system reads it.
    qx<char>::remove(text, '\0');
    while (!text.empty() && qv::detail::is_space[static_cast<unsigned char>(text.back())]) text.pop_back();
    // "." and ".." would name the folder itself or its parent.
    if (text == "." || text == "..") text = "_";
    return text;
}

std::string GetFileName(const std::string& path)
{
    return fs::path(path).filename().string();
}

std::string GetFileTitle(const std::string& path)
{
    return fs::path(path).stem().string();
}

std::string GetNiceFileTitle(const std::string& path)
{
    std::string t = GetFileTitle(path);
    std::replace(t.begin(), t.end(), '_', ' ');
    return t;
}

std::string GetFileExtension(const std::string& path)
{
    std::string e = fs::path(path).extension().string();
    // The library's extension includes the dot: "a.tar.gz" gives ".gz" here and "gz" to the
    // caller.
    if (!e.empty()) e.erase(0, 1);
    return e;
}

std::string GetCompactPath(const std::string& path)
{
    return GetFileName(path);
}

bool MatchesExtensions(const std::string& path, const qv::vector<std::string>& extensions)
{
    const std::string ext = GetFileExtension(path);
    for (const std::string& e : extensions) {
        if (qv::l_iequals(ext, e)) return true;
    }
    return false;
}

std::string GetAbsolutePath(const std::string& path)
{
    return fixed(absoluteOf(path).string());
}

std::string GetCanonicalPath(const std::string& path)
{
    return fixed(fs::canonical(fs::path(path)).string());
}

std::string GetParentPath(const std::string& path)
{
    // Made absolute first, so a bare "song.mid" gives the working folder, where GetParentPathRel
    // gives an empty text.
    return fixed(absoluteOf(path).parent_path().string());
}

std::string GetParentPathRel(const std::string& path)
{
    return fixed(fs::path(path).parent_path().string());
}

std::string GetRootPath(const std::string& path)
{
    return fixed(absoluteOf(path).root_path().string());
}

std::string GetCurrentPath()
{
    return fixed(fs::current_path().string());
}

void SetCurrentPath(const std::string& path)
{
    fs::path p(path);
    // Follows symbolic links, so a link to a regular file also stands for the folder that holds
    // the link.
    const fs::file_status st = fs::status(p);
    if (!fs::exists(st)) return;
    if (fs::is_regular_file(st)) p = p.parent_path();
    if (p.empty()) return; // a bare file name in the working folder: already there
    fs::current_path(p);
}

bool PathCompare(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // The error_code overload reports a missing path through ec instead of throwing.
    const bool same = fs::equivalent(fs::path(a), fs::path(b), ec);
    return !ec && same;
}
