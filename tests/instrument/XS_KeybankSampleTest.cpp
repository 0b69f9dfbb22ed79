// The sample operations of a keybank: made from a sample, brought into the
// instrument's length rules, turned into a zone and a sample, copied through
// its clipboard form, exported, and edited.
#include "instrument/XS_Keybank.h"

#include "audio/Keybank.h"
#include "audio/Sample.h"
#include "core/Archive.h"
#include "core/Document.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// 16-bit little-endian frames whose value is their index (mod 32768).
Buffer rampBytes(int frames, int offset = 0)
{
    Buffer b;
    for (int i = 0; i < frames; ++i) {
        // The mask keeps values in 0 to 32767, so a long ramp starts again at 0 and does not turn
        // negative when read as signed 16-bit.
        const int v = (i + offset) & 0x7FFF;
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>(v >> 8));
    }
    return b;
}

// The two bytes are joined as unsigned and then narrowed to signed, so 0xF000 reads as -4096.
// There is no range check: the buffer must hold 2 * frame + 2 bytes.
int frameValue(const Buffer& b, size_t frame)
{
    return static_cast<int16_t>(uint16_t(b[2 * frame] | (b[2 * frame + 1] << 8)));
}

Sample sampleOf(int frames, int channels = 1)
{
    Sample s;
    s.audio.channels = channels;
    s.audio.bits = 16;
    s.audio.left = rampBytes(frames);
    if (channels == 2)
        s.audio.right = rampBytes(frames, 1000);
    return s;
}

XS_Keybank keybankOf(int frames, int channels = 1)
{
    XS_Keybank k;
    k.audio.channels = channels;
    k.audio.left = rampBytes(frames);
    if (channels == 2)
        k.audio.right = rampBytes(frames, 1000);
    // end_point and sample_size are counts of frames, not bytes, and the end is exclusive: it
    // equals the number of frames.
    k.end_point = static_cast<uint32_t>(frames);
    k.sample_size = static_cast<uint32_t>(frames);
    return k;
}

// Redirects the global error box for as long as the object lives and puts the earlier one back in
// the destructor, so a failing test cannot leave its handler behind. The messages are static
// because the handler is a plain function without an object. They outlive each capture, so a test
// that counts them has to clear the list first.
struct ErrorCapture
{
    ErrorCapture() : previous(Document::errorBox) { Document::errorBox = &capture; }
    ~ErrorCapture() { Document::errorBox = previous; }
    static void capture(std::string_view message, std::string_view) { messages().emplace_back(message); }
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> m;
        return m;
    }
    Document::ErrorBoxFunction previous;
};

} // namespace

TEST(XS_KeybankSample, LoopedSampleGetsPaddedToA16FrameEnd)
{
    Sample s = sampleOf(2000);
    // The end 1000 is 8 past a multiple of 16. With the start at 0 there is nothing to cut, so 8
    // frames of silence go in front: the end becomes 1008 = 63 * 16 and start, loop and length all
    // move by 8. The loop keeps its 900 frames.
    s.zone.loopMode = 1;
    s.zone.loopStart = 100;
    s.zone.loopEnd = 1000;
    XS_Keybank k;
    k.fromSample(s);
    EXPECT_TRUE(s.audio.left.empty()); // given up
    EXPECT_EQ(k.play_mode, 0);
    EXPECT_EQ(k.loop_point, 100u);
    EXPECT_EQ(k.end_point, 1000u);
    EXPECT_EQ(k.format, XS_Keybank::Default16);

    EXPECT_EQ(k.validateLength(), 2008u);
    EXPECT_EQ(k.start_point, 8u);
    EXPECT_EQ(k.loop_point, 108u);
    EXPECT_EQ(k.end_point, 1008u);
    EXPECT_EQ(k.sample_size, 2008u);
    EXPECT_EQ(frameValue(k.audio.left, 7), 0);
    EXPECT_EQ(frameValue(k.audio.left, 8), 0); // the old first frame
    // The old first frame has the value 0, just like the silence, so it is this frame with its 1
    // that proves the shift was exactly 8.
    EXPECT_EQ(frameValue(k.audio.left, 9), 1);
}

