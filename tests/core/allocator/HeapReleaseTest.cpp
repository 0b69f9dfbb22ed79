// The heap as the program runs on it: freed memory goes back to the system,
// from every thread and on its own, large blocks lie in huge pages apart from
// the small ones, and a failed allocation is std::bad_alloc.
#include "core/HeapPolicy.h"

#include <gtest/gtest.h>

#include <jemalloc/jemalloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25 // Linux 6.1
#endif

namespace {

using ByteVector = std::vector<unsigned char, qv::buffer_allocator<unsigned char>>;

constexpr long long kMiB = 1 << 20;

// A size of the process's status ("VmRSS", "VmSize") in bytes.
long long statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    return -1;
}

// The process's resident size in bytes.
long long residentBytes()
{
    return statusBytes("VmRSS");
}

// Waits until the resident size is at most `bytes`, for at most `limitMs`;
// returns the last reading.
long long residentFallsTo(long long bytes, int limitMs)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    long long now = residentBytes();
    while (now > bytes && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = residentBytes();
    }
    return now;
}

// A byte of its own for a place in a block: the places are the first byte
// of every 4 KiB from the block's start and its last byte, so that every
// page the block lies in holds one, and no stamp is 0, so that a page the
// heap dropped (and the system gave back zeroed) does not read as written.
unsigned char stampAt(unsigned block, size_t at)
{
    return static_cast<unsigned char>(1 + (block * 131u + (at >> 12) * 7u + (at & 4095u)) % 255u);
}

// The places of a block of `size` bytes that hold stamps.
std::vector<size_t> stampPlaces(size_t size)
{
    std::vector<size_t> places;
    for (size_t at = 0; at < size; at += 4096)
        places.push_back(at);
    if (size > 0)
        places.push_back(size - 1);
    return places;
}

// Writes the block's stamps over what it holds.
void stamp(ByteVector& b, unsigned block)
{
    for (const size_t at : stampPlaces(b.size()))
        b[at] = stampAt(block, at);
}

// Whether every page of the block still holds what was written into it.
bool holdsStamps(const ByteVector& b, unsigned block)
{
    for (const size_t at : stampPlaces(b.size()))
        if (b[at] != stampAt(block, at))
            return false;
    return true;
}

// What a document's load or an import does on a worker: large channels,
// samples in the editing form (doubles, blocks of the C++ heap) and many
// small records, every page written.
struct Work
{
    std::vector<ByteVector> channels;
    std::vector<std::vector<double>> samples;
    std::vector<std::unique_ptr<unsigned char[]>> records;

    void fill(std::mt19937& random, long long bytes)
    {
        for (long long done = 0; done < bytes;) {
            const unsigned kind = random() % 4;
            if (kind == 0) {
                const size_t n = 100 + random() % 20000;
                records.emplace_back(new unsigned char[n]);
                std::memset(records.back().get(), 1, n);
                done += static_cast<long long>(n);
            } else if (kind == 1) {
                const size_t n = (1u << 17) + random() % (1u << 20);
                samples.emplace_back(n, 0.5);
                done += static_cast<long long>(n * sizeof(double));
            } else {
                const size_t n = qv::kLargeBlock + random() % (3u << 20);
                channels.emplace_back(n, static_cast<unsigned char>(random()));
                done += static_cast<long long>(n);
            }
        }
    }
};

// The flags of the mapping that holds `at` ("rd wr mr mw me ac hg"...), and
// its resident huge pages in KiB.
struct Mapping
{
    std::string flags;
    long long hugeKiB = 0;
    bool found = false;
};

Mapping mappingOf(const void* at)
{
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping m;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(' ') > line.find('-')) {
            if (m.found)
                break;
            inside = address >= from && address < to;
            m.found = inside;
            continue;
        }
        if (!inside)
            continue;
        if (line.rfind("AnonHugePages:", 0) == 0)
            m.hugeKiB = std::stoll(line.substr(14));
        if (line.rfind("VmFlags:", 0) == 0)
            m.flags = line.substr(8) + " ";
    }
    return m;
}

// Bytes of the process's mappings marked for transparent huge pages.
long long markedForHugePages()
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    long long size = 0, marked = 0;
    while (std::getline(smaps, line)) {
        if (line.rfind("Size:", 0) == 0)
            size = std::stoll(line.substr(5)) * 1024;
        else if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos)
            marked += size;
    }
    return marked;
}

// The process's address space in bytes.
long long virtualBytes()
{
    return statusBytes("VmSize");
}

// Keeps the compiler from leaving out a block that nothing reads.
void keep(const void* block)
{
    asm volatile("" : : "g"(block) : "memory");
}

// Page faults of this process so far.
long pageFaults()
{
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

bool systemHasHugePages()
{
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    return std::getline(enabled, mode) && mode.find("[never]") == std::string::npos;
}

} // namespace

