// FLAC fixtures are written by libFLAC's encoder; MP3 and Ogg fixtures by the
// lame and oggenc programs from WAV files built here. Everything lives in the
// test's own temporary folder.
#include "audio/wave_ex.h"
#include "core/FileAccess.h"
#include "core/TextConversions.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <filesystem>
#include <random>

using namespace audiotest;
using testsupport::TempDir;

namespace {

// Writes a FLAC file of interleaved samples.
bool writeFlac(const std::string& path, int channels, int bits, int rate, const std::vector<FLAC__int32>& samples)
{
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    if (!e) return false;
    // The encoder counts frames, not single values: 20000 interleaved stereo values are 10000
    // frames. The size should be a multiple of the channel count, as a remainder is not encoded.
    const unsigned frames = unsigned(samples.size() / size_t(channels));
    FLAC__stream_encoder_set_channels(e, unsigned(channels));
    FLAC__stream_encoder_set_bits_per_sample(e, unsigned(bits));
    FLAC__stream_encoder_set_sample_rate(e, unsigned(rate));
    FLAC__stream_encoder_set_total_samples_estimate(e, frames);
    // Widths outside the streamable subset (17 bits, 32 bits) too.
    FLAC__stream_encoder_set_streamable_subset(e, false);
    bool ok = FLAC__stream_encoder_init_file(e, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_encoder_process_interleaved(e, samples.data(), frames);
    // finish stands before ok in the condition so that it runs even after a failed step; it writes
    // out what is still buffered and closes the file, and its own failure counts too.
    ok = FLAC__stream_encoder_finish(e) && ok;
    FLAC__stream_encoder_delete(e);
    return ok;
}

std::vector<FLAC__int32> randomSamples(size_t count, int bits, unsigned seed)
{
    std::mt19937 gen(seed);
    // Both ends are included, so 16 bits give -32768 to 32767. The shift is done in int, which
    // limits bits to 31; the test with 32-bit streams draws its samples in long long instead.
    std::uniform_int_distribution<int> dist(-(1 << (bits - 1)), (1 << (bits - 1)) - 1);
    std::vector<FLAC__int32> out(count);
    for (auto& s : out) s = dist(gen);
    return out;
}

// Channel c of interleaved samples, each mapped through f.
template <class F>
std::vector<int> channelOf(const std::vector<FLAC__int32>& samples, int channels, int c, F f)
{
    std::vector<int> out;
    // Starts at the channel's own index and steps over whole frames: channel 1 of 6 takes the
    // values 1, 7, 13 and so on.
    for (size_t i = size_t(c); i < samples.size(); i += size_t(channels)) out.push_back(f(samples[i]));
    return out;
}

// An ID3v2 tag of `total` bytes.
std::vector<uint8_t> id3Tag(size_t total)
{
    // The tag header takes 10 bytes and its size field counts only what follows, so total must be
    // at least 10.
    const size_t body = total - 10;
    Bytes b;
    b.text("ID3").u8(3).u8(0).u8(0);
    // ID3v2 stores the size with 7 bits in each byte, high part first, leaving the top bits clear.
    // A total of 300 has a body of 290 = 2 * 128 + 34, written as 0, 0, 2, 34.
    b.u8(uint8_t((body >> 21) & 0x7F)).u8(uint8_t((body >> 14) & 0x7F)).u8(uint8_t((body >> 7) & 0x7F)).u8(uint8_t(body & 0x7F));
    b.zeros(body);
    return b.data();
}

std::vector<uint8_t> sineWav(int channels, int rate, int frames, double amplitude = 0.5)
{
    Bytes data;
    for (int i = 0; i < frames; ++i) {
        // With the default amplitude the peak is about 16384, the middle of the 12000 to 20000
        // band that the lossy formats are checked against. The same value goes to every channel.
        const int v = int(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 1000.0 * i / rate)));
        for (int c = 0; c < channels; ++c) data.le16(uint16_t(int16_t(v)));
    }
    return WavBuilder().fmt(1, channels, rate, 16).data(data.data()).done();
}

int peak(const Buffer& channel)
{
    int p = 0;
    // The samples are widened to int, so the absolute value of -32768 is 32768 and does not
    // overflow. An empty channel gives 0.
    for (int v : samples16(channel)) p = std::max(p, std::abs(v));
    return p;
}

} // namespace

