/*
 * Checks the decoding of raw sample bytes into 16-bit channel buffers, the conversion of those
 * buffers to and from doubles, and the defaults of a key bank. A test describes the input through
 * the wave's channel count and bit width, runs a decoder, and reads the resulting little-endian
 * bytes back as integers. Decoding rewrites that description, since at most two channels are kept
 * and wider or narrower samples become 16-bit. The first tests compare with values worked out by
 * hand; the later ones compare the bulk decoders with the per-sample decoder over generated data,
 * whose fixed seeds make a failure repeatable.
 */
#include "audio/AudioWave.h"
#include "audio/Keybank.h"
#include "tests/audio/AudioFixtures.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

// Makes a wave with a format but no samples. The decoders read the layout of their input from
// these fields and then change them to describe the result, so each decode in these tests starts
// from a new wave.
AudioWave waveOf(int channels, int bits)
{
    AudioWave w;
    w.channels = channels;
    w.bits = bits;
    return w;
}

std::vector<uint8_t> floatBytes32(std::initializer_list<float> values, bool bigEndian)
{
    Bytes b;
    for (float f : values) {
        uint32_t u;
        // Copying the bytes takes the float's bit pattern without breaking the aliasing rules; the
        // builder then writes it in the requested order, whatever the host's own byte order is.
        std::memcpy(&u, &f, 4);
        bigEndian ? b.be32(u) : b.le32(u);
    }
    return b.data();
}

std::vector<uint8_t> floatBytes64(std::initializer_list<double> values, bool bigEndian)
{
    Bytes b;
    for (double d : values) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        bigEndian ? b.be(u, 8) : b.le(u, 8);
    }
    return b.data();
}

} // namespace

TEST(AudioWave, Defaults)
{
    AudioWave w;
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_TRUE(w.left.empty());
    EXPECT_TRUE(w.right.empty());
}

TEST(AudioWave, G711Tables)
{
    // A-law has no code for zero: 0xD5 and 0x55 differ only in the sign bit and give the smallest
    // steps, 8 and -8. In both laws a set top bit means a positive value.
    struct Case { unsigned char byte; int alaw; };
    for (auto [byte, value] : {Case{0xD5, 8}, Case{0x55, -8}, Case{0xAA, 32256}})
        EXPECT_EQ(AudioWave::decodeALaw(byte), value) << int(byte);
    // Mu-law has two codes for zero, 0xFF and 0x7F, and its largest magnitude is 32124.
    struct UCase { unsigned char byte; int ulaw; };
    for (auto [byte, value] : {UCase{0xFF, 0}, UCase{0x7F, 0}, UCase{0x00, -32124}, UCase{0x80, 32124}})
        EXPECT_EQ(AudioWave::decodeULaw(byte), value) << int(byte);

    AudioWave a = waveOf(1, 8);
    a.fromALaw(std::vector<uint8_t>{0xD5, 0x55, 0xAA});
    EXPECT_EQ(samples16(a.left), (std::vector<int>{8, -8, 32256}));
    // Each input byte grows into a two-byte sample, so the width moves from 8 to 16.
    EXPECT_EQ(a.bits, 16);
    AudioWave u = waveOf(1, 8);
    u.fromULaw(std::vector<uint8_t>{0xFF, 0x7F, 0x00, 0x80});
    EXPECT_EQ(samples16(u.left), (std::vector<int>{0, 0, -32124, 32124}));
}

TEST(AudioWave, FloatsInBothByteOrders)
{
    // Samples are scaled by 32768 and limited: 1.0 would be 32768, which doesn't fit, and becomes
    // 32767, while -1.0 fits exactly as -32768. 0.5 gives 16384, and the out-of-range 7.5 and -100
    // end at the limits.
    const std::vector<int> expected{32767, -32768, 16384, 0, 32767, -32768};
    for (bool big : {false, true}) {
        AudioWave f32 = waveOf(1, 32);
        const auto b32 = floatBytes32({1.0f, -1.0f, 0.5f, 0.0f, 7.5f, -100.0f}, big);
        big ? f32.fromFloat32_BE(b32) : f32.fromFloat32_LE(b32);
        EXPECT_EQ(samples16(f32.left), expected) << big;

        AudioWave f64 = waveOf(1, 64);
        const auto b64 = floatBytes64({1.0, -1.0, 0.5, 0.0, 7.5, -100.0}, big);
        big ? f64.fromFloat64_BE(b64) : f64.fromFloat64_LE(b64);
        EXPECT_EQ(samples16(f64.left), expected) << big;
        EXPECT_EQ(f64.bits, 16);
    }
    // Not a number decodes to silence rather than to an undefined value.
    AudioWave nan = waveOf(1, 32);
    nan.fromFloat32_LE(floatBytes32({std::nanf("")}, false));
    EXPECT_EQ(samples16(nan.left), (std::vector<int>{0}));
}

