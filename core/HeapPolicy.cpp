#include "core/HeapPolicy.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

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
// session's resident size would only grow. The large blocks have an arena
// of their own for them (below).
const char* malloc_conf =
    "background_thread:true,dirty_decay_ms:3000,muzzy_decay_ms:0,oversize_threshold:0,lg_extent_max_active_fit:10";
#endif

namespace qv {

namespace {

constexpr std::size_t kPage = std::size_t(4) << 10;

} // namespace

#if defined(FERROWIN_JEMALLOC)

namespace {

#define QV_STRINGIFY_(x) #x
#define QV_STRINGIFY(x) QV_STRINGIFY_(x)
constexpr const char* kAllArenas = QV_STRINGIFY(MALLCTL_ARENAS_ALL);

constexpr std::size_t kHugePage = std::size_t(2) << 20;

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

// The large blocks' arenas: the allocator's own way of mapping memory, but
// mappings of a huge page or more start on a huge page and are marked for
// transparent huge pages. Their freed pages go back as every arena's do, but
// for some: a huge page that a block faulted in whole may reach into memory
// the arena keeps unused, where no purge of freed blocks comes, and the next
// blocks there are faulted in 4 KiB at a time. So an arena takes new blocks
// only until the heap next gives memory back (a document closed), and is
// destroyed, all its memory with it, once it holds no block: the blocks that
// live on (a resource read at start-up, another open document) keep only the
// arena they lie in.
extent_hooks_t* g_defaultHooks = nullptr;
extent_hooks_t g_largeHooks;

void* mapForLargeBlocks(extent_hooks_t*, void* at, size_t size, size_t alignment, bool* zero, bool* commit,
                        unsigned arena)
{
    // The arena's own records ask for memory on a huge page; they would hold
    // a huge page each.
    const bool records = alignment >= kHugePage;
    if (!at && size >= kHugePage)
        alignment = std::max(alignment, kHugePage);
    void* mapped = g_defaultHooks->alloc(g_defaultHooks, at, size, alignment, zero, commit, arena);
#if defined(MADV_HUGEPAGE)
    // Refused (a kernel without transparent huge pages): normal pages.
    if (mapped && !records)
        ::madvise(mapped, size, MADV_HUGEPAGE);
#endif
    return mapped;
}

// The hooks of the large blocks' arenas, or null when the allocator's own
// could not be read (blocks then come from the usual arenas).
extent_hooks_t* largeHooks()
{
    static extent_hooks_t* const hooks = []() -> extent_hooks_t* {
        if (!readControl("arena.0.extent_hooks", g_defaultHooks) || !g_defaultHooks || !g_defaultHooks->alloc)
            return nullptr;
        g_largeHooks = *g_defaultHooks;
        g_largeHooks.alloc = mapForLargeBlocks;
        return &g_largeHooks;
    }();
    return hooks;
}

class LargeArenas
{
public:
    void* allocate(std::size_t bytes)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        int flags = MALLOCX_ALIGN(kPage) | MALLOCX_TCACHE_NONE;
        if (!m_current && largeHooks()) {
            m_retired.reserve(m_retired.size() + 1); // where release puts it
            extent_hooks_t* hooks = largeHooks();
            Arena made;
            size_t length = sizeof made.index;
            if (mallctl("arenas.create", &made.index, &length, &hooks, sizeof hooks) == 0)
                m_current = made;
        }
        if (m_current)
            flags |= MALLOCX_ARENA(m_current->index);
        void* block = mallocx(std::max<std::size_t>(bytes, 1), flags);
        if (block && m_current)
            ++m_current->blocks;
        return block;
    }

    void free(void* block) noexcept
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        unsigned index = 0;
        size_t length = sizeof index;
        const bool known = mallctl("arenas.lookup", &index, &length, &block, sizeof block) == 0;
        dallocx(block, MALLOCX_TCACHE_NONE);
        if (!known)
            return;
        if (m_current && m_current->index == index)
            --m_current->blocks;
        for (Arena& a : m_retired)
            if (a.index == index)
                --a.blocks;
    }

    // The arena that took blocks so far takes no more; it and every arena
    // before it that holds no block are destroyed.
    void release() noexcept
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current) {
            m_retired.push_back(*m_current); // into room kept when it was made

            m_current.reset();
        }
        std::erase_if(m_retired, [](const Arena& a) {
            char name[64];
            std::snprintf(name, sizeof name, "arena.%u.destroy", a.index);
            return a.blocks == 0 && mallctl(name, nullptr, nullptr, nullptr, 0) == 0;
        });
    }

private:
    struct Arena
    {
        unsigned index = 0;
        std::size_t blocks = 0; // blocks in use
    };

    std::mutex m_mutex;
    std::optional<Arena> m_current;
    std::vector<Arena> m_retired;
};

// Never destroyed: buffers in static storage may be freed after the
// destructors of static objects have run.
LargeArenas& largeArenas()
{
    static LargeArenas* const arenas = new LargeArenas;
    return *arenas;
}

} // namespace

void* allocate_large_block(std::size_t bytes)
{
    void* block = largeArenas().allocate(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void free_large_block(void* block, std::size_t) noexcept
{
    if (block)
        largeArenas().free(block);
}

void release_freed_memory() noexcept
{
    char name[64];
    std::snprintf(name, sizeof name, "arena.%s.purge", kAllArenas);
    mallctl(name, nullptr, nullptr, nullptr, 0);
    largeArenas().release();
}

HeapStats heap_stats()
{
    HeapStats s;
    s.jemalloc = true;
    s.hugePages = largeHooks() != nullptr;
    // The statistics are those of the last epoch: a new one first.
    uint64_t epoch = 1;
    mallctl("epoch", nullptr, nullptr, &epoch, sizeof epoch);
    readControl("stats.allocated", s.allocated);
    readControl("stats.resident", s.resident);
    char name[64];
    std::snprintf(name, sizeof name, "stats.arenas.%s.pdirty", kAllArenas);
    size_t pages = 0;
    if (readControl(name, pages))
        s.dirty = pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return s;
}

#else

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
