#include "core/LargeBlockHeap.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr std::size_t kHuge = std::size_t(2) << 20;
// A region holds the blocks of a few files; a longer block has one of its
// own, as long as the block.
constexpr std::size_t kRegion = std::size_t(64) << 20;
// Blocks no longer than this fit in a region's address space.
constexpr std::size_t kLongest = std::numeric_limits<std::size_t>::max() / 4;
// A huge page whose mapping was lost (see release): never used again.
constexpr std::uint32_t kLost = std::numeric_limits<std::uint32_t>::max();

std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

bool systemHasHugePages()
{
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    return std::getline(enabled, mode) && mode.find("[never]") == std::string::npos;
}

} // namespace

struct LargeBlockHeap::Region
{
    unsigned char* base = nullptr;
    std::size_t size = 0;                      // whole huge pages
    std::map<std::size_t, std::size_t> free;   // offset -> bytes; no two touch
    std::map<std::size_t, std::size_t> blocks; // offset -> bytes of the blocks in use
    std::vector<std::uint32_t> users;          // per huge page: blocks in it, or kLost
    std::vector<bool> marked;                  // per huge page: marked for huge pages
};

LargeBlockHeap::LargeBlockHeap()
    : m_page(static_cast<std::size_t>(std::max(::sysconf(_SC_PAGESIZE), 4096L))), m_hugePages(systemHasHugePages())
{
}

LargeBlockHeap::~LargeBlockHeap()
{
    for (const auto& r : m_regions)
        ::munmap(r->base, r->size);
}