TEST(AudioWave, IntegerWidths)
{
    AudioWave w24 = waveOf(1, 24);
    // The samples are 0x7FFFFF, 0x800000 and -1. Dividing by 256 gives 32767.99, -32768 and
    // -0.004, and the fraction is cut off. An arithmetic right shift would round down and turn the
    // last one into -1.
    w24.fromIntxx_LE(std::vector<uint8_t>{0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(samples16(w24.left), (std::vector<int>{32767, -32768, 0})); // -1/256 truncates toward zero

    AudioWave b24 = waveOf(1, 24);
    b24.fromIntxx_BE(std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00});
    EXPECT_EQ(samples16(b24.left), (std::vector<int>{32767, -32768}));

    AudioWave w8 = waveOf(1, 8);
    // Bytes count as signed here, unlike the unsigned 8-bit samples of WAV files, and are
    // multiplied by 256: 127 becomes 32512 and 0x80, which is -128, becomes -32768.
    w8.fromIntxx_LE(std::vector<uint8_t>{0x7F, 0x80, 0x01});
    EXPECT_EQ(samples16(w8.left), (std::vector<int>{32512, -32768, 256}));

    AudioWave w32 = waveOf(1, 32);
    // The low half of each 32-bit sample comes first, so the first pair is 0x40000000, and
    // dividing by 65536 leaves 16384.
    w32.fromIntxx_LE(le16s({0, 0x4000, 0, int16_t(0x8000)}));
    EXPECT_EQ(samples16(w32.left), (std::vector<int>{16384, -32768}));
}

TEST(AudioWave, ThreeChannels24BitKeepsTheFirstTwo)
{
    AudioWave w = waveOf(3, 24);
    // Two frames: (0x7FFFFF, 0x800000, 0x010000), (0x000100, 0x000200, 0x7FFFFF).
    w.fromIntxx_LE(std::vector<uint8_t>{0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 16);
    // In the second frame 0x000100 is 256 and 0x000200 is 512, which divided by 256 give 1 and 2.
    // The third channel's values must show up in neither buffer.
    EXPECT_EQ(samples16(w.left), (std::vector<int>{32767, 1}));
    EXPECT_EQ(samples16(w.right), (std::vector<int>{-32768, 2}));
}

TEST(AudioWave, SixteenBitLittleEndianIsCopiedBigEndianDecoded)
{
    // Stereo little-endian 16-bit data is split word by word; bits are kept,
    // so 20-bit data in 2-byte containers keeps its 20.
    AudioWave le = waveOf(2, 20);
    le.fromIntxx_LE(le16s({1, 3, 2, 4, 5}));  // the odd word is no whole frame
    EXPECT_EQ(le.bits, 20);
    EXPECT_EQ(samples16(le.left), (std::vector<int>{1, 2}));
    EXPECT_EQ(samples16(le.right), (std::vector<int>{3, 4}));

    AudioWave mono = waveOf(1, 16);
    // Three bytes hold one whole sample, 0x1234; the single byte left over is dropped.
    mono.fromIntxx_LE(std::vector<uint8_t>{0x34, 0x12, 0x78});
    EXPECT_EQ(samples16(mono.left), (std::vector<int>{0x1234}));
    EXPECT_EQ(mono.left.size(), 2u);

    AudioWave be = waveOf(2, 16);
    // The high byte comes first in the input and has to be swapped, because the channel buffers
    // are little-endian whatever the source was.
    be.fromIntxx_BE(std::vector<uint8_t>{0x12, 0x34, 0x80, 0x00});
    EXPECT_EQ(samples16(be.left), (std::vector<int>{0x1234}));
    EXPECT_EQ(samples16(be.right), (std::vector<int>{-32768}));

    AudioWave six = waveOf(6, 16);
    // Each frame holds six words, of which the first two are kept and the other four skipped.
    six.fromInterleaved(le16s({10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25}));
    EXPECT_EQ(six.channels, 2);
    EXPECT_EQ(samples16(six.left), (std::vector<int>{10, 20}));
    EXPECT_EQ(samples16(six.right), (std::vector<int>{11, 21}));
}

TEST(AudioWave, ConvertTakesWholeFramesOnlyAndDeclinesNoWidth)
{
    AudioWave w = waveOf(2, 24);
    // The remaining 4 of the 10 bytes are dropped, so each channel ends with a single two-byte
    // sample.
    w.fromIntxx_LE(std::vector<uint8_t>(10, 0x00)); // one whole frame of 6 bytes
    EXPECT_EQ(w.left.size(), 2u);
    EXPECT_EQ(w.right.size(), 2u);

    // Each pair makes a frame of zero whole bytes: no channels, or fewer than 8 bits per sample.
    // No frame count can be derived from that, so the result must be empty even though 64 bytes
    // were supplied.
    for (auto [channels, bits] : {std::pair{0, 16}, std::pair{2, 4}, std::pair{1, 0}}) {
        AudioWave bad = waveOf(channels, bits);
        bad.fromIntxx_BE(std::vector<uint8_t>(64, 0x11));
        EXPECT_TRUE(bad.left.empty()) << channels << "/" << bits;
        EXPECT_TRUE(bad.right.empty());
    }
}

TEST(AudioWave, ToInterleavedAndTo16bit)
{
    AudioWave w = waveOf(2, 16);
    // The left channel holds the samples 1 and 2, the right 3 and 4; interleaving alternates them
    // by whole sample, giving 1, 3, 2, 4, and not byte by byte.
    w.left.assign({1, 0, 2, 0});
    w.right.assign({3, 0, 4, 0});
    const Buffer bytes = w.toInterleaved();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{1, 0, 3, 0, 2, 0, 4, 0}));

    AudioWave mono = waveOf(1, 8);
    mono.left.assign({0x80, 0x7F});
    const Buffer monoBytes = mono.toInterleaved();
    EXPECT_EQ(std::vector<uint8_t>(monoBytes.begin(), monoBytes.end()), (std::vector<uint8_t>{0x80, 0x7F}));
    // Widening uses the same signed scaling as the 8-bit decoder: 0x7F is 127 * 256 = 32512.
    mono.to16bit();
    EXPECT_EQ(mono.bits, 16);
    EXPECT_EQ(samples16(mono.left), (std::vector<int>{-32768, 32512}));

    AudioWave s24 = waveOf(2, 24);
    // The data is already split by channel, so each buffer is converted on its own, and both
    // channels must still be there afterwards.
    s24.left.assign({0xFF, 0xFF, 0x7F});
    s24.right.assign({0x00, 0x00, 0x80});
    s24.to16bit();
    EXPECT_EQ(s24.channels, 2);
    EXPECT_EQ(samples16(s24.left), (std::vector<int>{32767}));
    EXPECT_EQ(samples16(s24.right), (std::vector<int>{-32768}));

    AudioWave keep = waveOf(1, 16);
    keep.left.assign({1, 2});
    // Data that already has 16 bits must pass through with its bytes unchanged.
    keep.to16bit();
    EXPECT_EQ(samples16(keep.left), (std::vector<int>{0x0201}));
}

