// The program's byte buffers in the storages of the heap policy. The heap
// the program runs on is tested in allocator/, in a binary of its own.
#include "core/BufferT.h"
#include "core/HeapPolicy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_TEST_ASAN 1
#endif

namespace {

constexpr size_t kPage = 4096;

unsigned char patternAt(size_t i)
{
    return static_cast<unsigned char>((i * 2654435761u) >> 13);
}

// The first index whose byte is not the pattern's, or the size.
size_t firstWrong(const Buffer& b, size_t from = 0)
{
    for (size_t i = from; i < b.size(); ++i)
        if (b[i] != patternAt(i))
            return i;
    return b.size();
}

bool onPage(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % kPage == 0;
}

} // namespace

// A buffer keeps its bytes while it grows from the C++ heap into large
// blocks, grows within them, is copied and moved, and shrinks back.
TEST(HeapPolicy, BufferKeepsItsBytesThroughEveryStorage)
{
    Buffer b;
    const unsigned char* last = nullptr;
    int moves = 0;
    // One byte at a time, past the large-block size and over several regrowths.
    for (size_t i = 0; i < 3 * qv::kLargeBlock + 5; ++i) {
        b.push_back(patternAt(i));
        if (b.data() != last) {
            ++moves;
            last = b.data();
        }
    }
    EXPECT_GT(moves, 3);
    ASSERT_EQ(firstWrong(b), b.size());
    EXPECT_TRUE(onPage(b.data()));

    // Appended from a span, then grown by resize with a fill byte.
    std::vector<unsigned char> tail(qv::kLargeBlock);
    for (size_t i = 0; i < tail.size(); ++i)
        tail[i] = patternAt(b.size() + i);
    b.insert(b.end(), tail.begin(), tail.end());
    ASSERT_EQ(firstWrong(b), b.size());
    const size_t before = b.size();
    b.resize(static_cast<long long>(before + 3 * qv::kLargeBlock), 0x5A);
    ASSERT_EQ(firstWrong(b), before);
    for (size_t i = before; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0x5A) << i;

    // A copy is equal; a move takes the block itself.
    Buffer copy = b;
    EXPECT_EQ(copy, b);
    EXPECT_NE(copy.data(), b.data());
    const unsigned char* block = copy.data();
    Buffer moved = std::move(copy);
    EXPECT_EQ(moved.data(), block);
    EXPECT_EQ(moved, b);

    // Back below the large-block size: into the C++ heap, bytes kept.
    b.resize(1000);
    b.shrink_to_fit();
    EXPECT_EQ(b.size(), 1000u);
    EXPECT_EQ(firstWrong(b), b.size());
}

// Large blocks start on a page: whatever needs its samples aligned (64 bytes
// for the vector kernels) finds them so.
TEST(HeapPolicy, LargeBlocksStartOnAPage)
{
    for (const size_t n : {qv::kLargeBlock, qv::kLargeBlock + 1, size_t(1000000), (size_t(5) << 20) + 3}) {
        Buffer b;
        b.reserve(static_cast<long long>(n));
        EXPECT_TRUE(onPage(b.data())) << n;
    }
}

#if defined(HEAP_TEST_ASAN)
// Under AddressSanitizer a large block is a block of its heap: a read past
// it, or of a freed one, is reported.
TEST(HeapPolicy, AddressSanitizerSeesPastTheBlocks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Buffer b;
            b.reserve(static_cast<long long>(qv::kLargeBlock + 3));
            b.resize(static_cast<long long>(qv::kLargeBlock + 3), 1);
            const volatile unsigned char* past = b.data() + b.capacity();
            (void)*past;
        },
        "heap-buffer-overflow");
    EXPECT_DEATH(
        {
            const volatile unsigned char* freed = nullptr;
            {
                Buffer b;
                b.resize(static_cast<long long>(qv::kLargeBlock), 1);
                freed = b.data();
            }
            (void)*freed;
        },
        "heap-use-after-free");
}
#endif
