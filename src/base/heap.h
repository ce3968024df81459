#pragma once
// How the C library's allocator gives memory back to the system. A star batch
// near the galactic centre is a few hundred megabytes in blocks of every size,
// built on several threads and freed on another: by default the allocator
// keeps much of it after it is freed.

#include <cstddef>

namespace kc {

// One arena for all threads. By default each thread that allocates gets an
// arena of its own, whose free space at the top malloc_trim leaves alone and
// free() gives back only when a large block next to it is freed: the star
// threads' arenas kept a few hundred megabytes of freed batches. Call once at
// start-up, before any other thread runs.
void configure_heap();

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes)
// with huge pages. A star batch near the galactic centre is a few hundred
// megabytes written once: with 4 KiB pages its first touch alone is tens of
// thousands of page faults. Only a hint; where it is refused, nothing changes.
void advise_huge_pages(void* data, size_t bytes);

// Gives back to the system the free pages the allocator still holds. Costs a
// pass over its free lists: call it after freeing much.
void release_free_heap_memory();

}  // namespace kc