TEST(AudioWave, FromAudioWave)
{
    AudioWave in = waveOf(2, 16);
    in.rate = 22050;
    // Dividing by 32768 maps 0x8000 to -1.0 and 0x4000 to 0.5. The largest sample, 0x7FFF, stays
    // just below 1.0, as the right channel shows.
    in.left.assign({0x00, 0x80, 0x00, 0x40});
    in.right.assign({0xFF, 0x7F, 0x00, 0x00});
    Wave out;
    fromAudioWave(out, in);
    EXPECT_EQ(out.rate, 22050.0);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(std::vector<double>(out.left.begin(), out.left.end()), (std::vector<double>{-1.0, 0.5}));
    EXPECT_EQ(std::vector<double>(out.right.begin(), out.right.end()), (std::vector<double>{32767.0 / 32768, 0.0}));
    // The sample storage has to start on a 64-byte boundary, so a change of its allocator must
    // keep that alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out.left.data()) % 64, 0u);

    AudioWave in8 = waveOf(1, 8);
    // 8-bit samples are divided by 128: 0x80 gives -128 / 128 = -1.0 and 0x40 gives 64 / 128 =
    // 0.5. The output is reused from the stereo case, so its channel count must drop to one.
    in8.left.assign({0x80, 0x40});
    fromAudioWave(out, in8);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(std::vector<double>(out.left.begin(), out.left.end()), (std::vector<double>{-1.0, 0.5}));

    // 24-bit input isn't converted: the samples are emptied and their storage released, while the
    // rate stays at the 44100 left by the 8-bit case instead of taking this wave's 8000.
    AudioWave in24 = waveOf(1, 24);
    in24.rate = 8000;
    in24.left.assign({1, 2, 3});
    fromAudioWave(out, in24);
    EXPECT_TRUE(out.left.empty());
    EXPECT_TRUE(out.right.empty());
    EXPECT_EQ(out.left.capacity() + out.right.capacity(), 0u); // nothing held
    EXPECT_EQ(out.rate, 44100.0); // left as it was
}

