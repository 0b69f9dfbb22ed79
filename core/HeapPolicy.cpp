#include "core/HeapPolicy.h"

#include <cstdlib> // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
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

} // namespace qv