TEST(XS_KeybankSample, LoopedSampleWithAStartLosesItsFirstFrames)
{
    Sample s = sampleOf(2000, 2);
    s.zone.loopMode = 3; // alternating becomes forward
    // A start of 20 leaves room to cut: the 1000 mod 16 = 8 excess frames are dropped from the
    // front instead of adding silence. The end becomes 992 = 62 * 16, the length 2000 - 8 = 1992,
    // and start and loop fall by 8. Both channels must lose the same frames or they would drift
    // apart.
    s.zone.start = 20;
    s.zone.loopStart = 100;
    s.zone.loopEnd = 1000;
    XS_Keybank k;
    k.fromSample(s);
    EXPECT_EQ(k.play_mode, 0);
    EXPECT_EQ(k.validateLength(), 1992u);
    EXPECT_EQ(k.start_point, 12u);
    EXPECT_EQ(k.loop_point, 92u);
    EXPECT_EQ(k.end_point, 992u);
    EXPECT_EQ(frameValue(k.audio.left, 0), 8);
    EXPECT_EQ(frameValue(k.audio.right, 0), 1008);
    EXPECT_EQ(k.audio.left.size(), k.audio.right.size());
}

// The silence put before the audio is the same whether the buffers had room
// for it (moved within them) or not (moved into new ones), and for a long
// stereo sample, whose channels move at once.
TEST(XS_KeybankSample, PaddingIsTheSameWithOrWithoutRoomInTheBuffers)
{
    struct Row {
        int channels, bits;
        size_t room; // spare capacity of each buffer before validateLength
        size_t frames = 1001; // end on a frame 9 past a multiple of 16: 7 frames of silence
    };
    // Room is in bytes, and the 7 frames of silence need 14 bytes at 16 bits, 21 at 24 and 28 at
    // 32. Rooms of 0 and 1 are therefore too small, and the others large enough. The long rows add
    // 2^21 frames, a multiple of 16, so they need the same 7 frames.
    const Row rows[] = {{1, 16, 0},  {1, 16, 1}, {1, 16, 30}, {2, 16, 0},  {2, 16, 64},
                        {1, 24, 0},  {2, 24, 45}, {1, 32, 60}, {2, 32, 0},
                        {2, 16, 64, (size_t(2) << 20) + 1001}, {2, 16, 0, (size_t(2) << 20) + 1001}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.channels << " ch, " << r.bits << " bit, room " << r.room << ", "
                                        << r.frames << " frames");
        const size_t width = size_t(r.bits / 8);
        XS_Keybank k;
        k.audio.channels = r.channels;
        k.audio.bits = r.bits;
        Buffer original[2];
        for (int c = 0; c < r.channels; ++c) {
            Buffer& b = c == 0 ? k.audio.left : k.audio.right;
            // Reserving before resizing is what creates the spare capacity; resizing first could
            // leave a capacity of the vector's own choosing.
            b.reserve(static_cast<long long>(r.frames * width + r.room));
            b.resize(static_cast<long long>(r.frames * width));
            for (size_t i = 0; i < b.size(); ++i)
                b[i] = static_cast<unsigned char>(i * 7 + size_t(c) * 13 + 1);
            original[c] = b;
        }
        k.end_point = static_cast<uint32_t>(r.frames);
        const uint32_t end = static_cast<uint32_t>(r.frames + 7);
        EXPECT_EQ(k.validateLength(), end);
        EXPECT_EQ(k.start_point, 7u);
        EXPECT_EQ(k.end_point, end);
        for (int c = 0; c < r.channels; ++c) {
            // The expected buffer is built separately from the saved original, so each byte of the
            // result is checked and not just the points.
            Buffer want(7 * width, 0);
            want.insert(want.end(), original[c].begin(), original[c].end());
            EXPECT_TRUE((c == 0 ? k.audio.left : k.audio.right) == want) << "channel " << c;
        }
        if (r.channels == 1) {
            EXPECT_TRUE(k.audio.right.empty());
        }
    }
}