TEST(AudioWave, ToAudioWave)
{
    Wave in;
    // The fraction is cut off and not rounded, so the integer rate becomes 44100 and not 44101.
    in.rate = 44100.9;
    in.channels = 2;
    in.left.assign({1.0, -1.0, 0.5, 2.0});
    // -0.00001 scales to about -0.33 and truncates to 0, -3.0 is limited to -32768, and a value
    // that is not a number becomes silence.
    in.right.assign({0.0, -0.00001, -3.0, std::nan("")});

    // The target's bit width selects the output format, whereas its channel count is replaced by
    // that of the source; it starts as mono and ends as stereo.
    AudioWave out16 = waveOf(1, 16);
    toAudioWave(out16, in);
    EXPECT_EQ(out16.rate, 44100);
    EXPECT_EQ(out16.channels, 2);
    EXPECT_EQ(samples16(out16.left), (std::vector<int>{32767, -32768, 16384, 32767}));
    EXPECT_EQ(samples16(out16.right), (std::vector<int>{0, 0, -32768, 0}));

    AudioWave out8 = waveOf(1, 8);
    toAudioWave(out8, in);
    // With 8 bits the limits are 127 and -128, stored as 0x80, so 1.0 and 2.0 both give 127 and
    // 0.5 gives 64.
    EXPECT_EQ(std::vector<uint8_t>(out8.left.begin(), out8.left.end()), (std::vector<uint8_t>{127, 0x80, 64, 127}));

    AudioWave out24 = waveOf(1, 24);
    // Filled beforehand to show that an unsupported width clears old samples instead of leaving
    // them in place.
    out24.left.assign({1, 2, 3});
    toAudioWave(out24, in);
    EXPECT_TRUE(out24.left.empty());
    EXPECT_TRUE(out24.right.empty());
}

TEST(Keybank, Defaults)
{
    // A key bank nobody has touched spans the whole MIDI range of keys and velocities, 0 to 127,
    // and its wave is -1, which can't be a valid index.
    const Keybank k;
    EXPECT_EQ(k.wave, -1);
    EXPECT_EQ(k.rootKey, 60);
    EXPECT_EQ(k.highKey, 127);
    EXPECT_EQ(k.lowKey, 0);
    EXPECT_EQ(k.highVel, 127);
    EXPECT_EQ(k.lowVel, 0);
    EXPECT_EQ(k.loopMode, 0);
    EXPECT_EQ(k.start, 0);
    EXPECT_EQ(k.loopStart, 0);
    EXPECT_EQ(k.loopEnd, 0);
    EXPECT_EQ(k.coarseTune, 0);
    EXPECT_EQ(k.level, 1.0);
    EXPECT_EQ(k.pan, 0.5);
    EXPECT_EQ(k.fineTune, 0.0);
}

