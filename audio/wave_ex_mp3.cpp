// MPEG audio layer 1, 2 and 3 files through mpg123.
#include "audio/wave_ex.h"

#include "core/Paths.h"

#include <mpg123.h>

#include <algorithm>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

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
                Buffer bytes;
                // The stream's length (from its header, or estimated from the
                // file's size) sizes the buffer once; a length that is missing,
                // short or out of proportion to the file leaves the buffer to grow.
                struct stat st{};
                const unsigned long long bound =
                    ::fstat(fd, &st) == 0 ? static_cast<unsigned long long>(st.st_size) * 64 : 0;
                const off_t length = mpg123_length(handle);
                const unsigned long long declared =
                    length > 0 ? static_cast<unsigned long long>(length) * static_cast<unsigned>(channels) * 2 : 0;
                bytes.reserve(static_cast<long long>(std::max<unsigned long long>(std::min(declared, bound), 131072)));
                const size_t block = mpg123_outblock(handle);
                // Decoded straight into the buffer's tail. The call that reports
                // the end of the stream may still deliver its last samples; they
                // are kept.
                for (;;) {
                    const size_t at = bytes.size();
                    bytes.resize(static_cast<long long>(at + block));
                    size_t done = 0;
                    const int result = mpg123_read(handle, bytes.data() + at, block, &done);
                    const bool keep = result == MPG123_OK || result == MPG123_DONE;
                    bytes.resize(static_cast<long long>(at + (keep ? std::min(done, block) : 0)));
                    if (result != MPG123_OK)
                        break;
                }
                if (!bytes.empty()) {
                    AudioWave result;
                    result.bits = 16;
                    result.rate = static_cast<int>(rate);
                    result.channels = channels;
                    result.fromIntxx_LE(bytes);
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
