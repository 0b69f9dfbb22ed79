// The multichannel block, its view and the split complex vector.
#include <cstdint>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "dsp/AudioBuffer.h"
#include "dsp/SplitComplex.h"

namespace {

// An empty span counts as zero, as does negative zero; a NaN does not, because it compares unequal
// to 0.
bool allZero(std::span<const double> v)
{
    for (const double x : v)
        if (x != 0.0)
            return false;
    return true;
}

TEST(AudioBuffer, TwoChannelsShareOneAlignedZeroedBlock)
{
    AudioBuffer<double> buffer(2, 512);
    EXPECT_EQ(buffer.channelCount(), 2);
    EXPECT_EQ(buffer.frames(), 512);
    ASSERT_EQ(buffer.samples().size(), 1024u);
    EXPECT_TRUE(allZero(buffer.samples()));
    // Only the start of the block is checked for 64-byte alignment. Channel 1 follows 512 doubles,
    // or 4096 bytes, later, so here it is aligned too.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.samples().data()) % 64, 0u);
    EXPECT_EQ(buffer.channelPointers()[0], buffer.samples().data());
    EXPECT_EQ(buffer.channelPointers()[1], buffer.channelPointers()[0] + 512);
    EXPECT_EQ(buffer.channel(1).data(), buffer.channelPointers()[1]);
    EXPECT_EQ(buffer.channel(1).size(), 512u);
}

TEST(AudioBuffer, EmptyShapesHoldNoStorage)
{
    // The shape is kept even without samples: there are still three channel pointers to read, each
    // null, so callers may loop over the channels with zero frames.
    AudioBuffer<float> noFrames(3, 0);
    EXPECT_EQ(noFrames.channelCount(), 3);
    EXPECT_EQ(noFrames.frames(), 0);
    EXPECT_TRUE(noFrames.samples().empty());
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(noFrames.channelPointers()[c], nullptr) << "channel " << c;

    AudioBuffer<double> noChannels(0, 100);
    EXPECT_EQ(noChannels.channelCount(), 0);
    EXPECT_TRUE(noChannels.samples().empty());
    EXPECT_EQ(AudioBufferRef<double>(noChannels).channelCount, 0u);
}

TEST(AudioBuffer, ViewWithFewerFramesExposesTheStartOfEachChannel)
{
    AudioBuffer<double> buffer(2, 1024);
    // Each sample encodes its channel and frame, for example 10255 for channel 1, frame 255, so a
    // view with the wrong offset or length shows up in its first or last value.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            buffer.channel(c)[static_cast<std::size_t>(i)] = c * 10000 + i;

    const AudioBufferRef<double> view = buffer.ref(256);
    // The view borrows the buffer's own pointer table instead of copying it, so it must not
    // outlive the buffer. Fewer frames shorten each channel but leave the distance between
    // channels at 1024.
    EXPECT_EQ(view.channels, buffer.channelPointers());
    EXPECT_EQ(view.channelCount, 2u);
    EXPECT_EQ(view.frames, 256);
    for (std::size_t c = 0; c < 2; ++c) {
        const std::span<double> channel = view.channel(c);
        ASSERT_EQ(channel.size(), 256u);
        EXPECT_EQ(channel.front(), c * 10000.0);
        EXPECT_EQ(channel.back(), c * 10000.0 + 255);
    }
    const AudioBufferRef<double> whole = buffer;
    EXPECT_EQ(whole.frames, 1024);
    EXPECT_EQ(whole[1].data(), buffer.channelPointers()[1]);
}

TEST(AudioBuffer, ResizeMovesTheChannelBoundariesAndZeroesNewSamples)
{
    AudioBuffer<double> buffer(2, 2);
    for (double& x : buffer.samples())
        x = 7.0;
    buffer.resize(2, 480);
    EXPECT_EQ(buffer.frames(), 480);
    ASSERT_EQ(buffer.samples().size(), 960u);
    EXPECT_EQ(buffer.channelPointers()[0], buffer.samples().data());
    EXPECT_EQ(buffer.channelPointers()[1], buffer.channelPointers()[0] + 480);
    // The first four samples held the old 7s and are left out, as just the added ones are expected
    // to be zero. Channel 1 used to start at index 2 and now starts at 480, so old contents do not
    // stay with their channel.
    EXPECT_TRUE(allZero(buffer.samples().subspan(4)));

    buffer.resize(3, 0);
    EXPECT_EQ(buffer.channelCount(), 3);
    EXPECT_TRUE(buffer.samples().empty());
    EXPECT_EQ(buffer.channelPointers()[2], nullptr);
}

TEST(AudioBuffer, CannotBeCopiedAndMovesKeepTheirBlock)
{
    static_assert(!std::is_copy_constructible_v<AudioBuffer<double>>);
    static_assert(!std::is_copy_assignable_v<AudioBuffer<double>>);
    // Standard containers such as std::vector move their elements when growing only if the move
    // cannot throw or copying is impossible.
    static_assert(std::is_nothrow_move_constructible_v<AudioBuffer<double>>);

    AudioBuffer<double> source(2, 64);
    source.channel(1)[3] = 42.0;
    AudioBuffer<double> moved(std::move(source));
    ASSERT_EQ(moved.samples().size(), 128u);
    // The pointers have to match the block the new owner holds, and the 42 shows that the samples
    // came along. The source is left reporting zero channels.
    EXPECT_EQ(moved.channelPointers()[0], moved.samples().data());
    EXPECT_EQ(moved.channelPointers()[1], moved.samples().data() + 64);
    EXPECT_EQ(moved.channel(1)[3], 42.0);
    EXPECT_EQ(source.channelCount(), 0); // NOLINT(bugprone-use-after-move)

    AudioBuffer<double> assigned(1, 8);
    // The target starts with one channel of 8 frames, so its old shape and pointers have to be
    // replaced along with the storage.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.channelPointers()[1], assigned.samples().data() + 64);
    EXPECT_EQ(assigned.channel(1)[3], 42.0);
}

TEST(SplitComplex, HalvesStartAsAlignedZeros)
{
    split_complex<double> z(2048);
    ASSERT_EQ(z.re.size(), 2048u);
    ASSERT_EQ(z.im.size(), 2048u);
    EXPECT_TRUE(allZero(z.re));
    EXPECT_TRUE(allZero(z.im));
    // Real and imaginary parts are separate arrays, so each one's alignment is checked.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(z.re.data()) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(z.im.data()) % 64, 0u);

    const split_complex_ref<double> view = z;
    EXPECT_EQ(view.re.data(), z.re.data());
    EXPECT_EQ(view.im.size(), 2048u);
    // A writable view converts to a read-only one over the same samples; a const vector, below,
    // gives a read-only view directly.
    const split_complex_ref<const double> reading = view;
    EXPECT_EQ(reading.im.data(), z.im.data());
    const split_complex<double>& constant = z;
    const split_complex_ref<const double> fromConst = constant;
    EXPECT_EQ(fromConst.re.data(), z.re.data());
}

} // namespace
