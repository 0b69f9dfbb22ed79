// The heap policy's large blocks, as the program's byte buffers use them.
#include "core/BufferT.h"
#include "core/HeapPolicy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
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

// Many buffers of the length of a long waveform's channel lie packed: they
// take their own pages and no more, and the regions hold little beside them.
// Once they are freed, the regions go back to the system but for one.
TEST(HeapPolicy, BlocksArePackedAndRegionsGoBack)
{
    const qv::LargeBlockStats start = qv::large_block_stats();
    constexpr size_t kCount = 100, kBytes = 1000000;
    {
        std::vector<Buffer> channels(kCount);
        for (Buffer& c : channels)
            c.reserve(kBytes); // the pages are not touched
        const qv::LargeBlockStats full = qv::large_block_stats();
        EXPECT_EQ(full.blocks - start.blocks, kCount);
        const size_t pages = (kBytes + kPage - 1) / kPage * kPage;
        EXPECT_EQ(full.blockBytes - start.blockBytes, kCount * pages);
        // At most one region's worth of room beyond the blocks.
        EXPECT_LE(full.mappedBytes, start.mappedBytes + kCount * pages + (size_t(64) << 20));
    }
    const qv::LargeBlockStats end = qv::large_block_stats();
    EXPECT_EQ(end.blocks, start.blocks);
    EXPECT_EQ(end.blockBytes, start.blockBytes);
    EXPECT_LE(end.regions, start.regions + 1);
    if (start.blocks == 0)
        EXPECT_LE(end.regions, 1u);

    // A block larger than a region has one of its own, which goes back with it.
    {
        Buffer huge;
        huge.reserve(100ll << 20);
        EXPECT_GE(qv::large_block_stats().mappedBytes, end.mappedBytes + (size_t(100) << 20));
    }
    EXPECT_EQ(qv::large_block_stats().mappedBytes, end.mappedBytes);

    // Loading the same samples again and again reuses the memory.
    for (int round = 0; round < 20; ++round) {
        Buffer b;
        b.reserve(30ll << 20);
    }
    EXPECT_LE(qv::large_block_stats().mappedBytes, end.mappedBytes + (size_t(64) << 20));
}

// The regions are marked for transparent huge pages where the system has
// them (its own switch not "never").
TEST(HeapPolicy, RegionsAreMarkedForHugePages)
{
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    if (!std::getline(enabled, mode) || mode.find("[never]") != std::string::npos)
        GTEST_SKIP() << "no transparent huge pages on this system";
    Buffer b;
    b.reserve(4ll << 20);
    ASSERT_TRUE(qv::large_block_stats().hugePages);
    // The kernel's own word: the mapping that holds the block may have them.
    const auto at = reinterpret_cast<std::uintptr_t>(b.data());
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false, found = false;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(' ') > line.find('-')) {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0) {
            EXPECT_NE(line.find('1'), std::string::npos) << line;
            found = true;
        }
    }
    EXPECT_TRUE(found) << "no THPeligible line for the block's mapping";
}

// A block the system cannot give is std::bad_alloc, and the buffer that asked
// for it is left empty.
TEST(HeapPolicy, ImpossibleBlockIsBadAlloc)
{
    EXPECT_THROW(qv::allocate_large_block(size_t(1) << 62), std::bad_alloc);
    Buffer b(10, 1);
    EXPECT_THROW(b.reserve(1ll << 62), std::bad_alloc);
    EXPECT_TRUE(b.empty());
}

// Threads take and free blocks at once (a long file read by two threads);
// every block keeps what its thread wrote.
TEST(HeapPolicy, ThreadsShareTheRegions)
{
    const qv::LargeBlockStats start = qv::large_block_stats();
    struct Block
    {
        unsigned char* at;
        size_t bytes;
        unsigned char mark;
    };
    auto holds = [](const Block& b) {
        for (size_t i = 0; i < b.bytes; i += 4093)
            if (b.at[i] != b.mark)
                return false;
        return b.at[b.bytes - 1] == b.mark;
    };
    auto work = [&holds](unsigned seed, bool* ok) {
        std::mt19937 random(seed);
        std::vector<Block> kept;
        for (int i = 0; i < 200; ++i) {
            Block b;
            b.bytes = qv::kLargeBlock + random() % (3u << 20);
            b.at = static_cast<unsigned char*>(qv::allocate_large_block(b.bytes));
            b.mark = static_cast<unsigned char>(random());
            std::memset(b.at, b.mark, b.bytes);
            kept.push_back(b);
            if (kept.size() > 8) {
                const auto gone = kept.begin() + static_cast<long>(random() % kept.size());
                *ok = *ok && holds(*gone);
                qv::free_large_block(gone->at, gone->bytes);
                kept.erase(gone);
            }
        }
        for (const Block& b : kept) {
            *ok = *ok && holds(b);
            qv::free_large_block(b.at, b.bytes);
        }
    };
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(work, t + 1, &ok[t]);
    for (std::thread& t : threads)
        t.join();
    for (bool k : ok)
        EXPECT_TRUE(k);
    const qv::LargeBlockStats end = qv::large_block_stats();
    EXPECT_EQ(end.blocks, start.blocks);
    EXPECT_LE(end.regions, start.regions + 1);
}

#if defined(HEAP_TEST_ASAN)
// Under AddressSanitizer a read past a large block, or of a freed one, is
// reported as on the C library's heap.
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
        "use-after-poison");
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
        "use-after-poison");
}
#endif
