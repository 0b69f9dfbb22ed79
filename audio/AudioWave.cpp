#include "audio/AudioWave.h"

#include "core/TextConversions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include <hwy/highway.h>

namespace {

namespace hn = hwy::HWY_NAMESPACE;

// 24-bit little-endian samples of one or two channels decoded eight frames at
// a time with byte shuffles (the compiler's baseline vector target). Each
// sample, placed above a zero byte, is w = v × 256 in a 32-bit lane; v / 256
// toward zero is the upper half of w + (w < 0 ? 0xFFFF : 0), the value the
// scalar decoder gives. Returns how many of the n frames from frame k0 it
// decoded, every load lying within the `size` bytes at `in` (the rest is the
// caller's).
#if HWY_TARGET != HWY_SCALAR && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
size_t decode24Blocks(const unsigned char* in, size_t size, int channels, size_t k0, size_t n, unsigned char* l,
                      unsigned char* r)
{
    if (channels != 1 && channels != 2)
        return 0;
    const hn::Full128<uint8_t> d8;
    const hn::Full128<int32_t> d32;
    const hn::Full128<int16_t> d16;
    const hn::Full128<uint32_t> du32;
    constexpr uint8_t Z = 0x80; // a zero byte
    // Four samples from 12 bytes into the lanes: in stream order for one
    // channel; left, left, right, right for two (frames f and f + 1).
    alignas(16) static constexpr uint8_t kMono[16] = {Z, 0, 1, 2, Z, 3, 4, 5, Z, 6, 7, 8, Z, 9, 10, 11};
    alignas(16) static constexpr uint8_t kStereo[16] = {Z, 0, 1, 2, Z, 6, 7, 8, Z, 3, 4, 5, Z, 9, 10, 11};
    const auto order = hn::Load(d8, channels == 1 ? kMono : kStereo);
    const auto bias = hn::Set(d32, 0xFFFF);
    auto four = [&](const unsigned char* p) {
        const auto w = hn::BitCast(d32, hn::TableLookupBytesOr0(hn::LoadU(d8, p), order));
        return hn::Add(w, hn::And(hn::ShiftRight<31>(w), bias));
    };
    // The upper halves of the lanes of a, then of b.
    auto upper = [&](hn::Vec<decltype(d32)> a, hn::Vec<decltype(d32)> b) {
        return hn::ConcatOdd(d16, hn::BitCast(d16, b), hn::BitCast(d16, a));
    };
    const size_t stride = 3 * static_cast<size_t>(channels);
    const size_t lastLoad = 8 * stride - 12; // offset of a group's last load
    size_t k = 0;
    for (; k + 8 <= n && (k0 + k) * stride + lastLoad + 16 <= size; k += 8) {
        const unsigned char* p = in + (k0 + k) * stride;
        auto* left = reinterpret_cast<int16_t*>(l + 2 * k);
        if (channels == 1) {
            hn::StoreU(upper(four(p), four(p + 12)), d16, left);
        } else {
            // Left 0 1, right 0 1, left 2 3, right 2 3 (as 32-bit pairs) and the same for frames 4 to 7.
            const auto a = hn::BitCast(du32, upper(four(p), four(p + 12)));
            const auto b = hn::BitCast(du32, upper(four(p + 24), four(p + 36)));
            hn::StoreU(hn::BitCast(d16, hn::ConcatEven(du32, b, a)), d16, left);
            hn::StoreU(hn::BitCast(d16, hn::ConcatOdd(du32, b, a)), d16, reinterpret_cast<int16_t*>(r + 2 * k));
        }
    }
    return k;
}

// Frames of two 16-bit channels split eight at a time; returns how many of
// the n frames at `in` it split (each load lies within them).
size_t split16Blocks(const unsigned char* in, size_t n, unsigned char* l, unsigned char* r)
{
    const hn::Full128<uint16_t> d16;
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        hn::Vec<decltype(d16)> a, b;
        hn::LoadInterleaved2(d16, reinterpret_cast<const uint16_t*>(in + 4 * k), a, b);
        hn::StoreU(a, d16, reinterpret_cast<uint16_t*>(l + 2 * k));
        hn::StoreU(b, d16, reinterpret_cast<uint16_t*>(r + 2 * k));
    }
    return k;
}
#else
size_t decode24Blocks(const unsigned char*, size_t, int, size_t, size_t, unsigned char*, unsigned char*)
{
    return 0;
}
size_t split16Blocks(const unsigned char*, size_t, unsigned char*, unsigned char*)
{
    return 0;
}
#endif

double floatFromBytes32(AudioWave::Bytes b, bool bigEndian)
{
    if (b.size() < 4) return 0.0;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned char byte = bigEndian ? b[size_t(i)] : b[size_t(3 - i)];
        u = (u << 8) | byte;
    }
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

