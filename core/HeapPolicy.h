#pragma once
// The heap's policy for the program's memory, and for its large buffers
// (sample data, file bytes, decoded audio) in particular.
//
// The program runs on jemalloc (every malloc and new of the process, the
// toolkit's included), configured once in HeapPolicy.cpp, which the
// allocator reads before the process's first allocation. Memory that is
// freed goes back to the system about kFreedPagesKeptMs later, from every
// thread's arena, on the allocator's own background thread: an import ended
// leaves the process as large as it was before, while a file read again at
// once finds its pages still there.
//
// Large blocks (buffer_allocator, the allocator of the program's byte
// buffers): a block of kLargeBlock bytes or more comes from a heap of its
// own (core/LargeBlockHeap.h). Blocks made one after another lie side by
// side in memory marked for transparent huge pages, so that a long file's
// samples are faulted in 2 MiB at a time, not 4 KiB (a 200 MB file: a few
// hundred faults instead of fifty thousand, each dear on a virtual machine).
// Only large blocks live there: the small blocks of the rest of the program
// would otherwise each hold a huge page of 2 MiB. Their freed pages go back
// as the rest of the heap's do, and no huge page marked holds freed pages
// given back beside a block that lives on: a document closed leaves nothing
// behind, whatever was pasted out of it. A system without transparent huge
// pages gives normal pages.
//
// Builds with a sanitizer keep the sanitizer's allocator, which reports
// overruns and use after free; large blocks are then blocks of its heap on a
// page boundary, and the functions below do what they can.
#include <cstddef>
#include <new>
#include <type_traits>

namespace qv {

// How long freed pages stay in the process before they go back on their
// own, in milliseconds.
inline constexpr int kFreedPagesKeptMs = 3000;

// Gives the pages of memory freed so far back to the system at once, from
// every arena and from the large blocks, instead of after kFreedPagesKeptMs:
// called where much memory has just been freed (a document closed, an
// import ended). It walks the free memory of the heap, so it is called off
// the GUI thread once the program runs; any thread, and several at once,
// one after another.
void release_freed_memory() noexcept;

// The heap as it stands, for tests and measurements.
struct HeapStats
{
    bool jemalloc = false;  // the program's allocator, configured as above
    bool hugePages = false; // large blocks lie in memory marked for huge pages
    std::size_t allocated = 0;   // bytes in blocks in use, large ones included
    std::size_t resident = 0;    // bytes of jemalloc's pages in memory
    std::size_t dirty = 0;       // bytes of freed pages not yet given back
    std::size_t large = 0;       // bytes in large blocks in use (whole pages)
    std::size_t largeMarked = 0; // bytes marked for huge pages around them
};
// Zeros but for what the allocator in use can tell (jemalloc: everything).
HeapStats heap_stats();

// Maps the whole pages inside [at, at + n) that the caller is about to fill
// (a read, a decoder), in one system call instead of one page fault per page
// (each fault costs far more than the copy of its 4 KiB). Nothing changes in
// the memory's contents; spans under 256 KiB, and a kernel without the call,
// leave the pages to fault as before.
void map_pages_for_write(unsigned char* at, std::size_t n);

// Blocks from this many bytes on are large blocks: they start on a page, and
// a save writes them to the file from where they are.
inline constexpr std::size_t kLargeBlock = std::size_t(256) << 10;

// A large block of at least `bytes` bytes, on a page boundary; throws
// std::bad_alloc when the system has no memory for it. Its contents are
// unspecified.
void* allocate_large_block(std::size_t bytes);
// Frees a block of allocate_large_block; `bytes` is the count it was asked for.
void free_large_block(void* block, std::size_t bytes) noexcept;

// The allocator of the program's byte buffers: blocks under kLargeBlock
// bytes from the C++ heap as std::allocator's, larger ones as large blocks.
template <typename T>
class buffer_allocator
{
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    buffer_allocator() noexcept = default;
    template <typename U>
    buffer_allocator(const buffer_allocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBlock)
            return static_cast<T*>(allocate_large_block(bytes));
        return static_cast<T*>(::operator new(bytes));
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBlock)
            free_large_block(p, bytes);
        else
            ::operator delete(p);
    }

    template <typename U>
    bool operator==(const buffer_allocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace qv
