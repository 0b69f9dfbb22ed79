/*
 * Finds a file in two passes: the joined path is first resolved exactly as written, and only when
 * it does not exist is it walked component by component, with a unique match ignoring case
 * standing in for each missing one. Whichever pass gives the path, the file is then opened to test
 * its kind and closed again, since only the path is handed out. Folder listings read during the
 * walk stay in m_listings, so a file added to a folder after its first listing is not matched by
 * the same finder.
 */
#include "audio/SampleFinder.h"

#include "core/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folds only A to Z, byte by byte, so the result does not depend on the locale, and the bytes of
// accented UTF-8 letters must be equal.
bool isAsciiEqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// stat follows links, so a link whose target is gone counts as missing.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Opens a regular file for reading without blocking on a FIFO or device,
// checking the kind on the descriptor itself; -1 for anything else.
int openRegular(const std::string& resolved)
{
    // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal in the
    // moment before the kind is checked.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string resolve(const std::string& path)
{
    // realpath allocates its result with malloc, hence free as the deleter. On failure the pointer
    // is null and no deleter runs, so errno still holds the reason, which find reads.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

} // namespace

std::string SampleFinder::regularFile(const std::string& path)
{
    // c_str() would end at a NUL byte, and a shorter path than the one given would be tested.
    if (path.empty() || path.find('\0') != std::string::npos)
        return {};
    std::string resolved = resolve(path);
    if (resolved.empty())
        return {};
    const int fd = openRegular(resolved);
    if (fd < 0)
        return {};
    ::close(fd);
    return resolved;
}

bool SampleFinder::readRegularFile(const std::string& path, std::string& text)
{
    text.clear();
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    const std::string resolved = resolve(path);
    if (resolved.empty())
        return false;
    Buffer bytes;
    if (!qv::read_regular_file(resolved, bytes))
        return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

const std::vector<std::string>& SampleFinder::listing(const std::string& folder)
{
    // The empty list goes in before the folder is opened, so a folder that cannot be read is
    // remembered as empty. References to the map's values survive later insertions, so the
    // returned one stays valid as long as the finder.
    auto [it, added] = m_listings.try_emplace(folder);
    if (!added)
        return it->second;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                it->second.emplace_back(name);
        }
        ::closedir(dir);
    }
    return it->second;
}

std::string SampleFinder::matchIgnoringCase(const std::string& base, std::string_view relative)
{
    std::string path = base;
    size_t start = 0;
    // For "a/b" (size 3) the components start at 0 and 2, then start becomes 4 and the loop ends.
    // A trailing "/" only gives an empty component, which is skipped.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        std::string next = path;
        if (next.empty() || next.back() != '/')
            next += '/';
        next += component;
        // A component that exists is kept as written, so a folder is listed only where something
        // is missing. ".." is appended untested and left for realpath to resolve.
        if (component != ".." && !exists(next)) {
            const std::string folder = path.empty() ? std::string("/") : path;
            const std::string* match = nullptr;
            for (const std::string& entry : listing(folder)) {
                if (!isAsciiEqualIgnoringCase(entry, component))
                    continue;
                // With "Kick.wav" and "KICK.wav" in the folder, "kick.wav" is refused, as the
                // choice would otherwise depend on the order of the listing.
                if (match)
                    return {}; // ambiguous
                match = &entry;
            }
            if (!match)
                return {};
            next = path;
            if (next.empty() || next.back() != '/')
                next += '/';
            next += *match;
        }
        path = std::move(next);
    }
    return path;
}

std::string SampleFinder::find(const std::string& folder, std::string_view name, Names kind)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return {};
    if (kind == Names::Plain && name.find_first_of("/\\") != std::string_view::npos)
        return {};
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '\\', '/');

    std::string base;
    // An absolute name is walked from the root, so each of its components may differ in case; for
    // a relative name the folder itself is taken as given.
    if (relative.front() == '/') {
        base.assign(1, '/');
    } else {
        base = folder;
        std::replace(base.begin(), base.end(), '\\', '/');
        if (base.empty())
            base.assign(1, '.');
    }
    std::string joined = base;
    if (joined.back() != '/')
        joined += '/';
    joined += relative;

    std::string resolved = resolve(joined);
    if (resolved.empty()) {
        // Only a missing component leads to the search ignoring case; other failures, such as a
        // folder without access, end here. errno must be read before another library call can
        // change it.
        if (errno != ENOENT && errno != ENOTDIR)
            return {};
        const std::string matched = matchIgnoringCase(base, relative);
        if (matched.empty())
            return {};
        // The walk may leave ".." and links in the path, so it is resolved again.
        resolved = resolve(matched);
        if (resolved.empty())
            return {};
    }
    const int fd = openRegular(resolved);
    if (fd < 0)
        return {};
    ::close(fd);
    return resolved;
}