// The word-wide decoders of 24- and 32-bit little-endian data give what the
// per-sample decoder gives, for every channel count and the extreme values;
// and decoding to doubles gives the per-sample formula.
TEST(AudioWave, WideIntegersMatchPerSampleDecoder)
{
    std::vector<uint8_t> bytes;
    uint32_t seed = 7;
    for (int i = 0; i < 3001; ++i) {
        // The unsigned arithmetic wraps at 32 bits, which is well defined, and the top byte is
        // taken because the low bits of such a generator repeat after short cycles.
        seed = seed * 1664525u + 1013904223u;
        bytes.push_back(static_cast<uint8_t>(seed >> 24));
    }
    // A run of eight equal bytes contains at least one whole 3-byte or 4-byte sample at any
    // alignment. With these 32 bytes the input has 3033, which leaves a cut frame in several
    // layouts, such as 3 bytes for 24-bit stereo.
    for (const uint8_t edge : {0x00, 0x80, 0x7F, 0xFF})
        bytes.insert(bytes.begin(), 8, edge);
    for (const int bits : {24, 32}) {
        for (const int channels : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels");
            AudioWave fast = waveOf(channels, bits), plain = waveOf(channels, bits);
            fast.fromIntxx_LE(bytes);
            // Decodes sample by sample through the callback, which makes it the reference for the
            // faster route above.
            plain.convert(bytes, [](AudioWave::Bytes s) { return AudioWave::decodeInt_LE(s); });
            EXPECT_EQ(fast.left, plain.left);
            EXPECT_EQ(fast.right, plain.right);
            EXPECT_EQ(fast.bits, plain.bits);
            EXPECT_EQ(fast.channels, plain.channels);

            Wave w;
            fromAudioWave(w, fast);
            ASSERT_EQ(w.left.size(), fast.left.size() / 2);
            for (size_t i = 0; i < w.left.size(); ++i)
                ASSERT_EQ(w.left[i], int16_t(fast.left[2 * i] | (fast.left[2 * i + 1] << 8)) / 32768.0) << i;
            // For mono input the right channel is empty on both sides, so this holds with a size
            // of zero and the loop doesn't run.
            ASSERT_EQ(w.right.size(), fast.right.size() / 2);
            for (size_t i = 0; i < w.right.size(); ++i)
                ASSERT_EQ(w.right[i], int16_t(fast.right[2 * i] | (fast.right[2 * i + 1] << 8)) / 32768.0) << i;
        }
    }
}