TEST(CheckFileHeader8192, SearchesTheFirst8192Bytes)
{
    TempDir dir;
    auto at = [&](size_t offset) {
        std::vector<uint8_t> bytes(offset, 'x');
        bytes.insert(bytes.end(), {'O', 'g', 'g', 'S'});
        return dir.write("f" + std::to_string(offset), bytes);
    };
    // The whole signature must fit in the window: at offset 8188 its last byte is number 8192,
    // while at 8189 one byte falls outside.
    EXPECT_TRUE(CheckFileHeader<8192>(at(8188), {"OggS"}));
    EXPECT_FALSE(CheckFileHeader<8192>(at(8189), {"OggS"}));
    EXPECT_TRUE(CheckFileHeader<8192>(at(0), {"OggS", ""}));
    // A file that cannot be opened is refused even when no signature is asked for.
    EXPECT_FALSE(CheckFileHeader<8192>(dir.file("missing"), {}));
}

TEST(FlacReader, SixteenBitStereoIsSampleExact)
{
    TempDir dir;
    const auto samples = randomSamples(2 * 10000, 16, 1);
    ASSERT_TRUE(writeFlac(dir.file("a.flac"), 2, 16, 48000, samples));
    AudioWave audio;
    ASSERT_TRUE(wave_ex_read_flac(dir.file("a.flac"), audio));
    EXPECT_EQ(audio.rate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.bits, 16);
    EXPECT_EQ(samples16(audio.left), channelOf(samples, 2, 0, [](int v) { return v; }));
    EXPECT_EQ(samples16(audio.right), channelOf(samples, 2, 1, [](int v) { return v; }));
}