void* LargeBlockHeap::allocate(std::size_t bytes) noexcept
{
    if (bytes > kLongest)
        return nullptr;
    const std::size_t n = roundUp(std::max<std::size_t>(bytes, 1), m_page);
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The first free space that fits, lowest address first: blocks made one
    // after another lie side by side.
    for (const auto& r : m_regions)
        for (const auto& [at, length] : r->free)
            if (length >= n) {
                const std::size_t where = at;
                return cut(*r, where, n) ? r->base + where : nullptr;
            }
    try {
        m_regions.reserve(m_regions.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::unique_ptr<Region> made = makeRegion(n);
    if (!made || !cut(*made, 0, n)) {
        if (made)
            ::munmap(made->base, made->size);
        return nullptr;
    }
    unsigned char* const block = made->base;
    const auto place = std::upper_bound(m_regions.begin(), m_regions.end(), block,
                                        [](unsigned char* at, const auto& x) { return at < x->base; });
    m_regions.insert(place, std::move(made)); // room reserved above
    return block;
}

std::unique_ptr<LargeBlockHeap::Region> LargeBlockHeap::makeRegion(std::size_t n)
{
    const std::size_t size = std::max(kRegion, roundUp(n, kHuge));
    // Mapped a huge page longer and cut to start on one. The address space
    // takes memory only where blocks are written.
    void* mapped = ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* at = static_cast<unsigned char*>(mapped);
    const std::size_t head = roundUp(reinterpret_cast<std::uintptr_t>(at), kHuge) - reinterpret_cast<std::uintptr_t>(at);
    if (head > 0)
        ::munmap(at, head);
    if (kHuge - head > 0)
        ::munmap(at + head + size, kHuge - head);
    std::unique_ptr<Region> r;
    try {
        r = std::make_unique<Region>();
        r->users.assign(size / kHuge, 0);
        r->marked.assign(size / kHuge, false);
        r->free.emplace(0, size);
    } catch (const std::bad_alloc&) {
        ::munmap(at + head, size);
        return nullptr;
    }
    r->base = at + head;
    r->size = size;
    // Unmarked memory takes no huge pages, also where the system gives them
    // to all memory unless told otherwise.
    if (m_hugePages)
        ::madvise(r->base, r->size, MADV_NOHUGEPAGE);
    return r;
}

void LargeBlockHeap::mark(Region& r, std::size_t fromHuge, std::size_t toHuge, bool huge)
{
    if (!m_hugePages || fromHuge >= toHuge)
        return;
    if (::madvise(r.base + fromHuge * kHuge, (toHuge - fromHuge) * kHuge, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE) != 0)
        return;
    for (std::size_t h = fromHuge; h < toHuge; ++h)
        r.marked[h] = huge;
}

bool LargeBlockHeap::cut(Region& r, std::size_t at, std::size_t n)
{
    auto node = r.free.extract(at);
    const std::size_t length = node.mapped();
    if (length > n) {
        try {
            r.free.emplace(at + n, length - n);
        } catch (const std::bad_alloc&) {
            r.free.insert(std::move(node));
            return false;
        }
    }
    node.mapped() = n;
    r.blocks.insert(std::move(node));
    // The huge pages the block reaches into that were empty are marked: the
    // block's first write faults in the whole huge page, and the blocks cut
    // after it there find their pages.
    const std::size_t first = at / kHuge, last = (at + n - 1) / kHuge;
    std::size_t run = first;
    for (std::size_t h = first; h <= last + 1; ++h) {
        const bool empty = h <= last && r.users[h] == 0 && !r.marked[h];
        if (!empty) {
            mark(r, run, h, true);
            run = h + 1;
        }
        if (h <= last)
            ++r.users[h];
    }
    return true;
}

void LargeBlockHeap::free(void* block) noexcept
{
    if (!block)
        return;
    auto* p = static_cast<unsigned char*>(block);
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::upper_bound(m_regions.begin(), m_regions.end(), p,
                               [](unsigned char* at, const auto& x) { return at < x->base; });
    if (it == m_regions.begin())
        return;
    --it;
    Region& r = **it;
    if (p >= r.base + r.size)
        return;
    const auto found = r.blocks.find(static_cast<std::size_t>(p - r.base));
    if (found == r.blocks.end())
        return;
    auto node = r.blocks.extract(found);
    if (r.blocks.empty()) {
        // Its last block: the region goes back whole.
        ::munmap(r.base, r.size);
        m_regions.erase(it);
        return;
    }
    release(r, std::move(node));
}

void LargeBlockHeap::release(Region& r, Node node)
{
    const std::size_t at = node.key(), n = node.mapped();
    // The space joins the free space beside it, in the block's own node.
    auto next = r.free.lower_bound(at);
    std::size_t from = at, length = n;
    if (next != r.free.end() && next->first == at + n) {
        length += next->second;
        next = r.free.erase(next);
    }
    if (next != r.free.begin()) {
        const auto prev = std::prev(next);
        if (prev->first + prev->second == at) {
            from = prev->first;
            length += prev->second;
            r.free.erase(prev);
        }
    }
    node.key() = from;
    node.mapped() = length;
    r.free.insert(std::move(node));

    // A huge page left empty is mapped afresh: its pages and its page table
    // go, and the next block cut there is faulted in whole. Where blocks
    // live on beside the freed one, the huge page is unmarked (the system
    // would fill the freed pages in again to gather it) and the freed pages
    // are dropped.
    const std::size_t first = at / kHuge, last = (at + n - 1) / kHuge;
    for (std::size_t h = first; h <= last; ++h) {
        --r.users[h];
        unsigned char* const page = r.base + h * kHuge;
        if (r.users[h] == 0) {
            std::size_t end = h + 1;
            while (end <= last && r.users[end] == 1) {
                r.users[end] = 0;
                ++end;
            }
            const std::size_t bytes = (end - h) * kHuge;
            if (::mmap(page, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE,
                       -1, 0)
                == page) {
                for (std::size_t k = h; k < end; ++k)
                    r.marked[k] = false;
                if (m_hugePages)
                    ::madvise(page, bytes, MADV_NOHUGEPAGE);
            } else if (::madvise(page, bytes, MADV_DONTNEED) == 0) {
                mark(r, h, end, false);
            } else {
                // The system had no room for the new mapping and may have
                // taken the old one away: the space is never used again.
                for (std::size_t k = h; k < end; ++k)
                    r.users[k] = kLost;
                const auto space = std::prev(r.free.upper_bound(h * kHuge)); // holds the block's space
                const std::size_t spaceEnd = space->first + space->second;
                const std::size_t lostFrom = h * kHuge, lostTo = end * kHuge;
                const std::size_t before = lostFrom - space->first;
                if (before > 0)
                    space->second = before;
                else
                    r.free.erase(space);
                if (spaceEnd > lostTo) {
                    try {
                        r.free.emplace(lostTo, spaceEnd - lostTo);
                    } catch (const std::bad_alloc&) {
                    }
                }
            }
            h = end - 1;
            continue;
        }
        if (r.marked[h])
            mark(r, h, h + 1, false);
        const std::size_t dropFrom = std::max(at, h * kHuge), dropTo = std::min(at + n, (h + 1) * kHuge);
        ::madvise(r.base + dropFrom, dropTo - dropFrom, MADV_DONTNEED);
    }
}

LargeBlockHeap::Stats LargeBlockHeap::stats() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Stats s;
    s.hugePages = m_hugePages;
    for (const auto& r : m_regions) {
        s.mapped += r->size;
        s.blocks += r->blocks.size();
        for (const auto& [at, n] : r->blocks)
            s.bytes += n;
        s.marked += static_cast<std::size_t>(std::count(r->marked.begin(), r->marked.end(), true)) * kHuge;
    }
    return s;
}

} // namespace qv