// The decoders fill the channels a block of frames at a time: inputs of
// several blocks and a part give every frame's per-sample value, decoded
// into a fresh wave and into one whose channels held other, longer data; so
// does their decoding to doubles, which keeps no storage of the longer data.
TEST(AudioWave, LongInputsDecodeEveryFrameIntoFreshOrReusedChannels)
{
    // A failed ASSERT leaves only this lambda, so the caller goes on with its next check. The cast
    // to int16_t restores the sign of the value put together from two bytes.
    auto expectDoubles = [](const Wave::Samples& got, const Buffer& want) {
        ASSERT_EQ(got.size(), want.size() / 2);
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_EQ(got[k], int16_t(want[2 * k] | (want[2 * k + 1] << 8)) / 32768.0) << k;
    };
    struct Case
    {
        const char* name;
        int bits;
        // The bulk decoder under test, called through a member pointer on both waves; the next
        // field decodes a single sample and supplies the expected value.
        void (AudioWave::*decode)(AudioWave::Bytes);
        int (*plain)(AudioWave::Bytes);
    };
    const Case cases[] = {
        {"8-bit", 8, &AudioWave::fromIntxx_LE, [](AudioWave::Bytes s) { return AudioWave::decodeInt_LE(s); }},
        {"16-bit", 16, &AudioWave::fromIntxx_LE, [](AudioWave::Bytes s) { return AudioWave::decodeInt_LE(s); }},
        {"24-bit", 24, &AudioWave::fromIntxx_LE, [](AudioWave::Bytes s) { return AudioWave::decodeInt_LE(s); }},
        {"32-bit", 32, &AudioWave::fromIntxx_LE, [](AudioWave::Bytes s) { return AudioWave::decodeInt_LE(s); }},
        {"16-bit big-endian", 16, &AudioWave::fromIntxx_BE, [](AudioWave::Bytes s) { return AudioWave::decodeInt_BE(s); }},
        {"A-law", 8, &AudioWave::fromALaw, [](AudioWave::Bytes s) { return AudioWave::decodeALaw(s[0]); }},
    };
    // That is 12365 frames: three blocks of 4096 and a part of 77.
    const size_t frames = 3 * 4096 + 77;
    for (const Case& c : cases) {
        for (const int channels : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels");
            const size_t B = size_t(c.bits / 8);
            // And the most of a frame that is still no whole frame.
            std::vector<uint8_t> bytes((frames + 1) * B * size_t(channels) - 1);
            uint32_t seed = 11u + uint32_t(channels);
            for (uint8_t& b : bytes) {
                seed = seed * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(seed >> 24);
            }
            Buffer wantLeft, wantRight;
            for (size_t k = 0; k < frames; ++k) {
                // Channels beyond the second get no expected values, because the decoders drop
                // them.
                for (int ch = 0; ch < std::min(channels, 2); ++ch) {
                    const AudioWave::Bytes s(bytes.data() + (k * size_t(channels) + size_t(ch)) * B, B);
                    const int v = std::clamp(c.plain(s), -32768, 32767);
                    Buffer& to = ch == 0 ? wantLeft : wantRight;
                    // The low byte goes first, matching the order in which the channel buffers
                    // hold their samples.
                    to.push_back(static_cast<unsigned char>(v & 0xFF));
                    to.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
                }
            }
            AudioWave fresh = waveOf(channels, c.bits);
            AudioWave reused = waveOf(channels, c.bits);
            // The result takes 2 * frames bytes per channel, so this filler is longer and any
            // stale end would show up as 0xAA. In the mono case the right channel must even become
            // empty.
            reused.left.assign(3 * frames, 0xAA);
            reused.right.assign(3 * frames, 0xAA);
            (fresh.*c.decode)(bytes);
            (reused.*c.decode)(bytes);
            for (const AudioWave* w : {&fresh, &reused}) {
                EXPECT_EQ(w->left, wantLeft);
                EXPECT_EQ(w->right, wantRight);
                EXPECT_EQ(w->channels, std::min(channels, 2));
                EXPECT_EQ(w->bits, 16);
            }
            Wave freshWave, reusedWave;
            // Three times as many doubles as the result needs, so writing into the old storage
            // without releasing it would fail the capacity checks below.
            reusedWave.left.assign(3 * frames, 9.0);
            reusedWave.right.assign(3 * frames, 9.0);
            for (Wave* w : {&freshWave, &reusedWave}) {
                fromAudioWave(*w, fresh);
                expectDoubles(w->left, wantLeft);
                expectDoubles(w->right, wantRight);
                // Nothing of the longer data is kept beside them.
                EXPECT_EQ(w->left.capacity(), w->left.size());
                EXPECT_EQ(w->right.capacity(), w->right.size());
            }
        }
    }
}

