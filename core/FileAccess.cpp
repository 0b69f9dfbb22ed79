/*
 * Reads, maps and replaces whole files through POSIX calls and C streams, and words the resulting
 * errno values for the user. Guarded reads pass through open_regular_file, which vets the opened
 * descriptor, and then pread_fully. Saves end in write_file_atomically, which resolves links,
 * creates a temporary file, lets writeAndClose fill and sync it, and only then renames it. These
 * layers report through errno, so a cleanup call between a failure and the return must not disturb
 * it. memory_mapped_file stands apart and holds its own mapping.
 */
#include "core/FileAccess.h"

#include "core/FileOperations.h"
#include "core/OSServices.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <system_error>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// ---------------------------------------------------------------- file

file::file(const std::string& path, const char* mode) : m_stream(std::fopen(path.c_str(), mode))
{
    if (m_stream) m_path = path;
}

file::~file()
{
    if (m_stream) std::fclose(m_stream);
    m_stream = nullptr;
    m_path.clear();
}

// ---------------------------------------------------------------- read_regular_file

std::string file_error_text(int error, bool writing)
{
    // `writing` changes the meaning of the same number: a save creates a missing file, so ENOENT
    // then points at the folder, while a read is missing the file itself.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return writing ? "The folder does not exist" : "No such file";
    case EACCES:
    case EPERM:
        return writing ? "No permission to write there" : "No permission to read it";
    case EROFS:
        return "The disk is read-only";
    case ENOSPC:
    case EDQUOT:
        return "The disk is full";
    case EISDIR:
        return "It is a folder";
    case ENODEV:
    case ENXIO:
        return "It is not a regular file";
    case EFBIG:
        return "The file is too large";
    case ENAMETOOLONG:
        return "The name is too long";
    case EIO:
        return writing ? "The disk could not be written" : "The disk could not be read";
    case ENOMEM:
        return "Out of memory";
    case EMFILE:
    case ENFILE:
        return "Too many files are open";
    case ELOOP:
        return "The path loops through symbolic links";
    case ETIMEDOUT:
        return "The disk does not answer";
    default:
        return std::generic_category().message(error);
    }
}

namespace {

// A file that could not be saved or opened: the heading, the path as shown,
// and why, each after two line breaks.
std::string file_failure_text(const char* heading, const std::string& shown, const std::string& why)
{
    std::string text = std::string(heading) + "\n\n" + shown;
    if (!why.empty()) text += "\n\n" + why;
    return text;
}

} // namespace

std::string cannot_save_text(const std::string& shown, const std::string& why)
{
    return file_failure_text("Cannot save file", shown, why);
}

std::string cannot_save_text(const std::string& shown, int error)
{
    // Zero would reach the default case of file_error_text and add the system's text for success,
    // so it becomes an empty reason, which file_failure_text leaves out.
    return cannot_save_text(shown, error != 0 ? file_error_text(error, true) : std::string());
}

std::string cannot_open_text(const std::string& shown, int error)
{
    return file_failure_text("Cannot open file", shown, error != 0 ? file_error_text(error, false) : std::string());
}

std::string not_opened_text(const std::string& shown, int error)
{
    if (FileIsMissing(error)) return "File not found!\n\n" + shown;
    return cannot_open_text(shown, error);
}

std::string unreadable_reason(const std::string& path)
{
    long long size = 0;
    const int fd = open_regular_file(path, size);
    if (fd < 0)
        return file_error_text(errno, false);
    ::close(fd);
    return size == 0 ? "The file is empty" : std::string();
}

int open_regular_file(const std::string& path, long long& size)
{
    size = 0;
    // c_str() ends at an embedded zero byte, so such a path would open another, shorter name.
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK makes the open of a FIFO without a writer return at once, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
    // programs started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // Testing the descriptor and not the path means that the file checked is the file read, even
    // if the name is given to another one meanwhile.
    if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > SIZE_MAX / 2) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? EFBIG : ENODEV;
        return -1;
    }
    size = static_cast<long long>(st.st_size);
    return fd;
}

long long pread_fully(int fd, unsigned char* to, size_t n, long long at)
{
    size_t got = 0;
    while (got < n) {
        // The explicit offset leaves the descriptor's own position alone. With n = 10 and 6 bytes
        // from the first call, the second asks for 4 bytes at `at` + 6.
        const ssize_t k = ::pread(fd, to + got, n - got, static_cast<off_t>(at) + static_cast<off_t>(got));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return -1;
        if (k == 0) break; // shrunk since it was opened
        got += static_cast<size_t>(k);
    }
    return static_cast<long long>(got);
}

bool read_regular_file(const std::string& path, Buffer& bytes)
{
    bytes.clear();
    long long size = 0;
    const int fd = open_regular_file(path, size);
    if (fd < 0) return false;
    bool ok = true;
    try {
        // Sized from the fstat and cut to the count read below: a file of 100 bytes that shrinks
        // to 60 gives 60, and one that grows is still asked for 100.
        bytes.resize(static_cast<size_t>(size));
        const long long got = pread_fully(fd, bytes.data(), bytes.size(), 0);
        if (got < 0)
            ok = false;
        else
            bytes.resize(static_cast<size_t>(got));
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ::close(fd);
    if (!ok) Buffer().swap(bytes);
    return ok;
}

// ---------------------------------------------------------------- memory_mapped_file

struct memory_mapped_file::impl
{
    void* address = nullptr;
    size_t length = 0;
};

memory_mapped_file::memory_mapped_file() : m_impl(std::make_unique<impl>()) {}

memory_mapped_file::memory_mapped_file(const std::string& path) : m_impl(std::make_unique<impl>())
{
    open(path);
}

memory_mapped_file::~memory_mapped_file()
{
    close();
}

bool memory_mapped_file::open(const std::string& path)
{
    // The old mapping goes first, so a failed open leaves the object empty and not on the previous
    // file.
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<unsigned long long>(st.st_size) > SIZE_MAX) {
        ::close(fd);
        return false;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    // The mapping keeps the file alive by itself, so the descriptor is closed at once, whatever
    // the outcome.
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED) return false;
    m_impl->address = address;
    m_impl->length = length;
    m_path = path;
    return true;
}

