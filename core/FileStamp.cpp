/*
 * Fills a stamp from one stat call; an empty path or a failed stat gives the default stamp, so two
 * such results compare equal.
 */
#include "core/FileStamp.h"

#include <sys/stat.h>

FileStamp FileStamp::of(const std::string& path)
{
    FileStamp stamp;
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.size = uint64_t(st.st_size);
    stamp.modifiedSeconds = int64_t(st.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = int64_t(st.st_mtim.tv_nsec);
    return stamp;
}