TEST(FlacReader, WidthsAreScaledToSixteenBits)
{
    struct Case { int bits; std::vector<FLAC__int32> samples; std::vector<int> expected; };
    // Wider samples are divided, narrower ones multiplied. For 24 bits -1 becomes 0 and -257
    // becomes -1, because division rounds toward zero where a right shift would give -1 and -2.
    // For 8 bits 127 * 256 = 32512, so full scale does not become 32767.
    const std::vector<Case> cases = {
        {24, {0x7FFFFF, -0x800000, -1, -257, 256, 511}, {32767, -32768, 0, -1, 1, 1}},
        {8, {127, -128, 1, -1}, {32512, -32768, 256, -256}},
        {12, {2047, -2048, 1, -1}, {32752, -32768, 16, -16}},
        {20, {0x7FFFF, -0x80000, 16, -16}, {32767, -32768, 1, -1}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("w" + std::to_string(c.bits) + ".flac");
        ASSERT_TRUE(writeFlac(path, 1, c.bits, 44100, c.samples)) << c.bits;
        AudioWave audio;
        ASSERT_TRUE(wave_ex_read_flac(path, audio)) << c.bits;
        EXPECT_EQ(audio.bits, 16) << c.bits;
        EXPECT_EQ(audio.channels, 1);
        EXPECT_EQ(samples16(audio.left), c.expected) << c.bits;
    }
    // A longer 24-bit stereo stream: every value divided by 256 toward zero.
    const auto samples = randomSamples(2 * 5000, 24, 2);
    ASSERT_TRUE(writeFlac(dir.file("long24.flac"), 2, 24, 96000, samples));
    AudioWave audio;
    ASSERT_TRUE(wave_ex_read_flac(dir.file("long24.flac"), audio));
    EXPECT_EQ(samples16(audio.right), channelOf(samples, 2, 1, [](int v) { return v / 256; }));
}

// Streams wider than 16 bits go straight into the 16-bit channels; they must
// hold what the general conversion makes of the samples stored left-justified
// in 3 or 4 bytes, for every value (the extremes, -1, and the rest).
TEST(FlacReader, WideStreamsEqualTheConversionOfTheirStoredSamples)
{
    TempDir dir;
    for (const int bits : {17, 20, 24, 32}) {
        // Rounds up to whole bytes: 17, 20 and 24 bits take 3 bytes, 32 bits take 4.
        const int storeBytes = (bits + 7) / 8;
        std::mt19937 gen{unsigned(bits)};
        // Computed in long long because 1 << 31 would not fit the positive range of int when bits
        // is 32.
        const long long top = (1ll << (bits - 1)) - 1;
        std::uniform_int_distribution<long long> dist(-top - 1, top);
        std::vector<FLAC__int32> samples(2 * 9000);
        for (auto& v : samples)
            v = FLAC__int32(dist(gen));
        const std::vector<FLAC__int32> edges = {FLAC__int32(top), FLAC__int32(-top - 1), -1, 1, -255, -256, -257, 0};
        std::copy(edges.begin(), edges.end(), samples.begin());
        // The same edge values also close the stream, so a mistake in the first or the last
        // decoded block shows up as well.
        std::copy(edges.begin(), edges.end(), samples.end() - long(edges.size()));
        const std::string path = dir.file("w" + std::to_string(bits) + ".flac");
        ASSERT_TRUE(writeFlac(path, 2, bits, 44100, samples)) << bits;

        Buffer stored;
        for (const FLAC__int32 v : samples) {
            // Moves the sample to the top of its 3 or 4 bytes; the cast to unsigned comes first so
            // that negative values shift as plain bits. A 17-bit -1 is shifted by 7 and stored as
            // 80 FF FF, low byte first, which reads as -128 in 24 bits.
            const uint32_t u = uint32_t(v) << (8 * storeBytes - bits);
            for (int b = 0; b < storeBytes; ++b)
                stored.push_back(static_cast<unsigned char>(u >> (8 * b)));
        }
        AudioWave expected;
        // The channel count and width describe the layout of the raw bytes, so they are set before
        // the conversion splits them.
        expected.channels = 2;
        expected.bits = 8 * storeBytes;
        expected.fromIntxx_LE(stored);

        AudioWave audio;
        ASSERT_TRUE(wave_ex_read_flac(path, audio)) << bits;
        EXPECT_EQ(audio.bits, 16) << bits;
        EXPECT_EQ(audio.channels, 2) << bits;
        EXPECT_EQ(samples16(audio.left), samples16(expected.left)) << bits;
        EXPECT_EQ(samples16(audio.right), samples16(expected.right)) << bits;
    }
}

TEST(FlacReader, SixChannelsKeepTheFirstTwo)
{
    TempDir dir;
    const auto samples = randomSamples(6 * 3000, 16, 3);
    ASSERT_TRUE(writeFlac(dir.file("six.flac"), 6, 16, 44100, samples));
    AudioWave audio;
    std::string status;
    ASSERT_TRUE(wave_ex_read_flac(dir.file("six.flac"), audio, &status));
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(samples16(audio.left), channelOf(samples, 6, 0, [](int v) { return v; }));
    EXPECT_EQ(samples16(audio.right), channelOf(samples, 6, 1, [](int v) { return v; }));
    EXPECT_EQ(status, "4 of 6 channels were left out");

    // Cut short: what was decoded, and the channels left out.
    ASSERT_TRUE(writeFlac(dir.file("long.flac"), 6, 16, 44100, randomSamples(6 * 20000, 16, 5)));
    auto bytes = testsupport::readFile(dir.file("long.flac"));
    // Half a file still counts as a successful read: the caller gets the frames decoded so far and
    // learns of the loss from the status text alone.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(wave_ex_read_flac(dir.write("half.flac", bytes), audio, &status));
    // The channel buffers hold bytes, two for each 16-bit sample, so half the size is the number
    // of frames.
    const long long frames = (long long)audio.left.size() / 2;
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 20000);
    // Both notes appear in one text, the damage first. The 20,000 is the total that the stream
    // declares, not a number counted while decoding.
    EXPECT_EQ(status, "The file is damaged or cut short: " + PrintIntWithCommas(frames) +
                          " of 20,000 frames could be read; 4 of 6 channels were left out");
}

TEST(FlacReader, SignatureMustLieInTheFirst8192Bytes)
{
    TempDir dir;
    const auto samples = randomSamples(1000, 16, 4);
    ASSERT_TRUE(writeFlac(dir.file("plain.flac"), 1, 16, 44100, samples));
    const auto flac = testsupport::readFile(dir.file("plain.flac"));

    // A tag of 300 bytes moves the signature to offset 300, still inside the searched range, and
    // the decoder has to skip the tag. The 9000-byte tag below pushes it past 8192, so that file
    // is refused.
    auto tagged = id3Tag(300);
    tagged.insert(tagged.end(), flac.begin(), flac.end());
    AudioWave audio;
    ASSERT_TRUE(wave_ex_read_flac(dir.write("tagged.flac", tagged), audio));
    EXPECT_EQ(samples16(audio.left), channelOf(samples, 1, 0, [](int v) { return v; }));

    auto far = id3Tag(9000);
    far.insert(far.end(), flac.begin(), flac.end());
    AudioWave untouched;
    EXPECT_FALSE(wave_ex_read_flac(dir.write("far.flac", far), untouched));
    EXPECT_TRUE(untouched.left.empty());
}