// 16-bit stereo and 24-bit data are split or decoded several frames at a
// time where whole groups fit and frame by frame at the ends: at every length
// near a group's size, in a buffer that ends exactly where the data does (so
// a read past it is caught), every sample equals the per-sample decoder's,
// values at the edges of the rounding toward zero included.
TEST(AudioWave, GroupedDecodingEqualsThePerSampleDecoderAtEveryLength)
{
    // The values sit around multiples of 256, where rounding toward zero and rounding down differ:
    // 0xFFFF01 is -255 and gives 0, 0xFFFF00 is -256 and gives -1, and 0x8000FF gives -32767
    // instead of -32768.
    const uint32_t edges[] = {0x000000, 0x0000FF, 0x000100, 0x7FFFFF, 0x7FFF00, 0x800000, 0x8000FF,
                              0x800100, 0xFFFFFF, 0xFFFF00, 0xFFFF01, 0xFF00FF, 0xFE0000, 0x123456};
    for (const int bits : {16, 24}) {
        const size_t B = size_t(bits / 8);
        for (const int channels : {1, 2, 3}) {
            for (size_t frames = 0; frames <= 40; ++frames) {
                // Either no spare bytes, or one byte less than a sample: 1 byte for 16 bits and 2
                // bytes for 24.
                for (const size_t tail : {size_t(0), size_t(B - 1)}) {
                    SCOPED_TRACE(testing::Message() << bits << "-bit, " << channels << " channels, " << frames
                                                    << " frames + " << tail);
                    std::vector<uint8_t> bytes(frames * B * size_t(channels) + tail);
                    for (size_t i = 0; i + B <= bytes.size(); i += B) {
                        // Adding the frame count shifts the starting point from one length to the
                        // next, so a given value meets different positions within a group.
                        const uint32_t v = edges[(i / B + frames) % std::size(edges)];
                        // Writes the sample low byte first. For 16 bits the shift starts at 8, so
                        // the upper two bytes of the value are used: 0x123456 is stored as 34 12,
                        // and for 24 bits as 56 34 12.
                        for (size_t b = 0; b < B; ++b)
                            bytes[i + b] = uint8_t(v >> (8 * (b + 3 - B)));
                    }
                    Buffer wantLeft, wantRight;
                    for (size_t k = 0; k < frames; ++k)
                        for (int ch = 0; ch < std::min(channels, 2); ++ch) {
                            // No limiting is needed here, since a 16-bit sample, or a 24-bit one
                            // divided by 256, always fits in 16 bits.
                            const int v = AudioWave::decodeInt_LE(
                                AudioWave::Bytes(bytes.data() + (k * size_t(channels) + size_t(ch)) * B, B));
                            Buffer& to = ch == 0 ? wantLeft : wantRight;
                            to.push_back(static_cast<unsigned char>(v & 0xFF));
                            to.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
                        }
                    AudioWave w = waveOf(channels, bits);
                    w.fromIntxx_LE(bytes);
                    EXPECT_EQ(w.left, wantLeft);
                    EXPECT_EQ(w.right, wantRight);
                }
            }
        }
    }
}

// A stream appended in blocks of any size, each block's cut frame carried to
// the front of the next as the readers do, ends as the whole stream split at
// once.
TEST(AudioWave, InterleavedAppendedInBlocksEqualsTheWholeSplit)
{
    const size_t frames = 5000;
    for (const int channels : {1, 2, 3}) {
        // The 3 extra bytes make one more whole frame and a stray byte in mono, but only a cut
        // frame with two or three channels.
        std::vector<uint8_t> bytes(frames * 2 * size_t(channels) + 3);
        uint32_t seed = 5u + uint32_t(channels);
        for (uint8_t& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        AudioWave whole = waveOf(channels, 16);
        whole.fromInterleaved(bytes);
        // Blocks of 1 byte often complete no frame, and blocks of 7 cut through samples. The last
        // size, 30100, exceeds the longest stream of 30003 bytes, so everything arrives in a
        // single call.
        for (const size_t block : {size_t(1), size_t(7), size_t(4096), size_t(5000 * 6 + 100)}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, blocks of " << block);
            // The wave is set up with the number of channels it keeps; the number in the stream is
            // passed separately with each append.
            AudioWave parts = waveOf(std::min(channels, 2), 16);
            std::vector<uint8_t> pending;
            for (size_t at = 0; at < bytes.size(); at += block) {
                pending.insert(pending.end(), bytes.begin() + long(at),
                               bytes.begin() + long(std::min(at + block, bytes.size())));
                // Returns the number of bytes consumed, which covers whole frames only. The rest
                // has to stay at the front of the pending bytes, or the next block would begin in
                // the middle of a frame and swap or shift the channels.
                const size_t used = parts.appendInterleaved(pending, channels);
                EXPECT_EQ(used % (2 * size_t(channels)), 0u);
                pending.erase(pending.begin(), pending.begin() + long(used));
            }
            // After the last block less than one frame may remain, the same cut end that the whole
            // split ignores.
            EXPECT_LT(pending.size(), 2 * size_t(channels));
            EXPECT_EQ(parts.left, whole.left);
            EXPECT_EQ(parts.right, whole.right);
            EXPECT_EQ(parts.channels, whole.channels);
        }
    }
}
