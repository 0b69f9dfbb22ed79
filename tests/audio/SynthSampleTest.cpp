/*
 * Checks that samples are handed on by moving: a SynthSample and the list that owns them cannot be
 * copied, and the large channel arrays keep their address when they enter the list.
 */
#include "audio/SynthSample.h"

#include <gtest/gtest.h>

#include <type_traits>

static_assert(!std::is_copy_constructible_v<SynthSample>);
static_assert(std::is_nothrow_move_constructible_v<SynthSample>);
static_assert(!std::is_copy_constructible_v<SynthSamplesOwner>);

TEST(SynthSample, AnEmptyListIsValid)
{
    SynthSamplesOwner list;
    EXPECT_TRUE(list.empty());
}

TEST(SynthSample, MovedSamplesKeepTheirChannelArrays)
{
    SynthSamplesOwner list;
    for (int k = 0; k < 3; ++k) {
        Wave w;
        w.channels = 2;
        w.left.assign(1000, 0.25 * k);
        w.right.assign(1000, -0.25 * k);
        Keybank zone;
        zone.rootKey = static_cast<uint8_t>(60 + k);
        // Noted before the move: the same address afterwards means the array was handed over.
        const double* data = w.left.data();
        list.push_back(SynthSample(std::move(w), zone));
        EXPECT_EQ(list.back().wave.left.data(), data); // moved, not copied
    }
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].zone.rootKey, 62);
    EXPECT_EQ(list[2].wave.right[999], -0.5);
    // Alignment to 64 bytes must survive the list's growth.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list[1].wave.left.data()) % 64, 0u);

    SynthSamplesOwner other = std::move(list);
    EXPECT_EQ(other.size(), 3u);
    // Destroying the list frees every channel array (checked by the leak
    // sanitizer of the test build).
}