double floatFromBytes64(AudioWave::Bytes b, bool bigEndian)
{
    if (b.size() < 8) return 0.0;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) {
        const unsigned char byte = bigEndian ? b[size_t(i)] : b[size_t(7 - i)];
        u = (u << 8) | byte;
    }
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// value * 32768 / 2^(W-1) of the W-bit two's-complement value u, W = 8 * n.
int scaleSigned(uint64_t u, int n)
{
    if (n < 1) return 0;
    const int W = 8 * n;
    int64_t v = static_cast<int64_t>(u);
    if (u >= (uint64_t(1) << (W - 1)))
        v -= int64_t(1) << W;
    return static_cast<int>(v * 32768 / (int64_t(1) << (W - 1)));
}

// Reads B-byte signed little-endian samples (B = 1 or 2) as doubles of full
// scale 1.0, so that a vector is filled in one pass by assign.
template <int B>
class SampleReader
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;

    explicit SampleReader(const unsigned char* p) : m_p(p) {}
    double operator*() const
    {
        int v;
        if constexpr (B == 1)
            v = static_cast<int8_t>(m_p[0]);
        else
            v = static_cast<int16_t>(uint16_t(m_p[0] | (m_p[1] << 8)));
        return v * (B == 1 ? 1.0 / 128.0 : 1.0 / 32768.0);
    }
    SampleReader& operator++()
    {
        m_p += B;
        return *this;
    }
    SampleReader operator++(int)
    {
        SampleReader was = *this;
        m_p += B;
        return was;
    }
    SampleReader& operator--()
    {
        m_p -= B;
        return *this;
    }
    SampleReader& operator+=(difference_type n)
    {
        m_p += n * B;
        return *this;
    }
    difference_type operator-(const SampleReader& other) const { return (m_p - other.m_p) / B; }
    bool operator==(const SampleReader& other) const { return m_p == other.m_p; }

private:
    const unsigned char* m_p;
};

// Encodes x (full scale +-1.0) as a B-byte value, truncated and clamped.
int encodeSample(double x, int B)
{
    const double full = B == 1 ? 128.0 : 32768.0;
    if (std::isnan(x)) return 0;
    const double v = std::clamp(x * full, -full, full - 1.0);
    return static_cast<int>(v);
}

} // namespace

// ---------------------------------------------------------------- sample decoders

int AudioWave::decodeALaw(unsigned char byte)
{
    const int a = byte ^ 0x55;
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return (a & 0x80) ? t : -t;
}

int AudioWave::decodeULaw(unsigned char byte)
{
    const int u = ~byte & 0xFF;
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return (u & 0x80) ? (0x84 - t) : (t - 0x84);
}

int AudioWave::decodeFloat(double x)
{
    if (std::isnan(x)) return 0;
    return static_cast<int>(std::clamp(x * 32768.0, -32768.0, 32767.0));
}

int AudioWave::decodeInt_LE(Bytes sample)
{
    const size_t n = std::min<size_t>(sample.size(), 4);
    const unsigned char* top = sample.data() + (sample.size() - n);
    uint64_t u = 0;
    for (size_t i = n; i-- > 0;)
        u = (u << 8) | top[i];
    return scaleSigned(u, int(n));
}

int AudioWave::decodeInt_BE(Bytes sample)
{
    const size_t n = std::min<size_t>(sample.size(), 4);
    uint64_t u = 0;
    for (size_t i = 0; i < n; ++i)
        u = (u << 8) | sample[i];
    return scaleSigned(u, int(n));
}

// ---------------------------------------------------------------- decoding operations

void AudioWave::finish16(int sourceChannels)
{
    bits = 16;
    channels = std::min(sourceChannels, 2);
}

void AudioWave::fromALaw(Bytes bytes)
{
    convert(bytes, [](Bytes s) { return decodeALaw(s[0]); });
}

void AudioWave::fromULaw(Bytes bytes)
{
    convert(bytes, [](Bytes s) { return decodeULaw(s[0]); });
}

void AudioWave::fromFloat32_LE(Bytes bytes)
{
    convert(bytes, [](Bytes s) { return decodeFloat(floatFromBytes32(s, false)); });
}

void AudioWave::fromFloat32_BE(Bytes bytes)
{
    convert(bytes, [](Bytes s) { return decodeFloat(floatFromBytes32(s, true)); });
}

void AudioWave::fromFloat64_LE(Bytes bytes)
{
    convert(bytes, [](Bytes s) { return decodeFloat(floatFromBytes64(s, false)); });
}

void AudioWave::fromFloat64_BE(Bytes bytes)
{
    convert(bytes, [](Bytes s) { return decodeFloat(floatFromBytes64(s, true)); });
}