TEST(XS_KeybankSample, OneShotSampleEndsAtItsLength)
{
    // 44101 mod 16 = 5, so 11 frames of silence bring the end to 44112. An end of 0 straight after
    // fromSample is replaced by the full length in validateLength, and the loop point of 0 is
    // carried along to the new start.
    Sample s = sampleOf(44101);
    XS_Keybank k;
    k.fromSample(s);
    EXPECT_EQ(k.play_mode, 1);
    EXPECT_EQ(k.loop_point, 0u);
    EXPECT_EQ(k.end_point, 0u);
    k.validateLength();
    EXPECT_EQ(k.start_point, 11u);
    EXPECT_EQ(k.loop_point, 11u);
    EXPECT_EQ(k.end_point, 44112u);
    EXPECT_EQ(k.sample_size, 44112u);
}

TEST(XS_KeybankSample, ZoneFieldsBecomeHeaderCodes)
{
    struct Row {
        double level, pan, fine;
        int coarse;
        uint8_t volume, panCode, fineCode, coarseCode;
    };
    // Pan runs from 1 to 127 as 1 + pan * 126, so 0.5 gives 64. Fine tuning is 64 + 64 * fine, so
    // -0.25 gives 48, and coarse tuning is 64 + semitones; both are clamped to 0 to 127. The
    // volume is logarithmic with 0.009375 decades to a step, rounded down: level 0.5 gives 255 -
    // 0.30103 / 0.009375 = 222.9, stored as 222, and 0.1 gives 148. Level 0 has no logarithm and
    // is stored as 0.
    const Row rows[] = {
        {1.0, 0.5, 0.0, 0, 255, 64, 64, 64},   {0.5, 0.0, -0.25, -100, 222, 1, 48, 0},
        {0.1, 1.0, 0.5, 100, 148, 127, 96, 127}, {0.01, 0.5, 10.0, 5, 41, 64, 127, 69},
        {0.0, 0.5, -10.0, 0, 0, 64, 0, 64},
    };
    for (const Row& r : rows) {
        Sample s = sampleOf(16);
        s.zone.level = r.level;
        s.zone.pan = r.pan;
        s.zone.fineTune = r.fine;
        s.zone.coarseTune = r.coarse;
        // A low velocity of 0 is raised to 1 in the keybank; the high velocity passes unchanged.
        s.zone.lowVel = 0;
        s.zone.highVel = 100;
        s.zone.rootKey = 48;
        s.zone.lowKey = 40;
        s.zone.highKey = 50;
        XS_Keybank k;
        k.fromSample(s);
        SCOPED_TRACE(r.level);
        EXPECT_EQ(k.volume, r.volume);
        EXPECT_EQ(k.pan, r.panCode);
        EXPECT_EQ(k.xk_fine, r.fineCode);
        EXPECT_EQ(k.xk_coarse, r.coarseCode);
        EXPECT_EQ(k.velo_lo, 1);
        EXPECT_EQ(k.velo_hi, 100);
        EXPECT_EQ(k.note_center, 48);
        EXPECT_EQ(k.note_lo, 40);
        EXPECT_EQ(k.note_hi, 50);
    }
}

