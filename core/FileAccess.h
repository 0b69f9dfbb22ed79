#pragma once
// File access helpers: owners of an open C stream and of a read-only file
// mapping, whole-file reads and writes, and the header test of the document
// types. Failures show only as the result ("", an empty list, false, a null
// address and length 0); nothing here throws.
//
// Whole-file writes go through write_file_atomically: the bytes land in a
// temporary file beside the target, which replaces the target only when
// every byte reached the disk, so a failed save never damages the old file.
#include "core/BufferT.h"
#include "core/Vector.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Owns a C stream opened with fopen; closes it when destroyed.
class file
{
public:
    file(const std::string& path, const char* mode);
    ~file();
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    FILE* get() const { return m_stream; }
    operator FILE*() const { return m_stream; }
    explicit operator bool() const { return m_stream != nullptr; }
    const std::string& path() const { return m_path; }

private:
    FILE* m_stream = nullptr;
    std::string m_path; // kept only when the file opened
};

// Why a file could not be read (writing false) or written (writing true), in
// the user's words, from the system's error number: "No such file", "No
// permission to read it", "The disk is read-only", "The disk is full", "The
// disk does not answer" (ETIMEDOUT, also for a wait given up) ...
// Numbers without words of their own give the system's text.
std::string file_error_text(int error, bool writing);

// The message of a file or folder that could not be written: "Cannot save
// file", the path as the user is shown it, and why, in the words above
// (left out when there is nothing to say).
std::string cannot_save_text(const std::string& shown, const std::string& why);
// The same, why being the failed write's error number in words (nothing
// said for 0).
std::string cannot_save_text(const std::string& shown, int error);
// Its twin for a file that is there but cannot be opened (a folder on the
// way that may not be entered, a disk that does not answer): "Cannot open
// file", the path as the user is shown it, and why the file cannot be read,
// in the words above (nothing said for 0).
std::string cannot_open_text(const std::string& shown, int error);
// Why a file cannot be opened, from the system's error number, as File >
// Open says it: "File not found!" over the path as shown for a file that is
// not there (ENOENT, ENOTDIR), cannot_open_text otherwise.
std::string not_opened_text(const std::string& shown, int error);

// Why the file cannot be read, in the user's words ("No such file", "No
// permission to read it", "The file is empty", "It is a folder" ...), or ""
// when it is a regular file with bytes in it.
std::string unreadable_reason(const std::string& path);

// Reads a whole regular file into `bytes` through one descriptor: the file is
// opened without blocking (a FIFO or device put in its place never stalls
// the reader), checked to be a regular file on that descriptor, and read
// through it. A file that shrinks meanwhile gives what could be read; one
// that grows gives the size it had when opened. False, with the bytes
// emptied, for anything that is no regular file or cannot be read.
bool read_regular_file(const std::string& path, Buffer& bytes);

// The two halves of read_regular_file. open_regular_file opens the path
// without blocking and checks on that descriptor that it is a regular file;
// it returns the descriptor (the caller closes it) and its size, or -1 with
// errno set (EISDIR for a folder, ENODEV for anything else that is no
// regular file).
// pread_fully reads up to n bytes at the offset, retrying short reads; it
// returns the count read (less at the end of a file that shrank), or -1 on
// a read error.
int open_regular_file(const std::string& path, long long& size);
long long pread_fully(int fd, unsigned char* to, size_t n, long long at);

// A private, read-only mapping of a whole file. Empty files are not mapped.
// A file truncated by another process while mapped raises SIGBUS on read, so
// readers keep a mapping only as long as they need it.
class memory_mapped_file
{
public:
    memory_mapped_file();
    explicit memory_mapped_file(const std::string& path);
    ~memory_mapped_file();
    memory_mapped_file(const memory_mapped_file&) = delete;
    memory_mapped_file& operator=(const memory_mapped_file&) = delete;

    bool open(const std::string& path);
    void close();
    const unsigned char* data() const;
    size_t size() const;
    const std::string& path() const { return m_path; }
    std::span<const unsigned char> bytes() const { return {data(), size()}; }

    struct impl;

private:
    std::string m_path;
    std::unique_ptr<impl> m_impl;
};

// Writes the bytes to a temporary file in the target's folder, checks every
// write, flushes and syncs it, and renames it over the target. A target that
// is a symbolic link is resolved first, so the link stays; the old file's
// permission bits are kept. On any failure the old file is left as it was,
// the temporary file is removed, the result is false and errno tells why
// (file_error_text gives it in words).
bool write_file_atomically(std::span<const unsigned char> bytes, const std::string& path);

// The file a write to `path` replaces: the end of a chain of symbolic links
// (a relative link read from its own folder), which may not exist yet; the
// path itself when it is no link. Gives up on loops and returns the last
// name reached.
std::string link_target(const std::string& path);

// The whole file as it is, "" when it cannot be opened.
std::string file_to_string(const std::string& path);
// The file's lines, split at every line feed: a final line feed gives a final
// empty line, carriage returns stay, an empty or unreadable file gives none.
qv::vector<std::string> file_to_strings(const std::string& path);
// The file's text and bytes written through write_file_atomically.
bool string_to_file(std::string_view text, const std::string& path);
bool buffer_to_file(std::span<const unsigned char> bytes, const std::string& path);

namespace detail {
// Opens the path for reading; returns the stream and its size, or null.
FILE* open_for_read(const std::string& path, const char* mode, long long& size);
} // namespace detail

// Reads the whole file into the buffer. A file that cannot be opened gives
// false and leaves the buffer as it was.
template <class B>
bool file_to_buffer(const std::string& path, B& buffer)
{
    long long size = 0;
    FILE* f = detail::open_for_read(path, "rb", size);
    if (!f) return false;
    try {
        buffer.clear();
        buffer.resize(size);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    if (size > 0) std::fread(buffer.data(), 1, static_cast<size_t>(size), f);
    std::fclose(f);
    return true;
}

namespace detail {
bool check_file_header(const std::string& path, const std::vector<std::string_view>& patterns, size_t n);
}

} // namespace qv

// Every pattern occurs as one unbroken run somewhere in the first N bytes of
// the file. An empty list is true for any file that opens; a missing file
// is false.
template <size_t N>
bool CheckFileHeader(const std::string& path, const std::vector<std::string_view>& patterns)
{
    return qv::detail::check_file_header(path, patterns, N);
}
