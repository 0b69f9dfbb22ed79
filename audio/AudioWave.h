#pragma once
// AudioWave: audio as files and keybanks store it - little-endian signed
// integer samples, one byte buffer per channel, at most two channels. Wave:
// the same audio decoded to doubles for editing and playback.
//
// The decoding operations take the interleaved sample bytes of a file and
// read `channels` and `bits`, already set on the object, as the description of
// those bytes. They leave 16-bit data (the copy paths for 16- to 23-bit
// little-endian data keep `bits`) and at most two channels; channels beyond
// the second are dropped, and only whole frames are converted. A width of zero
// bytes or no channel decodes to no data.
#include "core/AlignedAllocator.h"
#include "core/BufferT.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class AudioWave
{
public:
    using Bytes = std::span<const unsigned char>;

    int rate = 44100;
    int channels = 1;
    int bits = 16;
    Buffer left;   // channel 0 (mono: the only channel)
    Buffer right;  // channel 1; empty for mono

    // Bytes per sample of the current width.
    int bytesPerSample() const { return bits / 8; }

    // The room a reader of a long file reserves past each channel's audio:
    // silence that a keybank puts before its audio to align its end (at
    // most 15 frames of 32-bit samples) then moves within the buffer instead
    // of into a new one, which would be as much memory again.
    static constexpr long long kSpare = 64;

    // ---- Decoders (each leaves 16-bit data) --------------------------------
    void fromALaw(Bytes bytes);
    void fromULaw(Bytes bytes);
    void fromFloat32_LE(Bytes bytes);
    void fromFloat32_BE(Bytes bytes);
    void fromFloat64_LE(Bytes bytes);
    void fromFloat64_BE(Bytes bytes);
    // Two's-complement integers of bits / 8 bytes. 16- to 23-bit
    // little-endian data is copied, not converted.
    void fromIntxx_LE(Bytes bytes);
    void fromIntxx_BE(Bytes bytes);
    // 16-bit little-endian words, split into channels without conversion.
    void fromInterleaved(Bytes bytes);
    // Appends the whole frames at the front of `data` (16-bit little-endian
    // words of `sourceChannels` interleaved channels) to the channels, the
    // first two channels kept, and returns how many bytes they took: a
    // stream appended block by block ends as fromInterleaved of all of it
    // (channels and bits are left to the caller).
    size_t appendInterleaved(Bytes data, int sourceChannels);
    // Writes the whole frames of `data` (16-bit little-endian words of two
    // interleaved channels) into the channels from byte `at` on, as far as
    // both channels already reach. Calls on parts of the channels that do not
    // overlap may run at once on several threads.
    void splitStereo16At(Bytes data, size_t at);

    // The common engine: `decoder` receives the bits / 8 bytes of one sample
    // and returns its 16-bit value, which is clamped to [-32768, 32767].
    template <class Decoder>
    void convert(Bytes bytes, Decoder&& decoder);

    // Re-encodes the data as 16-bit (nothing for 16 to 23 bits).
    void to16bit();
    // The channels interleaved, as in a WAV "data" chunk.
    Buffer toInterleaved() const;

    // ---- Sample decoders, one sample each ---------------------------------
    static int decodeALaw(unsigned char byte);
    static int decodeULaw(unsigned char byte);
    // x * 32768 truncated toward zero, clamped; not-a-number gives 0.
    static int decodeFloat(double x);
    // Two's-complement integer of the given bytes; integers wider than four
    // bytes are read from their four most significant bytes.
    static int decodeInt_LE(Bytes sample);
    static int decodeInt_BE(Bytes sample);

private:
    // Makes the channels `frames` frames of 16-bit data, which
    // write(k, n, l, r) produces n frames at a time from frame k on into the
    // blocks l and r (r null for one channel). The blocks stay in the cache
    // and are appended to the reserved channels, so the channels' memory is
    // written once instead of being cleared before the decoder overwrites it.
    template <class Writer>
    void fill16(long long frames, int sourceChannels, Writer&& write);
    void finish16(int sourceChannels);
    void copy16(Bytes bytes);
    // fromIntxx_LE of 3- or 4-byte samples (the same values as convert).
    template <int B>
    void convertWide(Bytes bytes);
};

class Wave
{
public:
    using Samples = std::vector<double, qv::aligned_allocator<double>>;

    double rate = 44100.0;
    int channels = 1;
    Samples left;
    Samples right;  // used only when channels is 2

    // The frames that can be read: for two channels, those both hold (none
    // when the right one is empty); at most the largest int.
    int frameCount() const
    {
        size_t n = left.size();
        if (channels >= 2)
            n = std::min(n, right.size());
        return static_cast<int>(std::min<size_t>(n, 0x7FFFFFFF));
    }
};

// Decodes 8- or 16-bit data to doubles (full scale -1.0 to just below 1.0);
// any other width empties out's channels and leaves its rate and channels.
// The storage out held before is freed first: out keeps no more than the new
// audio takes.
void fromAudioWave(Wave& out, const AudioWave& in);
// Encodes doubles at the width already set in out (8 or 16 bits), truncating
// and clamping; any other width, or no input, empties out's channels.
void toAudioWave(AudioWave& out, const Wave& in);

// What a reader that keeps the first two of a file's `fileChannels` channels
// says of the others ("4 of 6 channels were left out"), after what else it
// left out of the file (`loss`, "" for nothing): `loss` itself for a file of
// one or two channels.
std::string withChannelsLeftOut(std::string loss, long long fileChannels);

// ---------------------------------------------------------------------------

template <class Decoder>
void AudioWave::convert(Bytes bytes, Decoder&& decoder)
{
    const int B = bits / 8;
    const int C = channels;
    if (B < 1 || C < 1) {
        left.clear();
        right.clear();
        channels = std::clamp(C, 1, 2);
        bits = 16;
        return;
    }
    const long long stride = static_cast<long long>(B) * C;
    const long long frames = static_cast<long long>(bytes.size()) / stride;
    auto store = [](unsigned char* to, int v) {
        v = std::clamp(v, -32768, 32767);
        to[0] = static_cast<unsigned char>(v & 0xFF);
        to[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    const unsigned char* in = bytes.data();
    fill16(frames, C, [&](long long k0, long long n, unsigned char* l, unsigned char* r) {
        for (long long k = 0; k < n; ++k) {
            const unsigned char* frame = in + (k0 + k) * stride;
            store(l + 2 * k, decoder(Bytes(frame, static_cast<size_t>(B))));
            if (r)
                store(r + 2 * k, decoder(Bytes(frame + B, static_cast<size_t>(B))));
        }
    });
    finish16(C);
}

template <class Writer>
void AudioWave::fill16(long long frames, int sourceChannels, Writer&& write)
{
    left.clear();
    right.clear();
    const bool two = sourceChannels >= 2;
    left.reserve(2 * frames);
    if (two)
        right.reserve(2 * frames);
    constexpr long long kBlock = 4096; // frames: two 8 KiB blocks
    unsigned char l[2 * kBlock];
    unsigned char r[2 * kBlock];
    for (long long k = 0; k < frames; k += kBlock) {
        const long long n = std::min(kBlock, frames - k);
        write(k, n, l, two ? r : nullptr);
        left.insert(left.end(), l, l + 2 * n);
        if (two)
            right.insert(right.end(), r, r + 2 * n);
    }
}