void AudioWave::fromIntxx_LE(Bytes bytes)
{
    if (bits >= 16 && bits <= 23)
        copy16(bytes);
    else if (bits == 24)
        convertWide<3>(bytes);
    else if (bits == 32)
        convertWide<4>(bytes);
    else
        convert(bytes, [](Bytes s) { return decodeInt_LE(s); });
}

// decodeInt_LE of 3- and 4-byte samples: value × 32768 / 2^(8B − 1) truncated
// toward zero is the value divided by 2^(8B − 16), which always fits 16 bits.
template <int B>
void AudioWave::convertWide(Bytes bytes)
{
    const int C = channels;
    if (C < 1) {
        convert(bytes, [](Bytes s) { return decodeInt_LE(s); });
        return;
    }
    const size_t stride = size_t(B) * size_t(C);
    const size_t frames = bytes.size() / stride;
    const unsigned char* in = bytes.data();
    auto decode = [](const unsigned char* p) {
        uint32_t u = 0;
        for (int i = B - 1; i >= 0; --i)
            u = (u << 8) | p[i];
        int32_t v;
        if constexpr (B == 3)
            v = static_cast<int32_t>(u << 8) / 256; // sign-extended from 24 bits
        else
            v = static_cast<int32_t>(u);
        return static_cast<uint16_t>(static_cast<int16_t>(v / (1 << (8 * B - 16))));
    };
    fill16(static_cast<long long>(frames), C, [&](long long k0, long long n, unsigned char* l, unsigned char* r) {
        const unsigned char* at = in + size_t(k0) * stride;
        size_t k = 0;
        if constexpr (B == 3)
            k = decode24Blocks(in, bytes.size(), C, size_t(k0), size_t(n), l, r);
        for (; k < size_t(n); ++k) {
            const unsigned char* frame = at + k * stride;
            const uint16_t a = decode(frame);
            l[2 * k] = static_cast<unsigned char>(a & 0xFF);
            l[2 * k + 1] = static_cast<unsigned char>(a >> 8);
            if (r) {
                const uint16_t b = decode(frame + B);
                r[2 * k] = static_cast<unsigned char>(b & 0xFF);
                r[2 * k + 1] = static_cast<unsigned char>(b >> 8);
            }
        }
    });
    finish16(C);
}

void AudioWave::fromIntxx_BE(Bytes bytes)
{
    convert(bytes, [](Bytes s) { return decodeInt_BE(s); });
}

void AudioWave::fromInterleaved(Bytes bytes)
{
    copy16(bytes);
}

size_t AudioWave::appendInterleaved(Bytes data, int sourceChannels)
{
    const unsigned char* bytes = data.data();
    const size_t size = data.size();
    if (sourceChannels < 1)
        return 0;
    if (sourceChannels == 1) {
        const size_t whole = size & ~size_t(1);
        left.insert(left.end(), bytes, bytes + whole);
        return whole;
    }
    const size_t stride = 2 * static_cast<size_t>(sourceChannels);
    const size_t frames = size / stride;
    constexpr size_t kBlock = 2048;
    std::uint16_t l[kBlock];
    std::uint16_t r[kBlock];
    for (size_t k = 0; k < frames; k += kBlock) {
        const size_t n = std::min(kBlock, frames - k);
        const unsigned char* at = bytes + k * stride;
        if (std::endian::native == std::endian::little && sourceChannels == 2) {
            // One 32-bit word per frame: its low half is the left sample's
            // bytes, its high half the right one's.
            const size_t split = split16Blocks(at, n, reinterpret_cast<unsigned char*>(l),
                                               reinterpret_cast<unsigned char*>(r));
            for (size_t j = split; j < n; ++j) {
                std::uint32_t frame;
                std::memcpy(&frame, at + 4 * j, 4);
                l[j] = static_cast<std::uint16_t>(frame);
                r[j] = static_cast<std::uint16_t>(frame >> 16);
            }
        } else {
            for (size_t j = 0; j < n; ++j) {
                std::memcpy(l + j, at + j * stride, 2);
                std::memcpy(r + j, at + j * stride + 2, 2);
            }
        }
        const auto* lb = reinterpret_cast<const unsigned char*>(l);
        const auto* rb = reinterpret_cast<const unsigned char*>(r);
        left.insert(left.end(), lb, lb + 2 * n);
        right.insert(right.end(), rb, rb + 2 * n);
    }
    return frames * stride;
}

void AudioWave::splitStereo16At(Bytes data, size_t at)
{
    const size_t room = at < left.size() && at < right.size() ? std::min(left.size(), right.size()) - at : 0;
    const size_t frames = std::min(data.size() / 4, room / 2);
    const unsigned char* in = data.data();
    unsigned char* l = left.data() + at;
    unsigned char* r = right.data() + at;
    for (size_t k = split16Blocks(in, frames, l, r); k < frames; ++k) {
        std::memcpy(l + 2 * k, in + 4 * k, 2);
        std::memcpy(r + 2 * k, in + 4 * k + 2, 2);
    }
}