TEST(XS_KeybankSample, ValidateLengthLeavesCompressedAndZeroWidthKeybanksAlone)
{
    // The end 37 and the size 5 fit neither the 100 frames nor a multiple of 16, so any
    // recalculation would show. For a compressed keybank the buffer length says nothing about the
    // number of frames.
    XS_Keybank wxc = keybankOf(100);
    wxc.setFormat(XS_Keybank::WXC);
    wxc.end_point = 37;
    wxc.sample_size = 5;
    EXPECT_EQ(wxc.validateLength(), 5u);
    EXPECT_EQ(wxc.end_point, 37u);

    XS_Keybank odd = keybankOf(100);
    // 4 / 8 is 0 in whole bytes, and a frame count worked out by dividing by that width would
    // divide by zero.
    odd.audio.bits = 4; // no whole byte per sample
    odd.end_point = 37;
    EXPECT_EQ(odd.validateLength(), 100u); // sample_size as it was
    EXPECT_EQ(odd.end_point, 37u);
    EXPECT_EQ(odd.audio.left.size(), 200u);
}

TEST(XS_KeybankSample, ValidateLengthClampsThePoints)
{
    XS_Keybank k = keybankOf(64);
    // The points are limited in order: the end to the 64 frames, the start to the end, and the
    // loop point, at 5 below the start, is raised to it. 64 is a multiple of 16, so no silence is
    // added.
    k.start_point = 100;
    k.loop_point = 5;
    k.end_point = 1000;
    EXPECT_EQ(k.validateLength(), 64u);
    EXPECT_EQ(k.start_point, 64u);
    EXPECT_EQ(k.loop_point, 64u);
    EXPECT_EQ(k.end_point, 64u);
}

TEST(XS_KeybankSample, TransposeClampsTheKeys)
{
    XS_Keybank k;
    k.note_lo = 0;
    k.note_hi = 125;
    k.note_center = 60;
    // Each key is clamped by itself: 125 + 5 = 130 stops at 127 while the centre moves the full 5.
    // Transposing back therefore does not restore a key that was clamped.
    k.transpose(5);
    EXPECT_EQ(k.note_lo, 5);
    EXPECT_EQ(k.note_hi, 127);
    EXPECT_EQ(k.note_center, 65);
    k.note_lo = 4;
    k.transpose(-10);
    EXPECT_EQ(k.note_lo, 0);
}

TEST(XS_KeybankSample, CrossfadeNeedsALoop)
{
    XS_Keybank k = keybankOf(1000);
    // Play mode 1 has no loop. The call still reports success, as there is nothing to do, and must
    // not touch the audio.
    k.play_mode = 1;
    k.loop_point = 500;
    const Buffer before = k.audio.left;
    EXPECT_TRUE(k.crossfade(0.5));
    EXPECT_EQ(k.audio.left, before);

    k.play_mode = 0;
    // Half of the 500-frame loop is 250 frames, so the blend covers frames 750 to 999. Frame 749
    // is the last one left as it was; on this ramp the frames before the loop start are lower,
    // which pulls frame 999 below 999.
    EXPECT_TRUE(k.crossfade(0.5));
    EXPECT_NE(k.audio.left, before);
    // The loop end blends into the frames before the loop start.
    EXPECT_EQ(frameValue(k.audio.left, 749), 749);
    EXPECT_LT(frameValue(k.audio.left, 999), 999);
}

TEST(XS_KeybankSample, NormalizeScalesToTheLevel)
{
    XS_Keybank k;
    k.audio.left = Buffer({0x00, 0x20, 0x00, 0xF0}); // 8192, -4096
    k.end_point = 2;
    // The peak is 8192 and the target 0.5 * 32768 = 16384, so one gain of 2 is applied to all
    // frames and -4096 becomes -8192.
    EXPECT_TRUE(k.normalize(0.5));
    EXPECT_EQ(frameValue(k.audio.left, 0), 16384);
    EXPECT_EQ(frameValue(k.audio.left, 1), -8192);
    EXPECT_EQ(k.audio.bits, 16);
}

