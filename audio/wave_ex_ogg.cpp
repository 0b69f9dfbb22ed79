// Ogg Vorbis files through libvorbisfile.
#include "audio/wave_ex.h"

#include "core/FileAccess.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

bool wave_ex_read_ogg(const std::string& path, AudioWave& audio)
{
    if (!CheckFileHeader<8192>(path, {"OggS"}))
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    OggVorbis_File vf;
    if (ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_NOCLOSE) < 0) {
        std::fclose(file);
        return false;
    }
    bool ok = false;
    const vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (info && info->channels >= 1 && total > 0) {
        const int channels = info->channels;
        const long rate = info->rate;
        try {
            AudioWave result;
            result.bits = 16;
            result.rate = static_cast<int>(rate);
            result.channels = std::min(channels, 2);
            // The declared length bounds the reservation, and so does what a
            // file of this size can plausibly hold; the channels grow beyond.
            // Each block is split into the channels while it is in the cache;
            // a frame cut by the block's end waits at the front of the next.
            struct stat st{};
            const unsigned long long bound =
                ::fstat(fileno(file), &st) == 0 ? static_cast<unsigned long long>(st.st_size) * 32 : 0;
            const unsigned long long declared = static_cast<unsigned long long>(total) * 2;
            const auto perChannel =
                static_cast<long long>(std::min(declared, bound / static_cast<unsigned long long>(channels)));
            result.left.reserve(perChannel);
            if (channels >= 2)
                result.right.reserve(perChannel);
            constexpr size_t kBlock = 4096;
            unsigned char pending[kBlock + 2 * 255 * 2];
            size_t carried = 0;
            bool decoded = false;
            int section = 0;
            for (;;) {
                const long n =
                    ov_read(&vf, reinterpret_cast<char*>(pending + carried), int(kBlock), 0, 2, 1, &section);
                if (n <= 0)
                    break;
                decoded = true;
                const size_t have = carried + static_cast<size_t>(n);
                const size_t used = result.appendInterleaved(AudioWave::Bytes(pending, have), channels);
                carried = have - used;
                std::memmove(pending, pending + used, carried);
            }
            if (decoded) {
                audio = std::move(result);
                ok = true;
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    ov_clear(&vf);
    std::fclose(file);
    return ok;
}