TEST(FlacReader, HugeDeclaredLengthAllocatesOnlyWhatIsDecoded)
{
    TempDir dir;
    const auto samples = randomSamples(2 * 2000, 16, 5);
    ASSERT_TRUE(writeFlac(dir.file("a.flac"), 2, 16, 44100, samples));
    auto bytes = testsupport::readFile(dir.file("a.flac"));
    // STREAMINFO follows "fLaC" and the 4-byte block header; the 36-bit total
    // is the low part of the 64 bits from offset 18.
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "fLaC");
    // The total is the low half of byte 21 plus the four bytes after it, 4 + 32 = 36 bits. The
    // upper half of byte 21 belongs to the sample width and must survive, hence the OR here and
    // the mask further down.
    bytes[21] |= 0x0F;
    bytes[22] = bytes[23] = bytes[24] = bytes[25] = 0xFF;
    AudioWave audio;
    // The header now claims 2^36 - 1 frames, about 275 GB at 4 bytes a frame, so the read can only
    // succeed if the buffer grows with the decoded data.
    ASSERT_TRUE(wave_ex_read_flac(dir.write("huge.flac", bytes), audio));
    EXPECT_EQ(samples16(audio.left), channelOf(samples, 2, 0, [](int v) { return v; }));

    // An unknown total (0) grows the buffer the same way.
    bytes[21] &= 0xF0;
    bytes[22] = bytes[23] = bytes[24] = bytes[25] = 0;
    AudioWave unknown;
    ASSERT_TRUE(wave_ex_read_flac(dir.write("zero.flac", bytes), unknown));
    EXPECT_EQ(samples16(unknown.right), channelOf(samples, 2, 1, [](int v) { return v; }));
}

// The plain way: the whole stream decoded into one buffer, then split.
static AudioWave wholeStreamOf(const std::string& path, int channels)
{
    std::vector<unsigned char> bytes;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    // MPG123_ADD_FLAGS keeps the library's default flags and adds the quiet one, so the decoding
    // itself stays at its defaults.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    long rate = 0;
    int count = 0, encoding = 0;
    // Asking for the format before reading also keeps the first mpg123_read from returning
    // MPG123_NEW_FORMAT, which the loop would take for the end. If opening fails, the returned
    // wave has no samples.
    if (mpg123_open(h, path.c_str()) == MPG123_OK && mpg123_getformat(h, &rate, &count, &encoding) == MPG123_OK) {
        std::vector<unsigned char> block(mpg123_outblock(h));
        for (;;) {
            size_t done = 0;
            const int r = mpg123_read(h, block.data(), block.size(), &done);
            // The bytes are appended before the result is looked at, because the call that reports
            // the end may still deliver some.
            bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<long>(done));
            if (r != MPG123_OK)
                break;
        }
        mpg123_close(h);
    }
    mpg123_delete(h);
    AudioWave wave;
    wave.bits = 16;
    wave.channels = channels;
    wave.fromIntxx_LE(bytes);
    return wave;
}

TEST(Mp3Reader, DecodesALameSine)
{
    TempDir dir;
    struct Case { int channels; int rate; };
    for (auto [channels, rate] : {Case{1, 44100}, Case{2, 48000}}) {
        const std::string wav = dir.write("sine.wav", sineWav(channels, rate, rate / 2));
        const std::string mp3 = dir.file("sine.mp3");
        ASSERT_EQ(runTool({"lame", "--quiet", "-b", "128", wav, mp3}), 0);
        AudioWave audio;
        ASSERT_TRUE(wave_ex_read_mp3(mp3, audio)) << channels;
        EXPECT_EQ(audio.bits, 16);
        EXPECT_EQ(audio.rate, rate);
        EXPECT_EQ(audio.channels, channels);
        // Gapless decoding gives back every frame, up to the last block.
        EXPECT_EQ(audio.left.size() / 2, size_t(rate / 2));
        // A mono file fills only the left channel; the right one stays empty instead of receiving
        // a copy.
        EXPECT_EQ(audio.right.size(), channels == 2 ? audio.left.size() : 0u);
        EXPECT_GT(peak(audio.left), 12000);
        EXPECT_LT(peak(audio.left), 20000);
        // Split block by block, the channels hold what the whole decoded
        // stream split at once holds.
        const AudioWave whole = wholeStreamOf(mp3, channels);
        EXPECT_TRUE(audio.left == whole.left) << channels;
        EXPECT_TRUE(audio.right == whole.right) << channels;

        // The extension alone chooses the reader, in any case.
        std::filesystem::copy_file(mp3, dir.file("SINE.MP3"), std::filesystem::copy_options::overwrite_existing);
        AudioWave upper;
        EXPECT_TRUE(wave_ex_read_mp3(dir.file("SINE.MP3"), upper));

        // MP3 data under an .ogg name is refused twice: the MP3 reader goes by the extension, the
        // Ogg reader finds no Ogg data inside.
        std::filesystem::copy_file(mp3, dir.file("sine.ogg"), std::filesystem::copy_options::overwrite_existing);
        AudioWave other;
        // The odd rate makes a write visible: a refused read must leave the caller's wave as it
        // was.
        other.rate = 1234;
        EXPECT_FALSE(wave_ex_read_mp3(dir.file("sine.ogg"), other));
        EXPECT_FALSE(wave_ex_read_ogg(dir.file("sine.ogg"), other));
        EXPECT_EQ(other.rate, 1234);
        EXPECT_TRUE(other.left.empty());
    }
    AudioWave none;
    EXPECT_FALSE(wave_ex_read_mp3(dir.write("empty.mp3", std::string_view()), none));
    EXPECT_FALSE(wave_ex_read_mp3(dir.file("missing.mp3"), none));
}

