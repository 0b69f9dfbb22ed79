#include "core/LargeBlockHeap.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <system_error>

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
// A huge page whose mapping was lost (see giveBack): never used again.
constexpr std::uint32_t kLost = std::numeric_limits<std::uint32_t>::max();

using Spans = std::map<std::size_t, std::size_t>; // offset -> bytes; no two overlap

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

// Whether a span reaches into [from, to).
bool overlaps(const Spans& spans, std::size_t from, std::size_t to)
{
    auto it = spans.lower_bound(to);
    if (it == spans.begin())
        return false;
    --it; // the last span starting before `to`, which ends last of those
    return it->first + it->second > from;
}

// Calls f(from, to) for each part of [at, end) that is free space.
template <class F>
void forFreeParts(const Spans& free, std::size_t at, std::size_t end, F&& f)
{
    auto space = free.upper_bound(at);
    if (space != free.begin())
        --space;
    for (; space != free.end() && space->first < end; ++space) {
        const std::size_t from = std::max(at, space->first);
        const std::size_t to = std::min(end, space->first + space->second);
        if (from < to)
            f(from, to);
    }
}

} // namespace

struct LargeBlockHeap::Region
{
    unsigned char* base = nullptr;
    std::size_t size = 0;             // whole huge pages
    Spans free;                       // free space; no two spans touch
    Spans blocks;                     // the blocks in use
    Spans freed;                      // freed since their pages last went back (some cut again since)
    std::vector<std::uint32_t> users; // per huge page: blocks in it, or kLost
    std::vector<bool> marked;         // per huge page: marked for huge pages
};

LargeBlockHeap::LargeBlockHeap(std::chrono::milliseconds keepFreed)
    : m_keepFreed(keepFreed), m_page(static_cast<std::size_t>(std::max(::sysconf(_SC_PAGESIZE), 4096L))),
      m_hugePages(systemHasHugePages())
{
}

LargeBlockHeap::~LargeBlockHeap()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_giver.joinable())
        m_giver.join();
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
    // after another lie side by side, and where blocks were freed.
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
    // The fresh huge pages the block reaches into (no block, no freed pages,
    // no mark) are marked: the block's first write faults in the whole huge
    // page, and the blocks cut after it there find their pages.
    const std::size_t first = at / kHuge, last = (at + n - 1) / kHuge;
    std::size_t run = first;
    for (std::size_t h = first; h <= last + 1; ++h) {
        const bool fresh =
            h <= last && r.users[h] == 0 && !r.marked[h] && !overlaps(r.freed, h * kHuge, (h + 1) * kHuge);
        if (!fresh) {
            mark(r, run, h, true);
            run = h + 1;
        }
        if (h <= last)
            ++r.users[h];
    }
    return true;
}

void LargeBlockHeap::unite(Region& r, Node node)
{
    const std::size_t at = node.key(), n = node.mapped();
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
}

void LargeBlockHeap::free(void* block) noexcept
{
    if (!block)
        return;
    auto* p = static_cast<unsigned char*>(block);
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = std::upper_bound(m_regions.begin(), m_regions.end(), p,
                               [](unsigned char* at, const auto& x) { return at < x->base; });
    if (it == m_regions.begin())
        return;
    Region& r = **--it;
    if (p >= r.base + r.size)
        return;
    const auto found = r.blocks.find(static_cast<std::size_t>(p - r.base));
    if (found == r.blocks.end())
        return;
    auto node = r.blocks.extract(found);
    const std::size_t at = node.key(), n = node.mapped();
    unite(r, std::move(node));
    for (std::size_t h = at / kHuge; h <= (at + n - 1) / kHuge; ++h)
        --r.users[h];

    // Its pages are kept a while, in one span with those freed beside them.
    std::size_t from = at, to = at + n;
    auto span = r.freed.upper_bound(from);
    if (span != r.freed.begin() && std::prev(span)->first + std::prev(span)->second >= from)
        --span;
    Node kept;
    while (span != r.freed.end() && span->first <= to) {
        from = std::min(from, span->first);
        to = std::max(to, span->first + span->second);
        const auto next = std::next(span);
        if (kept.empty())
            kept = r.freed.extract(span);
        else
            r.freed.erase(span);
        span = next;
    }
    try {
        if (kept.empty()) {
            r.freed.emplace(from, to - from);
        } else {
            kept.key() = from;
            kept.mapped() = to - from;
            r.freed.insert(std::move(kept));
        }
    } catch (const std::bad_alloc&) {
        // No memory to note them: they go back now.
        std::size_t remapped = kLost;
        giveBack(r, at, at + n, remapped);
        dropLost(r);
        return;
    }
    if (m_freed == 0)
        m_firstFreed = std::chrono::steady_clock::now();
    m_freed += n;
    if (!m_giver.joinable()) {
        try {
            m_giver = std::thread([this] { giveBackOnTime(); });
        } catch (const std::system_error&) {
            // No thread to give them back later: now.
            releaseLocked();
            return;
        }
    }
    lock.unlock();
    m_wake.notify_one();
}

