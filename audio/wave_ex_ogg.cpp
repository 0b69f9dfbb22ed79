// Ogg Vorbis files through libvorbisfile.
#include "audio/wave_ex.h"

#include "core/FileAccess.h"
#include "core/TextConversions.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__x86_64__)
// The 16-bit samples ov_read packs from the decoder's floats, here written
// straight into one channel: on x86-64 the library rounds x × 32768 with the
// processor's conversion (nearest, ties to even; too large or not a number
// gives the lowest integer) and then clamps, which the same conversion and a
// saturating pack reproduce for every input.
void appendChannel16(Buffer& to, const float* from, size_t n)
{
    constexpr size_t kBlock = 2048;
    alignas(16) int16_t block[kBlock];
    const __m128 scale = _mm_set1_ps(32768.f);
    for (size_t k = 0; k < n; k += kBlock) {
        const size_t m = std::min(kBlock, n - k);
        const float* src = from + k;
        size_t j = 0;
        for (; j + 8 <= m; j += 8) {
            const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(src + j), scale));
            const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(src + j + 4), scale));
            _mm_store_si128(reinterpret_cast<__m128i*>(block + j), _mm_packs_epi32(a, b));
        }
        for (; j < m; ++j) {
            const int v = _mm_cvtss_si32(_mm_set_ss(src[j] * 32768.f));
            block[j] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(block);
        to.insert(to.end(), bytes, bytes + 2 * m);
    }
}
#endif

} // namespace

bool wave_ex_read_ogg(const std::string& path, AudioWave& audio, std::string* status)
{
    std::string why;
    if (status)
        status->clear();
    if (wave_ex_signature(path) != "OggS")
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    OggVorbis_File vf;
    if (const int opened = ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_NOCLOSE); opened < 0) {
        std::fclose(file);
        // Another codec in the Ogg container (Opus, FLAC, Speex) has no
        // Vorbis identification header at its start.
        const bool vorbis = opened != OV_ENOTVORBIS || CheckFileHeader<8192>(path, {"\x01vorbis"});
        if (status)
            *status = vorbis ? "The file is damaged: its Vorbis stream cannot be read"
                             : "This Ogg file holds no Vorbis audio";
        return false;
    }
    bool ok = false;
    const vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    why = "The file holds no audio that could be read";
    if (info && info->channels >= 1 && total > 0) {
        why = "The file is damaged: no audio could be decoded";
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
            std::vector<unsigned char> pending(kBlock + 2 * 255 * 2);
            size_t carried = 0;
            bool decoded = false;
            int section = 0;
            for (;;) {
#if defined(__x86_64__)
                // The decoder's floats go straight into the channels while
                // the stream keeps the first link's channel count (every
                // file but a chain of differing links), instead of being
                // interleaved by ov_read and split again.
                if (carried == 0) {
                    float** pcm = nullptr;
                    const long n = ov_read_float(&vf, &pcm, int(kBlock), &section);
                    if (n <= 0)
                        break;
                    decoded = true;
                    const vorbis_info* now = ov_info(&vf, -1);
                    const int linkChannels = now ? now->channels : 0;
                    if (linkChannels == channels) {
                        appendChannel16(result.left, pcm[0], size_t(n));
                        if (channels >= 2)
                            appendChannel16(result.right, pcm[1], size_t(n));
                        continue;
                    }
                    // Another channel count: packed as ov_read packs it.
                    const size_t bytes = size_t(n) * size_t(linkChannels) * 2;
                    if (pending.size() < bytes)
                        pending.resize(bytes);
                    for (int c = 0; c < linkChannels; ++c)
                        for (long j = 0; j < n; ++j) {
                            const int v = std::clamp(_mm_cvtss_si32(_mm_set_ss(pcm[c][j] * 32768.f)), -32768, 32767);
                            const auto u = static_cast<uint16_t>(v);
                            unsigned char* at = pending.data() + (size_t(j) * size_t(linkChannels) + size_t(c)) * 2;
                            at[0] = static_cast<unsigned char>(u & 0xFF);
                            at[1] = static_cast<unsigned char>(u >> 8);
                        }
                    const size_t used = result.appendInterleaved(AudioWave::Bytes(pending.data(), bytes), channels);
                    carried = bytes - used;
                    std::memmove(pending.data(), pending.data() + used, carried);
                    continue;
                }
#endif
                if (pending.size() < carried + kBlock)
                    pending.resize(carried + kBlock);
                const long n = ov_read(&vf, reinterpret_cast<char*>(pending.data() + carried), int(kBlock), 0, 2,
                                       1, &section);
                if (n <= 0)
                    break;
                decoded = true;
                const size_t have = carried + static_cast<size_t>(n);
                const size_t used = result.appendInterleaved(AudioWave::Bytes(pending.data(), have), channels);
                carried = have - used;
                std::memmove(pending.data(), pending.data() + used, carried);
            }
            if (decoded) {
                const long long frames = static_cast<long long>(result.left.size() / 2);
                // The read ends at the first error in the stream.
                why.clear();
                if (frames < total)
                    why = PrintPartRead("The file is damaged or cut short", frames, total, "frame");
                why = withChannelsLeftOut(std::move(why), channels);
                audio = std::move(result);
                ok = true;
            }
        } catch (const std::bad_alloc&) {
            ok = false;
            why = "Out of memory";
        }
    }
    ov_clear(&vf);
    std::fclose(file);
    if (status)
        *status = std::move(why);
    return ok;
}