// The reader serves the decoder's reads from blocks of the file; a stream of
// many blocks, with tags at both ends (the decoder seeks to the end for the
// last one) and a tag longer than a block in front, decodes to exactly what
// the library reading the file itself gives.
TEST(Mp3Reader, LongTaggedStreamsDecodeAsTheLibraryReadingTheFileItself)
{
    TempDir dir;
    const std::string wav = dir.write("long.wav", sineWav(2, 44100, 10 * 44100));
    const std::string mp3 = dir.file("long.mp3");
    ASSERT_EQ(runTool({"lame", "--quiet", "-b", "128", "--tt", "Title", "--add-id3v2", wav, mp3}), 0);
    auto bytes = testsupport::readFile(mp3);
    // Ten seconds at 128 kbit/s are about 160000 bytes; the check makes sure that the stream is
    // long enough to need many blocks.
    ASSERT_GT(bytes.size(), size_t(150000));
    // An ID3v1 tag is the last 128 bytes of a file and begins with TAG. Without it the decoder's
    // seek to the end would find nothing, and that path would go untested.
    ASSERT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
    auto longTag = id3Tag(100000);
    longTag.insert(longTag.end(), bytes.begin(), bytes.end());
    for (const std::string& path : {mp3, dir.write("longtag.mp3", longTag)}) {
        SCOPED_TRACE(path);
        AudioWave audio;
        ASSERT_TRUE(wave_ex_read_mp3(path, audio));
        const AudioWave whole = wholeStreamOf(path, 2);
        // Leaves room for one MPEG-1 Layer III frame of 1152 samples; the exact content is settled
        // by the comparison with the library's own result.
        EXPECT_GE(audio.left.size() / 2, size_t(10 * 44100 - 1152));
        EXPECT_TRUE(audio.left == whole.left);
        EXPECT_TRUE(audio.right == whole.right);
    }
}

TEST(OggReader, DecodesAnOggencSine)
{
    TempDir dir;
    const std::string wav = dir.write("sine.wav", sineWav(2, 44100, 22050));
    const std::string ogg = dir.file("sine.ogg");
    ASSERT_EQ(runTool({"oggenc", "-Q", "-o", ogg, wav}), 0);
    AudioWave audio;
    ASSERT_TRUE(wave_ex_read_ogg(ogg, audio));
    EXPECT_EQ(audio.bits, 16);
    EXPECT_EQ(audio.rate, 44100);
    EXPECT_EQ(audio.channels, 2);
    // Unlike the length in a plain block codec, a Vorbis stream records its end position, so the
    // half second comes back with exactly 22050 frames.
    EXPECT_EQ(audio.left.size() / 2, 22050u);
    EXPECT_EQ(audio.right.size(), audio.left.size());
    EXPECT_GT(peak(audio.right), 12000);
    EXPECT_LT(peak(audio.right), 20000);

    // Vorbis is not FLAC, and an Ogg file is no MP3 by its content.
    AudioWave other;
    EXPECT_FALSE(wave_ex_read_flac(ogg, other));
}