// The allocator takes the program's configuration: without it freed pages
// would wait for the thread that freed them to allocate again, and stay for
// the allocator's own decay time.
TEST(HeapRelease, TheHeapRunsAsConfigured)
{
    const qv::HeapStats stats = qv::heap_stats();
    EXPECT_TRUE(stats.jemalloc);
    bool background = false;
    size_t length = sizeof background;
    ASSERT_EQ(mallctl("opt.background_thread", &background, &length, nullptr, 0), 0);
    EXPECT_TRUE(background);
    for (const char* name : {"opt.dirty_decay_ms", "arenas.dirty_decay_ms", "arena.0.dirty_decay_ms"}) {
        ssize_t decay = -1;
        length = sizeof decay;
        ASSERT_EQ(mallctl(name, &decay, &length, nullptr, 0), 0) << name;
        EXPECT_EQ(decay, qv::kFreedPagesKeptMs) << name;
    }
    ssize_t muzzy = -1;
    length = sizeof muzzy;
    ASSERT_EQ(mallctl("opt.muzzy_decay_ms", &muzzy, &length, nullptr, 0), 0);
    EXPECT_EQ(muzzy, 0) << "pages freed lazily still count as the process's";
}

// Workers that filled 256 MiB between them and freed it leave the process as
// large as it was: at once when asked, and on their own within the time
// freed pages are kept (and half as long again, for a loaded machine; with
// the allocator's own ten seconds, half of them would still be there).
TEST(HeapRelease, FreedMemoryGoesBackFromEveryThread)
{
    const long long before = residentBytes();
    for (const bool asked : {true, false}) {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < 4; ++t)
            workers.emplace_back([t] {
                std::mt19937 random(t + 1);
                Work work;
                work.fill(random, 64 * kMiB);
            });
        for (std::thread& w : workers)
            w.join();
        if (asked) {
            qv::release_freed_memory();
            EXPECT_LE(residentBytes(), before + 32 * kMiB) << "released when asked";
        } else {
            EXPECT_GT(residentBytes(), before + 32 * kMiB) << "freed pages are kept a while";
            EXPECT_LE(residentFallsTo(before + 32 * kMiB, qv::kFreedPagesKeptMs * 3 / 2), before + 32 * kMiB)
                << "released on its own";
        }
    }
    // Again and again: the memory kept does not grow from round to round.
    for (int round = 0; round < 3; ++round) {
        std::mt19937 random(round + 7);
        Work work;
        work.fill(random, 128 * kMiB);
    }
    qv::release_freed_memory();
    EXPECT_LE(residentBytes(), before + 32 * kMiB);
}

// A long buffer freed while a short one made after it lives on goes back
// whole: the short one holds no more than its own pages.
TEST(HeapRelease, ABlockLeftBehindHoldsOnlyItsOwnPages)
{
    const long long before = residentBytes();
    ByteVector keeps;
    {
        ByteVector longOne(200 * kMiB, 1);
        keeps.assign(qv::kLargeBlock, 2);
        ASSERT_GE(residentBytes(), before + 190 * kMiB);
    }
    qv::release_freed_memory();
    EXPECT_LE(residentBytes(), before + 16 * kMiB);
    EXPECT_EQ(keeps.back(), 2);
}

// Large blocks lie in memory marked for transparent huge pages, and the
// program's small blocks do not: each would hold a huge page of its own.
TEST(HeapRelease, LargeBlocksLieInHugePagesApartFromSmallOnes)
{
    if (!systemHasHugePages())
        GTEST_SKIP() << "no transparent huge pages on this system";
    ASSERT_TRUE(qv::heap_stats().hugePages);
    ByteVector channel(32 * kMiB, 1);
    const Mapping large = mappingOf(channel.data());
    ASSERT_TRUE(large.found);
    EXPECT_NE(large.flags.find(" hg "), std::string::npos) << large.flags;
    EXPECT_GT(large.hugeKiB, 0) << "32 MiB written and not one huge page";
    std::unique_ptr<unsigned char[]> record(new unsigned char[1000]);
    const Mapping small = mappingOf(record.get());
    ASSERT_TRUE(small.found);
    EXPECT_EQ(small.flags.find(" hg "), std::string::npos) << small.flags;
}

