#pragma once
// The heap of the program's large blocks (core/HeapPolicy.h): sample data
// and file bytes of a quarter MiB and more.
//
// Blocks are whole pages, cut first-fit from regions of address space the
// heap maps for them, so that the channels of a file loaded one after
// another lie side by side and share huge pages: a 200 MB file's 1 MB
// channels are faulted in 2 MiB at a time, not 4 KiB.
//
// A huge page of a region is marked for transparent huge pages while no
// freed block has lain in it since it was last empty: it is marked when a
// block is cut from it empty, and unmarked when a block in it is freed.
// Freed memory goes back to the system at once, as the system's allocators
// give back their largest blocks: a huge page left empty is mapped afresh
// (pages and page table gone, so that the next block there is faulted in
// whole again), and the pages of a freed block beside blocks that live on
// are dropped. So the system's gathering of small pages into huge ones
// never fills in freed memory around a block that lives on (a waveform
// pasted out of a document that is then closed, a buffer read at start-up),
// and a region goes back whole as its last block is freed.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qv {

class LargeBlockHeap
{
public:
    LargeBlockHeap();
    ~LargeBlockHeap();
    LargeBlockHeap(const LargeBlockHeap&) = delete;
    LargeBlockHeap& operator=(const LargeBlockHeap&) = delete;

    // A block of at least `bytes` bytes on a page boundary, or null when the
    // system has no memory for it. Any thread.
    void* allocate(std::size_t bytes) noexcept;
    // Frees a block of allocate; null and blocks not of this heap are ignored.
    void free(void* block) noexcept;

    struct Stats
    {
        std::size_t blocks = 0;  // blocks in use
        std::size_t bytes = 0;   // bytes of those blocks (whole pages)
        std::size_t mapped = 0;  // address space of the regions
        std::size_t marked = 0;  // bytes marked for huge pages
        bool hugePages = false;  // the system takes the marks
    };
    Stats stats() const;

private:
    struct Region;
    using Node = std::map<std::size_t, std::size_t>::node_type;

    bool cut(Region& r, std::size_t at, std::size_t n);
    void release(Region& r, Node node);
    std::unique_ptr<Region> makeRegion(std::size_t n);
    void mark(Region& r, std::size_t fromHuge, std::size_t toHuge, bool huge);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Region>> m_regions; // by address
    std::size_t m_page;
    bool m_hugePages = true;
};

} // namespace qv
