// zstd compression, the scrambled text form, Base64 and hexadecimal text.
#include "core/Compress.h"
#include "core/Encoding.h"

#include <zstd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace {

using Bytes = std::vector<unsigned char>;

// A view without ownership. Passing a temporary is fine only within the same full expression, as
// in Decompress(span(...)).
std::span<const unsigned char> span(const Bytes& b)
{
    return {b.data(), b.size()};
}

// Copies any buffer with data() and size() into a Bytes, so that results of different container
// types can be compared, cut and extended.
template <class B>
Bytes plain(const B& b)
{
    return Bytes(b.data(), b.data() + b.size());
}

// Random content of the given size: runs of random bytes mixed with repeated
// runs, so that some buffers compress well and others not at all.
Bytes randomBuffer(std::mt19937& rng, size_t size)
{
    Bytes b(size);
    size_t i = 0;
    while (i < size) {
        // A run is 1 to 4096 bytes long, shortened at the end so that i lands exactly on size. A
        // size of 0 never enters the loop.
        const size_t run = std::min<size_t>(size - i, 1 + rng() % 4096);
        if (rng() % 2) {
            for (size_t k = 0; k < run; k += 4) {
                const uint32_t word = rng();
                // The last word of a run is clipped: a run of 6 copies 4 bytes, then 2. Without
                // the min the copy could pass the end of the buffer.
                std::memcpy(&b[i + k], &word, std::min<size_t>(4, run - k));
            }
        } else {
            std::fill_n(b.begin() + long(i), run, static_cast<unsigned char>(rng()));
        }
        i += run;
    }
    return b;
}

std::string text(const Bytes& b)
{
    // The explicit length keeps zero bytes inside the text.
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

template <class B>
bool same(const B& b, const Bytes& expected)
{
    // The empty check comes before memcmp because an empty buffer may have a null data pointer,
    // which memcmp must not be given.
    return b.size() == expected.size() && (b.empty() || std::memcmp(b.data(), expected.data(), b.size()) == 0);
}

} // namespace

TEST(Compress, RandomBuffersRoundTrip)
{
    std::mt19937 rng(1234);
    const size_t maxSize = size_t(1) << 20;
    for (int n = 0; n < 1000; ++n) {
        size_t size;
        if (n == 0)
            size = 0;
        else if (n == 1)
            size = maxSize;
        else // spread over every order of magnitude up to 1 MiB
            size = std::min(maxSize, size_t(std::exp2(std::uniform_real_distribution<double>(0, 20)(rng))));
        // The size is 2 to a random power, so small buffers are as well represented as large ones:
        // a draw of 10 gives 1024 bytes. A uniform draw of the size itself would hardly ever give
        // a short one.
        const Bytes input = randomBuffer(rng, size);

        const auto frame = Compress(span(input));
        // Even empty input yields a frame with a header, so an empty result from Compress is not a
        // valid frame.
        ASSERT_FALSE(frame.empty());
        ASSERT_TRUE(same(Decompress(frame), input)) << "size " << size;

        const std::string asText = text(input);
        const auto scrambled = StringCompress(asText);
        // Comparing down to a bool keeps a failure from printing up to 1 MiB of text.
        ASSERT_TRUE(StringDecompress(scrambled) == asText) << "size " << size;
    }
}

TEST(Compress, ScrambledFrameDiffersAtEveryByte)
{
    const std::string t = "The quick brown fox jumps over the lazy dog, again and again and again.";
    const auto plainFrame = Compress({reinterpret_cast<const unsigned char*>(t.data()), t.size()});
    const auto scrambled = StringCompress(t);
    // Scrambling adds no bytes of its own. The loop below indexes both buffers by one length, so
    // this has to stop the test when it fails.
    ASSERT_EQ(plainFrame.size(), scrambled.size());
    for (size_t i = 0; i < plainFrame.size(); ++i)
        EXPECT_NE(plainFrame[i], scrambled[i]) << "byte " << i;
    // The input of StringDecompress is left as it was.
    const Bytes copy = plain(scrambled);
    EXPECT_EQ(StringDecompress(scrambled), t);
    EXPECT_EQ(plain(scrambled), copy);
}