// Memory freed and taken again soon after, on the thread that made the
// process's first allocation and on a worker, is found still there: none of
// its pages is faulted in again. The same long block again (the same file
// read again), and short blocks where a long one was (an import's samples
// where the file before it lay); a large block again.
TEST(HeapRelease, MemoryTakenAgainSoonFindsItsPages)
{
    auto longBlock = [] {
        std::vector<double> channel(24 * kMiB / sizeof(double), 1.0);
        keep(channel.data());
    };
    auto largeBlock = [] {
        ByteVector bytes(24 * kMiB, 1);
        keep(bytes.data());
    };
    auto shortBlocks = [] {
        std::vector<std::vector<short>> samples;
        // 17 MB in all, less than the long block.
        for (int i = 0; i < 150; ++i) {
            samples.emplace_back(50000 + 100 * i, short(i));
            keep(samples.back().data());
        }
    };
    auto faultsOfSecondRound = [](auto first, auto second) {
        first();
        const long before = pageFaults();
        second();
        return pageFaults() - before;
    };
    const long pages = 24 * kMiB / 4096;
    EXPECT_LT(faultsOfSecondRound(longBlock, longBlock), pages / 10) << "a long block, on the first thread";
    EXPECT_LT(faultsOfSecondRound(longBlock, shortBlocks), pages / 10) << "short blocks, on the first thread";
    // Huge pages: a fault maps 512 pages.
    EXPECT_LT(faultsOfSecondRound(largeBlock, largeBlock), 3) << "a large block, on the first thread";
    long worker[2] = {};
    std::thread([&] {
        worker[0] = faultsOfSecondRound(longBlock, longBlock);
        worker[1] = faultsOfSecondRound(longBlock, shortBlocks);
    }).join();
    EXPECT_LT(worker[0], pages / 10) << "a long block, on a worker";
    EXPECT_LT(worker[1], pages / 10) << "short blocks, on a worker";
}

// A file's samples loaded again after the first load's were freed and given
// back are faulted in as the first were, a huge page at a time, and nothing
// of them stays: not while a block made before them (a resource read at
// start-up) lives on, nor one made between the loads.
TEST(HeapRelease, LargeBlocksGivenBackAreFaultedInWholeAgain)
{
    if (!systemHasHugePages())
        GTEST_SKIP() << "no transparent huge pages on this system";
    const ByteVector resource(1 << 20, 7);
    const long long before = residentBytes();
    auto load = [] {
        const long before = pageFaults();
        std::vector<ByteVector> channels;
        for (int i = 0; i < 100; ++i)
            channels.emplace_back(1000000, static_cast<unsigned char>(i));
        return pageFaults() - before;
    };
    const long first = load();
    qv::release_freed_memory();
    const ByteVector between(qv::kLargeBlock, 8);
    const long second = load();
    qv::release_freed_memory();
    const long third = load();
    qv::release_freed_memory();
    // 100 MB in 4 KiB pages would be 24,000 faults.
    EXPECT_LT(first, 4000);
    EXPECT_LT(second, first + 1000);
    EXPECT_LT(third, first + 1000);
    EXPECT_LE(residentBytes(), before + 8 * kMiB);
    EXPECT_EQ(resource.back() + between.back(), 15);
}

// A block the system cannot give is std::bad_alloc, and a buffer that asked
// for it keeps what it held.
TEST(HeapRelease, ImpossibleBlockIsBadAlloc)
{
    EXPECT_THROW(qv::allocate_large_block(size_t(1) << 62), std::bad_alloc);
    ByteVector b(10, 1);
    EXPECT_THROW(b.reserve(size_t(1) << 62), std::bad_alloc);
    EXPECT_EQ(b, ByteVector(10, 1));
}

// Threads take and free large blocks at once (a long file read by two
// threads, imports on the workers); every block keeps what its thread wrote.
TEST(HeapRelease, ThreadsTakeAndFreeLargeBlocksAtOnce)
{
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
            *ok = *ok && reinterpret_cast<std::uintptr_t>(b.at) % 4096 == 0;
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
}

