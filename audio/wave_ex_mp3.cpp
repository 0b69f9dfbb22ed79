// MPEG audio layer 1, 2 and 3 files through mpg123.
#include "audio/wave_ex.h"

#include "core/Paths.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool wave_ex_read_mp3(const std::string& path, AudioWave& audio)
{
    if (!MatchesExtensions(path, {"mp3", "mp2", "mp1"}))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) {
        ::close(fd);
        return false;
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);

    bool ok = false;
    if (mpg123_open_fd(handle, fd) == MPG123_OK) {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK &&
            encoding == MPG123_ENC_SIGNED_16 && channels >= 1) {
            mpg123_format_none(handle);
            mpg123_format(handle, rate, channels, encoding);
            try {
                AudioWave result;
                result.bits = 16;
                result.rate = static_cast<int>(rate);
                result.channels = std::min(channels, 2);
                // The stream's length (from its header, or estimated from the
                // file's size) sizes the channels once; a length that is
                // missing, short or out of proportion to the file leaves them
                // to grow.
                struct stat st{};
                const unsigned long long bound =
                    ::fstat(fd, &st) == 0 ? static_cast<unsigned long long>(st.st_size) * 64 : 0;
                const off_t length = mpg123_length(handle);
                const unsigned long long declared = length > 0 ? static_cast<unsigned long long>(length) * 2 : 0;
                const auto perChannel = static_cast<long long>(
                    std::max<unsigned long long>(std::min(declared, bound / static_cast<unsigned>(channels)), 65536));
                result.left.reserve(perChannel);
                if (channels >= 2)
                    result.right.reserve(perChannel);
                // Each block is split into the channels while it is in the
                // cache; a frame cut by the block's end waits at the front of
                // the next. The call that reports the end of the stream may
                // still deliver its last samples; they are kept.
                const size_t block = mpg123_outblock(handle);
                const size_t stride = 2 * static_cast<size_t>(channels);
                std::vector<unsigned char> pending(block + stride);
                size_t carried = 0;
                bool decoded = false;
                for (;;) {
                    size_t done = 0;
                    const int status = mpg123_read(handle, pending.data() + carried, block, &done);
                    const bool keep = status == MPG123_OK || status == MPG123_DONE;
                    const size_t have = carried + (keep ? std::min(done, block) : 0);
                    decoded = decoded || have > 0;
                    const size_t used = result.appendInterleaved(AudioWave::Bytes(pending.data(), have), channels);
                    carried = have - used;
                    std::memmove(pending.data(), pending.data() + used, carried);
                    if (status != MPG123_OK)
                        break;
                }
                if (decoded) {
                    audio = std::move(result);
                    ok = true;
                }
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    ::close(fd);
    return ok;
}
