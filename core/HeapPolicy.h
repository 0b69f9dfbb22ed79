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
#include <cstddef>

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

} // namespace qv
