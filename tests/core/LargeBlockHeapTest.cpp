// The large blocks' heap: blocks of every length made and freed in any
// order keep what was written into them and never overlap; once freed pages
// have gone back, memory is marked for huge pages only around blocks in use;
// freed pages go back when asked and on their own, and the heap's address
// space with its last block.
#include "core/LargeBlockHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;

struct Block
{
    unsigned char* at;
    std::size_t bytes;
    unsigned char mark;
};

bool holds(const Block& b)
{
    return b.at[0] == b.mark && b.at[b.bytes / 2] == b.mark && b.at[b.bytes - 1] == b.mark;
}

// The bytes of the huge pages the blocks reach into.
std::size_t hugePagesOf(const std::vector<Block>& blocks)
{
    std::set<std::uintptr_t> pages;
    for (const Block& b : blocks) {
        const auto from = reinterpret_cast<std::uintptr_t>(b.at);
        for (std::uintptr_t h = from & ~(kHuge - 1); h < from + b.bytes; h += kHuge)
            pages.insert(h);
    }
    return pages.size() * kHuge;
}

} // namespace

TEST(LargeBlockHeap, BlocksMadeAndFreedInAnyOrder)
{
    qv::LargeBlockHeap heap(std::chrono::hours(1)); // freed pages go back when asked
    std::mt19937 random(11);
    std::vector<Block> live;
    const std::size_t lengths[] = {1, 4096, 4097, 256 << 10, 1000000, 2 << 20, (2 << 20) + 1, 9 << 20, 70 << 20};
    for (int step = 0; step < 600; ++step) {
        if (live.empty() || random() % 3 != 0) {
            Block b;
            b.bytes = lengths[random() % std::size(lengths)] + (random() % 2) * (random() % 300000);
            b.at = static_cast<unsigned char*>(heap.allocate(b.bytes));
            ASSERT_NE(b.at, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b.at) % 4096, 0u);
            b.mark = static_cast<unsigned char>(random());
            b.at[0] = b.at[b.bytes / 2] = b.at[b.bytes - 1] = b.mark;
            live.push_back(b);
        } else {
            const auto gone = live.begin() + static_cast<long>(random() % live.size());
            ASSERT_TRUE(holds(*gone)) << "step " << step;
            heap.free(gone->at);
            live.erase(gone);
        }
        // No two blocks in use overlap; once freed pages have gone back,
        // only the huge pages around the blocks in use are marked.
        if (step % 7 == 0)
            heap.release();
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
        for (const Block& b : live)
            spans.emplace_back(reinterpret_cast<std::uintptr_t>(b.at), reinterpret_cast<std::uintptr_t>(b.at) + b.bytes);
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i)
            ASSERT_LE(spans[i - 1].second, spans[i].first) << "step " << step;
        const qv::LargeBlockHeap::Stats s = heap.stats();
        ASSERT_EQ(s.blocks, live.size());
        if (step % 7 == 0) {
            ASSERT_LE(s.marked, hugePagesOf(live)) << "step " << step;
        }
    }
    for (const Block& b : live) {
        EXPECT_TRUE(holds(b));
        heap.free(b.at);
    }
    heap.release();
    const qv::LargeBlockHeap::Stats s = heap.stats();
    EXPECT_EQ(s.blocks, 0u);
    EXPECT_EQ(s.freed, 0u);
    EXPECT_EQ(s.mapped, 0u) << "the regions go back with their last block";
    EXPECT_EQ(s.marked, 0u);
}

// A block the system cannot map is null; freeing null or a block of
// another heap changes nothing.
TEST(LargeBlockHeap, ImpossibleAndForeignBlocks)
{
    qv::LargeBlockHeap heap(std::chrono::hours(1));
    EXPECT_EQ(heap.allocate(std::size_t(1) << 62), nullptr);
    EXPECT_EQ(heap.allocate(std::size_t(-1)), nullptr);
    void* block = heap.allocate(300000);
    ASSERT_NE(block, nullptr);
    heap.free(nullptr);
    int other = 0;
    heap.free(&other);
    heap.free(static_cast<unsigned char*>(block) + 4096);
    EXPECT_EQ(heap.stats().blocks, 1u);
    heap.free(block);
    heap.release();
    EXPECT_EQ(heap.stats().mapped, 0u);
}

// Freed pages are kept for a block made soon after (it lies where the freed
// one lay) and go back on their own once their time is up.
TEST(LargeBlockHeap, FreedPagesAreKeptAWhile)
{
    qv::LargeBlockHeap heap(std::chrono::milliseconds(200));
    void* first = heap.allocate(3 << 20);
    ASSERT_NE(first, nullptr);
    heap.free(first);
    void* again = heap.allocate(3 << 20);
    EXPECT_EQ(again, first);
    heap.free(again);
    EXPECT_EQ(heap.stats().freed, std::size_t(3) << 20);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((heap.stats().freed != 0 || heap.stats().mapped != 0) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(heap.stats().freed, 0u);
    EXPECT_EQ(heap.stats().mapped, 0u);
}