// Memory is given back from two threads at once (two windows closed
// together, an import ending as a window closes) while a third takes and
// frees large blocks, again and again for a few seconds; every block keeps
// what was written into it.
TEST(HeapRelease, ReleasesFromTwoThreadsAtOnce)
{
    std::atomic<bool> stop{false};
    bool held = true;
    std::thread taker([&] {
        std::mt19937 random(5);
        std::vector<std::pair<ByteVector, unsigned>> kept;
        for (unsigned block = 0; !stop.load(); ++block) {
            kept.emplace_back(ByteVector(qv::kLargeBlock + random() % (1u << 20), static_cast<unsigned char>(random())),
                              block);
            stamp(kept.back().first, block);
            if (kept.size() > 1) {
                held = held && holdsStamps(kept.front().first, kept.front().second);
                kept.erase(kept.begin());
            }
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    long releases[2] = {};
    std::vector<std::thread> releasers;
    for (long& count : releases)
        releasers.emplace_back([&count, until] {
            while (std::chrono::steady_clock::now() < until) {
                qv::release_freed_memory();
                ++count;
            }
        });
    for (std::thread& r : releasers)
        r.join();
    stop.store(true);
    taker.join();
    EXPECT_TRUE(held);
    EXPECT_GT(releases[0] + releases[1], 1000);
}

// A document kept open gains a waveform pasted from a long one that is then
// closed, round after round, as a user copies waveforms out of a large file
// into a small one. The process grows by what it keeps (the pasted channels
// and the clipboard's copy of the last ones), and once those are gone it is
// as large as it was.
TEST(HeapRelease, AClosedDocumentLeavesNothingBehindWhatWasPastedFromIt)
{
    static constexpr size_t kChannel = 1000000; // a stereo waveform's channel: 500,000 16-bit frames
    std::vector<ByteVector> small;       // the small document's channels
    small.emplace_back(300000, 1);
    std::vector<ByteVector> clipboard;
    qv::release_freed_memory();
    const long long start = residentBytes();
    std::vector<long long> growth;
    for (int round = 0; round < 6; ++round) {
        std::vector<ByteVector> large; // loaded on a worker
        std::thread([&large] {
            for (int i = 0; i < 200; ++i)
                large.emplace_back(kChannel, static_cast<unsigned char>(i));
        }).join();
        clipboard.assign(large.begin() + 2 * round, large.begin() + 2 * round + 2); // copied
        small.insert(small.end(), clipboard.begin(), clipboard.end());              // pasted
        large.clear();                                                              // closed
        qv::release_freed_memory();
        growth.push_back(residentBytes() - start);
    }
    // What the rounds keep: two channels pasted a round, and the clipboard.
    for (size_t round = 0; round < growth.size(); ++round) {
        const long long alive = static_cast<long long>((2 * round + 4) * kChannel);
        EXPECT_LE(growth[round], alive + 4 * kMiB) << "after round " << round + 1;
    }
    small.resize(1);
    clipboard.clear();
    qv::release_freed_memory();
    EXPECT_LE(residentBytes() - start, 4 * kMiB) << "with the pasted channels and the clipboard gone";
    EXPECT_EQ(small.front().back(), 1);
}

// Once blocks around those that live on are freed and memory given back,
// only the live blocks lie in memory marked for huge pages (a whole huge page
// at most where they reach into one), and no freed page beside them is
// filled in again when the system gathers small pages into huge ones (as
// its khugepaged does while the program idles; asked for here at once).
TEST(HeapRelease, OnlyLiveBlocksLieInMemoryMarkedForHugePages)
{
    if (!systemHasHugePages())
        GTEST_SKIP() << "no transparent huge pages on this system";
    std::vector<ByteVector> blocks;
    for (unsigned i = 0; i < 100; ++i) {
        blocks.emplace_back(1000000 + 4096 * i, static_cast<unsigned char>(i));
        stamp(blocks.back(), i);
    }
    ASSERT_GT(markedForHugePages(), 64 * kMiB) << "the blocks lie in huge pages while they live";
    // Every tenth lives on; the huge pages they reach into.
    std::vector<ByteVector> live;
    std::vector<unsigned> liveNumbers;
    std::vector<std::uintptr_t> hugePages;
    constexpr std::uintptr_t kHuge = 2 << 20;
    for (unsigned i = 5; i < blocks.size(); i += 10) {
        liveNumbers.push_back(i);
        live.push_back(std::move(blocks[i]));
        const auto from = reinterpret_cast<std::uintptr_t>(live.back().data());
        for (std::uintptr_t h = from & ~(kHuge - 1); h < from + live.back().size(); h += kHuge)
            hugePages.push_back(h);
    }
    blocks.clear();
    qv::release_freed_memory();
    std::sort(hugePages.begin(), hugePages.end());
    hugePages.erase(std::unique(hugePages.begin(), hugePages.end()), hugePages.end());
    const long long rounded = static_cast<long long>(hugePages.size() * kHuge);
    // Nothing else of the process is marked.
    EXPECT_LE(markedForHugePages(), rounded);
    const long long before = residentBytes();
    // Refused where the memory may not be gathered (and by a system older
    // than the call).
    for (const std::uintptr_t h : hugePages)
        ::madvise(reinterpret_cast<void*>(h), kHuge, MADV_COLLAPSE);
    EXPECT_LE(residentBytes() - before, kMiB) << "freed pages beside the live blocks were filled in";
    for (size_t k = 0; k < live.size(); ++k)
        EXPECT_TRUE(holdsStamps(live[k], liveNumbers[k])) << "live block " << liveNumbers[k] << " lost what it held";
}

// Giving memory back again and again (a window closed, an import ended)
// leaves the address space as large as it was.
TEST(HeapRelease, ReleasesKeepTheAddressSpace)
{
    const long long before = virtualBytes();
    for (int i = 0; i < 3000; ++i) {
        {
            ByteVector b(qv::kLargeBlock, 1);
            keep(b.data());
        }
        qv::release_freed_memory();
    }
    EXPECT_LE(virtualBytes() - before, 64 * kMiB);
}