TEST(Compress, EmptyInputAndEmptyText)
{
    // Empty is also the answer to damaged input, so a caller cannot tell a failure from a packed
    // empty text by the result alone.
    EXPECT_TRUE(Decompress({}).empty());
    EXPECT_TRUE(StringDecompress({}).empty());
    const auto frame = Compress({});
    EXPECT_FALSE(frame.empty());
    EXPECT_TRUE(Decompress(frame).empty());
    EXPECT_EQ(StringDecompress(StringCompress("")), "");
}

TEST(Compress, GarbageAndEveryTruncationGiveEmpty)
{
    std::mt19937 rng(99);
    for (int n = 0; n < 200; ++n) {
        // Lengths run from 0 to 299, so the empty buffer can occur too.
        const Bytes junk = randomBuffer(rng, rng() % 300);
        EXPECT_TRUE(Decompress(span(junk)).empty());
        EXPECT_TRUE(StringDecompress(span(junk)).empty());
    }

    // Several blocks, so that cuts fall between and inside blocks.
    const Bytes input = randomBuffer(rng, 300000);
    const Bytes frame = plain(Compress(span(input)));
    const Bytes scrambled = plain(StringCompress(text(input)));
    // The uncut frames must decode first; otherwise the empty results below would prove nothing
    // about the cuts.
    ASSERT_EQ(plain(Decompress(span(frame))), input);
    ASSERT_EQ(StringDecompress(span(scrambled)), text(input));
    // Steps by 1 within 300 bytes of either end, where headers and the final block lie, and by 97
    // between them. The subtraction cannot wrap because cut stays below the frame size. The same
    // cut is used on the scrambled copy, which has the same length.
    for (size_t cut = 0; cut < frame.size(); cut += (cut < 300 || frame.size() - cut < 300) ? 1 : 97) {
        EXPECT_TRUE(Decompress({frame.data(), cut}).empty()) << "cut " << cut;
        EXPECT_TRUE(StringDecompress({scrambled.data(), cut}).empty()) << "cut " << cut;
    }
    // A trailing byte after the frame is not one frame either.
    Bytes longer = frame;
    longer.push_back(0);
    EXPECT_TRUE(Decompress(span(longer)).empty());
}

TEST(Compress, EveryTruncationOfASmallFrame)
{
    const std::string t = "abcabcabcabc hello hello hello 0123456789";
    const Bytes frame = plain(Compress({reinterpret_cast<const unsigned char*>(t.data()), t.size()}));
    for (size_t cut = 0; cut < frame.size(); ++cut)
        EXPECT_TRUE(Decompress({frame.data(), cut}).empty()) << "cut " << cut;

    // A compressible text of several blocks: every cut of its frame.
    std::string many;
    // The number repeats after 977 lines, which makes the text compress well and keeps the frame
    // short enough to try each cut, though the text itself spans at least four blocks.
    for (int i = 0; many.size() < 400000; ++i)
        many += "line " + std::to_string(i % 977) + " of the text\n";
    const Bytes big = plain(StringCompress(many));
    ASSERT_EQ(StringDecompress(span(big)), many);
    for (size_t cut = 0; cut < big.size(); ++cut)
        ASSERT_TRUE(StringDecompress({big.data(), cut}).empty()) << "cut " << cut;
}

namespace {

// A frame header with an 8-byte content size, then one last raw block.
Bytes handMadeFrame(unsigned long long claimed, size_t payload, bool withBlock)
{
    Bytes f = {0x28, 0xB5, 0x2F, 0xFD};
    f.push_back(0xC0); // 8-byte content size, window descriptor follows
    f.push_back(0x00); // window 1 KiB
    // The size is written lowest byte first: a claim of 5 becomes 05 followed by seven zero bytes.
    for (int i = 0; i < 8; ++i)
        f.push_back(static_cast<unsigned char>(claimed >> (8 * i)));
    if (withBlock) {
        // Bit 0 marks the last block, the two type bits stay 0 for raw, and the size starts at bit
        // 3. A payload of 5 gives 1 | 40 = 41, stored as the bytes 29 00 00 in hexadecimal.
        const unsigned header = 1u | (unsigned(payload) << 3); // last block, raw
        f.push_back(static_cast<unsigned char>(header));
        f.push_back(static_cast<unsigned char>(header >> 8));
        f.push_back(static_cast<unsigned char>(header >> 16));
        for (size_t i = 0; i < payload; ++i)
            f.push_back(static_cast<unsigned char>('a' + i));
    }
    return f;
}

} // namespace

