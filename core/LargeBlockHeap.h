#pragma once
// The heap of the program's large blocks (core/HeapPolicy.h): sample data
// and file bytes of a quarter MiB and more.
//
// Blocks are whole pages, cut first-fit from regions of address space the
// heap maps for them, so that the channels of a file loaded one after
// another lie side by side and share huge pages: a 200 MB file's 1 MB
// channels are faulted in 2 MiB at a time, not 4 KiB.
//
// A freed block keeps its pages for a while, as the rest of the program's
// heap does: the next blocks made (the next file of an import, the same file
// read again) find them. Then, or at once when asked (release), they go back
// to the system: a region left without blocks is unmapped; a huge page left
// without blocks is mapped afresh (pages and page table gone, so that the
// next block there is faulted in whole again); where blocks live on, the
// freed pages are dropped and the huge page loses its mark.
//
// A huge page is marked for transparent huge pages when a block is cut from
// it fresh, and keeps the mark until freed pages in it go back. So no
// memory marked for huge pages holds freed pages given back: the system's
// gathering of small pages into huge ones (its khugepaged, while the program
// idles) never fills them in again around a block that lives on (a waveform
// pasted out of a document that is then closed, a buffer read at start-up).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

class LargeBlockHeap
{
public:
    // Freed pages stay for `keepFreed`, then go back on a thread of the
    // heap's own (started with the first block freed).
    explicit LargeBlockHeap(std::chrono::milliseconds keepFreed);
    ~LargeBlockHeap();
    LargeBlockHeap(const LargeBlockHeap&) = delete;
    LargeBlockHeap& operator=(const LargeBlockHeap&) = delete;

    // A block of at least `bytes` bytes on a page boundary, or null when the
    // system has no memory for it. Any thread.
    void* allocate(std::size_t bytes) noexcept;
    // Frees a block of allocate; null and blocks not of this heap are ignored.
    void free(void* block) noexcept;
    // Gives the pages of the blocks freed so far back at once.
    void release() noexcept;

    struct Stats
    {
        std::size_t blocks = 0; // blocks in use
        std::size_t bytes = 0;  // bytes of those blocks (whole pages)
        std::size_t freed = 0;  // bytes of freed blocks whose pages are kept
        std::size_t mapped = 0; // address space of the regions
        std::size_t marked = 0; // bytes marked for huge pages
        bool hugePages = false; // the system takes the marks
    };
    Stats stats() const;

private:
    struct Region;
    using Node = std::map<std::size_t, std::size_t>::node_type;

    std::unique_ptr<Region> makeRegion(std::size_t n);
    bool cut(Region& r, std::size_t at, std::size_t n);
    void unite(Region& r, Node node);
    void giveBack(Region& r, std::size_t from, std::size_t to, std::size_t& remapped);
    void dropLost(Region& r);
    void releaseLocked();
    void mark(Region& r, std::size_t fromHuge, std::size_t toHuge, bool huge);
    void giveBackOnTime();

    const std::chrono::milliseconds m_keepFreed;
    const std::size_t m_page;
    bool m_hugePages;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Region>> m_regions; // by address
    std::size_t m_freed = 0; // bytes freed since pages last went back (some cut again since)
    std::chrono::steady_clock::time_point m_firstFreed;
    std::condition_variable m_wake;
    std::thread m_giver;
    bool m_stop = false;
};

} // namespace qv