void memory_mapped_file::close()
{
    if (m_impl->address) ::munmap(m_impl->address, m_impl->length);
    m_impl->address = nullptr;
    m_impl->length = 0;
    m_path.clear();
}

const unsigned char* memory_mapped_file::data() const
{
    return static_cast<const unsigned char*>(m_impl->address);
}

size_t memory_mapped_file::size() const
{
    return m_impl->length;
}

// ---------------------------------------------------------------- atomic writer

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes, flushes, syncs and closes; every step is checked and the stream is
// closed in every case. On failure errno is that of the first step that
// failed.
bool writeAndClose(FILE* f, std::span<const unsigned char> bytes)
{
    int error = 0;
    auto fail = [&error] {
        // Keeps the first cause. A failed call that left errno at 0 counts as EIO, so a false
        // result never comes with errno 0.
        if (error == 0) error = errno != 0 ? errno : EIO;
    };
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail();
    if (std::fflush(f) != 0) fail();
    // fflush only hands the bytes to the kernel; fsync pushes them to the disk. EINVAL and EROFS
    // are what fsync gives for a target that cannot be synced, such as a pipe reached through
    // writeInPlace, and are no failure.
    if (error == 0 && ::fsync(::fileno(f)) != 0 && errno != EINVAL && errno != EROFS) fail();
    if (std::fclose(f) != 0) fail();
    if (error != 0) errno = error;
    return error == 0;
}

// Devices, pipes and the like cannot be replaced by a rename; they are
// written in place.
bool writeInPlace(std::span<const unsigned char> bytes, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    return writeAndClose(f, bytes);
}

} // namespace

std::string link_target(const std::string& path)
{
    std::string p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st{};
        // lstat looks at the link and not at its target. A name that does not exist ends the chain
        // as well, and becomes the file to create.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
        // readlink cuts a long target silently, so a completely filled buffer counts as cut and
        // the link's own name is returned.
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return p;
        target.resize(static_cast<size_t>(n));
        // A link /a/l holding b/x leads to /a/b/x.
        if (target[0] != '/') {
            const size_t slash = p.rfind('/');
            if (slash != std::string::npos) target = p.substr(0, slash + 1) + target;
        }
        p = target;
    }
    return p;
}

bool write_file_atomically(std::span<const unsigned char> bytes, const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string target = link_target(path);

    struct stat old{};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (exists && !S_ISREG(old.st_mode)) return writeInPlace(bytes, target);

    const std::string folder = folderOf(target);
    // For /a/song the temporary name looks like /a/.song.0123abcd.tmp. It sits beside the target
    // because rename cannot cross file systems.
    const std::string base = folder + "/." + nameOf(target) + ".";
    std::random_device rd;
    std::string temp;
    int fd = -1;
    // O_EXCL makes an existing name fail with EEXIST, which alone earns another random suffix;
    // other errors end the save.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x.tmp", static_cast<unsigned>(rd()));
        temp = base + suffix;
        // A new file takes the creation mode under the process's umask, like
        // any file the program creates.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = true;
    // The umask trimmed the mode at creation; fchmod sets the old bits exactly, before any byte is
    // written.
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) ok = false;
    FILE* f = ok ? ::fdopen(fd, "wb") : nullptr;
    // Without a stream the descriptor is still ours to close; with one, writeAndClose closes it
    // through fclose.
    if (!f) {
        const int error = errno;
        ::close(fd);
        errno = error;
        ok = false;
    } else {
        ok = writeAndClose(f, bytes);
    }
    // Must follow the sync: renamed earlier, a crash could leave the target's name on incomplete
    // content.
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    // Makes the new directory entry itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename is done by now, so trouble with the folder no longer turns the save into a
    // failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// ---------------------------------------------------------------- whole files

namespace detail {

FILE* open_for_read(const std::string& path, const char* mode, long long& size)
{
    FILE* f = std::fopen(path.c_str(), mode);
    size = f ? static_cast<long long>(fd_size(::fileno(f))) : 0;
    return f;
}

bool check_file_header(const std::string& path, const std::vector<std::string_view>& patterns, size_t n)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<char> head(n);
    const size_t got = n ? std::fread(head.data(), 1, n, f) : 0;
    std::fclose(f);
    // Covers only the bytes read: in a file shorter than n, the zero-filled rest of `head` cannot
    // match a pattern.
    const std::string_view bytes(head.data(), got);
    return std::all_of(patterns.begin(), patterns.end(),
                       [&](std::string_view p) { return bytes.find(p) != std::string_view::npos; });
}

} // namespace detail

std::string file_to_string(const std::string& path)
{
    long long size = 0;
    FILE* f = detail::open_for_read(path, "r", size);
    if (!f) return {};
    std::string text;
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        // The first resize makes room, the second trims to what fread delivered, so no zero
        // filling remains at the end.
        text.resize(std::fread(text.data(), 1, text.size(), f));
    }
    std::fclose(f);
    return text;
}

qv::vector<std::string> file_to_strings(const std::string& path)
{
    return qx<char>::split(file_to_string(path), '\n');
}

bool string_to_file(std::string_view text, const std::string& path)
{
    return write_file_atomically({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, path);
}

bool buffer_to_file(std::span<const unsigned char> bytes, const std::string& path)
{
    return write_file_atomically(bytes, path);
}

} // namespace qv