// The plain way for Ogg: the library packs 16-bit interleaved samples
// (ov_read), the whole stream is split at once by the first link's channels.
static AudioWave wholeOggOf(const std::string& path)
{
    std::vector<unsigned char> bytes;
    AudioWave wave;
    wave.bits = 16;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) < 0)
        return wave;
    // Right after opening, -1 means the first link, whose channel count is then used for the whole
    // stream.
    wave.channels = ov_info(&vf, -1)->channels;
    std::vector<char> block(4096);
    int section = 0;
    for (;;) {
        // The arguments ask for little-endian, 2-byte, signed samples. The result is a number of
        // bytes; zero is the end and a negative value an error, and both stop the loop.
        const long n = ov_read(&vf, block.data(), int(block.size()), 0, 2, 1, &section);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), block.begin(), block.begin() + n);
    }
    ov_clear(&vf);
    wave.fromIntxx_LE(bytes);
    return wave;
}

// The reader converts the decoder's floats into the channels itself; every
// sample equals the library's own 16-bit packing, for mono, stereo and
// three channels (the first two kept), a loud signal whose decoded peaks pass
// full scale (so the clamping counts), and a chain of links whose channel
// counts differ.
TEST(OggReader, SamplesEqualTheLibrarysOwn16BitPacking)
{
    TempDir dir;
    auto loud = [](int channels, int frames, unsigned seed) {
        std::mt19937 gen(seed);
        Bytes data;
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                // Each channel has its own pitch, 220, 330 and 440 Hz, so swapped or mixed-up
                // channels cannot compare equal.
                const double tone = std::sin(2 * M_PI * (220.0 + 110.0 * c) * i / 44100);
                // Stretches of 2000 frames alternate between a sine with noise and a full-scale
                // square wave. Lossy coding makes the square wave overshoot, which is what drives
                // decoded samples past the 16-bit range.
                const int v = (i / 2000) % 2 ? (tone >= 0 ? 32767 : -32768)
                                             : int(std::lround(30000 * tone)) + int(gen() % 2001) - 1000;
                data.le16(uint16_t(int16_t(std::clamp(v, -32768, 32767))));
            }
        return WavBuilder().fmt(1, channels, 44100, 16).data(data.data()).done();
    };
    auto encode = [&](const std::string& name, int channels, int frames) {
        const std::string wav = dir.write(name + ".wav", loud(channels, frames, unsigned(channels)));
        const std::string ogg = dir.file(name + ".ogg");
        EXPECT_EQ(runTool({"oggenc", "-Q", "-o", ogg, wav}), 0);
        return ogg;
    };
    const std::string mono = encode("mono", 1, 30000);
    const std::string stereo = encode("stereo", 2, 30001);
    const std::string three = encode("three", 3, 30002);
    auto chain = testsupport::readFile(stereo);
    const auto second = testsupport::readFile(mono);
    // Ogg files joined end to end form a valid chained stream. Here a stereo link is followed by a
    // mono one, and since the split keeps using two channels, the 30000 mono samples end up as
    // 15000 frames, dealt to left and right in turn.
    chain.insert(chain.end(), second.begin(), second.end());
    const std::string chained = dir.write("chain.ogg", chain);

    for (const std::string& path : {mono, stereo, three, chained}) {
        SCOPED_TRACE(path);
        AudioWave audio;
        std::string status;
        ASSERT_TRUE(wave_ex_read_ogg(path, audio, &status));
        const AudioWave whole = wholeOggOf(path);
        EXPECT_EQ(audio.channels, std::min(whole.channels, 2));
        if (path != chained) {
            EXPECT_EQ(status, path == three ? "1 of 3 channels was left out" : "");
        }
        EXPECT_GT(audio.left.size(), size_t(2 * 29000));
        EXPECT_TRUE(audio.left == whole.left);
        EXPECT_TRUE(audio.right == whole.right);
        // Reaching 32767 proves that the signal was loud enough for the clamping to matter; a
        // quieter file would pass the comparisons above without testing it.
        EXPECT_GE(peak(audio.left), 32767) << "no peak reached full scale";
    }
}

TEST(OggReader, StreamWithoutSamplesIsRefused)
{
    TempDir dir;
    // The WAV has a valid header and no frames, so oggenc still writes a proper Ogg file. The
    // refusal below is therefore about the missing samples and not about a broken container.
    const std::string wav = dir.write("empty.wav", WavBuilder().fmt(1, 1, 44100, 16).data({}).done());
    const std::string ogg = dir.file("empty.ogg");
    ASSERT_EQ(runTool({"oggenc", "-Q", "-o", ogg, wav}), 0);
    AudioWave audio;
    audio.rate = 1234;
    EXPECT_FALSE(wave_ex_read_ogg(ogg, audio));
    EXPECT_EQ(audio.rate, 1234);
}
