#include "core/HeapPolicy.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib> // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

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

} // namespace qv
