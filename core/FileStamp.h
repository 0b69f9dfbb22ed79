#pragma once
// What tells whether a file on disk is still the one seen before: the file
// (device and inode; a save that writes a new file beside the old one and
// renames it over it makes another one), its size and its modification time
// to the nanosecond. Taken through symbolic links. Two looks at a file that
// nobody wrote in between give equal stamps; a write, in place or by a new
// file, changes the stamp.
#include <cstdint>
#include <string>

struct FileStamp
{
    // False when the path could not be looked at (missing, no access).
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    // The stamp of the file at the path now (one stat).
    static FileStamp of(const std::string& path);

    bool operator==(const FileStamp&) const = default;
};