void LargeBlockHeap::giveBack(Region& r, std::size_t spanAt, std::size_t spanEnd, std::size_t& remapped)
{
    // Huge pages left without blocks are mapped afresh, each once; elsewhere
    // the freed pages still free are dropped and their huge pages unmarked.
    forFreeParts(r.free, spanAt, spanEnd, [&](std::size_t from, std::size_t to) {
        for (std::size_t h = from / kHuge; h <= (to - 1) / kHuge; ++h) {
            unsigned char* const page = r.base + h * kHuge;
            if (r.users[h] == 0) {
                if (h == remapped)
                    continue;
                remapped = h;
                if (::mmap(page, kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE,
                           -1, 0)
                    == page) {
                    r.marked[h] = false;
                    if (m_hugePages)
                        ::madvise(page, kHuge, MADV_NOHUGEPAGE);
                } else if (::madvise(page, kHuge, MADV_DONTNEED) == 0) {
                    mark(r, h, h + 1, false);
                } else {
                    // The system had no room for the new mapping and may
                    // have taken the old one away: never used again.
                    r.users[h] = kLost;
                }
                continue;
            }
            if (r.users[h] == kLost)
                continue;
            if (r.marked[h])
                mark(r, h, h + 1, false);
            const std::size_t dropFrom = std::max(from, h * kHuge), dropTo = std::min(to, (h + 1) * kHuge);
            ::madvise(r.base + dropFrom, dropTo - dropFrom, MADV_DONTNEED);
        }
    });
}

void LargeBlockHeap::dropLost(Region& r)
{
    // Lost huge pages leave the free space.
    for (std::size_t h = 0; h < r.users.size(); ++h) {
        if (r.users[h] != kLost || !overlaps(r.free, h * kHuge, (h + 1) * kHuge))
            continue;
        const auto space = std::prev(r.free.upper_bound(h * kHuge));
        const std::size_t spaceEnd = space->first + space->second, lostFrom = h * kHuge, lostTo = lostFrom + kHuge;
        if (lostFrom > space->first)
            space->second = lostFrom - space->first;
        else
            r.free.erase(space);
        if (spaceEnd > lostTo) {
            try {
                r.free.emplace(lostTo, spaceEnd - lostTo);
            } catch (const std::bad_alloc&) {
                // The rest of the space stays out of use.
            }
        }
    }
}

void LargeBlockHeap::releaseLocked()
{
    for (auto it = m_regions.begin(); it != m_regions.end();) {
        Region& r = **it;
        if (r.blocks.empty()) {
            // No block left: the region goes back whole.
            ::munmap(r.base, r.size);
            it = m_regions.erase(it);
            continue;
        }
        std::size_t remapped = kLost;
        for (const auto& [at, n] : r.freed)
            giveBack(r, at, at + n, remapped);
        r.freed.clear();
        dropLost(r);
        ++it;
    }
    m_freed = 0;
}

void LargeBlockHeap::release() noexcept
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    releaseLocked();
}

void LargeBlockHeap::giveBackOnTime()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_freed == 0) {
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_firstFreed + m_keepFreed;
        if (std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        releaseLocked();
    }
}

LargeBlockHeap::Stats LargeBlockHeap::stats() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Stats s;
    s.hugePages = m_hugePages;
    for (const auto& r : m_regions) {
        // The parts of the freed spans not cut again since.
        for (const auto& [at, n] : r->freed)
            forFreeParts(r->free, at, at + n, [&](std::size_t from, std::size_t to) { s.freed += to - from; });
        s.mapped += r->size;
        s.blocks += r->blocks.size();
        for (const auto& [at, n] : r->blocks)
            s.bytes += n;
        s.marked += static_cast<std::size_t>(std::count(r->marked.begin(), r->marked.end(), true)) * kHuge;
    }
    return s;
}

} // namespace qv