TEST(XS_KeybankSample, TrimKeepsStartToEnd)
{
    XS_Keybank k = keybankOf(2000);
    k.start_point = 100;
    k.loop_point = 500;
    k.end_point = 1000;
    EXPECT_TRUE(k.trim());
    // 900 frames; 900 mod 16 = 4 is above start 0, so 12 frames of silence
    // go in front.
    EXPECT_EQ(k.start_point, 12u);
    // Points are moved first by the cut and then by the silence: 500 - 100 + 12 = 412 for the loop
    // and 1000 - 100 + 12 = 912 = 57 * 16 for the end.
    EXPECT_EQ(k.loop_point, 412u);
    EXPECT_EQ(k.end_point, 912u);
    EXPECT_EQ(k.sample_size, 912u);
    // The frame behind the silence is the old start frame, number 100.
    EXPECT_EQ(frameValue(k.audio.left, 12), 100);
}

TEST(XS_KeybankSample, StereoToMonoKeepsTheChosenChannel)
{
    {
        XS_Keybank k = keybankOf(32, 2);
        // The kept channel has to end up in the left buffer, since that is the one a mono keybank
        // uses; the right buffer is emptied.
        EXPECT_TRUE(k.stereoToMono(XS_Keybank::RightOnly));
        EXPECT_EQ(k.audio.channels, 1);
        EXPECT_TRUE(k.audio.right.empty());
        EXPECT_EQ(frameValue(k.audio.left, 0), 1000);
        EXPECT_EQ(k.sample_size, 32u);
    }
    {
        XS_Keybank k = keybankOf(32, 2);
        EXPECT_TRUE(k.stereoToMono(7)); // any other value keeps the left
        EXPECT_EQ(frameValue(k.audio.left, 3), 3);
    }
    {
        XS_Keybank k = keybankOf(32, 2);
        // Mixing takes the average, so it cannot overflow 16 bits: (0 + 1000) / 2 = 500 and (10 +
        // 1010) / 2 = 510.
        EXPECT_TRUE(k.stereoToMono(XS_Keybank::MixBoth));
        EXPECT_EQ(k.audio.channels, 1);
        EXPECT_EQ(frameValue(k.audio.left, 0), 500);
        EXPECT_EQ(frameValue(k.audio.left, 10), 510);
    }
}

TEST(XS_KeybankSample, StereoInvertSwapsOnlyStereo)
{
    XS_Keybank mono = keybankOf(16);
    const Buffer before = mono.audio.left;
    // The method exchanges the two channels; it does not flip the sign of the samples. With one
    // channel an exchange would leave the left buffer empty, so mono is left alone.
    mono.stereoInvert();
    EXPECT_EQ(mono.audio.left, before);
    EXPECT_TRUE(mono.audio.right.empty());

    XS_Keybank stereo = keybankOf(16, 2);
    stereo.stereoInvert();
    EXPECT_EQ(frameValue(stereo.audio.left, 0), 1000);
    EXPECT_EQ(frameValue(stereo.audio.right, 0), 0);
}

TEST(XS_KeybankSample, CompressedKeybankIsNeverDecoded)
{
    XS_Keybank k = keybankOf(100, 2);
    k.setFormat(XS_Keybank::WXC);
    k.play_mode = 0;
    // Points and size are odd values that the length rules would move, so a method which runs
    // validateLength or changes the format before it refuses would be seen in the stored bytes.
    k.start_point = 3;
    k.loop_point = 40;
    k.end_point = 90;
    k.sample_size = 77;
    // Header and image go into one archive, before and after the refused calls. Comparing the
    // stored bytes covers the written fields at once, without naming them.
    Archive before;
    k.storeWFM("Zodover3", before);
    k.storeWIM("Zodover3", before);

    EXPECT_FALSE(k.trim());
    EXPECT_FALSE(k.normalize(1.0));
    EXPECT_FALSE(k.crossfade(0.5));
    EXPECT_FALSE(k.stereoToMono(XS_Keybank::MixBoth));
    EXPECT_FALSE(k.stereoToMono(XS_Keybank::RightOnly));

    Archive after;
    k.storeWFM("Zodover3", after);
    k.storeWIM("Zodover3", after);
    Buffer a, b;
    before.toBuffer(a);
    after.toBuffer(b);
    EXPECT_EQ(a, b);
}

