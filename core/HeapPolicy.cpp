#include "core/HeapPolicy.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib> // defines __GLIBC__ on the GNU C library
#include <mutex>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_ASAN 1
#endif
#if defined(QV_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

namespace qv {

bool keep_freed_heap_memory()
{
#if defined(__GLIBC__)
    constexpr int kMapAbove = 32 << 20; // the largest the adaptive threshold reaches
    constexpr int kKeepUpTo = 64 << 20; // twice that, as the adaptive policy keeps
    // Setting either threshold fixes both (no more adaptation).
    return mallopt(M_MMAP_THRESHOLD, kMapAbove) == 1 && mallopt(M_TRIM_THRESHOLD, kKeepUpTo) == 1;
#else
    return false;
#endif
}

void map_pages_for_write(unsigned char* at, std::size_t n)
{
    constexpr std::size_t kWorthIt = std::size_t(256) << 10;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (n < kWorthIt || page == 0)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~std::uintptr_t(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(at) + n) & ~std::uintptr_t(page - 1);
    if (end <= begin)
        return;
    // Memory reused from earlier buffers is mapped already, and asking again
    // costs a walk over every page: only the span from the first page not
    // mapped yet to the last one is asked for (a page table look-up per page
    // is far cheaper than either).
    unsigned char resident[4096];
    std::uintptr_t first = end, last = begin;
    for (std::uintptr_t from = begin; from < end;) {
        const std::size_t pages = std::min<std::size_t>(sizeof resident, (end - from) / page);
        if (::mincore(reinterpret_cast<void*>(from), pages * page, resident) != 0) {
            first = begin;
            last = end;
            break;
        }
        for (std::size_t i = 0; i < pages; ++i) {
            if (resident[i] & 1)
                continue;
            const std::uintptr_t p = from + i * page;
            first = std::min(first, p);
            last = p + page;
        }
        from += pages * page;
    }
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

// ---- Large blocks -------------------------------------------------------------

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// A region holds this much, or one block larger than that.
constexpr std::size_t kRegionBytes = std::size_t(64) << 20;
// Blocks take whole pages of 4 KiB (and start on one).
constexpr std::size_t kGrain = std::size_t(4) << 10;

// Under AddressSanitizer the bytes of a region outside its blocks are
// poisoned, so that a read or write past a block's end, or into a freed one,
// is reported as it would be on the C library's heap.
void poison(void* at, std::size_t n)
{
#if defined(QV_ASAN)
    ASAN_POISON_MEMORY_REGION(at, n);
#else
    (void)at;
    (void)n;
#endif
}

void unpoison(void* at, std::size_t n)
{
#if defined(QV_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(at, n);
#else
    (void)at;
    (void)n;
#endif
}

class LargeBlockHeap
{
public:
    void* allocate(std::size_t bytes)
    {
        if (bytes > std::size_t(-1) - 2 * kHugePage)
            throw std::bad_alloc();
        const std::size_t need = roundUp(bytes, kGrain);
        const std::lock_guard<std::mutex> lock(mutex);
        for (Region& region : regions)
            for (std::size_t i = 0; i < region.free.size(); ++i)
                if (region.free[i].length >= need)
                    return take(region, i, need, bytes);
        Region region;
        region.length = std::max(kRegionBytes, roundUp(need, kHugePage));
        region.base = mapRegion(region.length, lastHuge);
        if (!region.base)
            throw std::bad_alloc();
        try {
            region.free.reserve(2);
            region.free.push_back({0, region.length});
            regions.push_back(std::move(region));
        } catch (...) {
            unmapRegion(region);
            throw;
        }
        return take(regions.back(), 0, need, bytes);
    }

    void free(void* block, std::size_t bytes) noexcept
    {
        if (!block)
            return;
        const std::size_t need = roundUp(bytes, kGrain);
        const std::lock_guard<std::mutex> lock(mutex);
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        auto region = std::find_if(regions.begin(), regions.end(), [at](const Region& r) {
            const auto base = reinterpret_cast<std::uintptr_t>(r.base);
            return at >= base && at - base < r.length;
        });
        if (region == regions.end())
            std::abort(); // not a large block: the heap is corrupt
        poison(block, need);
        const std::size_t offset = at - reinterpret_cast<std::uintptr_t>(region->base);
        // The free extents stay sorted and apart; their room was reserved when
        // the block was taken, so nothing is allocated here.
        std::vector<Extent>& free = region->free;
        auto next = std::lower_bound(free.begin(), free.end(), offset,
                                     [](const Extent& e, std::size_t o) { return e.at < o; });
        const bool joinsPrevious = next != free.begin() && (next - 1)->at + (next - 1)->length == offset;
        const bool joinsNext = next != free.end() && offset + need == next->at;
        if (joinsPrevious && joinsNext) {
            (next - 1)->length += need + next->length;
            free.erase(next);
        } else if (joinsPrevious) {
            (next - 1)->length += need;
        } else if (joinsNext) {
            next->at = offset;
            next->length += need;
        } else {
            free.insert(next, Extent{offset, need});
        }
        --region->blocks;
        region->blockBytes -= need;
        if (region->blocks > 0)
            return;
        // An empty region of the usual size is kept while no other empty one
        // is; any other goes back to the system.
        const bool anotherEmpty = std::any_of(regions.begin(), regions.end(), [&](const Region& r) {
            return &r != &*region && r.blocks == 0;
        });
        if (region->length == kRegionBytes && !anotherEmpty)
            return;
        unmapRegion(*region);
        regions.erase(region);
    }

    LargeBlockStats stats()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        LargeBlockStats s;
        s.regions = regions.size();
        for (const Region& r : regions) {
            s.mappedBytes += r.length;
            s.blocks += r.blocks;
            s.blockBytes += r.blockBytes;
        }
        s.hugePages = lastHuge;
        return s;
    }

private:
    struct Extent
    {
        std::size_t at = 0;
        std::size_t length = 0;
    };
    struct Region
    {
        unsigned char* base = nullptr;
        std::size_t length = 0;
        std::vector<Extent> free; // sorted by offset, no two touching
        std::size_t blocks = 0;
        std::size_t blockBytes = 0;
    };

    static std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

    // Takes `need` bytes from the start of free extent i of the region.
    void* take(Region& region, std::size_t i, std::size_t need, std::size_t bytes)
    {
        // Room for the free extents of every later free (at most one more
        // than the blocks), so that freeing never allocates.
        region.free.reserve(region.blocks + 2);
        Extent& extent = region.free[i];
        unsigned char* block = region.base + extent.at;
        extent.at += need;
        extent.length -= need;
        if (extent.length == 0)
            region.free.erase(region.free.begin() + static_cast<std::ptrdiff_t>(i));
        ++region.blocks;
        region.blockBytes += need;
        unpoison(block, bytes);
        return block;
    }

    // Maps `length` bytes (a multiple of kHugePage) on a kHugePage boundary;
    // `huge` tells whether the system took them for huge pages.
    static unsigned char* mapRegion(std::size_t length, bool& huge)
    {
        const std::size_t span = length + kHugePage;
        void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        const std::size_t head = aligned - start;
        const std::size_t tail = span - head - length;
        if (head > 0)
            ::munmap(raw, head);
        if (tail > 0)
            ::munmap(reinterpret_cast<void*>(aligned + length), tail);
        auto* base = reinterpret_cast<unsigned char*>(aligned);
        huge = false;
#if defined(MADV_HUGEPAGE)
        // Refused (a kernel without transparent huge pages): normal pages.
        huge = ::madvise(base, length, MADV_HUGEPAGE) == 0;
#endif
        poison(base, length);
        return base;
    }

    static void unmapRegion(const Region& region)
    {
        unpoison(region.base, region.length);
        ::munmap(region.base, region.length);
    }

    std::mutex mutex;
    std::vector<Region> regions;
    bool lastHuge = false;
};

// Never destroyed: buffers in static storage may be freed after the
// destructors of static objects have run.
LargeBlockHeap& largeBlocks()
{
    static LargeBlockHeap* const heap = new LargeBlockHeap;
    return *heap;
}

} // namespace

void* allocate_large_block(std::size_t bytes)
{
    return largeBlocks().allocate(bytes);
}

void free_large_block(void* block, std::size_t bytes) noexcept
{
    largeBlocks().free(block, bytes);
}

LargeBlockStats large_block_stats()
{
    return largeBlocks().stats();
}

} // namespace qv
