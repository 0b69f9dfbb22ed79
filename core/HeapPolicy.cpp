#include "core/HeapPolicy.h"

#include "core/LargeBlockHeap.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

#if defined(FERROWIN_JEMALLOC)
#include <jemalloc/jemalloc.h>
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

#if defined(FERROWIN_JEMALLOC)
// The allocator's configuration, read before the process's first allocation
// (the environment's MALLOC_CONF is read after it and may change it for a
// measurement):
// - background_thread: a thread of the allocator's own gives freed pages
//   back as their decay time runs out, whether or not the thread that freed
//   them (a worker that decoded an import, say) allocates again;
// - dirty_decay_ms: freed pages stay in the process for about this long, so
//   that the same file read again soon after finds them, then go back;
// - muzzy_decay_ms: 0, pages go back with MADV_DONTNEED at once instead of
//   MADV_FREE, whose pages still count as the process's until the system is
//   short of memory.
// - oversize_threshold: 0, blocks of 8 MiB and more (a long sample's channel
//   as doubles) stay in the arenas of the threads that use them instead of
//   an arena of their own that gives them back as they are freed: the next
//   such block (the same file read again, the next file of an import) finds
//   its pages there, and they go back with the decay as every freed page.
// - lg_extent_max_active_fit: 10, the short blocks of an import (a
//   SoundFont's samples, a hundred KiB each) are cut from the long freed
//   ones of the import before (its file, its channels), up to 1024 times
//   their size, instead of from fresh pages.
// The allocator's own transparent huge pages (thp:always) stay off: every
// small block the program keeps would hold a huge page of 2 MiB, and a
// session's resident size would only grow. The large blocks are not its
// own: they have a heap of their own (core/LargeBlockHeap.h).
#define QV_STRINGIFY_(x) #x
#define QV_STRINGIFY(x) QV_STRINGIFY_(x)
#define QV_FREED_PAGES_KEPT_MS 3000
static_assert(qv::kFreedPagesKeptMs == QV_FREED_PAGES_KEPT_MS);
const char* malloc_conf = "background_thread:true,dirty_decay_ms:" QV_STRINGIFY(QV_FREED_PAGES_KEPT_MS)
                          ",muzzy_decay_ms:0,oversize_threshold:0,lg_extent_max_active_fit:10";
#endif

namespace qv {

#if defined(FERROWIN_JEMALLOC)

namespace {

constexpr const char* kAllArenas = QV_STRINGIFY(MALLCTL_ARENAS_ALL);

template <class T>
bool readControl(const char* name, T& value)
{
    size_t length = sizeof value;
    return mallctl(name, &value, &length, nullptr, 0) == 0 && length == sizeof value;
}

// The first arena (the GUI thread's) is made before the configuration's
// oversize_threshold takes effect: it would still give back every freed
// block of 8 MiB or more at once. Set before main.
const bool g_firstArenaKeepsLongBlocks = [] {
    size_t never = std::numeric_limits<size_t>::max();
    return mallctl("arena.0.oversize_threshold", nullptr, nullptr, &never, sizeof never) == 0;
}();

// Never destroyed: buffers in static storage may be freed after the
// destructors of static objects have run.
LargeBlockHeap& largeBlocks()
{
    static LargeBlockHeap* const heap = new LargeBlockHeap(std::chrono::milliseconds(kFreedPagesKeptMs));
    return *heap;
}

// One release at a time: a purge of every arena walks a list of them it took
// under the allocator's lock and then let go.
std::mutex g_releaseMutex;

// Bytes of freed pages the arenas still hold, as of now.
size_t dirtyBytes()
{
    uint64_t epoch = 1;
    mallctl("epoch", nullptr, nullptr, &epoch, sizeof epoch);
    char name[64];
    std::snprintf(name, sizeof name, "stats.arenas.%s.pdirty", kAllArenas);
    size_t pages = 0;
    return readControl(name, pages) ? pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace

void* allocate_large_block(std::size_t bytes)
{
    void* block = largeBlocks().allocate(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void free_large_block(void* block, std::size_t) noexcept
{
    largeBlocks().free(block);
}

void release_freed_memory() noexcept
{
    largeBlocks().release();
    const std::lock_guard<std::mutex> lock(g_releaseMutex);
    char name[64];
    std::snprintf(name, sizeof name, "arena.%s.purge", kAllArenas);
    // An arena the allocator's background thread is giving pages back from
    // at that moment is passed over, its pages left for the decay: asked
    // again until none is left, for a while (other threads free too).
    for (int attempt = 0; attempt < 100; ++attempt) {
        mallctl(name, nullptr, nullptr, nullptr, 0);
        if (dirtyBytes() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HeapStats heap_stats()
{
    HeapStats s;
    s.jemalloc = true;
    const LargeBlockHeap::Stats large = largeBlocks().stats();
    s.hugePages = large.hugePages;
    s.large = large.bytes;
    s.largeMarked = large.marked;
    s.dirty = dirtyBytes() + large.freed; // a new epoch: the statistics below are now's
    readControl("stats.allocated", s.allocated);
    s.allocated += s.large;
    readControl("stats.resident", s.resident);
    return s;
}

#else

namespace {
constexpr std::size_t kPage = std::size_t(4) << 10;
} // namespace

void* allocate_large_block(std::size_t bytes)
{
    return ::operator new(bytes, std::align_val_t(kPage));
}

void free_large_block(void* block, std::size_t) noexcept
{
    ::operator delete(block, std::align_val_t(kPage));
}

void release_freed_memory() noexcept {}

HeapStats heap_stats()
{
    return {};
}

#endif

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

} // namespace qv