TEST(XS_KeybankSample, ToKeybankMapsTheHeaderFields)
{
    XS_Keybank k;
    k.play_mode = 2;
    // The reverse of the codes made by fromSample: (96 - 64) / 64 = 0.5, 60 - 64 = -4 and (127 -
    // 1) / 126 = 1.0.
    k.xk_fine = 96;
    k.xk_coarse = 60;
    k.pan = 127;
    k.volume = 255;
    k.start_point = 5;
    k.loop_point = 6;
    k.end_point = 7;
    Keybank zone;
    // The zone's wave belongs to the caller; toKeybank must not overwrite it.
    zone.wave = 12;
    k.toKeybank(zone);
    EXPECT_EQ(zone.wave, 12);
    EXPECT_EQ(zone.loopMode, 2);
    EXPECT_DOUBLE_EQ(zone.fineTune, 0.5);
    EXPECT_EQ(zone.coarseTune, -4);
    EXPECT_DOUBLE_EQ(zone.pan, 1.0);
    EXPECT_DOUBLE_EQ(zone.level, 1.0);
    EXPECT_EQ(zone.start, 5);
    EXPECT_EQ(zone.loopStart, 6);
    EXPECT_EQ(zone.loopEnd, 7);

    // Modes 0 and 1 swap their meaning between the two types: 0 is a loop in the keybank and no
    // loop in the zone. An unknown mode, here 9, leaves the zone's loop mode as it was, which is
    // why it is set to 3 before each call.
    for (const auto& [mode, loop] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{9, 3}}) {
        k.play_mode = static_cast<uint8_t>(mode);
        zone.loopMode = 3;
        k.toKeybank(zone);
        EXPECT_EQ(zone.loopMode, loop) << mode;
    }
}

TEST(XS_KeybankSample, ToSampleGivesSixteenBitAudioOrNoneWhenCompressed)
{
    XS_Keybank k = keybankOf(8, 2);
    k.audio.rate = 22050;
    Sample s;
    k.toSample(s);
    EXPECT_EQ(s.audio.rate, 22050);
    EXPECT_EQ(s.audio.channels, 2);
    EXPECT_EQ(s.audio.left, k.audio.left);
    EXPECT_EQ(s.zone.rootKey, 60);

    k.setFormat(XS_Keybank::LPC);
    // The same sample is used again on purpose: what the first call left must be cleared. The rate
    // goes back to 44100 and is not the keybank's 22050, as there is no audio it could describe.
    k.toSample(s);
    EXPECT_TRUE(s.audio.left.empty());
    EXPECT_EQ(s.audio.rate, 44100);
    EXPECT_EQ(s.audio.channels, 1);
}

TEST(XS_KeybankSample, ClipboardFormReadsBackUnderAnyModel)
{
    XS_Keybank k = keybankOf(48, 2);
    k.note_center = 33;
    k.volume = 200;
    k.loop_point = 16;
    k.end_point = 48;
    Archive out;
    k.toClipboard("MODX1", out);
    Buffer bytes;
    out.toBuffer(bytes);

    Archive in;
    in.openBufferRead(bytes);
    XS_Keybank r;
    // Asserted because the buffers compared below mean nothing after a refused read. The model is
    // found in the bytes themselves, not passed in.
    ASSERT_TRUE(r.fromClipboard(in));
    EXPECT_EQ(r.audio.channels, 2);
    EXPECT_EQ(r.audio.left, k.audio.left);
    EXPECT_EQ(r.audio.right, k.audio.right);
    EXPECT_EQ(r.note_center, 33);
    EXPECT_EQ(r.volume, 200);
    EXPECT_EQ(r.loop_point, 16u);
    EXPECT_EQ(r.end_point, 48u);
}

