#include "core/Compress.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr int kLevel = 3;

// The scramble keeps the packed text resources from reading as plain text;
// it hides nothing. Any constant works (the build sets it, the resource
// packer links this file), as long as packing and reading agree.
#ifndef FERROWIN_SCRAMBLE_KEY
#define FERROWIN_SCRAMBLE_KEY 0x5A, 0xC3, 0x17, 0x9E, 0x01, 0x6B, 0xF2, 0x00
#endif
constexpr std::array<unsigned char, 8> kScrambleKey = {FERROWIN_SCRAMBLE_KEY};

// Byte i is XORed with key byte i mod 8, a key byte below 2 counting as 1 so
// that no byte passes unchanged. The XOR is its own inverse.
constexpr std::array<unsigned char, 8> kEffectiveKey = [] {
    std::array<unsigned char, 8> k{};
    for (size_t i = 0; i < k.size(); ++i)
        k[i] = kScrambleKey[i] < 2 ? 1 : kScrambleKey[i];
    return k;
}();

void scramble(unsigned char* data, size_t size)
{
    uint64_t word;
    uint64_t key;
    std::memcpy(&key, kEffectiveKey.data(), sizeof key); // same byte order as the data
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::memcpy(&word, data + i, 8);
        word ^= key;
        std::memcpy(data + i, &word, 8);
    }
    for (; i < size; ++i)
        data[i] ^= kEffectiveKey[i % 8];
}

// The most bytes a frame of this many compressed bytes could decode to: every
// block needs at least a block header and yields at most one full block.
unsigned long long expansionLimit(size_t srcSize)
{
    const unsigned long long blocks = srcSize / 3 + 1;
    return blocks * ZSTD_BLOCKSIZE_MAX;
}

struct DStreamDeleter
{
    void operator()(ZSTD_DStream* s) const { ZSTD_freeDStream(s); }
};

// Decodes a frame whose header records no size: the output grows only as
// decoded bytes arrive, up to `bound`.
template <class Out>
bool decodeStream(std::span<const unsigned char> frame, unsigned long long bound, Out& out)
{
    std::unique_ptr<ZSTD_DStream, DStreamDeleter> stream(ZSTD_createDStream());
    if (!stream || ZSTD_isError(ZSTD_initDStream(stream.get())))
        return false;
    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    const size_t chunk = ZSTD_DStreamOutSize();
    size_t produced = 0;
    for (;;) {
        if (out.size() - produced < chunk) {
            const unsigned long long want = (unsigned long long)out.size() + chunk;
            if (want > bound + chunk)
                return false;
            out.resize(static_cast<size_t>(want));
        }
        ZSTD_outBuffer o{out.data() + produced, out.size() - produced, 0};
        const size_t ret = ZSTD_decompressStream(stream.get(), &o, &in);
        if (ZSTD_isError(ret))
            return false;
        produced += o.pos;
        if (produced > bound)
            return false;
        if (ret == 0)
            break; // frame complete
        if (in.pos == in.size && o.pos < o.size)
            return false; // input ended inside the frame
    }
    out.resize(produced);
    return true;
}

// Decodes one frame into `out` (resized to fit). False on any failure.
template <class Out>
bool decodeFrame(std::span<const unsigned char> frame, Out& out)
{
    out.clear();
    if (frame.empty())
        return false;
    const unsigned long long bound = ZSTD_decompressBound(frame.data(), frame.size());
    if (bound == ZSTD_CONTENTSIZE_ERROR)
        return false;
    const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (size == ZSTD_CONTENTSIZE_ERROR)
        return false;
    if (size == ZSTD_CONTENTSIZE_UNKNOWN)
        return decodeStream(frame, bound, out);
    if (size > bound || size > expansionLimit(frame.size()) || size > out.max_size())
        return false;
    if (size == 0) {
        // Still insist on a well-formed frame.
        const size_t ret = ZSTD_decompress(nullptr, 0, frame.data(), frame.size());
        return !ZSTD_isError(ret) && ret == 0;
    }
    out.resize(static_cast<size_t>(size));
    const size_t ret = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
    if (ZSTD_isError(ret) || ret != size) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace

Buffer Compress(std::span<const unsigned char> bytes)
{
    Buffer out;
    out.resize(static_cast<long long>(ZSTD_compressBound(bytes.size())));
    const size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), kLevel);
    if (ZSTD_isError(n)) {
        out.clear();
        return out;
    }
    out.resize(static_cast<long long>(n));
    return out;
}

Buffer Decompress(std::span<const unsigned char> frame)
{
    Buffer out;
    if (!decodeFrame(frame, out))
        out.clear();
    return out;
}

Buffer StringCompress(std::string_view text)
{
    auto out = Compress({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    scramble(out.data(), out.size());
    return out;
}

std::string StringDecompress(std::span<const unsigned char> frame)
{
    thread_local Buffer scratch;
    scratch.assign(frame.begin(), frame.end());
    scramble(scratch.data(), scratch.size());
    std::string text;
    if (!decodeFrame(std::span<const unsigned char>(scratch.data(), scratch.size()), text))
        text.clear();
    return text;
}
