// Ogg Vorbis files through libvorbisfile.
#include "audio/wave_ex.h"

#include "core/FileAccess.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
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
            Buffer bytes;
            // The declared length bounds the reservation, and so does what a
            // file of this size can plausibly hold; the buffer grows beyond.
            struct stat st{};
            const unsigned long long bound =
                ::fstat(fileno(file), &st) == 0 ? static_cast<unsigned long long>(st.st_size) * 32 : 0;
            const unsigned long long declared =
                static_cast<unsigned long long>(total) * static_cast<unsigned long long>(channels) * 2;
            bytes.reserve(static_cast<size_t>(std::min(declared, bound)));
            char block[4096];
            int section = 0;
            for (;;) {
                const long n = ov_read(&vf, block, sizeof block, 0, 2, 1, &section);
                if (n <= 0)
                    break;
                bytes.insert(bytes.end(), block, block + n);
            }
            if (!bytes.empty()) {
                AudioWave result;
                result.bits = 16;
                result.rate = static_cast<int>(rate);
                result.channels = channels;
                result.fromInterleaved(bytes);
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