TEST(XS_KeybankSample, ClipboardFormWithABadChannelCountIsRefused)
{
    XS_Keybank k = keybankOf(16);
    Archive out;
    k.toClipboard("Zodover3", out);
    Buffer bytes;
    out.toBuffer(bytes);
    // The eight letters and the closing zero take 9 bytes, and the channel count is byte 11 of the
    // record, so the byte changed is number 20. The reader must refuse the form before it takes
    // any audio.
    bytes[9 + 11] = 3; // channel byte of the record after "Zodover3\0"
    Archive in;
    in.openBufferRead(bytes);
    XS_Keybank r;
    EXPECT_FALSE(r.fromClipboard(in));
    EXPECT_TRUE(r.audio.left.empty());
}

TEST(XS_KeybankSample, ExportWritesAWavFile)
{
    testsupport::TempDir dir;
    XS_Keybank k = keybankOf(32);
    // The path has no extension; ".wav" is added by the export, as the name read back below shows.
    ASSERT_TRUE(k.exportKeybank(dir.file("kb")));
    Sample s;
    ASSERT_TRUE(s.fromFile(dir.file("kb.wav")));
    EXPECT_EQ(s.audio.left, k.audio.left);
}

TEST(XS_KeybankSample, ExportReportsAFailedWrite)
{
    ErrorCapture errors;
    ErrorCapture::messages().clear();
    testsupport::TempDir dir;
    const std::string blocker = dir.write("file", std::string_view("x"));
    XS_Keybank k = keybankOf(32);
    // A folder that cannot hold files: its parent is a plain file.
    EXPECT_FALSE(k.exportKeybank(blocker + "/sub/kb.wav"));
    // Asserted so that the next line does not index an empty list.
    ASSERT_EQ(ErrorCapture::messages().size(), 1u);
    EXPECT_EQ(ErrorCapture::messages()[0], "Cannot save file\n\n" + blocker + "/sub/kb.wav\n\nThe folder does not exist");
}

TEST(XS_KeybankSample, ExportIntoAReadOnlyFolderFails)
{
    ErrorCapture errors;
    testsupport::TempDir dir;
    const auto folder = dir.path() / "ro";
    std::filesystem::create_directory(folder);
    std::string why;
    // The superuser may write regardless of folder permissions, so the export is tried through a
    // helper that runs it without those rights. Clearing, exporting and comparing the messages all
    // happen inside the lambda, and its one bool is what comes back.
    const auto failed = testsupport::asUnprivileged(dir.path(), [&] {
        ErrorCapture::messages().clear();
        // Read and search rights stay, so the folder is still found and can be entered; just
        // writing is denied. That separates this message from the one for a folder that does not
        // exist.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        XS_Keybank k = keybankOf(32);
        return !k.exportKeybank((folder / "kb").string()) &&
               ErrorCapture::messages() ==
                   std::vector<std::string>{"Cannot save file\n\n" + (folder / "kb").string() +
                                            "\n\nNo permission to write there"};
    }, why);
    // Given back before any check can end the test, so that the folder can be written to and
    // removed again.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // This asks whether there is a result at all, not whether the export failed; the result itself
    // is read with *failed below.
    if (!failed)
        GTEST_SKIP() << why;
    EXPECT_TRUE(*failed);
}

TEST(XS_KeybankSample, ExportSkipsACompressedKeybank)
{
    ErrorCapture errors;
    ErrorCapture::messages().clear();
    testsupport::TempDir dir;
    XS_Keybank k = keybankOf(32);
    k.setFormat(XS_Keybank::WXC);
    // Refusing must leave no file behind, not even an empty one, and must tell the user exactly
    // once.
    EXPECT_FALSE(k.exportKeybank(dir.file("kb.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("kb.wav")));
    EXPECT_EQ(ErrorCapture::messages().size(), 1u);
}