TEST(Compress, HugeClaimedSizeIsRefusedWithoutAllocating)
{
    // The hand-made frame is well formed: with an honest size it decodes.
    EXPECT_EQ(text(plain(Decompress(span(handMadeFrame(5, 5, true))))), "abcde");
    // Claims of 2^40 bytes (with and without a block) must not be allocated:
    // under the address sanitizer such an allocation aborts the test.
    EXPECT_TRUE(Decompress(span(handMadeFrame(1ull << 40, 5, true))).empty());
    EXPECT_TRUE(Decompress(span(handMadeFrame(1ull << 40, 0, false))).empty());
    // Close to the top of the range, yet not one of zstd's two special values, which are ~0 and ~0
    // - 1. It therefore has to be handled as a real claim.
    EXPECT_TRUE(Decompress(span(handMadeFrame(~0ull - 5, 5, true))).empty());
    // A claim that differs from the decoded count is refused as well.
    EXPECT_TRUE(Decompress(span(handMadeFrame(10, 5, true))).empty());
    EXPECT_TRUE(Decompress(span(handMadeFrame(3, 5, true))).empty());
}

TEST(Compress, FrameWithoutContentSizeDecodes)
{
    std::mt19937 rng(7);
    for (size_t size : {size_t(0), size_t(1), size_t(1000), size_t(300000), size_t(1) << 20}) {
        const Bytes input = randomBuffer(rng, size);
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        // Needed above all for size 0: there the first call is already ZSTD_e_end, which tells
        // zstd the total size, and it would otherwise go into the header.
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
        Bytes frame(ZSTD_compressBound(size));
        ZSTD_outBuffer out{frame.data(), frame.size(), 0};
        // Fed in pieces without a pledged size, so the header records none.
        size_t fed = 0;
        while (fed < size) {
            const size_t piece = std::min<size_t>(size - fed, 65536);
            ZSTD_inBuffer in{input.data() + fed, piece, 0};
            // One call may take only part of the piece, so it is repeated until the input position
            // reaches the end.
            while (in.pos < in.size)
                ASSERT_FALSE(ZSTD_isError(ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_continue)));
            fed += piece;
        }
        ZSTD_inBuffer rest{nullptr, 0, 0};
        size_t left;
        do {
            // Returns how much is still to be flushed; the frame is complete only at 0. For size 0
            // this loop writes the whole frame.
            left = ZSTD_compressStream2(cctx, &out, &rest, ZSTD_e_end);
            ASSERT_FALSE(ZSTD_isError(left));
        } while (left != 0);
        ZSTD_freeCCtx(cctx);
        frame.resize(out.pos);
        // Confirms the premise: with a recorded size the test would go through the ordinary path
        // and prove nothing new.
        ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);
        EXPECT_EQ(plain(Decompress(span(frame))), input) << "size " << size;
        for (size_t cut : {size_t(0), frame.size() / 2, frame.size() - 1})
            EXPECT_TRUE(Decompress({frame.data(), cut}).empty());
    }
}

