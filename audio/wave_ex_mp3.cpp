// MPEG audio layer 1, 2 and 3 files through mpg123.
#include "audio/wave_ex.h"

#include "core/Paths.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The decoder's reads served from one block of the file: it asks for a
// frame's header and then its body, a few hundred bytes at a time, and a
// system call for each costs more than decoding the frame. The decoder sees
// the bytes and positions a plain descriptor would give it.
class BlockReader
{
public:
    explicit BlockReader(int fd) : m_fd(fd), m_block(new (std::nothrow) unsigned char[kBlock]) {}

    static mpg123_ssize_t read(void* self, void* to, size_t n)
    {
        return static_cast<BlockReader*>(self)->readAt(static_cast<unsigned char*>(to), n);
    }

    static off_t seek(void* self, off_t offset, int whence)
    {
        auto& r = *static_cast<BlockReader*>(self);
        off_t base = 0;
        if (whence == SEEK_CUR) {
            base = r.m_pos;
        } else if (whence == SEEK_END) {
            struct stat st{};
            if (::fstat(r.m_fd, &st) != 0)
                return -1;
            base = st.st_size;
        } else if (whence != SEEK_SET) {
            return -1;
        }
        if ((offset < 0 && base + offset < 0) || (offset > 0 && base > std::numeric_limits<off_t>::max() - offset))
            return -1;
        r.m_pos = base + offset;
        return r.m_pos;
    }

private:
    static constexpr size_t kBlock = 64u << 10;

    mpg123_ssize_t readAt(unsigned char* to, size_t n)
    {
        if (!m_block)
            return -1;
        n = std::min<size_t>(n, static_cast<size_t>(std::numeric_limits<mpg123_ssize_t>::max()));
        size_t done = 0;
        while (done < n) {
            if (m_pos >= m_start && m_pos < m_start + static_cast<off_t>(m_fill)) {
                const size_t at = static_cast<size_t>(m_pos - m_start);
                const size_t k = std::min(n - done, m_fill - at);
                std::memcpy(to + done, m_block.get() + at, k);
                done += k;
                m_pos += static_cast<off_t>(k);
                continue;
            }
            ssize_t got;
            do
                got = ::pread(m_fd, m_block.get(), kBlock, m_pos);
            while (got < 0 && errno == EINTR);
            if (got < 0)
                return done > 0 ? static_cast<mpg123_ssize_t>(done) : -1;
            if (got == 0)
                break; // end of the file
            m_start = m_pos;
            m_fill = static_cast<size_t>(got);
        }
        return static_cast<mpg123_ssize_t>(done);
    }

    int m_fd;
    std::unique_ptr<unsigned char[]> m_block;
    off_t m_pos = 0;   // the stream's position
    off_t m_start = 0; // the file offset of the block's first byte
    size_t m_fill = 0; // bytes of the file in the block
};

} // namespace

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
    BlockReader reader(fd);
    if (mpg123_replace_reader_handle(handle, BlockReader::read, BlockReader::seek, nullptr) == MPG123_OK &&
        mpg123_open_handle(handle, &reader) == MPG123_OK) {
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
