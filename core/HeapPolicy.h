#pragma once
// The heap's policy for the program's large buffers (sample data, file
// bytes, decoded audio).
//
// A page the process has never written costs a fault and a fresh page from
// the system on its first write, far more than the write itself; under
// memory pressure, much more. The C library's default policy hands freed
// memory back to the system as soon as a few megabytes lie free at the top
// of the heap, so loading, decoding or importing audio a second time pays
// those first writes all over again. keep_freed_heap_memory sets the policy
// the library's own adaptive thresholds reach once it has freed a 32 MiB
// block: blocks under 32 MiB come from the heap, and up to 64 MiB of freed
// memory stays in the process for the next such operation (larger blocks
// are mapped and returned at once, as before). The program calls it once at
// start-up, before it allocates anything large.
//
// Large blocks (buffer_allocator, the allocator of the program's byte
// buffers): a block of kLargeBlock bytes or more is not taken from the C
// library's heap but from regions of the process's own, 2 MiB aligned and
// marked for transparent huge pages, so that the memory of a long file's
// samples is faulted in 2 MiB at a time, not 4 KiB (a 200 MB file: about a
// hundred faults instead of fifty thousand, each dear on a virtual machine).
// Blocks are packed in the regions at page granularity, so small samples
// waste no more than a page each. A system without transparent huge pages, or
// one that refuses them, gives the same regions in normal pages. A region
// whose blocks are all freed goes back to the system, but for one kept for
// the next blocks (as the heap above keeps freed memory).
#include <cstddef>
#include <new>
#include <type_traits>

namespace qv {

// True when the C library took the policy (false under an allocator that
// does not offer it, such as a sanitizer's; nothing changes then).
bool keep_freed_heap_memory();

// Maps the whole pages inside [at, at + n) that the caller is about to fill
// (a read, a decoder), in one system call instead of one page fault per page
// (each fault costs far more than the copy of its 4 KiB). Nothing changes in
// the memory's contents; spans under 256 KiB, and a kernel without the call,
// leave the pages to fault as before.
void map_pages_for_write(unsigned char* at, std::size_t n);

// Blocks from this many bytes on are large blocks.
inline constexpr std::size_t kLargeBlock = std::size_t(256) << 10;

// A large block of at least `bytes` bytes, on a page boundary; throws
// std::bad_alloc when the system has no memory for it. Its contents are
// unspecified (fresh memory reads as zeros, reused memory as it was left).
void* allocate_large_block(std::size_t bytes);
// Frees a block of allocate_large_block; `bytes` is the count it was asked for.
void free_large_block(void* block, std::size_t bytes) noexcept;

// The large blocks' regions as they stand, for tests and measurements.
struct LargeBlockStats
{
    std::size_t regions = 0;      // regions mapped
    std::size_t mappedBytes = 0;  // their length
    std::size_t blocks = 0;       // blocks in use
    std::size_t blockBytes = 0;   // the bytes those blocks take (whole pages)
    bool hugePages = false;       // the last region was marked for huge pages
};
LargeBlockStats large_block_stats();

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