TEST(Compress, StringDecompressOnSeveralThreads)
{
    const std::string a(100000, 'a'), b = "short text";
    // The two texts differ greatly in length, so any decoding state shared between the threads
    // would be likely to show as a wrong result.
    const Bytes fa = plain(StringCompress(a)), fb = plain(StringCompress(b));
    auto work = [](const Bytes* frame, const std::string* expected, bool* ok) {
        *ok = true;
        for (int i = 0; i < 50; ++i)
            *ok = *ok && StringDecompress(span(*frame)) == *expected;
    };
    bool ok1 = false, ok2 = false;
    std::thread t1(work, &fa, &a, &ok1);
    std::thread t2(work, &fb, &b, &ok2);
    t1.join();
    t2.join();
    // The flags are plain bools: each is written by one thread and read here only after the joins.
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

TEST(Encoding, Base64LineBreaks)
{
    Bytes sixty(60);
    for (size_t i = 0; i < sixty.size(); ++i)
        sixty[i] = static_cast<unsigned char>(i * 7);
    const std::string wrapped = EncodeBase64(span(sixty), 72);
    // 60 bytes make 80 characters: 72 and a line feed, then 8 and a line feed, 82 in all.
    ASSERT_EQ(wrapped.size(), 82u);
    EXPECT_EQ(wrapped[72], '\n');
    EXPECT_EQ(wrapped[81], '\n');
    EXPECT_EQ(wrapped.find('\n'), 72u);

    const std::string oneLine = EncodeBase64(span(sixty), 0);
    ASSERT_EQ(oneLine.size(), 80u);
    EXPECT_EQ(oneLine.find('\n'), std::string::npos);
    EXPECT_EQ(oneLine, wrapped.substr(0, 72) + wrapped.substr(73, 8));
    // Zero and negative line lengths both mean no line breaks.
    EXPECT_EQ(EncodeBase64(span(sixty), -5), oneLine);

    // Exactly one full line still ends with a single line feed.
    const Bytes fiftyFour(54, 1);
    // 54 bytes make exactly 72 characters, so the break at the full line and the one at the end of
    // the text must not both be written.
    const std::string full = EncodeBase64(span(fiftyFour), 72);
    EXPECT_EQ(full.size(), 73u);
    EXPECT_EQ(full.back(), '\n');
    // Nothing to encode gives no line at all.
    EXPECT_EQ(EncodeBase64(std::string_view(), 72), "");
}

TEST(Encoding, Base64KnownTexts)
{
    const struct { const char* in; const char* out; } rows[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(EncodeBase64(std::string_view(r.in), 0), r.out) << r.in;
        EXPECT_EQ(DecodeBase64(r.out), r.in) << r.out;
    }
    EXPECT_EQ(EncodeBase64(std::string_view("foobar"), 4), "Zm9v\nYmFy\n");
    // The bits of FB FF split into 62, 63 and 60, which are '+', '/' and '8'. This covers the two
    // characters that the rows above never produce.
    EXPECT_EQ(EncodeBase64(std::string_view("\xFB\xFF"), 0), "+/8=");
}

TEST(Encoding, Base64DecodeSkipsLineFeedsAndRoundTrips)
{
    std::mt19937 rng(5);
    // The sizes leave remainders of 0, 1 and 2 when divided by 3, so each form of padding occurs.
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(60), size_t(1000), size_t(4097)}) {
        const Bytes input = randomBuffer(rng, size);
        const std::string wrapped = EncodeBase64(span(input), 72);
        const std::string flat = EncodeBase64(span(input), 0);
        EXPECT_EQ(DecodeBase64(wrapped), text(input));
        EXPECT_EQ(DecodeBase64(flat), text(input));
    }
    // Breaks may fall inside a group of four characters, and a carriage return is skipped as well.
    EXPECT_EQ(DecodeBase64("Zm\n9v\r\nYm\nFy"), "foobar");
}

TEST(Encoding, Hex)
{
    // Where char is signed, the last two values are negative. They must be taken as unsigned
    // bytes, or sign extension would spoil the digits.
    const char bytes[] = {0x00, 0x7F, char(0x80), char(0xFF)};
    EXPECT_EQ(EncodeHex<char>(std::span<const char>(bytes, 4)), "007F80FF");
    EXPECT_EQ(EncodeHex<char>(std::span<const char>()), "");
    const unsigned char u[] = {0xAB, 0x01};
    EXPECT_EQ(EncodeHex<unsigned char>(std::span<const unsigned char>(u, 2)), "AB01");
}

TEST(Encoding, SpanSourcePumpsEverythingBeforeReturning)
{
    std::string out;
    const std::string in(100000, 'x');
    {
        // The source takes ownership of the sink, as Crypto++ filters do, so there is no delete
        // here. The sink only refers to out, which has to outlive it.
        SpanSource<char> source(std::span<const char>(in.data(), in.size()), new CryptoPP::StringSink(out));
        // Checked while the source still exists: the data must arrive during construction, not
        // when the destructor runs.
        EXPECT_EQ(out, in);
    }
    EXPECT_EQ(out.size(), in.size());
}