void AudioWave::copy16(Bytes bytes)
{
    const int C = channels;
    if (C < 1) {
        left.clear();
        right.clear();
        channels = 1;
        return;
    }
    if (C == 1) {
        // Whole 16-bit words only.
        left.assign(bytes.begin(), bytes.begin() + (bytes.size() & ~size_t(1)));
        right.clear();
        return;
    }
    const size_t stride = 2 * size_t(C);
    const size_t frames = bytes.size() / stride;
    const unsigned char* in = bytes.data();
    fill16(static_cast<long long>(frames), 2, [&](long long k0, long long n, unsigned char* l, unsigned char* r) {
        const unsigned char* at = in + size_t(k0) * stride;
        const size_t split = stride == 4 ? split16Blocks(at, size_t(n), l, r) : 0;
        for (size_t j = split; j < size_t(n); ++j) {
            std::memcpy(l + 2 * j, at + j * stride, 2);
            std::memcpy(r + 2 * j, at + j * stride + 2, 2);
        }
    });
    channels = 2;
}

void AudioWave::to16bit()
{
    if (bits >= 16 && bits <= 23)
        return;
    const Buffer interleaved = toInterleaved();
    fromIntxx_LE(interleaved);
}

Buffer AudioWave::toInterleaved() const
{
    if (channels < 2)
        return left;
    Buffer out;
    out.resize(static_cast<long long>(left.size() + right.size()));
    const size_t B = bits >= 8 ? size_t(bits / 8) : 0;
    if (B == 0)
        return out;
    const size_t common = std::min(left.size(), right.size());
    for (size_t pos = 0; pos + B <= common; pos += B) {
        std::memcpy(out.data() + 2 * pos, left.data() + pos, B);
        std::memcpy(out.data() + 2 * pos + B, right.data() + pos, B);
    }
    return out;
}

// ---------------------------------------------------------------- Wave conversions

void fromAudioWave(Wave& out, const AudioWave& in)
{
    // The samples held before go back first, whatever comes: a wave kept for
    // showing holds no storage of a longer one shown before it (a long
    // sample deleted or replaced by a short one), and a long one is decoded
    // into the memory the one before just gave back, not beside it.
    Wave::Samples().swap(out.left);
    Wave::Samples().swap(out.right);
    const int B = in.bits / 8;
    if (in.left.empty() || (B != 1 && B != 2))
        return;
    out.rate = in.rate;
    out.channels = in.channels;
    // Each channel is decoded straight into its new storage (no clearing
    // first); a second channel that is not used stays zeros.
    auto decode = [B](const Buffer& from, Wave::Samples& to) {
        const size_t n = from.size() / size_t(B);
        if (B == 1)
            to.assign(SampleReader<1>(from.data()), SampleReader<1>(from.data() + n));
        else
            to.assign(SampleReader<2>(from.data()), SampleReader<2>(from.data() + 2 * n));
    };
    decode(in.left, out.left);
    if (in.channels > 1)
        decode(in.right, out.right);
    else
        out.right.assign(in.right.size() / size_t(B), 0.0);
}

void toAudioWave(AudioWave& out, const Wave& in)
{
    const int B = out.bits / 8;
    if (in.left.empty() || (B != 1 && B != 2)) {
        out.left.clear();
        out.right.clear();
        return;
    }
    const double rate = std::isnan(in.rate) ? 0.0 : std::clamp(in.rate, 0.0, double(std::numeric_limits<int>::max()));
    out.rate = static_cast<int>(rate);
    out.channels = in.channels;
    out.left.clear();
    out.right.clear();
    out.left.resize(static_cast<long long>(in.left.size()) * B);
    out.right.resize(static_cast<long long>(in.right.size()) * B);
    auto encode = [B](const Wave::Samples& from, Buffer& to) {
        for (size_t i = 0; i < from.size(); ++i) {
            const int v = encodeSample(from[i], B);
            to[size_t(B) * i] = static_cast<unsigned char>(v & 0xFF);
            if (B == 2)
                to[2 * i + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
        }
    };
    encode(in.left, out.left);
    if (in.channels >= 2)
        encode(in.right, out.right);
}

std::string withChannelsLeftOut(std::string loss, long long fileChannels)
{
    if (fileChannels <= 2)
        return loss;
    const long long dropped = fileChannels - 2;
    if (!loss.empty())
        loss += "; ";
    return loss + PrintIntWithCommas(dropped) + " of " + PrintIntWithCommas(fileChannels) + " channels " +
           (dropped == 1 ? "was" : "were") + " left out";
}
